// The computing procedure shared by the import's compute step and the two retargeting workers:
// every frame's records through a MotionCalculator, the results stored as ImportedFrame, dropped
// frames filled with copies of the last computed frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "sdk/files/imported_frame.h"
#include "sdk/files/recording_format.h"
#include "sdk/files/recording_reader.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

// A T-pose of body and hands, metres, internal axes.
struct TposeSet {
  double body[kBodyJointCount][3];
  double right[kHandJointCount][3];
  double left[kHandJointCount][3];
};

// The header's T-pose (millimetre integers) in metres.
void fileTposeOf(const MotionFileHeader& header, TposeSet& out);

// abs(T.Hips.z - T.RightToe.z) / abs(F.Hips.z - F.RightToe.z); 1.0 when the denominator is not
// above 0.00001.
double rootScaleOf(const TposeSet& computeWith, const TposeSet& file);

// Frames of a take: the least length of the lists the data source has; 0 for an unknown source.
size_t takeFrameCount(const RawRecords& records, int32_t dataSource);

// Copies of the previous frame to insert before a frame whose index follows `previous`:
// step d = (current - previous) mod 256; d - 1 for d below 61, 59 for d from 61 to 127, none for
// d of 0, 1 or 128 and more (an index that went backwards).
int missingFramesBetween(uint8_t previous, uint8_t current);

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void append(const ImportedFrame& frame) = 0;
  // Called after frame i (0-based) of n has been appended.
  virtual void progress(size_t i, size_t n) = 0;
};

// The most copies that filling may add to a take of `records` frames: twice the records read
// plus a minute at 60 frames per second. Real takes, which lose a few frames here and there, stay
// far below it; a crafted file whose frame indexes jump by 60 at every record (59 copies of a
// 3,692-byte frame per 432-byte record) reaches it after a few hundred records instead of asking
// for hundreds of times its size in memory.
inline constexpr size_t filledFrameBudget(size_t records) { return 2 * records + 3600; }

enum class ComputeResult {
  kDone,             // every frame computed
  kStopped,          // `running` was cleared (the frames appended so far stay in the sink), or
                     // the data source is unknown
  kBadFrameIndexes,  // the frame indexes ask for more filled frames than filledFrameBudget
};

// Computes the take: solver built on the file T-pose, then given `computeWith` and the root
// scale; serials count from 1 and wrap. The solver's derivatives are differences over each
// record's frame rate, or over `frameRate` when it is above 0 (the take's own rate, which its
// records carry rounded); the frames keep the records' rate either way.
ComputeResult computeTake(const RawRecords& records, int32_t dataSource, double frameRate, const TposeSet& file,
                          const TposeSet& computeWith, const std::atomic<uint8_t>& running, FrameSink& sink);

}  // namespace kinolyt
