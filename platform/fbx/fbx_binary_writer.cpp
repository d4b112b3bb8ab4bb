// Writer of binary FBX files: 32-bit element records before version 7500, 64-bit from 7500 on,
// with the closing null records, the footer code, the padding and the footer magic that strict
// readers check. The bytes go to memory or straight to an open file (through a buffer; the offsets
// of a record are filled in once its children are written, in place in the file when the buffer
// has moved on), so a large file is never held in memory whole. The bytes of an ASCII file reach
// their file through the same file output.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>
#include <memory>

#include "platform/fbx/fbx_array_compression.h"
#include "platform/fbx/fbx_document.h"

namespace kinolyt::fbx {
namespace {

constexpr unsigned char kFooterId[16] = {0xfa, 0xbc, 0xab, 0x09, 0xd0, 0xc8, 0xd4, 0x66,
                                         0xb1, 0x76, 0xfb, 0x83, 0x1c, 0xf7, 0x26, 0x7e};
constexpr unsigned char kFooterMagic[16] = {0xf8, 0x5a, 0x8c, 0x6a, 0xde, 0xf5, 0xd9, 0x7e,
                                            0xec, 0xe9, 0x0c, 0xe3, 0x75, 0x8f, 0x29, 0x0b};

// Where the writer's bytes go.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void append(const char* data, size_t n) = 0;
  // Overwrites n bytes at an offset already written.
  virtual void patch(size_t at, const void* data, size_t n) = 0;
  virtual size_t size() const = 0;
  void append(size_t n, char c) {
    char block[64];
    std::memset(block, c, sizeof block);
    for (; n > sizeof block; n -= sizeof block) append(block, sizeof block);
    append(block, n);
  }
};

class StringSink : public Sink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void append(const char* data, size_t n) override {
    if (n > 0) out_.append(data, n);
  }
  void patch(size_t at, const void* data, size_t n) override { std::memcpy(out_.data() + at, data, n); }
  size_t size() const override { return out_.size(); }

 private:
  std::string& out_;
};

// A file written through a buffer; the first failure (errno) is kept and ends all writing.
class FileSink : public Sink {
 public:
  static constexpr size_t kBufferBytes = size_t{4} << 20;
  explicit FileSink(int fd) : fd_(fd), buffer_(new char[kBufferBytes]) {}

  void append(const char* data, size_t n) override {
    if (n == 0) return;  // an empty array has no data pointer
    if (used_ + n > kBufferBytes) flush();
    if (n >= kBufferBytes) {
      writeAll(data, n, flushed_);
      flushed_ += n;
      return;
    }
    std::memcpy(buffer_.get() + used_, data, n);
    used_ += n;
  }
  void patch(size_t at, const void* data, size_t n) override {
    const char* bytes = static_cast<const char*>(data);
    for (size_t i = 0; i < n; ++i) {
      if (at + i >= flushed_) {
        buffer_[at + i - flushed_] = bytes[i];
      } else {
        const size_t inFile = std::min(n - i, flushed_ - (at + i));
        writeAll(bytes + i, inFile, at + i);
        i += inFile - 1;
      }
    }
  }
  size_t size() const override { return flushed_ + used_; }

  void flush() {
    writeAll(buffer_.get(), used_, flushed_);
    flushed_ += used_;
    used_ = 0;
  }
  // Empties the file to write it from its start (only a regular file holds bytes to drop).
  void restart() {
    flushed_ = used_ = 0;
    struct stat file {};
    if (error_ == 0 && ::fstat(fd_, &file) != 0) error_ = errno;
    if (error_ == 0 && S_ISREG(file.st_mode) && file.st_size > 0 && ::ftruncate(fd_, 0) != 0) error_ = errno;
  }
  int error() const { return error_; }

 private:
  void writeAll(const char* data, size_t n, size_t at) {
    while (n > 0 && error_ == 0) {
      const ssize_t w = ::pwrite(fd_, data, n, static_cast<off_t>(at));
      if (w < 0) {
        if (errno != EINTR) error_ = errno;
        continue;
      }
      data += w;
      n -= static_cast<size_t>(w);
      at += static_cast<size_t>(w);
    }
  }

  int fd_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  size_t flushed_ = 0;
  int error_ = 0;
};

class BinaryWriter {
 public:
  BinaryWriter(uint32_t version, const CompressedArrays& compressed, Sink& out)
      : version_(version), wide_(version >= 7500), compressed_(compressed), out_(out) {}

  // Returns false when a 32-bit record cannot hold an offset of this file.
  bool write(const Document& doc) {
    out_.append("Kaydara FBX Binary  ", 20);
    out_.append(1, '\0');
    out_.append(1, '\x1a');
    out_.append(1, '\0');
    put<uint32_t>(version_);
    for (const Element& e : doc.roots)
      if (!writeElement(e)) return false;
    writeNullRecord();
    if (doc.footerId.size() == 16)
      out_.append(doc.footerId.data(), 16);
    else
      out_.append(reinterpret_cast<const char*>(kFooterId), 16);
    out_.append(4, '\0');
    size_t pad = 16 - (out_.size() % 16);
    out_.append(pad, '\0');
    put<uint32_t>(version_);
    out_.append(120, '\0');
    out_.append(reinterpret_cast<const char*>(kFooterMagic), 16);
    return true;
  }

 private:
  template <typename T>
  void put(T v) {
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out_.append(b, sizeof(T));
  }
  size_t recordSize() const { return wide_ ? 25 : 13; }
  void writeNullRecord() { out_.append(recordSize(), '\0'); }

  bool patch(size_t at, uint64_t v) {
    if (wide_) {
      out_.patch(at, &v, sizeof v);
      return true;
    }
    if (v > std::numeric_limits<uint32_t>::max()) return false;
    const uint32_t narrow = static_cast<uint32_t>(v);
    out_.patch(at, &narrow, sizeof narrow);
    return true;
  }

  bool writeElement(const Element& e) {
    size_t start = out_.size();
    out_.append(recordSize() - 1, '\0');
    size_t nameLength = std::min<size_t>(e.name.size(), 255);
    out_.append(1, static_cast<char>(nameLength));
    out_.append(e.name.data(), nameLength);
    size_t valuesStart = out_.size();
    for (const Value& v : e.values) writeValue(v);
    uint64_t valuesLength = out_.size() - valuesStart;
    for (const Element& c : e.children)
      if (!writeElement(c)) return false;
    if (e.hasBlock() || !e.children.empty()) writeNullRecord();
    size_t w = wide_ ? 8 : 4;
    return patch(start, out_.size()) && patch(start + w, e.values.size()) && patch(start + 2 * w, valuesLength);
  }

  void writeValue(const Value& v) {
    out_.append(1, static_cast<char>(v.type()));
    std::visit(
        [&](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_arithmetic_v<T>) {
            put<T>(x);
          } else if constexpr (std::is_same_v<T, std::string>) {
            put<uint32_t>(static_cast<uint32_t>(x.size()));
            out_.append(x.data(), x.size());
          } else if constexpr (std::is_same_v<T, RawBytes>) {
            put<uint32_t>(static_cast<uint32_t>(x.bytes.size()));
            out_.append(x.bytes.data(), x.bytes.size());
          } else {
            writeArray(v, x.data(), x.size(), sizeof(typename T::value_type));
          }
        },
        v.storage());
  }

  void writeArray(const Value& v, const void* data, size_t count, size_t elemSize) {
    const size_t bytes = count * elemSize;
    put<uint32_t>(static_cast<uint32_t>(count));
    if (const std::span<const uint8_t> stream = compressed_.find(v); !stream.empty()) {
      put<uint32_t>(1);
      put<uint32_t>(static_cast<uint32_t>(stream.size()));
      out_.append(reinterpret_cast<const char*>(stream.data()), stream.size());
    } else {
      put<uint32_t>(0);
      put<uint32_t>(static_cast<uint32_t>(bytes));
      out_.append(static_cast<const char*>(data), bytes);
    }
  }

  uint32_t version_;
  bool wide_;
  const CompressedArrays& compressed_;
  Sink& out_;
};

// An upper bound of the bytes of a document's file, compressed arrays counted at their plain size.
size_t sizeBound(const Element& e) {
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

}  // namespace

std::string writeBinaryDocument(const Document& doc, uint32_t version, const WriteOptions& options) {
  const CompressedArrays compressed(doc, options);
  std::string out;
  // One allocation for the whole file: an upper bound of its size.
  size_t estimate = 27 + 200;
  for (const Element& e : doc.roots) estimate += sizeBound(e);
  out.reserve(estimate);
  StringSink sink(out);
  if (BinaryWriter(version, compressed, sink).write(doc)) return out;
  // Too large for 32-bit records: 7500 is the first version with 64-bit records.
  out.clear();
  BinaryWriter(std::max<uint32_t>(version, 7500), compressed, sink).write(doc);
  return out;
}

int writeBinaryDocumentFile(const Document& doc, int fd, uint32_t version, const WriteOptions& options) {
  const CompressedArrays compressed(doc, options);
  FileSink sink(fd);
  sink.restart();
  if (!BinaryWriter(version, compressed, sink).write(doc)) {
    sink.restart();
    BinaryWriter(std::max<uint32_t>(version, 7500), compressed, sink).write(doc);
  }
  sink.flush();
  return sink.error();
}

int replaceFileContent(int fd, std::string_view bytes) {
  FileSink sink(fd);
  sink.restart();
  sink.append(bytes.data(), bytes.size());
  sink.flush();
  return sink.error();
}

}  // namespace kinolyt::fbx
