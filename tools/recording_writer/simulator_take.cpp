/*
 * Converts the capture simulator's T-pose and per-frame records into the writer's TakeTpose and
 * TakeFrame. simulatorTake builds a take from performer 0 of the walking performers, frames first
 * to first + count - 1. Arrays are copied wholesale with memcpy, which the static_assert ties to
 * matching joint and face counts.
 */
#include "tools/recording_writer/simulator_take.h"

#include <cmath>
#include <cstring>

namespace kinolyt::recording {

static_assert(sim::kBodyJoints == kBodyJoints && sim::kHandJoints == kHandJoints &&
              sim::kFaceValues == kFaceValues);

TakeTpose takeTposeFromSim(const sim::SimTpose& tpose) {
  TakeTpose out;
  std::memcpy(out.body, tpose.body, sizeof out.body);
  std::memcpy(out.right, tpose.right, sizeof out.right);
  std::memcpy(out.left, tpose.left, sizeof out.left);
  return out;
}

// Frame index and frame rate keep only their low 8 bits, and the hand rate copies the body rate.
TakeFrame takeFrameFromSim(const sim::SingleFrame& f) {
  TakeFrame out;
  out.frameIndex = static_cast<uint8_t>(f.frameIndex & 0xFF);
  // Scales the battery fraction to a percent, rounds it and clamps it to a byte: 0.874 gives 87.
  const double percent = std::round(f.battery * 100.0);
  out.battery = static_cast<uint8_t>(percent < 0 ? 0 : (percent > 255 ? 255 : percent));
  out.frameRate = static_cast<uint8_t>(f.frameRate & 0xFF);
  out.handFrameRate = out.frameRate;
  out.motionMode = f.mode;
  std::memcpy(out.root, f.root, sizeof out.root);
  std::memcpy(out.bodyState, f.bodyState, sizeof out.bodyState);
  std::memcpy(out.body, f.body, sizeof out.body);
  std::memcpy(out.rightState, f.rightState, sizeof out.rightState);
  std::memcpy(out.right, f.right, sizeof out.right);
  std::memcpy(out.leftState, f.leftState, sizeof out.leftState);
  std::memcpy(out.left, f.left, sizeof out.left);
  for (int j = 0; j < kBodyJoints; ++j) {
    // Bit j of rawMask flags joint j. Readings go in as acceleration 0..2, angular rate 3..5 and
    // magnetic 6..8, and unflagged joints keep zeros.
    if ((f.rawMask >> j) & 1u) {
      out.rawFlags[j] = 1;
      for (int c = 0; c < 3; ++c) {
        out.raw[j][c] = f.raw[j].acceleration[c];
        out.raw[j][3 + c] = f.raw[j].angularRate[c];
        out.raw[j][6 + c] = f.raw[j].magnetic[c];
      }
    }
  }
  out.faceFlagA = f.faceFlagA;
  out.faceFlagB = f.faceFlagB;
  std::memcpy(out.face, f.face, sizeof out.face);
  std::memcpy(out.faceRotations, f.faceRotations, sizeof out.faceRotations);
  return out;
}

std::vector<TakeFrame> simulatorTake(double rate, int first, int count, const sim::FrameContent& content,
                                     TakeTpose& tpose) {
  const auto source = sim::makeWalkingPerformers(rate);
  tpose = takeTposeFromSim(source->tpose(0));
  std::vector<TakeFrame> frames;
  // A zero or negative count yields an empty take.
  frames.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  for (int k = 0; k < count; ++k) frames.push_back(takeFrameFromSim(sim::makeSingleFrame(*source, first + k, content)));
  return frames;
}

}  // namespace kinolyt::recording
