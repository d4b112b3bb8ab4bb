// The classifier's own work: the feature vector, the six-frame vote, the mirroring of a left hand
// and the independence of two classifiers.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "sdk/motion/hand_gesture_classifier.h"
#include "tools/gesture_poses/gesture_poses.h"

namespace kinolyt {
namespace {

using Quats = double[20][4];

// Hamilton product a ⊗ b with the scalar first, written out here so the expected relative
// rotations do not depend on the code under test.
void hamilton(const double a[4], const double b[4], double out[4]) {
  out[0] = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  out[1] = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  out[2] = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
  out[3] = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
}

// Draws four standard-normal components. With unit set they are divided by their Euclidean length,
// giving a random unit quaternion; otherwise the raw Gaussian values stay, so a non-unit hand can
// be exercised.
void randomQuat(std::mt19937& rng, double q[4], bool unit) {
  std::normal_distribution<double> normal;
  double n = 0;
  for (int c = 0; c < 4; ++c) {
    q[c] = normal(rng);
    n += q[c] * q[c];
  }
  for (int c = 0; c < 4; ++c) q[c] /= unit ? std::sqrt(n) : 1.0;
}

// With every joint equal to h, conj(h) ⊗ h is (|h|², 0, 0, 0) for each joint. So |h|² sits at each
// scalar slot: two joints give four values each and five give two, 8 + 10 = 18. The non-unit pass
// shows that features carries the squared length rather than normalising.
TEST(HandGestureFeatures, IdenticalRotationsGiveTheRelativeIdentity) {
  std::mt19937 rng(12);
  for (bool unit : {true, false}) {
    double h[4];
    randomQuat(rng, h, unit);
    Quats quats;
    for (auto& q : quats) std::copy(h, h + 4, q);
    const double n2 = h[0] * h[0] + h[1] * h[1] + h[2] * h[2] + h[3] * h[3];
    MatFunc f = HandGestureClassifier::features(quats);
    ASSERT_EQ(f.rows(), 18);
    ASSERT_EQ(f.cols(), 1);
    const double expected[18] = {n2, 0, 0, 0, n2, 0, 0, 0, n2, 0, n2, 0, n2, 0, n2, 0, n2, 0};
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(f.at(i), expected[i], 1e-12) << "feature " << i;
  }
}

TEST(HandGestureFeatures, AreJointRotationsRelativeToTheHand) {
  std::mt19937 rng(34);
  // The joints whose rotation relative to joint 0 forms the features, in feature order. The first
  // two contribute all four components; the other five contribute only components 0 and 2.
  const int rows[7] = {2, 3, 5, 6, 10, 14, 18};
  for (int trial = 0; trial < 20; ++trial) {
    Quats quats;
    for (auto& q : quats) randomQuat(rng, q, true);
    MatFunc f = HandGestureClassifier::features(quats);
    // Conjugate of joint 0. Multiplying by it on the left expresses each joint in the hand's
    // frame, and it acts as the inverse because these quaternions are unit.
    const double conjHand[4] = {quats[0][0], -quats[0][1], -quats[0][2], -quats[0][3]};
    std::vector<double> expected;
    for (int k = 0; k < 7; ++k) {
      double r[4];
      hamilton(conjHand, quats[rows[k]], r);
      if (k < 2) {
        expected.insert(expected.end(), r, r + 4);
      } else {
        expected.push_back(r[0]);
        expected.push_back(r[2]);
      }
    }
    for (int i = 0; i < 18; ++i) EXPECT_NEAR(f.at(i), expected[size_t(i)], 1e-12) << i;
  }
}

// vote takes one raw class and keeps earlier raws in a history of at most five; once five are
// held, the new raw makes a window of six. In the tie case the window 3,3,5,5,7,1 has two 3s and
// two 5s, so 3 wins. In the sliding case the sixth window 1,1,1,2,2,2 ties to 1, and the seventh,
// 1,1,2,2,2,2, goes to 2.
TEST(HandGestureVote, FollowsTheSixFrameMajority) {
  struct Case {
    const char* what;
    std::vector<int> raw;
    std::vector<int> expected;  // result of each call
  };
  const Case cases[] = {
      {"the first five calls return the raw class", {7, 3, 0, 16, 2}, {7, 3, 0, 16, 2}},
      {"a tie goes to the lower class", {3, 3, 5, 5, 7, 1}, {3, 3, 5, 5, 7, 3}},
      {"class 0 loses a tie", {0, 0, 0, 4, 4, 4}, {0, 0, 0, 4, 4, 4}},
      {"class 0 winning gives 25", {0, 0, 0, 0, 4, 4}, {0, 0, 0, 0, 4, 25}},
      {"the window slides over the last six",
       {1, 1, 1, 2, 2, 2, 2, 5, 5, 5, 5},
       {1, 1, 1, 2, 2, 1, 2, 2, 2, 2, 5}},
      {"a single frame never wins alone", {9, 9, 9, 9, 9, 9, 16, 9}, {9, 9, 9, 9, 9, 9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandGestureClassifier classifier;
    EXPECT_EQ(classifier.currentGesture(), 1);
    std::vector<int> results;
    for (int raw : c.raw) {
      results.push_back(classifier.vote(raw));
      EXPECT_EQ(classifier.currentGesture(), results.back());
      EXPECT_LE(classifier.voteHistory().size(), 5u);
    }
    EXPECT_EQ(results, c.expected);
    EXPECT_EQ(classifier.voteHistory().size(), std::min<size_t>(c.raw.size(), 5));
  }
}

TEST(MirrorHandQuats, NegatesYAndZOfEveryJoint) {
  std::mt19937 rng(56);
  // All joints the same unit quaternion, then every joint different.
  for (bool same : {true, false}) {
    Quats quats, original;
    for (int j = 0; j < 20; ++j) {
      if (same && j > 0) {
        std::copy(quats[0], quats[0] + 4, quats[j]);
      } else {
        randomQuat(rng, quats[j], true);
      }
    }
    // Copies all 80 doubles, 20 joints of 4, as one block, because mirrorHandQuats changes the
    // array in place.
    std::copy(&quats[0][0], &quats[0][0] + 80, &original[0][0]);
    mirrorHandQuats(quats);
    for (int j = 0; j < 20; ++j) {
      const double expected[4] = {original[j][0], original[j][1], -original[j][2], -original[j][3]};
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(quats[j][c], expected[c], 1e-12) << j << "," << c;
    }
  }
  // A hand quaternion that is not of unit length scales every result by its squared length.
  Quats quats, original;
  for (auto& q : quats) randomQuat(rng, q, true);
  // Joint 0 now has length 1.5, so every expected value, joint 0's own included, gains the factor
  // 1.5² = 2.25.
  for (double& v : quats[0]) v *= 1.5;
  std::copy(&quats[0][0], &quats[0][0] + 80, &original[0][0]);
  mirrorHandQuats(quats);
  for (int j = 0; j < 20; ++j) {
    const double expected[4] = {original[j][0], original[j][1], -original[j][2], -original[j][3]};
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(quats[j][c], 2.25 * expected[c], 1e-12) << j;
  }
}

// Both classifiers get the same twelve frames and must agree call for call. Six frames of gesture
// 1, sent only to the first, replace its whole six-frame window. The second keeps its last result
// and a full five-entry history.
TEST(HandGestureClassifier, TwoClassifiersAreIndependent) {
  HandGestureClassifier first, second;
  std::vector<int> a, b;
  // The first classifier sees other frames in between; the second only the shared ones.
  for (int frame = 0; frame < 12; ++frame) {
    const int g = frame < 6 ? 3 : 8;
    gesture::HandPose pose =
        gesture::generateHandPose(g, (uint64_t{1} << 44) + uint64_t(frame), gesture::HandSide::Right);
    a.push_back(first.classify(pose.rotations));
    b.push_back(second.classify(pose.rotations));
  }
  EXPECT_EQ(a, b);
  gesture::HandPose other = gesture::generateHandPose(1, uint64_t{1} << 44, gesture::HandSide::Right);
  for (int i = 0; i < 6; ++i) first.classify(other.rotations);
  EXPECT_EQ(first.currentGesture(), 1);
  EXPECT_EQ(second.currentGesture(), b.back());
  EXPECT_EQ(second.voteHistory().size(), 5u);
}

// A new classifier's first call returns the raw class, so the result must be one of the 17 network
// classes, 0 to 16.
TEST(HandGestureClassifier, ClearedFrameGivesAClassNumber) {
  // A cleared frame holds all-zero quaternions: the features are zero, the network still runs.
  Quats zeros = {};
  HandGestureClassifier classifier;
  int id = classifier.classify(zeros);
  EXPECT_GE(id, 0);
  EXPECT_LE(id, 16);
}

}  // namespace
}  // namespace kinolyt
