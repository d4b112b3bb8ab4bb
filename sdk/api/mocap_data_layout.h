// The byte layout of the interface records that cross the C interface, checked at compile time:
// callers in other programs and the host plug-in read them by offset.
#pragma once

#include <cstddef>

#include "sdk/api/KinolytSDK_DataRead.h"

namespace kinolyt {

// Each assert fails the build if a member moves, so a change to the record's fields must keep
// these offsets or change every reader with them. The total of 4656 ends with the two 4-byte
// gestures at 4648 and 4652.
static_assert(sizeof(MocapData) == 4656);
static_assert(offsetof(MocapData, frameIndex) == 4);
static_assert(offsetof(MocapData, frameRate) == 8);
static_assert(offsetof(MocapData, motionMode) == 12);
static_assert(offsetof(MocapData, bodyState) == 16);
// The gaps give the body's sizes: 108 - 16 = 92 bytes of state, 23 entries of 4 bytes; each
// 3-component array takes 276 = 23 × 3 × 4 bytes, and bodyQuat takes 368 = 23 × 4 × 4.
static_assert(offsetof(MocapData, bodyPosition) == 108);
static_assert(offsetof(MocapData, bodyQuat) == 384);
static_assert(offsetof(MocapData, bodyAngularVelocity) == 752);
static_assert(offsetof(MocapData, bodyAcceleration) == 1028);
static_assert(offsetof(MocapData, bodyVelocity) == 1304);
// Each hand has 20 entries: 80 bytes of state (1660 - 1580), 240 bytes per 3-component array and
// 320 bytes of quaternions (2220 - 1900).
static_assert(offsetof(MocapData, rightState) == 1580);
static_assert(offsetof(MocapData, rightPosition) == 1660);
static_assert(offsetof(MocapData, rightQuat) == 1900);
static_assert(offsetof(MocapData, rightAngularVelocity) == 2220);
static_assert(offsetof(MocapData, rightAcceleration) == 2460);
static_assert(offsetof(MocapData, rightVelocity) == 2700);
static_assert(offsetof(MocapData, leftState) == 2940);
static_assert(offsetof(MocapData, leftPosition) == 3020);
static_assert(offsetof(MocapData, leftQuat) == 3260);
static_assert(offsetof(MocapData, leftAngularVelocity) == 3580);
static_assert(offsetof(MocapData, leftAcceleration) == 3820);
static_assert(offsetof(MocapData, leftVelocity) == 4060);
// faceFlagA and faceFlagB take one byte each at 4300 and 4301; faceWeights starts at 4304, so two
// padding bytes lie between them.
static_assert(offsetof(MocapData, faceFlagA) == 4300);
static_assert(offsetof(MocapData, faceFlagB) == 4301);
static_assert(offsetof(MocapData, faceWeights) == 4304);
static_assert(offsetof(MocapData, faceExtra) == 4512);
static_assert(offsetof(MocapData, faceRotations) == 4616);
static_assert(offsetof(MocapData, leftGesture) == 4648);
static_assert(offsetof(MocapData, rightGesture) == 4652);

// A 32-byte item: 4 bytes before position, 12 bytes of position up to quat at 16, and 16 bytes of
// quat to the end.
static_assert(sizeof(MocapPartItem) == 32);
static_assert(offsetof(MocapPartItem, position) == 4);
static_assert(offsetof(MocapPartItem, quat) == 16);

static_assert(sizeof(MocapDataPlus) == 4860);
static_assert(offsetof(MocapDataPlus, modelId) == 4);
static_assert(offsetof(MocapDataPlus, frameIndex) == 8);
static_assert(offsetof(MocapDataPlus, frameRate) == 12);
static_assert(offsetof(MocapDataPlus, blockValue) == 16);
static_assert(offsetof(MocapDataPlus, motionMode) == 20);
static_assert(offsetof(MocapDataPlus, present) == 24);
// From bodyState on, every offset is MocapData's plus 12 (16 + 12 = 28, 4652 + 12 = 4664), the
// room taken by modelId, blockValue and present.
static_assert(offsetof(MocapDataPlus, bodyState) == 28);
static_assert(offsetof(MocapDataPlus, bodyPosition) == 120);
static_assert(offsetof(MocapDataPlus, bodyQuat) == 396);
static_assert(offsetof(MocapDataPlus, bodyAngularVelocity) == 764);
static_assert(offsetof(MocapDataPlus, bodyAcceleration) == 1040);
static_assert(offsetof(MocapDataPlus, bodyVelocity) == 1316);
static_assert(offsetof(MocapDataPlus, rightState) == 1592);
static_assert(offsetof(MocapDataPlus, rightPosition) == 1672);
static_assert(offsetof(MocapDataPlus, rightQuat) == 1912);
static_assert(offsetof(MocapDataPlus, rightAngularVelocity) == 2232);
static_assert(offsetof(MocapDataPlus, rightAcceleration) == 2472);
static_assert(offsetof(MocapDataPlus, rightVelocity) == 2712);
static_assert(offsetof(MocapDataPlus, leftState) == 2952);
static_assert(offsetof(MocapDataPlus, leftPosition) == 3032);
static_assert(offsetof(MocapDataPlus, leftQuat) == 3272);
static_assert(offsetof(MocapDataPlus, leftAngularVelocity) == 3592);
static_assert(offsetof(MocapDataPlus, leftAcceleration) == 3832);
static_assert(offsetof(MocapDataPlus, leftVelocity) == 4072);
static_assert(offsetof(MocapDataPlus, faceFlagA) == 4312);
static_assert(offsetof(MocapDataPlus, faceFlagB) == 4313);
static_assert(offsetof(MocapDataPlus, faceWeights) == 4316);
static_assert(offsetof(MocapDataPlus, faceExtra) == 4524);
static_assert(offsetof(MocapDataPlus, faceRotations) == 4628);
static_assert(offsetof(MocapDataPlus, leftGesture) == 4660);
static_assert(offsetof(MocapDataPlus, rightGesture) == 4664);
// The tail after rightGesture: extraPresent takes 12 bytes (4668 to 4680), extraPosition 36 and
// extraQuat 48.
static_assert(offsetof(MocapDataPlus, extraPresent) == 4668);
static_assert(offsetof(MocapDataPlus, extraPosition) == 4680);
static_assert(offsetof(MocapDataPlus, extraQuat) == 4716);
// bodyPart, rightPart and leftPart each span 32 bytes, the size of MocapPartItem, and leftPart
// ends at the total of 4860.
static_assert(offsetof(MocapDataPlus, bodyPart) == 4764);
static_assert(offsetof(MocapDataPlus, rightPart) == 4796);
static_assert(offsetof(MocapDataPlus, leftPart) == 4828);

}  // namespace kinolyt
