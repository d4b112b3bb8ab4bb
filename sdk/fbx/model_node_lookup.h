// Fbx_GetUsedNode: which nodes of a user's FBX character play the 23 body joints and the 2 x 20
// hand joints, which blend-shape channels play the 52 face weights, how the joints sit in the
// model's initial pose, and which of the model's axes are up, forward and the character's right.
//
// Slots: body 0..22 (joint order of the SDK), right hand 23..42, left hand 43..62 (hand slots
// 0..19; hand slot 0 is the hand itself, the node of body slot 18 or 22). A skeleton node (root or
// limb node) fills the first empty slot whose configured name its own name ends with, comparing
// without blanks and letter case; body names win over finger names, and the first node in walk
// order (depth first, parents before children) wins a slot. A blend-shape channel serves face
// weight k when its name contains face name k (the same comparison); with a face mesh filter only
// meshes whose node names end with a filter entry are searched.
//
// Initial pose, per slot, from the model at time 0 (model axes and units; quaternions are the FBX
// kit's, x, y, z, w): the global translation and rotation G; the local offset A, the part of the
// node's local rotation that its "Lcl Rotation" does not produce (its pre-rotation); the keyed
// parent slot q, the nearest ancestor of the node in the model's own tree that fills a slot (the
// parent slot's node when the node hangs under it, directly or through unmatched nodes), and the
// parent offset O, the rotation between q's node and the node's actual parent (G_q^-1 * a, a the
// parent's global rotation; the identity when the parent is q's node). The key writer keys each
// matched node so that its new global rotation is R_s * G_s, taking the new rotation of its actual
// parent as R_q * G_q * O (the parent as it stands, O = a, when no ancestor fills a slot; always for
// the Hips). A slot without a node takes its parent slot's position and rotation.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fbx/fbx_kit.h"
#include "sdk/fbx/write_motion_settings.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

// The model axis that carries each internal axis: lateral carries internal x (the character's
// right), forward internal y (the way it faces), up internal z. +-1 model X, +-2 Y, +-3 Z; a minus
// sign: the internal axis points along the negative model axis.
struct AxisMap {
  int32_t lateral = 0;
  int32_t forward = 0;
  int32_t up = 0;
  bool operator==(const AxisMap&) const = default;
};
// The map used when a model gives none: internal x = -X, y = +Z, z = +Y (a Y-up model facing +Z).
inline constexpr AxisMap kDefaultAxisMap{-1, 3, 2};

// The model's axes from its joint positions P(slot) (see the .cpp for the rule and its ties): up
// along P(RightUpperLeg) - P(RightFoot), lateral along P(RightHand) - P(RightUpperArm) without its
// up component, forward the remaining axis, signed by P(RightToe) - P(RightFoot). Always three
// different axes; a pose whose leg has no length gives kDefaultAxisMap.
AxisMap detectAxes(const double positions[kAllJointCount][3]);

// One face weight served by one blend-shape channel of a geometry.
struct BlendShapeMatch {
  int32_t face;      // 0..51
  int32_t deformer;  // blend-shape deformer index within the geometry
  int32_t channel;   // channel index within that deformer
};

struct BlendShapeMesh {
  fbx::FbxGeometry* geometry = nullptr;
  std::vector<BlendShapeMatch> matches;
};

class Fbx_GetUsedNode {
 public:
  static constexpr int kSlotCount = kAllJointCount;
  static constexpr int kRightHandFirstSlot = kBodyJointCount;
  static constexpr int kLeftHandFirstSlot = kBodyJointCount + kHandJointCount;
  static int rightHandSlot(int joint) { return kRightHandFirstSlot + joint; }
  static int leftHandSlot(int joint) { return kLeftHandFirstSlot + joint; }
  // The parent slot in the SDK's joint tree: none (-1) for the Hips; hand slot 0's is the body's
  // hand joint.
  static int parentSlot(int slot);

  Fbx_GetUsedNode();

  // The name tables: the current settings' node names (hand slot 0 included), face mesh filter
  // (replacing the list) and face channel names.
  void setNames(const WriteMotionSettings::Values& names);

  // Walks the scene and fills everything: slots, face meshes, initial pose and axes. Ends valid.
  void findNodes(fbx::FbxScene* scene);

  // The initial positions of the 23 + 20 + 20 slots, when valid with a Hips node; false (nothing
  // written) otherwise.
  bool dumpInitialPose(double body[kBodyJointCount][3], double right[kHandJointCount][3],
                       double left[kHandJointCount][3]) const;

  fbx::FbxNode* node(int slot) const { return nodes_[static_cast<size_t>(slot)]; }
  const std::vector<BlendShapeMesh>& faceMeshes() const { return faceMeshes_; }
  int32_t rotationOrder(int slot) const { return rotationOrders_[static_cast<size_t>(slot)]; }
  const double* initialPosition(int slot) const { return initialPositions_[static_cast<size_t>(slot)].data(); }
  const fbx::FbxQuaternion& initialRotation(int slot) const { return initialRotations_[static_cast<size_t>(slot)]; }
  const fbx::FbxQuaternion& parentOffset(int slot) const { return parentOffsets_[static_cast<size_t>(slot)]; }
  const fbx::FbxQuaternion& localOffset(int slot) const { return localOffsets_[static_cast<size_t>(slot)]; }
  // The keyed parent slot q of a slot, or -1 (the Hips, an empty slot, no ancestor fills a slot).
  int32_t keyedParentSlot(int slot) const { return keyedParents_[static_cast<size_t>(slot)]; }
  // Global translation and scaling of the Hips node's parent in the initial pose.
  const double* rootParentTranslation() const { return rootParentTranslation_.data(); }
  const double* rootParentScaling() const { return rootParentScaling_.data(); }
  bool valid() const { return valid_; }
  bool hasHips() const { return nodes_[BodyJoint::Hips] != nullptr; }
  const AxisMap& axisMap() const { return axisMap_; }
  // The map the consumers use: the detected one when valid with a Hips node, else the default.
  AxisMap usedAxisMap() const { return valid_ && hasHips() ? axisMap_ : kDefaultAxisMap; }
  fbx::FbxScene* scene() const { return scene_; }

  const std::array<std::string, kSlotCount>& nodeNames() const { return nodeNames_; }
  const std::vector<std::string>& faceMeshFilter() const { return faceMeshFilter_; }
  const std::array<std::string, kFaceChannelCount>& faceChannelNames() const { return faceChannelNames_; }

 private:
  void matchSkeleton(fbx::FbxNode* node);
  void matchBlendShapes(fbx::FbxNode* node);
  void computeInitialPose();

  std::array<fbx::FbxNode*, kSlotCount> nodes_{};
  std::vector<BlendShapeMesh> faceMeshes_;
  std::array<int32_t, kSlotCount> rotationOrders_{};
  std::array<std::array<double, 3>, kSlotCount> initialPositions_{};
  std::array<fbx::FbxQuaternion, kSlotCount> initialRotations_{};
  std::array<double, 3> rootParentTranslation_{};
  std::array<double, 3> rootParentScaling_{1.0, 1.0, 1.0};
  std::array<fbx::FbxQuaternion, kSlotCount> parentOffsets_{};
  std::array<fbx::FbxQuaternion, kSlotCount> localOffsets_{};
  std::array<int32_t, kSlotCount> keyedParents_{};
  std::array<std::string, kSlotCount> nodeNames_;
  std::vector<std::string> faceMeshFilter_;
  std::array<std::string, kFaceChannelCount> faceChannelNames_;
  bool valid_ = false;
  AxisMap axisMap_;
  fbx::FbxScene* scene_ = nullptr;
};

}  // namespace kinolyt
