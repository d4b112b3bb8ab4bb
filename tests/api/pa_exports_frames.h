// Frames in a caller's convention for the position-adjust exports, and the axes of those
// conventions as a client sees them: two floor axes and the vertical one.
#pragma once

#include <cmath>
#include <cstring>
#include <string>

#include "sdk/api/KinolytSDK_DataRead.h"

namespace kinolyt::test {

struct Convention {
  const char* name;
  int coordinateType;
  int floorA;  // the caller's X
  int floorB;  // the other floor axis
  int up;
};

inline constexpr Convention kYUp{"Y up", 1, 0, 2, 1};
inline constexpr Convention kZUp{"Z up", 2, 0, 1, 2};
inline constexpr Convention kInternal{"internal", 0, 0, 1, 2};
inline constexpr Convention kCallerConventions[] = {kYUp, kZUp};

// The six arrays that PAOnAdjustMotionData changes in place (quaternions w, x, y, z).
struct CallerFrame {
  float bodyQuat[23][4];
  float bodyPos[23][3];
  float rightQuat[20][4];
  float rightPos[20][3];
  float leftQuat[20][4];
  float leftPos[20][3];

  float* hips() { return bodyPos[0]; }
  float floorA(const Convention& c) const { return bodyPos[0][c.floorA]; }
  float floorB(const Convention& c) const { return bodyPos[0][c.floorB]; }
  float height(const Convention& c) const { return bodyPos[0][c.up]; }
};

// A fixed, irregular offset from the Hips for joint `j` (0..62; 0 is the Hips itself).
inline void jointOffset(int j, float out[3]) {
  if (j == 0) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  out[0] = 0.5f * std::sin(1.3f * j);
  out[1] = 0.4f * std::cos(0.7f * j + 0.2f);
  out[2] = 0.3f * std::sin(2.1f * j + 1.0f);
}

// A fixed unit quaternion (w, x, y, z) for joint `j`.
inline void jointQuat(int j, float out[4]) {
  const float q[4] = {1.0f + 0.3f * std::cos(0.9f * j), 0.4f * std::sin(1.7f * j),
                      0.3f * std::cos(2.3f * j + 0.5f), 0.2f * std::sin(0.6f * j + 1.1f)};
  const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (int c = 0; c < 4; ++c) out[c] = q[c] / n;
}

// A performer whose Hips stand at (a, b) on the floor and `height` above it, in the caller's
// axes, every other joint at its fixed offset from the Hips.
inline CallerFrame performerAt(const Convention& c, float a, float b, float height) {
  CallerFrame f;
  float hips[3];
  hips[c.floorA] = a;
  hips[c.floorB] = b;
  hips[c.up] = height;
  int j = 0;
  auto fill = [&](float (*pos)[3], float (*quat)[4], int count) {
    for (int k = 0; k < count; ++k, ++j) {
      float off[3];
      jointOffset(j, off);
      for (int i = 0; i < 3; ++i) pos[k][i] = hips[i] + off[i];
      jointQuat(j, quat[k]);
    }
  };
  fill(f.bodyPos, f.bodyQuat, 23);
  fill(f.rightPos, f.rightQuat, 20);
  fill(f.leftPos, f.leftQuat, 20);
  return f;
}

// Passes a copy of `f` through the object of `index`.
inline CallerFrame adjusted(int index, CallerFrame f) {
  PAOnAdjustMotionData(index, f.bodyQuat, f.bodyPos, f.rightQuat, f.rightPos, f.leftQuat,
                       f.leftPos);
  return f;
}

// The position of joint j (0..62, body then right then left) of a frame.
inline const float* jointPosition(const CallerFrame& f, int j) {
  if (j < 23) return f.bodyPos[j];
  if (j < 43) return f.rightPos[j - 23];
  return f.leftPos[j - 43];
}

inline const float* jointQuaternion(const CallerFrame& f, int j) {
  if (j < 23) return f.bodyQuat[j];
  if (j < 43) return f.rightQuat[j - 23];
  return f.leftQuat[j - 43];
}

}  // namespace kinolyt::test
