// The position-adjust family of the C interface: one PositionAdjust per handle index of the
// PA registry. An index without an object does nothing, writes no out-argument and returns false
// (or -1.0 for the radius); a null array or out-argument is treated the same way.
#include <memory>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/export_guard.h"
#include "sdk/api/registries.h"
#include "sdk/motion/position_adjust.h"

using kinolyt::findPositionAdjust;
using kinolyt::PositionAdjust;

extern "C" {

// A repeated PAAdd keeps the existing object, including its original coordinateType, so a new
// coordinateType needs PARemove first.
void PAAdd(int index, int coordinateType) {
  kinolyt::guardExport(__func__, [&] {
    kinolyt::PARegistry& registry = kinolyt::paRegistry();
    if (registry.find(index) != registry.end()) return;  // the index keeps its object
    registry.emplace(index, std::make_unique<PositionAdjust>(coordinateType));
  });
}

// Erasing by key destroys the owned PositionAdjust; an index with no entry erases nothing.
void PARemove(int index) {
  kinolyt::guardExport(__func__, [&] {
    kinolyt::paRegistry().erase(index);
  });
}

bool PAIsExist(int index) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    return findPositionAdjust(index) != nullptr;
  });
}

// All six arrays are checked before adjust runs, so a single null array leaves the others
// unchanged; true means adjust was called, and the arrays go to it non-const.
bool PAOnAdjustMotionData(int index, float bodyQuat[23][4], float bodyPos[23][3],
                          float rightQuat[20][4], float rightPos[20][3], float leftQuat[20][4],
                          float leftPos[20][3]) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    PositionAdjust* adjust = findPositionAdjust(index);
    if (adjust == nullptr) return false;
    if (!bodyQuat || !bodyPos || !rightQuat || !rightPos || !leftQuat || !leftPos) return false;
    adjust->adjust(bodyQuat, bodyPos, rightQuat, rightPos, leftQuat, leftPos);
    return true;
  });
}

// out is written only when both the object and out exist; otherwise it keeps what the caller put
// there.
void PAGetRotationOffset(int index, float out[3]) {
  kinolyt::guardExport(__func__, [&] {
    PositionAdjust* adjust = findPositionAdjust(index);
    if (adjust != nullptr && out != nullptr) adjust->getRotationOffset(out);
  });
}

void PASetRotationOffset(int index, const float euler[3]) {
  kinolyt::guardExport(__func__, [&] {
    PositionAdjust* adjust = findPositionAdjust(index);
    if (adjust != nullptr && euler != nullptr) adjust->setRotationOffset(euler);
  });
}

// false stands both for a missing object and for the limit being off; PAIsExist tells them apart.
bool PAIsLimitMotionInCircle(int index) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    PositionAdjust* adjust = findPositionAdjust(index);
    return adjust != nullptr && adjust->isLimitInCircle();
  });
}

void PALimitMotionInCircle(int index, bool on) {
  kinolyt::guardExport(__func__, [&] {
    if (PositionAdjust* adjust = findPositionAdjust(index)) adjust->setLimitInCircle(on);
  });
}

// The radius goes to setCircleRadius as given; this layer applies no range check.
void PASetMotionCircleRadius(int index, float radius) {
  kinolyt::guardExport(__func__, [&] {
    if (PositionAdjust* adjust = findPositionAdjust(index)) adjust->setCircleRadius(radius);
  });
}

// -1.0 is returned for a missing object and also when the call throws, since it is the guard's
// failure value.
float PAGetMotionCircleRadius(int index) {
  return kinolyt::guardExport(__func__, -1.0f, [&]() -> float {
    PositionAdjust* adjust = findPositionAdjust(index);
    return adjust != nullptr ? adjust->circleRadius() : -1.0f;
  });
}

// false has the same two meanings as in PAIsLimitMotionInCircle.
bool PAIsLockPositionXY(int index) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    PositionAdjust* adjust = findPositionAdjust(index);
    return adjust != nullptr && adjust->isLockPositionXY();
  });
}

void PALockPositionXY(int index, bool on) {
  kinolyt::guardExport(__func__, [&] {
    if (PositionAdjust* adjust = findPositionAdjust(index)) adjust->setLockPositionXY(on);
  });
}

// This setter and the next two do nothing when the index has no object, and report nothing either.
void PASetCurrentPositionAsOrigin(int index) {
  kinolyt::guardExport(__func__, [&] {
    if (PositionAdjust* adjust = findPositionAdjust(index)) adjust->setCurrentPositionAsOrigin();
  });
}

void PASetPositionToOrigin(int index) {
  kinolyt::guardExport(__func__, [&] {
    if (PositionAdjust* adjust = findPositionAdjust(index)) adjust->setPositionToOrigin();
  });
}

void PASetPositionToZero(int index) {
  kinolyt::guardExport(__func__, [&] {
    if (PositionAdjust* adjust = findPositionAdjust(index)) adjust->setPositionToZero();
  });
}

// axis reaches setPosition unchecked; pos must hold three floats.
void PASetPosition(int index, const float pos[3], int axis) {
  kinolyt::guardExport(__func__, [&] {
    PositionAdjust* adjust = findPositionAdjust(index);
    if (adjust != nullptr && pos != nullptr) adjust->setPosition(pos, axis);
  });
}

// offset must hold three floats; a null offset or a missing object changes nothing.
void PASetPositionOffset(int index, const float offset[3]) {
  kinolyt::guardExport(__func__, [&] {
    PositionAdjust* adjust = findPositionAdjust(index);
    if (adjust != nullptr && offset != nullptr) adjust->setPositionOffset(offset);
  });
}

// As in PAGetRotationOffset, out is left as it was when the object or out is missing.
void PAGetPositionOffset(int index, float out[3]) {
  kinolyt::guardExport(__func__, [&] {
    PositionAdjust* adjust = findPositionAdjust(index);
    if (adjust != nullptr && out != nullptr) adjust->getPositionOffset(out);
  });
}

}  // extern "C"
