#include "platform/fbx/fbx_array_compression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <span>
#include <thread>
#include <tuple>

namespace kinolyt::fbx {
namespace {

struct ArrayBytes {
  const void* data;
  size_t bytes;
};

ArrayBytes bytesOf(const Value& v) {
  ArrayBytes out{nullptr, 0};
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (!std::is_arithmetic_v<T> && !std::is_same_v<T, std::string> && !std::is_same_v<T, RawBytes>)
          out = {x.data(), x.size() * sizeof(typename T::value_type)};
      },
      v.storage());
  return out;
}

void collect(const Element& e, const WriteOptions& options, std::vector<const Value*>& out) {
  for (const Value& v : e.values)
    if (CompressedArrays::compressed(v, options)) out.push_back(&v);
  for (const Element& c : e.children) collect(c, options, out);
}

// A cheap key that tells most different arrays apart: type, encoding, size, and the first and
// last bytes.
using ArrayKey = std::tuple<char, int, size_t, uint64_t, uint64_t>;
ArrayKey keyOf(const Value& v) {
  const ArrayBytes a = bytesOf(v);
  uint64_t head = 0, tail = 0;
  if (a.bytes > 0) std::memcpy(&head, a.data, std::min<size_t>(a.bytes, 8));
  if (a.bytes >= 8) std::memcpy(&tail, static_cast<const char*>(a.data) + a.bytes - 8, 8);
  return {static_cast<char>(v.type()), static_cast<int>(v.encoding()), a.bytes, head, tail};
}

bool sameArray(const Value& a, const Value& b) {
  const ArrayBytes x = bytesOf(a), y = bytesOf(b);
  return a.type() == b.type() && a.encoding() == b.encoding() && x.bytes == y.bytes &&
         (x.bytes == 0 || std::memcmp(x.data, y.data, x.bytes) == 0);
}

// The compressors of one thread. Arrays that another writer's file held compressed are compressed
// again with zlib, which gives back the very bytes of writers that use zlib at the same level (a
// file read and written back stays byte for byte the same); every other array (new ones, and
// those of this kit's own files) goes through libdeflate, several times faster at the same ratio.
class Compressor {
 public:
  Compressor(int level, bool zlibForRead) : level_(std::clamp(level, 1, 9)), zlibForRead_(zlibForRead) {}
  ~Compressor() {
    if (deflater_ != nullptr) libdeflate_free_compressor(deflater_);
    if (zInit_) deflateEnd(&z_);
  }
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // The zlib stream of the bytes into `out`; left empty when it cannot be made.
  void compress(const Value& v, CompressedArrays::Bytes& out, size_t& size) noexcept {
    const ArrayBytes a = bytesOf(v);
    const std::span<const uint8_t> stream =
        zlibForRead_ && v.encoding() == Value::Encoding::Deflate ? withZlib(a) : withLibdeflate(a);
    if (stream.empty()) return;
    out.reset(static_cast<uint8_t*>(std::malloc(stream.size())));
    if (out == nullptr) return;
    std::memcpy(out.get(), stream.data(), stream.size());
    size = stream.size();
  }

 private:
  // Both compressors write into this thread's scratch room first, so that each stream takes only
  // the memory of its bytes (room for the worst case, as large as the array, is made once per
  // thread and never filled). Null when there is no memory for it.
  uint8_t* scratch(size_t bytes) noexcept {
    if (scratchBytes_ < bytes) {
      scratch_.reset(static_cast<uint8_t*>(std::malloc(bytes)));
      scratchBytes_ = scratch_ != nullptr ? bytes : 0;
    }
    return scratch_.get();
  }

  // The stream in the scratch room, or nothing.
  std::span<const uint8_t> withLibdeflate(const ArrayBytes& a) noexcept {
    if (deflater_ == nullptr) deflater_ = libdeflate_alloc_compressor(level_);
    if (deflater_ == nullptr) return {};
    const size_t bound = libdeflate_zlib_compress_bound(deflater_, a.bytes);
    uint8_t* room = scratch(bound);
    if (room == nullptr) return {};
    return {room, libdeflate_zlib_compress(deflater_, a.data, a.bytes, room, bound)};
  }

  std::span<const uint8_t> withZlib(const ArrayBytes& a) noexcept {
    if (!zInit_) {
      std::memset(&z_, 0, sizeof(z_));
      if (deflateInit(&z_, level_) != Z_OK) return {};
      zInit_ = true;
    } else {
      deflateReset(&z_);
    }
    const uLong bound = deflateBound(&z_, static_cast<uLong>(a.bytes));
    uint8_t* room = scratch(bound);
    if (room == nullptr) return {};
    z_.next_in = static_cast<Bytef*>(const_cast<void*>(a.data));
    z_.avail_in = static_cast<uInt>(a.bytes);
    z_.next_out = room;
    z_.avail_out = static_cast<uInt>(bound);
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) return {};
    return {room, bound - z_.avail_out};
  }

  int level_;
  bool zlibForRead_;
  CompressedArrays::Bytes scratch_;
  size_t scratchBytes_ = 0;
  libdeflate_compressor* deflater_ = nullptr;
  z_stream z_{};
  bool zInit_ = false;
};

// Work shared out to the threads: the arrays in order of decreasing size, taken one by one.
constexpr size_t kThreadedBytes = size_t{4} << 20;

}  // namespace

bool CompressedArrays::compressed(const Value& value, const WriteOptions& options) {
  if (!value.isArray()) return false;
  return value.encoding() == Value::Encoding::Deflate ||
         (value.encoding() == Value::Encoding::Auto && bytesOf(value).bytes >= options.compressMinBytes);
}

CompressedArrays::CompressedArrays(const Document& doc, const WriteOptions& options) {
  const Value* creator = nullptr;
  if (const Element* header = doc.find("FBXHeaderExtension")) creator = header->firstValueOf("Creator");
  const bool madeByThisKit = creator != nullptr && creator->text() == kKitCreator;
  std::vector<const Value*> arrays;
  for (const Element& e : doc.roots) collect(e, options, arrays);
  // Distinct arrays, each with the values that hold it.
  std::vector<const Value*> distinct;
  std::map<ArrayKey, std::vector<size_t>> byKey;
  size_t total = 0;
  for (const Value* v : arrays) {
    std::vector<size_t>& candidates = byKey[keyOf(*v)];
    auto same = std::find_if(candidates.begin(), candidates.end(), [&](size_t d) { return sameArray(*distinct[d], *v); });
    if (same != candidates.end()) {
      streamOf_[v] = *same;
      continue;
    }
    candidates.push_back(distinct.size());
    streamOf_[v] = distinct.size();
    distinct.push_back(v);
    total += bytesOf(*v).bytes;
  }
  streams_.resize(distinct.size());
  std::vector<size_t> order(distinct.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return bytesOf(*distinct[a]).bytes > bytesOf(*distinct[b]).bytes; });

  // An array that cannot be compressed (no memory for its buffer) keeps an empty stream and is
  // stored plain.
  std::atomic<size_t> next{0};
  auto work = [&]() noexcept {
    Compressor compressor(options.compressionLevel, !madeByThisKit);
    for (size_t i = next++; i < order.size(); i = next++) {
      Stream& stream = streams_[order[i]];
      compressor.compress(*distinct[order[i]], stream.bytes, stream.size);
    }
  };
  // Large work on up to eight threads; the calling thread takes part, and goes on alone when a
  // thread cannot be started.
  std::vector<std::thread> helpers;
  if (total >= kThreadedBytes) {
    const unsigned wanted = std::min<unsigned>(std::max(1u, std::thread::hardware_concurrency()), 8u) - 1;
    for (unsigned t = 0; t < wanted && t + 1 < order.size(); ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::exception&) {
        break;
      }
    }
  }
  work();
  for (std::thread& t : helpers) t.join();
}

void CompressedArrays::FreeBytes::operator()(uint8_t* bytes) const noexcept { std::free(bytes); }

std::span<const uint8_t> CompressedArrays::find(const Value& value) const {
  auto it = streamOf_.find(&value);
  if (it == streamOf_.end()) return {};
  const Stream& stream = streams_[it->second];
  return {stream.bytes.get(), stream.size};
}

}  // namespace kinolyt::fbx
