// Takes from the capture simulator: the frames its walking performers stream (model 0), as the
// capture application would record them.
#pragma once

#include <vector>

#include "tools/capture_simulator/performer_source.h"
#include "tools/capture_simulator/sim_records.h"
#include "tools/recording_writer/take_frame.h"

namespace kinolyt::recording {

TakeTpose takeTposeFromSim(const sim::SimTpose& tpose);
TakeFrame takeFrameFromSim(const sim::SingleFrame& frame);

// Frames first .. first + count - 1 of the simulator's performer 0 at `rate` frames per second,
// with the simulator's frame content; `tpose` receives the performer's T-pose.
std::vector<TakeFrame> simulatorTake(double rate, int first, int count, const sim::FrameContent& content,
                                     TakeTpose& tpose);

}  // namespace kinolyt::recording
