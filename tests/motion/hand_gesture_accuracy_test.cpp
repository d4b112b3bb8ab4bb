// Recognition of held-out synthetic poses: seeds the trainer never used, right and left hands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "sdk/motion/hand_gesture_classifier.h"
#include "tools/gesture_poses/gesture_poses.h"

namespace kinolyt {
namespace {

constexpr uint64_t kHeldOutSeeds = uint64_t{1} << 42;  // the trainer stays below 2^42
constexpr int kPosesPerGesture = 200;

// The raw class of one frame, as classify finds it before the vote: the first largest
// probability of the network run on the frame's features.
int rawClass(HandGestureNet& network, const double quats[20][4]) {
  MatFunc p = network.run(HandGestureClassifier::features(quats));
  return static_cast<int>(p.argMax().at(1));
}

TEST(HandGestureAccuracy, EveryGestureIsRecognisedOnHeldOutPoses) {
  HandGestureNet network;
  for (int g = 0; g < gesture::kGestureCount; ++g) {
    int right_correct = 0, left_correct = 0, left_differs = 0;
    for (int i = 0; i < kPosesPerGesture; ++i) {
      const uint64_t seed = kHeldOutSeeds + uint64_t(g) * 100000 + uint64_t(i);
      gesture::HandPose right = gesture::generateHandPose(g, seed, gesture::HandSide::Right);
      gesture::HandPose left = gesture::generateHandPose(g, seed, gesture::HandSide::Left);
      const int r = rawClass(network, right.rotations);
      mirrorHandQuats(left.rotations);
      const int l = rawClass(network, left.rotations);
      if (i < 3) {
        // The first call of a new classifier returns the raw class unvoted.
        HandGestureClassifier fresh;
        EXPECT_EQ(fresh.classify(right.rotations), r);
      }
      right_correct += r == g;
      left_correct += l == g;
      left_differs += l != r;
    }
    const double accuracy = double(right_correct) / kPosesPerGesture;
    RecordProperty("gesture_" + std::to_string(g), std::to_string(accuracy));
    EXPECT_GE(accuracy, 0.95) << g << " " << gesture::gestureName(g);
    EXPECT_GE(double(left_correct) / kPosesPerGesture, 0.95) << g << " " << gesture::gestureName(g);
    // A left hand that mirrors a right hand is the same gesture.
    EXPECT_EQ(left_differs, 0) << g << " " << gesture::gestureName(g);
  }
}

TEST(HandGestureAccuracy, SixFramesOfAGestureVoteForIt) {
  for (int g = 0; g < gesture::kGestureCount; ++g) {
    HandGestureClassifier right, left;
    int right_id = 0, left_id = 0;
    for (int frame = 0; frame < 6; ++frame) {
      // Left and right hands of different performers.
      const uint64_t seed = kHeldOutSeeds + 5000000 + uint64_t(g) * 1000 + uint64_t(frame);
      gesture::HandPose r = gesture::generateHandPose(g, seed, gesture::HandSide::Right);
      gesture::HandPose l = gesture::generateHandPose(g, seed + 500, gesture::HandSide::Left);
      right_id = right.classify(r.rotations);
      mirrorHandQuats(l.rotations);
      left_id = left.classify(l.rotations);
    }
    const int expected = g == 0 ? 25 : g;
    EXPECT_EQ(right_id, expected) << gesture::gestureName(g);
    EXPECT_EQ(left_id, expected) << gesture::gestureName(g);
  }
}

}  // namespace
}  // namespace kinolyt
