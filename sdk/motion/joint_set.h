// The fixed joint set of the SDK: 23 body joints, 20 joints per hand and 52 face channels, with
// their names and parent tables. Every record, array, table and file stores the groups in the
// order body, right hand, left hand; the pair of hand-gesture ids alone is stored left, then right.
#pragma once

#include <array>
#include <string_view>

namespace kinolyt {

inline constexpr int kBodyJointCount = 23;
inline constexpr int kHandJointCount = 20;
inline constexpr int kAllJointCount = kBodyJointCount + 2 * kHandJointCount;  // 63
inline constexpr int kFaceChannelCount = 52;      // named blend-shape weights
inline constexpr int kFaceValueCount = 78;        // the 52 channels and 26 further face values
inline constexpr int kFaceRotationValueCount = 8; // two quaternions (w, x, y, z)
inline constexpr int kExtraPointCount = 3;        // extra tracked points of a model block
inline constexpr int kRawReadingCount = 9;        // accelerometer, gyroscope, magnetometer triples

// Body joint indexes, usable as int: BodyJoint::RightHand == 18.
struct BodyJoint {
  enum : int {
    Hips = 0,
    RightUpperLeg = 1,
    RightLowerLeg = 2,
    RightFoot = 3,
    RightToe = 4,
    LeftUpperLeg = 5,
    LeftLowerLeg = 6,
    LeftFoot = 7,
    LeftToe = 8,
    Spine = 9,
    Spine1 = 10,
    Spine2 = 11,
    Spine3 = 12,
    Neck = 13,
    Head = 14,
    RightShoulder = 15,
    RightUpperArm = 16,
    RightLowerArm = 17,
    RightHand = 18,
    LeftShoulder = 19,
    LeftUpperArm = 20,
    LeftLowerArm = 21,
    LeftHand = 22,
  };
};

// Hand joint indexes, the same for both hands. Index 0 is the hand itself (body joint 18 or 22).
struct HandJoint {
  enum : int {
    Hand = 0,
    ThumbFinger = 1,
    ThumbFinger1 = 2,
    ThumbFinger2 = 3,
    IndexFinger = 4,
    IndexFinger1 = 5,
    IndexFinger2 = 6,
    IndexFinger3 = 7,
    MiddleFinger = 8,
    MiddleFinger1 = 9,
    MiddleFinger2 = 10,
    MiddleFinger3 = 11,
    RingFinger = 12,
    RingFinger1 = 13,
    RingFinger2 = 14,
    RingFinger3 = 15,
    PinkyFinger = 16,
    PinkyFinger1 = 17,
    PinkyFinger2 = 18,
    PinkyFinger3 = 19,
  };
};

inline constexpr std::array<std::string_view, kBodyJointCount> kBodyJointNames = {
    "Hips",          "RightUpperLeg", "RightLowerLeg", "RightFoot",     "RightToe",
    "LeftUpperLeg",  "LeftLowerLeg",  "LeftFoot",      "LeftToe",       "Spine",
    "Spine1",        "Spine2",        "Spine3",        "Neck",          "Head",
    "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand",     "LeftShoulder",
    "LeftUpperArm",  "LeftLowerArm",  "LeftHand"};

// Parent of each body joint; -1 for the root (Hips).
inline constexpr std::array<int, kBodyJointCount> kBodyJointParents = {
    -1, 0, 1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 12, 13, 12, 15, 16, 17, 12, 19, 20, 21};

// Hand joint names without the side prefix; index 0 is the hand itself ("Hand").
inline constexpr std::array<std::string_view, kHandJointCount> kHandJointNames = {
    "Hand",          "ThumbFinger",   "ThumbFinger1",  "ThumbFinger2",  "IndexFinger",
    "IndexFinger1",  "IndexFinger2",  "IndexFinger3",  "MiddleFinger",  "MiddleFinger1",
    "MiddleFinger2", "MiddleFinger3", "RingFinger",    "RingFinger1",   "RingFinger2",
    "RingFinger3",   "PinkyFinger",   "PinkyFinger1",  "PinkyFinger2",  "PinkyFinger3"};

inline constexpr std::array<std::string_view, kHandJointCount> kRightHandJointNames = {
    "RightHand",          "RightThumbFinger",   "RightThumbFinger1",  "RightThumbFinger2",
    "RightIndexFinger",   "RightIndexFinger1",  "RightIndexFinger2",  "RightIndexFinger3",
    "RightMiddleFinger",  "RightMiddleFinger1", "RightMiddleFinger2", "RightMiddleFinger3",
    "RightRingFinger",    "RightRingFinger1",   "RightRingFinger2",   "RightRingFinger3",
    "RightPinkyFinger",   "RightPinkyFinger1",  "RightPinkyFinger2",  "RightPinkyFinger3"};

inline constexpr std::array<std::string_view, kHandJointCount> kLeftHandJointNames = {
    "LeftHand",          "LeftThumbFinger",   "LeftThumbFinger1",  "LeftThumbFinger2",
    "LeftIndexFinger",   "LeftIndexFinger1",  "LeftIndexFinger2",  "LeftIndexFinger3",
    "LeftMiddleFinger",  "LeftMiddleFinger1", "LeftMiddleFinger2", "LeftMiddleFinger3",
    "LeftRingFinger",    "LeftRingFinger1",   "LeftRingFinger2",   "LeftRingFinger3",
    "LeftPinkyFinger",   "LeftPinkyFinger1",  "LeftPinkyFinger2",  "LeftPinkyFinger3"};

// Parent of each hand joint; -1 for the hand itself. The thumb has three joints, every other
// finger four.
inline constexpr std::array<int, kHandJointCount> kHandJointParents = {
    -1, 0, 1, 2, 0, 4, 5, 6, 0, 8, 9, 10, 0, 12, 13, 14, 0, 16, 17, 18};

inline constexpr std::array<std::string_view, kFaceChannelCount> kFaceChannelNames = {
    "BrowDownLeft",      "BrowDownRight",     "BrowInnerUp",        "BrowOuterUpLeft",
    "BrowOuterUpRight",  "CheekPuff",         "CheekSquintLeft",    "CheekSquintRight",
    "EyeBlinkLeft",      "EyeBlinkRight",     "EyeLookDownLeft",    "EyeLookDownRight",
    "EyeLookInLeft",     "EyeLookInRight",    "EyeLookOutLeft",     "EyeLookOutRight",
    "EyeLookUpLeft",     "EyeLookUpRight",    "EyeSquintLeft",      "EyeSquintRight",
    "EyeWideLeft",       "EyeWideRight",      "JawForward",         "JawLeft",
    "JawOpen",           "JawRight",          "MouthClose",         "MouthDimpleLeft",
    "MouthDimpleRight",  "MouthFrownLeft",    "MouthFrownRight",    "MouthFunnel",
    "MouthLeft",         "MouthLowerDownLeft", "MouthLowerDownRight", "MouthPressLeft",
    "MouthPressRight",   "MouthPucker",       "MouthRight",         "MouthRollLower",
    "MouthRollUpper",    "MouthShrugLower",   "MouthShrugUpper",    "MouthSmileLeft",
    "MouthSmileRight",   "MouthStretchLeft",  "MouthStretchRight",  "MouthUpperUpLeft",
    "MouthUpperUpRight", "NoseSneerLeft",     "NoseSneerRight",     "TongueOut"};

// A hand, where a function serves either; its value indexes pairs stored right, then left.
enum class HandSide : int { Right = 0, Left = 1 };

// The body joint that a hand's index 0 is.
inline constexpr int kRightHandBodyJoint = BodyJoint::RightHand;
inline constexpr int kLeftHandBodyJoint = BodyJoint::LeftHand;

}  // namespace kinolyt
