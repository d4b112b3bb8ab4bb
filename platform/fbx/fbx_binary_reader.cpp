// Reader of binary FBX files (versions 7100 to 7700), little-endian as most writers make them or
// big-endian (the byte after the magic's 0x1A is 1). Every size, offset, count and nesting level is
// checked against the bytes that are really there before anything is allocated or read.
#include <zlib.h>

#include <bit>
#include <cstring>
#include <string>

#include "platform/fbx/fbx_document.h"

namespace kinolyt::fbx {
namespace {

// Read checks bytes 21 and 22 and loads the version from offset 23, so any input shorter than this
// fails before those bytes are touched.
constexpr size_t kHeaderSize = 27;  // magic (21), 0x1A 0x00, version (4)
// Deflate cannot expand one compressed byte into more than about 1032 bytes.
constexpr uint64_t kMaxInflateRatio = 1032;

// Reverses the bytes of a scalar through a buffer, so floats and doubles are swapped as bit
// patterns rather than converted; for a 4-byte value the loop swaps b[0] with b[3] and b[1] with
// b[2].
template <typename T>
T byteSwapped(T v) {
  if constexpr (sizeof(T) == 1) {
    return v;
  } else {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
    std::memcpy(&v, b, sizeof(T));
    return v;
  }
}
// Load swaps only for big-endian files, which yields native values only on a little-endian host,
// so any other host stops the build here.
static_assert(std::endian::native == std::endian::little, "the reader swaps bytes for big-endian files only");

// Walks the borrowed file bytes by offset: read parses the header and then the top-level records,
// readElement recurses into values and children, and readArray may inflate through one zlib stream
// kept for the whole file. The element and array-byte counters are file-wide.
class BinaryReader {
 public:
  // Only a pointer is kept, and limits_ is a reference, so the byte buffer and the limits must
  // outlive the reader.
  BinaryReader(std::span<const uint8_t> bytes, const ReadLimits& limits)
      : data_(bytes.data()), size_(bytes.size()), limits_(limits) {}
  // The zlib stream is set up lazily by the first compressed array, so it is released only if that
  // happened.
  ~BinaryReader() {
    if (zInit_) inflateEnd(&z_);
  }

  ReadResult read(Document& doc) {
    if (size_ < kHeaderSize) return fail(0, "file too short for the binary FBX header");
    if (data_[21] != 0x1A || data_[22] > 0x01) return fail(21, "bad binary FBX magic");
    bigEndian_ = data_[22] == 0x01;
    uint32_t version = load<uint32_t>(data_ + 23);
    if (version < 7100 || version > 7700)
      return fail(23, "unsupported FBX version " + std::to_string(version) + " (this reader handles 7100 to 7700)");
    // From 7500 on, the three record header fields are 8 bytes each, giving 3*8+1 = 25 header
    // bytes; earlier files use 3*4+1 = 13. The last byte is the name length.
    wide_ = version >= 7500;
    recordSize_ = wide_ ? 25 : 13;
    doc.version = version;
    doc.format = FileFormat::Binary;
    size_t pos = kHeaderSize;
    // Top-level records run until a null record; reaching the end of the data first is an error.
    for (;;) {
      if (pos >= size_) return fail(pos, "file ends without the closing null record");
      Element e;
      bool isNull = false;
      // The whole file is the limit of a top-level record; failed has already stored the message
      // in error_.
      if (!readElement(pos, size_, 0, e, isNull)) return {false, error_};
      if (isNull) break;
      doc.roots.push_back(std::move(e));
    }
    // Up to 16 bytes after the closing null record are kept as the footer id; a shorter tail is
    // ignored.
    if (size_ - pos >= 16) doc.footerId.assign(reinterpret_cast<const char*>(data_ + pos), 16);
    return {true, {}};
  }

 private:
  // Memcpy allows unaligned offsets; callers must check that sizeof(T) bytes remain.
  template <typename T>
  T load(const uint8_t* p) const {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return bigEndian_ ? byteSwapped(v) : v;
  }

  // Appends the offset, as in "truncated array header (at byte 40)", and keeps the text in error_
  // so read can return it after the recursion unwinds.
  ReadResult fail(size_t offset, const std::string& what) {
    error_ = what + " (at byte " + std::to_string(offset) + ")";
    return {false, error_};
  }
  bool failed(size_t offset, const std::string& what) {
    fail(offset, what);
    return false;
  }

  // Reads one element record starting at pos that must end at or before limit.
  bool readElement(size_t& pos, size_t limit, uint32_t depth, Element& out, bool& isNull) {
    // Every caller keeps pos below limit, so this subtraction cannot wrap.
    if (limit - pos < recordSize_) return failed(pos, "truncated element header");
    const uint8_t* p = data_ + pos;
    uint64_t endOffset, numValues, valuesLength;
    if (wide_) {
      endOffset = load<uint64_t>(p);
      numValues = load<uint64_t>(p + 8);
      valuesLength = load<uint64_t>(p + 16);
    } else {
      endOffset = load<uint32_t>(p);
      numValues = load<uint32_t>(p + 4);
      valuesLength = load<uint32_t>(p + 8);
    }
    // The name length is a single byte, so names are at most 255 bytes.
    uint8_t nameLength = p[recordSize_ - 1];
    // A null record closes a list of siblings; it is not checked against the depth or element
    // limits.
    if (endOffset == 0 && numValues == 0 && valuesLength == 0 && nameLength == 0) {
      pos += recordSize_;
      isNull = true;
      return true;
    }
    if (depth >= limits_.maxDepth)
      return failed(pos, "elements nested deeper than " + std::to_string(limits_.maxDepth) + " levels");
    if (++elements_ > limits_.maxElements)
      return failed(pos, "more than " + std::to_string(limits_.maxElements) + " elements");
    size_t nameStart = pos + recordSize_;
    // Some writers leave the end offset of an element at 0: the element then has no children and
    // ends with its values.
    bool noEnd = endOffset == 0;
    // Example: nameStart 100, name length 5 and values length 20 give an end offset of 125.
    if (noEnd) {
      if (nameLength > limit - nameStart || valuesLength > limit - nameStart - nameLength)
        return failed(pos, "element without an end offset runs past its parent's end");
      endOffset = nameStart + nameLength + valuesLength;
      if (endOffset == nameStart) return failed(pos, "element without an end offset, a name or values");
    }
    // Every non-null element must end past its header and inside its parent, which guarantees each
    // call moves pos forward and the recursion ends.
    if (endOffset <= nameStart || endOffset > limit)
      return failed(pos, "element end offset " + std::to_string(endOffset) + " outside its parent (" +
                             std::to_string(nameStart) + ".." + std::to_string(limit) + ")");
    if (nameLength > endOffset - nameStart) return failed(pos, "element name runs past the element's end");
    out.name.assign(reinterpret_cast<const char*>(data_ + nameStart), nameLength);
    size_t valuesStart = nameStart + nameLength;
    if (valuesLength > endOffset - valuesStart)
      return failed(pos, "value list length " + std::to_string(valuesLength) + " runs past the element's end");
    size_t valuesEnd = valuesStart + static_cast<size_t>(valuesLength);
    // Each value takes at least its one-byte type code, so this bounds the reserve below by bytes
    // that really exist.
    if (numValues > valuesLength)
      return failed(pos, "value count " + std::to_string(numValues) + " larger than the value list");
    out.values.reserve(static_cast<size_t>(numValues));
    size_t q = valuesStart;
    for (uint64_t i = 0; i < numValues; ++i) {
      if (!readValue(q, valuesEnd, out.values)) return false;
    }
    // The values must fill exactly their declared length, or the children would be read from the
    // wrong offset.
    if (q != valuesEnd)
      return failed(q, "value list of element '" + out.name + "' is " + std::to_string(valuesLength) +
                           " bytes but its values take " + std::to_string(q - valuesStart));
    // Block stays No unless the children end with a null record; children that simply reach
    // endOffset without one leave it No.
    out.block = Element::Block::No;
    while (q < endOffset) {
      Element child;
      bool childNull = false;
      if (!readElement(q, static_cast<size_t>(endOffset), depth + 1, child, childNull)) return false;
      if (childNull) {
        // A null record must be the last thing inside its parent.
        if (q != endOffset) return failed(q, "data after the closing null record of '" + out.name + "'");
        out.block = Element::Block::Yes;
        break;
      }
      out.children.push_back(std::move(child));
    }
    // The parent resumes right after this element's end offset.
    pos = static_cast<size_t>(endOffset);
    return true;
  }

  // Reads one type code and its payload, advancing q past both; end is the end of the element's
  // value list.
  bool readValue(size_t& q, size_t end, std::vector<Value>& values) {
    if (q >= end) return failed(q, "value list ends early");
    char code = static_cast<char>(data_[q]);
    size_t at = q++;
    // q never passes end, so end - q cannot wrap.
    auto need = [&](size_t n) { return end - q >= n; };
    switch (code) {
      case 'C':
        if (!need(1)) return failed(at, "truncated bool value");
        // The byte is stored as it is, not reduced to 0 or 1.
        values.push_back(Value::byte(data_[q]));
        q += 1;
        return true;
      case 'Z':
        if (!need(1)) return failed(at, "truncated int8 value");
        values.push_back(Value::int8(static_cast<int8_t>(data_[q])));
        q += 1;
        return true;
      case 'Y':
        if (!need(2)) return failed(at, "truncated int16 value");
        values.push_back(Value::int16(load<int16_t>(data_ + q)));
        q += 2;
        return true;
      case 'I':
        if (!need(4)) return failed(at, "truncated int32 value");
        values.push_back(Value::int32(load<int32_t>(data_ + q)));
        q += 4;
        return true;
      case 'F':
        if (!need(4)) return failed(at, "truncated float value");
        values.push_back(Value::float32(load<float>(data_ + q)));
        q += 4;
        return true;
      case 'L':
        if (!need(8)) return failed(at, "truncated int64 value");
        values.push_back(Value::int64(load<int64_t>(data_ + q)));
        q += 8;
        return true;
      case 'D':
        if (!need(8)) return failed(at, "truncated double value");
        values.push_back(Value::float64(load<double>(data_ + q)));
        q += 8;
        return true;
      case 'S':
      // S and R share a 4-byte length prefix; R is kept as raw bytes rather than text.
      case 'R': {
        if (!need(4)) return failed(at, "truncated string length");
        uint32_t len = load<uint32_t>(data_ + q);
        q += 4;
        if (!need(len)) return failed(at, "string length " + std::to_string(len) + " runs past the value list");
        std::string s(reinterpret_cast<const char*>(data_ + q), len);
        q += len;
        values.push_back(code == 'S' ? Value::string(std::move(s)) : Value::raw(std::move(s)));
        return true;
      }
      case 'b': return readArray<uint8_t>(q, end, at, values);
      case 'c': return readArray<int8_t>(q, end, at, values);
      case 'i': return readArray<int32_t>(q, end, at, values);
      case 'l': return readArray<int64_t>(q, end, at, values);
      case 'f': return readArray<float>(q, end, at, values);
      case 'd': return readArray<double>(q, end, at, values);
      default:
        return failed(at, "unknown value type code " + std::to_string(static_cast<unsigned char>(code)));
    }
  }

  // The array header is 12 bytes: element count, encoding (0 plain, 1 deflate) and stored byte
  // length.
  template <typename T>
  bool readArray(size_t& q, size_t end, size_t at, std::vector<Value>& values) {
    if (end - q < 12) return failed(at, "truncated array header");
    uint32_t count = load<uint32_t>(data_ + q);
    uint32_t encoding = load<uint32_t>(data_ + q + 4);
    uint32_t stored = load<uint32_t>(data_ + q + 8);
    q += 12;
    if (stored > end - q)
      return failed(at, "array data of " + std::to_string(stored) + " bytes runs past the value list");
    // Widening before the multiply keeps a count of 0xFFFFFFFF doubles from overflowing; 1000
    // doubles gives 8000 bytes.
    uint64_t bytes = uint64_t{count} * sizeof(T);
    if (bytes > limits_.maxArrayBytes)
      return failed(at, "array of " + std::to_string(count) + " elements exceeds the array size limit");
    // Both limits are checked before the vector is allocated.
    if (totalArrayBytes_ + bytes > limits_.maxTotalArrayBytes)
      return failed(at, "arrays of the file exceed the total size limit");
    std::vector<T> v;
    if (encoding == 0) {
      if (stored != bytes)
        return failed(at, "array of " + std::to_string(count) + " elements stored in " + std::to_string(stored) +
                              " bytes (expected " + std::to_string(bytes) + ")");
      v.resize(count);
      if (bytes) std::memcpy(v.data(), data_ + q, static_cast<size_t>(bytes));
    } else if (encoding == 1) {
      // Example: 10 stored bytes may claim at most 10*1032+64 = 10384 output bytes; larger claims
      // fail before any allocation.
      if (bytes > uint64_t{stored} * kMaxInflateRatio + 64)
        return failed(at, "compressed array claims " + std::to_string(bytes) + " bytes from " +
                              std::to_string(stored) + " compressed bytes");
      v.resize(count);
      if (!inflateInto(data_ + q, stored, reinterpret_cast<uint8_t*>(v.data()), static_cast<size_t>(bytes), at))
        return false;
    } else {
      return failed(at, "unknown array encoding " + std::to_string(encoding));
    }
    // The total grows only once an array has been fully read.
    totalArrayBytes_ += bytes;
    q += stored;
    // Array elements are swapped after inflating, since both stored forms keep the file's byte
    // order.
    if (bigEndian_)
      for (T& x : v) x = byteSwapped(x);
    Value value;
    if constexpr (std::is_same_v<T, uint8_t>) value = Value::boolArray(std::move(v));
    if constexpr (std::is_same_v<T, int8_t>) value = Value::int8Array(std::move(v));
    if constexpr (std::is_same_v<T, int32_t>) value = Value::int32Array(std::move(v));
    if constexpr (std::is_same_v<T, int64_t>) value = Value::int64Array(std::move(v));
    if constexpr (std::is_same_v<T, float>) value = Value::float32Array(std::move(v));
    if constexpr (std::is_same_v<T, double>) value = Value::float64Array(std::move(v));
    // The encoding is kept with the value so it can be reproduced when written.
    value.setEncoding(encoding == 1 ? Value::Encoding::Deflate : Value::Encoding::Plain);
    values.push_back(std::move(value));
    return true;
  }

  // Reuses one z_stream through inflateReset; success needs the stream to end with exactly dstLen
  // bytes of output.
  bool inflateInto(const uint8_t* src, uint32_t srcLen, uint8_t* dst, size_t dstLen, size_t at) {
    if (!zInit_) {
      std::memset(&z_, 0, sizeof(z_));
      if (inflateInit(&z_) != Z_OK) return failed(at, "cannot start zlib");
      zInit_ = true;
    } else if (inflateReset(&z_) != Z_OK) {
      return failed(at, "cannot reset zlib");
    }
    z_.next_in = const_cast<Bytef*>(src);
    z_.avail_in = srcLen;
    uint8_t spare = 0;
    // Zlib needs a valid output pointer even when no output is expected.
    z_.next_out = dstLen ? dst : &spare;
    z_.avail_out = static_cast<uInt>(dstLen);
    int rc = dstLen ? inflate(&z_, Z_FINISH) : Z_BUF_ERROR;
    if (rc == Z_STREAM_END && z_.total_out == dstLen) return true;
    if (rc == Z_STREAM_END)
      return failed(at, "compressed array holds " + std::to_string(z_.total_out) + " bytes, " +
                            std::to_string(dstLen) + " declared");
    // When the output fills exactly, zlib can report Z_BUF_ERROR before seeing the stream's end.
    // One spare byte of room shows whether the stream ends there or holds more data.
    if (rc == Z_BUF_ERROR && z_.avail_out == 0 && dstLen) {
      // The output is full: the stream must end exactly here.
      z_.next_out = &spare;
      z_.avail_out = 1;
      rc = inflate(&z_, Z_FINISH);
      if (rc == Z_STREAM_END && z_.total_out == dstLen) return true;
      return failed(at, "compressed array holds more than the " + std::to_string(dstLen) + " bytes declared");
    }
    if (!dstLen) {
      // An empty array: accept an empty or valid empty stream.
      z_.next_out = &spare;
      z_.avail_out = 1;
      rc = inflate(&z_, Z_FINISH);
      // A zero-length input is accepted as an empty array.
      if ((rc == Z_STREAM_END && z_.total_out == 0) || srcLen == 0) return true;
      return failed(at, "compressed data of an empty array is not an empty zlib stream");
    }
    return failed(at, std::string("bad compressed array: ") + (z_.msg ? z_.msg : "truncated zlib stream"));
  }

  const uint8_t* data_;
  size_t size_;
  const ReadLimits& limits_;
  bool wide_ = false;
  bool bigEndian_ = false;
  size_t recordSize_ = 13;
  // Counts every non-null element of the file, across all depths.
  uint64_t elements_ = 0;
  uint64_t totalArrayBytes_ = 0;
  std::string error_;
  z_stream z_{};
  bool zInit_ = false;
};

}  // namespace

// On failure the roots are cleared so no partial tree is returned, though version and format may
// already be set.
ReadResult readBinaryDocument(std::span<const uint8_t> bytes, Document& out, const ReadLimits& limits) {
  BinaryReader reader(bytes, limits);
  ReadResult r = reader.read(out);
  if (!r.ok) out.roots.clear();
  return r;
}

}  // namespace kinolyt::fbx
