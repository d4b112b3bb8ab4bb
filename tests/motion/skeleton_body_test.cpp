// Body skeleton: bones from a T-pose, sole points, forward passes from any joint and from a toe.
// Expected positions come from the performer's own forward kinematics (q v q*, written apart from
// the SDK) or from the geometry of the case.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "sdk/motion/body_skeleton.h"
#include "tests/motion/skeleton_test_support.h"
#include "tools/performer/pose.h"
#include "tools/performer/tpose.h"

namespace kinolyt {
namespace {

using performer::axisAngle;
using performer::Pose;
using performer::Quat;
using performer::store;
using performer::Vec3;
using test::largestDifference;

// The hips are offset to (0.4, −0.3) so that results cannot pass by lying at the origin.
const performer::Tpose kTpose = performer::makeTpose(1.75, 0.4, -0.3);

const Pose kRest = performer::restPose(kTpose);
// The rest pose's body rotations act as the identity input throughout.
const auto& identity = kRest.body;

// Places the Hips of a skeleton at `root`, gives it `pose` and runs the pass from the Hips.
BodySkeleton posed(const Pose& pose) {
  BodySkeleton s(kTpose.body);
  s.setRotations(pose.body);
  // The root is written into positions[0] before the pass, because the pass from the Hips builds
  // everything else from it.
  std::memcpy(s.positions[0], pose.root, sizeof pose.root);
  s.forwardFrom(BodyJoint::Hips);
  return s;
}

TEST(BodySkeleton, IdentityRotationsReproduceTheTposeAndItsSolePoints) {
  BodySkeleton s(kTpose.body);
  s.setRotations(identity);
  s.forwardFrom(BodyJoint::Hips);
  // Exact up to the rounding of parent + (child - parent).
  EXPECT_LT(largestDifference(s.positions, kTpose.body), 1e-15);
  // With identity rotations, the sole points equal their T-pose copies.
  EXPECT_LT(largestDifference(s.solePoints, s.tposeSolePoints), 1e-15);
}

TEST(BodySkeleton, EverySolePointLiesAtItsOwnToeHeight) {
  performer::Tpose t = kTpose;
  // Raising the left toe by 1 cm makes each sole point's height follow its own toe and not a
  // shared floor.
  t.body[BodyJoint::LeftToe][2] += 0.01;  // the two toes at different heights
  BodySkeleton s(t.body);
  s.setRotations(identity);
  s.forwardFrom(BodyJoint::Hips);
  for (int k = 0; k < kSolePointCount; ++k) {
    // The first kSolePointsPerFoot points belong to the right foot, and the rest to the left.
    const int toe = k < kSolePointsPerFoot ? BodyJoint::RightToe : BodyJoint::LeftToe;
    EXPECT_NEAR(s.solePoints[k][2], t.body[toe][2], 1e-15) << "sole point " << k;
  }
}

TEST(BodySkeleton, SolePointsOfATwentyCentimetreFoot) {
  performer::Tpose t = kTpose;
  for (int toe : {BodyJoint::RightToe, BodyJoint::LeftToe}) {
    // toe − 1 is the foot, so the foot measures 0.2 in y.
    t.body[toe][1] = t.body[toe - 1][1] + 0.2;  // L = 0.2 for both feet
  }
  const BodySkeleton s(t.body);
  // Offsets (sideways +x, backwards) from the toe for points 0-3 and from the foot for 4-8.
  const struct {
    int point;
    double side, behind;
  } cases[] = {{0, 0.03, 0.016}, {1, 0.05, 0.03},   {2, -0.03, 0.016}, {3, -0.05, 0.03},
               {4, 0.0, 0.04},   {5, 0.02, 0.026},  {6, 0.03, 0.008},  {7, -0.02, 0.026},
               {8, -0.03, 0.008}};
  for (int side = 0; side < 2; ++side) {
    const int foot = side == 0 ? BodyJoint::RightFoot : BodyJoint::LeftFoot;
    for (const auto& c : cases) {
      // Points 0–3 are anchored at the toe (foot + 1), and points 4–8 at the foot.
      const double* anchor = c.point < 4 ? t.body[foot + 1] : t.body[foot];
      const double* p = s.tposeSolePoints[side * kSolePointsPerFoot + c.point];
      EXPECT_NEAR(p[0] - anchor[0], c.side, 1e-12) << "side " << side << " point " << c.point;
      EXPECT_NEAR(anchor[1] - p[1], c.behind, 1e-12) << "side " << side << " point " << c.point;
      // Every sole point takes its toe's height exactly.
      EXPECT_EQ(p[2], t.body[foot + 1][2]);
    }
  }
}

TEST(BodySkeleton, RandomRotationsMatchIndependentForwardKinematics) {
  // The fixed seed makes the 50 trials repeat from run to run.
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 50; ++trial) {
    const double root[3] = {0.3 * trial, -1.0, 0.9};
    const Pose pose = test::randomPose(random, root);
    const BodySkeleton s = posed(pose);
    const performer::PosePositions expected = performer::jointPositions(kTpose, pose);
    // ASSERT ends the trial on a mismatch, so the follow-on checks only run on a correct pass.
    ASSERT_LT(largestDifference(s.positions, expected.body), 1e-12) << "trial " << trial;

    double out[kBodyJointCount][3];
    // The free function writes into its own array and must agree with the member pass.
    forwardKinematicsFromRoot(s, pose.root, pose.body, out);
    EXPECT_LT(largestDifference(out, expected.body), 1e-12) << "trial " << trial;

    // A sole point keeps its T-pose offset from its foot, turned by the foot's rotation.
    for (int k = 0; k < kSolePointCount; ++k) {
      const int foot = k < kSolePointsPerFoot ? BodyJoint::RightFoot : BodyJoint::LeftFoot;
      // Each sole point's T-pose offset from its foot…
      const Vec3 offset = performer::toVec(s.tposeSolePoints[k]) - performer::toVec(kTpose.body[foot]);
      const Vec3 want = performer::toVec(expected.body[foot]) +
                        performer::rotate(performer::toQuat(pose.body[foot]), offset);
      EXPECT_NEAR(test::distance(s.solePoints[k], {want.x, want.y, want.z}), 0.0, 1e-12);
    }
  }
}

TEST(BodySkeleton, AKneeBendMovesOnlyTheJointsBelowIt) {
  Pose pose = performer::restPose(kTpose);
  const BodySkeleton straight = posed(pose);
  // Lower leg (and the foot with it) swung 90 degrees backwards about the knee.
  const Quat bend = axisAngle({1, 0, 0}, -1.5707963267948966);
  // The foot and toe get the same rotation, so the lower leg, foot and toe turn as one rigid
  // piece.
  for (int j : {BodyJoint::RightLowerLeg, BodyJoint::RightFoot, BodyJoint::RightToe}) {
    store(bend, pose.body[j]);
  }
  const BodySkeleton bent = posed(pose);
  for (int j = 0; j < kBodyJointCount; ++j) {
    // The lower-leg joint is the pivot, so only the foot and toe below it move.
    const bool below = j == BodyJoint::RightFoot || j == BodyJoint::RightToe;
    if (below) {
      EXPECT_GT(test::distance(bent.positions[j], straight.positions[j]), 0.1) << j;
    } else {
      // Joints off the bent chain must come out bit-identical, not merely close.
      EXPECT_EQ(test::distance(bent.positions[j], straight.positions[j]), 0.0) << j;
    }
  }
  // The shin now points backwards (-Y) at knee height, its length kept.
  const double* knee = bent.positions[BodyJoint::RightLowerLeg];
  const double* foot = bent.positions[BodyJoint::RightFoot];
  // Shin length is the vertical drop from knee to foot in the T-pose.
  const double shin = kTpose.body[BodyJoint::RightLowerLeg][2] - kTpose.body[BodyJoint::RightFoot][2];
  EXPECT_NEAR(foot[0], knee[0], 1e-12);
  EXPECT_NEAR(foot[1], knee[1] - shin, 1e-12);
  EXPECT_NEAR(foot[2], knee[2], 1e-12);
  for (int k = 0; k < kSolePointCount; ++k) {
    const bool right = k < kSolePointsPerFoot;
    // Only the right foot's sole points change height.
    EXPECT_EQ(bent.solePoints[k][2] != straight.solePoints[k][2], right) << "sole point " << k;
  }
}

TEST(BodySkeleton, ForwardFromToeKeepsTheToeAndHangsTheSameShapeFromIt) {
  std::mt19937 random(7);
  const double root[3] = {1.0, 2.0, 1.0};
  const Pose pose = test::randomPose(random, root);
  const BodySkeleton reference = posed(pose);
  for (FootSide side : {FootSide::Right, FootSide::Left}) {
    const int toe = side == FootSide::Right ? BodyJoint::RightToe : BodyJoint::LeftToe;
    // The toes still hold their T-pose positions at this point.
    BodySkeleton s(kTpose.body);  // toes still at the T-pose
    const double before[3] = {s.positions[toe][0], s.positions[toe][1], s.positions[toe][2]};
    s.setRotations(pose.body);
    // The pass from the toe keeps the toe where it is and rebuilds the rest of the body from it.
    s.forwardFromToe(side);
    EXPECT_EQ(std::memcmp(s.positions[toe], before, sizeof before), 0);
    // Every joint and sole point sits where the reference has it, moved by one common offset.
    double shift[3];
    // The shift is the gap between the kept toe and where the pass from the Hips put that toe.
    for (int c = 0; c < 3; ++c) shift[c] = before[c] - reference.positions[toe][c];
    for (int j = 0; j < kBodyJointCount; ++j) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(s.positions[j][c], reference.positions[j][c] + shift[c], 1e-12) << j;
      }
      if (j != toe) {
        // Every other joint has left its T-pose position.
        EXPECT_GT(test::distance(s.positions[j], kTpose.body[j]), 0.0) << j;
      }
    }
    for (int k = 0; k < kSolePointCount; ++k) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(s.solePoints[k][c], reference.solePoints[k][c] + shift[c], 1e-12) << k;
      }
    }
  }
}

TEST(BodySkeleton, PassesFromJointsWithoutChildrenChangeNothing) {
  std::mt19937 random(11);
  const double root[3] = {0, 0, 1};
  const Pose pose = test::randomPose(random, root);
  for (int leaf : {BodyJoint::RightToe, BodyJoint::LeftToe, BodyJoint::Head, BodyJoint::RightHand,
                   BodyJoint::LeftHand}) {
    BodySkeleton s(kTpose.body);
    s.setRotations(pose.body);
    // A copy of the whole object is kept for a byte-wise comparison after the pass.
    const BodySkeleton before = s;
    s.forwardFrom(leaf);
    // A pass from a joint with no children leaves every byte of the skeleton unchanged, positions
    // and sole points included.
    EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << "joint " << leaf;
  }
}

TEST(BodySkeleton, APassFromTheFootReplacesOnlyThatFootsSoles) {
  std::mt19937 random(12);
  const double root[3] = {0, 0, 1};
  const Pose pose = test::randomPose(random, root);
  BodySkeleton s(kTpose.body);
  s.setRotations(pose.body);
  s.forwardFrom(BodyJoint::RightFoot);
  // The right sole points move by more than 1 cm.
  EXPECT_GT(largestDifference(s.solePoints, s.tposeSolePoints), 0.01);
  // The left sole points keep their T-pose values exactly.
  for (int k = kSolePointsPerFoot; k < kSolePointCount; ++k) {
    EXPECT_EQ(test::distance(s.solePoints[k], s.tposeSolePoints[k]), 0.0) << k;
  }
}

TEST(BodySkeleton, TranslateMovesJointsAndSolePointsAlike) {
  BodySkeleton s(kTpose.body);
  const double offset[3] = {0.5, -0.25, 0.125};
  // With no pass run, translate() shifts positions and sole points by exactly the offset.
  s.translate(offset);
  for (int j = 0; j < kBodyJointCount; ++j) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.positions[j][c], kTpose.body[j][c] + offset[c]);
  }
  for (int k = 0; k < kSolePointCount; ++k) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(s.solePoints[k][c], s.tposeSolePoints[k][c] + offset[c]);
  }
}

TEST(BodySkeleton, AllZeroRotationsCollapseEveryJointOntoTheHips) {
  // All-zero quaternions are not unit quaternions. Here they turn every bone into a zero vector.
  const double zero[kBodyJointCount][4] = {};
  BodySkeleton s(kTpose.body);
  s.setRotations(zero);
  s.forwardFrom(BodyJoint::Hips);
  for (int j = 0; j < kBodyJointCount; ++j) {
    // Every joint then lands on the T-pose hips, which is where positions[0] starts.
    EXPECT_EQ(test::distance(s.positions[j], kTpose.body[0]), 0.0) << j;
  }
  for (int k = 0; k < kSolePointCount; ++k) {
    EXPECT_EQ(test::distance(s.solePoints[k], kTpose.body[0]), 0.0) << k;
  }
}

TEST(BodySkeleton, SetTposePutsTheJointsBackButKeepsTheTurnedBones) {
  std::mt19937 random(13);
  const double root[3] = {0, 0, 1};
  const Pose pose = test::randomPose(random, root);
  BodySkeleton s = posed(pose);
  const BodySkeleton turned = s;
  const performer::Tpose taller = performer::makeTpose(1.95);
  // setTpose replaces the joint positions with the new T-pose…
  s.setTpose(taller.body);
  EXPECT_EQ(largestDifference(s.positions, taller.body), 0.0);
  // …but leaves the turned bones and rotations from the earlier pass untouched.
  EXPECT_EQ(std::memcmp(s.turnedBones, turned.turnedBones, sizeof s.turnedBones), 0);
  EXPECT_EQ(std::memcmp(s.rotations, turned.rotations, sizeof s.rotations), 0);
}

}  // namespace
}  // namespace kinolyt
