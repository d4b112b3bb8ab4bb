// FrameBytes: read-only view of a received frame that reads every byte at or past the frame's
// length as 0, so a frame shorter than its layout decodes as zeros for the missing part and a
// decoder never reads outside what was received.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kinolyt {

class FrameBytes {
 public:
  FrameBytes(const uint8_t* data, size_t size) : data_(data), size_(data == nullptr ? 0 : size) {}

  size_t size() const { return size_; }
  uint8_t at(size_t offset) const { return offset < size_ ? data_[offset] : 0; }

  // The view from `offset` on (empty when offset is at or past the end).
  FrameBytes from(size_t offset) const {
    return offset < size_ ? FrameBytes(data_ + offset, size_ - offset) : FrameBytes(nullptr, 0);
  }

  int16_t int16BigEndian(size_t offset) const {
    return static_cast<int16_t>(static_cast<uint16_t>(at(offset) << 8 | at(offset + 1)));
  }
  uint16_t uint16BigEndian(size_t offset) const {
    return static_cast<uint16_t>(at(offset) << 8 | at(offset + 1));
  }
  int16_t int16LittleEndian(size_t offset) const {
    return static_cast<int16_t>(static_cast<uint16_t>(at(offset) | at(offset + 1) << 8));
  }
  uint16_t uint16LittleEndian(size_t offset) const {
    return static_cast<uint16_t>(at(offset) | at(offset + 1) << 8);
  }
  uint32_t uint32LittleEndian(size_t offset) const {
    return uint32_t{at(offset)} | uint32_t{at(offset + 1)} << 8 | uint32_t{at(offset + 2)} << 16 |
           uint32_t{at(offset + 3)} << 24;
  }
  int32_t int32LittleEndian(size_t offset) const { return static_cast<int32_t>(uint32LittleEndian(offset)); }
  float float32LittleEndian(size_t offset) const { return std::bit_cast<float>(uint32LittleEndian(offset)); }

 private:
  const uint8_t* data_;
  size_t size_;
};

}  // namespace kinolyt
