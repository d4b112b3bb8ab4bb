// Bounded little-endian readers over the caller's memory: the int32 stream of the parameter form
// and the float arrays of the weight form. Nothing is ever read past the given size.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kinolyt::nn {

static_assert(std::endian::native == std::endian::little,
              "the parameter and weight forms are little-endian and are used in place");

class ByteReader {
 public:
  ByteReader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

  // Takes the next four bytes; false (and nothing taken) when fewer remain.
  bool read_i32(int32_t& value) {
    if (remaining() < 4) return false;
    std::memcpy(&value, data_ + offset_, 4);
    offset_ += 4;
    return true;
  }
  bool read_u32(uint32_t& value) {
    int32_t v;
    if (!read_i32(v)) return false;
    value = static_cast<uint32_t>(v);
    return true;
  }
  // Takes `count` 32-bit floats and points at them in place; false (nothing taken) when fewer
  // bytes remain. The caller has checked that the memory is 4-byte aligned.
  bool take_floats(size_t count, const float*& values) {
    if (count > remaining() / 4) return false;
    values = reinterpret_cast<const float*>(data_ + offset_);
    offset_ += count * 4;
    return true;
  }

  size_t offset() const { return offset_; }
  size_t remaining() const { return size_ - offset_; }

 private:
  const unsigned char* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace kinolyt::nn
