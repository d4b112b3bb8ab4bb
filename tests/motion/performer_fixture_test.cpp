// The synthetic performer that other tests build on: a plausible T-pose, a walk whose planted
// feet stay still, and frame builders that carry the pose unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/motion/skeleton_test_support.h"
#include "tools/performer/frame_builders.h"
#include "tools/performer/walk_cycle.h"

namespace kinolyt {
namespace {

using performer::Foot;

// Each expectation scales linearly with height/1.75. At height 2.0, for example, the hips must sit
// 0.93 × 2.0 / 1.75 ≈ 1.063 above the toes, and each toe must lead its foot by more than 0.1143.
TEST(PerformerTpose, FacesPlusYWithToesAheadAndScalesWithHeight) {
  for (double height : {1.5, 1.75, 2.0}) {
    // The last two arguments place joint 0 in x and y, which the next two checks read back
    // exactly.
    const performer::Tpose t = performer::makeTpose(height, 1.0, -2.0);
    const auto& b = t.body;
    EXPECT_NEAR(b[0][0], 1.0, 1e-12);
    EXPECT_NEAR(b[0][1], -2.0, 1e-12);
    for (int side : {BodyJoint::RightFoot, BodyJoint::LeftFoot}) {
      // The toe is read as side + 1, so each toe index must directly follow its foot's index. The
      // toe must be ahead in +Y and lower in z.
      EXPECT_GT(b[side + 1][1], b[side][1] + 0.1 * height / 1.75);  // toe ahead of the foot
      EXPECT_LT(b[side + 1][2], b[side][2]);
    }
    EXPECT_GT(b[BodyJoint::RightHand][0], b[0][0] + 0.3);  // +X is the performer's right
    EXPECT_LT(b[BodyJoint::LeftHand][0], b[0][0] - 0.3);
    // Every joint must lie between the right toe's height and the head's height, so the right toe
    // serves as the floor.
    for (int j = 0; j < kBodyJointCount; ++j) {
      EXPECT_GE(b[j][2], b[BodyJoint::RightToe][2]) << j;
      EXPECT_LE(b[j][2], b[BodyJoint::Head][2]) << j;
    }
    EXPECT_NEAR(performer::hipsToToeHeight(t), 0.93 * height / 1.75, 1e-12);
    // The hands hang from the body's hand joints and mirror each other across x.
    for (int j = 0; j < kHandJointCount; ++j) {
      // The right hand's offset from the hips in x is the negative of the left hand's offset. y
      // and z match outright.
      EXPECT_NEAR(t.right[j][0] - b[0][0], -(t.left[j][0] - b[0][0]), 1e-12);
      EXPECT_NEAR(t.right[j][1], t.left[j][1], 1e-12);
      EXPECT_NEAR(t.right[j][2], t.left[j][2], 1e-12);
    }
    // The first hand joint is bit-for-bit the body's right hand joint.
    EXPECT_EQ(std::memcmp(t.right[0], b[BodyJoint::RightHand], sizeof t.right[0]), 0);
  }
}

TEST(PerformerWalk, PlantedFeetStayStillAndTheRootTravelsAtTheWalkSpeed) {
  const performer::Tpose t = performer::makeTpose();
  // The second heading, π/2, turns the +Y walk direction to −X, as the root check at the end
  // confirms.
  for (double heading : {0.0, 1.5707963267948966}) {
    const performer::WalkCycle walk(t, {.frameRate = 120.0, .headingRadians = heading});
    const double floor = t.body[BodyJoint::RightToe][2];
    performer::PosePositions previous{};
    int doubleSupport = 0;
    // With two cycles in 264 frames, one cycle is 132 frames, or 1.1 s at 120 frames per second.
    const int count = 264;  // two cycles
    // The loop starts at −10 so that negative frame indexes are held to the same rules. The first
    // frame only seeds `previous`.
    for (int k = -10; k < count; ++k) {
      const performer::PosePositions x = performer::jointPositions(t, walk.pose(k));
      const bool right = walk.planted(Foot::kRight, k), left = walk.planted(Foot::kLeft, k);
      // At least one foot is planted on every frame.
      ASSERT_TRUE(right || left) << k;
      // Double support is counted only from frame 0, so that it is a share of `count`.
      if (k >= 0 && right && left) ++doubleSupport;
      if (k > -10) {
        // Stillness is checked only when the foot was also planted on the frame before, which
        // leaves out touchdown frames.
        if (right && walk.planted(Foot::kRight, k - 1)) {
          EXPECT_LT(test::distance(x.body[BodyJoint::RightToe], previous.body[BodyJoint::RightToe]), 1e-12);
        }
        if (left && walk.planted(Foot::kLeft, k - 1)) {
          EXPECT_LT(test::distance(x.body[BodyJoint::LeftToe], previous.body[BodyJoint::LeftToe]), 1e-12);
        }
      }
      for (int toe : {BodyJoint::RightToe, BodyJoint::LeftToe}) {
        EXPECT_GE(x.body[toe][2], floor - 1e-12) << k;
        if (toe == BodyJoint::RightToe ? right : left) {
          EXPECT_NEAR(x.body[toe][2], floor, 1e-12);
        }
      }
      previous = x;
    }
    // Feet share the ground on about 20% of frames. For example, 53 of 264 frames gives 0.2008.
    EXPECT_NEAR(doubleSupport / double(count), 0.2, 0.02);
    // Along the heading: +Y turned about +Z.
    const performer::Pose last = walk.pose(count);
    // Distance is speed times elapsed time: 264 / 120 = 2.2 s.
    const double distance = walk.speed() * count / 120.0;
    // At heading π/2, sin is 1 and cos is 0, so the root moves by −distance in x and stays put in
    // y.
    EXPECT_NEAR(last.root[0], t.body[0][0] - distance * std::sin(heading), 1e-9);
    EXPECT_NEAR(last.root[1], t.body[0][1] + distance * std::cos(heading), 1e-9);
  }
}

TEST(PerformerWalk, IsDeterministic) {
  // Two separately built cycles must agree byte for byte, even at negative and distant frames.
  const performer::WalkCycle a(performer::makeTpose()), b(performer::makeTpose());
  for (int k : {-7, 0, 33, 1000}) {
    const performer::Pose pa = a.pose(k), pb = b.pose(k);
    EXPECT_EQ(std::memcmp(&pa, &pb, sizeof pa), 0) << k;
  }
}

TEST(PerformerFrames, CarryThePoseSettingsAndPositions) {
  const performer::Tpose t = performer::makeTpose();
  const performer::WalkCycle walk(t);
  const performer::Pose pose = walk.pose(17);
  for (int32_t mode : performer::kKnownMotionModes) {
    const MotionFrame f = performer::makeMotionFrame(
        pose, {.mode = mode, .frameRate = 75.0, .frameIndex = 17, .rawReadings = true});
    EXPECT_EQ(f.mode, mode);
    // The motion frame builder marks its frames as updates.
    EXPECT_EQ(f.isUpdate, 1);
    EXPECT_EQ(f.frameRate, 75.0);
    EXPECT_EQ(std::memcmp(f.rootPosition, pose.root, sizeof pose.root), 0);
    EXPECT_EQ(std::memcmp(f.bodyRotation, pose.body, sizeof pose.body), 0);
    EXPECT_EQ(std::memcmp(f.leftRotation, pose.left, sizeof pose.left), 0);
    // Setting rawReadings to true shows up as the first raw flag being 1.
    EXPECT_EQ(f.rawFlags[0], 1);

    const ModelFrame m = performer::makeModelFrame(t, pose, {.modelId = 3, .mode = mode});
    const performer::PosePositions x = performer::jointPositions(t, pose);
    EXPECT_EQ(m.mode, mode);
    EXPECT_EQ(m.modelId, 3);
    EXPECT_EQ(std::memcmp(m.bodyPosition, x.body, sizeof x.body), 0);
    // Body position 0 is the root, so the hips land exactly on pose.root.
    EXPECT_EQ(std::memcmp(m.bodyPosition[0], pose.root, sizeof pose.root), 0);
    EXPECT_EQ(std::memcmp(m.bodyTpose, t.body, sizeof t.body), 0);
    EXPECT_EQ(std::memcmp(m.rightPosition, x.right, sizeof x.right), 0);
  }
  // The frames run from frame 5, three of them, so the last has frameIndex 7 and takes the walk's
  // own frame rate.
  const auto frames = performer::walkFrames(walk, 5, 3);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[2].frameIndex, 7);
  EXPECT_EQ(frames[2].frameRate, walk.frameRate());
}

}  // namespace
}  // namespace kinolyt
