// Writes the files of the Blender rotation check, and the joint positions Blender must find in
// them (blender_rotation_check.py compares):
//   kit_rotation.fbx          a skeleton built through the kit with pre-rotations and every rotation
//                             order, keyed at three times; the positions are Assimp's, at rest and
//                             at each key time
//   rotation_active*.fbx      the hand-made RotationActive fixtures converted to binary by the kit;
//                             the positions are the kit's (Assimp applies order and pre-rotation
//                             whatever RotationActive says)
// Usage: fbx_blender_rotation_files OUTPUT_FOLDER   (writes expected.json there)
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/fbx/assimp_positions.h"
#include "tests/platform/fbx/kit_character.h"

namespace {

using namespace kinolyt::fbx;
using test::Positions;

constexpr double kFps = 30.0;

struct Joint {
  const char* name;
  const char* parent;
  FbxDouble3 translation;
  EFbxRotationOrder order;
  FbxDouble3 preRotation;
  FbxDouble3 rotation;
};

// Pre-rotations about one axis (as joint orients usually are) where the order is not XYZ, and
// about all three axes where it is XYZ: readers that apply the pre-rotation in the node's own order
// and those that apply it in XYZ agree on both.
const Joint kJoints[] = {
    {"Root", nullptr, {0, 90, 0}, eEulerXYZ, {10, -20, 30}, {5, 10, 15}},
    {"Spine", "Root", {0, 20, 0}, eEulerZYX, {0, 0, -30}, {20, 40, 60}},
    {"Neck", "Spine", {0, 15, 5}, eEulerYZX, {0, 45, 0}, {-10, 30, 15}},
    {"Arm", "Spine", {12, 10, 0}, eEulerZXY, {25, 0, 0}, {35, -20, 10}},
    {"Hand", "Arm", {0, 10, 0}, eEulerYXZ, {0, 0, 0}, {15, 25, -35}},
    {"Finger", "Hand", {5, 8, 0}, eEulerXZY, {0, 0, 15}, {-25, 5, 45}},
    {"Tip", "Finger", {0, 10, 0}, eEulerXYZ, {0, 0, 0}, {0, 0, 0}},
};

std::string number(double v) {
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

std::string vec(const FbxVector4& v) {
  std::ostringstream s;
  s.precision(17);
  s << "[" << v[0] << ", " << v[1] << ", " << v[2] << "]";
  return s.str();
}

std::string positionsJson(const Positions& p) {
  std::string out = "{";
  for (const auto& [name, v] : p) out += (out.size() > 1 ? ", \"" : "\"") + name + "\": " + vec(v);
  return out + "}";
}

bool writeKitRotation(const std::string& path) {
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
    FbxNode* parent = j.parent ? scene->GetRootNode()->FindChild(j.parent) : scene->GetRootNode();
    parent->AddChild(n);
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
  bool ok = exporter->Initialize(path.c_str(), 0, nullptr) && exporter->Export(scene);
  manager->Destroy();
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fbx_blender_rotation_files OUTPUT_FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  std::string json = "{\"cases\": [\n";

  // The kit's skeleton, with Assimp's positions.
  std::string kitPath = folder + "/kit_rotation.fbx";
  if (!writeKitRotation(kitPath)) {
    std::fprintf(stderr, "cannot write %s\n", kitPath.c_str());
    return 1;
  }
  Assimp::Importer assimp;
  const aiScene* ref = test::readWithAssimp(assimp, kitPath);
  if (!ref) {
    std::fprintf(stderr, "Assimp cannot read %s: %s\n", kitPath.c_str(), assimp.GetErrorString());
    return 1;
  }
  json += "  {\"file\": \"kit_rotation.fbx\", \"checks\": [\n";
  for (int k = -1; k < 3; ++k) {
    std::optional<Positions> p = test::assimpWorldPositions(ref, k < 0 ? -1.0 : k / kFps);
    if (!p) {
      std::fprintf(stderr, "Assimp has no key at key %d\n", k);
      return 1;
    }
    json += std::string("    {\"seconds\": ") + (k < 0 ? "null" : number(k / kFps)) +
            ", \"positions\": " + positionsJson(*p) + (k < 2 ? "},\n" : "}\n");
  }
  json += "  ]}";

  // The RotationActive fixtures, converted to binary, with the kit's positions.
  for (const char* name : {"synthetic_7400_rotation_active", "synthetic_7400_rotation_active_template"}) {
    std::string out = folder + "/" + name + "_binary.fbx";
    Document doc;
    ReadResult r = readDocumentFile(test::fixturePath(std::string(name) + "_ascii.fbx"), doc);
    if (r.ok) r = writeDocumentFile(doc, out);
    if (!r.ok) {
      std::fprintf(stderr, "%s\n", r.error.c_str());
      return 1;
    }
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = FbxScene::Create(manager, "My Scene");
    FbxImporter* importer = FbxImporter::Create(manager, "");
    if (!importer->Initialize(out.c_str()) || !importer->Import(scene)) {
      std::fprintf(stderr, "%s\n", importer->GetStatus().GetErrorString());
      return 1;
    }
    std::optional<Positions> p = test::kitWorldPositions(scene, nullptr, 0);
    manager->Destroy();
    json += std::string(",\n  {\"file\": \"") + name + "_binary.fbx\", \"checks\": [{\"seconds\": null, \"positions\": " +
            positionsJson(*p) + "}]}";
  }
  json += "\n]}\n";
  std::ofstream(folder + "/expected.json") << json;
  return 0;
}
