// A performer's pose for one frame, and forward kinematics written independently of the SDK.
#pragma once

#include "tools/performer/performer_math.h"
#include "tools/performer/tpose.h"

namespace kinolyt::performer {

// Global joint rotations (w, x, y, z) in the internal frame plus the root (Hips) position, laid
// out as the motion frame records hold them. A rotation q of joint j turns every bone that hangs
// from j (the T-pose vector from j to its child) into q bone q*. All-identity rotations give the
// T-pose.
struct Pose {
  double root[3];
  double body[kBody][4];
  double right[kHand][4];
  double left[kHand][4];
};

// Joint positions of a pose on a T-pose.
struct PosePositions {
  double body[kBody][3];
  double right[kHand][3];
  double left[kHand][3];
};

// Identity rotations everywhere, root at the T-pose Hips.
Pose restPose(const Tpose& tpose);

// Parent of a body joint (-1 for the Hips) and of a hand joint (-1 for the hand itself).
int bodyParent(int joint);
int handParent(int joint);

// Positions of every joint: the Hips at the pose's root, each body joint at its parent plus the
// parent's rotation applied to the T-pose bone; each hand hangs from the body's hand joint.
PosePositions jointPositions(const Tpose& tpose, const Pose& pose);

// Global rotation that applies `local` after the parent's global rotation: parent ⊗ local.
inline Quat childRotation(const Quat& parentGlobal, const Quat& local) {
  return multiply(parentGlobal, local);
}

}  // namespace kinolyt::performer
