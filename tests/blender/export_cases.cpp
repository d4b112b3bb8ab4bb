// Blender cases of the FBX export: takes of the synthetic performer imported and exported as
// binary FBX through the export task, in every mode, by both writers and with frames skipped
// between keys. The expected world positions are the solver's joint positions of the keyed frames
// (the T-pose for the first key), mapped to the file's axes, at the times Blender must play them;
// the scene must run at the take's own frame rate, also when every other frame of a 25 frames per
// second take is keyed (12.5 keys a second). Usage: blender_export_cases CASES_FOLDER
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/os/console.h"
#include "tests/blender/blender_cases.h"
#include "tests/fbx/fbx_export_test_support.h"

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

void discard(void*, std::string_view) {}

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
  return table.save() && failures == 0 ? 0 : 1;
}
