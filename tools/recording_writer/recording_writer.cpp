/*
 * Turns takes into the bytes of a raw capture file. headerBytes lays out fixed text fields and the
 * T-pose in an 11,892-byte block, and appendFrameBytes adds the body, right-hand, left-hand and
 * face records that the source calls for. Every block is built zero-filled, filled by
 * little-endian put helpers, then XORed with its keystream before it is appended. buildRecording
 * joins header and frames in memory. RecordingFileWriter keeps them in a buffer that it flushes on
 * reaching 1 MiB and at close, so calls must run open, then write for each frame, then close.
 */
#include "tools/recording_writer/recording_writer.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "sdk/files/recording_keys.h"

namespace kinolyt::recording {
namespace {

// Field offsets and sizes of the header.
constexpr size_t kVersionAt = 0, kSourceAt = 64, kTypeAt = 128, kHierarchyAt = 192, kAxisAt = 256,
                 kSkeletonAt = 512, kMotionAt = 10752, kTranslationAt = 10816, kTposeBodyAt = 10880,
                 kTposeRightAt = 11156, kTposeLeftAt = 11396, kMotionInfoAt = 11636;

// The body record has 3 leading bytes, then 23 states, then 23 quaternions of 8 bytes ending at
// 210. After those come 23 raw flags, five 36-byte raw slots from 236, the root at 416 and the
// mode at 428; bytes 233 to 235 stay zero.
constexpr size_t kBody = 432, kHand = 252, kFace = 100;

void put8(Bytes& b, size_t at, uint8_t v) { b[at] = v; }
// Stores the low 16 bits, low byte first: -5000 becomes 0xEC78, written as 0x78 then 0xEC.
void put16(Bytes& b, size_t at, int32_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  b[at] = static_cast<uint8_t>(u & 0xFF);
  b[at + 1] = static_cast<uint8_t>(u >> 8);
}
// Writes the low 32 bits, low byte first; callers pass values already clamped to the int32 range.
void put32(Bytes& b, size_t at, int64_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>((u >> (8 * k)) & 0xFF);
}
// Copies at most size bytes and adds no terminator. A shorter text ends at the zeros the buffer
// was created with, and a text of size bytes or more fills the field completely.
void putText(Bytes& b, size_t at, size_t size, const std::string& text) {
  for (size_t i = 0; i < text.size() && i < size; ++i) b[at + i] = static_cast<uint8_t>(text[i]);
}

// Clamps before the cast, so an out-of-range double never reaches the integer conversion; NaN
// becomes 0.
int64_t clampTo(double v, double lo, double hi) {
  if (std::isnan(v)) return 0;
  return static_cast<int64_t>(v < lo ? lo : (v > hi ? hi : v));
}
// Truncates toward zero after scaling by 10,000: 0.70711 gives 7071 and -0.5 gives -5000. Anything
// beyond ±3.2767 saturates at the int16 limits.
int32_t scaled16(double v) { return static_cast<int32_t>(clampTo(std::trunc(v * 10000.0), -32768, 32767)); }
// Rounds to the nearest millimetre, so 0.0127 m gives 13.
int64_t millimetres(double metres) { return clampTo(std::round(metres * 1000.0), -2147483648.0, 2147483647.0); }
int64_t thousandths(double v) { return clampTo(std::trunc(v * 1000.0), -2147483648.0, 2147483647.0); }

// XORs the first N bytes of block with the key, N being the keystream's length.
template <size_t N>
void scramble(uint8_t* block, const std::array<uint8_t, N>& key) {
  for (size_t i = 0; i < N; ++i) block[i] ^= key[i];
}

void appendBody(Bytes& out, const TakeFrame& f) {
  Bytes r(kBody, 0);
  put8(r, 0, f.frameIndex);
  put8(r, 1, f.battery);
  put8(r, 2, f.frameRate);
  for (int j = 0; j < kBodyJoints; ++j) put8(r, 3 + j, f.bodyState[j]);
  for (int j = 0; j < kBodyJoints; ++j)
    for (int c = 0; c < 4; ++c) put16(r, 26 + 8 * j + 2 * c, scaled16(f.body[j][c]));
  // The flag bytes cover all 23 joints, but readings go only to the first five joints flagged 1,
  // in joint order; later flagged joints keep their flag but lose their readings.
  int slot = 0;
  for (int j = 0; j < kBodyJoints; ++j) {
    put8(r, 210 + j, f.rawFlags[j]);
    if (f.rawFlags[j] == 1 && slot < 5) {
      // Each slot holds nine int32 readings in thousandths, 36 bytes, so slot 4 ends at 416, where
      // the root begins.
      for (int k = 0; k < 9; ++k) put32(r, 236 + 36 * slot + 4 * k, thousandths(f.raw[j][k]));
      ++slot;
    }
  }
  for (int c = 0; c < 3; ++c) put32(r, 416 + 4 * c, millimetres(f.root[c]));
  put32(r, 428, f.motionMode);
  // Scrambled only after every field is set, since a field put afterwards would stay unscrambled.
  scramble(r.data(), kBodyKeystream);
  out.insert(out.end(), r.begin(), r.end());
}

// Takes the state and rotation arrays as parameters so the same code writes the right and the left
// hand; byte 23 and bytes 184 onward stay zero.
void appendHand(Bytes& out, const TakeFrame& f, const uint8_t (&state)[kHandJoints],
                const double (&rotation)[kHandJoints][4]) {
  Bytes r(kHand, 0);
  put8(r, 0, f.frameIndex);
  put8(r, 1, f.battery);
  put8(r, 2, f.handFrameRate);
  for (int j = 0; j < kHandJoints; ++j) put8(r, 3 + j, state[j]);
  for (int j = 0; j < kHandJoints; ++j)
    for (int c = 0; c < 4; ++c) put16(r, 24 + 8 * j + 2 * c, scaled16(rotation[j][c]));
  scramble(r.data(), kHandKeystream);
  out.insert(out.end(), r.begin(), r.end());
}

// The face record holds two flags at 3 and 4, the 78 face bytes at 5 to 82, and eight rotation
// values as int16 at 84 to 99.
void appendFace(Bytes& out, const TakeFrame& f) {
  Bytes r(kFace, 0);
  put8(r, 0, f.frameIndex);
  put8(r, 1, f.battery);
  put8(r, 2, f.frameRate);
  put8(r, 3, f.faceFlagA);
  put8(r, 4, f.faceFlagB);
  for (int i = 0; i < kFaceValues; ++i) put8(r, 5 + i, f.face[i]);
  for (int i = 0; i < 8; ++i) put16(r, 84 + 2 * i, scaled16(f.faceRotations[i]));
  scramble(r.data(), kFaceKeystream);
  out.insert(out.end(), r.begin(), r.end());
}

}  // namespace

// Values outside the five enumerators fall through to an empty text.
const char* sourceTag(Source source) {
  switch (source) {
    case Source::Body: return "<DATASOURCE><RDS_Body>";
    case Source::Hands: return "<DATASOURCE><RDS_Hands>";
    case Source::BodyHands: return "<DATASOURCE><RDS_BodyHands>";
    case Source::HandsBody: return "<DATASOURCE><RDS_HandsBody>";
    case Source::BodyHandsFace: return "<DATASOURCE><RDS_BodyHandsFace>";
  }
  return "";
}

// BodyHandsFace takes 432 + 2 × 252 + 100 = 1,036 bytes. BodyHands and HandsBody share one size,
// and values outside the enum give 0.
size_t frameBytes(Source source) {
  switch (source) {
    case Source::Body: return kBody;
    case Source::Hands: return 2 * kHand;
    case Source::BodyHands:
    case Source::HandsBody: return kBody + 2 * kHand;
    case Source::BodyHandsFace: return kBody + 2 * kHand + kFace;
  }
  return 0;
}

// Field offsets chain with no gaps. The body T-pose takes 23 × 12 = 276 bytes, from 10,880 to
// 11,156, and each hand takes 20 × 12 = 240. MOTION_INFO's 256 bytes start at 11,636 and end at
// kHeaderBytes.
Bytes headerBytes(Source source, const TakeTpose& tpose, const HeaderOptions& options) {
  Bytes h(kHeaderBytes, 0);
  putText(h, kVersionAt, 64, options.versionText);
  // An empty option falls back to the source's tag; a non-empty one is written even if it does not
  // match source.
  putText(h, kSourceAt, 64, options.dataSourceText.empty() ? sourceTag(source) : options.dataSourceText);
  putText(h, kTypeAt, 64, options.dataTypeText.empty() ? "<DATATYPE><RDT_Calculation>" : options.dataTypeText);
  putText(h, kHierarchyAt, 64, "<HIERARCHY>");
  putText(h, kAxisAt, 256,
          "<AXIS><[WorldSpace:(North-West-Up:X-Y-Z)-(Right-Handed Coordinate System)]-"
          "[Initial:(Tpose)-(Face to West)]>");
  putText(h, kSkeletonAt, 10240, "<SKELETON><(TRANSLATION_XYZ_M)(QUATERNION_WXYZ)>\n");
  putText(h, kMotionAt, 64, "<MOTION>");
  putText(h, kTranslationAt, 64, "<MOTION_SKELETONNODESTRANSLATION><XYZ*1e3>");
  for (int j = 0; j < kBodyJoints; ++j)
    for (int c = 0; c < 3; ++c) put32(h, kTposeBodyAt + 12 * j + 4 * c, millimetres(tpose.body[j][c]));
  for (int j = 0; j < kHandJoints; ++j) {
    for (int c = 0; c < 3; ++c) {
      put32(h, kTposeRightAt + 12 * j + 4 * c, millimetres(tpose.right[j][c]));
      put32(h, kTposeLeftAt + 12 * j + 4 * c, millimetres(tpose.left[j][c]));
    }
  }
  putText(h, kMotionInfoAt, 256,
          "<MOTION_INFO><(FrameIndex_1byte)(BatteryPower*1e2)(Frequency_fps)(Quaternion_nb_WXYZ*1e4)"
          "(Raw_AWM_XYZ*1e3)(RootPosition_XYZ*1e3)(FaceBlendShapes_1byte)>");
  scramble(h.data(), kHeaderKeystream);
  return h;
}

void appendFrameBytes(Bytes& out, Source source, const TakeFrame& frame) {
  // Hands is the only source without a body record, and Body the only one without hand records.
  // BodyHands and HandsBody produce identical bytes, body first, and differ only in the header
  // tag.
  const bool body = source != Source::Hands;
  const bool hands = source != Source::Body;
  if (body) appendBody(out, frame);
  if (hands) {
    appendHand(out, frame, frame.rightState, frame.right);
    appendHand(out, frame, frame.leftState, frame.left);
  }
  if (source == Source::BodyHandsFace) appendFace(out, frame);
}

Bytes buildRecording(Source source, const TakeTpose& tpose, const std::vector<TakeFrame>& frames,
                     const HeaderOptions& options) {
  Bytes out = headerBytes(source, tpose, options);
  // Reserves the exact final size: for 600 BodyHandsFace frames, 11,892 + 600 × 1,036 = 633,492
  // bytes.
  out.reserve(out.size() + frames.size() * frameBytes(source));
  for (const TakeFrame& f : frames) appendFrameBytes(out, source, f);
  return out;
}

bool saveBytes(const std::string& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  // Empty input writes nothing but still creates or truncates the file. fclose is checked too,
  // since buffered data may fail only when it is flushed.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// Flushes and closes an open file so a dropped writer still finishes its file, though the result
// is lost.
RecordingFileWriter::~RecordingFileWriter() { close(); }

bool RecordingFileWriter::open(const std::string& path, Source source, const TakeTpose& tpose,
                               const HeaderOptions& options) {
  // Closing first finishes any file still open, along with its pending buffer. failed_ and the
  // frame count restart only once the new file opens.
  close();
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  source_ = source;
  failed_ = false;
  frames_ = 0;
  // The header is not written yet; it waits in the buffer with the first frames.
  buffer_ = headerBytes(source, tpose, options);
  return true;
}

bool RecordingFileWriter::write(const TakeFrame& frame) {
  if (file_ == nullptr) return false;
  appendFrameBytes(buffer_, source_, frame);
  ++frames_;
  // Flushing at 1 MiB bounds memory for long takes; smaller remainders wait for close.
  if (buffer_.size() >= (1u << 20)) {
    // failed_ stays set, so every later write returns false while frames are still counted and
    // buffered.
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    buffer_.clear();
  }
  return !failed_;
}

bool RecordingFileWriter::close() {
  // Closing a closed writer repeats the last result rather than resetting it.
  if (file_ == nullptr) return !failed_;
  if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
  buffer_.clear();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace kinolyt::recording
