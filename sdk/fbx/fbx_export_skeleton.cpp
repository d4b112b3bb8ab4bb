/*
 * Builds the generated skeleton in an FBX scene: nodes with skeleton attributes and bind
 * translations, their parent links, the "Reference" node and a bind pose. It also holds the offset
 * conversion and the scene's time mode. buildFbxSkeleton clears the node table, then drives a
 * Builder that creates the body or one hand, then the fingers, and links them only afterwards.
 * Every node reference lands in the caller's FbxSkeletonNodes by table index, where bindPose and
 * the writers read it. The offsets must be computed for the mode before the build.
 */
#include "sdk/fbx/fbx_export_skeleton.h"

#include "sdk/fbx/fbx_skeleton_layout.h"

namespace kinolyt {
namespace {

using fbx::FbxDouble3;
using fbx::FbxNode;
using fbx::FbxScene;
using fbx::FbxSkeleton;

constexpr double kBodySize = 100.0;
constexpr double kFingerSize = 30.0;
constexpr HandSide kSides[2] = {HandSide::Right, HandSide::Left};

// Holds references to the caller's offsets, names and node table for the length of one build, and
// stores each node it creates by table index.
struct Builder {
  FbxScene* scene;
  int mode;
  const FbxSkeletonOffsets& offsets;
  const FbxNodeNames& names;
  FbxSkeletonNodes& nodes;

  // The attribute and the node share the table name. The translation is set as the node's local
  // translation.
  void create(int index, const double translation[3], FbxSkeleton::EType type, double size) {
    const char* name = names[index];
    FbxSkeleton* attribute = FbxSkeleton::Create(scene, name);
    attribute->SetSkeletonType(type);
    attribute->Size.Set(size);
    FbxNode* node = FbxNode::Create(scene, name);
    node->SetNodeAttribute(attribute);
    node->LclTranslation.Set(FbxDouble3(translation[0], translation[1], translation[2]));
    nodes[index] = node;
  }

  void link(int parent, int child) { nodes[parent]->AddChild(nodes[child]); }

  const double (*handOffsets(HandSide side) const)[3] { return side == HandSide::Right ? offsets.right : offsets.left; }
  const double (*handEnds(HandSide side) const)[3] { return side == HandSide::Right ? offsets.rightEnds : offsets.leftEnds; }

  void body() {
    for (int j = 0; j < kBodyJointCount; ++j)
      create(fbxBodyNode(j), offsets.body[j], j == BodyJoint::Hips ? FbxSkeleton::eRoot : FbxSkeleton::eLimbNode, kBodySize);
    // Body mode ends all five chains. With hands, only the toes and head get End nodes (FbxBodyEnd
    // values 0 to 2), since the fingers hang from the hands.
    const int ends = mode == FbxExportMode::Body ? kFbxBodyEnds : FbxBodyEnd::RightHand;
    for (int e = 0; e < ends; ++e) create(fbxBodyEndNode(e), offsets.bodyEnds[e], FbxSkeleton::eLimbNode, kBodySize);
    // Joint 0 gets no parent here.
    for (int j = 1; j < kBodyJointCount; ++j) link(fbxBodyNode(kBodyJointParents[j]), fbxBodyNode(j));
    static constexpr int kEndJoints[kFbxBodyEnds] = {BodyJoint::RightToe, BodyJoint::LeftToe, BodyJoint::Head,
                                                     BodyJoint::RightHand, BodyJoint::LeftHand};
    for (int e = 0; e < ends; ++e) link(fbxBodyNode(kEndJoints[e]), fbxBodyEndNode(e));
  }

  // The fingers of the given hands: joints by index (each side in turn), then the End nodes by
  // finger (each side in turn), then the links.
  void fingers(std::initializer_list<HandSide> sides) {
    // Hand joint 0 is the hand node itself, made by body() or handAlone(), so only joints from 1
    // on are created.
    for (int k = 1; k < kHandJointCount; ++k)
      for (HandSide s : sides) create(fbxHandNode(s, k), handOffsets(s)[k], FbxSkeleton::eLimbNode, kFingerSize);
    for (int f = 0; f < kFbxFingerCount; ++f)
      for (HandSide s : sides) create(fbxHandEndNode(s, f), handEnds(s)[f], FbxSkeleton::eLimbNode, kFingerSize);
    // Children of the hand are linked before any deeper link, which gives the hand node's children
    // one fixed order.
    for (HandSide s : sides)
      for (int k = 1; k < kHandJointCount; ++k)
        if (kHandJointParents[k] == HandJoint::Hand) link(fbxHandNode(s, HandJoint::Hand), fbxHandNode(s, k));
    for (HandSide s : sides) {
      for (int k = 1; k < kHandJointCount; ++k)
        if (kHandJointParents[k] != HandJoint::Hand) link(fbxHandNode(s, kHandJointParents[k]), fbxHandNode(s, k));
      for (int f = 0; f < kFbxFingerCount; ++f) link(fbxHandNode(s, fbxFingerLastJoint(f)), fbxHandEndNode(s, f));
    }
  }

  void handAlone(HandSide side) {
    const double origin[3] = {0.0, 0.0, 0.0};
    // A lone hand sits at the origin as the skeleton's root.
    create(fbxHandNode(side, HandJoint::Hand), origin, FbxSkeleton::eRoot, kFingerSize);
    fingers({side});
  }

  // Identity matrices: the top node as a global matrix, every other node as a local one, in the
  // order body joints, body End nodes, finger joints, finger End nodes.
  void bindPose() {
    fbx::FbxPose* pose = fbx::FbxPose::Create(scene, FbxExportMode::withBody(mode) ? "A Bind Tpose" : "A Bind Pose");
    pose->SetIsBindPose(true);
    fbx::FbxMatrix identity;
    identity.SetTRS(fbx::FbxVector4(0, 0, 0), fbx::FbxVector4(0, 0, 0), fbx::FbxVector4(1, 1, 1));
    const int top = fbxTopNode(mode);
    // Null entries are nodes the mode did not create, and they are skipped. Only the top node gets
    // a global matrix (third argument false).
    auto add = [&](int index) {
      if (nodes[index] != nullptr) pose->Add(nodes[index], identity, index != top, true);
    };
    for (int j = 0; j < kBodyJointCount; ++j) add(fbxBodyNode(j));
    for (int e = 0; e < kFbxBodyEnds; ++e) add(fbxBodyEndNode(e));
    for (int k = 1; k < kHandJointCount; ++k)
      for (HandSide s : kSides) add(fbxHandNode(s, k));
    for (int f = 0; f < kFbxFingerCount; ++f)
      for (HandSide s : kSides) add(fbxHandEndNode(s, f));
    scene->AddPose(pose);
  }
};

}  // namespace

void computeFbxOffsets(int mode, const double (*body)[3], const double (*right)[3], const double (*left)[3],
                       FbxSkeletonOffsets& out) {
  // Each part is converted only when the mode uses it and its T-pose is given. Otherwise its
  // offsets keep whatever `out` already held.
  if (FbxExportMode::withBody(mode) && body != nullptr) bodyTposeToFbxOffsets(body, out.body, out.bodyEnds);
  if ((FbxExportMode::withHands(mode) || mode == FbxExportMode::RightHand) && right != nullptr)
    handTposeToFbxOffsets(right, out.right, out.rightEnds);
  if ((FbxExportMode::withHands(mode) || mode == FbxExportMode::LeftHand) && left != nullptr)
    handTposeToFbxOffsets(left, out.left, out.leftEnds);
}

int fbxTopNode(int mode) {
  if (mode == FbxExportMode::RightHand) return fbxBodyNode(BodyJoint::RightHand);
  if (mode == FbxExportMode::LeftHand) return fbxBodyNode(BodyJoint::LeftHand);
  return fbxBodyNode(BodyJoint::Hips);
}

bool buildFbxSkeleton(FbxScene* scene, int mode, const FbxSkeletonOffsets& offsets, const FbxNodeNames& names,
                      FbxSkeletonNodes& nodes) {
  for (FbxNode*& n : nodes) n = nullptr;
  // The node table is emptied before this check, so a rejected call still leaves no stale
  // references.
  if (scene == nullptr || mode < FbxExportMode::Body || mode > FbxExportMode::LeftHand) return false;
  Builder b{scene, mode, offsets, names, nodes};
  if (FbxExportMode::withBody(mode)) {
    b.body();
    if (FbxExportMode::withHands(mode)) b.fingers({HandSide::Right, HandSide::Left});
  } else {
    b.handAlone(mode == FbxExportMode::RightHand ? HandSide::Right : HandSide::Left);
  }
  FbxNode* reference = FbxNode::Create(scene, "Reference");
  reference->LclTranslation.Set(FbxDouble3(0, 0, 0));
  scene->GetRootNode()->AddChild(reference);
  // The top node from fbxTopNode is the one node the builder left without a parent.
  reference->AddChild(nodes[fbxTopNode(mode)]);
  b.bindPose();
  return true;
}

void setFbxTakeFrameRate(FbxScene* scene, double fps) {
  // Also true for NaN, which fails every comparison.
  if (!(fps > 0.0)) return;
  fbx::FbxGlobalSettings& settings = scene->GetGlobalSettings();
  const fbx::FbxTime::EMode mode = fbx::FbxTime::ConvertFrameRateToTimeMode(fps);
  settings.SetTimeMode(mode);
  // Only a rate that maps to no standard mode needs the custom frame rate stored as well.
  if (mode == fbx::FbxTime::eCustom) settings.SetCustomFrameRate(fps);
}

}  // namespace kinolyt
