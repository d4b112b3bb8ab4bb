// Joint derivatives: the 3 x 3 inverse, angular velocity from two rotations, and the finite
// differences of positions. Expected values come from known motion: a constant-rate spin gives
// exactly 2 r sin(w / 2r) about its axis, a quadratic path exact first and second differences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "sdk/motion/derivative_history.h"
#include "sdk/motion/stance_tracker.h"
#include "tests/motion/skeleton_test_support.h"
#include "tools/performer/performer_math.h"

namespace kinolyt {
namespace {

using performer::axisAngle;
using performer::multiply;
using performer::Quat;
using performer::Vec3;

// Copies a performer Quat into the raw double[4] form that the solver's functions take.
void quat(const Quat& q, double (&out)[4]) { performer::store(q, out); }

TEST(Invert3x3, ProductWithTheOriginalIsTheIdentity) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> u(-2.0, 2.0);
  // Random matrices, and matrices whose pivots must come from off the diagonal.
  double cases[][3][3] = {
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
      {{0, 2, 3}, {4, 0, 6}, {7, 8, 0}},
      {{1e-12, 1, 0}, {1, 1e-12, 0}, {0, 0, 5}},
      {},
      {},
      {},
  };
  // Cases 3 to 5 start as zero matrices and are filled here from a seeded uniform draw in [-2, 2],
  // so the run is repeatable.
  for (int k = 3; k < 6; ++k) {
    for (auto& row : cases[k]) {
      for (double& v : row) v = u(random);
    }
  }
  for (auto& m : cases) {
    double inverse[3][3];
    // invert3x3 overwrites its argument, so the original m is kept for the product check.
    std::memcpy(inverse, m, sizeof inverse);
    ASSERT_TRUE(invert3x3(inverse));
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        double sum = 0.0;
        for (int k = 0; k < 3; ++k) sum += m[i][k] * inverse[k][j];
        EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-9) << i << "," << j;
      }
    }
  }
}

TEST(Invert3x3, SingularMatricesAreRefused) {
  double cases[][3][3] = {
      {},
      {{1, 2, 3}, {2, 4, 6}, {0, 0, 1}},  // two dependent rows: an exact zero pivot
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}},
  };
  // A zero matrix, dependent rows and a zero last row must all make invert3x3 return false.
  for (auto& m : cases) EXPECT_FALSE(invert3x3(m));
}

struct SpinCase {
  const char* name;
  Vec3 axis;          // in the joint's own frame
  double radPerSecond;
  double frameRate;
  Quat start;
};

TEST(AngularVelocity, AConstantSpinReadsAsItsRateAboutItsAxisInTheJointFrame) {
  const Quat tilted = axisAngle({1, 2, -1}, 0.9);
  const SpinCase cases[] = {
      {"about x from identity", {1, 0, 0}, 2.0, 60.0, Quat{}},
      {"about z from a tilt", {0, 0, 1}, 5.0, 120.0, tilted},
      {"oblique, slow rate", {1, -1, 2}, 3.0, 24.0, tilted},
      {"fast spin", {0, 1, 0}, 30.0, 60.0, axisAngle({0, 0, 1}, 2.5)},
  };
  for (const SpinCase& c : cases) {
    const double len = performer::length(c.axis);
    const Vec3 unit = c.axis * (1.0 / len);
    // The expected rate is 2 r sin(step / 2). For the x case, step is 1/30 and 120 sin(1/60) is
    // about 1.99991; for the fast spin, 120 sin(0.25) is about 29.688, well below the nominal 30.
    const double step = c.radPerSecond / c.frameRate;  // angle per frame
    for (int frame = 0; frame < 5; ++frame) {
      double q0[4], q1[4], w[3];
      // The spin is applied in the joint's frame: q(t) = start (x) exp(t w axis / 2).
      quat(multiply(c.start, axisAngle(c.axis, step * frame)), q0);
      quat(multiply(c.start, axisAngle(c.axis, step * (frame + 1))), q1);
      angularVelocity(c.frameRate, q0, q1, w);
      const double expected = 2.0 * c.frameRate * std::sin(step / 2.0);
      EXPECT_NEAR(w[0], expected * unit.x, 1e-9) << c.name << " frame " << frame;
      EXPECT_NEAR(w[1], expected * unit.y, 1e-9) << c.name << " frame " << frame;
      EXPECT_NEAR(w[2], expected * unit.z, 1e-9) << c.name << " frame " << frame;
    }
  }
}

TEST(AngularVelocity, TheSignOfAQuaternionDoesNotMatter) {
  const Quat a = axisAngle({0.3, -1, 0.2}, 1.1);
  const Quat b = multiply(a, axisAngle({1, 0, 0}, 0.05));
  double qa[4], qb[4], minusA[4], minusB[4];
  quat(a, qa);
  quat(b, qb);
  // Each negated copy is the same rotation as the original.
  for (int i = 0; i < 4; ++i) minusA[i] = -qa[i], minusB[i] = -qb[i];

  double w[3];
  angularVelocity(60.0, qa, minusA, w);  // the same rotation, sign flipped
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[1], 0.0);
  EXPECT_EQ(w[2], 0.0);

  // Every sign combination of a small turn reads as the same turn.
  double same[3];
  // b turns 0.05 rad about x in a's frame, so at 60 this reads about 120 sin(0.025), roughly
  // 2.9997, in x; this is the reference the sign-flipped pairs must match.
  angularVelocity(60.0, qa, qb, same);
  EXPECT_GT(std::fabs(same[0]), 2.9);
  const struct {
    const double (*from)[4];
    const double (*to)[4];
  } pairs[] = {{&minusA, &qb}, {&qa, &minusB}, {&minusA, &minusB}};
  for (const auto& p : pairs) {
    angularVelocity(60.0, *p.from, *p.to, w);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(w[c], same[c], 1e-12);
  }
}

TEST(AngularVelocity, EqualsTheLeastSquaresSolutionThroughTheGeneralInverse) {
  // w = 2 r (G'G)^-1 G' (q1 - q0) with G'G inverted by invert3x3, for quaternions of any length.
  std::mt19937 random(41);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int trial = 0; trial < 200; ++trial) {
    double q0[4], q1[4];
    for (int i = 0; i < 4; ++i) q0[i] = u(random), q1[i] = q0[i] + 0.1 * u(random);
    const double a = q0[0], b = q0[1], c = q0[2], d = q0[3];
    // G holds the partial derivatives of q0 (x) (0, w / 2) with respect to w. For q0 of any
    // length, G'G is |q0|^2 times the identity, so it is invertible whenever q0 is nonzero.
    const double g[4][3] = {{-b, -c, -d}, {a, -d, c}, {d, a, -b}, {-c, b, a}};
    double normal[3][3] = {}, projected[3] = {};
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 4; ++k) {
        projected[i] += g[k][i] * (q1[k] - q0[k]);
        for (int j = 0; j < 3; ++j) normal[i][j] += g[k][i] * g[k][j];
      }
    }
    ASSERT_TRUE(invert3x3(normal));
    double w[3];
    angularVelocity(25.0, q0, q1, w);
    for (int i = 0; i < 3; ++i) {
      // 50 is 2 * 25, the 2r factor at rate 25; the tolerance is relative because random lengths
      // can make w large.
      const double want =
          50.0 * (normal[i][0] * projected[0] + normal[i][1] * projected[1] + normal[i][2] * projected[2]);
      EXPECT_NEAR(w[i], want, 1e-12 * (1.0 + std::fabs(want))) << "trial " << trial;
    }
  }
}

TEST(AngularVelocity, AnAllZeroEarlierRotationGivesZero) {
  const double zero[4] = {0, 0, 0, 0};
  const double q[4] = {1, 0, 0, 0};
  // Starting from 9 shows that the zero result is written, not left over.
  double w[3] = {9, 9, 9};
  angularVelocity(60.0, zero, q, w);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[1], 0.0);
  EXPECT_EQ(w[2], 0.0);
}

TEST(UpdateDerivatives, FirstDifferencesOfAQuadraticPath) {
  // x(t) = x0 + v t + a t^2 / 2 per joint; at rate r the backward differences give
  // v_k = v + a (t_k - 1 / 2r) and a_k = a exactly once two earlier frames exist.
  constexpr int n = 4;
  const double rate = 50.0;
  const double v[n][3] = {{1, 0, 0}, {0, -2, 0}, {0, 0, 0.5}, {0.1, 0.2, 0.3}};
  const double a[n][3] = {{0, 0, 0}, {3, 0, 0}, {0, 0, -9.81}, {1, -1, 2}};
  DerivativeHistory history;
  double rotations[n][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
  for (int frame = 0; frame < 6; ++frame) {
    const double t = frame / rate;
    double positions[n][3], angular[n][3], acceleration[n][3], velocity[n][3];
    for (int j = 0; j < n; ++j) {
      // Adding j to every coordinate keeps the joints apart, so a mix-up between joints would
      // show.
      for (int c = 0; c < 3; ++c) positions[j][c] = j + v[j][c] * t + a[j][c] * t * t / 2.0;
    }
    updateDerivatives(history, rate, n, rotations, positions, angular, acceleration, velocity);
    for (int j = 0; j < n; ++j) {
      for (int c = 0; c < 3; ++c) {
        // For joint 1 at frame 2, t is 0.04 and the x velocity is 3 * (0.04 - 0.01) = 0.09: the
        // backward difference reads the velocity at the middle of the last step.
        const double wantV = frame == 0 ? 0.0 : v[j][c] + a[j][c] * (t - 0.5 / rate);
        EXPECT_NEAR(velocity[j][c], wantV, 1e-9) << "frame " << frame << " joint " << j;
        if (frame >= 2) {
          EXPECT_NEAR(acceleration[j][c], a[j][c], 1e-6) << "frame " << frame;
        }
        // The rotations stay fixed at identity, so angular velocity must be exactly zero on every
        // frame.
        EXPECT_EQ(angular[j][c], 0.0);
      }
    }
    if (frame == 0) {
      for (int j = 0; j < n; ++j) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(acceleration[j][c], 0.0);
      }
    }
  }
}

TEST(UpdateDerivatives, AFrameRateOfZeroOrLessCountsAsSixty) {
  // Infinity is expected to fall back to 60 as well. The 0.01 m step then gives 0.6 m/s and 36
  // m/s², and the 0.01 rad turn about z gives 120 sin(0.005).
  const double bad[] = {0.0, -1.0, -60.0, std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity()};
  for (double rate : bad) {
    DerivativeHistory history;
    const double rotations[1][4] = {{1, 0, 0, 0}};
    const Quat turned = axisAngle({0, 0, 1}, 0.01);
    double turnedRotations[1][4];
    quat(turned, turnedRotations[0]);
    double p0[1][3] = {{0, 0, 0}}, p1[1][3] = {{0.01, 0, 0}};
    double w[1][3], acc[1][3], vel[1][3];
    updateDerivatives(history, rate, 1, rotations, p0, w, acc, vel);
    updateDerivatives(history, rate, 1, turnedRotations, p1, w, acc, vel);
    EXPECT_NEAR(vel[0][0], 0.6, 1e-12) << "rate " << rate;
    EXPECT_NEAR(acc[0][0], 36.0, 1e-9) << "rate " << rate;
    EXPECT_NEAR(w[0][2], 120.0 * std::sin(0.005), 1e-9) << "rate " << rate;
  }
}

TEST(LowestFootPoint, PicksTheSmallestAndTheLowestIndexOnATie) {
  const struct {
    double heights[10];
    int expected;
  } cases[] = {
      {{5, 4, 3, 2, 1, 0, 1, 2, 3, 4}, 5},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{3, 1, 2, 1, 5, 5, 5, 5, 5, 1}, 1},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, -1}, 9},
  };
  // In the third case the minimum 1 occurs at indices 1, 3 and 9, and the first of these, 1, is
  // expected.
  for (const auto& c : cases) EXPECT_EQ(lowestFootPoint(c.heights), c.expected);
}

}  // namespace
}  // namespace kinolyt
