// StanceTracker: follows the raw motion of a performer (the sent root and rotations on the first
// T-pose, unscaled) and decides which point carries the body in the automatic mode: the Hips, the
// right toe or the left toe. A root that is not finite leaves the raw Hips where they were.
#pragma once

#include <cstdint>

#include "sdk/motion/body_skeleton.h"
#include "sdk/motion/derivative_history.h"
#include "sdk/motion/frame_records.h"

namespace kinolyt {

struct StanceChoice {
  enum : int32_t { Hips = 0, RightToe = 1, LeftToe = 2 };
};

// Index of the smallest of ten heights; on ties the lowest index.
int lowestFootPoint(const double (&heights)[10]);

class StanceTracker {
 public:
  StanceTracker() = default;
  // Builds the raw skeleton and takes the toe and foot heights from this T-pose; later T-pose
  // changes of the solver do not reach the tracker.
  explicit StanceTracker(const double (&tpose)[kBodyJointCount][3]);

  // Fills the raw frame's header, body rotations, positions and derivatives and the raw joint
  // displacements since the previous frame, and returns the stance choice.
  int32_t track(const MotionFrame& frame, CalculatedFrame& raw,
                double (&rawDeltas)[kBodyJointCount][3]);
  // The same for a model block: the root is body position 0, the rate the model's frame rate.
  int32_t trackModel(const ModelFrame& frame, CalculatedFramePlus& raw,
                     double (&rawDeltas)[kBodyJointCount][3]);

  const BodySkeleton& rawSkeleton() const { return skeleton_; }
  int32_t previousChoice() const { return previousChoice_; }

 private:
  int32_t step(const double (&root)[3], const double (&rotations)[kBodyJointCount][4],
               double frameRate, double (&positions)[kBodyJointCount][3],
               double (&angular)[kBodyJointCount][3], double (&acceleration)[kBodyJointCount][3],
               double (&velocity)[kBodyJointCount][3], double (&rawDeltas)[kBodyJointCount][3]);

  BodySkeleton skeleton_;
  DerivativeHistory history_;
  double previousPositions_[kBodyJointCount][3]{};
  bool first_ = true;
  double toeHeight_ = 0.0;
  double footHeight_ = 0.0;
  int32_t previousChoice_ = StanceChoice::Hips;
};

}  // namespace kinolyt
