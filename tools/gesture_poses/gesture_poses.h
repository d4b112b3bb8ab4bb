// Synthetic hand poses of the 17 hand gestures that the gesture network is trained on.
//
// A pose is the 20 global joint rotations of one hand in the internal frame (X north, Y west,
// Z up), quaternions (w, x, y, z), in the hand joint order (0 hand, 1-3 thumb, 4-7 index, 8-11
// middle, 12-15 ring, 16-19 pinky). All-identity rotations are the T-pose: the right hand's
// fingers point along +X with the palm facing down (-Z) and the thumb forward (+Y). A joint's
// rotation turns the bone from the joint to its child. Fingers curl about +Y (toward the palm)
// and spread about Z.
//
// Each gesture is a range of curl per finger joint, a spread of the fingers and a thumb
// placement. A pose draws the angles from those ranges (a performer's own way of making the
// gesture), adds joint jitter and sensor noise, turns the hand to a random wrist orientation and
// gives every quaternion a random sign (q and -q are the same rotation). The same gesture, seed
// and side always give the same pose.
#pragma once

#include <cstdint>

namespace kinolyt::gesture {

constexpr int kGestureCount = 17;
constexpr int kHandJointCount = 20;

enum class HandSide { Right, Left };

struct HandPose {
  double rotations[kHandJointCount][4];  // global rotations (w, x, y, z)
};

// What gesture id 0..16 stands for, e.g. "fist"; "" outside the range.
const char* gestureName(int gesture);

// A pose of `gesture` (0..16; other ids give the relaxed hand 0) drawn from `seed`. The left hand
// of a seed is the mirror image (x -> -x) of the right hand of the same seed: every rotation
// (w, x, y, z) of the right hand becomes (w, x, -y, -z).
HandPose generateHandPose(int gesture, uint64_t seed, HandSide side);

}  // namespace kinolyt::gesture
