// Running the motion solver on sequences of performer poses, through either input record.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "sdk/motion/motion_calculator.h"
#include "tools/performer/frame_builders.h"
#include "tools/performer/pose.h"
#include "tools/performer/tpose.h"

namespace kinolyt::test {

enum class Path { Frame, Model };

struct Step {
  performer::Pose pose;
  int32_t mode = MotionMode::FollowRoot;
  bool holdAboveFloor = false;  // raw flag of the Hips, or the model's floor clamp
};

inline std::unique_ptr<MotionCalculator> makeCalculator(const performer::Tpose& t) {
  return std::make_unique<MotionCalculator>(t.body, t.right, t.left);
}

// Feeds one step through the processed path and returns the solved body positions.
inline void run(MotionCalculator& calculator, const performer::Tpose& t, const Step& step,
                Path path, int frameIndex, double (&body)[kBodyJointCount][3]) {
  if (path == Path::Frame) {
    performer::FrameSettings s;
    s.mode = step.mode;
    s.frameIndex = frameIndex;
    MotionFrame in = performer::makeMotionFrame(step.pose, s);
    in.rawFlags[BodyJoint::Hips] = step.holdAboveFloor ? 1 : 0;
    CalculatedFrame out;
    clearCalculatedFrame(out);
    calculator.calculate(in, out);
    std::memcpy(body, out.bodyPosition, sizeof body);
  } else {
    performer::ModelSettings s;
    s.mode = step.mode;
    s.frameIndex = frameIndex;
    s.floorClamp = step.holdAboveFloor;
    const ModelFrame in = performer::makeModelFrame(t, step.pose, s);
    CalculatedFramePlus out;
    clearCalculatedFramePlus(out);
    calculator.calculatePlus(in, out);
    std::memcpy(body, out.bodyPosition, sizeof body);
  }
}

// Height of the lowest toe joint or sole point of the solver's body.
inline double lowestPoint(const MotionCalculator& c) {
  const BodySkeleton& s = c.bodySkeleton();
  double lowest = std::min(s.positions[BodyJoint::RightToe][2], s.positions[BodyJoint::LeftToe][2]);
  for (const auto& p : s.solePoints) lowest = std::min(lowest, p[2]);
  return lowest;
}

inline performer::Pose shifted(performer::Pose p, double dx, double dy, double dz) {
  p.root[0] += dx;
  p.root[1] += dy;
  p.root[2] += dz;
  return p;
}

inline performer::Pose turned(performer::Pose p, int joint, performer::Vec3 axis, double angle) {
  performer::store(performer::axisAngle(axis, angle), p.body[joint]);
  return p;
}

}  // namespace kinolyt::test

namespace kinolyt::test {

// Swings a whole leg (thigh and shank) forward by `angle` about +X; the foot stays level.
inline performer::Pose swungLeg(performer::Pose p, FootSide side, double angle) {
  const int upper = side == FootSide::Right ? BodyJoint::RightUpperLeg : BodyJoint::LeftUpperLeg;
  const performer::Quat q = performer::axisAngle({1, 0, 0}, angle);
  performer::store(q, p.body[upper]);
  performer::store(q, p.body[upper + 1]);
  return p;
}

}  // namespace kinolyt::test
