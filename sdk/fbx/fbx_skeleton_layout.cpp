/*
 * Converts T-pose positions and joint rotations from internal axes to the file's axes, and derives
 * from them the bind translations and local Euler angles that both writers key. Points are mapped
 * by toFbxAxes (metres to centimetres, axes swapped) and quaternions by quatToFbxAxes.
 * offsetsFromParents maps a whole T-pose and then subtracts each parent's mapped position.
 * localEuler maps every rotation first, then takes joint 0 as absolute and every other joint
 * relative to its parent. End nodes are extrapolated from a joint and its parent in internal axes,
 * then mapped, then measured from the mapped joint.
 */
#include "sdk/fbx/fbx_skeleton_layout.h"

#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "sdk/motion/axis_conversion.h"

namespace kinolyt {
namespace {

// The finger End extrapolation factors (thumb first) and a body End's: along one internal axis.
constexpr double kFingerEndFactors[kFbxFingerCount] = {0.858, 0.882, 0.882, 0.882, 0.882};

// Only the `axis` component of the joint is pushed past the joint, by `factor` times the
// joint-minus-parent difference on that axis; the other two components stay the joint's. Example:
// head y 1.6 and neck y 1.5 with factor 2.0 give End y = 1.6 + 2.0 × 0.1 = 1.8.
struct BodyEndRule {
  int joint;
  int parent;
  int axis;  // internal axis along which the End point is extrapolated
  double factor;
};
constexpr BodyEndRule kBodyEndRules[kFbxBodyEnds] = {
    {BodyJoint::RightToe, BodyJoint::RightFoot, 1, 0.2},      // forward
    {BodyJoint::LeftToe, BodyJoint::LeftFoot, 1, 0.2},
    {BodyJoint::Head, BodyJoint::Neck, 2, 2.0},               // up
    {BodyJoint::RightHand, BodyJoint::RightLowerArm, 0, 0.3}, // along the arms
    {BodyJoint::LeftHand, BodyJoint::LeftLowerArm, 0, 0.3},
};

// Example: (1, 2, 3) m becomes (-100, 300, 200) cm. The scaling is done in the input type (float
// for float input, double for double input) and only then cast to the output type.
template <typename In, typename Out>
void toFbxAxes(const In p[3], Out out[3]) {
  const In x = p[0], y = p[1], z = p[2];
  out[0] = static_cast<Out>(-100 * x);
  out[1] = static_cast<Out>(100 * z);
  out[2] = static_cast<Out>(100 * y);
}

// The vector part is mapped like a point but without scaling, so a rotation keeps its meaning
// under the same axis change as the positions.
template <typename T>
void quatToFbxAxes(const T q[4], T out[4]) {
  const T w = q[0], x = q[1], y = q[2], z = q[3];
  out[0] = w;
  out[1] = -x;
  out[2] = z;
  out[3] = y;
}

void subtract(const double a[3], const double b[3], double out[3]) {
  for (int c = 0; c < 3; ++c) out[c] = a[c] - b[c];
}

// Every joint is mapped before any subtraction, so parents need not precede their children.
// Example: joint (0, 1, 0) m with parent (0, 0.9, 0) m maps to (0, 0, 100) and (0, 0, 90), giving
// an offset of (0, 0, 10). `mapped` is handed back so that End offsets can be measured from the
// mapped joint.
template <int N>
void offsetsFromParents(const double tpose[N][3], const std::array<int, N>& parents, double offsets[N][3],
                        double mapped[N][3]) {
  positionsToFbxAxes(tpose, mapped, N);
  offsets[0][0] = offsets[0][1] = offsets[0][2] = 0.0;
  for (int j = 1; j < N; ++j) subtract(mapped[j], mapped[parents[j]], offsets[j]);
}

// The quaternions are mapped before the relative rotations are taken, so the angles are in file
// axes. Double input stays double until each angle is narrowed. Float input uses the float
// converters with ZYX order.
template <typename Q, int N>
void localEuler(const Q quats[N][4], const std::array<int, N>& parents, float angles[N][3]) {
  Q mapped[N][4];
  for (int j = 0; j < N; ++j) quatToFbxAxes(quats[j], mapped[j]);
  if constexpr (std::is_same_v<Q, double>) {
    double a[3];
    quatToEulerD(mapped[0], a);
    for (int c = 0; c < 3; ++c) angles[0][c] = static_cast<float>(a[c]);
    for (int j = 1; j < N; ++j) {
      relativeQuatToEulerD(mapped[parents[j]], mapped[j], a);
      for (int c = 0; c < 3; ++c) angles[j][c] = static_cast<float>(a[c]);
    }
  } else {
    quatToEuler(mapped[0], angles[0], RotationOrder::ZYX);
    for (int j = 1; j < N; ++j) relativeQuatToEuler(mapped[parents[j]], mapped[j], angles[j], RotationOrder::ZYX);
  }
}

}  // namespace

void positionsToFbxAxes(const double (*source)[3], double (*destination)[3], int n) {
  for (int i = 0; i < n; ++i) toFbxAxes(source[i], destination[i]);
}

void positionToFbxAxes(const float source[3], float destination[3]) { toFbxAxes(source, destination); }

void positionToFbxAxes(const double source[3], float destination[3]) { toFbxAxes(source, destination); }

void quatsToFbxAxesD(const double (*source)[4], double (*destination)[4], int n) {
  for (int i = 0; i < n; ++i) quatToFbxAxes(source[i], destination[i]);
}

void quatsToFbxAxes(const float (*source)[4], float (*destination)[4], int n) {
  for (int i = 0; i < n; ++i) quatToFbxAxes(source[i], destination[i]);
}

// Example: stored 5000 becomes 0.5. The product is formed in double, because 0.0001 is a double
// literal, and is then narrowed to float.
void storedQuatsToFloats(const int16_t (*stored)[4], float (*out)[4], int n) {
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 4; ++c) out[i][c] = static_cast<float>(stored[i][c] * 0.0001);
}

void bodyTposeToFbxOffsets(const double tpose[kBodyJointCount][3], double offsets[kBodyJointCount][3],
                           double ends[kFbxBodyEnds][3]) {
  double mapped[kBodyJointCount][3];
  offsetsFromParents<kBodyJointCount>(tpose, kBodyJointParents, offsets, mapped);
  for (int e = 0; e < kFbxBodyEnds; ++e) {
    const BodyEndRule& rule = kBodyEndRules[e];
    const double* j = tpose[rule.joint];
    const double* p = tpose[rule.parent];
    double end[3] = {j[0], j[1], j[2]};
    // Example for a toe: only the forward (index 1) component moves, 0.2 of the foot-to-toe
    // difference along that axis beyond the toe.
    end[rule.axis] = j[rule.axis] + rule.factor * (j[rule.axis] - p[rule.axis]);
    double endMapped[3];
    positionsToFbxAxes(&end, &endMapped, 1);
    subtract(endMapped, mapped[rule.joint], ends[e]);
  }
}

// Finger Ends extend all three components: End = last + factor × (last − parent). With 0.882, an
// End lies 0.882 of the last bone's length beyond the last joint, in the same direction.
void handTposeToFbxOffsets(const double tpose[kHandJointCount][3], double offsets[kHandJointCount][3],
                           double ends[kFbxHandEnds][3]) {
  double mapped[kHandJointCount][3];
  offsetsFromParents<kHandJointCount>(tpose, kHandJointParents, offsets, mapped);
  for (int f = 0; f < kFbxFingerCount; ++f) {
    const int last = fbxFingerLastJoint(f);
    const double* j = tpose[last];
    const double* p = tpose[kHandJointParents[last]];
    double end[3];
    for (int c = 0; c < 3; ++c) end[c] = j[c] + kFingerEndFactors[f] * (j[c] - p[c]);
    double endMapped[3];
    positionsToFbxAxes(&end, &endMapped, 1);
    subtract(endMapped, mapped[last], ends[f]);
  }
}

void bodyLocalEulerD(const double quats[kBodyJointCount][4], float angles[kBodyJointCount][3]) {
  localEuler<double, kBodyJointCount>(quats, kBodyJointParents, angles);
}

void bodyLocalEuler(const float quats[kBodyJointCount][4], float angles[kBodyJointCount][3]) {
  localEuler<float, kBodyJointCount>(quats, kBodyJointParents, angles);
}

void handLocalEulerD(const double quats[kHandJointCount][4], float angles[kHandJointCount][3]) {
  localEuler<double, kHandJointCount>(quats, kHandJointParents, angles);
}

void handLocalEuler(const float quats[kHandJointCount][4], float angles[kHandJointCount][3]) {
  localEuler<float, kHandJointCount>(quats, kHandJointParents, angles);
}

// A hand's quaternions are converted only when its angles or the wrists need them; otherwise that
// array stays unset and unread. With `wristsFromHands`, the body's hand rotations are replaced
// before the body angles are computed, so the body's RightHand and LeftHand angles relative to
// their parents come from hand joint 0.
void storedFrameLocalEuler(const int16_t (*body)[4], const int16_t (*right)[4], const int16_t (*left)[4],
                           bool wristsFromHands, float (*bodyAngles)[3], float (*rightAngles)[3],
                           float (*leftAngles)[3]) {
  float rightQuats[kHandJointCount][4];
  float leftQuats[kHandJointCount][4];
  if (rightAngles != nullptr || wristsFromHands) storedQuatsToFloats(right, rightQuats, kHandJointCount);
  if (leftAngles != nullptr || wristsFromHands) storedQuatsToFloats(left, leftQuats, kHandJointCount);
  if (bodyAngles != nullptr) {
    float bodyQuats[kBodyJointCount][4];
    storedQuatsToFloats(body, bodyQuats, kBodyJointCount);
    if (wristsFromHands) {
      std::memcpy(bodyQuats[BodyJoint::RightHand], rightQuats[HandJoint::Hand], sizeof(float[4]));
      std::memcpy(bodyQuats[BodyJoint::LeftHand], leftQuats[HandJoint::Hand], sizeof(float[4]));
    }
    bodyLocalEuler(bodyQuats, bodyAngles);
  }
  if (rightAngles != nullptr) handLocalEuler(rightQuats, rightAngles);
  if (leftAngles != nullptr) handLocalEuler(leftQuats, leftAngles);
}

// Each of the n × 3 angles is handled on its own. Example: previous 170 and new -175 give
// round(-345 / 360) = -1, so the angle becomes 185 and keeps turning instead of jumping by 360.
void unwrapAnglesToPrevious(float (*angles)[3], const float (*previous)[3], int n) {
  for (int j = 0; j < n; ++j) {
    for (int c = 0; c < 3; ++c) {
      const float turns = std::round((angles[j][c] - previous[j][c]) / 360.0f);
      angles[j][c] -= turns * 360.0f;
    }
  }
}

}  // namespace kinolyt
