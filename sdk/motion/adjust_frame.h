// AdjustFrame: the work record of one frame of position adjustment, in the internal frame (Z up,
// metres), single precision. Quaternions here are stored x, y, z, w (the caller's arrays are
// w, x, y, z); joint 0 of the body is the Hips.
#pragma once

#include <cstddef>

#include "sdk/motion/joint_set.h"

namespace kinolyt {

struct AdjustFrame {
  float bodyPosition[kBodyJointCount][3];
  float bodyRotation[kBodyJointCount][4];  // x, y, z, w
  float rightPosition[kHandJointCount][3];
  float rightRotation[kHandJointCount][4];
  float leftPosition[kHandJointCount][3];
  float leftRotation[kHandJointCount][4];

  // Zero positions, identity rotations (0, 0, 0, 1).
  void clear();
};

static_assert(sizeof(AdjustFrame) == 1764, "AdjustFrame is 441 packed floats");
static_assert(offsetof(AdjustFrame, bodyRotation) == 276);
static_assert(offsetof(AdjustFrame, rightPosition) == 644);
static_assert(offsetof(AdjustFrame, rightRotation) == 884);
static_assert(offsetof(AdjustFrame, leftPosition) == 1204);
static_assert(offsetof(AdjustFrame, leftRotation) == 1444);

// A quaternion x, y, z, w in single precision.
struct QuatXYZW {
  float x, y, z, w;
};

// The Hamilton product a ⊗ b of two x, y, z, w quaternions.
inline QuatXYZW quatMultiplyXYZW(const QuatXYZW& a, const QuatXYZW& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
          a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

}  // namespace kinolyt
