/*
 * Rebuilds a hand's joint positions by turning fixed bone vectors. setTpose stores the T-pose, its
 * bones and a tip point beyond each finger. setRotations turns every bone by a rotation matrix.
 * forward then adds the turned bones down each finger from the parent's stored position. Positions
 * that forward does not write keep the values setTpose copied in.
 */
#include "sdk/motion/hand_skeleton.h"

#include <cstring>

#include "sdk/motion/skeleton_math.h"

namespace kinolyt {

using skeleton_math::add;
using skeleton_math::rotationMatrix;
using skeleton_math::subtract;
using skeleton_math::turn;

namespace {

// The firstBone offsets 0, 4, 9, 14 and 19 give the thumb four bone slots and each other finger
// five. Each finger has one bone per joint plus a tip bone.
struct Finger {
  int first, last;  // joint indexes
  int firstBone;    // index of the finger's base bone; the tip bone is firstBone + last - first + 1
  double tipExtension;
};
constexpr Finger kFingers[kFingerCount] = {
    {HandJoint::ThumbFinger, HandJoint::ThumbFinger2, 0, 0.858},
    {HandJoint::IndexFinger, HandJoint::IndexFinger3, 4, 0.882},
    {HandJoint::MiddleFinger, HandJoint::MiddleFinger3, 9, 0.882},
    {HandJoint::RingFinger, HandJoint::RingFinger3, 14, 0.882},
    {HandJoint::PinkyFinger, HandJoint::PinkyFinger3, 19, 0.882},
};

}  // namespace

HandSkeleton::HandSkeleton(const double (&t)[kHandJointCount][3]) { setTpose(t); }

void HandSkeleton::setTpose(const double (&t)[kHandJointCount][3]) {
  std::memcpy(tpose, t, sizeof tpose);
  std::memcpy(positions, t, sizeof positions);
  for (int f = 0; f < kFingerCount; ++f) {
    const Finger& finger = kFingers[f];
    const double* last = t[finger.last];
    const double* before = t[finger.last - 1];
    // The tip is extended past the last joint along the last segment. Example: last z 0.1,
    // previous z 0.06 and extension 0.882 give a tip z of 0.1 + 0.882 x 0.04 = 0.13528.
    for (int c = 0; c < 3; ++c) tposeTips[f][c] = last[c] + finger.tipExtension * (last[c] - before[c]);
    int bone = finger.firstBone;
    for (int j = finger.first; j <= finger.last; ++j) {
      subtract(t[j], t[kHandJointParents[j]], bones[bone++]);
    }
    subtract(tposeTips[f], t[finger.last], bones[bone]);
  }
  std::memcpy(tips, tposeTips, sizeof tips);
}

void HandSkeleton::setRotations(const double (&r)[kHandJointCount][4]) {
  std::memcpy(rotations, r, sizeof rotations);
  double hand[3][3];
  double m[3][3];
  rotationMatrix(r[HandJoint::Hand], hand);
  for (const Finger& finger : kFingers) {
    int bone = finger.firstBone;
    // The base bone takes the Hand joint's rotation, not a finger joint's.
    turn(hand, bones[bone], turnedBones[bone]);
    ++bone;
    // Every further bone, the tip bone included, hangs from the joint before it.
    for (int j = finger.first; j <= finger.last; ++j, ++bone) {
      rotationMatrix(r[j], m);
      turn(m, bones[bone], turnedBones[bone]);
    }
  }
}

void HandSkeleton::forward() {
  for (int f = 0; f < kFingerCount; ++f) {
    const Finger& finger = kFingers[f];
    int bone = finger.firstBone;
    for (int j = finger.first; j <= finger.last; ++j, ++bone) {
      add(positions[kHandJointParents[j]], turnedBones[bone], positions[j]);
    }
    // After the loop, bone is firstBone + last - first + 1, the finger's tip bone.
    add(positions[finger.last], turnedBones[bone], tips[f]);
  }
}

}  // namespace kinolyt
