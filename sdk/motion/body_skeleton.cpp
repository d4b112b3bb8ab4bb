/*
 * Implements the skeleton's bookkeeping in a fixed order of calls. setTpose stores the T-pose and
 * derives the bones (child minus parent) and each foot's sole offsets from it. setRotations turns
 * those bones and offsets by the joint matrices. forwardFrom, forwardFromToe and translate then
 * only add or subtract the turned vectors on the stored positions, so they reflect the rotations
 * of the last setRotations. forwardKinematicsFromRoot reads only the untouched bones and writes
 * its own output.
 */
#include "sdk/motion/body_skeleton.h"

#include <cstring>

#include "sdk/motion/skeleton_math.h"

namespace kinolyt {

using skeleton_math::add;
using skeleton_math::rotationMatrix;
using skeleton_math::subtract;
using skeleton_math::turn;

namespace {

// Sole points of one foot as fractions of the foot length L: {anchor (0 toe, 1 foot), x, y}.
constexpr double kSoleLayout[kSolePointsPerFoot][3] = {
    {0, 0.15, -0.08}, {0, 0.25, -0.15}, {0, -0.15, -0.08}, {0, -0.25, -0.15}, {1, 0.0, -0.2},
    {1, 0.1, -0.13},  {1, 0.15, -0.04}, {1, -0.1, -0.13},  {1, -0.15, -0.04},
};

// Joint indices of one leg, plus the index of its first sole point in the sole arrays: 0 for the
// right foot, kSolePointsPerFoot for the left.
struct FootJoints {
  int upper, lower, foot, toe, firstSole;
};
constexpr FootJoints kRightFoot{BodyJoint::RightUpperLeg, BodyJoint::RightLowerLeg,
                                BodyJoint::RightFoot, BodyJoint::RightToe, 0};
constexpr FootJoints kLeftFoot{BodyJoint::LeftUpperLeg, BodyJoint::LeftLowerLeg,
                               BodyJoint::LeftFoot, BodyJoint::LeftToe, kSolePointsPerFoot};

const FootJoints& jointsOf(FootSide side) { return side == FootSide::Right ? kRightFoot : kLeftFoot; }

}  // namespace


BodySkeleton::BodySkeleton(const double (&t)[kBodyJointCount][3]) : BodySkeleton() { setTpose(t); }

void BodySkeleton::setTpose(const double (&t)[kBodyJointCount][3]) {
  std::memcpy(tpose, t, sizeof tpose);
  std::memcpy(positions, t, sizeof positions);
  for (int c = 0; c < 3; ++c) bones[0][c] = 0.0;
  for (int j = 1; j < kBodyJointCount; ++j) subtract(t[j], t[kBodyJointParents[j]], bones[j]);

  // The foot length is taken from the right foot for both feet.
  const double length = t[BodyJoint::RightToe][1] - t[BodyJoint::RightFoot][1];
  for (const FootJoints* f : {&kRightFoot, &kLeftFoot}) {
    const double* toe = t[f->toe];
    const double* foot = t[f->foot];
    for (int k = 0; k < kSolePointsPerFoot; ++k) {
      // Example with L = 0.2 (right toe y minus right foot y): entry {1, 0.0, -0.2} lies at the
      // foot's x and 0.04 below the foot's y, at the toe's height, as every sole point does.
      const double* anchor = kSoleLayout[k][0] == 0 ? toe : foot;
      double(&p)[3] = tposeSolePoints[f->firstSole + k];
      p[0] = anchor[0] + kSoleLayout[k][1] * length;
      p[1] = anchor[1] + kSoleLayout[k][2] * length;
      p[2] = toe[2];
      // Offsets are taken from the foot even for toe-anchored points, so setRotations turns all
      // nine points by the foot's matrix alone.
      subtract(p, t[f->foot], soleOffsets[f->firstSole + k]);
    }
  }
  std::memcpy(solePoints, tposeSolePoints, sizeof solePoints);
}

void BodySkeleton::setRotations(const double (&r)[kBodyJointCount][4]) {
  std::memcpy(rotations, r, sizeof rotations);
  double m[kBodyJointCount][3][3];
  // One matrix per joint that has children (every joint but the toes, Head and hands).
  for (int j = 0; j < kBodyJointCount; ++j) {
    if (j == BodyJoint::RightToe || j == BodyJoint::LeftToe || j == BodyJoint::Head ||
        j == BodyJoint::RightHand || j == BodyJoint::LeftHand) {
      continue;
    }
    // Only the skipped joints' matrices stay unset; the loops below read parents' matrices and the
    // two feet's.
    rotationMatrix(r[j], m[j]);
  }
  for (int j = 1; j < kBodyJointCount; ++j) turn(m[kBodyJointParents[j]], bones[j], turnedBones[j]);
  for (int k = 0; k < kSolePointsPerFoot; ++k) {
    turn(m[BodyJoint::RightFoot], soleOffsets[k], turnedSoleOffsets[k]);
    const int l = kSolePointsPerFoot + k;
    turn(m[BodyJoint::LeftFoot], soleOffsets[l], turnedSoleOffsets[l]);
  }
}

void BodySkeleton::placeSoles(FootSide side) {
  const FootJoints& f = jointsOf(side);
  for (int k = f.firstSole; k < f.firstSole + kSolePointsPerFoot; ++k) {
    add(positions[f.foot], turnedSoleOffsets[k], solePoints[k]);
  }
}

// Finds the subtree in one pass in index order, so a joint is reached only when its parent has the
// lower index. The start joint keeps its stored position.
void BodySkeleton::forwardFrom(int joint) {
  if (joint < 0 || joint >= kBodyJointCount) return;
  bool below[kBodyJointCount] = {};
  below[joint] = true;
  for (int j = joint + 1; j < kBodyJointCount; ++j) {
    if (!below[kBodyJointParents[j]]) continue;
    below[j] = true;
    add(positions[kBodyJointParents[j]], turnedBones[j], positions[j]);
  }
  // Sole points move only with a recomputed foot; otherwise they keep their old values.
  if (below[BodyJoint::RightFoot]) placeSoles(FootSide::Right);
  if (below[BodyJoint::LeftFoot]) placeSoles(FootSide::Left);
}

void BodySkeleton::forwardFromToe(FootSide side) {
  const FootJoints& f = jointsOf(side);
  const FootJoints& other = side == FootSide::Right ? kLeftFoot : kRightFoot;
  // Walks up the leg by subtracting each child's turned bone: toe to foot, lower leg, upper leg,
  // then the Hips.
  subtract(positions[f.toe], turnedBones[f.toe], positions[f.foot]);
  placeSoles(side);
  subtract(positions[f.foot], turnedBones[f.foot], positions[f.lower]);
  subtract(positions[f.lower], turnedBones[f.lower], positions[f.upper]);
  subtract(positions[f.upper], turnedBones[f.upper], positions[BodyJoint::Hips]);
  // The other upper leg and the Spine are placed from the new Hips first, because forwardFrom
  // starts from the stored position of the joint it is given.
  add(positions[BodyJoint::Hips], turnedBones[other.upper], positions[other.upper]);
  forwardFrom(other.upper);
  add(positions[BodyJoint::Hips], turnedBones[BodyJoint::Spine], positions[BodyJoint::Spine]);
  forwardFrom(BodyJoint::Spine);
}

void BodySkeleton::translate(const double (&offset)[3]) {
  for (auto& p : positions) add(p, offset, p);
  for (auto& p : solePoints) add(p, offset, p);
}

void forwardKinematicsFromRoot(const BodySkeleton& skeleton, const double (&root)[3],
                               const double (&rotations)[kBodyJointCount][4],
                               double (&out)[kBodyJointCount][3]) {
  double m[3][3];
  double turned[3];
  // Joint whose matrix is in m. It is rebuilt only when the parent changes, so consecutive
  // children of one parent share a single conversion.
  int matrixOf = -1;
  out[0][0] = root[0];
  out[0][1] = root[1];
  out[0][2] = root[2];
  for (int j = 1; j < kBodyJointCount; ++j) {
    const int parent = kBodyJointParents[j];
    if (parent != matrixOf) {
      rotationMatrix(rotations[parent], m);
      matrixOf = parent;
    }
    turn(m, skeleton.bones[j], turned);
    // out[parent] must already be written, which holds when every parent index is below its
    // child's.
    add(out[parent], turned, out[j]);
  }
}

}  // namespace kinolyt
