/*
 * Checks the axis and rotation helpers against mathematics written out here independently:
 * quaternion products and vector rotation, matrices built from rotated axes, and Euler matrices
 * built as products of elementary turns. The position and quaternion tables are pinned to exact
 * values for each caller convention. They are then tested for exact round trips and for agreeing
 * with each other on random rotations. Rotation matrices are compared with the vector rotation and
 * with the MatFunc matrix, and Euler angles of every order are rebuilt into matrices, including at
 * the gimbal lock and for non-unit input. Seeded generators make every random trial repeatable.
 */
#include "sdk/motion/axis_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "sdk/motion/mat_func.h"

namespace kinolyt {
namespace {

using Vec3 = std::array<double, 3>;
using Quat = std::array<double, 4>;  // w, x, y, z
using Mat3 = std::array<std::array<double, 3>, 3>;

constexpr double kPi = 3.141592653589793;

// ---- Independent mathematics --------------------------------------------------------------------

Quat hamilton(const Quat& a, const Quat& b) {
  // Hamilton product a ⊗ b with w first, matching the Quat layout; when the result rotates a
  // vector, b's rotation is applied first and a's second, since rotate(a ⊗ b, v) is a (b v b*) a*.
  return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
          a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
          a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
          a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

// For a unit quaternion the conjugate is the inverse rotation, which the relative-angle checks use
// as conj(ref) ⊗ q.
Quat conj(const Quat& q) { return {q[0], -q[1], -q[2], -q[3]}; }

// q v q*: the vector of the rotated frame expressed in the reference frame.
Vec3 rotate(const Quat& q, const Vec3& v) {
  // v enters as a pure quaternion with w = 0; for a unit q the product's w is zero, so only the
  // vector part is kept. For a q of length L the vector also comes out scaled by L².
  const Quat r = hamilton(hamilton(q, {0, v[0], v[1], v[2]}), conj(q));
  return {r[1], r[2], r[3]};
}

// The matrix whose columns are the rotated unit axes.
Mat3 matrixByRotation(const Quat& q) {
  Mat3 m{};
  // Column j is rotate(q, e_j); e.g. a 90 degree turn about Z sends X to Y, so column 0 becomes
  // (0, 1, 0).
  for (int j = 0; j < 3; ++j) {
    Vec3 axis{0, 0, 0};
    axis[j] = 1;
    const Vec3 c = rotate(q, axis);
    for (int i = 0; i < 3; ++i) m[i][j] = c[i];
  }
  return m;
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
  // r is value-initialised to zeros, which the += accumulation below needs.
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// Elementary right-handed rotation about axis 0 (X), 1 (Y) or 2 (Z) by `degrees`.
Mat3 elementary(int axis, double degrees) {
  // Degrees become radians here; e.g. Z by 90 gives c ≈ 0 and s = 1, so (1, 0, 0) maps to (0, 1,
  // 0), the same as matrixByRotation of axisAngle(2, 90). Any axis other than 0 or 1 falls to the
  // Z case.
  const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
  switch (axis) {
    case 0: return Mat3{{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
    case 1: return Mat3{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    default: return Mat3{{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
  }
}

// The axes (first, second, third) of each rotation order.
constexpr int kOrderAxes[6][3] = {{2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {1, 0, 2}, {0, 1, 2}, {0, 2, 1}};

// The matrix is E(first, a0)·E(second, a1)·E(third, a2), so angles[k] always belongs to axis
// kOrderAxes[order][k]. Order 0 lists Z, Y, X, and the quatToEulerD checks below rebuild with
// order 0. Order codes from the library index this table directly, so both must use the same
// numbering.
Mat3 fromEuler(int order, const double angles[3]) {
  return multiply(multiply(elementary(kOrderAxes[order][0], angles[0]),
                           elementary(kOrderAxes[order][1], angles[1])),
                  elementary(kOrderAxes[order][2], angles[2]));
}

Quat randomUnitQuat(std::mt19937& rng) {
  std::normal_distribution<double> normal;
  // Four independent standard normal components divided by their length give directions spread
  // evenly over all unit quaternions, so the trials favour no rotation.
  Quat q{normal(rng), normal(rng), normal(rng), normal(rng)};
  const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (double& c : q) c /= n;
  return q;
}

Quat axisAngle(int axis, double degrees) {
  // A quaternion holds half the angle, so degrees·π/360 is the half angle in radians; e.g.
  // axisAngle(2, 90) is (cos 45°, 0, 0, sin 45°) ≈ (0.7071, 0, 0, 0.7071), the turnZ used in the
  // described cases.
  Quat q{std::cos(degrees * kPi / 360.0), 0, 0, 0};
  q[1 + axis] = std::sin(degrees * kPi / 360.0);
  return q;
}

void expectMatrixNear(const Mat3& a, const Mat3& b, double tolerance) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tolerance) << i << "," << j;
}

// ---- The caller conventions ---------------------------------------------------------------------

struct Convention {
  int type;  // CoordinateType::YUp or ZUp
  // The table code within that type; codes not in kListed are expected to copy the components
  // unchanged.
  int code;
};

// Y-up codes 0, 1, 4, 5 and Z-up codes 0 to 3 are the conventions with a table entry. Each of
// their position mappings reverses handedness (determinant −1), which the quaternion tables
// reflect.
const Convention kListed[] = {{CoordinateType::YUp, 0}, {CoordinateType::YUp, 1},
                              {CoordinateType::YUp, 4}, {CoordinateType::YUp, 5},
                              {CoordinateType::ZUp, 0}, {CoordinateType::ZUp, 1},
                              {CoordinateType::ZUp, 2}, {CoordinateType::ZUp, 3}};

// Chooses the double-to-float converter by type, then widens the float output back to double so it
// can be used with the independent mathematics.
Vec3 toCaller(const Convention& c, const Vec3& v) {
  const double in[3] = {v[0], v[1], v[2]};
  float out[3];
  (c.type == CoordinateType::YUp ? posInternalToYUp : posInternalToZUp)(in, out, c.code);
  return {out[0], out[1], out[2]};
}

Quat quatToCaller(const Convention& c, const Quat& q) {
  const double in[4] = {q[0], q[1], q[2], q[3]};
  float out[4];
  (c.type == CoordinateType::YUp ? quatInternalToYUp : quatInternalToZUp)(in, out, c.code);
  return {out[0], out[1], out[2], out[3]};
}

// Pins each code to a permutation with sign flips; e.g. Y-up code 0 sends internal (x, y, z) to
// caller (y, z, −x), so (1, 2, 3) becomes (2, 3, −1). The double and float forms must agree bit
// for bit, and the reverse converters must return (1, 2, 3) exactly, because copies and negations
// never round.
TEST(AxisConversion, PositionTables) {
  struct Case {
    Convention convention;
    std::array<float, 3> caller;  // internal (1, 2, 3) in the caller's convention
  };
  const std::vector<Case> cases = {
      {{CoordinateType::YUp, 0}, {2, 3, -1}},  {{CoordinateType::YUp, 1}, {-2, 3, 1}},
      {{CoordinateType::YUp, 4}, {1, 3, 2}},   {{CoordinateType::YUp, 5}, {-1, 3, -2}},
      {{CoordinateType::ZUp, 0}, {2, 1, 3}},   {{CoordinateType::ZUp, 1}, {-2, -1, 3}},
      {{CoordinateType::ZUp, 2}, {-1, 2, 3}},  {{CoordinateType::ZUp, 3}, {1, -2, 3}},
      // Codes not listed for the convention copy the components.
      {{CoordinateType::YUp, 2}, {1, 2, 3}},   {{CoordinateType::YUp, 3}, {1, 2, 3}},
      {{CoordinateType::YUp, -1}, {1, 2, 3}},  {{CoordinateType::ZUp, 4}, {1, 2, 3}},
      {{CoordinateType::ZUp, 99}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    const bool yUp = c.convention.type == CoordinateType::YUp;
    SCOPED_TRACE(testing::Message() << (yUp ? "Y-up " : "Z-up ") << c.convention.code);
    const double internalD[3] = {1, 2, 3};
    const float internalF[3] = {1, 2, 3};
    float fromDouble[3], fromFloat[3];
    (yUp ? posInternalToYUp : posInternalToZUp)(internalD, fromDouble, c.convention.code);
    (yUp ? posInternalToYUpF : posInternalToZUpF)(internalF, fromFloat, c.convention.code);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(fromDouble[k], c.caller[k]);
      EXPECT_EQ(fromFloat[k], c.caller[k]);
    }
    double backD[3];
    float backF[3];
    (yUp ? posYUpToInternal : posZUpToInternal)(c.caller.data(), backD, c.convention.code);
    (yUp ? posYUpToInternalF : posZUpToInternalF)(c.caller.data(), backF, c.convention.code);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(backD[k], internalD[k]);
      EXPECT_EQ(backF[k], internalF[k]);
    }
  }
}

// Codes −1 to 6 of both types, unlisted ones included, must round-trip random floats exactly.
// Reordering and negation lose no bits, which is why exact equality is required rather than a
// tolerance. The float-to-double reverse must equal the original float widened.
TEST(AxisConversion, EveryPositionMappingFollowedByItsInverseIsExact) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
  for (int type : {CoordinateType::YUp, CoordinateType::ZUp}) {
    for (int code = -1; code <= 6; ++code) {
      for (int trial = 0; trial < 20; ++trial) {
        float v[3] = {value(rng), value(rng), value(rng)};
        float caller[3], back[3];
        double backD[3];
        if (type == CoordinateType::YUp) {
          posInternalToYUpF(v, caller, code);
          posYUpToInternalF(caller, back, code);
          posYUpToInternal(caller, backD, code);
        } else {
          posInternalToZUpF(v, caller, code);
          posZUpToInternalF(caller, back, code);
          posZUpToInternal(caller, backD, code);
        }
        for (int k = 0; k < 3; ++k) {
          EXPECT_EQ(back[k], v[k]);
          EXPECT_EQ(backD[k], static_cast<double>(v[k]));
        }
        // In place: the output may be the input array.
        float inPlace[3] = {v[0], v[1], v[2]};
        (type == CoordinateType::YUp ? posInternalToYUpF : posInternalToZUpF)(inPlace, inPlace, code);
        // The in-place call must match the out-of-place one, so a converter has to read every
        // component it needs before it writes any of them into the shared array.
        for (int k = 0; k < 3; ++k) EXPECT_EQ(inPlace[k], caller[k]);
      }
    }
  }
}

TEST(AxisConversion, QuaternionTables) {
  struct Case {
    Convention convention;
    std::array<float, 4> caller;  // internal (1, 2, 3, 4) = (w, x, y, z) in the caller's convention
  };
  // w stays first, and x, y, z are the position mapping of the vector part, negated, because a
  // rotation axis changes sign under a handedness-reversing mapping. E.g. for Y-up code 0, (2, 3,
  // 4) maps to (3, 4, −2), which negated gives (−3, −4, 2). Unlisted codes copy all four
  // components.
  const std::vector<Case> cases = {
      {{CoordinateType::YUp, 0}, {1, -3, -4, 2}},  {{CoordinateType::YUp, 1}, {1, 3, -4, -2}},
      {{CoordinateType::YUp, 4}, {1, -2, -4, -3}}, {{CoordinateType::YUp, 5}, {1, 2, -4, 3}},
      {{CoordinateType::ZUp, 0}, {1, -3, -2, -4}}, {{CoordinateType::ZUp, 1}, {1, 3, 2, -4}},
      {{CoordinateType::ZUp, 2}, {1, 2, -3, -4}},  {{CoordinateType::ZUp, 3}, {1, -2, 3, -4}},
      {{CoordinateType::YUp, 2}, {1, 2, 3, 4}},    {{CoordinateType::ZUp, 5}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const bool yUp = c.convention.type == CoordinateType::YUp;
    SCOPED_TRACE(testing::Message() << (yUp ? "Y-up " : "Z-up ") << c.convention.code);
    const double inD[4] = {1, 2, 3, 4};
    float inF[4] = {1, 2, 3, 4};
    float fromDouble[4];
    (yUp ? quatInternalToYUp : quatInternalToZUp)(inD, fromDouble, c.convention.code);
    (yUp ? quatInternalToYUpF : quatInternalToZUpF)(inF, inF, c.convention.code);  // in place
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(fromDouble[k], c.caller[k]);
      EXPECT_EQ(inF[k], c.caller[k]);
    }
  }
}

// The position table and the quaternion table must describe the same change of axes: rotating a
// vector and then converting it equals converting both and then rotating.
TEST(AxisConversion, QuaternionAndPositionTablesAgreeForEveryConvention) {
  std::mt19937 rng(2024);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  for (const Convention& c : kListed) {
    SCOPED_TRACE(testing::Message() << (c.type == CoordinateType::YUp ? "Y-up " : "Z-up ") << c.code);
    for (int trial = 0; trial < 100; ++trial) {
      const Quat q = randomUnitQuat(rng);
      const Vec3 v{value(rng), value(rng), value(rng)};
      // Expected converts the rotated vector; actual rotates the converted vector by the converted
      // quaternion. The 1e-5 tolerance covers the converters' float outputs.
      const Vec3 expected = toCaller(c, rotate(q, v));
      const Vec3 actual = rotate(quatToCaller(c, q), toCaller(c, v));
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-5);
    }
  }
}

// ---- Rotation matrices --------------------------------------------------------------------------

TEST(RotationMatrix, MatchesTheRotationOfAVectorAndTheMatrixRecord) {
  // quatToMatrix must match the rotated axes to 1e-12 and MatFunc(w, x, y, z).Cbn(), read
  // row-major, bit for bit. The transposed forms must be exact transposes, and the float form must
  // match to 1e-6.
  std::mt19937 rng(5);
  for (int trial = 0; trial < 50; ++trial) {
    const Quat q = randomUnitQuat(rng);
    double m[3][3], t[3][3];
    quatToMatrix(q.data(), m);
    quatToMatrixTransposed(q.data(), t);
    const Mat3 expected = matrixByRotation(q);
    const MatFunc cbn = MatFunc(q[0], q[1], q[2], q[3]).Cbn();
    const float qf[4] = {static_cast<float>(q[0]), static_cast<float>(q[1]),
                         static_cast<float>(q[2]), static_cast<float>(q[3])};
    float mf[3][3], tf[3][3];
    quatToMatrixF(qf, mf);
    quatToMatrixTransposedF(qf, tf);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(m[i][j], expected[i][j], 1e-12);
        // Row-major index into the MatFunc record; e.g. row 1, column 2 is entry 5.
        EXPECT_EQ(m[i][j], cbn.at(i * 3 + j));
        EXPECT_EQ(t[i][j], m[j][i]);
        EXPECT_NEAR(mf[i][j], expected[i][j], 1e-6);
        EXPECT_EQ(tf[i][j], mf[j][i]);
      }
    }
  }
  // Not normalised: twice the identity quaternion gives four times the identity.
  const double two[4] = {2, 0, 0, 0};
  double m[3][3];
  // The entries are quadratic in the components and are not divided by the length, so (2, 0, 0, 0)
  // gives 4 on the diagonal and 0 off it.
  quatToMatrix(two, m);
  EXPECT_EQ(m[0][0], 4.0);
  EXPECT_EQ(m[1][1], 4.0);
  EXPECT_EQ(m[0][1], 0.0);
}

// ---- Euler angles -------------------------------------------------------------------------------

Quat toQuat(const float q[4]) { return {q[0], q[1], q[2], q[3]}; }

TEST(EulerAngles, RebuildingFromTheAnglesGivesTheRotationForEveryOrder) {
  std::mt19937 rng(99);
  for (int order = 0; order < RotationOrder::kCount; ++order) {
    SCOPED_TRACE(testing::Message() << "order " << order);
    for (int trial = 0; trial < 200; ++trial) {
      const Quat q = randomUnitQuat(rng);
      const float qf[4] = {static_cast<float>(q[0]), static_cast<float>(q[1]),
                           static_cast<float>(q[2]), static_cast<float>(q[3])};
      float angles[3];
      // Angles are in degrees, with the first and third in (−180, 180] and the middle in [−90,
      // 90].
      ASSERT_TRUE(quatToEuler(qf, angles, order));
      EXPECT_GT(angles[0], -180.0f);
      EXPECT_LE(angles[0], 180.0f);
      EXPECT_GE(angles[1], -90.0f);
      EXPECT_LE(angles[1], 90.0f);
      EXPECT_GT(angles[2], -180.0f);
      EXPECT_LE(angles[2], 180.0f);
      const double a[3] = {angles[0], angles[1], angles[2]};
      // Near a2 = +-90 single precision loses the split between a1 and a3; keep clear of it.
      if (std::fabs(a[1]) > 85.0) continue;
      // Compared with the float quaternion actually converted, not the double one, so rounding of
      // the input does not count against the conversion.
      expectMatrixNear(fromEuler(order, a), matrixByRotation(toQuat(qf)), 2e-5);
    }
  }
}

TEST(EulerAngles, DoublePrecisionOrderZyxAndRelativeForms) {
  std::mt19937 rng(123);
  for (int trial = 0; trial < 200; ++trial) {
    const Quat q = randomUnitQuat(rng);
    const Quat ref = randomUnitQuat(rng);
    double angles[3];
    // quatToEulerD takes no order and is checked only against order 0 (Z, Y, X). Away from the
    // lock, double precision must hold to 1e-9.
    ASSERT_TRUE(quatToEulerD(q.data(), angles));
    if (std::fabs(angles[1]) < 89.0) expectMatrixNear(fromEuler(0, angles), matrixByRotation(q), 1e-9);

    // Relative: the rotation of q seen from the reference, conj(ref) (x) q.
    double rel[3];
    ASSERT_TRUE(relativeQuatToEulerD(ref.data(), q.data(), rel));
    // Rotating a vector by conj(ref) ⊗ q first applies q and then undoes ref, so this is q as seen
    // from the reference.
    const Quat local = hamilton(conj(ref), q);
    if (std::fabs(rel[1]) < 89.0) expectMatrixNear(fromEuler(0, rel), matrixByRotation(local), 1e-9);

    const float qf[4] = {static_cast<float>(q[0]), static_cast<float>(q[1]),
                         static_cast<float>(q[2]), static_cast<float>(q[3])};
    const float rf[4] = {static_cast<float>(ref[0]), static_cast<float>(ref[1]),
                         static_cast<float>(ref[2]), static_cast<float>(ref[3])};
    for (int order = 0; order < RotationOrder::kCount; ++order) {
      float relF[3];
      // The float relative form takes an order and is checked for every order against the same
      // conj(ref) ⊗ q, built from the float inputs.
      ASSERT_TRUE(relativeQuatToEuler(rf, qf, relF, order));
      const double a[3] = {relF[0], relF[1], relF[2]};
      if (std::fabs(a[1]) > 85.0) continue;
      expectMatrixNear(fromEuler(order, a), matrixByRotation(hamilton(conj(toQuat(rf)), toQuat(qf))),
                       2e-5);
    }
  }
}

TEST(EulerAngles, DescribedCases) {
  const float identity[4] = {1, 0, 0, 0};
  const float s = static_cast<float>(std::sin(kPi / 4));
  const float turnZ[4] = {s, 0, 0, s};  // 90 degrees about Z
  for (int order = 0; order < RotationOrder::kCount; ++order) {
    // Pre-filled with 7 so that a conversion which writes nothing cannot pass as zeros.
    float a[3] = {7, 7, 7};
    ASSERT_TRUE(quatToEuler(identity, a, order));
    for (float v : a) EXPECT_EQ(v, 0.0f) << order;
    // Relative to itself: no rotation; relative to the identity: the absolute angles.
    float self[3], absolute[3], relative[3];
    ASSERT_TRUE(relativeQuatToEuler(turnZ, turnZ, self, order));
    ASSERT_TRUE(quatToEuler(turnZ, absolute, order));
    ASSERT_TRUE(relativeQuatToEuler(identity, turnZ, relative, order));
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(self[k], 0.0f, 1e-4f);
      // Exact equality holds because conj(identity) ⊗ q only multiplies by 1 and 0, so the
      // relative path sees q unrounded.
      EXPECT_EQ(relative[k], absolute[k]);
    }
  }
  float a[3];
  // The turn lands in the slot of the Z axis: first for ZYX and third for XYZ, so the angles
  // follow the axis order in the name.
  ASSERT_TRUE(quatToEuler(turnZ, a, RotationOrder::ZYX));
  EXPECT_NEAR(a[0], 90.0f, 1e-4f);
  EXPECT_NEAR(a[1], 0.0f, 1e-4f);
  EXPECT_NEAR(a[2], 0.0f, 1e-4f);
  ASSERT_TRUE(quatToEuler(turnZ, a, RotationOrder::XYZ));
  EXPECT_NEAR(a[0], 0.0f, 1e-4f);
  EXPECT_NEAR(a[1], 0.0f, 1e-4f);
  EXPECT_NEAR(a[2], 90.0f, 1e-4f);

  const double turnZD[4] = {std::sqrt(0.5), 0, 0, std::sqrt(0.5)};
  double d[3];
  ASSERT_TRUE(quatToEulerD(turnZD, d));
  EXPECT_NEAR(d[0], 90.0, 1e-12);
  EXPECT_NEAR(d[1], 0.0, 1e-12);
  EXPECT_NEAR(d[2], 0.0, 1e-12);

  // Order codes outside 0..5 are refused and the output is left as it was.
  for (int bad : {6, -1, 100}) {
    // Pre-filled so the check can show that a refused order writes nothing.
    float untouched[3] = {1, 2, 3};
    EXPECT_FALSE(quatToEuler(turnZ, untouched, bad));
    EXPECT_FALSE(relativeQuatToEuler(identity, turnZ, untouched, bad));
    EXPECT_EQ(untouched[0], 1.0f);
    EXPECT_EQ(untouched[1], 2.0f);
    EXPECT_EQ(untouched[2], 3.0f);
  }
}

// At the gimbal lock only the sum of the outer turns is defined; whatever split the conversion
// picks, its angles must rebuild the rotation, absolute and relative to a reference, in single
// and (order ZYX) double precision.
TEST(EulerAngles, AtTheGimbalLockTheAnglesRebuildTheRotation) {
  // Outer turn pairs, in degrees, for the first and third axes; (170, 10) and (−5, −175) sum to
  // ±180, at the edge of the angle range.
  const double outerTurns[][2] = {{30.0, -20.0}, {-150.0, 75.0}, {170.0, 10.0}, {-5.0, -175.0}, {0.0, 45.0}};
  std::mt19937 rng(7);
  for (int order = 0; order < RotationOrder::kCount; ++order) {
    for (double middle : {90.0, -90.0}) {
      for (const auto& outer : outerTurns) {
        SCOPED_TRACE(testing::Message() << "order " << order << " middle " << middle << " outer " << outer[0]
                                        << ", " << outer[1]);
        // Built as the same product fromEuler uses, first ⊗ middle ⊗ third, so q is exactly at the
        // lock for its order.
        const Quat q = hamilton(hamilton(axisAngle(kOrderAxes[order][0], outer[0]), axisAngle(kOrderAxes[order][1], middle)),
                                axisAngle(kOrderAxes[order][2], outer[1]));
        const Quat ref = randomUnitQuat(rng);
        // child = ref ⊗ q, so conj(ref) ⊗ child is q again, and both the absolute and the relative
        // angles must rebuild q's matrix.
        const Quat child = hamilton(ref, q);
        const float qf[4] = {static_cast<float>(q[0]), static_cast<float>(q[1]), static_cast<float>(q[2]),
                             static_cast<float>(q[3])};
        const float rf[4] = {static_cast<float>(ref[0]), static_cast<float>(ref[1]), static_cast<float>(ref[2]),
                             static_cast<float>(ref[3])};
        const float cf[4] = {static_cast<float>(child[0]), static_cast<float>(child[1]),
                             static_cast<float>(child[2]), static_cast<float>(child[3])};
        float absolute[3], relative[3];
        ASSERT_TRUE(quatToEuler(qf, absolute, order));
        ASSERT_TRUE(relativeQuatToEuler(rf, cf, relative, order));
        for (const float* a : {absolute, relative}) {
          // At the lock the conversion is expected to give exactly ±90 for the middle angle and to
          // put the whole outer turn into the first angle, leaving the third at 0. The 1e-3 matrix
          // tolerance absorbs the float path.
          EXPECT_FLOAT_EQ(a[1], static_cast<float>(middle));
          EXPECT_EQ(a[2], 0.0f);
          const double d[3] = {a[0], a[1], a[2]};
          expectMatrixNear(fromEuler(order, d), matrixByRotation(q), 1e-3);
        }
        if (order == RotationOrder::ZYX) {
          double absoluteD[3], relativeD[3];
          ASSERT_TRUE(quatToEulerD(q.data(), absoluteD));
          ASSERT_TRUE(relativeQuatToEulerD(ref.data(), child.data(), relativeD));
          expectMatrixNear(fromEuler(order, absoluteD), matrixByRotation(q), 1e-9);
          expectMatrixNear(fromEuler(order, relativeD), matrixByRotation(q), 1e-9);
        }
      }
    }
  }
}

TEST(EulerAngles, MiddleAxisAtNinetyDegreesAndNonUnitInputStayFinite) {
  for (int order = 0; order < RotationOrder::kCount; ++order) {
    for (double turn : {90.0, -90.0}) {
      SCOPED_TRACE(testing::Message() << "order " << order << " turn " << turn);
      // Gimbal lock: a turn about the middle axis, alone and between turns about the others.
      const int middle = kOrderAxes[order][1];
      const Quat lock = axisAngle(middle, turn);
      const Quat framed = hamilton(hamilton(axisAngle(kOrderAxes[order][0], 30.0), lock),
                                   axisAngle(kOrderAxes[order][2], -20.0));
      for (const Quat& q : {lock, framed}) {
        const float qf[4] = {static_cast<float>(q[0]), static_cast<float>(q[1]),
                             static_cast<float>(q[2]), static_cast<float>(q[3])};
        float a[3];
        ASSERT_TRUE(quatToEuler(qf, a, order));
        // Float rounding near the lock may keep the middle angle slightly off 90, so it is given
        // 0.1 degrees.
        EXPECT_NEAR(std::fabs(a[1]), 90.0f, 0.1f);
        EXPECT_TRUE(std::isfinite(a[0]));
        EXPECT_TRUE(std::isfinite(a[2]));
      }
      if (order == 0) {
        double d[3];
        ASSERT_TRUE(quatToEulerD(lock.data(), d));
        EXPECT_NEAR(d[1], turn, 1e-6);
        EXPECT_TRUE(std::isfinite(d[0]) && std::isfinite(d[2]));
      }
    }
  }
  // A quaternion of length 2 gives a matrix scaled by 4; the clamped asin keeps angles finite.
  const float big[4] = {0.0f, 2.0f * std::sqrt(0.5f), 0.0f, 2.0f * std::sqrt(0.5f)};
  for (int order = 0; order < RotationOrder::kCount; ++order) {
    float a[3];
    ASSERT_TRUE(quatToEuler(big, a, order));
    for (float v : a) EXPECT_TRUE(std::isfinite(v)) << order;
  }
  // Length 2: a half turn about Y, doubled.
  const double bigD[4] = {0.0, 0.0, 2.0, 0.0};
  double d[3];
  ASSERT_TRUE(quatToEulerD(bigD, d));
  for (double v : d) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace kinolyt
