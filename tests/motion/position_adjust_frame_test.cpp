// The position-adjustment work record, its quaternion product and the conversions between a
// caller's arrays and the record.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "sdk/motion/adjust_frame.h"
#include "sdk/motion/position_adjust.h"

namespace kinolyt {
namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;

// The rotation matrix of a unit quaternion x, y, z, w.
Mat3 rotationOf(const QuatXYZW& q) {
  // The matrix is applied to column vectors, so a vector v turns to R·v.
  const double x = q.x, y = q.y, z = q.z, w = q.w;
  return Mat3{{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
               {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
               {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

QuatXYZW normalised(float x, float y, float z, float w) {
  const float n = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / n, y / n, z / n, w / n};
}

TEST(AdjustFrame, ClearedFrameHasZeroPositionsAndIdentityRotations) {
  AdjustFrame f;
  // The frame is filled with 0xAB first, so every checked field must be written by clear() and
  // cannot pass as zero by chance.
  std::memset(&f, 0xAB, sizeof(f));
  f.clear();
  for (int j = 0; j < kBodyJointCount; ++j) {
    EXPECT_EQ(f.bodyPosition[j][0], 0.0f);
    EXPECT_EQ(f.bodyPosition[j][2], 0.0f);
    EXPECT_EQ(f.bodyRotation[j][0], 0.0f);
    // Rotations are stored as x, y, z, w, so the identity has w = 1 at index 3.
    EXPECT_EQ(f.bodyRotation[j][3], 1.0f);
  }
  for (int j = 0; j < kHandJointCount; ++j) {
    EXPECT_EQ(f.rightPosition[j][1], 0.0f);
    EXPECT_EQ(f.leftPosition[j][2], 0.0f);
    EXPECT_EQ(f.rightRotation[j][2], 0.0f);
    EXPECT_EQ(f.rightRotation[j][3], 1.0f);
    EXPECT_EQ(f.leftRotation[j][1], 0.0f);
    EXPECT_EQ(f.leftRotation[j][3], 1.0f);
  }
}

TEST(QuatMultiplyXYZW, HamiltonUnitsAndComposition) {
  // In x, y, z, w order, i is {1,0,0,0} and the real unit is {0,0,0,1}.
  const QuatXYZW one{0, 0, 0, 1}, i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0};
  struct Case {
    const char* name;
    QuatXYZW a, b, product;
  };
  const Case cases[] = {
      {"ij = k", i, j, k},   {"jk = i", j, k, i},   {"ki = j", k, i, j},
      {"ji = -k", j, i, {0, 0, -1, 0}},             {"ii = -1", i, i, {0, 0, 0, -1}},
      {"1q = q", one, j, j}, {"q1 = q", k, one, k},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QuatXYZW p = quatMultiplyXYZW(c.a, c.b);
    // Exact equality holds because every product here has components of only 0 or ±1.
    EXPECT_EQ(p.x, c.product.x);
    EXPECT_EQ(p.y, c.product.y);
    EXPECT_EQ(p.z, c.product.z);
    EXPECT_EQ(p.w, c.product.w);
  }
  // The product's rotation is the product of the rotations.
  const QuatXYZW a = normalised(0.3f, -0.5f, 0.2f, 0.8f), b = normalised(-0.7f, 0.1f, 0.4f, 0.5f);
  const Mat3 ra = rotationOf(a), rb = rotationOf(b), rab = rotationOf(quatMultiplyXYZW(a, b));
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double expected = 0;
      // This builds R(a)·R(b). Matching R(ab) means the product applies b first and then a.
      for (int m = 0; m < 3; ++m) expected += ra[r][m] * rb[m][c];
      // The 1e-6 tolerance allows for float quaternions.
      EXPECT_NEAR(rab[r][c], expected, 1e-6);
    }
}

TEST(PositionAdjustConversions, QuaternionsComeInAsTheInverseOfTheWayOut) {
  struct Case {
    int coordinateType;
    float caller[4];    // w, x, y, z
    float internal[4];  // x, y, z, w
  };
  const Case cases[] = {
      {0, {0.5f, 0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f, 0.5f}},   // reordered only
      {1, {0.5f, 0.1f, 0.2f, 0.3f}, {-0.1f, -0.3f, -0.2f, 0.5f}},  // Y up: x=-X, y=-Z, z=-Y
      {2, {0.5f, 0.1f, 0.2f, 0.3f}, {0.1f, -0.2f, -0.3f, 0.5f}},   // Z up: x=X, y=-Y, z=-Z
      {6, {0.5f, 0.1f, 0.2f, 0.3f}, {0.1f, 0.2f, 0.3f, 0.5f}},   // unknown: reordered only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.coordinateType));
    PositionAdjust adjust(c.coordinateType);
    float in[1][4], out[1][4];
    // The caller's array is passed as a pointer to float[4] with a count of 1.
    adjust.quatsIn(&c.caller, in, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(in[0][i], c.internal[i]) << i;
    adjust.quatsOut(in, out, 1);
    // quatsOut must undo quatsIn exactly, so the caller's w, x, y, z come back unchanged.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[0][i], c.caller[i]) << i;
  }
}

TEST(PositionAdjustConversions, PositionsRoundTripAndKeepTheVerticalAxis) {
  struct Case {
    int coordinateType;
    int up;  // the caller's vertical axis
  };
  // Types 0, 2 and −4 keep z vertical, while type 1 uses y.
  for (const Case& c : {Case{0, 2}, Case{1, 1}, Case{2, 2}, Case{-4, 2}}) {
    SCOPED_TRACE("type " + std::to_string(c.coordinateType));
    PositionAdjust adjust(c.coordinateType);
    float caller[1][3] = {{0.25f, -1.5f, 3.0f}};
    float internal[1][3], back[1][3];
    adjust.positionsIn(caller, internal, 1);
    // For type 1, internal z is the caller's y: −1.5.
    EXPECT_EQ(internal[0][2], caller[0][c.up]);
    adjust.positionsOut(internal, back, 1);
    // The round trip must be exact, not merely close.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(back[0][i], caller[0][i]);
  }
}

TEST(PositionAdjust, NewObjectState) {
  for (int type : {0, 1, 2, 3}) {
    PositionAdjust adjust(type);
    EXPECT_EQ(adjust.coordinateType(), type);
    // Type 1 gives axis code 4. Every other type tried here, 3 included, gives 2.
    EXPECT_EQ(adjust.axisCode(), type == 1 ? 4 : 2);
    // A new object has a radius of −1 and neither the circle limit nor the XY lock set.
    EXPECT_EQ(adjust.circleRadius(), -1.0f);
    EXPECT_FALSE(adjust.isLimitInCircle());
    EXPECT_FALSE(adjust.isLockPositionXY());
  }
}

}  // namespace
}  // namespace kinolyt
