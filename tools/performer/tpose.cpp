#include "tools/performer/tpose.h"

namespace kinolyt::performer {
namespace {

// Right side and centre line of the reference figure (height 1.75), x right, y forward, z up.
constexpr double kBodyReference[kBody][3] = {
    {0.00, 0.00, 0.95},   // Hips
    {0.09, 0.00, 0.90},   // RightUpperLeg
    {0.09, 0.00, 0.50},   // RightLowerLeg
    {0.09, 0.00, 0.08},   // RightFoot
    {0.09, 0.14, 0.02},   // RightToe
    {-0.09, 0.00, 0.90},  // LeftUpperLeg
    {-0.09, 0.00, 0.50},  // LeftLowerLeg
    {-0.09, 0.00, 0.08},  // LeftFoot
    {-0.09, 0.14, 0.02},  // LeftToe
    {0.00, 0.00, 1.02},   // Spine
    {0.00, 0.00, 1.12},   // Spine1
    {0.00, 0.00, 1.22},   // Spine2
    {0.00, 0.00, 1.32},   // Spine3
    {0.00, 0.00, 1.47},   // Neck
    {0.00, 0.00, 1.57},   // Head
    {0.03, 0.00, 1.43},   // RightShoulder
    {0.17, 0.00, 1.43},   // RightUpperArm
    {0.45, 0.00, 1.43},   // RightLowerArm
    {0.70, 0.00, 1.43},   // RightHand
    {-0.03, 0.00, 1.43},  // LeftShoulder
    {-0.17, 0.00, 1.43},  // LeftUpperArm
    {-0.45, 0.00, 1.43},  // LeftLowerArm
    {-0.70, 0.00, 1.43},  // LeftHand
};

// Right hand joints relative to the hand joint: fingers along +x, thumb forward (+y) and a little
// below the palm.
constexpr double kRightHandOffsets[kHand][3] = {
    {0.000, 0.000, 0.000},                                                        // hand
    {0.020, 0.025, -0.010}, {0.050, 0.045, -0.012}, {0.078, 0.056, -0.012},        // thumb
    {0.020, 0.020, 0.000},  {0.090, 0.030, 0.000},  {0.130, 0.032, 0.000},  {0.155, 0.033, 0.000},
    {0.020, 0.005, 0.000},  {0.095, 0.008, 0.000},  {0.140, 0.009, 0.000},  {0.168, 0.010, 0.000},
    {0.020, -0.010, 0.000}, {0.090, -0.014, 0.000}, {0.130, -0.016, 0.000}, {0.155, -0.017, 0.000},
    {0.018, -0.025, 0.000}, {0.080, -0.035, 0.000}, {0.110, -0.039, 0.000}, {0.130, -0.041, 0.000},
};

constexpr int kRightHandJoint = 18;
constexpr int kLeftHandJoint = 22;
constexpr int kRightToe = 4;

}  // namespace

Tpose makeTpose(double height, double originX, double originY) {
  const double s = height / 1.75;
  Tpose t{};
  for (int j = 0; j < kBody; ++j) {
    t.body[j][0] = kBodyReference[j][0] * s + originX;
    t.body[j][1] = kBodyReference[j][1] * s + originY;
    t.body[j][2] = kBodyReference[j][2] * s;
  }
  for (int j = 0; j < kHand; ++j) {
    for (int c = 0; c < 3; ++c) {
      // The left hand mirrors the right across the body's centre plane (x -> -x).
      const double mirror = c == 0 ? -1.0 : 1.0;
      t.right[j][c] = t.body[kRightHandJoint][c] + kRightHandOffsets[j][c] * s;
      t.left[j][c] = t.body[kLeftHandJoint][c] + mirror * kRightHandOffsets[j][c] * s;
    }
  }
  return t;
}

double hipsToToeHeight(const Tpose& tpose) { return tpose.body[0][2] - tpose.body[kRightToe][2]; }

}  // namespace kinolyt::performer
