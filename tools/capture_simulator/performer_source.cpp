/*
 * Supplies the default walking performers and turns any PerformerSource into the records the frame
 * builders send. WalkingPerformers builds one WalkCycle per model on first use and answers T-pose,
 * pose and positions from it. makeSingleFrame fills a model-0 frame from pose(). makeModelBlock
 * combines one model's tpose(), pose() and positions() with the gesture ids from heldGesture.
 */
#include "tools/capture_simulator/performer_source.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include "tools/performer/pose.h"
#include "tools/performer/tpose.h"
#include "tools/performer/walk_cycle.h"

namespace kinolyt::sim {
namespace {

static_assert(performer::kBody == kBodyJoints && performer::kHand == kHandJoints);

SimTpose toSim(const performer::Tpose& t) {
  SimTpose out;
  std::memcpy(out.body, t.body, sizeof out.body);
  std::memcpy(out.right, t.right, sizeof out.right);
  std::memcpy(out.left, t.left, sizeof out.left);
  return out;
}

class WalkingPerformers final : public PerformerSource {
 public:
  // Non-positive rates fall back to 60 frames per second.
  explicit WalkingPerformers(double frameRate) : frameRate_(frameRate > 0 ? frameRate : 60.0) {}

  SimTpose tpose(int model) const override { return toSim(walk(model).tpose()); }

  SimPose pose(int model, int frame) const override {
    const performer::Pose p = walk(model).pose(frame);
    SimPose out;
    std::memcpy(out.root, p.root, sizeof out.root);
    std::memcpy(out.body, p.body, sizeof out.body);
    std::memcpy(out.right, p.right, sizeof out.right);
    std::memcpy(out.left, p.left, sizeof out.left);
    return out;
  }

  SimTpose positions(int model, int frame) const override {
    const performer::WalkCycle& w = walk(model);
    const performer::PosePositions x = performer::jointPositions(w.tpose(), w.pose(frame));
    SimTpose out;
    std::memcpy(out.body, x.body, sizeof out.body);
    std::memcpy(out.right, x.right, sizeof out.right);
    std::memcpy(out.left, x.left, sizeof out.left);
    return out;
  }

 private:
  // Builds missing cycles up to `model` in index order under the mutex, so concurrent const calls
  // are serialised. Storing unique_ptr keeps returned references valid while the vector grows.
  // Negative models read model 0.
  const performer::WalkCycle& walk(int model) const {
    if (model < 0) model = 0;
    std::lock_guard lock(mutex_);
    while (static_cast<int>(walks_.size()) <= model) {
      const int m = static_cast<int>(walks_.size());
      performer::WalkSettings settings;
      settings.frameRate = frameRate_;
      // Model 2, for example, walks at heading 0.6 rad with a T-pose built from 1.67 and 2.4.
      settings.headingRadians = 0.3 * m;
      walks_.push_back(std::make_unique<performer::WalkCycle>(performer::makeTpose(1.75 - 0.04 * m, 1.2 * m, 0.0),
                                                              settings));
    }
    return *walks_[model];
  }

  double frameRate_;
  mutable std::mutex mutex_;
  mutable std::vector<std::unique_ptr<performer::WalkCycle>> walks_;
};

uint8_t faceValue(int index, int frame, int limit) {
  // The result lies in 0..limit; index 3 at frame 10 with limit 100 gives (39 + 20) % 101 = 59.
  return static_cast<uint8_t>((index * 13 + frame * 2) % (limit + 1));
}

}  // namespace

std::unique_ptr<PerformerSource> makeWalkingPerformers(double frameRate) {
  return std::make_unique<WalkingPerformers>(frameRate);
}

SingleFrame makeSingleFrame(const PerformerSource& source, int frame, const FrameContent& content) {
  const SimPose pose = source.pose(0, frame);
  SingleFrame f;
  f.update = 1;
  f.frameIndex = frame;
  // Battery drops 0.01 every 600 frames and wraps after 100 steps: frame 1800 gives 0.97, and
  // frame 60000 gives 1.0 again.
  f.battery = 1.0 - 0.01 * ((frame / 600) % 100);
  f.frameRate = content.frameRate;
  f.mode = content.mode;
  std::memcpy(f.root, pose.root, sizeof f.root);
  std::memcpy(f.body, pose.body, sizeof f.body);
  std::memcpy(f.right, pose.right, sizeof f.right);
  std::memcpy(f.left, pose.left, sizeof f.left);
  std::memset(f.bodyState, content.jointState, sizeof f.bodyState);
  std::memset(f.rightState, content.jointState, sizeof f.rightState);
  std::memset(f.leftState, content.jointState, sizeof f.leftState);
  if (content.rawReadings) {
    // All 23 body bits are set, so protocol 0 sends readings for every joint.
    f.rawMask = 0x7FFFFF;
    for (SimRawReading& r : f.raw) {
      r.acceleration[2] = 9.81;
      r.angularRate[0] = 0.1 * std::sin(frame * 0.05);
      r.magnetic[0] = 0.25;
      r.magnetic[2] = -0.40;
    }
  }
  f.faceFlagA = 1;
  f.faceFlagB = 1;
  // The 52 weights stay in 0..100; the other 26 values use 0..255.
  for (int i = 0; i < kFaceValues; ++i) f.face[i] = faceValue(i, frame, i < kFaceWeights ? 100 : 255);
  return f;
}

ModelBlock makeModelBlock(const PerformerSource& source, int model, int frame, const FrameContent& content) {
  const SimTpose tpose = source.tpose(model);
  const SimPose pose = source.pose(model, frame);
  const SimTpose at = source.positions(model, frame);
  ModelBlock b;
  b.valid = 1;
  b.modelId = model;
  b.frameIndex = frame;
  b.frameRate = content.frameRate;
  // Model 2, for example, gets 2007.
  b.blockValue = model * 1000 + 7;
  b.mode = content.mode;
  b.floorClamp = 0;
  for (int32_t& s : b.bodyState) s = content.jointState;
  for (int32_t& s : b.rightState) s = content.jointState;
  for (int32_t& s : b.leftState) s = content.jointState;
  std::memcpy(b.bodyTpose, tpose.body, sizeof b.bodyTpose);
  std::memcpy(b.rightTpose, tpose.right, sizeof b.rightTpose);
  std::memcpy(b.leftTpose, tpose.left, sizeof b.leftTpose);
  std::memcpy(b.bodyPosition, at.body, sizeof b.bodyPosition);
  std::memcpy(b.rightPosition, at.right, sizeof b.rightPosition);
  std::memcpy(b.leftPosition, at.left, sizeof b.leftPosition);
  std::memcpy(b.bodyRotation, pose.body, sizeof b.bodyRotation);
  std::memcpy(b.rightRotation, pose.right, sizeof b.rightRotation);
  std::memcpy(b.leftRotation, pose.left, sizeof b.leftRotation);
  // Extra points: the Head and both hands.
  const int extraJoints[3] = {14, 18, 22};
  for (int e = 0; e < 3; ++e) {
    b.extraFlags[e] = 1;
    std::memcpy(b.extraPositions[e], at.body[extraJoints[e]], sizeof b.extraPositions[e]);
    std::memcpy(b.extraRotations[e], pose.body[extraJoints[e]], sizeof b.extraRotations[e]);
  }
  auto part = [](SimPart& p, const double position[3], const double rotation[4]) {
    p.flag = 1;
    std::memcpy(p.position, position, sizeof p.position);
    std::memcpy(p.rotation, rotation, sizeof p.rotation);
  };
  // The three parts reuse body joints 0, 18 and 22, with their positions and global rotations.
  part(b.bodyPart, at.body[0], pose.body[0]);
  part(b.rightPart, at.body[18], pose.body[18]);
  part(b.leftPart, at.body[22], pose.body[22]);
  // These are the same ids the gesturing performers shape their hands after, so with that source
  // the block's gesture ids match the finger rotations sent.
  b.rightGesture = heldGesture(model, frame, false);
  b.leftGesture = heldGesture(model, frame, true);
  b.faceFlagA = 1;
  b.faceFlagB = 0;
  // Unlike makeSingleFrame, every face value here stays in 0..100 and face flag B is 0.
  for (int i = 0; i < kFaceValues; ++i) b.faceValues[i] = faceValue(i, frame, 100);
  return b;
}

}  // namespace kinolyt::sim
