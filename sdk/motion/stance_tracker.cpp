/*
 * Poses the raw skeleton once per frame and picks the point that carries the body. track and
 * trackModel copy a frame's header and rotations into a raw record and pass the root and rotations
 * to step. step sets the skeleton, fills positions and derivatives, takes each joint's
 * displacement since the previous call and compares joint speeds. Previous positions, the
 * first-call flag and the last choice persist between calls, so each call builds on the one before
 * it.
 */
#include "sdk/motion/stance_tracker.h"

#include <cmath>
#include <cstring>

namespace kinolyt {

namespace {

// Toes and feet count as moving only when their speed is above this.
constexpr double kMovingSpeed = 0.001;  // metres per second

double speedOf(const double (&v)[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

int lowestFootPoint(const double (&heights)[10]) {
  int lowest = 0;
  for (int i = 1; i < 10; ++i) {
    // Strict less-than keeps the earlier index on ties: heights {0.1, 0.05, 0.05, ...} give 1, not
    // 2.
    if (heights[i] < heights[lowest]) lowest = i;
  }
  return lowest;
}

StanceTracker::StanceTracker(const double (&tpose)[kBodyJointCount][3])
    : skeleton_(tpose),
      toeHeight_(tpose[BodyJoint::RightToe][2]),
      footHeight_(tpose[BodyJoint::RightFoot][2]) {}

int32_t StanceTracker::step(const double (&root)[3], const double (&rotations)[kBodyJointCount][4],
                            double frameRate, double (&positions)[kBodyJointCount][3],
                            double (&angular)[kBodyJointCount][3],
                            double (&acceleration)[kBodyJointCount][3],
                            double (&velocity)[kBodyJointCount][3],
                            double (&rawDeltas)[kBodyJointCount][3]) {
  skeleton_.setRotations(rotations);
  // A root that is not finite is no root change: the raw Hips stay where they were.
  if (std::isfinite(root[0]) && std::isfinite(root[1]) && std::isfinite(root[2])) {
    std::memcpy(skeleton_.positions[BodyJoint::Hips], root, sizeof root);
  }
  // Runs only after this frame's rotations and root are both set, so the pose computed from the
  // Hips reflects both inputs.
  skeleton_.forwardFrom(BodyJoint::Hips);
  std::memcpy(positions, skeleton_.positions, sizeof positions);
  updateDerivatives(history_, frameRate, kBodyJointCount, rotations, positions, angular,
                    acceleration, velocity);

  // The first call seeds the previous positions with the current ones, so that frame's raw deltas
  // are all zero.
  if (first_) {
    first_ = false;
    std::memcpy(previousPositions_, positions, sizeof previousPositions_);
  }
  for (int j = 0; j < kBodyJointCount; ++j) {
    for (int c = 0; c < 3; ++c) rawDeltas[j][c] = positions[j][c] - previousPositions_[j][c];
  }

  const double hips = speedOf(velocity[BodyJoint::Hips]);
  const double rightToe = speedOf(velocity[BodyJoint::RightToe]);
  const double leftToe = speedOf(velocity[BodyJoint::LeftToe]);
  const double rightFoot = speedOf(velocity[BodyJoint::RightFoot]);
  const double leftFoot = speedOf(velocity[BodyJoint::LeftFoot]);
  // Both feet are compared with the right foot's T-pose heights.
  const bool airborne = positions[BodyJoint::RightToe][2] > toeHeight_ &&
                        positions[BodyJoint::RightFoot][2] > footHeight_ &&
                        positions[BodyJoint::LeftToe][2] > toeHeight_ &&
                        positions[BodyJoint::LeftFoot][2] > footHeight_ && rightToe > kMovingSpeed &&
                        rightFoot > kMovingSpeed && leftToe > kMovingSpeed && leftFoot > kMovingSpeed;
  int32_t choice;
  // The Hips carry the body when the performer is airborne or when both toes move faster than the
  // Hips; otherwise the slower toe is planted. Example: speeds Hips 0.1, right toe 0.2 and left
  // toe 0.05 fail the both-toes-faster test and pick LeftToe. Equal toe speeds, or NaN speeds that
  // make every comparison false, keep the previous choice.
  if (airborne || (rightToe > hips && leftToe > hips)) {
    choice = StanceChoice::Hips;
  } else if (rightToe < leftToe) {
    choice = StanceChoice::RightToe;
  } else if (leftToe < rightToe) {
    choice = StanceChoice::LeftToe;
  } else {
    choice = previousChoice_;
  }
  previousChoice_ = choice;
  // Saved after the deltas are taken, so the next call measures its deltas from this frame.
  std::memcpy(previousPositions_, positions, sizeof previousPositions_);
  return choice;
}

int32_t StanceTracker::track(const MotionFrame& frame, CalculatedFrame& raw,
                             double (&rawDeltas)[kBodyJointCount][3]) {
  raw.isUpdate = frame.isUpdate;
  raw.frameIndex = frame.frameIndex;
  raw.battery = frame.battery;
  raw.frameRate = frame.frameRate;
  raw.mode = frame.mode;
  std::memcpy(raw.bodyRotation, frame.bodyRotation, sizeof raw.bodyRotation);
  return step(frame.rootPosition, frame.bodyRotation, frame.frameRate, raw.bodyPosition,
              raw.bodyAngularVelocity, raw.bodyAcceleration, raw.bodyVelocity, rawDeltas);
}

int32_t StanceTracker::trackModel(const ModelFrame& frame, CalculatedFramePlus& raw,
                                  double (&rawDeltas)[kBodyJointCount][3]) {
  // The model's Hips body position serves as the root, and its valid flag becomes isUpdate.
  raw.isUpdate = frame.valid;
  raw.frameIndex = frame.frameIndex;
  raw.frameRate = frame.frameRate;
  raw.mode = frame.mode;
  std::memcpy(raw.bodyRotation, frame.bodyRotation, sizeof raw.bodyRotation);
  return step(frame.bodyPosition[BodyJoint::Hips], frame.bodyRotation, frame.frameRate,
              raw.bodyPosition, raw.bodyAngularVelocity, raw.bodyAcceleration, raw.bodyVelocity,
              rawDeltas);
}

}  // namespace kinolyt
