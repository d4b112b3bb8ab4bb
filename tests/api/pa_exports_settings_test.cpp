// The position-adjust exports' registry rules and the settings they store and read back.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "tests/api/pa_exports_frames.h"

namespace kinolyt::test {
namespace {

// Fill value for out arrays, so that any write an export makes to them shows up as a changed
// element.
constexpr float kUntouched = 7.25f;

// SetUp and TearDown both empty every registry, so each test starts with no position-adjust
// objects and leaves none behind for the next.
class PAExports : public ::testing::Test {
 protected:
  void SetUp() override { destroyRegistries(); }
  void TearDown() override { destroyRegistries(); }
};

// Every export is called on an index that holds no object. After each call the frame passed in
// must be bytewise unchanged, the out array must still hold kUntouched, and the index must still
// be free. Getters answer false, or -1 for the radius.
TEST_F(PAExports, IndexWithoutObjectDoesNothingAndTouchesNoOutArgument) {
  constexpr int kIndex = 77;
  PAAdd(kIndex + 1, 1);  // a neighbour that must not answer for kIndex
  const float vector[3] = {1.0f, 2.0f, 3.0f};
  CallerFrame frame = performerAt(kYUp, 1.0f, 2.0f, 0.9f);
  // A copy taken before any call, compared with memcmp after each call, so a write of any bytes
  // into the frame's quaternions or positions is caught.
  const CallerFrame original = frame;
  float out[3] = {kUntouched, kUntouched, kUntouched};

  // The name is shown through SCOPED_TRACE when a check fails. The lambdas capture frame and out
  // by reference, so any write they cause is visible to the checks after the call.
  struct Case {
    std::string name;
    std::function<void()> call;
  };
  const std::vector<Case> cases = {
      {"PARemove", [] { PARemove(kIndex); }},
      {"PAIsExist", [] { EXPECT_FALSE(PAIsExist(kIndex)); }},
      {"PAOnAdjustMotionData",
       [&] {
         // With no object at the index, PAOnAdjustMotionData reports false instead of adjusting.
         EXPECT_FALSE(PAOnAdjustMotionData(kIndex, frame.bodyQuat, frame.bodyPos, frame.rightQuat,
                                           frame.rightPos, frame.leftQuat, frame.leftPos));
       }},
      {"PAGetRotationOffset", [&] { PAGetRotationOffset(kIndex, out); }},
      {"PASetRotationOffset", [&] { PASetRotationOffset(kIndex, vector); }},
      {"PAIsLimitMotionInCircle", [] { EXPECT_FALSE(PAIsLimitMotionInCircle(kIndex)); }},
      {"PALimitMotionInCircle", [] { PALimitMotionInCircle(kIndex, true); }},
      {"PASetMotionCircleRadius", [] { PASetMotionCircleRadius(kIndex, 2.0f); }},
      {"PAGetMotionCircleRadius", [] { EXPECT_EQ(PAGetMotionCircleRadius(kIndex), -1.0f); }},
      {"PAIsLockPositionXY", [] { EXPECT_FALSE(PAIsLockPositionXY(kIndex)); }},
      {"PALockPositionXY", [] { PALockPositionXY(kIndex, true); }},
      {"PASetCurrentPositionAsOrigin", [] { PASetCurrentPositionAsOrigin(kIndex); }},
      {"PASetPositionToOrigin", [] { PASetPositionToOrigin(kIndex); }},
      {"PASetPositionToZero", [] { PASetPositionToZero(kIndex); }},
      {"PASetPosition", [&] { PASetPosition(kIndex, vector, 0); }},
      {"PASetPositionOffset", [&] { PASetPositionOffset(kIndex, vector); }},
      {"PAGetPositionOffset", [&] { PAGetPositionOffset(kIndex, out); }},
  };
  // The same four checks follow every call, so a failure names the export that broke the rule.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call();
    EXPECT_EQ(std::memcmp(&frame, &original, sizeof(frame)), 0);
    EXPECT_EQ(out[0], kUntouched);
    EXPECT_EQ(out[1], kUntouched);
    EXPECT_EQ(out[2], kUntouched);
    EXPECT_FALSE(PAIsExist(kIndex));  // no export but PAAdd creates an object
  }
  // The neighbour saw none of the calls.
  EXPECT_FALSE(PAIsLimitMotionInCircle(kIndex + 1));
  // The neighbour still has the defaults (limit off, lock off, radius -1), so none of the setters
  // aimed at kIndex reached kIndex + 1.
  EXPECT_FALSE(PAIsLockPositionXY(kIndex + 1));
  EXPECT_EQ(PAGetMotionCircleRadius(kIndex + 1), -1.0f);
}

// The object at index 0 exists. A null pointer among the motion arguments makes
// PAOnAdjustMotionData return false, and the setters and getters return without touching anything.
TEST_F(PAExports, NullArgumentsAreIgnored) {
  PAAdd(0, 2);
  CallerFrame f = performerAt(kZUp, 0.0f, 0.0f, 1.0f);
  // The right-hand quaternion is null here, and the left-hand position in the next call.
  EXPECT_FALSE(PAOnAdjustMotionData(0, f.bodyQuat, f.bodyPos, nullptr, f.rightPos, f.leftQuat,
                                    f.leftPos));
  EXPECT_FALSE(PAOnAdjustMotionData(0, f.bodyQuat, f.bodyPos, f.rightQuat, f.rightPos, f.leftQuat,
                                    nullptr));
  PAGetRotationOffset(0, nullptr);
  PASetRotationOffset(0, nullptr);
  PASetPosition(0, nullptr, 0);
  PASetPositionOffset(0, nullptr);
  PAGetPositionOffset(0, nullptr);
  // The offset reads back as zero: a new object starts with a zero position offset, and the null
  // PASetPositionOffset above changed nothing.
  float offset[3] = {kUntouched, kUntouched, kUntouched};
  PAGetPositionOffset(0, offset);
  EXPECT_EQ(offset[0], 0.0f);
  EXPECT_EQ(offset[2], 0.0f);
}

// Keys are plain ints, so zero, negatives and both ends of int's range each add, exist, remove and
// stay absent after a second remove.
TEST_F(PAExports, AnyIntIsAnIndexAndRemoveErasesTheEntry) {
  for (int index : {0, -1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(PAIsExist(index));
    PAAdd(index, 1);
    EXPECT_TRUE(PAIsExist(index));
    PARemove(index);
    EXPECT_FALSE(PAIsExist(index));
    PARemove(index);  // a second remove is harmless
  }
}

// A second PAAdd on -1 leaves the first object in place. The radius, the limit flag it switched on
// and the XY lock all survive, and so does the Y-up convention given by the first type.
TEST_F(PAExports, AddOnATakenIndexKeepsTheFirstObjectAndItsSettings) {
  PAAdd(-1, 1);  // Y up: the caller's axis 1 is vertical
  PASetMotionCircleRadius(-1, 2.5f);
  PALockPositionXY(-1, true);
  PAAdd(-1, 2);  // would make axis 1 a floor axis
  EXPECT_EQ(PAGetMotionCircleRadius(-1), 2.5f);
  // Only the radius was set, yet the limit reads true: a non-negative radius switches the limit
  // on.
  EXPECT_TRUE(PAIsLimitMotionInCircle(-1));
  EXPECT_TRUE(PAIsLockPositionXY(-1));
  PALockPositionXY(-1, false);

  // Still Y up: setting the vertical axis leaves the performer where it stands.
  const CallerFrame start = performerAt(kYUp, 0.5f, 0.25f, 1.0f);
  adjusted(-1, start);
  const float position[3] = {2.0f, 2.0f, 2.0f};
  // The last argument 1 names the vertical axis under Y up. Floor coordinates and height come out
  // unchanged, which holds only if the object still uses the first PAAdd's convention and not type
  // 2's.
  PASetPosition(-1, position, 1);
  const CallerFrame out = adjusted(-1, start);
  EXPECT_EQ(out.floorA(kYUp), 0.5f);
  EXPECT_EQ(out.floorB(kYUp), 0.25f);
  EXPECT_EQ(out.height(kYUp), 1.0f);
}

// A new object reports radius -1 and both flags off.
TEST_F(PAExports, CircleRadiusAndFlags) {
  PAAdd(3, 2);
  EXPECT_EQ(PAGetMotionCircleRadius(3), -1.0f);
  EXPECT_FALSE(PAIsLimitMotionInCircle(3));
  EXPECT_FALSE(PAIsLockPositionXY(3));

  struct Step {
    const char* action;
    float radius;       // NAN: switch the flag with PALimitMotionInCircle instead
    bool on;
    float expectRadius;
    bool expectLimited;
  };
  // Trace: 2.5 is stored and switches the limit on. -1 switches it off but keeps 2.5. The flag
  // turns it on again with 2.5. -0.001 counts as negative like -1. 0 is stored and switches the
  // limit on. The flag then turns it off and leaves 0.
  const Step steps[] = {
      {"radius 2.5", 2.5f, false, 2.5f, true},
      {"negative radius switches off and keeps 2.5", -1.0f, false, 2.5f, false},
      {"flag on again", NAN, true, 2.5f, true},
      {"a tiny negative radius", -0.001f, false, 2.5f, false},
      {"radius 0 is stored and switches on", 0.0f, false, 0.0f, true},
      {"flag off", NAN, false, 0.0f, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.action);
    // A NAN radius marks a flag step, because no radius passed to PASetMotionCircleRadius is NAN.
    if (std::isnan(s.radius))
      PALimitMotionInCircle(3, s.on);
    else
      PASetMotionCircleRadius(3, s.radius);
    EXPECT_EQ(PAGetMotionCircleRadius(3), s.expectRadius);
    EXPECT_EQ(PAIsLimitMotionInCircle(3), s.expectLimited);
  }

  PALockPositionXY(3, true);
  EXPECT_TRUE(PAIsLockPositionXY(3));
  PALockPositionXY(3, false);
  EXPECT_FALSE(PAIsLockPositionXY(3));
}

// For every type given to PAAdd, rotation and position offsets start at zero and read back exactly
// as set. The vectors include 1e-6 and 1e6, so no axis remapping or rounding is applied to the
// stored values.
TEST_F(PAExports, OffsetsReadBackAsSetInEveryConvention) {
  const float vectors[][3] = {{10.0f, 20.0f, 30.0f},
                              {-45.5f, 0.0f, 170.0f},
                              {0.0f, -0.125f, 1e-6f},
                              {1e6f, -3.0f, 0.5f}};
  for (int type : {0, 1, 2, 7, -3}) {
    // Each type gets its own object: 100, 101, 102, 107 and 97.
    const int index = 100 + type;
    PAAdd(index, type);
    float out[3];
    PAGetRotationOffset(index, out);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    for (const auto& v : vectors) {
      SCOPED_TRACE("type " + std::to_string(type) + " vector " + std::to_string(v[0]));
      PASetRotationOffset(index, v);
      PAGetRotationOffset(index, out);
      EXPECT_EQ(out[0], v[0]);
      EXPECT_EQ(out[1], v[1]);
      EXPECT_EQ(out[2], v[2]);
      PASetPositionOffset(index, v);
      PAGetPositionOffset(index, out);
      EXPECT_EQ(out[0], v[0]);
      EXPECT_EQ(out[1], v[1]);
      EXPECT_EQ(out[2], v[2]);
    }
  }
}

}  // namespace
}  // namespace kinolyt::test
