// The parameter entries of one layer in the binary parameter form: pairs of an int32 id and a
// 4-byte value (an int or a float, as the layer reads it); an id <= -23300 marks an array entry
// (id -23300 - n for parameter n) followed by its length and its values; -233 closes the list.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/nn/byte_reader.h"

namespace kinolyt::nn {

class ParamDict {
 public:
  static constexpr int kMaxParams = 32;  // parameter ids run 0..31

  // Reads entries up to and including the closing -233. On failure `error` says why.
  bool load(ByteReader& reader, std::string& error);

  bool has(int id) const;
  bool is_array(int id) const;
  int get_int(int id, int default_value) const;
  float get_float(int id, float default_value) const;
  // The first present id that is not in `allowed`, or -1 when all are allowed.
  int first_unexpected(std::initializer_list<int> allowed) const;

 private:
  struct Entry {
    bool present = false;
    bool array = false;
    uint32_t value = 0;
    std::vector<uint32_t> values;
  };
  Entry entries_[kMaxParams];
};

}  // namespace kinolyt::nn
