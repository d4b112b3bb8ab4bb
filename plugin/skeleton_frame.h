// SkeletonFrame: the calibrated T-pose and the current frame converted for the scene (root position
// in centimetres, local Euler angles in radians for rotation order XYZ, face weights 0..1 and the
// translations of the two facial controller rigs), with the joint parent tables the conversion and
// the calibration use.
#pragma once

#include <array>

namespace kinolyt::plugin {

inline constexpr int kBodyJointCount = 23;
inline constexpr int kHandJointCount = 20;
inline constexpr int kFaceSlotCount = 52;
inline constexpr int kMetaHumanControllerCount = 70;
inline constexpr int kPanelControllerCount = 46;

// Body joint of each hand's joint 0.
inline constexpr int kRightHandBodyJoint = 18;
inline constexpr int kLeftHandBodyJoint = 22;

// Parent of each body joint (-1: the hips) and of each hand joint (-1: the hand itself).
inline constexpr std::array<int, kBodyJointCount> kBodyParent = {
    -1, 0, 1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 12, 13, 12, 15, 16, 17, 12, 19, 20, 21};
inline constexpr std::array<int, kHandJointCount> kHandParent = {
    -1, 0, 1, 2, 0, 4, 5, 6, 0, 8, 9, 10, 0, 12, 13, 14, 0, 16, 17, 18};

// The default T-pose bone vectors, centimetres, Y up (see SkeletonFrame::tposeBody).
extern const double kDefaultTposeBody[kBodyJointCount][3];
extern const double kDefaultTposeRightHand[kHandJointCount][3];
extern const double kDefaultTposeLeftHand[kHandJointCount][3];

struct SkeletonFrame {
  // T-pose bone vectors, centimetres, Y up whatever the scene uses. Body vector 0 is the hips
  // position, vector j the joint minus its parent. Hand vector 0 is the hand minus the lower arm,
  // vector j the joint minus its hand parent.
  double tposeBody[kBodyJointCount][3];
  double tposeRightHand[kHandJointCount][3];
  double tposeLeftHand[kHandJointCount][3];
  // Current frame: hips position (cm, scene axes) and per joint (rotateX, rotateY, rotateZ) in
  // radians for rotation order XYZ.
  double root[3];
  double bodyEuler[kBodyJointCount][3];
  double rightHandEuler[kHandJointCount][3];
  double leftHandEuler[kHandJointCount][3];
  // Unwrapped angles of the last converted frame, degrees.
  double previousBodyEuler[kBodyJointCount][3];
  double previousRightHandEuler[kHandJointCount][3];
  double previousLeftHandEuler[kHandJointCount][3];
  // Face weights 0..1 in face slot order, and the controller translations (z always 0).
  double blend[kFaceSlotCount];
  double metaHuman[kMetaHumanControllerCount][3];
  double panel[kPanelControllerCount][3];

  // Installs the default T-pose, resets the pose and zeroes every other field.
  void Init();
  // root := hips T-pose vector; every Euler angle := 0.
  void ResetPose();
  // The three previous-angle arrays := 0, so that unwrapping starts afresh.
  void ResetPreviousAngles();
};

}  // namespace kinolyt::plugin
