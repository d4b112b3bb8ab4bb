// Motion frame records built from performer poses, for every MotionMode.
//
// The builders fill every field a sender fills; fields the records leave to the solver stay as
// the caller's cleared record had them. Face values follow a deterministic pattern of the frame
// index so that copies can be checked; face rotations are identities.
#pragma once

#include <cstdint>
#include <vector>

#include "sdk/motion/frame_records.h"
#include "sdk/motion/motion_mode.h"
#include "tools/performer/pose.h"
#include "tools/performer/tpose.h"
#include "tools/performer/walk_cycle.h"

namespace kinolyt::performer {

// The modes the solver distinguishes, and one it does not know (which keeps the previous body).
inline constexpr int32_t kKnownMotionModes[] = {0, 1, 2, 3, 4, 8, 9};
inline constexpr int32_t kUnknownMotionMode = 5;

struct FrameSettings {
  int32_t mode = MotionMode::FollowRoot;
  double frameRate = 60.0;
  int32_t frameIndex = 0;
  double battery = 1.0;
  int32_t jointState = 0;    // written to every joint's state value
  bool rawReadings = false;  // set every raw flag and fill plausible raw inertial readings
};

// A MotionFrame (is update = 1) carrying the pose's rotations and root.
void buildMotionFrame(const Pose& pose, const FrameSettings& settings, MotionFrame& out);
MotionFrame makeMotionFrame(const Pose& pose, const FrameSettings& settings = {});

struct ModelSettings {
  int32_t modelId = 0;
  int32_t mode = MotionMode::FollowRoot;
  int32_t frameRate = 60;
  int32_t frameIndex = 0;
  int32_t blockValue = 0;
  bool floorClamp = false;   // the model's floor clamp field (1 forbids lowering onto the floor)
  int32_t rightGesture = 0;
  int32_t leftGesture = 0;
  int32_t jointState = 0;
};

// A ModelFrame (valid, all four parts present) carrying the T-pose, the pose's rotations and the
// joint positions of the pose (computed here; body position 0 is the root). The part transforms
// hold the Hips and the two hand joints; the three extra points hold the Head and the hands.
void buildModelFrame(const Tpose& tpose, const Pose& pose, const ModelSettings& settings,
                     ModelFrame& out);
ModelFrame makeModelFrame(const Tpose& tpose, const Pose& pose, const ModelSettings& settings = {});

// `count` frames of the walk starting at walk frame `first`; frame k gets frame index first + k
// and the walk's frame rate (`settings.frameIndex` and `settings.frameRate` are ignored).
std::vector<MotionFrame> walkFrames(const WalkCycle& walk, int first, int count,
                                    const FrameSettings& settings = {});
std::vector<ModelFrame> walkModelFrames(const WalkCycle& walk, int first, int count,
                                        const ModelSettings& settings = {});

// The face block the builders write for a frame index.
void fillFace(int32_t frameIndex, uint8_t& flagA, uint8_t& flagB,
              int32_t (&values)[kFaceValueCount], double (&rotations)[kFaceRotationValueCount]);

}  // namespace kinolyt::performer
