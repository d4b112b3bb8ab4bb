// Blender cases of writing motion onto a character: a walk written by the write-motion job (stack
// mode 0, the character's own take) onto the committed Blender character, whose rest orientations
// are Blender's own, and onto two kit-built characters with rotated rests and helper nodes, one
// with pre-rotations, one with rotation orders. Blender must find each joint where the solver put
// it, at every key time listed. The expected positions come from the motion solver run here on
// the same frames and the model's T-pose, mapped onto the model's axes in centimetres (all the
// models are Y up).
// Usage: blender_write_motion_cases CASES_FOLDER
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/console.h"
#include "sdk/fbx/model_node_lookup.h"
#include "sdk/fbx/write_motion.h"
#include "tests/blender/blender_cases.h"
#include "tests/fbx/write_motion_test_support.h"

using namespace kinolyt;
using test::BlenderCase;
using test::BlenderCaseTable;
using test::BlenderPose;

namespace {

constexpr int kFrames = 40;
constexpr int kPoses = 5;

void discard(void*, std::string_view) {}

// Writes the take onto `model` into `file` of the table and adds its case; false on failure.
bool addCase(BlenderCaseTable& table, DataImport& take, const std::string& name, const std::string& model,
             const std::string& file, const std::vector<std::string>& names) {
  auto writer = std::make_unique<Fbx_WriteMotion>(take);
  writer->setSavePause(std::chrono::milliseconds(0));
  if (!writer->start(model.c_str(), table.file(file).c_str()) || test::waitForWrite(*writer) != TaskStatus::Done) {
    std::fprintf(stderr, "%s: the job failed\n", name.c_str());
    return false;
  }
  double modelPose[kAllJointCount][3];
  writer->modelTpose(modelPose);
  TakeLease lease = take.leaseTake();
  const std::vector<CalculatedFrame> solved = test::solveLikeTheJob(lease, modelPose, kFrames);
  // Both models: internal x = -X, y = +Z, z = +Y; the Hips stand where the model's were.
  auto toModel = [](const double p[3]) { return std::array<double, 3>{-100.0 * p[0], 100.0 * p[2], 100.0 * p[1]}; };
  BlenderCase c;
  c.name = name;
  c.file = file;
  c.toleranceCm = 0.1;
  for (int pose = 1; pose <= kPoses; ++pose) {
    const int frame = pose * (kFrames / kPoses) - 1;  // key set frame + 1, at (frame + 1) / 60 s
    BlenderPose p;
    p.time = (frame + 1) / 60.0;
    for (int s = 0; s < kAllJointCount; ++s) {
      if (names[s].empty() || s == Fbx_GetUsedNode::rightHandSlot(0) || s == Fbx_GetUsedNode::leftHandSlot(0)) continue;
      const CalculatedFrame& f = solved[frame];
      const double* q = s < 23 ? f.bodyPosition[s] : s < 43 ? f.rightPosition[s - 23] : f.leftPosition[s - 43];
      p.positions[names[s]] = toModel(q);
    }
    c.poses.push_back(p);
  }
  table.add(c);
  return true;
}

std::vector<std::string> slotNames() {
  std::vector<std::string> names(kAllJointCount);
  for (int s = 0; s < kAllJointCount; ++s)
    names[s] = std::string(s < 23 ? kBodyJointNames[s] : s < 43 ? kRightHandJointNames[s - 23] : kLeftHandJointNames[s - 43]);
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blender_write_motion_cases CASES_FOLDER\n");
    return 2;
  }
  BlenderCaseTable table(argv[1], "write_motion");
  setSampleSettingsFolder(table.file(""));
  const std::string recording = table.file("walk.qdat");
  if (!recording::saveBytes(recording, recording::buildRecording(recording::Source::BodyHandsFace,
                                                                 recording::takeTpose(test::performerTpose()),
                                                                 test::walkFrames(kFrames)))) {
    std::fprintf(stderr, "cannot write the take\n");
    return 1;
  }
  os::setConsoleSink(&discard, nullptr);  // the import's diagnostics
  auto take = std::make_unique<DataImport>();
  const bool imported = take->startImport(recording.c_str(), 0) && test::waitForImport(*take) == TaskStatus::Done;
  os::setConsoleSink(nullptr, nullptr);
  if (!imported) {
    std::fprintf(stderr, "the take did not import\n");
    return 1;
  }
  bool ok = addCase(table, *take, "walk written onto the Blender character", test::blenderCharacterPath(),
                    "blender_character_walk.fbx", slotNames());
  // Blender applies a node's pre-rotation in the node's rotation order, where the FBX convention
  // (and Assimp, and the kit) apply it in XYZ: the two features go to separate characters.
  characters::ModelCharacterOptions pre;
  pre.rotatedRests = true;
  pre.preRotations = true;
  pre.helperNodes = true;
  pre.rootScale = 2.5;
  characters::ModelCharacterOptions orders;
  orders.rotatedRests = true;
  orders.mixedRotationOrders = true;
  orders.helperNodes = true;
  for (const auto& [name, options] : {std::pair{std::string("pre-rotations"), pre}, std::pair{std::string("rotation orders"), orders}}) {
    const std::string file = name == "pre-rotations" ? "kit_pre_rotations" : "kit_rotation_orders";
    ok = ok && characters::saveModelCharacter(options, table.file(file + ".fbx"), 0);
    ok = ok && addCase(table, *take, "walk written onto a kit-built character with " + name + " and helper nodes",
                       table.file(file + ".fbx"), file + "_walk.fbx", slotNames());
  }
  return ok && table.save() ? 0 : 1;
}
