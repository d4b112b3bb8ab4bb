// Handing imported frames and T-poses to callers: the axis code of a caller's T-pose, the
// conversion of an ImportedFrame into MocapData in every coordinate type, and the frame getters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sdk/instance/import_export.h"
#include "sdk/files/mocap_conversion.h"
#include "tests/files/import_test_support.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

using test::ConsoleCapture;
using test::TempFolder;
namespace rec = kinolyt::recording;

// The conventions written down independently: where each caller axis takes its value from, as
// (internal axis, sign) per caller axis. Quaternions move their vector part the same way and
// negate it (every mapping is a reflection).
struct Mapping {
  // type is the caller's coordinate type and code the axis code expected for it. Caller axis c
  // takes sign[c] times internal axis from[c].
  int type, code;
  int from[3];
  int sign[3];
};
// For example, {1, 0} gives the caller (y, z, -x) of an internal point. Internal forward +y thus
// becomes caller +x, matching a type-1 toe ahead along +x that is detected as code 0. Type 1 moves
// internal z (height) into y, while type 2 keeps z in place.
constexpr Mapping kMappings[] = {
    {1, 0, {1, 2, 0}, {1, 1, -1}},  {1, 1, {1, 2, 0}, {-1, 1, 1}},  {1, 4, {0, 2, 1}, {1, 1, 1}},
    {1, 5, {0, 2, 1}, {-1, 1, -1}}, {2, 0, {1, 0, 2}, {1, 1, 1}},   {2, 1, {1, 0, 2}, {-1, -1, 1}},
    {2, 2, {0, 1, 2}, {-1, 1, 1}},  {2, 3, {0, 1, 2}, {1, -1, 1}},
};

// Internal (1, 2, 3) through kMappings[0] gives (2, 3, -1).
void mapPoint(const Mapping& m, const float in[3], float out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = m.sign[c] * in[m.from[c]];
}

TEST(UserTpose, AxisCodeOfACallersTpose) {
  struct Case {
    int type;
    float toe[3];  // RightToe; RightFoot is at (0.1, 0.1, 0.1)
    int code;
  };
  const Case cases[] = {
      {1, {0.1f, 0.1f, 0.3f}, 4},   // toe 0.2 ahead along +z, level in x
      {1, {0.1f, 0.1f, -0.1f}, 5},
      {1, {0.3f, 0.1f, 0.1f}, 0},
      {1, {-0.1f, 0.1f, 0.1f}, 1},  // ahead along -x
      {1, {0.3f, 0.1f, 0.3f}, 4},   // |dx| = |dz|: decided by z
      {1, {-0.1f, 0.1f, -0.1f}, 5},
      {2, {0.3f, 0.1f, 0.1f}, 0},
      {2, {-0.1f, 0.1f, 0.1f}, 1},
      {2, {0.1f, 0.3f, 0.1f}, 2},
      {2, {0.1f, -0.1f, 0.1f}, 3},
      {0, {-0.1f, -0.1f, 0.1f}, 2},  // internal: always 2
  };
  for (const Case& c : cases) {
    // Only body row 3 (the foot) and row 4 (the toe) are set, and all else is zero. Detection
    // therefore depends on the foot-to-toe vector alone.
    float body[23][3] = {}, right[20][3] = {}, left[20][3] = {};
    for (int k = 0; k < 3; ++k) body[3][k] = 0.1f;
    std::memcpy(body[4], c.toe, sizeof body[4]);
    double outBody[23][3], outRight[20][3], outLeft[20][3];
    int32_t code = -1;
    // The call both detects the code and converts every point back to internal axes.
    ASSERT_TRUE(detectAndConvertUserTpose(c.type, body, right, left, outBody, outRight, outLeft, code));
    EXPECT_EQ(code, c.code) << "type " << c.type << " toe " << c.toe[0] << " " << c.toe[1] << " " << c.toe[2];
    // Whatever the code, the caller's forward (foot to toe) becomes the internal forward, +y.
    if (c.type != 0) {
      EXPECT_GT(outBody[4][1] - outBody[3][1], 0.0);
    }
  }
  // Type 3 is not a known coordinate type. The call returns false, and the sentinels 9 in code and
  // 7.0 in outBody show that it writes nothing.
  float body[23][3] = {}, right[20][3] = {}, left[20][3] = {};
  double outBody[23][3] = {{7.0}}, outRight[20][3], outLeft[20][3];
  int32_t code = 9;
  EXPECT_FALSE(detectAndConvertUserTpose(3, body, right, left, outBody, outRight, outLeft, code));
  EXPECT_EQ(code, 9);
  EXPECT_EQ(outBody[0][0], 7.0);
}

// Round trip: the internal T-pose is written into each convention, then detected and converted
// back. The result must equal the T-pose within 1e-6 and report the code the mapping was written
// for.
TEST(UserTpose, EveryPointIsConvertedBackToInternal) {
  const performer::Tpose& t = test::performerTpose();
  for (const Mapping& m : kMappings) {
    float body[23][3], right[20][3], left[20][3];
    for (int j = 0; j < 23; ++j) {
      // The caller's arrays are float, so the round trip carries float rounding, which the 1e-6
      // tolerance allows for.
      const float p[3] = {float(t.body[j][0]), float(t.body[j][1]), float(t.body[j][2])};
      mapPoint(m, p, body[j]);
    }
    for (int j = 0; j < 20; ++j) {
      const float r[3] = {float(t.right[j][0]), float(t.right[j][1]), float(t.right[j][2])};
      const float l[3] = {float(t.left[j][0]), float(t.left[j][1]), float(t.left[j][2])};
      mapPoint(m, r, right[j]);
      mapPoint(m, l, left[j]);
    }
    double outBody[23][3], outRight[20][3], outLeft[20][3];
    int32_t code = -1;
    ASSERT_TRUE(detectAndConvertUserTpose(m.type, body, right, left, outBody, outRight, outLeft, code));
    EXPECT_EQ(code, m.code) << "type " << m.type;
    for (int j = 0; j < 23; ++j)
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(outBody[j][c], t.body[j][c], 1e-6);
    for (int j = 0; j < 20; ++j)
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(outRight[j][c], t.right[j][c], 1e-6);
        EXPECT_NEAR(outLeft[j][c], t.left[j][c], 1e-6);
      }
  }
}

// Each field gets a pattern that varies by joint and axis, so a swapped joint, axis or sign shows
// up in the comparison. The memset leaves every field not set here at zero.
ImportedFrame sampleFrame() {
  ImportedFrame f;
  std::memset(&f, 0, sizeof f);
  f.measured = 1;
  f.serial = 77;
  f.frameRate = 60;
  f.motionMode = 8;
  for (int j = 0; j < 23; ++j) {
    f.bodyState[j] = static_cast<uint8_t>(j);
    for (int c = 0; c < 3; ++c) {
      f.bodyPosition[j][c] = 0.1f * j + c;
      f.bodyAngularVelocity[j][c] = 1.0f + j - c;
      f.bodyAcceleration[j][c] = -2.0f * c + j;
      f.bodyVelocity[j][c] = 0.5f * c - j;
    }
    // Rotations are four int16 values scaled by 10000 (expectQuat multiplies by 0.0001), so 5000
    // stands for 0.5. The last value varies per joint.
    const int16_t q[4] = {5000, -5000, 2500, static_cast<int16_t>(-100 * j)};
    std::memcpy(f.bodyRotation[j], q, sizeof q);
  }
  for (int j = 0; j < 20; ++j) {
    f.rightState[j] = 3;
    f.leftState[j] = 4;
    for (int c = 0; c < 3; ++c) {
      f.rightPosition[j][c] = 0.01f * j - c;
      f.leftPosition[j][c] = -0.01f * j + c;
      f.rightVelocity[j][c] = 0.2f * c;
      f.leftAcceleration[j][c] = 0.3f * j;
    }
    for (int c = 0; c < 4; ++c) {
      f.rightRotation[j][c] = static_cast<int16_t>(1000 * c - j);
      f.leftRotation[j][c] = static_cast<int16_t>(-1000 * c + j);
    }
  }
  f.faceFlagA = 1;
  f.faceFlagB = 0;
  // The 78 face values are split: the first 52 go to faceWeights and the other 26 to faceExtra,
  // each as a float of the same value, e.g. faceValues[52] = 156 becomes faceExtra[0] = 156.0.
  for (int i = 0; i < 78; ++i) f.faceValues[i] = static_cast<uint8_t>(i * 3);
  for (int i = 0; i < 8; ++i) f.faceRotations[i] = static_cast<int16_t>(i * 1111);
  return f;
}

// With no mapping, the point must arrive unchanged. This covers types 0 and 5 and types the
// conversion does not know.
void expectConverted(const Mapping* m, const float in[3], const float out[3]) {
  float want[3];
  if (m != nullptr) {
    mapPoint(*m, in, want);
  } else {
    std::memcpy(want, in, sizeof want);
  }
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[c], want[c]);
}

// The scalar part, element 0, stays as it is. The vector part goes through the point mapping and
// is negated. Example for kMappings[0]: the stored (5000, -5000, 2500, 0) gives q = (0.5, -0.5,
// 0.25, 0). The vector (-0.5, 0.25, 0) maps to (0.25, 0, 0.5) and is then negated to (-0.25, 0,
// -0.5).
void expectQuat(const Mapping* m, const int16_t in[4], const float out[4]) {
  const float q[4] = {float(in[0] * 0.0001), float(in[1] * 0.0001), float(in[2] * 0.0001), float(in[3] * 0.0001)};
  EXPECT_FLOAT_EQ(out[0], q[0]);
  float v[3];
  if (m != nullptr) {
    mapPoint(*m, q + 1, v);
    for (float& x : v) x = -x;
  } else {
    std::memcpy(v, q + 1, sizeof v);
  }
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[1 + c], v[c]);
}

TEST(ImportedFrameToMocapData, EveryFieldInEveryConvention) {
  const ImportedFrame f = sampleFrame();
  // Types 0 and 5 are expected unconverted, and the code 3 passed with them has no effect. Each
  // listed mapping is passed with its own code.
  std::vector<std::pair<int, const Mapping*>> conventions = {{0, nullptr}, {5, nullptr}};
  for (const Mapping& m : kMappings) conventions.push_back({m.type, &m});
  static MocapData out;
  for (const auto& [type, m] : conventions) {
    SCOPED_TRACE(type);
    // The 0xA5 fill makes any field the conversion leaves unwritten fail its check. The gesture
    // ids are preset to show that the conversion keeps them.
    std::memset(&out, 0xA5, sizeof out);
    out.leftGesture = 11;
    out.rightGesture = 12;
    importedFrameToMocapData(f, out, type, m != nullptr ? m->code : 3);
    // measured becomes isUpdate, and the frame's serial becomes frameIndex.
    EXPECT_EQ(out.isUpdate, 1);
    EXPECT_EQ(out.frameIndex, 77);
    EXPECT_EQ(out.frameRate, 60);
    EXPECT_EQ(out.motionMode, 8);
    for (int j = 0; j < 23; ++j) {
      EXPECT_EQ(out.bodyState[j], j);
      expectConverted(m, f.bodyPosition[j], out.bodyPosition[j]);
      expectConverted(m, f.bodyAngularVelocity[j], out.bodyAngularVelocity[j]);
      expectConverted(m, f.bodyAcceleration[j], out.bodyAcceleration[j]);
      expectConverted(m, f.bodyVelocity[j], out.bodyVelocity[j]);
      expectQuat(m, f.bodyRotation[j], out.bodyQuat[j]);
    }
    for (int j = 0; j < 20; ++j) {
      EXPECT_EQ(out.rightState[j], 3);
      EXPECT_EQ(out.leftState[j], 4);
      expectConverted(m, f.rightPosition[j], out.rightPosition[j]);
      expectConverted(m, f.leftPosition[j], out.leftPosition[j]);
      expectConverted(m, f.rightVelocity[j], out.rightVelocity[j]);
      expectConverted(m, f.leftAcceleration[j], out.leftAcceleration[j]);
      expectQuat(m, f.rightRotation[j], out.rightQuat[j]);
      expectQuat(m, f.leftRotation[j], out.leftQuat[j]);
    }
    EXPECT_EQ(out.faceFlagA, 1);
    EXPECT_EQ(out.faceFlagB, 0);
    for (int i = 0; i < 52; ++i) EXPECT_EQ(out.faceWeights[i], 3.0f * i);
    for (int i = 0; i < 26; ++i) EXPECT_EQ(out.faceExtra[i], 3.0f * (52 + i));
    // Face rotations use the same 0.0001 scale as quaternion elements.
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(out.faceRotations[i], float(i * 1111 * 0.0001));
    EXPECT_EQ(out.leftGesture, 11);  // the caller's gesture ids stay
    EXPECT_EQ(out.rightGesture, 12);
  }
}

class FrameGetters : public ::testing::Test {
 protected:
  void SetUp() override {
    // Frame indexes 0, 1, 4: the list holds measured, measured, filled, filled, measured.
    std::vector<rec::TakeFrame> frames = test::walkFrames(3);
    // The third frame gets index 4, which leaves a gap at indexes 2 and 3. The import fills that
    // gap, giving the five frames checked below.
    frames[2].frameIndex = 4;
    ASSERT_EQ(test::importRecording(ie.dataImport(), folder.file("g.qdat"),
                                    rec::buildRecording(rec::Source::BodyHandsFace,
                                                        rec::takeTpose(test::performerTpose()), frames)),
              TaskStatus::Done);
    ASSERT_EQ(ie.dataImport().frameCount(), 5u);
  }

  TempFolder folder;
  ConsoleCapture console;
  ImportExport ie;
  MocapData data;
};

// frameIndex reports the requested position in the list. The two filled positions come back with
// isUpdate 0.
TEST_F(FrameGetters, FrameIndexIsTheRequestedFrameAndFilledFramesAreNotUpdates) {
  for (int n = 0; n < 5; ++n) {
    ASSERT_TRUE(ie.getImportMotionData(data, n, -1));
    EXPECT_EQ(data.frameIndex, n);
    EXPECT_EQ(data.isUpdate, n == 2 || n == 3 ? 0 : 1);
  }
}

TEST_F(FrameGetters, OutOfRangeLeavesTheBufferUntouched) {
  std::memset(&data, 0x5A, sizeof data);
  static MocapData before;
  before = data;
  // 5 is one past the last frame, -1 is below the first, and 1 << 30 is far out. Both getters
  // refuse each of them.
  for (int n : {5, -1, 1 << 30}) {
    EXPECT_FALSE(ie.getImportMotionData(data, n, -1));
    EXPECT_FALSE(ie.getImportMotionDataW(data, 1, n, -1));
  }
  // User 0 has never been retargeted here, so even a valid frame is refused.
  EXPECT_FALSE(ie.getImportMotionData(data, 0, 0));  // a user without retargeting
  // The whole struct must be byte-for-byte as it was before the refused calls.
  EXPECT_EQ(std::memcmp(&data, &before, sizeof data), 0);
}

TEST_F(FrameGetters, ChosenConventionsUseTheDefaultCodesOfAFreshInstance) {
  ImportedFrame f;
  ASSERT_TRUE(ie.dataImport().copyTakeFrame(1, f));
  // A fresh instance stores type 0 with code 2 for user -1, the same code that detection gives for
  // type 0.
  EXPECT_EQ(ie.userCoordinate(-1).coordinateType, 0);
  EXPECT_EQ(ie.userCoordinate(-1).axisCode, 2);
  // Stored convention (internal): no conversion.
  ASSERT_TRUE(ie.getImportMotionData(data, 1, -1));
  expectConverted(nullptr, f.bodyPosition[14], data.bodyPosition[14]);
  struct Case {
    int type;
    const Mapping* mapping;
  };
  // Types 1 and 2 get their default codes 4 and 2 (kMappings[2] is {1, 4} and kMappings[6] is {2,
  // 2}). Type 0 and the unknown type 9 get no conversion.
  const Case cases[] = {{1, &kMappings[2]}, {2, &kMappings[6]}, {0, nullptr}, {9, nullptr}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ie.getImportMotionDataW(data, c.type, 1, -1));
    expectConverted(c.mapping, f.bodyPosition[14], data.bodyPosition[14]);
    expectQuat(c.mapping, f.rightRotation[3], data.rightQuat[3]);
    EXPECT_EQ(data.frameIndex, 1);
  }
}

TEST_F(FrameGetters, TheUsersStoredCodeServesItsOwnType) {
  // Retarget the take with a Y-up T-pose of code 0, (y, z, -x): user -1 becomes {1, 0}.
  const performer::Tpose big = performer::makeTpose(2.0);
  float body[23][3], right[20][3], left[20][3];
  // Each point of the 2.0 T-pose goes through kMappings[0]. Detection for type 1 then sees the toe
  // ahead along +x and stores code 0.
  auto toCode0 = [](const double in[3], float out[3]) {
    const float p[3] = {float(in[0]), float(in[1]), float(in[2])};
    mapPoint(kMappings[0], p, out);
  };
  for (int j = 0; j < 23; ++j) toCode0(big.body[j], body[j]);
  for (int j = 0; j < 20; ++j) toCode0(big.right[j], right[j]), toCode0(big.left[j], left[j]);
  ASSERT_TRUE(ie.startRedirection(1, body, right, left, -1));
  ASSERT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);
  EXPECT_EQ(ie.userCoordinate(-1).coordinateType, 1);
  EXPECT_EQ(ie.userCoordinate(-1).axisCode, 0);
  ImportedFrame f;
  ASSERT_TRUE(ie.dataImport().copyTakeFrame(0, f));
  ASSERT_TRUE(ie.getImportMotionData(data, 0, -1));
  // The stored pair {1, 0} applies both to the plain getter and to the getter asked for type 1.
  expectConverted(&kMappings[0], f.bodyPosition[9], data.bodyPosition[9]);
  ASSERT_TRUE(ie.getImportMotionDataW(data, 1, 0, -1));
  expectConverted(&kMappings[0], f.bodyPosition[9], data.bodyPosition[9]);
  // Type 2 is not the stored type, so its default code 2 (kMappings[6]) applies instead of the
  // stored code.
  ASSERT_TRUE(ie.getImportMotionDataW(data, 2, 0, -1));
  expectConverted(&kMappings[6], f.bodyPosition[9], data.bodyPosition[9]);
}

}  // namespace
}  // namespace kinolyt
