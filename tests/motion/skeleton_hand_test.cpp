// Hand skeleton: bones from a T-pose, fingertips on the extension of each finger's last bone, and
// the forward pass against the performer's independent forward kinematics.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "sdk/motion/hand_skeleton.h"
#include "tests/motion/skeleton_test_support.h"
#include "tools/performer/pose.h"
#include "tools/performer/tpose.h"

namespace kinolyt {
namespace {

using performer::Pose;
using test::largestDifference;

// The hand T-pose is offset from the origin so that the checks cannot pass there by chance.
const performer::Tpose kTpose = performer::makeTpose(1.6, -0.2, 0.7);

struct FingerCase {
  int last;  // last joint of the finger
  int tip;   // index of its tip
  // The extension is the factor applied to the last bone's length to place the tip beyond the last
  // joint.
  double extension;
};
// The thumb ends at ThumbFinger2 with 0.858. The other fingers end at their third joint with
// 0.882. Tips are indexed 0 to 4, thumb to pinky.
constexpr FingerCase kFingers[] = {{HandJoint::ThumbFinger2, 0, 0.858},
                                   {HandJoint::IndexFinger3, 1, 0.882},
                                   {HandJoint::MiddleFinger3, 2, 0.882},
                                   {HandJoint::RingFinger3, 3, 0.882},
                                   {HandJoint::PinkyFinger3, 4, 0.882}};

TEST(HandSkeleton, IdentityRotationsReproduceTheTposeWithTipsOnTheFingerLines) {
  const Pose rest = performer::restPose(kTpose);
  for (const auto* tpose : {&kTpose.right, &kTpose.left}) {
    HandSkeleton s(*tpose);
    // The right-hand rest rotations serve both hands, since in the rest pose they are the
    // identity.
    s.setRotations(rest.right);
    s.forward();
    EXPECT_LT(largestDifference(s.positions, *tpose), 1e-15);
    for (const FingerCase& f : kFingers) {
      const double* last = (*tpose)[f.last];
      // f.last − 1 is the joint before the last, so each finger's joints must be numbered
      // consecutively.
      const double* before = (*tpose)[f.last - 1];
      for (int c = 0; c < 3; ++c) {
        // A last bone of 3 cm puts the tip 0.882 × 3 = 2.646 cm beyond the last joint.
        EXPECT_NEAR(s.tips[f.tip][c], last[c] + f.extension * (last[c] - before[c]), 1e-15)
            << "tip " << f.tip;
      }
    }
  }
}

TEST(HandSkeleton, RandomRotationsMatchIndependentForwardKinematics) {
  std::mt19937 random(99);
  for (int trial = 0; trial < 40; ++trial) {
    const double root[3] = {0.1 * trial, 0.5, 1.2};
    const Pose pose = test::randomPose(random, root);
    const performer::PosePositions expected = performer::jointPositions(kTpose, pose);
    HandSkeleton s(kTpose.right);
    s.setRotations(pose.right);
    // The hand's root is set to the right-hand position from the independent kinematics before the
    // pass, since forward() builds from positions[0].
    for (int c = 0; c < 3; ++c) s.positions[0][c] = expected.body[BodyJoint::RightHand][c];
    s.forward();
    ASSERT_LT(largestDifference(s.positions, expected.right), 1e-12) << "trial " << trial;
    // A tip stays at its T-pose distance from the last joint, along that joint's turned bone.
    for (const FingerCase& f : kFingers) {
      const performer::Vec3 bone =
          (performer::toVec(kTpose.right[f.last]) - performer::toVec(kTpose.right[f.last - 1])) *
          f.extension;
      const performer::Vec3 want = performer::toVec(expected.right[f.last]) +
                                   performer::rotate(performer::toQuat(pose.right[f.last]), bone);
      EXPECT_NEAR(test::distance(s.tips[f.tip], {want.x, want.y, want.z}), 0.0, 1e-12);
    }
  }
}

TEST(HandSkeleton, BendingOneFingerJointMovesOnlyTheRestOfThatFinger) {
  const Pose rest = performer::restPose(kTpose);
  HandSkeleton straight(kTpose.left);
  straight.setRotations(rest.left);
  straight.forward();

  double rotations[kHandJointCount][4];
  std::memcpy(rotations, rest.left, sizeof rotations);
  // MiddleFinger1 turns by −0.8 rad about +Y.
  performer::store(performer::axisAngle({0, 1, 0}, -0.8), rotations[HandJoint::MiddleFinger1]);
  HandSkeleton bent(kTpose.left);
  bent.setRotations(rotations);
  bent.forward();
  for (int j = 0; j < kHandJointCount; ++j) {
    // The bent joint stays where it is. Only MiddleFinger2 and MiddleFinger3 move.
    const bool moves = j == HandJoint::MiddleFinger2 || j == HandJoint::MiddleFinger3;
    EXPECT_EQ(test::distance(bent.positions[j], straight.positions[j]) > 0.0, moves) << j;
  }
  for (int f = 0; f < kFingerCount; ++f) {
    // Only tip 2, the middle finger's, moves.
    EXPECT_EQ(test::distance(bent.tips[f], straight.tips[f]) > 0.0, f == 2) << "tip " << f;
  }
}

}  // namespace
}  // namespace kinolyt
