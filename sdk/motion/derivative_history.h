// Joint derivatives from one frame to the next: velocity, acceleration and angular velocity by
// finite differences over the frame period.
#pragma once

#include "sdk/motion/joint_set.h"

namespace kinolyt {

// The frame rate every derivative uses when a frame brings none (0, below 0 or not a number).
inline constexpr double kDefaultFrameRate = 60.0;

// What the previous frame left for the next difference, for up to 23 joints.
struct DerivativeHistory {
  bool primed = false;
  double previousRotations[kBodyJointCount][4]{};
  double previousPositions[kBodyJointCount][3]{};
  double previousVelocities[kBodyJointCount][3]{};
};

// The rate the derivatives are multiplied by: `frameRate`, or kDefaultFrameRate when it is not a
// finite number above 0.
double derivativeRate(double frameRate);

// For `count` joints (at most 23): velocity = (position - previous) x rate, acceleration =
// (velocity - previous velocity) x rate, angular velocity from the previous and current rotation;
// then the current values become the previous ones. The first call for a history gives zeros.
// There is no reset on a gap, a mode change or a T-pose change.
void updateDerivatives(DerivativeHistory& history, double frameRate, int count,
                       const double (*rotations)[4], const double (*positions)[3],
                       double (*angularVelocity)[3], double (*acceleration)[3],
                       double (*velocity)[3]);

// Angular velocity, radians per second in the joint's own frame, that turns q0 into q1 over one
// frame at `frameRate` (made safe by derivativeRate): the least-squares solution of
// q1 - q0 = (1 / rate) x 1/2 q0 (x) (0, w). q0 is first given the sign of q1 (both stand for the
// same rotation), so a sign flip alone reads as no motion. All-zero q0 gives (0, 0, 0).
void angularVelocity(double frameRate, const double (&q0)[4], const double (&q1)[4],
                     double (&out)[3]);

// Inverts a 3 x 3 matrix in place by Gauss-Jordan elimination with full pivoting (the largest
// remaining absolute value, first found on a tie). Returns false as soon as a pivot is exactly 0,
// the matrix then left partly transformed. (angularVelocity does not need it: its normal matrix
// is a multiple of the identity.)
bool invert3x3(double (&m)[3][3]);

}  // namespace kinolyt
