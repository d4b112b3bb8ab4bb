// Writer of binary FBX files: 32-bit element records before version 7500, 64-bit from 7500 on,
// with the closing null records, the footer code, the padding and the footer magic that strict
// readers check.
#include <zlib.h>

#include <cstring>
#include <limits>

#include "platform/fbx/fbx_document.h"

namespace kinolyt::fbx {
namespace {

constexpr unsigned char kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                         0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
constexpr unsigned char kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                            0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

class BinaryWriter {
 public:
  BinaryWriter(uint32_t version, const WriteOptions& options)
      : version_(version), wide_(version >= 7500), options_(options) {}
  ~BinaryWriter() {
    if (zInit_) deflateEnd(&z_);
  }

  // Returns false when a 32-bit record cannot hold an offset of this file.
  bool write(const Document& doc, std::string& out) {
    out_ = &out;
    out.clear();
    // One allocation for the whole file: an upper bound of its size.
    size_t estimate = 27 + 200;
    for (const Element& e : doc.roots) estimate += sizeBound(e);
    out.reserve(estimate);
    out.append("Kaydara FBX Binary  ", 20);
    out.push_back('\0');
    out.push_back('\x1a');
    out.push_back('\0');
    put<uint32_t>(version_);
    for (const Element& e : doc.roots)
      if (!writeElement(e)) return false;
    writeNullRecord();
    if (doc.footerId.size() == 16)
      out.append(doc.footerId);
    else
      out.append(reinterpret_cast<const char*>(kFooterId), 16);
    out.append(4, '\0');
    size_t pad = 16 - (out.size() % 16);
    out.append(pad, '\0');
    put<uint32_t>(version_);
    out.append(120, '\0');
    out.append(reinterpret_cast<const char*>(kFooterMagic), 16);
    return true;
  }

 private:
  template <typename T>
  void put(T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out_->append(b, sizeof(T));
  }
  template <typename T>
  void putAt(size_t at, T v) {
    std::memcpy(out_->data() + at, &v, sizeof(T));
  }
  size_t recordSize() const { return wide_ ? 25 : 13; }
  void writeNullRecord() { out_->append(recordSize(), '\0'); }

  bool patch(size_t at, uint64_t v) {
    if (wide_) {
      putAt<uint64_t>(at, v);
      return true;
    }
    if (v > std::numeric_limits<uint32_t>::max()) return false;
    putAt<uint32_t>(at, static_cast<uint32_t>(v));
    return true;
  }

  bool writeElement(const Element& e) {
    size_t start = out_->size();
    out_->append(recordSize() - 1, '\0');
    size_t nameLength = std::min<size_t>(e.name.size(), 255);
    out_->push_back(static_cast<char>(nameLength));
    out_->append(e.name.data(), nameLength);
    size_t valuesStart = out_->size();
    for (const Value& v : e.values) writeValue(v);
    uint64_t valuesLength = out_->size() - valuesStart;
    for (const Element& c : e.children)
      if (!writeElement(c)) return false;
    if (e.hasBlock() || !e.children.empty()) writeNullRecord();
    size_t w = wide_ ? 8 : 4;
    return patch(start, out_->size()) && patch(start + w, e.values.size()) && patch(start + 2 * w, valuesLength);
  }

  void writeValue(const Value& v) {
    out_->push_back(static_cast<char>(v.type()));
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_arithmetic_v<T>) {
            put<T>(x);
          } else if constexpr (std::is_same_v<T, std::string>) {
            put<uint32_t>(static_cast<uint32_t>(x.size()));
            out_->append(x);
          } else if constexpr (std::is_same_v<T, RawBytes>) {
            put<uint32_t>(static_cast<uint32_t>(x.bytes.size()));
            out_->append(x.bytes);
          } else {
            writeArray(x.data(), x.size(), sizeof(typename T::value_type), v.encoding());
          }
        },
        v.storage());
  }

  void writeArray(const void* data, size_t count, size_t elemSize, Value::Encoding encoding) {
    size_t bytes = count * elemSize;
    bool deflate = encoding == Value::Encoding::Deflate ||
                   (encoding == Value::Encoding::Auto && bytes >= options_.compressMinBytes);
    put<uint32_t>(static_cast<uint32_t>(count));
    if (deflate) {
      put<uint32_t>(1);
      size_t lengthAt = out_->size();
      put<uint32_t>(0);
      size_t written = compressInto(data, bytes);
      putAt<uint32_t>(lengthAt, static_cast<uint32_t>(written));
    } else {
      put<uint32_t>(0);
      put<uint32_t>(static_cast<uint32_t>(bytes));
      out_->append(static_cast<const char*>(data), bytes);
    }
  }

  // Compresses into a reused scratch buffer with a reused deflate stream, then appends.
  size_t compressInto(const void* data, size_t bytes) {
    if (!zInit_) {
      std::memset(&z_, 0, sizeof(z_));
      deflateInit(&z_, options_.compressionLevel);
      zInit_ = true;
    } else {
      deflateReset(&z_);
    }
    size_t bound = deflateBound(&z_, static_cast<uLong>(bytes));
    if (scratch_.size() < bound) scratch_.resize(bound);
    z_.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z_.avail_in = static_cast<uInt>(bytes);
    z_.next_out = scratch_.data();
    z_.avail_out = static_cast<uInt>(scratch_.size());
    deflate(&z_, Z_FINISH);
    size_t written = scratch_.size() - z_.avail_out;
    out_->append(reinterpret_cast<const char*>(scratch_.data()), written);
    return written;
  }

  // An upper bound of the bytes an element takes, compressed arrays counted at their plain size.
  size_t sizeBound(const Element& e) const {
    size_t n = 25 + e.name.size() + 25;
    for (const Value& v : e.values) {
      n += 1 + 12 + v.text().size();
      size_t count = v.arraySize();
      if (count) n += count * 8 + count / 1000 + 64;
      else n += 8;
    }
    for (const Element& c : e.children) n += sizeBound(c);
    return n;
  }

  uint32_t version_;
  bool wide_;
  z_stream z_{};
  bool zInit_ = false;
  std::vector<unsigned char> scratch_;
  const WriteOptions& options_;
  std::string* out_ = nullptr;
};

}  // namespace

std::string writeBinaryDocument(const Document& doc, uint32_t version, const WriteOptions& options) {
  std::string out;
  if (BinaryWriter(version, options).write(doc, out)) return out;
  // Too large for 32-bit records: 7500 is the first version with 64-bit records.
  BinaryWriter(std::max<uint32_t>(version, 7500), options).write(doc, out);
  return out;
}

}  // namespace kinolyt::fbx
