// A node's universal identifier: 16 bytes, written 8-4-4-4-12 in upper-case hexadecimal.
#pragma once

#include <array>
#include <cstdint>

#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MUuid {
 public:
  // Not valid; valid() is true only for a uuid built from bytes.
  MUuid() = default;
  explicit MUuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes), valid_(true) {}

  bool valid() const { return valid_; }
  MString asString() const;
  void get(unsigned char bytes[16]) const;
  // Two invalid uuids compare equal, and a valid uuid never equals an invalid one, even when the
  // bytes match.
  bool operator==(const MUuid& other) const { return valid_ == other.valid_ && bytes_ == other.bytes_; }

 private:
  std::array<std::uint8_t, 16> bytes_{};
  bool valid_ = false;
};
