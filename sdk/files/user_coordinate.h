// UserCoordinate: the output convention of one user of an import/export instance (user -1 is
// the imported file itself, users 0 and up are retargeting users).
#pragma once

#include <cstdint>

#include "sdk/motion/axis_conversion.h"

namespace kinolyt {

struct UserCoordinate {
  int32_t coordinateType = CoordinateType::Internal;  // 0 internal, 1 Y-up, 2 Z-up
  int32_t axisCode = CoordinateType::kDefaultZUpAxisCode;
};

}  // namespace kinolyt
