/*
 * Maps body joints, hand joints and End nodes onto one fixed table of node names, and says which
 * table entries an export mode includes. The index tables below hold positions only. fbxHandNode
 * and fbxHandEndNode add a per-side start to an offset within a hand's 24 finger nodes. Hand joint
 * 0 instead resolves to the hand node in the body part of the table.
 */
#include "sdk/fbx/fbx_node_names.h"

namespace kinolyt {
namespace {

constexpr const char* kNames[kFbxNodeCount] = {
    "Hips", "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToe", "RightToeEnd",
    "LeftUpperLeg", "LeftLowerLeg", "LeftFoot", "LeftToe", "LeftToeEnd",
    "Spine", "Spine1", "Spine2", "Spine3", "Neck", "Head", "HeadEnd",
    "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand", "RightHandEnd",
    "LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand", "LeftHandEnd",
    "RightThumbFinger", "RightThumbFinger1", "RightThumbFinger2", "RightThumbFingerEnd",
    "RightIndexFinger", "RightIndexFinger1", "RightIndexFinger2", "RightIndexFinger3", "RightIndexFingerEnd",
    "RightMiddleFinger", "RightMiddleFinger1", "RightMiddleFinger2", "RightMiddleFinger3", "RightMiddleFingerEnd",
    "RightRingFinger", "RightRingFinger1", "RightRingFinger2", "RightRingFinger3", "RightRingFingerEnd",
    "RightPinkyFinger", "RightPinkyFinger1", "RightPinkyFinger2", "RightPinkyFinger3", "RightPinkyFingerEnd",
    "LeftThumbFinger", "LeftThumbFinger1", "LeftThumbFinger2", "LeftThumbFingerEnd",
    "LeftIndexFinger", "LeftIndexFinger1", "LeftIndexFinger2", "LeftIndexFinger3", "LeftIndexFingerEnd",
    "LeftMiddleFinger", "LeftMiddleFinger1", "LeftMiddleFinger2", "LeftMiddleFinger3", "LeftMiddleFingerEnd",
    "LeftRingFinger", "LeftRingFinger1", "LeftRingFinger2", "LeftRingFinger3", "LeftRingFingerEnd",
    "LeftPinkyFinger", "LeftPinkyFinger1", "LeftPinkyFinger2", "LeftPinkyFinger3", "LeftPinkyFingerEnd",
};

// Table index of each body joint.
constexpr int kBodyNodes[kBodyJointCount] = {0,  1,  2,  3,  4,  6,  7,  8,  9,  11, 12, 13,
                                             14, 15, 16, 18, 19, 20, 21, 23, 24, 25, 26};
// Positions 5, 10, 17, 22 and 27 hold the End nodes, each right after the joint that ends its
// chain.
constexpr int kBodyEndNodes[kFbxBodyEnds] = {5, 10, 17, 22, 27};
// Offset of each finger joint (hand joints 1..19) within a hand's 24 finger nodes; index 0 unused.
constexpr int kFingerNodes[kHandJointCount] = {-1, 0, 1, 2, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 19, 20, 21, 22};
constexpr int kFingerEndNodes[kFbxFingerCount] = {3, 8, 13, 18, 23};
constexpr int kFingerLastJoints[kFbxFingerCount] = {3, 7, 11, 15, 19};
// Where each side's finger nodes start, indexed by the HandSide value.
constexpr int kFirstFinger[2] = {28, 52};

}  // namespace

FbxNodeNames::FbxNodeNames() {
  // Copies the pointers, so every FbxNodeNames refers to the same string literals.
  for (int i = 0; i < kFbxNodeCount; ++i) names_[i] = kNames[i];
}

int fbxBodyNode(int joint) { return kBodyNodes[joint]; }

int fbxBodyEndNode(int end) { return kBodyEndNodes[end]; }

int fbxHandNode(HandSide side, int joint) {
  if (joint == HandJoint::Hand) return fbxBodyNode(side == HandSide::Right ? BodyJoint::RightHand : BodyJoint::LeftHand);
  // For the side whose fingers start at 28, joint 4 gives 28 + 4 = 32, "RightIndexFinger".
  // kFingerNodes skips the slot of each End node.
  return kFirstFinger[static_cast<int>(side)] + kFingerNodes[joint];
}

// Finger 1 on that side gives 28 + 8 = 36, "RightIndexFingerEnd".
int fbxHandEndNode(HandSide side, int finger) { return kFirstFinger[static_cast<int>(side)] + kFingerEndNodes[finger]; }

int fbxFingerLastJoint(int finger) { return kFingerLastJoints[finger]; }

bool fbxNodeInMode(int index, int mode) {
  if (index < 0 || index >= kFbxNodeCount) return false;
  const bool rightFingers = index >= 28 && index < 52;
  const bool leftFingers = index >= 52;
  switch (mode) {
    case FbxExportMode::Body:
      return index < 28;
    case FbxExportMode::BodyHands:
    case FbxExportMode::HandsBody:
      // All 76 entries except 22 and 27, the hand End nodes, since the fingers hang from the hands
      // instead.
      return index != fbxBodyEndNode(FbxBodyEnd::RightHand) && index != fbxBodyEndNode(FbxBodyEnd::LeftHand);
    case FbxExportMode::RightHand:
      return rightFingers || index == fbxBodyNode(BodyJoint::RightHand);
    case FbxExportMode::LeftHand:
      return leftFingers || index == fbxBodyNode(BodyJoint::LeftHand);
    default:
      return false;
  }
}

}  // namespace kinolyt
