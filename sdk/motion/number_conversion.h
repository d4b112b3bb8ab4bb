// Element-wise conversions into the single-precision arrays of the interface records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kinolyt {

inline void doublesToFloats(float* destination, const double* source, size_t count) {
  for (size_t i = 0; i < count; ++i) destination[i] = static_cast<float>(source[i]);
}

inline void intsToFloats(float* destination, const int32_t* source, size_t count) {
  for (size_t i = 0; i < count; ++i) destination[i] = static_cast<float>(source[i]);
}

// Reads unsigned bytes.
inline void bytesToFloats(float* destination, const uint8_t* source, size_t count) {
  for (size_t i = 0; i < count; ++i) destination[i] = static_cast<float>(source[i]);
}

}  // namespace kinolyt
