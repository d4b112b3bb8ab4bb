// Decoders of the payloads of both wire protocols: data frames into MotionFrame, protocol-0
// multi-model packets (header and model blocks) into ModelFrame, connect frames into T-poses.
//
// Every decoder takes the frame's bytes and its length (offset 0 is 0xFA or the first 0xAA;
// protocol-0 payloads already unscrambled) and reads bytes at or past the length as 0: a frame
// shorter than its layout decodes as zeros for the missing part. Positions are metres and
// quaternions w, x, y, z, in the internal convention; lists run body, right hand, left hand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sdk/motion/frame_records.h"
#include "sdk/motion/joint_set.h"
#include "sdk/stream/frame_bytes.h"
#include "sdk/stream/packet_field_reader.h"

namespace kinolyt {

// Protocol-0 data frame (command 0xA2, sub-command 1, marker 0x04, L >= 187): fills every field
// of `out`. False, nothing written, for any other frame.
bool parseMocapPacketP0(const uint8_t* frame, size_t length, MotionFrame& out);

// Protocol-1 data frame (command 0xB1, update byte 1): fills the fields of its layout kind and
// zeros for the blocks the kind leaves out; leaves battery, face flag B, the 26 further face
// values and the raw readings as they were. False, nothing written, for any other frame.
bool parseMocapPacketP1(const uint8_t* frame, size_t length, MotionFrame& out);

// Protocol-0 connect frame (command 0xA0, byte 4 = 3 or 4, L >= 381): the 63 T-pose positions.
// False, nothing written, for any other frame.
bool parseTposePacketP0(const uint8_t* frame, size_t length, double body[kBodyJointCount][3],
                        double right[kHandJointCount][3], double left[kHandJointCount][3]);

// Protocol-1 connect frame (command 0xB0): the 63 T-pose positions, float32 widened to double.
// False, nothing written, for any other frame.
bool parseTposePacketP1(const uint8_t* frame, size_t length, double body[kBodyJointCount][3],
                        double right[kHandJointCount][3], double left[kHandJointCount][3]);

// The header of a multi-model packet (protocol 0, command 0xA2, sub-command 1). Counts are
// clamped to 0..20; only the first `count` entries of each list are meaningful. Block offsets
// count from frame offset 7.
struct MultiModelHeader {
  static constexpr int kMaxEntries = 20;
  static constexpr int kPayloadOffset = 7;

  int32_t modelCount = 0;
  int32_t modelIds[kMaxEntries] = {};
  int32_t blockCount = 0;
  int32_t blockModelIds[kMaxEntries] = {};
  int32_t blockOffsets[kMaxEntries] = {};
};

// False, `out` untouched, when the frame is not a protocol-0 data frame.
bool parseMultiModelHeader(const uint8_t* frame, size_t length, PacketFieldReader& reader,
                           MultiModelHeader& out);

// One model block, starting with the reader's cursor at 0: the header fields always, then the
// sections whose present flags are set (body, right hand, left hand, face); other fields are left
// as they were.
void parseModelBlock(FrameBytes block, PacketFieldReader& reader, ModelFrame& out);

// Block `index` of a multi-model packet. False when the block is dropped: its index is not below
// the block count, its offset falls outside the frame, or the model id it carries is outside
// 0..19 (`out` may then hold the block's decoded fields).
bool parseModelBlockAt(const uint8_t* frame, size_t length, const MultiModelHeader& header, int index,
                       PacketFieldReader& reader, ModelFrame& out);

}  // namespace kinolyt
