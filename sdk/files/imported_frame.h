// ImportedFrame: one frame of an imported take, as the import computes it and every exporter
// reads it (3,692 bytes, natural alignment). Positions in metres and internal axes, quaternions
// w, x, y, z multiplied by 10,000 and truncated toward zero, derivatives as in CalculatedFrame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "sdk/motion/joint_set.h"

namespace kinolyt {

struct ImportedFrame {
  uint8_t measured;    // 1: computed from a frame of the file; 0: a copy filling a dropped frame
  uint8_t serial;      // 1 for the first frame of its list, +1 per frame, wrapping 255 -> 0
  uint8_t battery;     // battery x 100, truncated (the raw-file import stores 100)
  uint8_t frameRate;   // frames per second, truncated
  uint8_t motionMode;
  uint8_t bodyState[kBodyJointCount];
  float bodyPosition[kBodyJointCount][3];
  int16_t bodyRotation[kBodyJointCount][4];
  float bodyAngularVelocity[kBodyJointCount][3];
  float bodyAcceleration[kBodyJointCount][3];
  float bodyVelocity[kBodyJointCount][3];
  uint8_t rightState[kHandJointCount];
  float rightPosition[kHandJointCount][3];
  int16_t rightRotation[kHandJointCount][4];
  float rightAngularVelocity[kHandJointCount][3];
  float rightAcceleration[kHandJointCount][3];
  float rightVelocity[kHandJointCount][3];
  uint8_t leftState[kHandJointCount];
  float leftPosition[kHandJointCount][3];
  int16_t leftRotation[kHandJointCount][4];
  float leftAngularVelocity[kHandJointCount][3];
  float leftAcceleration[kHandJointCount][3];
  float leftVelocity[kHandJointCount][3];
  uint8_t faceFlagA;
  uint8_t faceFlagB;
  uint8_t faceValues[kFaceValueCount];               // 52 weights 0..100, then 26 further values
  int16_t faceRotations[kFaceRotationValueCount];    // two quaternions x 10,000
};

static_assert(std::is_trivially_copyable_v<ImportedFrame> && std::is_standard_layout_v<ImportedFrame>);
static_assert(sizeof(ImportedFrame) == 3692);
static_assert(offsetof(ImportedFrame, serial) == 1);
static_assert(offsetof(ImportedFrame, battery) == 2);
static_assert(offsetof(ImportedFrame, frameRate) == 3);
static_assert(offsetof(ImportedFrame, motionMode) == 4);
static_assert(offsetof(ImportedFrame, bodyState) == 5);
static_assert(offsetof(ImportedFrame, bodyPosition) == 28);
static_assert(offsetof(ImportedFrame, bodyRotation) == 304);
static_assert(offsetof(ImportedFrame, bodyAngularVelocity) == 488);
static_assert(offsetof(ImportedFrame, bodyAcceleration) == 764);
static_assert(offsetof(ImportedFrame, bodyVelocity) == 1040);
static_assert(offsetof(ImportedFrame, rightState) == 1316);
static_assert(offsetof(ImportedFrame, rightPosition) == 1336);
static_assert(offsetof(ImportedFrame, rightRotation) == 1576);
static_assert(offsetof(ImportedFrame, rightAngularVelocity) == 1736);
static_assert(offsetof(ImportedFrame, rightAcceleration) == 1976);
static_assert(offsetof(ImportedFrame, rightVelocity) == 2216);
static_assert(offsetof(ImportedFrame, leftState) == 2456);
static_assert(offsetof(ImportedFrame, leftPosition) == 2476);
static_assert(offsetof(ImportedFrame, leftRotation) == 2716);
static_assert(offsetof(ImportedFrame, leftAngularVelocity) == 2876);
static_assert(offsetof(ImportedFrame, leftAcceleration) == 3116);
static_assert(offsetof(ImportedFrame, leftVelocity) == 3356);
static_assert(offsetof(ImportedFrame, faceFlagA) == 3596);
static_assert(offsetof(ImportedFrame, faceFlagB) == 3597);
static_assert(offsetof(ImportedFrame, faceValues) == 3598);
static_assert(offsetof(ImportedFrame, faceRotations) == 3676);

}  // namespace kinolyt
