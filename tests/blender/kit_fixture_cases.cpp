// Blender cases of the FBX kit's rotation handling and of its conversions of other exporters' files:
//   - a skeleton built through the kit with pre-rotations and every rotation order, keyed at three
//     times; the expected joint positions are Assimp's (a reader no one here wrote);
//   - the hand-made RotationActive fixtures (1, 0, missing, a template default of 1), converted to
//     binary by the kit; the expected positions are the kit's, since Assimp applies rotation order
//     and pre-rotation whatever RotationActive says;
//   - the hand-made file whose embedded media is split over several strings, converted: Blender
//     imports it (it refuses a file whose media is more than one value).
// Usage: blender_kit_fixtures_cases CASES_FOLDER
#include <cstdio>
#include <string>

#include "tests/blender/blender_cases.h"
#include "tests/platform/fbx/assimp_positions.h"
#include "tests/platform/fbx/kit_character.h"

using namespace kinolyt::fbx;
using kinolyt::test::BlenderCase;
using kinolyt::test::BlenderCaseTable;
using kinolyt::test::BlenderPose;

namespace {

constexpr double kFps = 30.0;

struct Joint {
  const char* name;
  const char* parent;
  FbxDouble3 translation;
  EFbxRotationOrder order;
  FbxDouble3 preRotation;
  FbxDouble3 rotation;
};

// Pre-rotations about one axis (as joint orients usually are) where the order is not XYZ, about
// all three where it is XYZ: Blender applies a pre-rotation in the node's own order, the FBX
// transform chain (Assimp, the kit) in XYZ, and the two agree on both.
const Joint kJoints[] = {
    {"Root", nullptr, {0, 90, 0}, eEulerXYZ, {10, -20, 30}, {5, 10, 15}},
    {"Spine", "Root", {0, 20, 0}, eEulerZYX, {0, 0, -30}, {20, 40, 60}},
    {"Neck", "Spine", {0, 15, 5}, eEulerYZX, {0, 45, 0}, {-10, 30, 15}},
    {"Arm", "Spine", {12, 10, 0}, eEulerZXY, {25, 0, 0}, {35, -20, 10}},
    {"Hand", "Arm", {0, 10, 0}, eEulerYXZ, {0, 0, 0}, {15, 25, -35}},
    {"Finger", "Hand", {5, 8, 0}, eEulerXZY, {0, 0, 15}, {-25, 5, 45}},
    {"Tip", "Finger", {0, 10, 0}, eEulerXYZ, {0, 0, 0}, {0, 0, 0}},
};

bool writeRotationSkeleton(const std::string& path) {
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  FbxAnimStack* stack = FbxAnimStack::Create(scene, "Take 001");
  FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Base Layer");
  stack->AddMember(layer);
  for (const Joint& j : kJoints) {
    FbxSkeleton* attr = FbxSkeleton::Create(scene, j.name);
    attr->SetSkeletonType(j.parent ? FbxSkeleton::eLimbNode : FbxSkeleton::eRoot);
    FbxNode* n = FbxNode::Create(scene, j.name);
    n->SetNodeAttribute(attr);
    n->LclTranslation.Set(j.translation);
    n->SetRotationOrder(FbxNode::eSourcePivot, j.order);
    n->PreRotation.Set(j.preRotation);
    n->LclRotation.Set(j.rotation);
    (j.parent ? scene->GetRootNode()->FindChild(j.parent) : scene->GetRootNode())->AddChild(n);
    if (!j.parent || std::string(j.name) == "Tip") continue;
    for (int a = 0; a < 3; ++a) {
      FbxAnimCurve* curve = n->LclRotation.GetCurve(layer, a == 0 ? "X" : a == 1 ? "Y" : "Z", true);
      for (int k = 0; k < 3; ++k) {
        FbxTime t;
        t.SetSecondDouble(k / kFps);
        int i = curve->KeyAdd(t);
        curve->KeySetValue(i, static_cast<float>(j.rotation[a] + (a + 2) * 7.0 * k));
        curve->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationLinear);
      }
    }
  }
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  bool ok = exporter->Initialize(path.c_str(), 0) && exporter->Export(scene);
  manager->Destroy();
  return ok;
}

BlenderPose pose(double seconds, const test::Positions& positions) {
  BlenderPose p;
  p.time = seconds;
  for (const auto& [name, v] : positions) p.positions[name] = {v[0], v[1], v[2]};
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blender_kit_fixtures_cases CASES_FOLDER\n");
    return 2;
  }
  BlenderCaseTable table(argv[1], "kit_fixtures");

  BlenderCase skeleton;
  skeleton.name = "kit: pre-rotations and every rotation order, binary 7.4";
  skeleton.file = "kit_rotation_orders_binary.fbx";
  skeleton.fps = kFps;
  if (!writeRotationSkeleton(table.file(skeleton.file))) {
    std::fprintf(stderr, "the kit could not write %s\n", skeleton.file.c_str());
    return 1;
  }
  Assimp::Importer assimp;
  const aiScene* ref = test::readWithAssimp(assimp, table.file(skeleton.file));
  if (!ref) {
    std::fprintf(stderr, "Assimp cannot read %s: %s\n", skeleton.file.c_str(), assimp.GetErrorString());
    return 1;
  }
  for (int k = 0; k < 3; ++k) {
    std::optional<test::Positions> p = test::assimpWorldPositions(ref, k / kFps);
    if (!p) {
      std::fprintf(stderr, "Assimp has no keys at key %d of %s\n", k, skeleton.file.c_str());
      return 1;
    }
    skeleton.poses.push_back(pose(k / kFps, *p));
  }
  for (const Joint& j : kJoints) {
    skeleton.joints.push_back(j.name);
    skeleton.parents[j.name] = j.parent ? j.parent : "";
  }
  table.add(skeleton);

  for (const char* name : {"synthetic_7400_rotation_active", "synthetic_7400_rotation_active_template",
                           "synthetic_7400_split_content"}) {
    BlenderCase c;
    c.name = std::string("kit conversion: ") + name;
    c.file = std::string(name) + "_binary.fbx";
    Document doc;
    ReadResult r = readDocumentFile(test::fixturePath(std::string(name) + "_ascii.fbx"), doc);
    if (r.ok) r = writeDocumentFile(doc, table.file(c.file));
    if (!r.ok) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      return 1;
    }
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "My Scene");
    FbxImporter* importer = FbxImporter::Create(manager, "");
    bool read = importer->Initialize(table.file(c.file).c_str()) && importer->Import(scene);
    std::optional<test::Positions> p;
    if (read) p = test::kitWorldPositions(scene, nullptr, 0);
    manager->Destroy();
    if (!p) {
      std::fprintf(stderr, "the kit cannot read back %s\n", c.file.c_str());
      return 1;
    }
    c.poses.push_back(pose(0.0, *p));
    table.add(c);
  }
  return table.save() ? 0 : 1;
}
