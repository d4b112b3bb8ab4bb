// Finding a user's character's joints, face channels, initial pose and axes.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

#include "sdk/fbx/model_node_lookup.h"
#include "tools/model_characters/model_characters.h"

namespace kinolyt {
namespace {

using namespace fbx;
using characters::ModelCharacterOptions;

// The five points the axis detection reads, the rest at the origin.
struct AxisCase {
  // Right-side points; an AxisMap names each direction as a signed axis, 1 = x, 2 = y, 3 = z.
  const char* name;
  double upperLeg[3], foot[3], toe[3], upperArm[3], hand[3];
  AxisMap expected;
};

// Up follows upper leg minus foot, forward follows toe minus foot, and lateral follows hand minus
// upper arm. In "y up facing +z", the leg gives +82 on y (up 2), the toe gives +11 on z (forward
// 3) and the arm gives −53 on x (lateral −1).
TEST(ModelAxes, DetectionTable) {
  const AxisCase cases[] = {
      {"y up facing +z", {-9, 90, 0}, {-9, 8, 0}, {-9, 2, 11}, {-17, 143, 0}, {-70, 143, 0}, {-1, 3, 2}},
      {"z up facing -y", {-9, 0, 90}, {-9, 0, 8}, {-9, -11, 2}, {-17, 0, 143}, {-70, 0, 143}, {-1, -2, 3}},
      {"leg along -y, arm along -x, toes +z", {0, 100, 0}, {0, 10, 0}, {0, 10, 12}, {0, 140, 0}, {-50, 140, 0}, {-1, 3, 2}},
      {"x up, upside down", {-90, 0, 0}, {-8, 0, 0}, {-2, 0, 10}, {-140, 17, 0}, {-140, 70, 0}, {2, 3, -1}},
      // Ties: the lower axis wins, so the three axes always differ.
      {"leg tie x and y", {10, 10, 0}, {0, 0, 0}, {0, 0, 5}, {0, 0, 0}, {0, 20, 0}, {2, 3, 1}},
      {"arm tie x and z", {0, 90, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {-30, 5, 30}, {-1, 3, 2}},
      {"no arm length", {0, 90, 0}, {0, 0, 0}, {0, 0, -3}, {5, 5, 5}, {5, 5, 5}, {1, -3, 2}},
      {"no toe: forward positive", {0, 0, 90}, {0, 0, 0}, {0, 0, 0}, {0, 0, 140}, {-50, 0, 140}, {-1, 2, 3}},
      {"all at one point", {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {3, 3, 3}, {-1, 3, 2}},
  };
  // Every slot not set below stays at the origin.
  for (const AxisCase& c : cases) {
    double p[kAllJointCount][3] = {};
    auto set = [&](int slot, const double v[3]) {
      for (int k = 0; k < 3; ++k) p[slot][k] = v[k];
    };
    set(BodyJoint::RightUpperLeg, c.upperLeg);
    set(BodyJoint::RightFoot, c.foot);
    set(BodyJoint::RightToe, c.toe);
    set(BodyJoint::RightUpperArm, c.upperArm);
    set(BodyJoint::RightHand, c.hand);
    const AxisMap m = detectAxes(p);
    EXPECT_EQ(m, c.expected) << c.name << ": got " << m.lateral << ", " << m.forward << ", " << m.up;
  }
}

// With coordinates from −2 to 2, ties and zero-length vectors are frequent, yet the three axes
// must still be distinct.
TEST(ModelAxes, AlwaysThreeDifferentAxes) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> coordinate(-2, 2);  // small integers: many ties and zeros
  for (int n = 0; n < 5000; ++n) {
    double p[kAllJointCount][3];
    for (auto& v : p)
      for (double& c : v) c = coordinate(random);
    const AxisMap m = detectAxes(p);
    // Signs are dropped, so only which axis each direction uses is compared.
    std::set<int> axes{std::abs(m.lateral), std::abs(m.forward), std::abs(m.up)};
    EXPECT_EQ(axes, (std::set<int>{1, 2, 3}));
  }
}

// A small scene built node by node.
class Scene {
 public:
  // manager_ is declared before scene_, so it is created first and can host the scene.
  Scene() : manager_(FbxManager::Create()), scene_(FbxScene::Create(manager_, "My Scene")) {}
  ~Scene() { manager_->Destroy(); }
  FbxScene* get() { return scene_; }
  FbxNode* root() { return scene_->GetRootNode(); }
  // Makes a skeleton node, a limb node by default, 10 units above its parent, under the given
  // parent.
  FbxNode* joint(FbxNode* parent, const char* name, FbxSkeleton::EType type = FbxSkeleton::eLimbNode,
                 FbxDouble3 t = {0, 10, 0}) {
    FbxSkeleton* a = FbxSkeleton::Create(scene_, name);
    a->SetSkeletonType(type);
    FbxNode* n = FbxNode::Create(scene_, name);
    n->SetNodeAttribute(a);
    n->LclTranslation.Set(t);
    parent->AddChild(n);
    return n;
  }
  // A mesh node whose blend shape has the channels.
  FbxNode* mesh(const char* name, std::initializer_list<const char*> channels) {
    FbxNode* n = FbxNode::Create(scene_, name);
    FbxMesh* m = FbxMesh::Create(scene_, name);
    // Three control points give the mesh some geometry to carry the blend shape.
    m->InitControlPoints(3);
    n->SetNodeAttribute(m);
    root()->AddChild(n);
    FbxBlendShape* b = FbxBlendShape::Create(scene_, "blendShape1");
    m->AddDeformer(b);
    for (const char* c : channels) b->AddBlendShapeChannel(FbxBlendShapeChannel::Create(scene_, c));
    return n;
  }

 private:
  FbxManager* manager_;
  FbxScene* scene_;
};

// Slots are matched by the ending of a node's name, ignoring case and blanks; a node that is not a
// root or limb-node skeleton never matches.
TEST(ModelNodeLookup, NodesFillSlotsByTheEndOfTheirNames) {
  Scene s;
  FbxNode* hips = s.joint(s.root(), "Hips", FbxSkeleton::eRoot);
  // Also ends with "Hips", but Hips is already taken by the node met first in the walk.
  FbxNode* rootHips = s.joint(s.root(), "Root_Hips");
  // Same name as the Hips joint above, but a limb, so it never fills a slot.
  s.joint(s.root(), "Hips", FbxSkeleton::eLimb);  // a limb, not a limb node: never matched
  FbxNode* spine1 = s.joint(hips, "Character1_Spine1");
  FbxNode* spine = s.joint(spine1, "character1_ spine");
  FbxNode* rightHand = s.joint(spine, "RightHand");
  // ZXY is rotation order 4; slot 0 of a hand must report the same order, since it is the same
  // node.
  rightHand->SetRotationOrder(FbxNode::eSourcePivot, eEulerZXY);
  FbxNode* thumb = s.joint(rightHand, "RightThumbFinger");
  // Sits under the right hand, yet fills a left-hand slot, because matching goes by name, not by
  // parent.
  FbxNode* leftThumb2 = s.joint(rightHand, "LeftThumbFinger2");
  // Its name ends like the thumb's, but the thumb node was met first and keeps the slot.
  FbxNode* secondThumb = s.joint(rightHand, "Other_RightThumbFinger");

  Fbx_GetUsedNode nodes;
  nodes.findNodes(s.get());
  EXPECT_TRUE(nodes.valid());
  EXPECT_EQ(nodes.node(BodyJoint::Hips), hips) << "the first in walk order wins";
  EXPECT_EQ(nodes.node(BodyJoint::Spine1), spine1);
  EXPECT_EQ(nodes.node(BodyJoint::Spine), spine) << "blanks and case do not matter";
  EXPECT_EQ(nodes.node(BodyJoint::RightHand), rightHand);
  EXPECT_EQ(nodes.node(Fbx_GetUsedNode::rightHandSlot(0)), rightHand);
  EXPECT_EQ(nodes.rotationOrder(BodyJoint::RightHand), 4);
  EXPECT_EQ(nodes.rotationOrder(Fbx_GetUsedNode::rightHandSlot(0)), 4);
  EXPECT_EQ(nodes.node(Fbx_GetUsedNode::rightHandSlot(1)), thumb);
  EXPECT_EQ(nodes.node(Fbx_GetUsedNode::leftHandSlot(3)), leftThumb2);
  for (int slot = 0; slot < Fbx_GetUsedNode::kSlotCount; ++slot) {
    EXPECT_NE(nodes.node(slot), rootHips) << "slot " << slot;
    EXPECT_NE(nodes.node(slot), secondThumb) << "slot " << slot;
  }
  // Body names win over finger names: a node named like a finger of the body's hand slot name.
  Scene t;
  // Custom names make one node ending in "Finger" a candidate for both Head and right hand slot 1;
  // the body name takes it.
  FbxNode* h = t.joint(t.root(), "Hips", FbxSkeleton::eRoot);
  WriteMotionSettings::Values names = WriteMotionSettings::defaultValues();
  names.bodyNodeNames[BodyJoint::Head] = "Finger";  // every finger name ends with a different text
  names.rightHandNodeNames[1] = "Finger";
  FbxNode* finger = t.joint(h, "IndexFinger");
  Fbx_GetUsedNode custom;
  custom.setNames(names);
  custom.findNodes(t.get());
  EXPECT_EQ(custom.node(BodyJoint::Head), finger);
  EXPECT_EQ(custom.node(Fbx_GetUsedNode::rightHandSlot(1)), nullptr);
}

// Face weights are found from blend-shape channel names, and face mesh names restrict which meshes
// are searched.
TEST(ModelNodeLookup, FaceChannelsByNameAndMeshFilter) {
  Scene s;
  s.joint(s.root(), "Hips", FbxSkeleton::eRoot);
  s.mesh("Body", {"blendShape1.eyeBlinkLeft"});
  // Channel 0 matches eyeBlinkLeft, channel 1 matches nothing, and channel 2 serves both jawOpen
  // and MouthClose.
  FbxNode* head = s.mesh("Char_Head", {"blendShape1.eyeBlinkLeft", "eyeBlink_Left", "jawOpen_and_MouthClose"});

  Fbx_GetUsedNode all;
  all.findNodes(s.get());
  ASSERT_EQ(all.faceMeshes().size(), 2u);

  WriteMotionSettings::Values names = WriteMotionSettings::defaultValues();
  // The blank entry selects no mesh, and "Head" selects Char_Head but not Body.
  names.faceMeshNames = {"  ", "Head"};
  Fbx_GetUsedNode filtered;
  filtered.setNames(names);
  filtered.findNodes(s.get());
  ASSERT_EQ(filtered.faceMeshes().size(), 1u);
  const BlendShapeMesh& mesh = filtered.faceMeshes()[0];
  EXPECT_EQ(mesh.geometry, head->GetNodeAttribute());
  std::set<std::tuple<int, int, int>> found;
  // Each match is (face weight index, deformer index, channel index).
  for (const BlendShapeMatch& m : mesh.matches) found.insert({m.face, m.deformer, m.channel});
  // eyeBlinkLeft is face weight 8; one channel may serve several weights (JawOpen 24, MouthClose 26).
  EXPECT_EQ(found, (std::set<std::tuple<int, int, int>>{{8, 0, 0}, {24, 0, 2}, {26, 0, 2}}));
}

// Where the lookup finds the joints of a kit-built character: on the positions it was built with,
// with each node's keyed parent the nearest ancestor that fills a slot.
TEST(ModelNodeLookup, InitialPoseOfCharacters) {
  struct Case {
    const char* name;
    ModelCharacterOptions options;
    AxisMap axes;
  };
  ModelCharacterOptions zUp;
  zUp.zUp = true;
  zUp.rotatedRests = true;
  ModelCharacterOptions sparse;
  sparse.spine3 = false;
  sparse.fingers = 3;
  sparse.prefix = "mixamorig:";
  ModelCharacterOptions rotated;
  rotated.rotatedRests = true;
  rotated.preRotations = true;
  rotated.mixedRotationOrders = true;
  const Case cases[] = {{"identity rests", {}, {-1, 3, 2}},
                        {"z up", zUp, {-1, -2, 3}},
                        {"no Spine3, three fingers", sparse, {-1, 3, 2}},
                        {"pre-rotations and rotation orders", rotated, {-1, 3, 2}}};
  double joints[kAllJointCount][3];
  // The kit's joint positions on internal axes, converted per case with toModelAxes.
  characters::characterJointPositions(joints);
  for (const Case& c : cases) {
    characters::ModelCharacter character = characters::buildModelCharacter(c.options);
    Fbx_GetUsedNode nodes;
    nodes.findNodes(character.scene);
    EXPECT_EQ(nodes.axisMap(), c.axes) << c.name;
    for (int slot = 0; slot < kAllJointCount; ++slot) {
      const bool present = characters::hasJoint(c.options, slot);
      EXPECT_EQ(nodes.node(slot) != nullptr, present) << c.name << " slot " << slot;
      // A missing joint stands where its parent slot's does.
      int source = slot;
      while (!characters::hasJoint(c.options, source)) source = Fbx_GetUsedNode::parentSlot(source);
      double model[3];
      characters::toModelAxes(c.options, joints[source], model);
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(nodes.initialPosition(slot)[k], model[k], 1e-6) << c.name << " slot " << slot;
      // Hips has no keyed parent, and hand slot 0 is the body's hand node, so neither is checked.
      if (present && slot != BodyJoint::Hips && slot != Fbx_GetUsedNode::rightHandSlot(0) &&
          slot != Fbx_GetUsedNode::leftHandSlot(0)) {
        // The nearest present ancestor slot; a hand's slot 0 is replaced by the body's hand slot,
        // because they are one node.
        int expected = Fbx_GetUsedNode::parentSlot(slot);
        while (!characters::hasJoint(c.options, expected)) expected = Fbx_GetUsedNode::parentSlot(expected);
        if (expected == Fbx_GetUsedNode::rightHandSlot(0)) expected = BodyJoint::RightHand;
        if (expected == Fbx_GetUsedNode::leftHandSlot(0)) expected = BodyJoint::LeftHand;
        EXPECT_EQ(nodes.keyedParentSlot(slot), expected) << c.name << " slot " << slot;
        const FbxQuaternion& o = nodes.parentOffset(slot);
        // w of exactly 1 is the identity: with no helper between them, the node needs no offset.
        EXPECT_EQ(o[3], 1.0) << c.name << " slot " << slot << ": hangs right under its keyed parent";
      }
    }
    double body[23][3], right[20][3], left[20][3];
    // True because Hips exists; the body, right and left arrays receive the initial positions.
    EXPECT_TRUE(nodes.dumpInitialPose(body, right, left));
    EXPECT_EQ(body[BodyJoint::Head][1], nodes.initialPosition(BodyJoint::Head)[1]);
    character.manager->Destroy();
  }
}

TEST(ModelNodeLookup, HelperNodesGiveParentOffsetsAndTheHipsParentItsScale) {
  ModelCharacterOptions o;
  o.helperNodes = true;
  o.rootScale = 2.5;
  o.preRotations = true;
  characters::ModelCharacter character = characters::buildModelCharacter(o);
  Fbx_GetUsedNode nodes;
  nodes.findNodes(character.scene);
  ASSERT_TRUE(nodes.hasHips());
  FbxNode* reference = nodes.node(BodyJoint::Hips)->GetParent();
  ASSERT_STREQ(reference->GetName(), "Reference");
  // The Reference node's 2.5 scale is reported on each axis.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(nodes.rootParentScaling()[k], 2.5, 1e-12);
  const FbxQuaternion turn = reference->EvaluateGlobalTransform().GetQ();
  const FbxQuaternion& hipsOffset = nodes.parentOffset(BodyJoint::Hips);
  // Hips' offset is the Reference's global turn, compared component by component.
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(hipsOffset[k], turn[k], 1e-12);
  // Spine1 hangs from a helper under Spine, RightHand from one under RightLowerArm, LeftLowerLeg
  // from a limb under LeftUpperLeg: the keyed parent is the joint above the helper, and the
  // offset the helper's turn.
  for (auto [slot, keyed] : {std::pair{BodyJoint::Spine1, BodyJoint::Spine}, std::pair{BodyJoint::RightHand, BodyJoint::RightLowerArm},
                             std::pair{BodyJoint::LeftLowerLeg, BodyJoint::LeftUpperLeg}}) {
    EXPECT_EQ(nodes.keyedParentSlot(slot), keyed);
    FbxNode* helper = nodes.node(slot)->GetParent();
    const FbxQuaternion expected =
        nodes.node(keyed)->EvaluateGlobalTransform().GetQ().Inverse() * helper->EvaluateGlobalTransform().GetQ();
    const FbxQuaternion& o = nodes.parentOffset(slot);
    // A quaternion and its negation are the same rotation, so |dot| ≈ 1 is what is tested.
    const double dot = o[0] * expected[0] + o[1] * expected[1] + o[2] * expected[2] + o[3] * expected[3];
    EXPECT_NEAR(std::fabs(dot), 1.0, 1e-12) << "slot " << slot;
    // Rules out the identity, which would make the helper check pass without any offset.
    EXPECT_LT(std::fabs(o[3]), 0.9999) << "slot " << slot << ": the helper is turned";
  }
  // The local offset of a node with a pre-rotation is that pre-rotation.
  FbxNode* neck = nodes.node(BodyJoint::Neck);
  // The pre-rotation is read as XYZ Euler.
  const FbxQuaternion pre = rotationMatrix(neck->PreRotation.Get(), eEulerXYZ).GetQ();
  const FbxQuaternion& a = nodes.localOffset(BodyJoint::Neck);
  EXPECT_NEAR(std::fabs(a[0] * pre[0] + a[1] * pre[1] + a[2] * pre[2] + a[3] * pre[3]), 1.0, 1e-12);
  character.manager->Destroy();
}

// Without Hips, no initial pose is dumped and the default axis map is used.
TEST(ModelNodeLookup, WithoutHipsNothingIsPosedAndTheDefaultAxesHold) {
  Scene s;
  s.joint(s.root(), "Spine", FbxSkeleton::eRoot);
  Fbx_GetUsedNode nodes;
  nodes.findNodes(s.get());
  EXPECT_TRUE(nodes.valid());
  EXPECT_FALSE(nodes.hasHips());
  // The default axes are used because axis detection needs the hips to be present.
  EXPECT_EQ(nodes.usedAxisMap(), kDefaultAxisMap);
  double body[23][3] = {}, right[20][3] = {}, left[20][3] = {};
  EXPECT_FALSE(nodes.dumpInitialPose(body, right, left));
  // A lookup is invalid until findNodes runs; even a null scene makes it valid, with every slot
  // empty.
  Fbx_GetUsedNode empty;
  EXPECT_FALSE(empty.valid());
  empty.findNodes(nullptr);
  EXPECT_TRUE(empty.valid());
  EXPECT_EQ(empty.node(BodyJoint::Hips), nullptr);
}

}  // namespace
}  // namespace kinolyt
