// Blender cases of the FBX kit: a small skeleton built through the kit's scene calls, with keyed
// translation and rotation, written in binary. The expected world positions are computed here
// from the keyed values with plain matrix arithmetic (FBX's XYZ Euler order: X applied first),
// not by the kit. Usage: blender_kit_cases CASES_FOLDER
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/fbx/fbx_kit.h"
#include "tests/blender/blender_cases.h"

using namespace kinolyt::fbx;
using kinolyt::test::BlenderCase;
using kinolyt::test::BlenderCaseTable;
using kinolyt::test::BlenderPose;

namespace {

using Vec = std::array<double, 3>;
using Mat = std::array<Vec, 3>;

// Row-by-column product; m starts at zero so the += sums each entry.
Mat multiply(const Mat& a, const Mat& b) {
  Mat m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}

// Matrix times column vector.
Vec apply(const Mat& m, const Vec& v) {
  Vec out{};
  for (int r = 0; r < 3; ++r) out[r] = m[r][0] * v[0] + m[r][1] * v[1] + m[r][2] * v[2];
  return out;
}

Vec add(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

// Rz(z) * Ry(y) * Rx(x), angles in degrees: the rotation of FBX Euler angles (x, y, z) in the
// default order.
Mat eulerXyz(const Vec& degrees) {
  // Degrees to radians.
  const double k = 3.14159265358979323846 / 180.0;
  const double cx = std::cos(degrees[0] * k), sx = std::sin(degrees[0] * k);
  const double cy = std::cos(degrees[1] * k), sy = std::sin(degrees[1] * k);
  const double cz = std::cos(degrees[2] * k), sz = std::sin(degrees[2] * k);
  // Right-handed rotations about X, Y and Z.
  const Mat rx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
  const Mat ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
  const Mat rz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
  // Rz * (Ry * Rx) applied to a vector rotates about X first, then Y, then Z.
  return multiply(rz, multiply(ry, rx));
}

// The node carries a skeleton attribute of the given type, and its local translation is its offset
// from the parent node.
FbxNode* joint(FbxScene* scene, const char* name, FbxSkeleton::EType type, const Vec& translation) {
  FbxSkeleton* skeleton = FbxSkeleton::Create(scene, name);
  skeleton->SetSkeletonType(type);
  skeleton->Size.Set(30.0);
  FbxNode* node = FbxNode::Create(scene, name);
  node->SetNodeAttribute(skeleton);
  node->LclTranslation.Set(FbxDouble3(translation[0], translation[1], translation[2]));
  return node;
}

void key(FbxAnimCurve* curve, double seconds, double value) {
  FbxTime t;
  t.SetSecondDouble(seconds);
  // KeyAdd returns the new key's index, which the value and the cubic interpolation are then set
  // on.
  const int i = curve->KeyAdd(t);
  curve->KeySetValue(i, static_cast<float>(value));
  curve->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationCubic);
}

// A chain Hips > Spine > Head under "Reference": the Hips travel and turn, the Spine turns, the
// Head only follows. `keys` keys at 1/30 s steps.
bool writeChain(const BlenderCaseTable& table, const std::string& file, int keys, BlenderCase& c) {
  // For key k = 2 the Hips stand at (4, 97, -2) and turn (10, 20, 30) degrees, while the Spine
  // turns (-20, 8, 40).
  const Vec spineOffset{0, 20, 0}, headOffset{0, 30, 5};
  auto hipsAt = [](int k) { return Vec{2.0 * k, 95.0 + k, -1.0 * k}; };
  auto hipsTurn = [](int k) { return Vec{5.0 * k, 10.0 * k, 15.0 * k}; };
  auto spineTurn = [](int k) { return Vec{-10.0 * k, 4.0 * k, 20.0 * k}; };

  // The manager owns the scene, nodes, curves and exporter; manager->Destroy frees them all,
  // whether or not the export succeeded.
  FbxManager* manager = FbxManager::Create();
  manager->SetIOSettings(FbxIOSettings::Create(manager, IOSROOT));
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  FbxNode* reference = FbxNode::Create(scene, "Reference");
  FbxNode* hips = joint(scene, "Hips", FbxSkeleton::eRoot, hipsAt(0));
  FbxNode* spine = joint(scene, "Spine", FbxSkeleton::eLimbNode, spineOffset);
  FbxNode* head = joint(scene, "Head", FbxSkeleton::eLimbNode, headOffset);
  // Reference sits at the scene root above Hips. It is not listed among the joints, and Hips is
  // expected as a top bone with the parent "".
  scene->GetRootNode()->AddChild(reference);
  reference->AddChild(hips);
  hips->AddChild(spine);
  spine->AddChild(head);
  FbxAnimStack* stack = FbxAnimStack::Create(scene, "Animation Stack");
  FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Animation Layer");
  stack->AddMember(layer);
  const char* axes[3] = {"X", "Y", "Z"};
  // Each axis has its own curve on each animated property. KeyModifyBegin and KeyModifyEnd bracket
  // the key edits on every curve.
  for (int a = 0; a < 3; ++a) {
    FbxAnimCurve* travel = hips->LclTranslation.GetCurve(layer, axes[a], true);
    FbxAnimCurve* hipsRotation = hips->LclRotation.GetCurve(layer, axes[a], true);
    FbxAnimCurve* spineRotation = spine->LclRotation.GetCurve(layer, axes[a], true);
    for (FbxAnimCurve* curve : {travel, hipsRotation, spineRotation}) curve->KeyModifyBegin();
    for (int k = 0; k < keys; ++k) {
      key(travel, k / 30.0, hipsAt(k)[a]);
      key(hipsRotation, k / 30.0, hipsTurn(k)[a]);
      key(spineRotation, k / 30.0, spineTurn(k)[a]);
    }
    for (FbxAnimCurve* curve : {travel, hipsRotation, spineRotation}) curve->KeyModifyEnd();
  }
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  const bool saved = exporter->Initialize(table.file(file).c_str(), 0) && exporter->Export(scene);
  manager->Destroy();

  // The expected values are filled in even when saving failed; main then reports the failure and
  // writes no manifest.
  c.file = file;
  c.fps = 30.0;
  c.joints = {"Hips", "Spine", "Head"};
  c.parents = {{"Hips", ""}, {"Spine", "Hips"}, {"Head", "Spine"}};
  for (int k = 0; k < keys; ++k) {
    const Mat hipsR = eulerXyz(hipsTurn(k));
    // The Spine's world rotation is the Hips' rotation times its own local one. The Head has no
    // rotation keys, so its position needs only the Spine's world rotation.
    const Mat spineR = multiply(hipsR, eulerXyz(spineTurn(k)));
    BlenderPose pose;
    pose.time = k / 30.0;
    // The Hips' keyed translation is taken as their world position, with Reference left at its
    // default transform.
    pose.positions["Hips"] = hipsAt(k);
    pose.positions["Spine"] = add(hipsAt(k), apply(hipsR, spineOffset));
    // At k = 0 every rotation is identity, so Hips are at (0, 95, 0), Spine at (0, 115, 0) and
    // Head at (0, 145, 5).
    pose.positions["Head"] = add(pose.positions["Spine"], apply(spineR, headOffset));
    c.poses.push_back(pose);
  }
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: blender_kit_cases CASES_FOLDER\n");
    return 2;
  }
  BlenderCaseTable table(argv[1], "kit");
  BlenderCase chain;
  chain.name = "kit: keyed chain, binary 7.4";
  // Five keys, at 0 to 4/30 s.
  if (!writeChain(table, "kit_chain_binary.fbx", 5, chain)) {
    std::fprintf(stderr, "the kit could not write %s\n", chain.file.c_str());
    return 1;
  }
  table.add(chain);
  // Exits with 0 only when the manifest was written.
  return table.save() ? 0 : 1;
}
