// FrameMath against its code tables and against rotation mathematics.
#include "plugin/frame_math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "tests/plugin/rotation_math.h"

namespace kinolyt::plugin {
namespace {

using test::Mat3;

// One row of the vector remap table. Each code picks a source component: 2i takes component i and
// 2i+1 takes its negation, so {1, 4, 2} turns (1, 2, 3) into (-1, 3, 2). A list is accepted only
// with exactly three codes, each in 0..5, and a repeated code such as {5, 5, 0} is still accepted.
// A rejected list leaves (1, 2, 3) as it was.
struct VectorRemapCase {
  std::vector<int> codes;
  bool accepted;
  std::array<float, 3> expected;
};

// The float and double single-vector forms must agree with the table. After them, the three array
// forms run on the same codes.
TEST(FrameMathTest, VectorRemapFollowsTheAxisCodes) {
  const std::vector<VectorRemapCase> cases = {
      {{0, 2, 4}, true, {1, 2, 3}},     {{1, 3, 5}, true, {-1, -2, -3}},  {{1, 4, 2}, true, {-1, 3, 2}},
      {{1, 3, 4}, true, {-1, -2, 3}},   {{1, 2, 4}, true, {-1, 2, 3}},    {{4, 0, 2}, true, {3, 1, 2}},
      {{5, 5, 0}, true, {-3, -3, 1}},   {{0, 2}, false, {1, 2, 3}},       {{0, 2, 4, 4}, false, {1, 2, 3}},
      {{}, false, {1, 2, 3}},           {{0, 6, 4}, false, {1, 2, 3}},    {{-1, 2, 4}, false, {1, 2, 3}},
  };
  for (const VectorRemapCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.codes));
    float single[3] = {1, 2, 3};
    EXPECT_EQ(FrameMath::RemapVectorAxes(single, c.codes), c.accepted);
    double singleDouble[3] = {1, 2, 3};
    EXPECT_EQ(FrameMath::RemapVectorAxes(singleDouble, c.codes), c.accepted);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(single[k], c.expected[k]);
      EXPECT_EQ(singleDouble[k], c.expected[k]);
    }

    // The array forms refuse only a list of the wrong length; a bad code leaves every vector as it
    // was but counts as done.
    const bool rightLength = c.codes.size() == 3;
    // Row j of every array starts as (1, 2, 3) times (j + 1). A remap therefore gives c.expected
    // times (j + 1), and a refused or ignored list leaves (1, 2, 3) times (j + 1). The float and
    // hand arrays have 20 rows; the body array has 23.
    float floats[20][3];
    double body[23][3];
    double hand[20][3];
    for (int j = 0; j < 23; ++j) {
      for (int k = 0; k < 3; ++k) {
        const double value = (k + 1) * (j + 1);
        body[j][k] = value;
        if (j < 20) floats[j][k] = static_cast<float>(value), hand[j][k] = value;
      }
    }
    // Each array form reports success exactly when the list has three entries. With a bad code
    // such as 6 or -1 it still returns true, but the rows match the unchanged (1, 2, 3)
    // expectation.
    EXPECT_EQ(FrameMath::RemapVectorAxes3f(floats, c.codes), rightLength);
    EXPECT_EQ(FrameMath::RemapBodyVectorsToZUp(body, c.codes), rightLength);
    EXPECT_EQ(FrameMath::RemapHandVectorsToZUp(hand, c.codes), rightLength);
    for (int j = 0; j < 23; ++j) {
      for (int k = 0; k < 3; ++k) {
        const double expected = c.expected[k] * (j + 1);
        EXPECT_EQ(body[j][k], expected);
        if (j < 20) {
          EXPECT_EQ(floats[j][k], static_cast<float>(expected));
          EXPECT_EQ(hand[j][k], expected);
        }
      }
    }
  }
}

// One row of the quaternion remap table. Code 2i takes component i and 2i+1 takes its negation, so
// {6, 4, 2, 0} reverses (1, 2, 3, 4) into (4, 3, 2, 1). Only four codes, each in 0..7, are
// accepted; anything else leaves the quaternion untouched.
struct QuaternionRemapCase {
  std::vector<int> codes;
  bool accepted;
  std::array<double, 4> expected;
};

TEST(FrameMathTest, QuaternionRemapFollowsTheComponentCodes) {
  const std::vector<QuaternionRemapCase> cases = {
      {{0, 2, 4, 6}, true, {1, 2, 3, 4}},   {{0, 4, 2, 6}, true, {1, 3, 2, 4}},
      {{1, 3, 5, 7}, true, {-1, -2, -3, -4}}, {{6, 4, 2, 0}, true, {4, 3, 2, 1}},
      {{0, 4, 2}, false, {1, 2, 3, 4}},     {{0, 4, 2, 6, 0}, false, {1, 2, 3, 4}},
      {{0, 4, 8, 6}, false, {1, 2, 3, 4}},  {{0, -2, 2, 6}, false, {1, 2, 3, 4}},
  };
  for (const QuaternionRemapCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.codes));
    double q[4] = {1, 2, 3, 4};
    EXPECT_EQ(FrameMath::RemapQuaternionAxes(q, c.codes), c.accepted);
    double many[20][4];
    for (auto& item : many) item[0] = 1, item[1] = 2, item[2] = 3, item[3] = 4;
    // The array form's result depends only on the list having four entries. Where the codes are
    // bad, its rows still end up equal to the untouched expected value. Only the last row is
    // checked, as a stand for all 20.
    EXPECT_EQ(FrameMath::RemapQuaternionAxes4d(many, c.codes), c.codes.size() == 4);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(q[k], c.expected[k]);
      EXPECT_EQ(many[19][k], c.expected[k]);
    }
  }
}

Mat3 matrixOf(const double q[4]) { return test::quaternionMatrix(q[0], q[1], q[2], q[3]); }

// Products are compared as rotation matrices, not component by component. The first factor is
// deliberately given a random length between 0.5 and 2. Its inverse must therefore divide by the
// squared norm for inverse times a to come out as (1, 0, 0, 0).
TEST(FrameMathTest, ProductAndInverseAreThoseOfRotations) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> length(0.5, 2.0);
  for (int trial = 0; trial < 500; ++trial) {
    const auto qa = test::randomUnitQuaternion(random);
    const auto qb = test::randomUnitQuaternion(random);
    const double scale = length(random);  // the inverse must also undo a length
    float a[4], b[4];
    for (int k = 0; k < 4; ++k) a[k] = static_cast<float>(qa[k] * scale), b[k] = static_cast<float>(qb[k]);

    double product[4];
    FrameMath::MultiplyQuaternion(a, b, product);
    double da[4], db[4];
    // The reference product uses the float inputs widened to double, so both sides start from the
    // same rounded values.
    for (int k = 0; k < 4; ++k) da[k] = a[k], db[k] = b[k];
    EXPECT_LT(test::maxDifference(matrixOf(product), test::multiply(matrixOf(da), matrixOf(db))), 1e-5);

    float inverse[4];
    FrameMath::InverseQuaternion(a, inverse);
    double identity[4];
    FrameMath::MultiplyQuaternion(inverse, a, identity);
    EXPECT_NEAR(identity[0], 1.0, 1e-5);
    for (int k = 1; k < 4; ++k) EXPECT_NEAR(identity[k], 0.0, 1e-5);
  }
}

// A zero quaternion has squared norm zero, so its inverse must treat the norm as one and return
// the all-zero conjugate. The output is prefilled with 7s to show that every component is written.
TEST(FrameMathTest, InverseOfZeroQuaternionDividesByOne) {
  const float zero[4] = {0, 0, 0, 0};
  float out[4] = {7, 7, 7, 7};
  FrameMath::InverseQuaternion(zero, out);
  for (float c : out) EXPECT_EQ(c, 0.0f);  // not NaN

  const float twice[4] = {2, 0, 0, 0};  // n = 4
  FrameMath::InverseQuaternion(twice, out);
  EXPECT_FLOAT_EQ(out[0], 0.5f);
}

// The product of axis rotations each order code stands for, with (a1, a2, a3) in degrees.
Mat3 rebuild(int order, const double a[3]) {
  using test::multiply, test::rotationX, test::rotationY, test::rotationZ;
  // Code k names the axes from outermost (leftmost, a[0]) to innermost: 0 ZYX, 1 ZXY, 2 YZX, 3
  // YXZ, 4 XYZ, 5 XZY. The default branch serves only code 5, because the callers loop over 0..5.
  switch (order) {
    case 0: return multiply(rotationZ(a[0]), multiply(rotationY(a[1]), rotationX(a[2])));
    case 1: return multiply(rotationZ(a[0]), multiply(rotationX(a[1]), rotationY(a[2])));
    case 2: return multiply(rotationY(a[0]), multiply(rotationZ(a[1]), rotationX(a[2])));
    case 3: return multiply(rotationY(a[0]), multiply(rotationX(a[1]), rotationZ(a[2])));
    case 4: return multiply(rotationX(a[0]), multiply(rotationY(a[1]), rotationZ(a[2])));
    default: return multiply(rotationX(a[0]), multiply(rotationZ(a[1]), rotationY(a[2])));
  }
}

// The quaternion is stretched to length 3 before conversion. The rebuilt rotation must still match
// the unit quaternion's matrix within 1e-9, so QuaternionToEuler normalises its input. The middle
// angle comes from an arcsine, so it stays within plus or minus 90 degrees.
TEST(FrameMathTest, EulerAnglesOfEveryOrderRebuildTheRotation) {
  std::mt19937 random(5);
  for (int order = 0; order < 6; ++order) {
    SCOPED_TRACE(order);
    for (int trial = 0; trial < 300; ++trial) {
      const auto q = test::randomUnitQuaternion(random);
      const double lengthened[4] = {3 * q[0], 3 * q[1], 3 * q[2], 3 * q[3]};
      double angles[3];
      ASSERT_TRUE(FrameMath::QuaternionToEuler(lengthened, order, angles));
      EXPECT_LE(std::fabs(angles[1]), 90.0);
      EXPECT_LT(test::maxDifference(rebuild(order, angles), matrixOf(q.data())), 1e-9);
    }
  }
}

TEST(FrameMathTest, EulerConversionEdgeCases) {
  // Order 0 puts Z outermost, so a half turn about z shows up in the first angle as 180. A
  // length-2 quaternion must give bit-identical angles to the unit one.
  const double halfTurnZ[4] = {0, 0, 0, 2};  // unnormalised
  const double unitHalfTurnZ[4] = {0, 0, 0, 1};
  double a[3], b[3];
  ASSERT_TRUE(FrameMath::QuaternionToEuler(halfTurnZ, 0, a));
  ASSERT_TRUE(FrameMath::QuaternionToEuler(unitHalfTurnZ, 0, b));
  EXPECT_DOUBLE_EQ(a[0], 180.0);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(a[k], b[k]);

  const double identity[4] = {1, 0, 0, 0};
  // An order code outside 0..5 returns false and leaves the output array exactly as it was.
  for (int badOrder : {-1, 6, 100}) {
    double untouched[3] = {4, 5, 6};
    EXPECT_FALSE(FrameMath::QuaternionToEuler(identity, badOrder, untouched));
    EXPECT_EQ(untouched[0], 4);
    EXPECT_EQ(untouched[2], 6);
  }

  // A pure 90 degree turn about the second axis of an order stays inside asin's range.
  const double s = std::sqrt(0.5);
  const double quarterY[4] = {s, 0, s, 0};
  double angles[3];
  ASSERT_TRUE(FrameMath::QuaternionToEuler(quarterY, 0, angles));
  // The result must be 90 within 1e-6 rather than NaN. Rounding in the sine term could otherwise
  // push the arcsine argument just past 1.
  EXPECT_NEAR(angles[1], 90.0, 1e-6);
}

// Each component is moved by whole turns of 360 until it lies within half a turn of its
// predecessor. An exact half turn flips to the other side: 0 then 180 gives -180, while 0 then
// -180 gives 180. Worked example: -1000 then 100 differ by 1100, about 3.06 turns, so three turns
// come off and 100 - 1080 = -980.
TEST(FrameMathTest, UnwrapMovesEachAngleNextToItsPredecessor) {
  struct Case {
    double previous, current, expected;
  };
  const Case cases[] = {
      {0, 180, -180},    {0, -180, 180},    {0, 179.9, 179.9}, {179, -179, 181},   {-179, 179, -181},
      {720, 10, 730},    {540, 0, 720},     {-540, 0, -720},   {0, 0, 0},          {350, -10, 350},
      {-1000, 100, -980},
  };
  for (const Case& c : cases) {
    // Components 0 and 2 carry the case, and the middle one always goes from 0 to 5. This shows
    // that each component unwraps on its own and that a small step is kept unchanged.
    const double previous[3] = {c.previous, 0, c.previous};
    const double current[3] = {c.current, 5, c.current};
    double out[3];
    FrameMath::UnwrapEulerAngles(previous, current, out);
    EXPECT_DOUBLE_EQ(out[0], c.expected) << c.previous << " -> " << c.current;
    EXPECT_DOUBLE_EQ(out[1], 5.0);
    EXPECT_DOUBLE_EQ(out[2], c.expected);
  }
}

// Each float weight is widened to double, multiplied by the factor and rounded back to float. So
// 50 becomes exactly 0.5f and 100 becomes exactly 1.0f.
TEST(FrameMathTest, FaceWeightsScaleThroughDouble) {
  float weights[52];
  for (int i = 0; i < 52; ++i) weights[i] = static_cast<float>(i * 2);
  weights[7] = 50.0f;
  weights[51] = 100.0f;
  FrameMath::ScaleFaceWeights(weights, 0.01);
  EXPECT_EQ(weights[7], 0.5f);
  EXPECT_EQ(weights[51], 1.0f);
  for (int i = 0; i < 52; ++i) {
    if (i == 7 || i == 51) continue;
    // The expected value repeats the same float, double, multiply, float path, so an exact
    // comparison holds for every other weight.
    EXPECT_EQ(weights[i], static_cast<float>(static_cast<double>(static_cast<float>(i * 2)) * 0.01));
  }
}

}  // namespace
}  // namespace kinolyt::plugin
