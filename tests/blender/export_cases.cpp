// Blender cases of the FBX export: takes of the synthetic performer imported and exported as
// binary FBX through the export task, in every mode, by both writers and with frames skipped
// between keys. The expected world positions are the solver's joint positions of the keyed frames
// (the T-pose for the first key), mapped to the file's axes, at the times Blender must play them;
// the scene must run at the take's own frame rate, also when every other frame of a 25 frames per
// second take is keyed (12.5 keys a second).
// Text motion takes whose rate is not a whole number (29.97, 59.94, 23.976, 1.4, 25.5, 0.5) go
// through both writers as well: the scene must run at the file's rate, each key must show its
// frame at the key's time in the file, and the file's last key must lie where the BVH of the same
// take puts that frame (its "Frame Time" line). Usage: blender_export_cases CASES_FOLDER
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/os/console.h"
#include "tests/blender/blender_cases.h"
#include "tests/fbx/fbx_export_test_support.h"
#include "tools/recording_writer/mt_writer.h"

namespace kinolyt {
namespace {

namespace rec = kinolyt::recording;
using test::BlenderCase;
using test::BlenderCaseTable;
using test::BlenderPose;

constexpr int kFrames = 48;

struct Case {
  int mode;
  bool stream;
  int framesBetween;
  uint8_t frameRate = 60;
};

struct MtCase {
  double fileRate;
  double rate;  // the rate the take runs at
  bool stream;
  int framesBetween;
};

void discard(void*, std::string_view) {}

// The BVH's frame time from its "Frame Time:" line; 0 when the file has none.
double bvhFrameTime(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Frame Time: ", 0) == 0) return std::stod(line.substr(12));
  return 0.0;
}

std::map<std::string, std::string> parentsOf(int mode) {
  std::map<std::string, std::string> parents;
  if (FbxExportMode::withBody(mode)) {
    parents["Hips"] = "";
    for (int j = 1; j < kBodyJointCount; ++j)
      parents[std::string(kBodyJointNames[j])] = std::string(kBodyJointNames[kBodyJointParents[j]]);
  }
  for (HandSide side : {HandSide::Right, HandSide::Left}) {
    const bool right = side == HandSide::Right;
    if (!(FbxExportMode::withHands(mode) || mode == (right ? FbxExportMode::RightHand : FbxExportMode::LeftHand))) continue;
    const auto& names = right ? kRightHandJointNames : kLeftHandJointNames;
    if (FbxExportMode::handOnly(mode)) parents[std::string(names[0])] = "";
    for (int k = 1; k < kHandJointCount; ++k) parents[std::string(names[k])] = std::string(names[kHandJointParents[k]]);
  }
  return parents;
}

}  // namespace
}  // namespace kinolyt

int main(int argc, char** argv) {
  using namespace kinolyt;
  if (argc != 2) {
    std::fprintf(stderr, "usage: blender_export_cases CASES_FOLDER\n");
    return 2;
  }
  os::setConsoleSink(&discard, nullptr);  // the import's per-frame diagnostics
  BlenderCaseTable table(argv[1], "export");
  const Case cases[] = {
      {FbxExportMode::Body, false, 0},      {FbxExportMode::BodyHands, false, 0}, {FbxExportMode::HandsBody, false, 0},
      {FbxExportMode::RightHand, false, 0}, {FbxExportMode::LeftHand, false, 0},  {FbxExportMode::BodyHands, true, 0},
      {FbxExportMode::Body, false, 2},      {FbxExportMode::BodyHands, true, 3},
      {FbxExportMode::BodyHands, false, 1, 25}, {FbxExportMode::BodyHands, true, 1, 25},
  };
  std::map<std::pair<rec::Source, int>, std::unique_ptr<ImportExport>> takes;
  int failures = 0;
  for (const Case& c : cases) {
    const rec::Source source = test::sourceOfMode(c.mode);
    auto& ie = takes[{source, c.frameRate}];
    if (!ie) {
      ie = std::make_unique<ImportExport>();
      rec::FrameOptions options;
      options.frameRate = c.frameRate;
      const rec::Bytes bytes =
          rec::buildRecording(source, rec::takeTpose(test::performerTpose()), test::walkFrames(kFrames, options));
      const std::string recording =
          table.file("take" + std::to_string(static_cast<int>(source)) + "_" + std::to_string(c.frameRate) + ".qdat");
      if (test::importRecording(ie->dataImport(), recording, bytes) != TaskStatus::Done) {
        std::fprintf(stderr, "the take of source %d did not import\n", static_cast<int>(source));
        return 1;
      }
    }
    const std::string name = "mode" + std::to_string(c.mode) + (c.stream ? "_stream" : "_scene") + "_between" +
                             std::to_string(c.framesBetween) + "_fps" + std::to_string(c.frameRate);
    ie->exportFbx().setStreamThreshold(c.stream ? 10 : ExportFbx::kWholeSceneFrameLimit);
    if (test::exportFbx(*ie, table.file(name), 0, test::typeOfMode(c.mode), c.framesBetween) != TaskStatus::Done) {
      std::fprintf(stderr, "the export %s failed\n", name.c_str());
      ++failures;
      continue;
    }
    BlenderCase bc;
    bc.name = "export: mode " + std::to_string(c.mode) + (c.stream ? ", stream writer" : ", whole-scene writer") +
              ", frames between " + std::to_string(c.framesBetween) + ", " + std::to_string(c.frameRate) + " fps";
    bc.file = name + ".fbx";
    bc.toleranceCm = 0.1;
    bc.fps = c.frameRate;
    bc.joints = test::modeNodeNames(c.mode);
    bc.parents = parentsOf(c.mode);
    const size_t step = static_cast<size_t>(c.framesBetween) + 1;
    const size_t keys = ((c.stream ? kFrames : kFrames + 1) + step - 1) / step;
    for (size_t key : {size_t{0}, size_t{1}, keys / 3, keys / 2, keys - 1}) {
      const test::ExpectedKey expected = test::expectedKey(ie->dataImport(), c.mode, c.stream, c.framesBetween, key);
      BlenderPose pose;
      pose.time = expected.seconds;
      for (const auto& [joint, p] : expected.positions) pose.positions[joint] = p;
      bc.poses.push_back(pose);
    }
    table.add(bc);
  }

  const MtCase mtCases[] = {
      {29.97, 30000.0 / 1001.0, false, 0}, {29.97, 30000.0 / 1001.0, true, 1}, {59.94, 60000.0 / 1001.0, false, 1},
      {23.976, 24000.0 / 1001.0, false, 0}, {1.4, 1.4, false, 0},             {1.4, 1.4, true, 0},
      {25.5, 25.5, false, 1},               {0.5, 0.5, false, 0},
  };
  std::map<double, std::unique_ptr<ImportExport>> mtTakes;
  std::map<double, double> bvhFrameTimes;
  for (const MtCase& c : mtCases) {
    char rateText[32];
    std::snprintf(rateText, sizeof rateText, "%g", c.fileRate);
    const std::string rate = rateText;
    auto& ie = mtTakes[c.fileRate];
    if (!ie) {
      // The walk as a text motion file carries it: motion mode 0, joint states 0.
      rec::FrameOptions options;
      options.motionMode = 0;
      options.jointState = 0;
      const std::string path = table.file("take_" + rate + ".mt");
      std::ofstream(path, std::ios::binary) << rec::buildMtText(rec::takeTpose(test::performerTpose()), c.fileRate,
                                                               test::walkFrames(kFrames, options));
      ie = std::make_unique<ImportExport>();
      const std::string bvh = table.file("take_" + rate);
      if (!ie->importMt(path.c_str(), 0) || test::exportTake(*ie, bvh, 0, 0, 0) != TaskStatus::Done) {
        std::fprintf(stderr, "the text take at %s fps did not import or export as BVH\n", rate.c_str());
        return 1;
      }
      bvhFrameTimes[c.fileRate] = bvhFrameTime(bvh + ".bvh");
    }
    const std::string name = "mt" + rate + (c.stream ? "_stream" : "_scene") + "_between" +
                             std::to_string(c.framesBetween);
    ie->exportFbx().setStreamThreshold(c.stream ? 10 : ExportFbx::kWholeSceneFrameLimit);
    if (test::exportFbx(*ie, table.file(name), 0, 0, c.framesBetween) != TaskStatus::Done) {
      std::fprintf(stderr, "the export %s failed\n", name.c_str());
      ++failures;
      continue;
    }
    BlenderCase bc;
    bc.name = "export: text motion take at " + rate + " fps, " + (c.stream ? "stream writer" : "whole-scene writer") +
              ", frames between " + std::to_string(c.framesBetween);
    bc.file = name + ".fbx";
    bc.toleranceCm = 0.1;
    bc.fps = c.rate;
    bc.fileTimes = true;
    bc.joints = test::modeNodeNames(FbxExportMode::BodyHands);
    const size_t step = static_cast<size_t>(c.framesBetween) + 1;
    const size_t keys = ((c.stream ? kFrames : kFrames + 1) + step - 1) / step;
    // The file's last key lies as many of the BVH's frame times from its first as its index (the
    // whole-scene writer keys record e, the stream writer frame e, e frame times in); the BVH's
    // frame time has six decimals.
    const double lastIndex = static_cast<double>((keys - 1) * step);
    bc.duration = lastIndex * bvhFrameTimes[c.fileRate];
    bc.durationTolerance = lastIndex * 5e-7 + 1e-4;
    for (size_t key : {size_t{0}, size_t{1}, keys / 2, keys - 1}) {
      const test::ExpectedKey expected =
          test::expectedKey(ie->dataImport(), FbxExportMode::BodyHands, c.stream, c.framesBetween, key);
      BlenderPose pose;
      pose.time = expected.seconds;
      for (const auto& [joint, p] : expected.positions) pose.positions[joint] = p;
      bc.poses.push_back(pose);
    }
    table.add(bc);
  }
  return table.save() && failures == 0 ? 0 : 1;
}
