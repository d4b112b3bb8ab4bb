// Hand-gesture classifier: recognises one of 17 gestures from the rotations of a hand's 20 joints,
// frame by frame, and smooths the result by a vote over the last six frames. The right hand is
// classified as it is; a left hand is first mirrored into a right hand with mirrorHandQuats.
//
// Gesture ids: the class numbers 1..16, and 25 when class 0 wins the vote (see vote()). What each
// class stands for is listed in the README ("Hand gestures").
#pragma once

#include <vector>

#include "sdk/motion/hand_gesture_net.h"
#include "sdk/motion/mat_func.h"

namespace kinolyt {

class HandGestureClassifier {
 public:
  static constexpr int kVoteWindow = 6;
  static constexpr int kVoteBins = 25;

  // Empty vote history, current gesture 1, network loaded.
  HandGestureClassifier();

  // Classifies one frame of a hand: 20 quaternions (w, x, y, z) in the hand joint order. Returns
  // the gesture id after the vote and stores it as the current gesture. If the network yields no
  // output, the current gesture is returned unchanged and the history is left alone.
  int classify(const double handQuats[20][4]);

  // The vote step of classify: appends a frame's raw class (0..16) to the history and returns the
  // result. Fewer than six entries: the raw class itself. Otherwise the majority of the last six
  // in a 25-bin histogram where class v counts in bin v - 1 and class 0 in bin 24; ties go to the
  // lower bin; the result is the bin + 1 (25 when class 0 wins), and the oldest entry is dropped.
  int vote(int rawClass);

  // The 18 features of a hand as an 18 x 1 matrix: the rotations of ThumbFinger1, ThumbFinger2,
  // IndexFinger1, IndexFinger2, MiddleFinger2, RingFinger2 and PinkyFinger2 relative to the hand
  // (conj(hand) (x) joint); both thumb quaternions whole, then w and y of the other five.
  static MatFunc features(const double handQuats[20][4]);

  int currentGesture() const { return currentGesture_; }
  const std::vector<int>& voteHistory() const { return voteHistory_; }

 private:
  std::vector<int> voteHistory_;
  int currentGesture_ = 1;
  HandGestureNet network_;
};

// Rewrites a left hand's 20 quaternions in place as the mirror-image right hand: every q becomes
// m(h) (x) m(conj(h) (x) q) with h the hand's own rotation and m(w, x, y, z) = (w, x, -y, -z),
// which is |h|^2 m(q).
void mirrorHandQuats(double handQuats[20][4]);

}  // namespace kinolyt
