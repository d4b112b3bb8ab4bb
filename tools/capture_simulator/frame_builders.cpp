/*
 * Builds the byte frames of wire protocols 0 and 1 from the simulator's records, and parses the
 * frames that come back from the SDK. Writer appends fields in call order, and Placer writes at
 * fixed frame offsets; both send fixed-point values through fixedPoint. frameP0 wraps protocol-0
 * payloads, scrambling the payload with keystreamP0 before writeChecksum, so the checksum covers
 * the scrambled bytes. frameP1 wraps protocol-1 payloads without scrambling. readSdkFrame undoes
 * the protocol-0 scramble with the same keystreamP0, since XOR with the same stream restores the
 * bytes.
 */
#include "tools/capture_simulator/frame_builders.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>

#include "sdk/stream/wire_keys.h"

namespace kinolyt::sim {
namespace {

// Rounds value / unit to the nearest integer, clamped to a signed field of `bits` bits.
int64_t fixedPoint(double value, double unit, int bits) {
  // For a 16-bit field, limit is 32768, so results lie in -32768..32767; 40 m in millimetres
  // (40000) clamps to 32767.
  const double limit = std::ldexp(1.0, bits - 1);
  // nearbyint follows the current rounding mode, which by default rounds halves to even.
  double scaled = std::nearbyint(value / unit);
  // NaN is the only value unequal to itself; without this check it would reach the clamp and the
  // integer cast, so it goes out as 0.
  if (!(scaled == scaled)) scaled = 0;  // NaN
  scaled = std::clamp(scaled, -limit, limit - 1);
  return static_cast<int64_t>(scaled);
}

// Appends fields in call order, so each builder's wire layout is exactly the order of its Writer
// calls.
class Writer {
 public:
  Bytes bytes;

  void u8(uint32_t v) { bytes.push_back(static_cast<uint8_t>(v)); }
  void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  // Negative values go out as two's complement: the cast to uint64_t keeps the bit pattern, so -1
  // at width 2 gives FF FF.
  void bigEndian(int64_t v, int width) {
    for (int k = width - 1; k >= 0; --k) u8(static_cast<uint32_t>(static_cast<uint64_t>(v) >> (8 * k)));
  }
  void littleEndian(uint64_t v, int width) {
    for (int k = 0; k < width; ++k) u8(static_cast<uint32_t>(v >> (8 * k)));
  }
  // The value is narrowed to float first; its four bytes then go out least significant first.
  void float32(double v) { littleEndian(std::bit_cast<uint32_t>(static_cast<float>(v)), 4); }
  // A signed big-endian fixed-point field of `width` bytes in units of `unit`.
  void fixedBig(double value, double unit, int width) { bigEndian(fixedPoint(value, unit, 8 * width), width); }
  void fixedLittle(double value, double unit, int width) {
    littleEndian(static_cast<uint64_t>(fixedPoint(value, unit, 8 * width)), width);
  }
};

constexpr double kUnitQuat = 0.0001;
constexpr double kUnitMillimetre = 0.001;

// Writes at absolute offsets of a frame buffer that grows as needed.
class Placer {
 public:
  // Holds a reference, so the frame must outlive the Placer, and any write may resize it.
  explicit Placer(Bytes& frame) : frame_(frame) {}
  void u8(size_t at, uint32_t v) {
    grow(at + 1);
    frame_[at] = static_cast<uint8_t>(v);
  }
  void little(size_t at, uint64_t v, int width) {
    for (int k = 0; k < width; ++k) u8(at + k, static_cast<uint32_t>(v >> (8 * k)));
  }
  // Each quaternion takes 8 bytes: four 2-byte little-endian components in units of kUnitQuat, in
  // the order of q.
  void quatLittle(size_t at, const double q[4]) {
    for (int k = 0; k < 4; ++k) little(at + 2 * k, static_cast<uint64_t>(fixedPoint(q[k], kUnitQuat, 16)), 2);
  }
  void float32(size_t at, double v) { little(at, std::bit_cast<uint32_t>(static_cast<float>(v)), 4); }

 private:
  // Resizing zero-fills, so any offset never written reads as 0 in the finished frame.
  void grow(size_t size) {
    if (frame_.size() < size) frame_.resize(size, 0);
  }
  Bytes& frame_;
};

// All arithmetic wraps modulo 2^32 and only the low byte is kept; the byte depends on both the
// offset and the frame's length field, so the stream differs between frames of different sizes.
uint8_t keystream(uint32_t offset, uint32_t lengthField) {
  uint32_t k = wire::kKeystreamSquare;
  k = k * offset * offset;
  k += uint32_t{wire::kKeystreamLinear} * offset;
  k += wire::kKeystreamConstant;
  k += uint32_t{wire::kKeystreamLength} * lengthField;
  return static_cast<uint8_t>(k & 0xFFu);
}

// Writes 4 challenge bytes, then 4 answer bytes, each ((c + key) mod 256) XOR c; readSdkFrame
// applies the same check to the SDK's reply.
void writeChallenge(Writer& w, bool wrongAnswer) {
  // The fixed seed makes each thread produce the same challenge sequence on every run.
  static thread_local std::mt19937 random{0x5EED};
  const wire::ChallengeKey key = wire::challengeKey();
  uint8_t challenge[4];
  // Taking % 255 keeps challenge bytes in 0..254.
  for (auto& c : challenge) c = static_cast<uint8_t>(random() % 255);
  for (uint8_t c : challenge) w.u8(c);
  for (int i = 0; i < 4; ++i) {
    uint8_t answer = static_cast<uint8_t>(((challenge[i] + key[i]) & 0xFF) ^ challenge[i]);
    // Only the third answer byte is altered, so the answer fails the check while the rest of the
    // frame stays well formed.
    if (wrongAnswer && i == 2) answer ^= 0x5A;
    w.u8(answer);
  }
}

// Each joint takes 6 bytes: x, y and z as 2-byte big-endian millimetres, so coordinates beyond
// about ±32.7 m clamp.
void writePositionsP0(Writer& w, const double (*positions)[3], int count) {
  for (int j = 0; j < count; ++j) {
    for (int k = 0; k < 3; ++k) w.fixedBig(positions[j][k], kUnitMillimetre, 2);
  }
}

void writeQuatsP0(Writer& w, const double (*quats)[4], int count) {
  for (int j = 0; j < count; ++j) {
    for (int k = 0; k < 4; ++k) w.fixedBig(quats[j][k], kUnitQuat, 2);
  }
}

// ---- Model block fields -------------------------------------------------------------------------

constexpr double kModelMetre = 1.0 / 100000.0;   // 4-byte positions
constexpr double kModelRotation = 1.0 / 10000.0; // 2-byte rotations
constexpr double kModelFace = 1.0 / 100.0;       // 2-byte face values

// 21 bytes: the flag, three 4-byte position components and four 2-byte rotation components.
void writeModelPart(Writer& w, const SimPart& part) {
  w.u8(part.flag);
  for (double v : part.position) w.fixedBig(v, kModelMetre, 4);
  for (double v : part.rotation) w.fixedBig(v, kModelRotation, 2);
}

void writeModelVectors(Writer& w, const double (*v)[3], int count) {
  for (int j = 0; j < count; ++j) {
    for (int k = 0; k < 3; ++k) w.fixedBig(v[j][k], kModelMetre, 4);
  }
}

void writeModelQuats(Writer& w, const double (*q)[4], int count) {
  for (int j = 0; j < count; ++j) {
    for (int k = 0; k < 4; ++k) w.fixedBig(q[j][k], kModelRotation, 2);
  }
}

// Each hand takes 682 bytes: 20 state bytes, 240 bytes of T-pose vectors, 240 of positions, 160 of
// rotations, the 21-byte part and one gesture byte.
void writeModelHand(Writer& w, const int32_t* state, const double (*tpose)[3], const double (*position)[3],
                    const double (*rotation)[4], const SimPart& part, int32_t gesture) {
  for (int j = 0; j < kHandJoints; ++j) w.bigEndian(state[j], 1);
  writeModelVectors(w, tpose, kHandJoints);
  writeModelVectors(w, position, kHandJoints);
  writeModelQuats(w, rotation, kHandJoints);
  writeModelPart(w, part);
  w.bigEndian(gesture, 1);
}

}  // namespace

// ---- Framing ----------------------------------------------------------------------------------------

void keystreamP0(Bytes& frame) {
  // Below 9 bytes there is no room for header, payload and trailer, so the frame is left
  // untouched.
  if (frame.size() < 9) return;
  // Bytes 2 and 3 are never scrambled, so the same length field is read from a scrambled or a
  // plain frame, and the XOR stream matches both ways.
  const uint32_t lengthField = uint32_t{frame[2]} << 8 | frame[3];
  // Covers frame offsets 7 through lengthField + 3, which is the payload. The second bound keeps
  // the 0xFB byte and the checksum untouched even when the length field claims more than the frame
  // holds. An empty payload (length 3) runs no iteration.
  for (uint32_t i = 7; i <= lengthField + 3 && i + 2 < frame.size(); ++i) frame[i] ^= keystream(i, lengthField);
}

void writeChecksum(Bytes& frame) {
  if (frame.empty()) return;
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < frame.size(); ++i) sum += frame[i];
  // Overwrites the trailing placeholder byte that each frame builder appends last.
  frame.back() = static_cast<uint8_t>(sum & 0xFF);
}

Bytes frameP0(uint8_t subCommand, uint8_t command, std::span<const uint8_t> payload) {
  // The length field counts the 0x04, sub-command and command bytes plus the payload, and the
  // whole frame is lengthField + 6 bytes; for example, an empty payload gives 3 and a 9-byte
  // frame.
  const size_t lengthField = 3 + payload.size();
  Bytes frame;
  frame.reserve(lengthField + 6);
  frame.push_back(0xFA);
  frame.push_back(0x00);
  frame.push_back(static_cast<uint8_t>(lengthField >> 8));
  frame.push_back(static_cast<uint8_t>(lengthField));
  frame.push_back(0x04);
  frame.push_back(subCommand);
  frame.push_back(command);
  frame.insert(frame.end(), payload.begin(), payload.end());
  // 0xFB, then a placeholder that writeChecksum replaces.
  frame.push_back(0xFB);
  frame.push_back(0x00);
  // Scrambling comes before the checksum, so the checksum is taken over the scrambled payload.
  keystreamP0(frame);
  writeChecksum(frame);
  return frame;
}

Bytes frameP1(std::span<const uint8_t> payload) {
  // Protocol 1 counts only the payload; the frame is payload + 8 bytes: five header bytes, the
  // payload, 0xDD 0xDD and the checksum.
  const size_t lengthField = payload.size();
  Bytes frame{0xAA, 0xAA, 0x00, static_cast<uint8_t>(lengthField >> 8), static_cast<uint8_t>(lengthField)};
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(0xDD);
  frame.push_back(0xDD);
  frame.push_back(0x00);
  writeChecksum(frame);
  return frame;
}

// ---- Protocol 0 ---------------------------------------------------------------------------------------

Bytes connectP0(const SimTpose& tpose, const ConnectOptions& options) {
  Writer w;
  // 378 position bytes (63 joints of 6 bytes), an optional flag byte and the 8-byte challenge give
  // 386 or 387 payload bytes, hence the 395- or 396-byte frames.
  writePositionsP0(w, tpose.body, kBodyJoints);
  writePositionsP0(w, tpose.right, kHandJoints);
  writePositionsP0(w, tpose.left, kHandJoints);
  if (options.multiModelFlag >= 0) w.u8(static_cast<uint32_t>(options.multiModelFlag));
  writeChallenge(w, options.wrongAnswer);
  return frameP0(options.subCommand, 0xA0, w.bytes);
}

Bytes dataP0(const SingleFrame& f) {
  Writer w;
  w.u8(f.update);
  w.u8(static_cast<uint32_t>(f.frameIndex) & 0xFF);
  // Battery is sent in hundredths, e.g. 0.97 becomes 97; out-of-range fractions clamp to 0..255.
  w.u8(static_cast<uint32_t>(std::clamp(std::nearbyint(f.battery * 100.0), 0.0, 255.0)));
  w.u8(static_cast<uint32_t>(std::clamp(f.frameRate, 0, 255)));
  for (double v : f.root) w.fixedBig(v, kUnitMillimetre, 2);
  for (uint8_t s : f.bodyState) w.u8(s);
  writeQuatsP0(w, f.body, kBodyJoints);
  for (uint8_t s : f.rightState) w.u8(s);
  writeQuatsP0(w, f.right, kHandJoints);
  for (uint8_t s : f.leftState) w.u8(s);
  writeQuatsP0(w, f.left, kHandJoints);
  // Only the 23 body-joint bits are kept and sent as 3 bytes. Each set bit j, lowest first, adds
  // 18 bytes of readings for joint j, so the payload is 677 bytes with no bits set and 1091 with
  // all 23.
  const uint32_t mask = f.rawMask & 0x7FFFFFu;
  w.bigEndian(mask, 3);
  for (int j = 0; j < kBodyJoints; ++j) {
    if ((mask >> j & 1u) == 0) continue;
    const SimRawReading& r = f.raw[j];
    // Each reading component is a 2-byte big-endian fixed-point value in the scale unit written
    // here.
    for (double v : r.acceleration) w.fixedBig(v, 0.002392578125, 2);
    for (double v : r.angularRate) w.fixedBig(v, 0.0010652644360316951, 2);
    for (double v : r.magnetic) w.fixedBig(v, 0.0014990234375, 2);
  }
  w.u8(f.mode);
  w.u8(f.faceFlagA);
  w.u8(f.faceFlagB);
  for (uint8_t v : f.face) w.u8(v);
  for (double v : f.faceRotations) w.fixedBig(v, kUnitQuat, 2);
  return frameP0(1, 0xA2, w.bytes);
}

Bytes removeP0(bool askAcknowledgement) {
  // The empty payload gives a 9-byte frame whose length field is 3.
  return frameP0(askAcknowledgement ? 11 : 10, 0xA1, {});
}

Bytes modelBlockBytes(const ModelBlock& b) {
  Writer w;
  // The block header is 17 bytes: valid, id (2), frame index (4), frame rate (2), block value (4)
  // and four presence bytes. Only present sections follow, so with all four a block is 17 + 846 +
  // 682 + 682 + 174 = 2401 bytes.
  w.u8(b.valid);
  w.bigEndian(b.modelId, 2);
  w.bigEndian(b.frameIndex, 4);
  w.bigEndian(b.frameRate, 2);
  w.bigEndian(b.blockValue, 4);
  w.u8(b.bodyPresent);
  w.u8(b.rightPresent);
  w.u8(b.leftPresent);
  w.u8(b.facePresent);
  if (b.bodyPresent) {
    w.u8(b.mode);
    // The byte between mode and floor clamp is always 0.
    w.u8(0);
    w.bigEndian(b.floorClamp, 1);
    for (int32_t s : b.bodyState) w.bigEndian(s, 1);
    writeModelVectors(w, b.bodyTpose, kBodyJoints);
    writeModelVectors(w, b.bodyPosition, kBodyJoints);
    writeModelQuats(w, b.bodyRotation, kBodyJoints);
    for (uint8_t f : b.extraFlags) w.u8(f);
    writeModelVectors(w, b.extraPositions, 3);
    writeModelQuats(w, b.extraRotations, 3);
    writeModelPart(w, b.bodyPart);
  }
  if (b.rightPresent) {
    writeModelHand(w, b.rightState, b.rightTpose, b.rightPosition, b.rightRotation, b.rightPart, b.rightGesture);
  }
  if (b.leftPresent) {
    writeModelHand(w, b.leftState, b.leftTpose, b.leftPosition, b.leftRotation, b.leftPart, b.leftGesture);
  }
  if (b.facePresent) {
    w.u8(b.faceFlagA);
    w.u8(b.faceFlagB);
    // Integer face values are scaled by 100 on the wire, e.g. 100 is sent as 10000.
    for (int32_t v : b.faceValues) w.fixedBig(v, kModelFace, 2);
    for (double v : b.faceRotations) w.fixedBig(v, kModelRotation, 2);
  }
  return w.bytes;
}

Bytes multiModelP0(const MultiModelPacket& packet) {
  std::vector<Bytes> blocks;
  for (const ModelBlock& b : packet.blocks) blocks.push_back(modelBlockBytes(b));

  std::vector<int> modelIds = packet.modelIds;
  std::vector<int> blockModelIds = packet.blockModelIds;
  // Each header list falls back to the block ids only when it is left empty; a given list is sent
  // as is, even when it disagrees with the blocks.
  if (modelIds.empty()) {
    for (const ModelBlock& b : packet.blocks) modelIds.push_back(b.modelId);
  }
  if (blockModelIds.empty()) {
    for (const ModelBlock& b : packet.blocks) blockModelIds.push_back(b.modelId);
  }
  std::vector<int> offsets = packet.blockOffsets;
  if (offsets.empty()) {
    // Offsets count from frame offset 7, so the first block sits right behind the 183-byte header
    // and each next one follows after the previous block's size.
    int at = kMultiModelHeaderBytes;
    for (const Bytes& b : blocks) {
      offsets.push_back(at);
      at += static_cast<int>(b.size());
    }
  }
  auto list20 = [](Writer& w, const std::vector<int>& values) {
    // Writes exactly 20 two-byte entries: shorter lists are zero-padded and entries past the
    // twentieth are dropped.
    for (size_t i = 0; i < 20; ++i) w.bigEndian(i < values.size() ? values[i] : 0, 2);
  };

  Writer w;
  // The header is 16 zeros, 0x0101, a zero byte, the model count, 20 ids, the block count, 20
  // block ids, 20 offsets and 40 zeros: 183 bytes in all.
  w.zeros(16);
  w.bigEndian(0x0101, 2);
  w.u8(0);
  // Counts are sent as given when set, else as the list sizes; the blocks themselves are appended
  // whatever either count says.
  w.bigEndian(packet.modelCount.value_or(static_cast<int>(modelIds.size())), 2);
  list20(w, modelIds);
  w.bigEndian(packet.blockCount.value_or(static_cast<int>(blocks.size())), 2);
  list20(w, blockModelIds);
  list20(w, offsets);
  w.zeros(40);
  for (const Bytes& b : blocks) w.bytes.insert(w.bytes.end(), b.begin(), b.end());
  return frameP0(1, 0xA2, w.bytes);
}

// ---- Protocol 1 ---------------------------------------------------------------------------------------

Bytes connectP1(const SimTpose& tpose, uint8_t value) {
  // The buffer is indexed by frame offsets. Bytes 0..4 are left for the header that frameP1 builds
  // and are dropped by subspan(5).
  Bytes frame(5, 0);
  Placer p(frame);
  p.u8(5, 0xB0);
  p.u8(7, value);
  // Each joint takes 12 bytes of little-endian floats: body 11..286, right hand 287..526, left
  // hand 527..766. The payload is therefore 762 bytes.
  auto put = [&p](size_t at, const double (*positions)[3], int count) {
    for (int j = 0; j < count; ++j) {
      for (int k = 0; k < 3; ++k) p.float32(at + 12 * j + 4 * k, positions[j][k]);
    }
  };
  put(11, tpose.body, kBodyJoints);
  put(287, tpose.right, kHandJoints);
  put(527, tpose.left, kHandJoints);
  return frameP1(std::span<const uint8_t>(frame).subspan(5));
}

Bytes dataP1(const SingleFrame& f, int kind) {
  Bytes frame(32, 0);  // offsets below are frame offsets; the framing is put around bytes 5..
  Placer p(frame);
  // Bytes 5..31 form the fixed header; starting the buffer at 32 bytes keeps all of them in the
  // payload even when kind selects no section.
  p.u8(5, 0xB1);
  p.u8(6, f.update);
  p.u8(7, static_cast<uint32_t>(kind));
  p.little(8, static_cast<uint32_t>(f.frameIndex), 4);
  // The frame rate is truncated to 16 bits and written little-endian at offset 24.
  p.little(24, static_cast<uint32_t>(f.frameRate) & 0xFFFFu, 2);

  // The body section spans 224 bytes from `at`: states, quaternions from at + 24, root floats at
  // at + 208 and mode at at + 220. The zero at at + 223 grows the buffer to the section's end.
  auto body = [&](size_t at) {
    for (int j = 0; j < kBodyJoints; ++j) p.u8(at + j, f.bodyState[j]);
    for (int j = 0; j < kBodyJoints; ++j) p.quatLittle(at + 24 + 8 * j, f.body[j]);
    for (int k = 0; k < 3; ++k) p.float32(at + 208 + 4 * k, f.root[k]);
    p.u8(at + 220, f.mode);
    p.u8(at + 223, 0);
  };
  // A hand spans 192 bytes: 20 states, quaternions from at + 20, and a zero at at + 191 that sets
  // the section's length.
  auto hand = [&](size_t at, const uint8_t* state, const double (*rotation)[4]) {
    for (int j = 0; j < kHandJoints; ++j) p.u8(at + j, state[j]);
    for (int j = 0; j < kHandJoints; ++j) p.quatLittle(at + 20 + 8 * j, rotation[j]);
    p.u8(at + 191, 0);
  };
  // The face section is flag A and the 52 weights, 53 bytes; flag B and the further values are not
  // sent.
  auto face = [&](size_t at) {
    p.u8(at, f.faceFlagA);
    for (int i = 0; i < kFaceWeights; ++i) p.u8(at + 1 + i, f.face[i]);
  };
  // Sections sit back to back: body at 32, right hand at 256, left hand at 448, face at 640. Kinds
  // 3 and 4 start their single section at 32.
  switch (kind) {
    case 1:
      body(32);
      hand(256, f.rightState, f.right);
      hand(448, f.leftState, f.left);
      face(640);
      break;
    case 2:
      body(32);
      hand(256, f.rightState, f.right);
      hand(448, f.leftState, f.left);
      break;
    case 3:
      body(32);
      break;
    case 4:
      face(32);
      break;
    default:
      break;
  }
  return frameP1(std::span<const uint8_t>(frame).subspan(5));
}

Bytes removeP1() {
  const uint8_t payload[] = {0xB2};
  return frameP1(payload);
}

// ---- Frames the SDK sends -------------------------------------------------------------------------------

std::optional<SdkFrame> readSdkFrame(int protocol, const uint8_t* data, size_t size) {
  if (data == nullptr) return std::nullopt;
  SdkFrame out;
  if (protocol == 0) {
    // Requires the 0xFA start byte and the 0x04 byte; the checksum byte is not compared.
    if (size < 9 || data[0] != 0xFA || data[4] != 0x04) return std::nullopt;
    // The total frame length comes from the length field, e.g. 11 gives 17 for the SDK's challenge
    // answer.
    const size_t total = (size_t{data[2]} << 8 | data[3]) + 6;
    if (total > size || data[total - 2] != 0xFB) return std::nullopt;
    // Bytes past the frame are dropped before unscrambling.
    out.plain.assign(data, data + total);
    keystreamP0(out.plain);
    out.command = out.plain[6];
    out.value = out.plain[5];
    // A 17-byte frame carries 4 challenge bytes at 7..10 and 4 answers at 11..14; for every other
    // size, challengeValid stays false.
    if (total == 17) {
      const wire::ChallengeKey key = wire::challengeKey();
      out.challengeValid = true;
      for (int i = 0; i < 4; ++i) {
        const uint8_t c = out.plain[7 + i];
        if (out.plain[11 + i] != static_cast<uint8_t>(((c + key[i]) & 0xFF) ^ c)) out.challengeValid = false;
      }
    }
    return out;
  }
  if (protocol == 1) {
    if (size < 8 || data[0] != 0xAA || data[1] != 0xAA) return std::nullopt;
    const size_t lengthField = size_t{data[3]} << 8 | data[4];
    // Both 0xDD bytes must sit right after the payload. The checksum is not compared, and nothing
    // is unscrambled.
    if (lengthField + 8 > size || data[lengthField + 5] != 0xDD || data[lengthField + 6] != 0xDD) {
      return std::nullopt;
    }
    out.plain.assign(data, data + lengthField + 8);
    // Command and value are 0 when the payload is too short to hold them.
    out.command = lengthField >= 1 ? data[5] : 0;
    out.value = lengthField >= 2 ? data[6] : 0;
    return out;
  }
  // Any other protocol number yields nothing.
  return std::nullopt;
}

}  // namespace kinolyt::sim
