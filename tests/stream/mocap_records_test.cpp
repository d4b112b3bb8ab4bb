// The interface records filled from the solver's output, in every coordinate convention, and a
// caller's T-pose taken into the internal convention.
#include "sdk/stream/mocap_records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "tests/stream/caller_convention.h"
#include "tools/performer/performer_math.h"

namespace kinolyt {
namespace {

using test::SignedAxes;

// Seeded mt19937 wrapper: a fixed seed gives the same draws on every run, so a failing convention
// or joint reproduces.
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  // A fresh distribution is built per call; the real draw lies in [low, high) and the integer draw
  // in [low, high] inclusive.
  double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine_); }
  int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  template <size_t N>
  void vectors(double (&v)[N][3]) {
    for (auto& row : v)
      for (double& x : row) x = uniform(-5.0, 5.0);
  }
  template <size_t N>
  void rotations(double (&q)[N][4]) {
    for (auto& row : q) unitQuat(row);
  }
  // Draws four components in [-1, 1) and divides each by their Euclidean length, giving a unit
  // quaternion; e.g. draws (0.5, 0.5, 0.5, 0.5) give n = 1 and stay as they are, while (1, 1, 1,
  // 1) would give n = 4 and become 0.5 each.
  void unitQuat(double q[4]) {
    double n = 0;
    for (int k = 0; k < 4; ++k) {
      q[k] = uniform(-1.0, 1.0);
      n += q[k] * q[k];
    }
    for (int k = 0; k < 4; ++k) q[k] /= std::sqrt(n);
  }
  template <size_t N>
  void states(int32_t (&s)[N]) {
    // States range over -3..300, outside one byte and below zero, so the byte-wise comparison in
    // expectJointsAndFace fails if the copy narrows or changes them.
    for (int32_t& x : s) x = integer(-3, 300);
  }

 private:
  std::mt19937 engine_;
};

template <class Frame>
void randomJointsAndFace(Random& r, Frame& f) {
  r.states(f.bodyState);
  r.vectors(f.bodyPosition);
  r.rotations(f.bodyRotation);
  r.vectors(f.bodyAngularVelocity);
  r.vectors(f.bodyAcceleration);
  r.vectors(f.bodyVelocity);
  r.states(f.rightState);
  r.vectors(f.rightPosition);
  r.rotations(f.rightRotation);
  r.vectors(f.rightAngularVelocity);
  r.vectors(f.rightAcceleration);
  r.vectors(f.rightVelocity);
  r.states(f.leftState);
  r.vectors(f.leftPosition);
  r.rotations(f.leftRotation);
  r.vectors(f.leftAngularVelocity);
  r.vectors(f.leftAcceleration);
  r.vectors(f.leftVelocity);
  // Distinct fixed flags (1 and 2) make a swapped pair of face flags visible.
  f.faceFlagA = 1;
  f.faceFlagB = 2;
  // expectJointsAndFace reads the first 78 values: 52 as weights, then 26 as extra values.
  for (int32_t& v : f.faceValues) v = r.integer(0, 255);
  // Read by the checks as two rotations of four components, at offsets 0 and 4.
  for (double& v : f.faceRotations) v = r.uniform(-1.0, 1.0);
  // Gestures are drawn from 1..25, so they are never zero and a gesture the conversion leaves
  // unset shows up as a mismatch.
  f.leftGesture = r.integer(1, 25);
  f.rightGesture = r.integer(1, 25);
}

// A vector converted by the SDK against the documented axis mapping.
void expectVector(const SignedAxes& axes, const double in[3], const float out[3]) {
  // The expectation comes from the test's own toCaller mapping, narrowed to float; EXPECT_FLOAT_EQ
  // allows only a few ULPs of difference.
  float expected[3];
  test::toCaller(axes, in, expected);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(out[k], expected[k]) << "component " << k;
}

// A rotation converted by the SDK: w unchanged, and turning a converted vector by it gives the
// converted turned vector (the rotation seen in the caller's axes).
void expectRotation(const SignedAxes& axes, const double in[4], const float out[4]) {
  // The scalar part must come through as the plain float of the input.
  EXPECT_FLOAT_EQ(out[0], static_cast<float>(in[0]));
  const performer::Quat q = performer::toQuat(in);
  const performer::Quat converted{out[0], out[1], out[2], out[3]};
  // Two axis probes and one general vector: rotating and then converting must match converting and
  // then rotating by the converted quaternion, within 1e-5 to allow for the float output.
  for (const performer::Vec3 v : {performer::Vec3{1, 0, 0}, performer::Vec3{0, 1, 0}, performer::Vec3{0.3, -0.5, 0.8}}) {
    const double vIn[3] = {v.x, v.y, v.z};
    double vCaller[3];
    test::toCaller(axes, vIn, vCaller);
    const performer::Vec3 turnedThenConverted = [&] {
      const performer::Vec3 t = performer::rotate(q, v);
      const double a[3] = {t.x, t.y, t.z};
      double b[3];
      test::toCaller(axes, a, b);
      return performer::Vec3{b[0], b[1], b[2]};
    }();
    const performer::Vec3 convertedThenTurned = performer::rotate(converted, performer::toVec(vCaller));
    EXPECT_NEAR(turnedThenConverted.x, convertedThenTurned.x, 1e-5);
    EXPECT_NEAR(turnedThenConverted.y, convertedThenTurned.y, 1e-5);
    EXPECT_NEAR(turnedThenConverted.z, convertedThenTurned.z, 1e-5);
  }
}

// SCOPED_TRACE adds the joint index to any failure inside.
template <size_t N>
void expectVectors(const SignedAxes& axes, const double (&in)[N][3], const float (&out)[N][3]) {
  for (size_t j = 0; j < N; ++j) {
    SCOPED_TRACE(j);
    expectVector(axes, in[j], out[j]);
  }
}

template <size_t N>
void expectRotations(const SignedAxes& axes, const double (&in)[N][4], const float (&out)[N][4]) {
  for (size_t j = 0; j < N; ++j) {
    SCOPED_TRACE(j);
    expectRotation(axes, in[j], out[j]);
  }
}

template <class Frame, class Record>
void expectJointsAndFace(const SignedAxes& axes, const Frame& f, const Record& out) {
  // States are compared as raw bytes: they must be copied unchanged, with no axis conversion.
  EXPECT_EQ(0, std::memcmp(out.bodyState, f.bodyState, sizeof out.bodyState));
  EXPECT_EQ(0, std::memcmp(out.rightState, f.rightState, sizeof out.rightState));
  EXPECT_EQ(0, std::memcmp(out.leftState, f.leftState, sizeof out.leftState));
  expectVectors(axes, f.bodyPosition, out.bodyPosition);
  expectVectors(axes, f.bodyAngularVelocity, out.bodyAngularVelocity);
  expectVectors(axes, f.bodyAcceleration, out.bodyAcceleration);
  expectVectors(axes, f.bodyVelocity, out.bodyVelocity);
  expectVectors(axes, f.rightPosition, out.rightPosition);
  expectVectors(axes, f.rightAngularVelocity, out.rightAngularVelocity);
  expectVectors(axes, f.rightAcceleration, out.rightAcceleration);
  expectVectors(axes, f.rightVelocity, out.rightVelocity);
  expectVectors(axes, f.leftPosition, out.leftPosition);
  expectVectors(axes, f.leftAngularVelocity, out.leftAngularVelocity);
  expectVectors(axes, f.leftAcceleration, out.leftAcceleration);
  expectVectors(axes, f.leftVelocity, out.leftVelocity);
  // The frames hold rotations as bodyRotation and the like; the records hold them as bodyQuat and
  // the like.
  expectRotations(axes, f.bodyRotation, out.bodyQuat);
  expectRotations(axes, f.rightRotation, out.rightQuat);
  expectRotations(axes, f.leftRotation, out.leftQuat);
  EXPECT_EQ(out.faceFlagA, f.faceFlagA);
  EXPECT_EQ(out.faceFlagB, f.faceFlagB);
  // The face values are split: indices 0..51 go to faceWeights and 52..77 to faceExtra, each
  // converted to float.
  for (int i = 0; i < 52; ++i) EXPECT_EQ(out.faceWeights[i], static_cast<float>(f.faceValues[i])) << i;
  for (int i = 0; i < 26; ++i) EXPECT_EQ(out.faceExtra[i], static_cast<float>(f.faceValues[52 + i])) << i;
  expectRotation(axes, f.faceRotations, out.faceRotations);
  expectRotation(axes, f.faceRotations + 4, out.faceRotations + 4);
  EXPECT_EQ(out.leftGesture, f.leftGesture);
  EXPECT_EQ(out.rightGesture, f.rightGesture);
}

// A coordinate type paired with an axis code, as passed to the conversion functions.
struct Convention {
  int coordinateType;
  int axisCode;
};

// Every listed axis code of both conventions, an unlisted code, and types outside 1..2.
constexpr Convention kConventions[] = {{0, 2}, {1, 0}, {1, 1}, {1, 4}, {1, 5}, {1, 2}, {2, 0},
                                       {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 4}, {-1, 0}};

TEST(MocapRecords, MocapDataHoldsEveryFieldInTheCallersConvention) {
  // Seed 11; the draws run on across all conventions, so each convention sees different values.
  Random r(11);
  for (const Convention& c : kConventions) {
    SCOPED_TRACE(testing::Message() << "type " << c.coordinateType << " axis code " << c.axisCode);
    CalculatedFrame f;
    // Cleared first so that fields the test does not set hold the cleared values.
    clearCalculatedFrame(f);
    f.isUpdate = 1;
    f.frameIndex = r.integer(0, 1 << 30);
    f.battery = 0.5;
    // 119.97 must come out as 119: the rate is truncated, not rounded.
    f.frameRate = 119.97;
    f.mode = r.integer(0, 9);
    randomJointsAndFace(r, f);

    MocapData out;
    // 0xA5 fill makes any byte the conversion leaves unwritten nonzero, which the padding check
    // below relies on.
    std::memset(&out, 0xA5, sizeof out);
    toMocapData(f, out, c.coordinateType, c.axisCode);
    // The expected axes come from the test helper for the same pair, unlisted codes and types
    // included.
    const SignedAxes axes = test::callerAxes(c.coordinateType, c.axisCode);
    EXPECT_EQ(out.isUpdate, 1);
    EXPECT_EQ(out.frameIndex, f.frameIndex);
    EXPECT_EQ(out.frameRate, 119);  // truncated
    EXPECT_EQ(out.motionMode, f.mode);
    expectJointsAndFace(axes, f, out);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&out);
    // These offsets must read zero after conversion, so the conversion has to clear them rather
    // than leave the 0xA5 fill.
    for (int padding : {1, 2, 3, 4302, 4303}) EXPECT_EQ(bytes[padding], 0) << "padding byte " << padding;
  }
}

TEST(MocapRecords, MocapDataPlusAddsTheModelHeaderExtraPointsAndParts) {
  Random r(12);
  for (const Convention& c : kConventions) {
    SCOPED_TRACE(testing::Message() << "type " << c.coordinateType << " axis code " << c.axisCode);
    CalculatedFramePlus f;
    clearCalculatedFramePlus(f);
    f.isUpdate = 1;
    f.modelId = r.integer(0, 19);
    f.frameIndex = r.integer(0, 1 << 30);
    f.frameRate = 90;
    f.blockValue = r.integer(-100000, 100000);
    f.mode = r.integer(0, 9);
    // Presence alternates 1, 0, 1, 0 so that a shifted or swapped present[] slot fails.
    f.bodyPresent = 1;
    f.rightPresent = 0;
    f.leftPresent = 1;
    f.facePresent = 0;
    randomJointsAndFace(r, f);
    // Extra flags become 1, 0, 1.
    for (int e = 0; e < 3; ++e) f.extraFlags[e] = static_cast<uint8_t>(e != 1);
    r.vectors(f.extraPositions);
    r.rotations(f.extraRotations);
    // Kept in the same order as items below, so part p of the input is compared with record part
    // p.
    PartTransform* parts[] = {&f.bodyPart, &f.rightPart, &f.leftPart};
    for (PartTransform* p : parts) {
      p->flag = 1;
      for (double& x : p->position) x = r.uniform(-3, 3);
      r.unitQuat(p->rotation);
    }

    MocapDataPlus out;
    std::memset(&out, 0xA5, sizeof out);
    toMocapDataPlus(f, out, c.coordinateType, c.axisCode);
    const SignedAxes axes = test::callerAxes(c.coordinateType, c.axisCode);
    EXPECT_EQ(out.isUpdate, 1);
    EXPECT_EQ(out.modelId, f.modelId);
    EXPECT_EQ(out.frameIndex, f.frameIndex);
    EXPECT_EQ(out.frameRate, 90);
    EXPECT_EQ(out.blockValue, f.blockValue);
    EXPECT_EQ(out.motionMode, f.mode);
    EXPECT_EQ(out.present[0], 1);
    EXPECT_EQ(out.present[1], 0);
    EXPECT_EQ(out.present[2], 1);
    EXPECT_EQ(out.present[3], 0);
    expectJointsAndFace(axes, f, out);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(out.extraPresent[e], e != 1 ? 1 : 0);
    expectVectors(axes, f.extraPositions, out.extraPosition);
    expectRotations(axes, f.extraRotations, out.extraQuat);
    const MocapPartItem* items[] = {&out.bodyPart, &out.rightPart, &out.leftPart};
    for (int p = 0; p < 3; ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(items[p]->flag, 1);
      expectVector(axes, parts[p]->position, items[p]->position);
      expectRotation(axes, parts[p]->rotation, items[p]->quat);
    }
  }
}

TEST(MocapRecords, ClearMocapDataPlusZeroesEveryByte) {
  MocapDataPlus record;
  // 0x5A fill first, so only a clear that covers the whole record, padding included, passes.
  std::memset(&record, 0x5A, sizeof record);
  clearMocapDataPlus(record);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  // ASSERT stops at the first nonzero byte and reports its offset.
  for (size_t i = 0; i < sizeof record; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST(MocapRecords, CallerTposeIsTakenIntoTheInternalConvention) {
  struct Case {
    int coordinateType;
    int axisCode;  // the caller's convention the T-pose is given in
  };
  Random r(13);
  for (const Case& c : {Case{0, 2}, Case{1, 4}, Case{2, 2}}) {
    SCOPED_TRACE(c.coordinateType);
    // The test makes internal T-pose values, converts them to the caller's convention itself, and
    // expects convertUserTpose to undo that exactly.
    double internal[63][3];
    float caller[63][3];
    const SignedAxes axes = test::callerAxes(c.coordinateType, c.axisCode);
    for (int j = 0; j < 63; ++j) {
      // Values are rounded through float so the float caller copy holds them exactly and the
      // reverse mapping can return identical doubles under EXPECT_DOUBLE_EQ.
      for (double& x : internal[j]) x = static_cast<float>(r.uniform(-2.0, 2.0));
      test::toCaller(axes, internal[j], caller[j]);
    }
    double body[23][3], right[20][3], left[20][3];
    // -7 is a sentinel: the call must replace it with the axis code of the case.
    int axisCode = -7;
    // The 63 caller joints are handed over as three views: 23 body joints at 0, 20 right at 23 and
    // 20 left at 43.
    ASSERT_TRUE(convertUserTpose(c.coordinateType, caller, caller + 23, caller + 43, body, right, left, axisCode));
    EXPECT_EQ(axisCode, c.axisCode);
    for (int j = 0; j < 63; ++j) {
      // Maps the flat joint index back: j = 30, for example, reads right[7].
      const double* got = j < 23 ? body[j] : j < 43 ? right[j - 23] : left[j - 43];
      for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(got[k], internal[j][k]) << "joint " << j;
    }
  }
}

TEST(MocapRecords, CallerTposeInAnUnknownConventionIsRefusedUntouched) {
  // One zero array of 23 rows serves as all three inputs, since the call must refuse before it
  // reads them.
  const float zero[23][3] = {};
  for (int coordinateType : {-1, 3, 100}) {
    double body[23][3], right[20][3], left[20][3];
    // 0x7F fill on every output; the body array is then checked byte by byte for being untouched.
    std::memset(body, 0x7F, sizeof body);
    std::memset(right, 0x7F, sizeof right);
    std::memset(left, 0x7F, sizeof left);
    int axisCode = -7;
    EXPECT_FALSE(convertUserTpose(coordinateType, zero, zero, zero, body, right, left, axisCode));
    // A refused call must also leave the axis code sentinel alone.
    EXPECT_EQ(axisCode, -7);
    const auto* bytes = reinterpret_cast<const uint8_t*>(body);
    for (size_t i = 0; i < sizeof body; ++i) ASSERT_EQ(bytes[i], 0x7F);
  }
}

}  // namespace
}  // namespace kinolyt
