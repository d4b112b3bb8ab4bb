// MotionCalculator: turns the frames of one performer (or of one model of a multi-model stream)
// into joint positions and derivatives on the skeleton of its T-pose.
//
// Two paths, one per instance as the owners use them:
//   calculate / calculatePlus                  the processed path: the root moves as the frame's
//                                              MotionMode says (following the sent root scaled by
//                                              scale(), or planting a toe), the feet are kept on
//                                              the floor, the body survives T-pose changes;
//   calculateOriginal / calculatePlusOriginal  the as-sent path: the Hips sit exactly at the sent
//                                              root; no mode, stance, floor or scale handling.
// Both write positions, rotations, velocity (m/s), acceleration (m/s^2) and angular velocity
// (rad/s in the joint's own frame) of all 63 joints, plus the copied header, states and face
// block. calculate and calculateOriginal leave the two gesture ids of the output untouched (the
// owner fills them); the Plus paths copy them from the model block.
//
// Derivatives are differences over the frame period 1 / frame rate, where the frame rate is the
// frame's own (MotionFrame::frameRate, ModelFrame::frameRate); a rate that is not above 0 counts
// as 60 frames per second. The first frame of an instance gives zero derivatives.
//
// A frame whose root is not finite (NaN or infinite, from a faulty or spoofed sender) is a frame
// without root change on the processed path: its root moves, places and is remembered nowhere, so
// the state stays finite and the next good frame continues from the last good one.
//
// An instance holds all its state by value, does not allocate per frame and is used by one thread.
#pragma once

#include <cstdint>

#include "sdk/motion/body_skeleton.h"
#include "sdk/motion/derivative_history.h"
#include "sdk/motion/frame_records.h"
#include "sdk/motion/hand_skeleton.h"
#include "sdk/motion/motion_mode.h"
#include "sdk/motion/stance_tracker.h"

namespace kinolyt {

class MotionCalculator {
 public:
  using BodyTpose = double[kBodyJointCount][3];
  using HandTpose = double[kHandJointCount][3];

  // An instance on an all-zero T-pose; call init before the first frame.
  MotionCalculator();
  MotionCalculator(const BodyTpose& body, const HandTpose& right, const HandTpose& left);

  // Starts over on these T-poses: clears every field and both internal frames, scale 1.0, floor
  // height = body RightToe z, builds the skeletons and the stance tracker (which keeps this
  // T-pose for good).
  void init(const BodyTpose& body, const HandTpose& right, const HandTpose& left);

  // Adopts another T-pose from the next frame on: the skeletons are rebuilt and the body is moved
  // back so that its Hips stay where they were (horizontally only in mode 0). The floor height
  // becomes the new RightToe z. Owners then set the scale to the ratio of the new T-pose's
  // Hips-to-RightToe height to the source's.
  void setTpose(const BodyTpose& body, const HandTpose& right, const HandTpose& left);

  // Multiplier of every root displacement of the processed path; 1.0 after init.
  double scale() const { return scale_; }
  void setScale(double scale) { scale_ = scale; }

  bool calculate(const MotionFrame& in, CalculatedFrame& out);
  bool calculateOriginal(const MotionFrame& in, CalculatedFrame& out);
  bool calculatePlus(const ModelFrame& in, CalculatedFramePlus& out);
  bool calculatePlusOriginal(const ModelFrame& in, CalculatedFramePlus& out);

  // State, for owners and tests.
  const BodySkeleton& bodySkeleton() const { return body_; }
  const HandSkeleton& rightHandSkeleton() const { return right_; }
  const HandSkeleton& leftHandSkeleton() const { return left_; }
  const StanceTracker& stanceTracker() const { return tracker_; }
  const CalculatedFrame& rawFrame() const { return rawFrame_; }
  const CalculatedFramePlus& rawModelFrame() const { return rawModelFrame_; }
  const double (&rawDeltas() const)[kBodyJointCount][3] { return rawDeltas_; }
  int32_t stanceChoice() const { return stanceChoice_; }
  bool stanceUsed() const { return stanceUsed_; }
  int32_t previousEffectiveMode() const { return previousEffectiveMode_; }
  double floorHeight() const { return floorHeight_; }

 private:
  template <class In, class Out>
  void solve(const In& in, Out& out);
  template <class In, class Out>
  void solveAsSent(const In& in, Out& out);
  void rebuild(const double (&bodyRotations)[kBodyJointCount][4],
               const double (&rightRotations)[kHandJointCount][4],
               const double (&leftRotations)[kHandJointCount][4]);
  void keepOnFloor(int32_t effectiveMode, bool holdAboveFloor);
  template <class Out>
  void finish(double frameRate, Out& out);

  StanceTracker tracker_;
  CalculatedFrame rawFrame_;
  CalculatedFramePlus rawModelFrame_;
  double rawDeltas_[kBodyJointCount][3];
  int32_t stanceChoice_;
  bool stanceUsed_;
  BodySkeleton body_;
  HandSkeleton right_;
  HandSkeleton left_;
  DerivativeHistory bodyHistory_;
  DerivativeHistory rightHistory_;
  DerivativeHistory leftHistory_;
  int32_t previousEffectiveMode_;
  double scale_;
  double previousRoot_[3];
  bool previousRootSet_;
  bool recentreRequest_;
  bool firstPlaced_;
  bool tposeReplaced_;
  double bodyTpose_[kBodyJointCount][3];
  double rightTpose_[kHandJointCount][3];
  double leftTpose_[kHandJointCount][3];
  double floorHeight_;
};

}  // namespace kinolyt
