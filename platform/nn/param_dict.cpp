/*
 * Parses one layer's parameter list from the reader into a fixed table of 32 entries indexed by
 * parameter id, and answers lookups with the caller's default for absent or mismatched entries.
 * load must run before any getter. Scalars are kept as raw 32-bit words and read as int or float
 * only when asked. A failed load leaves the entries read so far marked present.
 */
#include "platform/nn/param_dict.h"

#include <algorithm>
#include <cstring>

namespace kinolyt::nn {
namespace {

constexpr int32_t kEndOfParams = -233;
constexpr int32_t kArrayIdBase = -23300;

}  // namespace

bool ParamDict::load(ByteReader& reader, std::string& error) {
  for (;;) {
    int32_t id;
    if (!reader.read_i32(id)) {
      error = "parameter list ends before its closing -233";
      return false;
    }
    if (id == kEndOfParams) return true;
    bool array = id <= kArrayIdBase;
    // Array ids map back to parameter numbers: -23302 gives index 2. The int64 subtraction keeps
    // id = INT32_MIN from overflowing; such ids land far above kMaxParams and are rejected.
    int64_t index = array ? int64_t{kArrayIdBase} - id : id;
    if (index < 0 || index >= kMaxParams) {
      error = "parameter id " + std::to_string(id) + " is out of range";
      return false;
    }
    Entry& entry = entries_[index];
    // A repeated id is an error, so a later entry never overrides an earlier one.
    if (entry.present) {
      error = "parameter " + std::to_string(index) + " is given twice";
      return false;
    }
    entry.present = true;
    entry.array = array;
    if (!array) {
      if (!reader.read_u32(entry.value)) {
        error = "parameter " + std::to_string(index) + " has no value";
        return false;
      }
      continue;
    }
    int32_t length;
    if (!reader.read_i32(length) || length < 0 ||
        static_cast<size_t>(length) > reader.remaining() / 4) {
      error = "array parameter " + std::to_string(index) + " has a bad length";
      return false;
    }
    entry.values.resize(static_cast<size_t>(length));
    for (uint32_t& v : entry.values) reader.read_u32(v);
  }
}

bool ParamDict::has(int id) const { return id >= 0 && id < kMaxParams && entries_[id].present; }

bool ParamDict::is_array(int id) const { return has(id) && entries_[id].array; }

int ParamDict::get_int(int id, int default_value) const {
  // An array entry never answers a scalar getter; the default comes back instead.
  if (!has(id) || entries_[id].array) return default_value;
  return static_cast<int32_t>(entries_[id].value);
}

float ParamDict::get_float(int id, float default_value) const {
  if (!has(id) || entries_[id].array) return default_value;
  float value;
  // memcpy reinterprets the stored bits as a float without breaking aliasing rules.
  std::memcpy(&value, &entries_[id].value, sizeof value);
  return value;
}

int ParamDict::first_unexpected(std::initializer_list<int> allowed) const {
  for (int id = 0; id < kMaxParams; ++id) {
    // Ids are scanned in ascending order, so the lowest offending id is reported.
    if (entries_[id].present && std::find(allowed.begin(), allowed.end(), id) == allowed.end()) {
      return id;
    }
  }
  return -1;
}

}  // namespace kinolyt::nn
