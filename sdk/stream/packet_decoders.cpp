/*
 * Turns received frame bytes into motion records: fixed offsets for the protocol-0 and protocol-1
 * data and connect frames, and the cursor-driven PacketFieldReader for protocol-0 multi-model
 * packets. Every read goes through FrameBytes, so an offset past the frame yields 0 instead of
 * failing. A multi-model caller parses the header first, then calls parseModelBlockAt for each
 * block index below the block count. Each block resets the shared reader's cursor to 0 and reads
 * its sections in a fixed order. A section whose present flag is clear takes no bytes, so the next
 * section starts where the previous one ended.
 */
#include "sdk/stream/packet_decoders.h"

#include <algorithm>

#include "sdk/stream/wire_protocol.h"

namespace kinolyt {
namespace {

// Quaternion components are int16 in units of 0.0001: a raw 10000 gives 1.0 and a raw -5000 gives
// -0.5.
constexpr double kQuatScale = 0.0001;
// Protocol-0 positions are int16 in thousandths of a metre: a raw 1250 gives 1.25.
constexpr double kPositionScaleP0 = 0.001;
constexpr double kAccelerationScale = 0.002392578125;        // m/s^2 per unit
constexpr double kAngularRateScale = 0.0010652644360316951;  // rad/s per unit
constexpr double kMagneticScale = 0.0014990234375;
// Compared with the big-endian length field at bytes 2..3, not with the real buffer length; a
// shorter buffer still passes and decodes zeros past its end.
constexpr int kMinDataLengthFieldP0 = 187;
constexpr int kMinTposeLengthFieldP0 = 381;

// ---- Protocol 0 --------------------------------------------------------------------------------

void readQuatsP0(const FrameBytes& f, size_t offset, int count, double (*out)[4]) {
  for (int j = 0; j < count; ++j) {
    // Each joint takes 8 bytes, four big-endian int16 in w, x, y, z order, so component k of joint
    // j sits at offset + 8j + 2k.
    for (int k = 0; k < 4; ++k) out[j][k] = f.int16BigEndian(offset + 8 * j + 2 * k) * kQuatScale;
  }
}

void readStatesP0(const FrameBytes& f, size_t offset, int count, int32_t* out) {
  // Protocol 0 keeps the raw state byte, whereas protocol 1 folds it to 0 or 1.
  for (int j = 0; j < count; ++j) out[j] = f.at(offset + j);
}

void readPositionsP0(const FrameBytes& f, size_t offset, int count, double (*out)[3]) {
  for (int j = 0; j < count; ++j) {
    // Each joint takes 6 bytes, three big-endian int16.
    for (int k = 0; k < 3; ++k) out[j][k] = f.int16BigEndian(offset + 6 * j + 2 * k) * kPositionScaleP0;
  }
}

// ---- Protocol 1 --------------------------------------------------------------------------------

constexpr size_t kBodyBlockP1 = 32;
// Fixed block starts within a protocol-1 data frame; kind 4 reads its face block at the body
// block's start (32) instead of 640.
constexpr size_t kRightBlockP1 = 256;
constexpr size_t kLeftBlockP1 = 448;
constexpr size_t kFaceBlockP1 = 640;

void readStatesP1(const FrameBytes& f, size_t offset, int count, int32_t* out) {
  for (int j = 0; j < count; ++j) out[j] = f.at(offset + j) != 0 ? 1 : 0;
}

void readQuatsP1(const FrameBytes& f, size_t offset, int count, double (*out)[4]) {
  for (int j = 0; j < count; ++j) {
    // Same 8-byte layout as protocol 0, but little-endian.
    for (int k = 0; k < 4; ++k) out[j][k] = f.int16LittleEndian(offset + 8 * j + 2 * k) * kQuatScale;
  }
}

// Relative to the block start: one state byte per joint, quaternions from byte 24, the root
// position as three little-endian float32 from byte 208, and the mode byte at 220.
void readBodyBlockP1(const FrameBytes& f, size_t block, MotionFrame& out) {
  readStatesP1(f, block, kBodyJointCount, out.bodyState);
  readQuatsP1(f, block + 24, kBodyJointCount, out.bodyRotation);
  for (int k = 0; k < 3; ++k) out.rootPosition[k] = f.float32LittleEndian(block + 208 + 4 * k);
  out.mode = f.at(block + 220);
}

void clearBodyBlockP1(MotionFrame& out) {
  std::fill_n(out.bodyState, kBodyJointCount, 0);
  // The two-dimensional array is filled as one contiguous run of count × 4 doubles.
  std::fill_n(&out.bodyRotation[0][0], kBodyJointCount * 4, 0.0);
  std::fill_n(out.rootPosition, 3, 0.0);
  out.mode = 0;
}

void readHandBlockP1(const FrameBytes& f, size_t block, int32_t* states, double (*rotations)[4]) {
  readStatesP1(f, block, kHandJointCount, states);
  readQuatsP1(f, block + 20, kHandJointCount, rotations);
}

void clearHandBlockP1(int32_t* states, double (*rotations)[4]) {
  std::fill_n(states, kHandJointCount, 0);
  std::fill_n(&rotations[0][0], kHandJointCount * 4, 0.0);
}

void readFaceBlockP1(const FrameBytes& f, size_t block, MotionFrame& out) {
  out.faceFlagA = f.at(block) == 1 ? 1 : 0;
  for (int i = 0; i < kFaceChannelCount; ++i) {
    // A byte in 0..255 is rescaled to 0..100 and truncated: 255 gives 100, and 128 gives 50 (from
    // 50.19).
    out.faceValues[i] = static_cast<int32_t>(static_cast<float>(f.at(block + 1 + i)) / 255.0f * 100.0f);
  }
}

void clearFaceBlockP1(MotionFrame& out) {
  out.faceFlagA = 0;
  std::fill_n(out.faceValues, kFaceChannelCount, 0);
}

// ---- Model blocks ------------------------------------------------------------------------------

constexpr double kModelPositionScale = 100000.0;
// Model-block divisors: 4-byte positions over 100000 (a raw 150000 gives 1.5), 2-byte rotations
// over 10000 and 2-byte face values over 100.
constexpr double kModelRotationScale = 10000.0;
constexpr double kModelFaceScale = 100.0;

void readPart(FrameBytes b, PacketFieldReader& r, PartTransform& part) {
  // The flag byte comes first, then three 4-byte positions and four 2-byte rotations; the reader
  // is left at width 2 and scale 10000.
  part.flag = r.readFlag(b);
  r.set(4, kModelPositionScale);
  r.readDoubles(b, 3, part.position);
  r.set(2, kModelRotationScale);
  r.readDoubles(b, 4, part.rotation);
}

void readFlags(FrameBytes b, PacketFieldReader& r, int n, uint8_t* out) {
  for (int k = 0; k < n; ++k) out[k] = r.readFlag(b);
}

void readBodySection(FrameBytes b, PacketFieldReader& r, ModelFrame& out) {
  // The mode byte and the skipped byte do not change the width. Every later group sets its own
  // width and scale first, because the previous call may have left them at other values.
  out.mode = r.readUnsignedByte(b);
  r.skip(1);
  r.set(1, 1.0);
  r.readValue(b, out.floorClamp);
  r.readValues(b, kBodyJointCount, out.bodyState);
  r.set(4, kModelPositionScale);
  r.readVec3(b, kBodyJointCount, out.bodyTpose);
  r.readVec3(b, kBodyJointCount, out.bodyPosition);
  r.set(2, kModelRotationScale);
  r.readQuat(b, kBodyJointCount, out.bodyRotation);
  readFlags(b, r, kExtraPointCount, out.extraFlags);
  r.set(4, kModelPositionScale);
  r.readVec3(b, kExtraPointCount, out.extraPositions);
  r.set(2, kModelRotationScale);
  r.readQuat(b, kExtraPointCount, out.extraRotations);
  readPart(b, r, out.bodyPart);
}

void readHandSection(FrameBytes b, PacketFieldReader& r, int32_t* states, double (*tpose)[3],
                     double (*positions)[3], double (*rotations)[4], PartTransform& part, int32_t& gesture) {
  r.set(1, 1.0);
  r.readValues(b, kHandJointCount, states);
  r.set(4, kModelPositionScale);
  r.readVec3(b, kHandJointCount, tpose);
  r.readVec3(b, kHandJointCount, positions);
  r.set(2, kModelRotationScale);
  r.readQuat(b, kHandJointCount, rotations);
  readPart(b, r, part);
  // The width is reset to one byte at scale 1 for the gesture, because readPart left it at width 2
  // and scale 10000.
  r.set(1, 1.0);
  r.readValue(b, gesture);
}

void readFaceSection(FrameBytes b, PacketFieldReader& r, ModelFrame& out) {
  out.faceFlagA = r.readFlag(b);
  out.faceFlagB = r.readFlag(b);
  r.set(2, kModelFaceScale);
  r.readValues(b, kFaceChannelCount, out.faceValues);
  // Face values are read in two runs, the channel values and then the rest. Both runs are 2-byte
  // values over 100, truncated toward zero: a raw 5050 gives 50.
  r.readValues(b, kFaceValueCount - kFaceChannelCount, out.faceValues + kFaceChannelCount);
  r.set(2, kModelRotationScale);
  r.readDoubles(b, 4, out.faceRotations);
  r.readDoubles(b, 4, out.faceRotations + 4);
}

}  // namespace

bool parseMocapPacketP0(const uint8_t* frame, size_t length, MotionFrame& out) {
  const FrameBytes f(frame, length);
  // Command, marker and sub-command sit at bytes 6, 4 and 5. On failure the function returns
  // before writing anything to `out`.
  if (f.at(6) != PacketCommand::kDataP0 || f.at(4) != wire::kMarkerP0 || f.at(5) != wire::kDataSubCommandP0 ||
      f.uint16BigEndian(2) < kMinDataLengthFieldP0) {
    return false;
  }
  // isUpdate is 1 only when byte 7 is exactly 1.
  out.isUpdate = f.at(7) == 1 ? 1 : 0;
  out.frameIndex = f.at(8);
  // Byte 9 is in hundredths: 87 gives 0.87.
  out.battery = f.at(9) * 0.01;
  out.frameRate = f.at(10);
  for (int k = 0; k < 3; ++k) out.rootPosition[k] = f.int16BigEndian(11 + 2 * k) * kPositionScaleP0;
  readStatesP0(f, 17, kBodyJointCount, out.bodyState);
  readQuatsP0(f, 40, kBodyJointCount, out.bodyRotation);
  readStatesP0(f, 224, kHandJointCount, out.rightState);
  readQuatsP0(f, 244, kHandJointCount, out.rightRotation);
  readStatesP0(f, 404, kHandJointCount, out.leftState);
  readQuatsP0(f, 424, kHandJointCount, out.leftRotation);

  // A 24-bit big-endian mask at bytes 584..586 marks which body joints carry raw readings. Only
  // flagged joints take 18 bytes, so every later offset depends on the mask. For example, mask
  // 0x000005 flags joints 0 and 2: joint 0 reads bytes 587..604, joint 2 reads 605..622, and the
  // mode byte lands at 623.
  const uint32_t mask = uint32_t{f.at(584)} << 16 | uint32_t{f.at(585)} << 8 | f.at(586);
  size_t offset = 587;
  for (int j = 0; j < kBodyJointCount; ++j) {
    const bool flagged = (mask >> j & 1u) != 0;
    out.rawFlags[j] = flagged ? 1 : 0;
    double* raw = out.rawReadings[j];
    if (!flagged) {
      std::fill_n(raw, kRawReadingCount, 0.0);
      continue;
    }
    // Nine int16 per flagged joint: three acceleration, three angular-rate and three magnetic
    // values, each group with its own scale.
    for (int k = 0; k < 3; ++k) raw[k] = f.int16BigEndian(offset + 2 * k) * kAccelerationScale;
    for (int k = 3; k < 6; ++k) raw[k] = f.int16BigEndian(offset + 2 * k) * kAngularRateScale;
    for (int k = 6; k < 9; ++k) raw[k] = f.int16BigEndian(offset + 2 * k) * kMagneticScale;
    offset += 18;
  }
  // The mode byte, both face flags, the face values and the face rotations follow the last flagged
  // joint; the rotations start 81 bytes after the mode byte.
  out.mode = f.at(offset);
  out.faceFlagA = f.at(offset + 1) == 1 ? 1 : 0;
  out.faceFlagB = f.at(offset + 2) == 1 ? 1 : 0;
  for (int i = 0; i < kFaceValueCount; ++i) out.faceValues[i] = f.at(offset + 3 + i);
  for (int i = 0; i < kFaceRotationValueCount; ++i) {
    out.faceRotations[i] = f.int16BigEndian(offset + 81 + 2 * i) * kQuatScale;
  }
  return true;
}

bool parseMocapPacketP1(const uint8_t* frame, size_t length, MotionFrame& out) {
  const FrameBytes f(frame, length);
  // Byte 6 must be 1. isUpdate is then set to 1 for every kind, including unknown ones.
  if (f.at(5) != PacketCommand::kDataP1 || f.at(6) != 1) return false;
  out.isUpdate = 1;
  const int kind = f.at(7);
  // Kind 1 reads the body, both hands and the face; kind 2 reads the body and hands; kind 3 reads
  // the body only; kind 4 reads the face only. Any other kind clears all three blocks and sets the
  // frame index and rate to 0.
  const bool known = kind >= 1 && kind <= 4;
  out.frameIndex = known ? f.int32LittleEndian(8) : 0;
  out.frameRate = known ? f.uint16LittleEndian(24) : 0;

  if (kind >= 1 && kind <= 3) {
    readBodyBlockP1(f, kBodyBlockP1, out);
  } else {
    clearBodyBlockP1(out);
  }
  if (kind == 1 || kind == 2) {
    readHandBlockP1(f, kRightBlockP1, out.rightState, out.rightRotation);
    readHandBlockP1(f, kLeftBlockP1, out.leftState, out.leftRotation);
  } else {
    clearHandBlockP1(out.rightState, out.rightRotation);
    clearHandBlockP1(out.leftState, out.leftRotation);
  }
  if (kind == 1) {
    readFaceBlockP1(f, kFaceBlockP1, out);
  } else if (kind == 4) {
    readFaceBlockP1(f, kBodyBlockP1, out);
  } else {
    clearFaceBlockP1(out);
  }
  // Both face quaternions are set to identity (1, 0, 0, 0).
  for (int q = 0; q < 2; ++q) {
    out.faceRotations[4 * q] = 1.0;
    for (int k = 1; k < 4; ++k) out.faceRotations[4 * q + k] = 0.0;
  }
  return true;
}

bool parseTposePacketP0(const uint8_t* frame, size_t length, double body[kBodyJointCount][3],
                        double right[kHandJointCount][3], double left[kHandJointCount][3]) {
  const FrameBytes f(frame, length);
  // Byte 4 may be either 3 or 4, and the length field must reach 381.
  if (f.at(6) != PacketCommand::kConnectP0 || (f.at(4) != 3 && f.at(4) != 4) ||
      f.uint16BigEndian(2) < kMinTposeLengthFieldP0) {
    return false;
  }
  // Body, right-hand and left-hand positions start at the fixed offsets 7, 145 and 265, with 6
  // bytes per joint.
  readPositionsP0(f, 7, kBodyJointCount, body);
  readPositionsP0(f, 145, kHandJointCount, right);
  readPositionsP0(f, 265, kHandJointCount, left);
  return true;
}

bool parseTposePacketP1(const uint8_t* frame, size_t length, double body[kBodyJointCount][3],
                        double right[kHandJointCount][3], double left[kHandJointCount][3]) {
  const FrameBytes f(frame, length);
  if (f.at(5) != PacketCommand::kConnectP1) return false;
  // Each joint takes 12 bytes, three little-endian float32.
  auto read = [&f](size_t offset, int count, double (*out)[3]) {
    for (int j = 0; j < count; ++j) {
      for (int k = 0; k < 3; ++k) out[j][k] = f.float32LittleEndian(offset + 12 * j + 4 * k);
    }
  };
  read(11, kBodyJointCount, body);
  read(287, kHandJointCount, right);
  read(527, kHandJointCount, left);
  return true;
}

bool parseMultiModelHeader(const uint8_t* frame, size_t length, PacketFieldReader& reader,
                           MultiModelHeader& out) {
  const FrameBytes f(frame, length);
  if (f.at(6) != PacketCommand::kDataP0 || f.at(5) != wire::kDataSubCommandP0) return false;
  // Header fields are read from a view starting at frame byte 7, the same base from which the
  // block offsets count.
  const FrameBytes p = f.from(MultiModelHeader::kPayloadOffset);
  constexpr int n = MultiModelHeader::kMaxEntries;
  // The header is decoded into a local first, so `out` is replaced in a single assignment.
  MultiModelHeader header;
  // All fields are 2-byte values at scale 1, read in sequence: an ignored value (16..17), one
  // skipped byte, the model count (19..20), 20 model ids (21..60), the block count (61..62), 20
  // block model ids (63..102) and 20 offsets (103..142).
  reader.pos = 16;
  reader.set(2, 1.0);
  int unused = 0;
  reader.readValue(p, unused);
  reader.skip(1);
  reader.readValue(p, header.modelCount);
  reader.readValues(p, n, header.modelIds);
  reader.readValue(p, header.blockCount);
  reader.readValues(p, n, header.blockModelIds);
  reader.readValues(p, n, header.blockOffsets);
  // Counts are clamped so callers can index the lists by them: 25 becomes 20, and -3 becomes 0.
  header.modelCount = std::clamp(header.modelCount, 0, n);
  header.blockCount = std::clamp(header.blockCount, 0, n);
  out = header;
  return true;
}

void parseModelBlock(FrameBytes block, PacketFieldReader& reader, ModelFrame& out) {
  PacketFieldReader& r = reader;
  // Each block is parsed from cursor 0 of its own view. The reader is shared, so its position,
  // width and scale from the previous block are overwritten here.
  r.pos = 0;
  // Fixed block header: valid flag at 0, 2-byte model id at 1..2, 4-byte frame index at 3..6,
  // 2-byte frame rate at 7..8, 4-byte value at 9..12 and four present flags at 13..16. Sections
  // begin at byte 17.
  out.valid = r.readFlag(block);
  int value = 0;
  r.set(2, 1.0);
  r.readValue(block, value);
  out.modelId = value;
  r.set(4, 1.0);
  r.readValue(block, value);
  out.frameIndex = value;
  r.set(2, 1.0);
  r.readValue(block, value);
  out.frameRate = value;
  r.set(4, 1.0);
  r.readValue(block, value);
  out.blockValue = value;
  out.bodyPresent = r.readFlag(block);
  out.rightPresent = r.readFlag(block);
  out.leftPresent = r.readFlag(block);
  out.facePresent = r.readFlag(block);
  // Sections are read in the order body, right hand, left hand, face; an absent section takes no
  // bytes.
  if (out.bodyPresent) readBodySection(block, r, out);
  if (out.rightPresent) {
    readHandSection(block, r, out.rightState, out.rightTpose, out.rightPosition, out.rightRotation,
                    out.rightPart, out.rightGesture);
  }
  if (out.leftPresent) {
    readHandSection(block, r, out.leftState, out.leftTpose, out.leftPosition, out.leftRotation, out.leftPart,
                    out.leftGesture);
  }
  if (out.facePresent) readFaceSection(block, r, out);
}

bool parseModelBlockAt(const uint8_t* frame, size_t length, const MultiModelHeader& header, int index,
                       PacketFieldReader& reader, ModelFrame& out) {
  if (index < 0 || index >= header.blockCount) return false;
  const FrameBytes f(frame, length);
  const int32_t offset = header.blockOffsets[index];
  // A negative offset is refused. Otherwise the offset counts from frame byte 7, so an offset of
  // 143 puts the block at frame byte 150.
  if (offset < 0) return false;
  const size_t start = MultiModelHeader::kPayloadOffset + static_cast<size_t>(offset);
  // A block starting at or past the frame end is refused; a block that starts inside the frame but
  // runs past its end decodes its tail as zeros.
  if (start >= f.size()) return false;
  parseModelBlock(f.from(start), reader, out);
  // The block is decoded before its model id is checked, so `out` holds the decoded fields even
  // when false is returned.
  return out.modelId >= 0 && out.modelId < MultiModelHeader::kMaxEntries;
}

}  // namespace kinolyt
