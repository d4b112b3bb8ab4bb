// Where the simulated performers come from: a PerformerSource gives each model's T-pose and its
// pose at any frame. The default source walks the synthetic performers of tools/performer; any
// other motion plugs in by implementing the interface.
#pragma once

#include <memory>

#include "tools/capture_simulator/sim_records.h"

namespace kinolyt::sim {

class PerformerSource {
 public:
  virtual ~PerformerSource() = default;
  // T-pose of model `model` (0 in a single-model stream).
  virtual SimTpose tpose(int model) const = 0;
  // Root position and global joint rotations of `model` at frame `frame`.
  virtual SimPose pose(int model, int frame) const = 0;
  // Joint positions of `model` at frame `frame` (multi-model blocks carry them).
  virtual SimTpose positions(int model, int frame) const = 0;
};

// Performers walking straight ahead at `frameRate` frames per second: model m is 1.75 - 0.04 m
// tall, starts 1.2 m to the side of model m - 1 and walks at its own heading.
std::unique_ptr<PerformerSource> makeWalkingPerformers(double frameRate);

// What the simulator sends for a frame of a performer.
struct FrameContent {
  int frameRate = 60;
  uint8_t mode = 1;            // MotionMode sent with every frame
  uint8_t jointState = 1;      // state byte of every joint
  bool rawReadings = false;    // protocol 0: raw readings on every body joint
};

// The gesture (0..16 of tools/gesture_poses) that model `model`'s right or left hand holds at
// frame `frame`: each hand holds a gesture for kFramesPerGesture frames, the left hand five
// gestures ahead of the right. Multi-model blocks carry these ids; the gesturing performers
// (gesturing_performer.h) shape their hands after them.
inline constexpr int kFramesPerGesture = 120;
inline int heldGesture(int model, int frame, bool leftHand) {
  return (frame / kFramesPerGesture + model + (leftHand ? 5 : 0)) % 17;
}

// A single-model frame of model 0: pose, a battery that drains slowly, a face that moves with the
// frame index (weights 0..100, further values 0..255; protocol 1 sends weights as wire bytes).
SingleFrame makeSingleFrame(const PerformerSource& source, int frame, const FrameContent& content);
// The model block of `model` (model id = model) with every section present.
ModelBlock makeModelBlock(const PerformerSource& source, int model, int frame, const FrameContent& content);

}  // namespace kinolyt::sim
