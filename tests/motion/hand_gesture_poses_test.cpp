// The synthetic gesture poses: reproducible, unit rotations, left hands mirror right hands, and
// plausible for a performer: seen through the synthetic performer's own forward kinematics,
// extended fingers reach out in the palm plane and curled fingers fold toward the palm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tools/gesture_poses/gesture_poses.h"
#include "tools/performer/pose.h"

namespace kinolyt {
namespace {

using gesture::generateHandPose;
using gesture::HandPose;
using gesture::HandSide;

TEST(GesturePoses, AreReproducibleUnitRotations) {
  for (int g = 0; g < gesture::kGestureCount; ++g) {
    EXPECT_FALSE(std::string(gesture::gestureName(g)).empty());
    HandPose a = generateHandPose(g, 77, HandSide::Right);
    HandPose b = generateHandPose(g, 77, HandSide::Right);
    HandPose c = generateHandPose(g, 78, HandSide::Right);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << g;
    EXPECT_NE(std::memcmp(&a, &c, sizeof a), 0) << g;
    for (const auto& q : a.rotations) {
      EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-12);
    }
  }
  EXPECT_STREQ(gesture::gestureName(17), "");
  EXPECT_STREQ(gesture::gestureName(-1), "");
}

TEST(GesturePoses, LeftHandMirrorsTheRightHandOfTheSameSeed) {
  for (int g = 0; g < gesture::kGestureCount; ++g) {
    HandPose right = generateHandPose(g, 5, HandSide::Right);
    HandPose left = generateHandPose(g, 5, HandSide::Left);
    for (int j = 0; j < 20; ++j) {
      EXPECT_EQ(left.rotations[j][0], right.rotations[j][0]);
      EXPECT_EQ(left.rotations[j][1], right.rotations[j][1]);
      EXPECT_EQ(left.rotations[j][2], -right.rotations[j][2]);
      EXPECT_EQ(left.rotations[j][3], -right.rotations[j][3]);
    }
  }
}

TEST(GesturePoses, FingersReachOutOrFoldTowardThePalm) {
  // Per gesture: index, middle, ring, pinky; E extended, C curled, - neither.
  const char* const kFingers[gesture::kGestureCount] = {
      "----", "EEEE", "CCCC", "ECCC", "EECC", "CCCC", "-EEE", "CCCE", "ECCE",
      "EEEC", "EEEE", "ECCC", "EEEE", "----", "-CCC", "EECC", "CCCE"};
  const performer::Tpose tpose = performer::makeTpose();
  for (int g = 0; g < gesture::kGestureCount; ++g) {
    for (uint64_t seed = 0; seed < 40; ++seed) {
      HandPose hand = generateHandPose(g, 900 + seed, HandSide::Right);
      performer::Pose pose = performer::restPose(tpose);
      std::memcpy(pose.right, hand.rotations, sizeof pose.right);
      std::memcpy(pose.body[18], hand.rotations[0], sizeof pose.body[18]);
      performer::PosePositions positions = performer::jointPositions(tpose, pose);
      const performer::Quat toHand = performer::conjugate(performer::toQuat(hand.rotations[0]));
      for (int f = 0; f < 4; ++f) {
        const int dip = 7 + 4 * f;  // IndexFinger3 .. PinkyFinger3
        // In the hand's own frame: x along the fingers, z up from the back of the hand.
        performer::Vec3 local = performer::rotate(
            toHand, performer::toVec(positions.right[dip]) - performer::toVec(positions.right[0]));
        const double reach = tpose.right[dip][0] - tpose.right[0][0];
        SCOPED_TRACE(testing::Message() << gesture::gestureName(g) << " seed " << seed
                                        << " finger " << f << " at " << local.x << ", "
                                        << local.y << ", " << local.z);
        if (kFingers[g][f] == 'E') {
          EXPECT_GT(local.x, 0.85 * reach);
          EXPECT_LT(std::fabs(local.z), 0.05);  // within about 20 degrees of the palm plane
        } else if (kFingers[g][f] == 'C') {
          EXPECT_LT(local.x, 0.7 * reach);
          EXPECT_LT(local.z, -0.015);  // toward the palm, which faces -z
        }
      }
    }
  }
}

}  // namespace
}  // namespace kinolyt
