/*
 * Finds the skeleton nodes and blend-shape channels of a scene whose names end with the configured
 * joint and face names, records each slot's initial pose and offsets, and reads the model's axes
 * from that pose. findNodes drives it in order: a depth-first walk hands skeleton nodes to
 * matchSkeleton and meshes to matchBlendShapes. computeInitialPose then fills the per-slot arrays,
 * and detectAxes derives the axis map from the initial positions. Once the hips are matched, a
 * slot no node fills borrows its parent slot's pose.
 */
#include "sdk/fbx/model_node_lookup.h"

#include <cmath>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "sdk/fbx/write_motion_text.h"

namespace kinolyt {

using fbx::FbxAMatrix;
using fbx::FbxNode;
using fbx::FbxQuaternion;

namespace {

// A name as the matching compares it, with the length of its original text.
struct MatchText {
  std::string form;
  size_t length = 0;
};

MatchText matchText(std::string_view s) { return {comparisonForm(s, TextMatch::IgnoreBlanks), s.size()}; }

// endsWithText in mode 3 on two texts already in their comparison form.
bool endsWith(const MatchText& text, const MatchText& suffix) {
  // Both original lengths and compared forms must allow the suffix; the forms then decide, so
  // "Character1_Hips" ends with the slot name "Hips".
  if (text.length < suffix.length || text.form.size() < suffix.form.size()) return false;
  return text.form.compare(text.form.size() - suffix.form.size(), suffix.form.size(), suffix.form) == 0;
}

// The axis (1..3) other than `excluded` whose component has the largest magnitude; on a tie the
// lower axis (X before Y before Z). Negative when that component is negative.
int dominantAxis(const double v[3], int excluded) {
  // Only a strictly larger magnitude replaces an earlier axis: (0.1, -0.9, 0.2) with nothing
  // excluded gives -2, (0.5, 0.5, 0) gives 1.
  int best = 0;
  for (int axis = 1; axis <= 3; ++axis) {
    if (axis == excluded) continue;
    if (best == 0 || std::fabs(v[axis - 1]) > std::fabs(v[best - 1])) best = axis;
  }
  return v[best - 1] < 0 ? -best : best;
}

// The local offset of a node: the quaternion of its local transform at time 0 times the inverse of
// the rotation its "Lcl Rotation" makes in the node's own rotation order, so its pre-rotation.
FbxQuaternion nodeLocalRotation(const FbxNode* node) {
  // The Lcl Rotation's matrix, built in the node's own order, is divided out of the evaluated
  // local rotation, leaving what the node applies before it.
  const FbxQuaternion lcl = fbx::rotationMatrix(node->LclRotation.Get(), node->GetRotationOrder()).GetQ();
  return node->EvaluateLocalTransform().GetQ() * lcl.Inverse();
}

}  // namespace

AxisMap detectAxes(const double positions[kAllJointCount][3]) {
  const double* upperLeg = positions[BodyJoint::RightUpperLeg];
  const double* foot = positions[BodyJoint::RightFoot];
  const double leg[3] = {upperLeg[0] - foot[0], upperLeg[1] - foot[1], upperLeg[2] - foot[2]};
  // All joints at one point (or a leg of no length): nothing to read the axes from.
  if (!(std::fabs(leg[0]) > 0 || std::fabs(leg[1]) > 0 || std::fabs(leg[2]) > 0)) return kDefaultAxisMap;
  AxisMap map;
  map.up = dominantAxis(leg, 0);
  const double* hand = positions[BodyJoint::RightHand];
  const double* upperArm = positions[BodyJoint::RightUpperArm];
  double arm[3] = {hand[0] - upperArm[0], hand[1] - upperArm[1], hand[2] - upperArm[2]};
  // Zeroing the arm's up component leaves only horizontal axes for lateral; forward is the
  // remaining axis, signed by the toe against the foot. Upper leg (10, 90, 0), foot (10, 8, 2),
  // toe (10, 2, 15), upper arm (-15, 140, 0) and hand (-60, 140, 0) give up 2, lateral -1, forward
  // 3.
  arm[std::abs(map.up) - 1] = 0.0;
  map.lateral = dominantAxis(arm, std::abs(map.up));
  int forward = 1;
  while (forward == std::abs(map.up) || forward == std::abs(map.lateral)) ++forward;
  const double toe = positions[BodyJoint::RightToe][forward - 1] - foot[forward - 1];
  map.forward = toe < 0 ? -forward : forward;
  return map;
}

int Fbx_GetUsedNode::parentSlot(int slot) {
  // A hand's root joint hangs on its side's body hand joint; other hand joints take their table
  // parent shifted by the side's first slot.
  if (slot < 0 || slot >= kSlotCount) return -1;
  if (slot < kRightHandFirstSlot) return kBodyJointParents[static_cast<size_t>(slot)];
  const bool right = slot < kLeftHandFirstSlot;
  const int first = right ? kRightHandFirstSlot : kLeftHandFirstSlot;
  const int joint = slot - first;
  if (joint == HandJoint::Hand) return right ? kRightHandBodyJoint : kLeftHandBodyJoint;
  return first + kHandJointParents[static_cast<size_t>(joint)];
}

Fbx_GetUsedNode::Fbx_GetUsedNode() {
  setNames(WriteMotionSettings::defaultValues());
  keyedParents_.fill(-1);
}

void Fbx_GetUsedNode::setNames(const WriteMotionSettings::Values& names) {
  for (int k = 0; k < kBodyJointCount; ++k) nodeNames_[static_cast<size_t>(k)] = names.bodyNodeNames[k];
  for (int j = 0; j < kHandJointCount; ++j) {
    nodeNames_[static_cast<size_t>(rightHandSlot(j))] = names.rightHandNodeNames[j];
    nodeNames_[static_cast<size_t>(leftHandSlot(j))] = names.leftHandNodeNames[j];
  }
  faceMeshFilter_ = names.faceMeshNames;
  faceChannelNames_ = names.faceChannelNames;
}

void Fbx_GetUsedNode::findNodes(fbx::FbxScene* scene) {
  nodes_.fill(nullptr);
  faceMeshes_.clear();
  scene_ = scene;
  valid_ = false;
  if (scene != nullptr && scene->GetRootNode() != nullptr) {
    // Depth first, a node before its children, children in index order; without recursion, so a
    // file of very deep trees cannot exhaust the stack, and each node once.
    std::vector<FbxNode*> pending{scene->GetRootNode()};
    std::unordered_set<FbxNode*> seen;
    while (!pending.empty()) {
      FbxNode* node = pending.back();
      pending.pop_back();
      // Children are pushed last to first so child 0 is popped first; since matching takes only
      // free slots, the first node in this order wins a name.
      if (!seen.insert(node).second) continue;
      if (fbx::FbxNodeAttribute* attribute = node->GetNodeAttribute()) {
        if (attribute->GetAttributeType() == fbx::FbxNodeAttribute::eSkeleton) {
          matchSkeleton(node);
        } else if (attribute->GetAttributeType() == fbx::FbxNodeAttribute::eMesh) {
          matchBlendShapes(node);
        }
      }
      for (int i = node->GetChildCount(); i-- > 0;) pending.push_back(node->GetChild(i));
    }
  }
  // This runs even without a scene or root; valid_ is then true with no hips, which
  // dumpInitialPose refuses.
  computeInitialPose();
  double positions[kSlotCount][3];
  for (int s = 0; s < kSlotCount; ++s)
    for (int c = 0; c < 3; ++c) positions[s][c] = initialPositions_[static_cast<size_t>(s)][static_cast<size_t>(c)];
  axisMap_ = detectAxes(positions);
  valid_ = true;
}

void Fbx_GetUsedNode::matchSkeleton(FbxNode* node) {
  auto* skeleton = dynamic_cast<fbx::FbxSkeleton*>(node->GetNodeAttribute());
  if (skeleton == nullptr || (skeleton->GetSkeletonType() != fbx::FbxSkeleton::eRoot &&
                              skeleton->GetSkeletonType() != fbx::FbxSkeleton::eLimbNode)) {
    return;
  }
  const MatchText name = matchText(node->GetName());
  // The order is read at the source pivot and kept per slot for the Euler decomposition of that
  // slot's keys.
  const int32_t order = static_cast<int32_t>(node->GetRotationOrder(FbxNode::eSourcePivot));
  auto take = [&](int slot) {
    nodes_[static_cast<size_t>(slot)] = node;
    rotationOrders_[static_cast<size_t>(slot)] = order;
  };
  auto matches = [&](int slot) {
    return nodes_[static_cast<size_t>(slot)] == nullptr && endsWith(name, matchText(nodeNames_[static_cast<size_t>(slot)]));
  };
  // A node fills at most one body slot, tried first; a body hand node also fills its side's Hand
  // slot. Finger slots are tried per joint from j = 1, right before left.
  for (int k = 0; k < kBodyJointCount; ++k) {
    if (!matches(k)) continue;
    take(k);
    if (k == kRightHandBodyJoint) take(rightHandSlot(HandJoint::Hand));
    if (k == kLeftHandBodyJoint) take(leftHandSlot(HandJoint::Hand));
    return;
  }
  for (int j = 1; j < kHandJointCount; ++j) {
    if (matches(rightHandSlot(j))) {
      take(rightHandSlot(j));
      return;
    }
    if (matches(leftHandSlot(j))) {
      take(leftHandSlot(j));
      return;
    }
  }
}

void Fbx_GetUsedNode::matchBlendShapes(FbxNode* node) {
  auto* geometry = dynamic_cast<fbx::FbxGeometry*>(node->GetNodeAttribute());
  if (geometry == nullptr) return;
  const int deformers = geometry->GetDeformerCount(fbx::FbxDeformer::eBlendShape);
  if (deformers == 0) return;
  // With a filter set, only meshes whose name ends with a non-blank entry are searched; an empty
  // filter searches every mesh with blend shapes.
  if (!faceMeshFilter_.empty()) {
    bool searched = false;
    for (const std::string& entry : faceMeshFilter_)
      if (!removeBlanks(entry).empty() && endsWithText(node->GetName(), entry, TextMatch::IgnoreBlanks)) searched = true;
    if (!searched) return;
  }
  std::array<std::string, kFaceChannelCount> faceNames;
  for (int k = 0; k < kFaceChannelCount; ++k)
    faceNames[static_cast<size_t>(k)] = comparisonForm(faceChannelNames_[static_cast<size_t>(k)], TextMatch::IgnoreBlanks);
  BlendShapeMesh mesh{geometry, {}};
  for (int i = 0; i < deformers; ++i) {
    auto* blendShape = dynamic_cast<fbx::FbxBlendShape*>(geometry->GetDeformer(i, fbx::FbxDeformer::eBlendShape));
    if (blendShape == nullptr) continue;
    for (int j = 0; j < blendShape->GetBlendShapeChannelCount(); ++j) {
      const fbx::FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(j);
      if (channel == nullptr) continue;
      const std::string name = comparisonForm(channel->GetName(), TextMatch::IgnoreBlanks);
      // A channel matches every face name it contains, so one channel can serve several faces and
      // one face several channels; each match keeps the face, deformer index and channel index.
      for (int k = 0; k < kFaceChannelCount; ++k)
        if (name.find(faceNames[static_cast<size_t>(k)]) != std::string::npos) mesh.matches.push_back({k, i, j});
    }
  }
  if (!mesh.matches.empty()) faceMeshes_.push_back(std::move(mesh));
}

void Fbx_GetUsedNode::computeInitialPose() {
  FbxNode* hips = nodes_[BodyJoint::Hips];
  if (hips == nullptr) return;

  // The slot each matched node fills (a hand node fills its body slot).
  std::unordered_map<const FbxNode*, int> slotOf;
  // Walking from last to first keeps the lowest slot when one node fills several; skipping the
  // Hand slots maps a hand node to its body slot.
  for (int s = kSlotCount; s-- > 0;) {
    if (s == rightHandSlot(HandJoint::Hand) || s == leftHandSlot(HandJoint::Hand)) continue;
    if (nodes_[static_cast<size_t>(s)] != nullptr) slotOf[nodes_[static_cast<size_t>(s)]] = s;
  }

  auto poseOf = [&](int s) {
    const size_t i = static_cast<size_t>(s);
    parentOffsets_[i] = FbxQuaternion();
    localOffsets_[i] = FbxQuaternion();
    keyedParents_[i] = -1;
    FbxNode* node = nodes_[i];
    // An unmatched slot copies its parent slot's pose, with identity offsets and no keyed parent,
    // so its parent slot must be done first.
    if (node == nullptr) {
      const size_t p = static_cast<size_t>(parentSlot(s));
      initialPositions_[i] = initialPositions_[p];
      initialRotations_[i] = initialRotations_[p];
      return;
    }
    localOffsets_[i] = nodeLocalRotation(node);
    const FbxAMatrix global = node->EvaluateGlobalTransform();
    const fbx::FbxVector4 t = global.GetT();
    initialPositions_[i] = {t[0], t[1], t[2]};
    initialRotations_[i] = global.GetQ();
    FbxNode* parent = node->GetParent();
    if (parent == nullptr) return;
    const FbxAMatrix parentGlobal = parent->EvaluateGlobalTransform();
    // The hips keep the parent's translation, scaling and rotation for the hips translation and
    // never get a keyed parent.
    if (s == BodyJoint::Hips) {
      const fbx::FbxVector4 pt = parentGlobal.GetT(), ps = parentGlobal.GetS();
      rootParentTranslation_ = {pt[0], pt[1], pt[2]};
      rootParentScaling_ = {ps[0], ps[1], ps[2]};
      parentOffsets_[i] = parentGlobal.GetQ();
      return;
    }
    // The nearest ancestor that fills a slot moves the node's parent.
    for (FbxNode* a = parent; a != nullptr; a = a->GetParent()) {
      auto it = slotOf.find(a);
      if (it == slotOf.end()) continue;
      keyedParents_[i] = it->second;
      // When the keyed ancestor is not the direct parent, the offset is the parent's rotation
      // relative to that ancestor; for the direct parent it stays identity.
      if (a != parent) parentOffsets_[i] = a->EvaluateGlobalTransform().GetQ().Inverse() * parentGlobal.GetQ();
      return;
    }
    parentOffsets_[i] = parentGlobal.GetQ();
  };

  // Each hand's first slot copies the body's hand joint after the body slots and before any finger
  // slot, so the fingers find it set.
  for (int s = 0; s < kBodyJointCount; ++s) poseOf(s);
  for (int side = 0; side < 2; ++side) {
    const int first = side == 0 ? kRightHandFirstSlot : kLeftHandFirstSlot;
    const size_t hand = static_cast<size_t>(side == 0 ? kRightHandBodyJoint : kLeftHandBodyJoint);
    initialPositions_[static_cast<size_t>(first)] = initialPositions_[hand];
    initialRotations_[static_cast<size_t>(first)] = initialRotations_[hand];
    parentOffsets_[static_cast<size_t>(first)] = parentOffsets_[hand];
    localOffsets_[static_cast<size_t>(first)] = localOffsets_[hand];
    keyedParents_[static_cast<size_t>(first)] = keyedParents_[hand];
  }
  for (int j = 1; j < kHandJointCount; ++j) {
    poseOf(rightHandSlot(j));
    poseOf(leftHandSlot(j));
  }
}

bool Fbx_GetUsedNode::dumpInitialPose(double body[kBodyJointCount][3], double right[kHandJointCount][3],
                                      double left[kHandJointCount][3]) const {
  // Positions are the initial pose's, in the scene's global units and axes.
  if (!valid_ || !hasHips()) return false;
  for (int c = 0; c < 3; ++c) {
    for (int k = 0; k < kBodyJointCount; ++k) body[k][c] = initialPositions_[static_cast<size_t>(k)][static_cast<size_t>(c)];
    for (int j = 0; j < kHandJointCount; ++j) {
      right[j][c] = initialPositions_[static_cast<size_t>(rightHandSlot(j))][static_cast<size_t>(c)];
      left[j][c] = initialPositions_[static_cast<size_t>(leftHandSlot(j))][static_cast<size_t>(c)];
    }
  }
  return true;
}

}  // namespace kinolyt
