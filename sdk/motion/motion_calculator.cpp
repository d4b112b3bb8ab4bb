/*
 * Turns each incoming frame into joint positions, velocities, accelerations and angular velocities
 * on skeletons built from a T-pose. Each calculate entry point runs either solve or solveAsSent.
 * solve copies the header, lets the stance tracker read the frame, then calls rebuild, moves the
 * Hips or a toe as the mode says, calls keepOnFloor and undoes any T-pose jump. solveAsSent places
 * the Hips at the sent root. Both end in finish, which hangs the hands on the body's wrists and
 * updates the three derivative histories. Root memory, first placement, the re-centre request, the
 * T-pose flag and the last effective mode carry over from frame to frame.
 */
#include "sdk/motion/motion_calculator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "sdk/motion/skeleton_math.h"

namespace kinolyt {

namespace {

// What differs between a single-performer frame and a model block.
const double (&rootOf(const MotionFrame& in))[3] { return in.rootPosition; }
// A model block has no separate root field, so its Hips position stands in as the root for both
// placement and root following.
const double (&rootOf(const ModelFrame& in))[3] { return in.bodyPosition[BodyJoint::Hips]; }

// True when the body may be lifted but never lowered onto the floor.
bool holdsAboveFloor(const MotionFrame& in) { return in.rawFlags[BodyJoint::Hips] == 1; }
// A model block carries its own clamp flag, while a single-performer frame stores the same switch
// in the raw flag slot of the Hips joint.
bool holdsAboveFloor(const ModelFrame& in) { return in.floorClamp == 1; }

// Both frame kinds share this copy of the mode, the joint states and rotations, and the face
// block. Each copy is sized by the output array, so the input arrays must be at least as large.
template <class In, class Out>
void copyJointsAndFace(const In& in, Out& out) {
  out.mode = in.mode;
  std::memcpy(out.bodyState, in.bodyState, sizeof out.bodyState);
  std::memcpy(out.bodyRotation, in.bodyRotation, sizeof out.bodyRotation);
  std::memcpy(out.rightState, in.rightState, sizeof out.rightState);
  std::memcpy(out.rightRotation, in.rightRotation, sizeof out.rightRotation);
  std::memcpy(out.leftState, in.leftState, sizeof out.leftState);
  std::memcpy(out.leftRotation, in.leftRotation, sizeof out.leftRotation);
  out.faceFlagA = in.faceFlagA;
  out.faceFlagB = in.faceFlagB;
  std::memcpy(out.faceValues, in.faceValues, sizeof out.faceValues);
  std::memcpy(out.faceRotations, in.faceRotations, sizeof out.faceRotations);
}

// Fills only the header and copied blocks. Positions and derivatives are written later by finish.
void copyHeader(const MotionFrame& in, CalculatedFrame& out) {
  out.isUpdate = in.isUpdate;
  out.battery = in.battery;
  out.frameRate = in.frameRate;
  out.frameIndex = in.frameIndex;
  copyJointsAndFace(in, out);
}

// The block's valid flag becomes isUpdate. Besides the shared part, this copies presence flags,
// the extra arrays, the part values and both gesture ids.
void copyHeader(const ModelFrame& in, CalculatedFramePlus& out) {
  out.isUpdate = in.valid;
  out.modelId = in.modelId;
  out.frameIndex = in.frameIndex;
  out.frameRate = in.frameRate;
  out.blockValue = in.blockValue;
  out.bodyPresent = in.bodyPresent;
  out.rightPresent = in.rightPresent;
  out.leftPresent = in.leftPresent;
  out.facePresent = in.facePresent;
  copyJointsAndFace(in, out);
  std::memcpy(out.extraFlags, in.extraFlags, sizeof out.extraFlags);
  std::memcpy(out.extraPositions, in.extraPositions, sizeof out.extraPositions);
  std::memcpy(out.extraRotations, in.extraRotations, sizeof out.extraRotations);
  out.bodyPart = in.bodyPart;
  out.rightPart = in.rightPart;
  out.leftPart = in.leftPart;
  out.leftGesture = in.leftGesture;
  out.rightGesture = in.rightGesture;
}

void copy3(const double (&from)[3], double (&to)[3]) { std::memcpy(to, from, sizeof to); }

// False as soon as any component is NaN or infinite; this is the single test that decides whether
// a root or delta is used.
bool isFinite3(const double (&v)[3]) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// Static zero T-poses are built once and shared by every default instance; the floor height then
// starts at 0.
MotionCalculator::MotionCalculator() {
  static constexpr BodyTpose kZeroBody{};
  static constexpr HandTpose kZeroHand{};
  init(kZeroBody, kZeroHand, kZeroHand);
}

MotionCalculator::MotionCalculator(const BodyTpose& body, const HandTpose& right,
                                   const HandTpose& left) {
  init(body, right, left);
}

// Clearing previousRootSet_ and firstPlaced_ makes the first usable root after init both seed the
// root memory and place the Hips absolutely.
void MotionCalculator::init(const BodyTpose& body, const HandTpose& right, const HandTpose& left) {
  clearCalculatedFrame(rawFrame_);
  clearCalculatedFramePlus(rawModelFrame_);
  std::memset(rawDeltas_, 0, sizeof rawDeltas_);
  stanceChoice_ = StanceChoice::Hips;
  stanceUsed_ = false;
  bodyHistory_ = DerivativeHistory{};
  rightHistory_ = DerivativeHistory{};
  leftHistory_ = DerivativeHistory{};
  previousEffectiveMode_ = 0;
  scale_ = 1.0;
  std::memset(previousRoot_, 0, sizeof previousRoot_);
  previousRootSet_ = false;
  recentreRequest_ = false;
  firstPlaced_ = false;
  tposeReplaced_ = false;
  std::memcpy(bodyTpose_, body, sizeof bodyTpose_);
  std::memcpy(rightTpose_, right, sizeof rightTpose_);
  std::memcpy(leftTpose_, left, sizeof leftTpose_);
  // Index 2 is the height axis throughout, as keepOnFloor also reads [2]; the right toe's T-pose
  // height becomes the floor.
  floorHeight_ = body[BodyJoint::RightToe][2];
  body_ = BodySkeleton(body);
  right_ = HandSkeleton(right);
  left_ = HandSkeleton(left);
  tracker_ = StanceTracker(body);
}

// Only stores the new T-poses and sets the flag. The skeletons take them at the next rebuild, and
// only solve clears the flag, after it has moved the body back.
void MotionCalculator::setTpose(const BodyTpose& body, const HandTpose& right,
                                const HandTpose& left) {
  std::memcpy(bodyTpose_, body, sizeof bodyTpose_);
  std::memcpy(rightTpose_, right, sizeof rightTpose_);
  std::memcpy(leftTpose_, left, sizeof leftTpose_);
  floorHeight_ = body[BodyJoint::RightToe][2];
  tposeReplaced_ = true;
}

void MotionCalculator::rebuild(const double (&bodyRotations)[kBodyJointCount][4],
                               const double (&rightRotations)[kHandJointCount][4],
                               const double (&leftRotations)[kHandJointCount][4]) {
  if (tposeReplaced_) {
    body_.setTpose(bodyTpose_);
    right_.setTpose(rightTpose_);
    left_.setTpose(leftTpose_);
  }
  // Moves the whole body so that the Hips return to their T-pose position. Example: T-pose Hips
  // (0, 0, 0.9) and current Hips (2, 1, 0.9) give an offset of (-2, -1, 0).
  if (recentreRequest_) {
    recentreRequest_ = false;
    double offset[3];
    skeleton_math::subtract(body_.tpose[BodyJoint::Hips], body_.positions[BodyJoint::Hips], offset);
    body_.translate(offset);
  }
  body_.setRotations(bodyRotations);
  right_.setRotations(rightRotations);
  left_.setRotations(leftRotations);
}

// Collects the heights of each foot's toe and sole points and computes the lift that puts the
// lowest of them at floorHeight_. Example: floor 0.05 and lowest point 0.02 give a lift of +0.03.
void MotionCalculator::keepOnFloor(int32_t effectiveMode, bool holdAboveFloor) {
  double right[10], left[10];
  right[0] = body_.positions[BodyJoint::RightToe][2];
  left[0] = body_.positions[BodyJoint::LeftToe][2];
  for (int k = 0; k < kSolePointsPerFoot; ++k) {
    right[k + 1] = body_.solePoints[k][2];
    left[k + 1] = body_.solePoints[kSolePointsPerFoot + k][2];
  }
  const double lowest = std::min(right[lowestFootPoint(right)], left[lowestFootPoint(left)]);
  double lift[3] = {0.0, 0.0, floorHeight_ - lowest};
  // Mode 2 never arrives here as 2, because solve passes the substituted mode 3 or 4. A toe chosen
  // by the automatic stance also snaps to the floor.
  if (effectiveMode == MotionMode::RightToePlanted || effectiveMode == MotionMode::LeftToePlanted ||
      stanceUsed_) {
    // The lowest sole point lands on the floor; only lifted while the hold is set.
    if (holdAboveFloor && lift[2] < 0.0) lift[2] = 0.0;
    body_.translate(lift);
  } else if (effectiveMode == MotionMode::Automatic || effectiveMode == MotionMode::FollowRoot ||
             effectiveMode == MotionMode::FollowRoot8 || effectiveMode == MotionMode::FollowRoot9) {
    // A foot below the floor is lifted; a body above it stays in the air.
    if (lift[2] > 0.0) body_.translate(lift);
  }
}

// The hand roots are set to the body's wrist joints before hand kinematics run, so the hands
// follow the body. Derivatives read the rotations that copyHeader already placed in out.
template <class Out>
void MotionCalculator::finish(double frameRate, Out& out) {
  copy3(body_.positions[kRightHandBodyJoint], right_.positions[HandJoint::Hand]);
  copy3(body_.positions[kLeftHandBodyJoint], left_.positions[HandJoint::Hand]);
  right_.forward();
  left_.forward();
  std::memcpy(out.bodyPosition, body_.positions, sizeof out.bodyPosition);
  std::memcpy(out.rightPosition, right_.positions, sizeof out.rightPosition);
  std::memcpy(out.leftPosition, left_.positions, sizeof out.leftPosition);
  updateDerivatives(bodyHistory_, frameRate, kBodyJointCount, out.bodyRotation, out.bodyPosition,
                    out.bodyAngularVelocity, out.bodyAcceleration, out.bodyVelocity);
  updateDerivatives(rightHistory_, frameRate, kHandJointCount, out.rightRotation,
                    out.rightPosition, out.rightAngularVelocity, out.rightAcceleration,
                    out.rightVelocity);
  updateDerivatives(leftHistory_, frameRate, kHandJointCount, out.leftRotation, out.leftPosition,
                    out.leftAngularVelocity, out.leftAcceleration, out.leftVelocity);
}

template <class In, class Out>
void MotionCalculator::solve(const In& in, Out& out) {
  // Reset on every frame; only the automatic toe branch below sets it again.
  stanceUsed_ = false;
  // The tracker reads every processed frame and fills the raw frame and rawDeltas_, even when the
  // mode ignores its stance choice.
  if constexpr (std::is_same_v<In, MotionFrame>) {
    stanceChoice_ = tracker_.track(in, rawFrame_, rawDeltas_);
  } else {
    stanceChoice_ = tracker_.trackModel(in, rawModelFrame_, rawDeltas_);
  }
  copyHeader(in, out);

  // A root that is not finite (a faulty or spoofed sender) is no root change: it moves nothing,
  // places nothing and is never remembered, so the next good frame goes on from the last good one.
  const double(&root)[3] = rootOf(in);
  const bool rootUsable = isFinite3(root);
  // Seeding from the first usable root makes the first follow-root delta zero.
  if (!previousRootSet_ && rootUsable) {
    copy3(root, previousRoot_);
    previousRootSet_ = true;
  }
  // A sender re-centres its performer by sending a root of exactly (0, 0).
  if (root[0] == 0.0 && root[1] == 0.0) recentreRequest_ = true;

  // Captured before rebuild so the Hips can be put back after a T-pose change. A first placement
  // below overwrites it with the placed Hips.
  double anchor[3] = {0.0, 0.0, 0.0};
  if (tposeReplaced_) copy3(body_.positions[BodyJoint::Hips], anchor);
  rebuild(in.bodyRotation, in.rightRotation, in.leftRotation);
  // The first usable root places the Hips absolutely. Example: root (1, 2, 0.9) at scale 1.1 puts
  // the Hips at (1.1, 2.2, 0.99).
  if (!firstPlaced_ && rootUsable) {
    firstPlaced_ = true;
    for (int c = 0; c < 3; ++c) body_.positions[BodyJoint::Hips][c] = root[c] * scale_;
    copy3(body_.positions[BodyJoint::Hips], anchor);
  }

  int32_t effective = in.mode;
  switch (in.mode) {
    case MotionMode::Automatic:
      // The chosen toe moves by its scaled raw delta, and the rest of the body is rebuilt outward
      // from that toe.
      if (stanceChoice_ == StanceChoice::RightToe || stanceChoice_ == StanceChoice::LeftToe) {
        const bool right = stanceChoice_ == StanceChoice::RightToe;
        const int toe = right ? BodyJoint::RightToe : BodyJoint::LeftToe;
        stanceUsed_ = true;
        for (int c = 0; c < 3; ++c) body_.positions[toe][c] += rawDeltas_[toe][c] * scale_;
        body_.forwardFromToe(right ? FootSide::Right : FootSide::Left);
      } else {
        if (isFinite3(rawDeltas_[BodyJoint::Hips])) {
          for (int c = 0; c < 3; ++c) {
            body_.positions[BodyJoint::Hips][c] += rawDeltas_[BodyJoint::Hips][c] * scale_;
          }
        }
        body_.forwardFrom(BodyJoint::Hips);
      }
      break;
    // The Hips move by the scaled change of the root since the last good frame. Example: the root
    // goes from (1, 0, 0.9) to (1.2, 0, 0.9) at scale 2, so the Hips move 0.4 in x.
    case MotionMode::FollowRoot:
    case MotionMode::FollowRoot8:
    case MotionMode::FollowRoot9:
      if (rootUsable) {
        for (int c = 0; c < 3; ++c) {
          body_.positions[BodyJoint::Hips][c] += (root[c] - previousRoot_[c]) * scale_;
        }
      }
      body_.forwardFrom(BodyJoint::Hips);
      break;
    // Because the substituted mode is remembered, a run of mode-2 frames keeps the same foot.
    // After init the previous mode is 0, so the right foot is chosen.
    case MotionMode::KeepPlantedFoot:
      if (previousEffectiveMode_ == MotionMode::LeftToePlanted) {
        effective = MotionMode::LeftToePlanted;
        body_.forwardFromToe(FootSide::Left);
      } else {
        effective = MotionMode::RightToePlanted;
        body_.forwardFromToe(FootSide::Right);
      }
      break;
    case MotionMode::RightToePlanted:
      body_.forwardFromToe(FootSide::Right);
      break;
    case MotionMode::LeftToePlanted:
      body_.forwardFromToe(FootSide::Left);
      break;
    default:
      // An unknown mode leaves the body where the previous frame put it.
      break;
  }

  keepOnFloor(effective, holdsAboveFloor(in));

  // back equals anchor minus the new Hips. In automatic mode the height part is dropped so the
  // floor result from keepOnFloor stands.
  if (tposeReplaced_) {
    // Bring the rebuilt body back to where it stood (horizontally only in mode 0).
    tposeReplaced_ = false;
    double back[3];
    skeleton_math::subtract(anchor, body_.positions[BodyJoint::Hips], back);
    if (effective == MotionMode::Automatic) back[2] = 0.0;
    body_.translate(back);
  }
  // Only a finite root is remembered, so a bad frame leaves the memory at the last good root.
  if (rootUsable) copy3(root, previousRoot_);
  previousEffectiveMode_ = effective;
  // out.frameRate was copied from the frame by copyHeader.
  finish(out.frameRate, out);
}

// Has no stance, scale, floor or root memory. It does not clear tposeReplaced_, but it does
// consume a pending re-centre in rebuild. It also shares the derivative histories with solve.
template <class In, class Out>
void MotionCalculator::solveAsSent(const In& in, Out& out) {
  copyHeader(in, out);
  rebuild(in.bodyRotation, in.rightRotation, in.leftRotation);
  forwardKinematicsFromRoot(body_, rootOf(in), in.bodyRotation, body_.positions);
  finish(out.frameRate, out);
}

// All four entry points return true unconditionally.
bool MotionCalculator::calculate(const MotionFrame& in, CalculatedFrame& out) {
  solve(in, out);
  return true;
}

bool MotionCalculator::calculateOriginal(const MotionFrame& in, CalculatedFrame& out) {
  solveAsSent(in, out);
  return true;
}

bool MotionCalculator::calculatePlus(const ModelFrame& in, CalculatedFramePlus& out) {
  solve(in, out);
  return true;
}

bool MotionCalculator::calculatePlusOriginal(const ModelFrame& in, CalculatedFramePlus& out) {
  solveAsSent(in, out);
  return true;
}

}  // namespace kinolyt
