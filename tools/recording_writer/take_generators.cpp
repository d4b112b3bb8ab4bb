/*
 * Turns the synthetic performer's T-pose and walk poses into TakeFrame values. Fields a pose lacks
 * (states, battery, raw readings, face) come from FrameOptions and a frame-number formula.
 * walkTake and ensureWalkTakeFile both step the walk pose by pose through takeFrame.
 * ensureWalkTakeFile streams the frames through RecordingFileWriter instead of holding them in
 * memory.
 */
#include "tools/recording_writer/take_generators.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "tools/recording_writer/recording_writer.h"

namespace kinolyt::recording {

static_assert(performer::kBody == kBodyJoints && performer::kHand == kHandJoints);

TakeTpose takeTpose(const performer::Tpose& tpose) {
  TakeTpose out;
  std::memcpy(out.body, tpose.body, sizeof out.body);
  std::memcpy(out.right, tpose.right, sizeof out.right);
  std::memcpy(out.left, tpose.left, sizeof out.left);
  return out;
}

void fillTakeFace(int frame, TakeFrame& out) {
  // Negative frame numbers use their magnitude, so the modulo results stay non-negative.
  const int f = frame < 0 ? -frame : frame;
  out.faceFlagA = 1;
  out.faceFlagB = 1;
  for (int i = 0; i < kFaceValues; ++i) {
    // Weights stay within 0..100 and further values within 0..255. For frame 2, i = 10 gives (70 +
    // 6) mod 101 = 76, and i = 60 gives 670 mod 256 = 158.
    out.face[i] = static_cast<uint8_t>(i < 52 ? (7 * i + 3 * f) % 101 : (11 * i + 5 * f) % 256);
  }
  for (int i = 0; i < 8; ++i) out.faceRotations[i] = i % 4 == 0 ? 1.0 : 0.0;
}

TakeFrame takeFrame(const performer::Pose& pose, int frame, const FrameOptions& options) {
  TakeFrame out;
  out.frameIndex = static_cast<uint8_t>(frame & 0xFF);
  out.battery = options.battery;
  out.frameRate = options.frameRate;
  out.handFrameRate = options.frameRate;
  out.motionMode = options.motionMode;
  std::memcpy(out.root, pose.root, sizeof out.root);
  std::memcpy(out.body, pose.body, sizeof out.body);
  std::memcpy(out.right, pose.right, sizeof out.right);
  std::memcpy(out.left, pose.left, sizeof out.left);
  std::memset(out.bodyState, options.jointState, sizeof out.bodyState);
  std::memset(out.rightState, options.jointState, sizeof out.rightState);
  std::memset(out.leftState, options.jointState, sizeof out.leftState);
  // Flags every body joint, though the body record keeps readings only for the first five. Indices
  // follow the acceleration, angular rate, magnetic order that takeFrameFromSim uses.
  if (options.rawReadings) {
    for (int j = 0; j < kBodyJoints; ++j) {
      out.rawFlags[j] = 1;
      out.raw[j][2] = 9.81;          // gravity on a still sensor
      out.raw[j][3] = 0.01 * j;      // a small turn rate
      out.raw[j][6] = 0.25;          // magnetic field
      out.raw[j][8] = -0.40;
    }
  }
  fillTakeFace(frame, out);
  return out;
}

std::vector<TakeFrame> walkTake(const performer::WalkCycle& walk, int first, int count,
                                const FrameOptions& options) {
  std::vector<TakeFrame> frames;
  frames.reserve(count > 0 ? static_cast<size_t>(count) : 0);
  performer::Pose pose;
  for (int k = 0; k < count; ++k) {
    walk.pose(first + k, pose);
    // The absolute number first + k sets both the frame index and the face values.
    frames.push_back(takeFrame(pose, first + k, options));
  }
  return frames;
}

bool ensureWalkTakeFile(const std::string& path, int frames) {
  const size_t size = kHeaderBytes + static_cast<size_t>(frames) * frameBytes(Source::BodyHandsFace);
  std::error_code error;
  // On a missing file, file_size reports an error value rather than a real size. So only an
  // existing file of the exact size is reused (633,492 bytes for 600 frames), and its content is
  // not checked.
  if (std::filesystem::file_size(path, error) == size) return true;
  const performer::Tpose tpose = performer::makeTpose();
  const performer::WalkCycle walk(tpose);
  RecordingFileWriter writer;
  if (!writer.open(path, Source::BodyHandsFace, takeTpose(tpose))) return false;
  performer::Pose pose;
  for (int f = 0; f < frames; ++f) {
    walk.pose(f, pose);
    // Individual write results are ignored because failures stick and surface in close.
    writer.write(takeFrame(pose, f));
  }
  return writer.close();
}

}  // namespace kinolyt::recording
