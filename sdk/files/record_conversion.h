// Conversions between the raw records of a recording, the solver's frame records and
// ImportedFrame, and the records an import makes up for the parts a data source lacks.
//
// Every double-to-integer conversion truncates toward zero and saturates at the target's range
// (a value that is not a number becomes 0), so values from a hostile file cannot overflow.
#pragma once

#include <cstdint>

#include "sdk/files/imported_frame.h"
#include "sdk/files/recording_format.h"
#include "sdk/motion/frame_records.h"

namespace kinolyt {

// Truncation toward zero, saturated to the range of the result.
int32_t truncateToInt32(double value);
int16_t truncateToInt16(double value);

// One frame's records to the solver's input: is update 1, battery 1.0, frame index, frame rate
// and motion mode from the body record, root in metres, rotations x 0.0001, face values above 100
// read as 100 (101..204) or 0 (205 and above), raw readings of the first five joints flagged 1.
void recordsToMotionFrame(const BodyRecord& body, const HandRecord& right, const HandRecord& left,
                          const FaceRecord& face, MotionFrame& out);

// A stored frame back to the solver's input, as the write-motion job re-solves a take: is update
// := measured, frame index := serial, battery, frame rate and mode as stored, root := body
// position 0, rotations x 0.0001, face values above 100 read as 100 (101..204) or 0 (205 and
// above). Fields it does not name (raw flags and readings) keep what `out` holds.
void importedFrameToMotionFrame(const ImportedFrame& in, MotionFrame& out);

// The solver's output to a stored frame. `measured` and `serial` are left as they were.
void calculatedFrameToImportedFrame(const CalculatedFrame& in, ImportedFrame& out);

// The reverse conversions of a text motion import (all bytes not named stay zero).
void motionFrameToBodyRecord(const MotionFrame& in, BodyRecord& out);
void motionFrameToHandRecord(const MotionFrame& in, HandSide side, HandRecord& out);

// Records made up for what a data source lacks.
// A face record with the frame index and frame rate of `frameIndex`/`frameRate`, battery 100.
void makeFaceRecord(uint8_t frameIndex, uint8_t frameRate, FaceRecord& out);
// A hand record whose 20 rotations are the body record's hand joint (18 or 22), whose hand joint
// 0 has that joint's state; frame index and frame rate from the body record, battery 100.
void makeHandRecordFromBody(const BodyRecord& body, HandSide side, HandRecord& out);
// A body record with identity rotations, states 0, mode 0 and the root at `hips` (metres);
// frame index and frame rate from the right-hand record, battery 100.
void makeBodyRecordFromHand(const HandRecord& right, const double hips[3], BodyRecord& out);

}  // namespace kinolyt
