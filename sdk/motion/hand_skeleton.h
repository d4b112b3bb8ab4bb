// HandSkeleton: the 20 joints of one hand plus five fingertips, with bones taken from a T-pose.
//
// Bones are stored finger by finger from the thumb: the finger's base joint minus the hand, each
// further joint minus the one before it, and the fingertip minus the finger's last joint (four
// bones for the thumb, five for every other finger, 24 in all). Each bone is turned by the global
// rotation of the joint it hangs from.
#pragma once

#include "sdk/motion/joint_set.h"

namespace kinolyt {

inline constexpr int kFingerCount = 5;       // thumb, index, middle, ring, pinky
inline constexpr int kHandBoneCount = 24;

class HandSkeleton {
 public:
  explicit HandSkeleton(const double (&tpose)[kHandJointCount][3]);
  HandSkeleton() = default;  // an all-zero T-pose

  // Stores the T-pose, puts the joints and tips on it and derives the 24 bones.
  void setTpose(const double (&tpose)[kHandJointCount][3]);
  // Stores the rotations and turns every bone by the rotation of the joint it hangs from.
  void setRotations(const double (&rotations)[kHandJointCount][4]);
  // From the stored position of joint 0, places every finger joint and every tip.
  void forward();

  double positions[kHandJointCount][3]{};
  double tips[kFingerCount][3]{};
  double bones[kHandBoneCount][3]{};
  double turnedBones[kHandBoneCount][3]{};
  double tpose[kHandJointCount][3]{};
  double tposeTips[kFingerCount][3]{};
  double rotations[kHandJointCount][4]{};
};

}  // namespace kinolyt
