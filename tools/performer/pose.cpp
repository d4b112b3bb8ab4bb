/*
 * Builds rest poses and forward kinematics. bodyParent and handParent encode the two joint trees,
 * and chain walks one tree outward from its root. jointPositions runs the body first, so each hand
 * can start at the body's hand joint (18 on the right, 22 on the left).
 */
#include "tools/performer/pose.h"

namespace kinolyt::performer {

Pose restPose(const Tpose& tpose) {
  Pose p{};
  for (int c = 0; c < 3; ++c) p.root[c] = tpose.body[0][c];
  for (int j = 0; j < kBody; ++j) p.body[j][0] = 1.0;
  for (int j = 0; j < kHand; ++j) {
    p.right[j][0] = 1.0;
    p.left[j][0] = 1.0;
  }
  return p;
}

int bodyParent(int joint) {
  if (joint <= 0 || joint >= kBody) return -1;
  // Both upper legs and Spine hang from the Hips, and Neck and both shoulders hang from Spine3.
  // Every other joint hangs from the joint just before it.
  if (joint == 1 || joint == 5 || joint == 9) return 0;
  if (joint == 13 || joint == 15 || joint == 19) return 12;
  return joint - 1;
}

int handParent(int joint) {
  if (joint <= 0 || joint >= kHand) return -1;
  if (joint == 1 || joint == 4 || joint == 8 || joint == 12 || joint == 16) return 0;
  return joint - 1;
}

namespace {

void chain(const double tpose[][3], const double rotations[][4], int count, int (*parent)(int),
           Vec3 origin, double out[][3]) {
  store(origin, out[0]);
  // Every parent index is lower than its child's, so out[p] is already filled when joint j reads
  // it.
  for (int j = 1; j < count; ++j) {
    const int p = parent(j);
    const Vec3 bone = toVec(tpose[j]) - toVec(tpose[p]);
    store(toVec(out[p]) + rotate(toQuat(rotations[p]), bone), out[j]);
  }
}

}  // namespace

PosePositions jointPositions(const Tpose& tpose, const Pose& pose) {
  PosePositions out{};
  chain(tpose.body, pose.body, kBody, bodyParent, toVec(pose.root), out.body);
  chain(tpose.right, pose.right, kHand, handParent, toVec(out.body[18]), out.right);
  chain(tpose.left, pose.left, kHand, handParent, toVec(out.body[22]), out.left);
  return out;
}

}  // namespace kinolyt::performer
