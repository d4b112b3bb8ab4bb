/*
 * Builds FBX scenes of a test character for a set of rig options and writes them to disk.
 * buildModelCharacter converts the fixed positions from characterJointPositions to model axes with
 * toModelAxes. It then walks the joint slots in increasing order and creates a skeleton node for
 * each slot hasJoint allows, except the two hand roots, which coincide with the body's hand
 * joints. Each node is hung under its parent, directly or through the Reference node or helper
 * nodes, and place solves its translation from the parent's evaluated global transform, so each
 * parent slot must come before its children. The body mesh, the optional face blend shape, the
 * bind pose and the keyed "Take 001" stack follow; saveModelCharacter exports the result and
 * destroys the manager.
 */
#include "tools/model_characters/model_characters.h"

#include <cmath>
#include <vector>

namespace kinolyt::characters {

using namespace fbx;

namespace {

// Hand slots follow the body slots: right-hand joint j at kBodyJointCount + j, and the left hand
// after all right-hand joints.
int rightSlot(int j) { return kBodyJointCount + j; }
int leftSlot(int j) { return kBodyJointCount + kHandJointCount + j; }

// The finger of a hand joint (0 thumb .. 4 pinky), -1 for the hand itself.
int fingerOf(int joint) {
  // Joint 0 is the hand and 1..3 the thumb; each further four joints form one finger. Joint 9
  // gives (9 - 4) / 4 + 1 = 2.
  if (joint == 0) return -1;
  if (joint <= 3) return 0;
  return (joint - 4) / 4 + 1;
}

// Entry k is the channel name of face weight k.
const char* const kArkitNames[kFaceChannelCount] = {
    "browDownLeft",     "browDownRight",     "browInnerUp",      "browOuterUpLeft",   "browOuterUpRight",
    "cheekPuff",        "cheekSquintLeft",   "cheekSquintRight", "eyeBlinkLeft",      "eyeBlinkRight",
    "eyeLookDownLeft",  "eyeLookDownRight",  "eyeLookInLeft",    "eyeLookInRight",    "eyeLookOutLeft",
    "eyeLookOutRight",  "eyeLookUpLeft",     "eyeLookUpRight",   "eyeSquintLeft",     "eyeSquintRight",
    "eyeWideLeft",      "eyeWideRight",      "jawForward",       "jawLeft",           "jawOpen",
    "jawRight",         "mouthClose",        "mouthDimpleLeft",  "mouthDimpleRight",  "mouthFrownLeft",
    "mouthFrownRight",  "mouthFunnel",       "mouthLeft",        "mouthLowerDownLeft", "mouthLowerDownRight",
    "mouthPressLeft",   "mouthPressRight",   "mouthPucker",      "mouthRight",        "mouthRollLower",
    "mouthRollUpper",   "mouthShrugLower",   "mouthShrugUpper",  "mouthSmileLeft",    "mouthSmileRight",
    "mouthStretchLeft", "mouthStretchRight", "mouthUpperUpLeft", "mouthUpperUpRight", "noseSneerLeft",
    "noseSneerRight",   "tongueOut"};

// The parent slot of a joint in a character of these options.
int parentSlotOf(const ModelCharacterOptions& o, int slot) {
  // Without Spine3, any body joint whose parent is Spine3 hangs from Spine2 instead.
  if (slot < kBodyJointCount) {
    const int p = kBodyJointParents[static_cast<size_t>(slot)];
    return (!o.spine3 && p == BodyJoint::Spine3) ? BodyJoint::Spine2 : p;
  }
  const bool right = slot < kBodyJointCount + kHandJointCount;
  const int joint = slot - (right ? rightSlot(0) : leftSlot(0));
  const int p = kHandJointParents[static_cast<size_t>(joint)];
  // A hand joint whose parent is the hand root hangs from the body's hand joint, because the root
  // slot gets no node of its own.
  if (p == 0) return right ? BodyJoint::RightHand : BodyJoint::LeftHand;
  return right ? rightSlot(p) : leftSlot(p);
}

std::string jointName(const ModelCharacterOptions& o, int slot) {
  // The base name comes from the body, right-hand or left-hand table by slot range, and the prefix
  // goes in front of it.
  std::string_view base = slot < kBodyJointCount ? kBodyJointNames[static_cast<size_t>(slot)]
                          : slot < leftSlot(0)   ? kRightHandJointNames[static_cast<size_t>(slot - rightSlot(0))]
                                                 : kLeftHandJointNames[static_cast<size_t>(slot - leftSlot(0))];
  return o.prefix + std::string(base);
}

// A node with its rotation settings, hung under `parent` so that its origin lands on `target`
// (model axes, centimetres).
void place(FbxNode* node, FbxNode* parent, const double target[3]) {
  // The node is attached before its translation is solved. The target is mapped through the
  // inverse of the parent's global transform, which undoes any rotation, pre-rotation or scale
  // above it, so the parent must already be placed.
  parent->AddChild(node);
  const FbxAMatrix parentGlobal = parent->EvaluateGlobalTransform();
  const FbxVector4 local = parentGlobal.Inverse().MultT(FbxVector4(target[0], target[1], target[2], 1.0));
  node->LclTranslation.Set(FbxDouble3(local[0], local[1], local[2]));
}

void addKeys(FbxAnimCurve* curve, double first, double step) {
  if (curve == nullptr) return;
  FbxTime t;
  curve->KeyModifyBegin();
  // Keys at 0, 0.1, 0.2 and 0.3 s with values first, first + step, first + 2 * step and first + 3
  // * step. A null curve is skipped.
  for (int k = 0; k < kOriginalKeys; ++k) {
    t.SetSecondDouble(0.1 * k);
    const int i = curve->KeyAdd(t);
    curve->KeySetValue(i, static_cast<float>(first + step * k));
    curve->KeySetInterpolation(i, FbxAnimCurveDef::eInterpolationCubic);
  }
  curve->KeyModifyEnd();
}

// Makes (n + 1)^2 control points, row by row, in a plane of constant third coordinate, and n * n
// quads. With n = 4 there are 25 points and 16 quads, the first using points 0, 1, 6 and 5.
FbxMesh* gridMesh(FbxScene* scene, const char* name, const double corner[3], double step, int n) {
  FbxMesh* mesh = FbxMesh::Create(scene, name);
  mesh->InitControlPoints((n + 1) * (n + 1));
  for (int r = 0; r <= n; ++r)
    for (int c = 0; c <= n; ++c)
      mesh->SetControlPointAt(FbxVector4(corner[0] + step * c, corner[1] + step * r, corner[2]), r * (n + 1) + c);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      const int a = r * (n + 1) + c;
      mesh->BeginPolygon();
      for (int v : {a, a + 1, a + n + 2, a + n + 1}) mesh->AddPolygon(v);
      mesh->EndPolygon();
    }
  return mesh;
}

}  // namespace

void characterJointPositions(double out[kAllJointCount][3]) {
  static const double body[kBodyJointCount][3] = {
      {0.0, 0.0, 0.95},    {0.09, 0.0, 0.90},    {0.09, -0.01, 0.50}, {0.09, -0.03, 0.08},  {0.09, 0.10, 0.02},
      {-0.09, 0.0, 0.90},  {-0.09, -0.01, 0.50}, {-0.09, -0.03, 0.08}, {-0.09, 0.10, 0.02}, {0.0, 0.0, 1.03},
      {0.0, 0.0, 1.12},    {0.0, 0.0, 1.21},     {0.0, -0.01, 1.30},  {0.0, -0.02, 1.48},   {0.0, -0.01, 1.58},
      {0.03, -0.01, 1.43}, {0.17, -0.02, 1.43},  {0.45, -0.02, 1.43}, {0.70, -0.02, 1.43},  {-0.03, -0.01, 1.43},
      {-0.17, -0.02, 1.43}, {-0.45, -0.02, 1.43}, {-0.70, -0.02, 1.43}};
  for (int k = 0; k < kBodyJointCount; ++k)
    for (int c = 0; c < 3; ++c) out[k][c] = body[k][c];
  // Fingers along the arm: forward offset, first joint's distance from the wrist, and the bend.
  static const double finger[5][3] = {{0.045, 0.02, -0.01}, {0.03, 0.06, 0.0}, {0.01, 0.065, 0.0},
                                      {-0.01, 0.06, 0.0}, {-0.03, 0.05, 0.0}};
  for (int side = 0; side < 2; ++side) {
    // sx mirrors the along-arm distance for the left hand; the forward and vertical offsets are
    // the same on both sides.
    const double sx = side == 0 ? 1.0 : -1.0;
    const int first = side == 0 ? rightSlot(0) : leftSlot(0);
    const double* hand = body[side == 0 ? BodyJoint::RightHand : BodyJoint::LeftHand];
    for (int c = 0; c < 3; ++c) out[first][c] = hand[c];
    for (int j = 1; j < kHandJointCount; ++j) {
      const int f = fingerOf(j);
      // Thumb joints get k 0..2 and finger joints k 0..3 from the wrist out, each step adding
      // 0.025 m on the thumb or 0.03 m on a finger. Example: joint 5 lies 0.06 + 0.03 = 0.09 m
      // along the arm from the hand and 0.03 m forward.
      const int k = f == 0 ? j - 1 : (j - 4) % 4;
      const double along = finger[f][1] + k * (f == 0 ? 0.025 : 0.03);
      out[first + j][0] = hand[0] + sx * along;
      out[first + j][1] = hand[1] + finger[f][0] + (f == 0 ? 0.01 * k : 0.0);
      out[first + j][2] = hand[2] + finger[f][2] - (f == 0 ? 0.004 * k : 0.0);
    }
  }
}

void toModelAxes(const ModelCharacterOptions& o, const double p[3], double m[3]) {
  // Converts metres to centimetres, and internal x always maps to -X. Internal (0.09, 0, 0.90)
  // becomes (-9, 0, 90) with Z up and (-9, 90, 0) with Y up.
  if (o.zUp) {
    m[0] = -100.0 * p[0];
    m[1] = -100.0 * p[1];
    m[2] = 100.0 * p[2];
  } else {
    m[0] = -100.0 * p[0];
    m[1] = 100.0 * p[2];
    m[2] = 100.0 * p[1];
  }
}

bool hasJoint(const ModelCharacterOptions& o, int slot) {
  if (slot < 0 || slot >= kAllJointCount) return false;
  if (slot == BodyJoint::Spine3) return o.spine3;
  if (slot < kBodyJointCount) return true;
  // The modulo gives the joint index for either hand. Slot 50, for example, is left joint 7, which
  // is present when fingers is at least 2; joint 0 is present whatever fingers is.
  const int joint = (slot - rightSlot(0)) % kHandJointCount;
  return joint == 0 || fingerOf(joint) < o.fingers;
}

// k must be below kFaceChannelCount; the index is not checked.
std::string arkitName(int k) { return kArkitNames[k]; }

ModelCharacter buildModelCharacter(const ModelCharacterOptions& o) {
  ModelCharacter c;
  c.manager = FbxManager::Create();
  c.manager->SetIOSettings(FbxIOSettings::Create(c.manager, IOSROOT));
  c.scene = FbxScene::Create(c.manager, "My Scene");
  FbxScene* s = c.scene;
  if (o.zUp) s->GetGlobalSettings().SetAxes(2, 1, 1, -1, 0, 1);

  double joints[kAllJointCount][3];
  characterJointPositions(joints);
  double model[kAllJointCount][3];
  for (int j = 0; j < kAllJointCount; ++j) toModelAxes(o, joints[j], model[j]);

  FbxNode* top = s->GetRootNode();
  // The Reference node goes between the scene root and the Hips and becomes top, so the Body and
  // Face meshes hang under it as well. place compensates its turn and scale for the joints.
  if (o.helperNodes) {
    FbxNode* reference = FbxNode::Create(s, "Reference");
    reference->SetNodeAttribute(FbxNull::Create(s, "Reference"));
    reference->LclTranslation.Set(FbxDouble3(12.0, o.zUp ? -7.0 : 3.0, o.zUp ? 3.0 : -7.0));
    reference->LclRotation.Set(o.zUp ? FbxDouble3(0, 0, 25) : FbxDouble3(0, 25, 0));
    reference->LclScaling.Set(FbxDouble3(o.rootScale, o.rootScale, o.rootScale));
    top->AddChild(reference);
    top = reference;
  }

  FbxNode* nodes[kAllJointCount] = {};
  for (int slot = 0; slot < kAllJointCount; ++slot) {
    // Hand roots are skipped because their positions equal the body's hand joints, which stand in
    // for them.
    if (!hasJoint(o, slot) || slot == rightSlot(0) || slot == leftSlot(0)) continue;
    const std::string name = jointName(o, slot);
    FbxSkeleton* attribute = FbxSkeleton::Create(s, name.c_str());
    // Slot 0 becomes the root skeleton and every other joint a limb node. Body joints get size 10
    // and hand joints size 2.
    attribute->SetSkeletonType(slot == 0 ? FbxSkeleton::eRoot : FbxSkeleton::eLimbNode);
    attribute->Size.Set(slot < kBodyJointCount ? 10.0 : 2.0);
    FbxNode* node = FbxNode::Create(s, name.c_str());
    node->SetNodeAttribute(attribute);
    const double k = slot;
    // Orders cycle 0..5 with the slot. The spherical order is set after it, so it wins on slots 3,
    // 10, 17 and so on.
    if (o.mixedRotationOrders) node->SetRotationOrder(FbxNode::eSourcePivot, static_cast<EFbxRotationOrder>(slot % 6));
    if (o.sphericalOrders && slot % 7 == 3) node->SetRotationOrder(FbxNode::eSourcePivot, eSphericXYZ);
    if (o.rotatedRests)
      node->LclRotation.Set(FbxDouble3(15 * std::sin(1.3 * k + 0.2), 20 * std::cos(0.7 * k), 10 * std::sin(2.1 * k + 1)));
    if (o.preRotations)
      node->PreRotation.Set(FbxDouble3(30 * std::sin(0.9 * k), -25 * std::cos(1.7 * k), 40 * std::sin(0.4 * k + 0.3)));
    if (o.preRotations || o.mixedRotationOrders || o.sphericalOrders) node->RotationActive.Set(true);

    FbxNode* parent = top;
    if (slot > 0) {
      const int p = parentSlotOf(o, slot);
      // A parent slot at a hand root is redirected to the body's hand joint, since hand roots have
      // no node.
      parent = nodes[p == rightSlot(0) ? BodyJoint::RightHand : p == leftSlot(0) ? BodyJoint::LeftHand : p];
      // Helper nodes between some joints, placed on the parent joint.
      auto helper = [&](const char* helperName, bool limb, FbxDouble3 rotation) {
        FbxNode* h = FbxNode::Create(s, (o.prefix + helperName).c_str());
        if (limb) {
          FbxSkeleton* a = FbxSkeleton::Create(s, (o.prefix + helperName).c_str());
          a->SetSkeletonType(FbxSkeleton::eLimb);
          h->SetNodeAttribute(a);
        } else {
          h->SetNodeAttribute(FbxNull::Create(s, (o.prefix + helperName).c_str()));
        }
        h->LclRotation.Set(rotation);
        place(h, parent, model[p]);
        parent = h;
      };
      if (o.helperNodes && slot == BodyJoint::Spine1) helper("SpineTwist", false, FbxDouble3(5, -8, 3));
      if (o.helperNodes && slot == BodyJoint::RightHand) helper("RightForeArmRoll", false, FbxDouble3(0, 0, 12));
      if (o.helperNodes && slot == BodyJoint::LeftLowerLeg) helper("LeftKneeHelper", true, FbxDouble3(-7, 4, 0));
    }
    place(node, parent, model[slot]);
    nodes[slot] = node;
  }

  // The body mesh with its material.
  FbxNode* body = FbxNode::Create(s, "Body");
  // A 4 x 4 grid at 10 cm steps, a 40 cm square starting at this corner.
  const double corner[3] = {-20.0, o.zUp ? -10.0 : 90.0, o.zUp ? 90.0 : -10.0};
  body->SetNodeAttribute(gridMesh(s, "BodyMesh", corner, 10.0, 4));
  top->AddChild(body);
  FbxGenericObject* material = FbxGenericObject::Create(s, "Skin", "Material", "Material", "");
  material->setProperty("ShadingModel", "KString", "", "", {Value::string("Lambert")});
  material->setProperty("DiffuseColor", "Color", "", "A", {Value::float64(0.8), Value::float64(0.6), Value::float64(0.5)});
  body->ConnectSrcObject(material);

  // The face mesh with its blend shape.
  FbxNode* faceNode = nullptr;
  FbxMesh* faceMesh = nullptr;
  if (o.face) {
    faceNode = FbxNode::Create(s, "Face");
    const double faceCorner[3] = {-8.0, o.zUp ? -9.0 : 160.0, o.zUp ? 160.0 : 9.0};
    faceMesh = gridMesh(s, "FaceMesh", faceCorner, 4.0, 4);
    faceNode->SetNodeAttribute(faceMesh);
    top->AddChild(faceNode);
    FbxBlendShape* blendShape = FbxBlendShape::Create(s, "blendShape1");
    faceMesh->AddDeformer(blendShape);
    // kFaceChannels is one more than the names, so the last channel gets the name "eyeBlink_Left",
    // which matches none of them.
    for (int k = 0; k < kFaceChannels; ++k) {
      const std::string name = k < kFaceChannelCount ? kArkitNames[k] : "eyeBlink_Left";
      FbxBlendShapeChannel* channel = FbxBlendShapeChannel::Create(s, ("blendShape1." + name).c_str());
      blendShape->AddBlendShapeChannel(channel);
      FbxShape* shape = FbxShape::Create(s, name.c_str());
      channel->AddTargetShape(shape);
      shape->InitControlPoints(faceMesh->GetControlPointsCount());
      for (int i = 0; i < faceMesh->GetControlPointsCount(); ++i) {
        FbxVector4 p = faceMesh->GetControlPointAt(i);
        // Each shape moves one control point, k modulo the point count, by 1 + 0.01 * k along Z (Y
        // up) or Y (Z up). k = 30 moves point 5 by 1.3, and k = 52 moves point 2 by 1.52.
        if (i == k % faceMesh->GetControlPointsCount()) p[o.zUp ? 1 : 2] += 1.0 + 0.01 * k;
        shape->SetControlPointAt(p, i);
      }
    }
  }

  // The bind pose: every joint's global rest matrix.
  FbxPose* pose = FbxPose::Create(s, "BindPose");
  pose->SetIsBindPose(true);
  // Only joint nodes enter the bind pose, at their rest global transforms; helper and Reference
  // nodes are left out.
  for (FbxNode* n : nodes)
    if (n != nullptr) pose->Add(n, n->EvaluateGlobalTransform(), false, true);
  s->AddPose(pose);

  // The original take: the Hips, the Spine, the body mesh (which no joint slot takes) and a face
  // channel move a little.
  c.stack = FbxAnimStack::Create(s, kOriginalStackName);
  c.layer = FbxAnimLayer::Create(s, "BaseLayer");
  c.stack->AddMember(c.layer);
  // nodes[0] always exists, since hasJoint keeps every body slot except Spine3.
  const FbxDouble3 hips = nodes[0]->LclTranslation.Get();
  const char* axes[3] = {"X", "Y", "Z"};
  for (int a = 0; a < 3; ++a) {
    addKeys(nodes[0]->LclTranslation.GetCurve(c.layer, axes[a], true), hips[a], 1.0);
    addKeys(nodes[BodyJoint::Spine]->LclRotation.GetCurve(c.layer, axes[a], true),
            nodes[BodyJoint::Spine]->LclRotation.Get()[a], 2.0);
    // The body mesh rotation rises by 3, 4 and 5 per key about X, Y and Z.
    addKeys(body->LclRotation.GetCurve(c.layer, axes[a], true), 0.0, 3.0 + a);
  }
  // Channel 24 of the first blend shape is jawOpen, keyed at 0, 30, 60 and 90.
  if (faceMesh != nullptr) addKeys(faceMesh->GetShapeChannel(0, 24, c.layer, true), 0.0, 30.0);
  return c;
}

bool saveModelCharacter(const ModelCharacterOptions& options, const std::string& path, int writerFormat) {
  ModelCharacter c = buildModelCharacter(options);
  FbxExporter* exporter = FbxExporter::Create(c.manager, "");
  // Export runs only when Initialize succeeds, and the manager is destroyed in either case.
  const bool ok = exporter->Initialize(path.c_str(), writerFormat, c.manager->GetIOSettings()) && exporter->Export(c.scene);
  c.manager->Destroy();
  return ok;
}

}  // namespace kinolyt::characters
