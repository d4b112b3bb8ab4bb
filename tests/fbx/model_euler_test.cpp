// Euler angles of a model node's rotation in each FBX rotation order: the angles must rebuild the
// rotation, checked against rotation matrices made here from elementary rotations.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "sdk/fbx/model_euler.h"

namespace kinolyt {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;
constexpr double kPi = 3.141592653589793;

Matrix elementary(int axis, double degrees) {
  const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
  Matrix m{};
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  m[axis][axis] = 1;
  m[i][i] = c;
  m[j][j] = c;
  m[i][j] = -s;
  m[j][i] = s;
  return m;
}

Matrix operator*(const Matrix& a, const Matrix& b) {
  Matrix r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

// The axes of an FBX rotation order, in the order they are applied (6, spherical XYZ, as XYZ).
std::array<int, 3> appliedAxes(int order) {
  static const std::array<int, 3> axes[7] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}, {0, 1, 2}};
  return axes[order];
}

// The matrix of angles (about x, y, z) applied in the order: the first applied is rightmost.
Matrix fromAngles(const double angles[3], int order) {
  const std::array<int, 3> a = appliedAxes(order);
  return elementary(a[2], angles[a[2]]) * elementary(a[1], angles[a[1]]) * elementary(a[0], angles[a[0]]);
}

// The same rotation as a quaternion (x, y, z, w), composed from elementary quaternions.
fbx::FbxQuaternion quaternionOf(const double angles[3], int order) {
  fbx::FbxQuaternion q(0, 0, 0, 1);
  for (int axis : appliedAxes(order)) {
    const double half = angles[axis] * kPi / 360;
    fbx::FbxQuaternion e(0, 0, 0, std::cos(half));
    e[axis] = std::sin(half);
    q = e * q;
  }
  return q;
}

void expectSameMatrix(const Matrix& a, const Matrix& b, double tol, const std::string& what) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(a[i][j], b[i][j], tol) << what << " [" << i << "][" << j << "]";
}

TEST(ModelEuler, AnglesRebuildTheRotationInEveryOrder) {
  std::mt19937 random(20261214);
  std::uniform_real_distribution<double> angle(-180.0, 180.0);
  for (int order = 0; order <= 6; ++order) {
    for (int n = 0; n < 200; ++n) {
      const double in[3] = {angle(random), angle(random) / 2, angle(random)};
      double out[3];
      quatToEulerByOrder(quaternionOf(in, order), order, out);
      expectSameMatrix(fromAngles(out, order), fromAngles(in, order), 1e-9, "order " + std::to_string(order));
      // The middle axis's angle stays within [-90, 90], the outer ones within [-180, 180].
      const std::array<int, 3> a = appliedAxes(order);
      EXPECT_LE(std::fabs(out[a[1]]), 90.0 + 1e-9);
      EXPECT_LE(std::fabs(out[a[0]]), 180.0 + 1e-9);
      EXPECT_LE(std::fabs(out[a[2]]), 180.0 + 1e-9);
    }
  }
}

TEST(ModelEuler, GimbalLockAndPlainTurns) {
  for (int order = 0; order <= 6; ++order) {
    const std::array<int, 3> a = appliedAxes(order);
    for (double middle : {90.0, -90.0}) {
      double in[3] = {};
      in[a[0]] = 35;
      in[a[1]] = middle;
      in[a[2]] = -20;
      double out[3];
      quatToEulerByOrder(quaternionOf(in, order), order, out);
      expectSameMatrix(fromAngles(out, order), fromAngles(in, order), 1e-7, "locked order " + std::to_string(order));
      EXPECT_NEAR(out[a[1]], middle, 1e-6);
    }
    double zero[3];
    quatToEulerByOrder(fbx::FbxQuaternion(0, 0, 0, 1), order, zero);
    for (double v : zero) EXPECT_EQ(v, 0.0);
  }
  // A quarter turn about Z is the z angle alone in every order.
  const double s = std::sqrt(0.5);
  for (int order = 0; order <= 6; ++order) {
    double out[3];
    quatToEulerByOrder(fbx::FbxQuaternion(0, 0, s, s), order, out);
    EXPECT_NEAR(out[0], 0.0, 1e-9);
    EXPECT_NEAR(out[1], 0.0, 1e-9);
    EXPECT_NEAR(out[2], 90.0, 1e-9) << "order " << order;
  }
  // Spherical XYZ decomposes as XYZ, whatever was decomposed before it.
  const double in[3] = {10, 20, 30};
  double before[3], xyz[3], spherical[3];
  quatToEulerByOrder(quaternionOf(in, 4), 4, before);
  quatToEulerByOrder(quaternionOf(in, 0), 6, spherical);
  quatToEulerByOrder(quaternionOf(in, 0), 0, xyz);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(spherical[c], xyz[c]);
}

}  // namespace
}  // namespace kinolyt
