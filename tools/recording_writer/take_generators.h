// Takes from the synthetic performer (tools/performer): its T-pose and poses as recorded frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/performer/pose.h"
#include "tools/performer/tpose.h"
#include "tools/performer/walk_cycle.h"
#include "tools/recording_writer/take_frame.h"

namespace kinolyt::recording {

struct FrameOptions {
  int32_t motionMode = 1;
  uint8_t frameRate = 60;       // written into every record
  uint8_t jointState = 1;       // state byte of every joint
  uint8_t battery = 100;
  bool rawReadings = false;     // flag every body joint and give it plausible readings
};

TakeTpose takeTpose(const performer::Tpose& tpose);

// The face block written for frame number `frame`: both flags set, weights (7 i + 3 f) mod 101,
// further values (11 i + 5 f) mod 256, identity rotations.
void fillTakeFace(int frame, TakeFrame& out);

// Frame number `frame` of a pose: frame index = frame mod 256, the options' values, the face of
// fillTakeFace.
TakeFrame takeFrame(const performer::Pose& pose, int frame, const FrameOptions& options = {});

// `count` frames of the walk from walk frame `first` on.
std::vector<TakeFrame> walkTake(const performer::WalkCycle& walk, int first, int count,
                                const FrameOptions& options = {});

// Writes a body-hands-face recording of `frames` frames of the default walk (performer T-pose,
// frame options as takeFrame's defaults) to `path`, streaming, unless the file already has that
// recording's size (benchmarks reuse their large takes). False when the file cannot be written.
bool ensureWalkTakeFile(const std::string& path, int frames);

}  // namespace kinolyt::recording
