// Helpers of the write-motion tests: rotations as matrices (made here, independently of the code
// under test), the axes of the kit-built characters, and random joint rotations.
#pragma once

#include <array>
#include <cmath>
#include <filesystem>
#include <random>
#include <set>
#include <string>

#include <fstream>
#include <memory>

#include "platform/fbx/fbx_kit.h"
#include "sdk/fbx/write_motion_settings.h"
#include "sdk/files/record_conversion.h"
#include "sdk/files/take_compute.h"
#include "sdk/instance/import_export.h"
#include "sdk/motion/joint_set.h"
#include "sdk/motion/motion_calculator.h"
#include "tests/files/import_test_support.h"
#include "tools/model_characters/model_characters.h"

namespace kinolyt::test {

using Matrix3 = std::array<std::array<double, 3>, 3>;

inline Matrix3 multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
  return r;
}

inline Matrix3 transpose(const Matrix3& a) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[j][i];
  return r;
}

// The rotation matrix (column vectors) of a quaternion (w, x, y, z), taken to unit length.
inline Matrix3 matrixOfWxyz(const double in[4]) {
  const double n = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2] + in[3] * in[3]);
  const double w = in[0] / n, x = in[1] / n, y = in[2] / n, z = in[3] / n;
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
           {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
           {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

inline Matrix3 matrixOf(const fbx::FbxQuaternion& q) {
  const double wxyz[4] = {q[3], q[0], q[1], q[2]};
  return matrixOfWxyz(wxyz);
}

// The largest difference of two matrices' elements.
inline double matrixDistance(const Matrix3& a, const Matrix3& b) {
  double d = 0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) d = std::max(d, std::fabs(a[i][j] - b[i][j]));
  return d;
}

// The matrix that carries internal axes onto a kit-built character's model axes.
inline Matrix3 internalToModel(const characters::ModelCharacterOptions& o) {
  Matrix3 m{};
  for (int a = 0; a < 3; ++a) {
    double unit[3] = {0, 0, 0}, model[3];
    unit[a] = 0.01;  // toModelAxes scales metres to centimetres
    characters::toModelAxes(o, unit, model);
    for (int r = 0; r < 3; ++r) m[r][a] = model[r];
  }
  return m;
}

// A random unit quaternion (w, x, y, z).
inline void randomRotation(std::mt19937& random, double q[4]) {
  std::normal_distribution<double> n(0.0, 1.0);
  double s = 0;
  for (int c = 0; c < 4; ++c) {
    q[c] = n(random);
    s += q[c] * q[c];
  }
  for (int c = 0; c < 4; ++c) q[c] /= std::sqrt(s);
}

// The committed character made by Blender (tests/fbx/fixtures/make_blender_character.py).
inline std::string blenderCharacterPath() {
  return std::filesystem::path(__FILE__).parent_path().string() + "/fixtures/blender_3.4_character_binary.fbx";
}

inline void writeTextFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string readTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names of the entries of a folder.
inline std::set<std::string> filesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// A scratch folder that also takes the sample settings file of the instances a test makes, so
// tests write nothing beside their program.
class WriteMotionFolder : public TempFolder {
 public:
  WriteMotionFolder() { setSampleSettingsFolder(file("").substr(0, file("").size() - 1)); }
  ~WriteMotionFolder() { setSampleSettingsFolder(""); }
};

// An import/export instance holding a body-hands-face walk of `frames` frames (60 per second,
// unless the options say otherwise); 0 frames: a recording of its header alone.
inline std::unique_ptr<ImportExport> importedWalk(const TempFolder& folder, int frames,
                                                  const rec::FrameOptions& options = {}) {
  auto ie = std::make_unique<ImportExport>();
  const rec::TakeTpose tpose = rec::takeTpose(performerTpose());
  const rec::Bytes bytes = frames > 0 ? rec::buildRecording(rec::Source::BodyHandsFace, tpose, walkFrames(frames, options))
                                      : rec::headerBytes(rec::Source::BodyHandsFace, tpose);
  EXPECT_EQ(importRecording(ie->dataImport(), folder.file("take.qdat"), bytes), TaskStatus::Done);
  ie->writeMotion().setSavePause(std::chrono::milliseconds(0));
  return ie;
}

inline int32_t waitForWrite(const Fbx_WriteMotion& w) {
  return waitForEnd([&] { return w.progress().status; });
}

// Settings with a stack mode and frames between, the rest as the defaults.
inline std::string settingsJson(int animStackMode, int framesBetween) {
  return std::string(R"j({"Param": {"FramesBetweenTwoExportFrames": )j") + std::to_string(framesBetween) +
         ", \"" + kUsedAnimStackKey + "\": " + std::to_string(animStackMode) + "}}";
}

// The first `frames` frames of the take solved as a write-motion job solves them: on the take's
// T-pose, then on the model's (63 positions, internal axes, metres), with the model's root scale.
inline std::vector<CalculatedFrame> solveLikeTheJob(const TakeLease& take, const double model[kAllJointCount][3],
                                                    size_t frames) {
  auto pose = std::make_unique<TposeSet>();
  for (int k = 0; k < 3; ++k) {
    for (int s = 0; s < kBodyJointCount; ++s) pose->body[s][k] = model[s][k];
    for (int j = 0; j < kHandJointCount; ++j) {
      pose->right[j][k] = model[kBodyJointCount + j][k];
      pose->left[j][k] = model[kBodyJointCount + kHandJointCount + j][k];
    }
  }
  auto solver = std::make_unique<MotionCalculator>();
  solver->init(take.tpose().body, take.tpose().right, take.tpose().left);
  solver->setTpose(pose->body, pose->right, pose->left);
  solver->setScale(rootScaleOf(*pose, take.tpose()));
  auto in = std::make_unique<MotionFrame>();
  clearMotionFrame(*in);
  std::vector<CalculatedFrame> solved(frames);
  for (size_t j = 0; j < frames; ++j) {
    importedFrameToMotionFrame(take.frames()[j], *in);
    solver->calculate(*in, solved[j]);
  }
  return solved;
}

}  // namespace kinolyt::test
