/*
 * Fixed lookup tables, each indexed by position: 23 body bones, 40 finger joints (right hand
 * first, then left), and the controllers of two facial rigs (70 and 46). Each body and finger
 * position has a plain name, a Hik name, a parent index and an id. Tables of the same length line
 * up only by index, so inserting or moving an entry shifts that index in every one of them. The
 * recording code matches the controller name tables against curve names when it reuses keyed
 * curves.
 */
#include "plugin/name_tables.h"

namespace kinolyt::plugin {

// Hips at 0 is the root; RightHand sits at 18 and LeftHand at 22.
const std::array<const char*, 23> kBodyBoneNames = {
    "Hips", "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToe", "LeftUpperLeg",
    "LeftLowerLeg", "LeftFoot", "LeftToe", "Spine", "Spine1", "Spine2", "Spine3", "Neck", "Head",
    "RightShoulder", "RightUpperArm", "RightLowerArm", "RightHand", "LeftShoulder", "LeftUpperArm",
    "LeftLowerArm", "LeftHand"};

// Same 23 positions under Hik names; for example, position 16 is RightUpperArm in the plain table
// and RightArm here.
const std::array<const char*, 23> kHikBodyBoneNames = {
    "Hips", "RightUpLeg", "RightLeg", "RightFoot", "RightToeBase", "LeftUpLeg", "LeftLeg",
    "LeftFoot", "LeftToeBase", "Spine", "Spine1", "Spine2", "Spine3", "Neck", "Head",
    "RightShoulder", "RightArm", "RightForeArm", "RightHand", "LeftShoulder", "LeftArm",
    "LeftForeArm", "LeftHand"};

// One id per body position, in body-table order; the list is not sorted, so it is read by
// position.
const std::array<int, 23> kHikBodySlotIds = {
    1, 5, 6, 7, 17, 2, 3, 4, 16, 8, 23, 24, 25, 20, 15, 19, 12, 13, 14, 18, 9, 10, 11};

// Parent of each body position within this same table, with -1 for the root. For example,
// LeftShoulder (19) points to 12 (Spine3), which points to 11 (Spine2); Neck and both shoulders
// all hang off Spine3.
const std::array<int, 23> kBodyParentIndex = {
    -1, 0, 1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 12, 13, 12, 15, 16, 17, 12, 19, 20, 21};

// Entries 0–19 are the right hand and 20–39 the left. Each half starts with the hand, then three
// thumb joints, then four joints for each other finger.
const std::array<const char*, 40> kFingerNames = {
    "RightHand", "RightThumb", "RightThumb1", "RightThumb2", "RightIndexFinger",
    "RightIndexFinger1", "RightIndexFinger2", "RightIndexFinger3", "RightMiddleFinger",
    "RightMiddleFinger1", "RightMiddleFinger2", "RightMiddleFinger3", "RightRingFinger",
    "RightRingFinger1", "RightRingFinger2", "RightRingFinger3", "RightPinkyFinger",
    "RightPinkyFinger1", "RightPinkyFinger2", "RightPinkyFinger3", "LeftHand", "LeftThumb",
    "LeftThumb1", "LeftThumb2", "LeftIndexFinger", "LeftIndexFinger1", "LeftIndexFinger2",
    "LeftIndexFinger3", "LeftMiddleFinger", "LeftMiddleFinger1", "LeftMiddleFinger2",
    "LeftMiddleFinger3", "LeftRingFinger", "LeftRingFinger1", "LeftRingFinger2", "LeftRingFinger3",
    "LeftPinkyFinger", "LeftPinkyFinger1", "LeftPinkyFinger2", "LeftPinkyFinger3"};

// Hik names for the same 40 positions; here the first joint of each non-thumb finger is its InHand
// entry.
const std::array<const char*, 40> kHikFingerNames = {
    "RightHand", "RightHandThumb1", "RightHandThumb2", "RightHandThumb3", "RightInHandIndex",
    "RightHandIndex1", "RightHandIndex2", "RightHandIndex3", "RightInHandMiddle",
    "RightHandMiddle1", "RightHandMiddle2", "RightHandMiddle3", "RightInHandRing", "RightHandRing1",
    "RightHandRing2", "RightHandRing3", "RightInHandPinky", "RightHandPinky1", "RightHandPinky2",
    "RightHandPinky3", "LeftHand", "LeftHandThumb1", "LeftHandThumb2", "LeftHandThumb3",
    "LeftInHandIndex", "LeftHandIndex1", "LeftHandIndex2", "LeftHandIndex3", "LeftInHandMiddle",
    "LeftHandMiddle1", "LeftHandMiddle2", "LeftHandMiddle3", "LeftInHandRing", "LeftHandRing1",
    "LeftHandRing2", "LeftHandRing3", "LeftInHandPinky", "LeftHandPinky1", "LeftHandPinky2",
    "LeftHandPinky3"};

// One id for each of the 20 right-hand positions, in finger-table order.
const std::array<int, 20> kHikRightHandSlotIds = {
    14, 74, 75, 76, 153, 78, 79, 80, 154, 82, 83, 84, 155, 86, 87, 88, 156, 90, 91, 92};

// One id for each of the 20 left-hand positions, finger-table entries 20–39, in the same order.
const std::array<int, 20> kHikLeftHandSlotIds = {
    11, 50, 51, 52, 147, 54, 55, 56, 148, 58, 59, 60, 149, 62, 63, 64, 150, 66, 67, 68};

// Parent within one hand's 20 positions, shared by both hands. Each finger's first entry (1, 4, 8,
// 12, 16) points to 0, the hand, and every later joint points to the one before it, so 7 points to
// 6.
const std::array<int, 20> kHandParentIndex = {
    -1, 0, 1, 2, 0, 4, 5, 6, 0, 8, 9, 10, 0, 12, 13, 14, 0, 16, 17, 18};

// Entries 16, 17, 21, 34, 63, 64 and 65 are also keyed in translateX. Curve matching walks this
// list in order and stops at the first name that ends the prefix. For
// "CTRL_L_eye_squintInner_translateY", CTRL_L_eye (16) is found but ends at 10 of 22 characters
// and is rejected, so entry 18 takes the curve.
const std::array<const char*, 70> kMetaHumanControllerNames = {
    "CTRL_L_brow_down", "CTRL_R_brow_down", "CTRL_L_brow_lateral", "CTRL_R_brow_lateral",
    "CTRL_L_brow_raiseIn", "CTRL_R_brow_raiseIn", "CTRL_L_brow_raiseOut", "CTRL_R_brow_raiseOut",
    "CTRL_L_mouth_suckBlow", "CTRL_R_mouth_suckBlow", "CTRL_L_mouth_lipsBlow",
    "CTRL_R_mouth_lipsBlow", "CTRL_L_eye_cheekRaise", "CTRL_R_eye_cheekRaise", "CTRL_L_eye_blink",
    "CTRL_R_eye_blink", "CTRL_L_eye", "CTRL_R_eye", "CTRL_L_eye_squintInner",
    "CTRL_R_eye_squintInner", "CTRL_C_jaw_fwdBack", "CTRL_C_jaw", "CTRL_L_mouth_lipsTogetherU",
    "CTRL_R_mouth_lipsTogetherU", "CTRL_L_mouth_lipsTogetherD", "CTRL_R_mouth_lipsTogetherD",
    "CTRL_L_mouth_dimple", "CTRL_R_mouth_dimple", "CTRL_L_mouth_cornerDepress",
    "CTRL_R_mouth_cornerDepress", "CTRL_L_mouth_funnelU", "CTRL_R_mouth_funnelU",
    "CTRL_L_mouth_funnelD", "CTRL_R_mouth_funnelD", "CTRL_C_mouth", "CTRL_L_mouth_lowerLipDepress",
    "CTRL_R_mouth_lowerLipDepress", "CTRL_L_mouth_pressU", "CTRL_R_mouth_pressU",
    "CTRL_L_mouth_pressD", "CTRL_R_mouth_pressD", "CTRL_L_mouth_purseU", "CTRL_R_mouth_purseU",
    "CTRL_L_mouth_purseD", "CTRL_R_mouth_purseD", "CTRL_L_mouth_towardsU", "CTRL_R_mouth_towardsU",
    "CTRL_L_mouth_towardsD", "CTRL_R_mouth_towardsD", "CTRL_L_mouth_lipsRollU",
    "CTRL_R_mouth_lipsRollU", "CTRL_L_mouth_lipsRollD", "CTRL_R_mouth_lipsRollD",
    "CTRL_L_jaw_ChinRaiseD", "CTRL_R_jaw_ChinRaiseD", "CTRL_L_jaw_ChinRaiseU",
    "CTRL_R_jaw_ChinRaiseU", "CTRL_L_mouth_cornerPull", "CTRL_R_mouth_cornerPull",
    "CTRL_L_mouth_stretch", "CTRL_R_mouth_stretch", "CTRL_L_mouth_upperLipRaise",
    "CTRL_R_mouth_upperLipRaise", "CTRL_L_nose", "CTRL_R_nose", "CTRL_C_tongue_inOut",
    "CTRL_L_mouth_lipsTowardsTeethU", "CTRL_R_mouth_lipsTowardsTeethU",
    "CTRL_L_mouth_lipsTowardsTeethD", "CTRL_R_mouth_lipsTowardsTeethD"};

// Only EyeLeft_ctrl (10) and EyeRight_ctrl (11) are keyed in translateX. Their curve pairs sit
// after the MetaHuman ones, at kPanelCurveOffset plus the index.
const std::array<const char*, 46> kPanelControllerNames = {
    "BrowDownLeft_ctrl", "BrowDownRight_ctrl", "BrowInnerUp_ctrl", "BrowOuterUpLeft_ctrl",
    "BrowOuterUpRight_ctrl", "CheekPuff_ctrl", "CheekSquintLeft_ctrl", "CheekSquintRight_ctrl",
    "EyeBlinkLeft_ctrl", "EyeBlinkRight_ctrl", "EyeLeft_ctrl", "EyeRight_ctrl",
    "EyeSquintLeft_ctrl", "EyeSquintRight_ctrl", "EyeWideLeft_ctrl", "EyeWideRight_ctrl",
    "JawForward_ctrl", "JawLeft_ctrl", "JawOpen_ctrl", "JawRight_ctrl", "MouthClose_ctrl",
    "MouthDimpleLeft_ctrl", "MouthDimpleRight_ctrl", "MouthFrownLeft_ctrl", "MouthFrownRight_ctrl",
    "MouthFunnel_ctrl", "MouthLeft_ctrl", "MouthLowerDownLeft_ctrl", "MouthLowerDownRight_ctrl",
    "MouthPressLeft_ctrl", "MouthPressRight_ctrl", "MouthPucker_ctrl", "MouthRight_ctrl",
    "MouthRollLower_ctrl", "MouthRollUpper_ctrl", "MouthShrugLower_ctrl", "MouthShrugUpper_ctrl",
    "MouthSmileLeft_ctrl", "MouthSmileRight_ctrl", "MouthStretchLeft_ctrl",
    "MouthStretchRight_ctrl", "MouthUpperUpLeft_ctrl", "MouthUpperUpRight_ctrl",
    "NoseSneerLeft_ctrl", "NoseSneerRight_ctrl", "TongueOut_ctrl"};

}  // namespace kinolyt::plugin
