// BodySkeleton: the 23 body joints plus nine sole points under each foot, with bones taken from a
// T-pose, and the forward passes the motion solver positions the body with.
//
// Rotations are global (each joint's rotation in the internal frame). The bone of joint j, the
// T-pose vector from j's parent to j, is turned by the rotation of the parent. Quaternions become
// matrices through quatToMatrix, which does not normalise: all-zero rotations collapse the bones.
#pragma once

#include "sdk/motion/joint_set.h"

namespace kinolyt {

inline constexpr int kSolePointsPerFoot = 9;
inline constexpr int kSolePointCount = 2 * kSolePointsPerFoot;  // right foot first, then left

enum class FootSide { Right, Left };

class BodySkeleton {
 public:
  // Every field zero (rotations included), then setTpose(tpose).
  explicit BodySkeleton(const double (&tpose)[kBodyJointCount][3]);
  BodySkeleton() = default;  // an all-zero T-pose

  // Stores the T-pose, puts the joints on it and derives the bones and the sole points. Turned
  // bones and rotations keep their values until the next setRotations.
  void setTpose(const double (&tpose)[kBodyJointCount][3]);
  // Stores the rotations and turns every bone and sole offset; positions do not change.
  void setRotations(const double (&rotations)[kBodyJointCount][4]);
  // Recomputes every joint below `joint` from its stored position, parents before children, and
  // replaces a foot's sole points when that foot was recomputed (or `joint` is the foot itself).
  void forwardFrom(int joint);
  // Keeps that side's toe where it is and hangs the whole body from it.
  void forwardFromToe(FootSide side);
  // Moves every joint and sole point by `offset`.
  void translate(const double (&offset)[3]);

  // Current state. The bone and turned-bone rows are indexed by joint; row 0 (the Hips, which
  // has no parent) stays zero.
  double positions[kBodyJointCount][3]{};
  double solePoints[kSolePointCount][3]{};
  double bones[kBodyJointCount][3]{};
  double turnedBones[kBodyJointCount][3]{};
  double soleOffsets[kSolePointCount][3]{};        // T-pose sole point minus its foot joint
  double turnedSoleOffsets[kSolePointCount][3]{};
  double tpose[kBodyJointCount][3]{};
  double tposeSolePoints[kSolePointCount][3]{};
  double rotations[kBodyJointCount][4]{};

 private:
  void placeSoles(FootSide side);
};

// Positions of the 23 body joints for a root and rotations on the skeleton's bones, without
// touching the skeleton: out[0] = root, out[j] = out[parent] + R(rotation of parent) x bone of j,
// in index order. Sole points are not produced. `out` may be the skeleton's own positions.
void forwardKinematicsFromRoot(const BodySkeleton& skeleton, const double (&root)[3],
                               const double (&rotations)[kBodyJointCount][4],
                               double (&out)[kBodyJointCount][3]);

}  // namespace kinolyt
