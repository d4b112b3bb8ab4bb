// Fixtures of the FBX export tests: exports run to their end, and what an exported file must hold
// according to sources no exporter code computes: the joint positions of the take's frames as
// the import's solver computed them (and the take's T-pose), mapped to the file's axes (Y up,
// centimetres), at the time each key must have.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sdk/fbx/export_fbx.h"
#include "sdk/fbx/fbx_node_names.h"
#include "sdk/instance/import_export.h"
#include "tests/files/bvh_test_support.h"

namespace kinolyt::test {

using Point = std::array<double, 3>;

// A point in metres and internal axes in the file's axes and centimetres, computed here.
inline Point fileAxes(double x, double y, double z) { return {-100.0 * x, 100.0 * z, 100.0 * y}; }

inline int32_t waitForFbxExport(const ExportFbx& e) {
  return waitForEnd([&] { return e.progress().status; });
}

// Starts an export and waits for its end; -1 when the start was refused.
inline int32_t exportFbx(ImportExport& ie, const std::string& path, int writerFormat, int type, int framesBetween = 0) {
  ie.exportFbx().setFramesBetween(framesBetween);
  if (!ie.exportFbx().start(path.c_str(), writerFormat, type)) return -1;
  return waitForFbxExport(ie.exportFbx());
}

// The names of the nodes that carry the solver's joints in a mode (End nodes have no such point),
// with the source of each: 0 body, 1 right hand, 2 left hand, and the joint index.
struct JointSource {
  int group;
  int joint;
};
inline std::map<std::string, JointSource> jointNodes(int mode) {
  std::map<std::string, JointSource> nodes;
  if (FbxExportMode::withBody(mode))
    for (int j = 0; j < kBodyJointCount; ++j) nodes[std::string(kBodyJointNames[j])] = {0, j};
  const bool right = FbxExportMode::withHands(mode) || mode == FbxExportMode::RightHand;
  const bool left = FbxExportMode::withHands(mode) || mode == FbxExportMode::LeftHand;
  // In a scene with the body the hand nodes are the body's wrists.
  const int first = FbxExportMode::withBody(mode) ? 1 : 0;
  for (int k = first; k < kHandJointCount; ++k) {
    if (right) nodes[std::string(kRightHandJointNames[k])] = {1, k};
    if (left) nodes[std::string(kLeftHandJointNames[k])] = {2, k};
  }
  return nodes;
}

struct ExpectedKey {
  double seconds = 0.0;
  std::map<std::string, Point> positions;  // file axes, centimetres
};

// What key `key` of an export must show. Whole-scene path: key k is record k * step (record 0 the
// T-pose, record e frame e - 1), each step (fb + 1) / fps of its record later; stream path: key k
// is frame k * step, key 0 the T-pose, each step (fb + 1) / fps of its frame later. fps is the
// take's own rate when it has one (a text motion file's), else the frame's, a frame rate of 0
// counting as 60.
inline ExpectedKey expectedKey(const DataImport& take, int mode, bool stream, int framesBetween, size_t key) {
  const size_t step = static_cast<size_t>(framesBetween) + 1;
  auto rateOf = [&](size_t frame) {
    if (take.frameRate() > 0.0) return take.frameRate();
    ImportedFrame f{};
    take.copyTakeFrame(frame, f);
    return f.frameRate == 0 ? 60.0 : static_cast<double>(f.frameRate);
  };
  ExpectedKey out;
  for (size_t k = 1; k <= key; ++k) {
    const size_t index = k * step;
    out.seconds += static_cast<double>(step) / rateOf(stream ? index : index - 1);
  }
  const size_t index = key * step;
  const bool tposeKey = index == 0;
  ImportedFrame f{};
  if (!tposeKey) take.copyTakeFrame(stream ? index : index - 1, f);
  const TposeSet tpose = take.currentTpose();
  for (const auto& [name, source] : jointNodes(mode)) {
    if (tposeKey) {
      const double(*t)[3] = source.group == 0 ? tpose.body : source.group == 1 ? tpose.right : tpose.left;
      const double* p = t[source.joint];
      out.positions[name] = fileAxes(p[0], p[1], p[2]);
    } else {
      const float(*t)[3] = source.group == 0 ? f.bodyPosition : source.group == 1 ? f.rightPosition : f.leftPosition;
      const float* p = t[source.joint];
      out.positions[name] = fileAxes(p[0], p[1], p[2]);
    }
  }
  return out;
}

// The node names of a mode's scene, from the name table and the mode's node set.
inline std::vector<std::string> modeNodeNames(int mode) {
  const FbxNodeNames names;
  std::vector<std::string> out;
  for (int i = 0; i < kFbxNodeCount; ++i)
    if (fbxNodeInMode(i, mode)) out.emplace_back(names[i]);
  return out;
}

// The take's source for an export mode's fixture.
inline recording::Source sourceOfMode(int mode) {
  switch (mode) {
    case FbxExportMode::Body:
      return recording::Source::Body;
    case FbxExportMode::HandsBody:
      return recording::Source::HandsBody;
    case FbxExportMode::RightHand:
    case FbxExportMode::LeftHand:
      return recording::Source::Hands;
    default:
      return recording::Source::BodyHandsFace;
  }
}

// The export type of a mode.
inline int typeOfMode(int mode) {
  return mode == FbxExportMode::RightHand ? BodyJoint::RightHand : mode == FbxExportMode::LeftHand ? BodyJoint::LeftHand : 0;
}

}  // namespace kinolyt::test
