/*
 * Turns a hand's 20 joint quaternions into a smoothed gesture id. features() puts seven finger
 * joints relative to the hand rotation, the network scores them, and classify() takes the best
 * class. vote() smooths that class over voteHistory_ and updates currentGesture_. mirrorHandQuats
 * lets a left hand take the same path.
 */
#include "sdk/motion/hand_gesture_classifier.h"

#include <span>

namespace kinolyt {
namespace {

constexpr int kHandJoints = 20;
// ThumbFinger1, ThumbFinger2, IndexFinger1, IndexFinger2, MiddleFinger2, RingFinger2,
// PinkyFinger2.
constexpr double kFeatureRows[7] = {2, 3, 5, 6, 10, 14, 18};

}  // namespace

HandGestureClassifier::HandGestureClassifier() = default;

MatFunc HandGestureClassifier::features(const double handQuats[20][4]) {
  const MatFunc q(handQuats, kHandJoints);
  const MatFunc h = q.getrow(0);
  const MatFunc s = q.setrow(MatFunc(std::span<const double>(kFeatureRows)));
  const MatFunc r = s * h.w_matrix_function(2);  // row k: conj(h) (x) s_k
  double values[HandGestureNet::kInputLength];
  int n = 0;
  for (int k = 0; k < 7; ++k) {
    const double* row = r.data() + k * 4;
    // Thumb rows keep all four components; the other five keep only w and y (0 and 2): 2 x 4 + 5 x
    // 2 = 18 values.
    if (k < 2) {
      for (int c = 0; c < 4; ++c) values[n++] = row[c];
    } else {
      values[n++] = row[0];
      values[n++] = row[2];
    }
  }
  return MatFunc(std::span<const double>(values), HandGestureNet::kInputLength, 1);
}

int HandGestureClassifier::classify(const double handQuats[20][4]) {
  const MatFunc p = network_.run(features(handQuats));
  if (p.empty()) return currentGesture_;
  const int rawClass = static_cast<int>(p.argMax().at(1));
  return vote(rawClass);
}

int HandGestureClassifier::vote(int rawClass) {
  voteHistory_.push_back(rawClass);
  int result = rawClass;
  if (static_cast<int>(voteHistory_.size()) >= kVoteWindow) {
    MatFunc histogram(1, kVoteBins);
    // Class v counts in bin v - 1; class 0 wraps to the last bin.
    for (int v : voteHistory_) histogram.at(v - 1) += 1.0;
    int winner = 0;
    double best = 0.0;
    // Strict > keeps the lower bin on a tie. Example: the history 3, 3, 5, 0, 0, 0 gives bins 2, 4
    // and 24 the counts 2, 1 and 3, so the result is 25.
    for (int bin = 0; bin < kVoteBins; ++bin) {
      if (histogram.at(bin) > best) {
        best = histogram.at(bin);
        winner = bin;
      }
    }
    voteHistory_.erase(voteHistory_.begin());
    result = winner + 1;
  }
  currentGesture_ = result;
  return result;
}

void mirrorHandQuats(double handQuats[20][4]) {
  MatFunc q(handQuats, kHandJoints);
  MatFunc h = q.getrow(0);
  q = q * h.w_matrix_function(2);  // every row: conj(h) (x) q_i
  h.at(2) = -h.at(2);
  h.at(3) = -h.at(3);
  double* rows = q.data();
  // Row 0 is now conj(h) (x) h = (|h|^2, 0, 0, 0), whose y and z are already zero, so the loop
  // starts at 1.
  for (int i = 1; i < kHandJoints; ++i) {
    rows[i * 4 + 2] = -rows[i * 4 + 2];
    rows[i * 4 + 3] = -rows[i * 4 + 3];
  }
  q = q * h.w_matrix_function(2).transpose();  // every row: m(h) (x) row
  q.toDouble(handQuats, kHandJoints);
}

}  // namespace kinolyt
