/*
 * Fills the 61 BVH joint names from fixed per-scheme tables and maps a rotation order code to its
 * channel text. fill copies a scheme's body row unchanged, then builds every hand name by putting
 * "Right" or "Left" before the shared finger row, so both sides always use the same finger names
 * within a scheme.
 */
#include "sdk/files/bvh_joint_names.h"

#include "sdk/motion/axis_conversion.h"

namespace kinolyt {
namespace {

constexpr const char* kBodyNames[BvhNameScheme::kCount][kBodyJointCount] = {
    {"Hips", "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToe", "LeftUpperLeg", "LeftLowerLeg",
     "LeftFoot", "LeftToe", "Spine", "Spine1", "Spine2", "Spine3", "Neck", "Head", "RightShoulder",
     "RightUpperArm", "RightLowerArm", "RightHand", "LeftShoulder", "LeftUpperArm", "LeftLowerArm",
     "LeftHand"},
    {"Hips", "RightHip", "RightKnee", "RightAnkle", "RightToe", "LeftHip", "LeftKnee", "LeftAnkle",
     "LeftToe", "Chest", "Chest2", "Chest3", "Chest4", "Neck", "Head", "RightCollar", "RightShoulder",
     "RightElbow", "RightWrist", "LeftCollar", "LeftShoulder", "LeftElbow", "LeftWrist"},
};

// Hand joints 1..19 without the side's prefix.
constexpr const char* kHandNames[BvhNameScheme::kCount][kHandJointCount - 1] = {
    {"ThumbFinger", "ThumbFinger1", "ThumbFinger2", "IndexFinger", "IndexFinger1", "IndexFinger2",
     "IndexFinger3", "MiddleFinger", "MiddleFinger1", "MiddleFinger2", "MiddleFinger3", "RingFinger",
     "RingFinger1", "RingFinger2", "RingFinger3", "PinkyFinger", "PinkyFinger1", "PinkyFinger2",
     "PinkyFinger3"},
    {"Finger0", "Finger01", "Finger02", nullptr, "Finger1", "Finger11", "Finger12", nullptr, "Finger2",
     "Finger21", "Finger22", nullptr, "Finger3", "Finger31", "Finger32", nullptr, "Finger4", "Finger41",
     "Finger42"},
};

constexpr std::string_view kChannelTexts[RotationOrder::kCount] = {
    "Zrotation Yrotation Xrotation", "Zrotation Xrotation Yrotation", "Yrotation Zrotation Xrotation",
    "Yrotation Xrotation Zrotation", "Xrotation Yrotation Zrotation", "Xrotation Zrotation Yrotation",
};

std::string handName(const char* side, const char* name) {
  // The joints that a scheme does not have are named "NULL", without the side.
  return name != nullptr ? std::string(side) + name : std::string("NULL");
}

}  // namespace

bool BvhJointNames::fill(int nameScheme) {
  // A scheme outside 0..1 returns before any write, so names from an earlier fill stay as they
  // were.
  if (nameScheme < 0 || nameScheme >= BvhNameScheme::kCount) return false;
  for (int j = 0; j < kBodyJointCount; ++j) names_[j] = kBodyNames[nameScheme][j];
  for (int k = 1; k < kHandJointCount; ++k) {
    // Hand joint k is stored at index 23 + k - 1 on the right and 42 + k - 1 on the left: k = 1
    // gives 23 and 42, and k = 19 gives 41 and 60, the last of the 61 names.
    names_[kBodyJointCount + k - 1] = handName("Right", kHandNames[nameScheme][k - 1]);
    names_[kBodyJointCount + kHandJointCount - 1 + k - 1] = handName("Left", kHandNames[nameScheme][k - 1]);
  }
  return true;
}

std::string_view bvhChannelText(int rotationOrder) {
  // A code outside 0..5 gives an empty view instead of an index past the six table rows.
  if (rotationOrder < 0 || rotationOrder >= RotationOrder::kCount) return {};
  return kChannelTexts[rotationOrder];
}

}  // namespace kinolyt
