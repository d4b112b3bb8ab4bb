// TposeSetting: a T-pose held by a receiver for one source or one model, with the convention
// in which the source thread hands that source's frames to the caller.
#pragma once

#include <cstdint>

#include "sdk/motion/joint_set.h"

namespace kinolyt {

struct TposeSetting {
  uint8_t newFlag = 0;         // 1 when written and not yet applied by the source thread
  int32_t coordinateType = 0;  // CoordinateType: 0 internal, 1 Y-up family, 2 Z-up family
  int32_t axisCode = 2;        // AxisCode within the coordinate type
  bool callerMark = false;     // set when a caller wrote the entry through a T-pose export
  int32_t port = 0;            // as the caller gave it
  double body[kBodyJointCount][3] = {};   // internal convention, metres
  double right[kHandJointCount][3] = {};
  double left[kHandJointCount][3] = {};
};

}  // namespace kinolyt
