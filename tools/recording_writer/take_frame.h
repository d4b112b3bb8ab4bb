// The recording writer's own view of a take: plain values in the units a capture application
// records (metres, unit quaternions w, x, y, z, frames per second, bytes), independent of the
// SDK's records. The writer turns them into the bytes of a raw capture file or a text motion file.
#pragma once

#include <cstdint>

namespace kinolyt::recording {

inline constexpr int kBodyJoints = 23;
inline constexpr int kHandJoints = 20;
inline constexpr int kFaceValues = 78;  // 52 blend-shape weights, 26 further values

// T-pose joint positions, metres, internal axes (X north, Y west, Z up; facing west).
struct TakeTpose {
  double body[kBodyJoints][3] = {};
  double right[kHandJoints][3] = {};
  double left[kHandJoints][3] = {};
};

// One frame of a performer as recorded.
struct TakeFrame {
  uint8_t frameIndex = 0;      // counts 0..255 and wraps
  uint8_t battery = 100;       // percent
  uint8_t frameRate = 60;      // of the body record
  uint8_t handFrameRate = 60;  // of the hand records
  int32_t motionMode = 1;
  double root[3] = {};         // metres
  uint8_t bodyState[kBodyJoints] = {};
  double body[kBodyJoints][4] = {};
  uint8_t rightState[kHandJoints] = {};
  double right[kHandJoints][4] = {};
  uint8_t leftState[kHandJoints] = {};
  double left[kHandJoints][4] = {};
  // Raw sensor flags and readings (accelerometer, angular rate, magnetometer) per body joint;
  // the body record carries the readings of the first five joints whose flag is 1.
  uint8_t rawFlags[kBodyJoints] = {};
  double raw[kBodyJoints][9] = {};
  uint8_t faceFlagA = 0;
  uint8_t faceFlagB = 0;
  uint8_t face[kFaceValues] = {};
  double faceRotations[8] = {1, 0, 0, 0, 1, 0, 0, 0};
};

}  // namespace kinolyt::recording
