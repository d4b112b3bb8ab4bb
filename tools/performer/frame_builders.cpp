/*
 * Fills the fixed-layout MotionFrame and ModelFrame records from a pose and settings. The build
 * functions write only the fields they set, so callers clear the frame first, as the make and walk
 * helpers do. fillFace gives both kinds the same synthetic face data, derived only from the frame
 * index. walkFrames and walkModelFrames run a WalkCycle over a range of frame indices, taking the
 * frame rate from the walk and each frame's pose from its index.
 */
#include "tools/performer/frame_builders.h"

#include <cmath>
#include <cstring>

namespace kinolyt::performer {

// The copies are sized by the frame fields, so the performer's body and hand counts must equal the
// joint counts of the poses.
static_assert(kBody == kBodyJointCount && kHand == kHandJointCount);

void fillFace(int32_t frameIndex, uint8_t& flagA, uint8_t& flagB,
              int32_t (&values)[kFaceValueCount], double (&rotations)[kFaceRotationValueCount]) {
  flagA = 1;
  flagB = 1;
  const int32_t f = frameIndex < 0 ? 0 : frameIndex;
  // Values are (7i + 3f) mod 101, so always 0..100, and a negative frame index counts as 0.
  // Example: i = 2 at frame 5 gives 29.
  for (int i = 0; i < kFaceValueCount; ++i) values[i] = (i * 7 + f * 3) % 101;
  // Every group of four values starts with 1 and is otherwise 0.
  for (int i = 0; i < kFaceRotationValueCount; ++i) rotations[i] = i % 4 == 0 ? 1.0 : 0.0;
}

void buildMotionFrame(const Pose& pose, const FrameSettings& s, MotionFrame& out) {
  out.isUpdate = 1;
  out.frameIndex = s.frameIndex;
  out.battery = s.battery;
  out.frameRate = s.frameRate;
  out.mode = s.mode;
  std::memcpy(out.rootPosition, pose.root, sizeof out.rootPosition);
  std::memcpy(out.bodyRotation, pose.body, sizeof out.bodyRotation);
  std::memcpy(out.rightRotation, pose.right, sizeof out.rightRotation);
  std::memcpy(out.leftRotation, pose.left, sizeof out.leftRotation);
  for (auto& v : out.bodyState) v = s.jointState;
  for (auto& v : out.rightState) v = s.jointState;
  for (auto& v : out.leftState) v = s.jointState;
  fillFace(s.frameIndex, out.faceFlagA, out.faceFlagB, out.faceValues, out.faceRotations);
  for (int j = 0; j < kBodyJointCount; ++j) {
    out.rawFlags[j] = s.rawReadings ? 1 : 0;
    // Readings are zeroed for every body joint even when disabled, so a frame with flags 0 carries
    // only zeros.
    for (int k = 0; k < kRawReadingCount; ++k) out.rawReadings[j][k] = 0.0;
    if (s.rawReadings) {
      // Gravity seen by a still sensor, no turn rate, and a plausible magnetic field.
      out.rawReadings[j][2] = 9.81;
      out.rawReadings[j][6] = 0.25;
      out.rawReadings[j][8] = -0.40;
    }
  }
}

MotionFrame makeMotionFrame(const Pose& pose, const FrameSettings& settings) {
  MotionFrame f;
  clearMotionFrame(f);
  buildMotionFrame(pose, settings, f);
  return f;
}

namespace {

void setPart(PartTransform& part, const double position[3], const double rotation[4]) {
  part.flag = 1;
  std::memcpy(part.position, position, sizeof part.position);
  std::memcpy(part.rotation, rotation, sizeof part.rotation);
}

}  // namespace

void buildModelFrame(const Tpose& tpose, const Pose& pose, const ModelSettings& s,
                     ModelFrame& out) {
  // Positions come from the T-pose and pose through jointPositions; rotations are copied from the
  // pose as given.
  const PosePositions x = jointPositions(tpose, pose);
  out.valid = 1;
  out.modelId = s.modelId;
  out.frameIndex = s.frameIndex;
  out.frameRate = s.frameRate;
  out.blockValue = s.blockValue;
  out.bodyPresent = out.rightPresent = out.leftPresent = out.facePresent = 1;
  out.mode = s.mode;
  out.floorClamp = s.floorClamp ? 1 : 0;
  for (auto& v : out.bodyState) v = s.jointState;
  for (auto& v : out.rightState) v = s.jointState;
  for (auto& v : out.leftState) v = s.jointState;
  std::memcpy(out.bodyTpose, tpose.body, sizeof out.bodyTpose);
  std::memcpy(out.rightTpose, tpose.right, sizeof out.rightTpose);
  std::memcpy(out.leftTpose, tpose.left, sizeof out.leftTpose);
  std::memcpy(out.bodyPosition, x.body, sizeof out.bodyPosition);
  std::memcpy(out.rightPosition, x.right, sizeof out.rightPosition);
  std::memcpy(out.leftPosition, x.left, sizeof out.leftPosition);
  std::memcpy(out.bodyRotation, pose.body, sizeof out.bodyRotation);
  std::memcpy(out.rightRotation, pose.right, sizeof out.rightRotation);
  std::memcpy(out.leftRotation, pose.left, sizeof out.leftRotation);
  // Extra points are the Head and both hands, each with its body position and rotation.
  const int extras[kExtraPointCount] = {BodyJoint::Head, BodyJoint::RightHand, BodyJoint::LeftHand};
  for (int e = 0; e < kExtraPointCount; ++e) {
    out.extraFlags[e] = 1;
    std::memcpy(out.extraPositions[e], x.body[extras[e]], sizeof out.extraPositions[e]);
    std::memcpy(out.extraRotations[e], pose.body[extras[e]], sizeof out.extraRotations[e]);
  }
  // The body part sits at the Hips and each hand part at its hand joint 0.
  setPart(out.bodyPart, x.body[BodyJoint::Hips], pose.body[BodyJoint::Hips]);
  setPart(out.rightPart, x.right[0], pose.right[0]);
  setPart(out.leftPart, x.left[0], pose.left[0]);
  out.rightGesture = s.rightGesture;
  out.leftGesture = s.leftGesture;
  fillFace(s.frameIndex, out.faceFlagA, out.faceFlagB, out.faceValues, out.faceRotations);
}

ModelFrame makeModelFrame(const Tpose& tpose, const Pose& pose, const ModelSettings& settings) {
  ModelFrame f;
  clearModelFrame(f);
  buildModelFrame(tpose, pose, settings, f);
  return f;
}

std::vector<MotionFrame> walkFrames(const WalkCycle& walk, int first, int count,
                                    const FrameSettings& settings) {
  // A negative count gives an empty vector.
  std::vector<MotionFrame> frames(count > 0 ? count : 0);
  FrameSettings s = settings;
  s.frameRate = walk.frameRate();
  Pose pose;
  for (int k = 0; k < count; ++k) {
    s.frameIndex = first + k;
    // The frame index and the sampled pose use the same index, first + k.
    walk.pose(first + k, pose);
    clearMotionFrame(frames[k]);
    buildMotionFrame(pose, s, frames[k]);
  }
  return frames;
}

std::vector<ModelFrame> walkModelFrames(const WalkCycle& walk, int first, int count,
                                        const ModelSettings& settings) {
  std::vector<ModelFrame> frames(count > 0 ? count : 0);
  ModelSettings s = settings;
  // Model frames carry an integer rate, rounded to nearest: a walk at 29.97 fps gives 30.
  s.frameRate = static_cast<int32_t>(std::lround(walk.frameRate()));
  Pose pose;
  for (int k = 0; k < count; ++k) {
    s.frameIndex = first + k;
    walk.pose(first + k, pose);
    clearModelFrame(frames[k]);
    // Every model frame also carries the walk's T-pose.
    buildModelFrame(walk.tpose(), pose, s, frames[k]);
  }
  return frames;
}

}  // namespace kinolyt::performer
