/*
 * Builds a small animated character through the FBX kit's scene calls and gives tests their
 * fixture and scratch file locations. buildKitCharacter makes a manager and scene, a five-joint
 * skeleton under a Reference node, a pyramid mesh with a three-channel blend shape, a bind pose of
 * the rest matrices, and one stack whose layer keys the hips translation, three joints' rotations
 * and the first blend-shape channel. The caller destroys the returned manager. scratchDir hands
 * out one temporary folder per process, made on first call and removed at exit.
 */
#include "tests/platform/fbx/kit_character.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>

namespace kinolyt::fbx::test {

namespace {

// Makes a skeleton attribute and a node of the same name; the translation is relative to the
// parent the node gets later, since the node is left unparented here.
FbxNode* joint(FbxScene* scene, const char* name, FbxSkeleton::EType type, double size, FbxDouble3 t) {
  FbxSkeleton* attr = FbxSkeleton::Create(scene, name);
  attr->SetSkeletonType(type);
  attr->Size.Set(size);
  FbxNode* node = FbxNode::Create(scene, name);
  node->SetNodeAttribute(attr);
  node->LclTranslation.Set(t);
  return node;
}

}  // namespace

KitCharacter buildKitCharacter(int keys) {
  KitCharacter c;
  c.manager = FbxManager::Create();
  c.manager->SetIOSettings(FbxIOSettings::Create(c.manager, IOSROOT));
  c.scene = FbxScene::Create(c.manager, "My Scene");
  FbxScene* s = c.scene;

  FbxNode* reference = FbxNode::Create(s, "Reference");
  reference->LclTranslation.Set(FbxDouble3(0, 0, 0));
  // Hips stands 95 above the Reference at the origin, so the unrotated spine offset {0, 12, 1}
  // puts Spine's rest origin at (0, 107, 1).
  FbxNode* hips = joint(s, "Hips", FbxSkeleton::eRoot, 100.0, {0, 95, 0});
  FbxNode* spine = joint(s, "Spine", FbxSkeleton::eLimbNode, 100.0, {0, 12, 1});
  FbxNode* head = joint(s, "Head", FbxSkeleton::eLimbNode, 30.0, {0, 40, -2});
  FbxNode* rightArm = joint(s, "RightUpperArm", FbxSkeleton::eLimbNode, 30.0, {-18, 30, 0});
  FbxNode* leftArm = joint(s, "LeftUpperArm", FbxSkeleton::eLimbNode, 30.0, {18, 30, 0});
  // Rotated rest poses: a plain local rotation, a pre-rotation (a joint orient), and a rotation
  // order other than XYZ.
  spine->LclRotation.Set(FbxDouble3(10, 0, 5));
  rightArm->PreRotation.Set(FbxDouble3(0, 0, -30));
  // The kit applies PreRotation to the evaluated transform only while RotationActive is set.
  rightArm->RotationActive.Set(true);
  rightArm->LclRotation.Set(FbxDouble3(5, 10, 15));
  leftArm->SetRotationOrder(FbxNode::eSourcePivot, EFbxRotationOrder::eEulerZYX);
  leftArm->LclRotation.Set(FbxDouble3(20, -10, 30));
  // Hierarchy: scene root, Reference, Hips, Spine, then Head and both arms under Spine; Body also
  // hangs under Reference.
  s->GetRootNode()->AddChild(reference);
  reference->AddChild(hips);
  hips->AddChild(spine);
  spine->AddChild(head);
  spine->AddChild(rightArm);
  spine->AddChild(leftArm);

  FbxNode* body = FbxNode::Create(s, "Body");
  // A mesh (a quad pyramid) with a blend shape of three channels.
  FbxMesh* mesh = FbxMesh::Create(s, "BodyMesh");
  // A square base of side 20 at height 90, plus the apex (0, 150, 0) as point 4.
  const double pts[5][3] = {{-10, 90, -10}, {10, 90, -10}, {10, 90, 10}, {-10, 90, 10}, {0, 150, 0}};
  mesh->InitControlPoints(5);
  for (int i = 0; i < 5; ++i) mesh->SetControlPointAt(FbxVector4(pts[i][0], pts[i][1], pts[i][2]), i);
  // A -1 pads the three-sided rows and is skipped below, so the result is one quad base and four
  // triangles.
  const int polys[5][4] = {{0, 1, 2, 3}, {0, 1, 4, -1}, {1, 2, 4, -1}, {2, 3, 4, -1}, {3, 0, 4, -1}};
  for (const auto& p : polys) {
    mesh->BeginPolygon();
    for (int v : p)
      if (v >= 0) mesh->AddPolygon(v);
    mesh->EndPolygon();
  }
  body->SetNodeAttribute(mesh);
  reference->AddChild(body);
  FbxBlendShape* blendShape = FbxBlendShape::Create(s, "Face");
  mesh->AddDeformer(blendShape);
  const char* channels[3] = {"JawOpen", "EyeBlinkLeft", "MouthSmileRight"};
  for (int k = 0; k < 3; ++k) {
    FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(s, channels[k]);
    blendShape->AddBlendShapeChannel(channel);
    FbxShape* shape = FbxShape::Create(s, channels[k]);
    channel->AddTargetShape(shape);
    shape->InitControlPoints(5);
    for (int i = 0; i < 5; ++i)
      shape->SetControlPointAt(FbxVector4(pts[i][0], pts[i][1] + (i == 4 ? 5.0 * (k + 1) : 0.0), pts[i][2]), i);
  }

  // Bind pose: the global rest matrix of every joint and of the mesh.
  FbxPose* pose = FbxPose::Create(s, "A Bind Tpose");
  pose->SetIsBindPose(true);
  // Global matrices are taken here, before any curve exists, so they are rest values; false marks
  // them global, not local.
  for (FbxNode* n : {hips, spine, head, rightArm, leftArm, body}) pose->Add(n, n->EvaluateGlobalTransform(), false, true);
  s->AddPose(pose);

  // Animation.
  c.stack = FbxAnimStack::Create(s, "Take 001");
  c.layer = FbxAnimLayer::Create(s, "Animation Layer");
  c.stack->AddMember(c.layer);
  FbxTime t;
  for (const char* axis : {"X", "Y", "Z"}) {
    FbxAnimCurve* curve = hips->LclTranslation.GetCurve(c.layer, axis, true);
    curve->KeyModifyBegin();
    for (int k = 0; k < keys; ++k) {
      // t is reused: each SetSecondDouble replaces the time. With five keys and a 0.04 s step,
      // keys fall at 0, 0.04 … 0.16 s.
      t.SetSecondDouble(k * kCharacterKeyStep);
      int i = curve->KeyAdd(t);
      // Y starts at the rest height 95 and every axis rises 2 per key, so Y runs 95, 97 … 103 over
      // five keys.
      curve->KeySetValue(i, static_cast<float>((axis[0] == 'Y' ? 95.0 : 0.0) + 2.0 * k));
      curve->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationCubic);
    }
    curve->KeyModifyEnd();
  }
  for (FbxNode* n : {hips, spine, rightArm}) {
    // Keys start from each joint's rest rotation and add (axis+1)·3 degrees per key: Spine's Z at
    // key 2 is 5 + 9·2 = 23.
    FbxDouble3 rest = n->LclRotation.Get();
    for (int a = 0; a < 3; ++a) {
      const char* axis = a == 0 ? "X" : a == 1 ? "Y" : "Z";
      FbxAnimCurve* curve = n->LclRotation.GetCurve(c.layer, axis, true);
      curve->KeyModifyBegin();
      for (int k = 0; k < keys; ++k) {
        t.SetSecondDouble(k * kCharacterKeyStep);
        int i = curve->KeyAdd(t);
        curve->KeySetValue(i, static_cast<float>(rest[a] + (a + 1) * 3.0 * k));
        curve->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationCubic);
      }
      curve->KeyModifyEnd();
    }
  }
  // Blend shape 0, channel 0 is JawOpen; true creates the curve. Its weights run 0, 25 … 100 over
  // five keys, and only 0 with one key.
  FbxAnimCurve* jaw = mesh->GetShapeChannel(0, 0, c.layer, true);
  jaw->KeyModifyBegin();
  for (int k = 0; k < keys; ++k) {
    t.SetSecondDouble(k * kCharacterKeyStep);
    int i = jaw->KeyAdd(t);
    jaw->KeySetValue(i, static_cast<float>(25.0 * k));
    jaw->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationCubic);
  }
  jaw->KeyModifyEnd();
  return c;
}

std::string fixturePath(const std::string& name) { return std::string(KINOLYT_FBX_FIXTURES) + "/" + name; }

namespace {
// The scratch folder, removed when the test process ends.
struct Scratch {
  std::string dir;
  Scratch() {
    // The process id keeps test processes that run at the same time out of each other's folders.
    dir = (std::filesystem::temp_directory_path() / ("kinolyt_fbx_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    // The slash is added after the folder is created, so callers append file names directly.
    dir += "/";
  }
  ~Scratch() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};
}  // namespace

std::string scratchDir() {
  // A function-local static is built on the first call and destroyed at normal exit, which removes
  // the folder.
  static const Scratch scratch;
  return scratch.dir;
}

}  // namespace kinolyt::fbx::test
