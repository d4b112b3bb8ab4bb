/*
 * Defines the name tables the test scene builders use, plus one helper. The face channel table
 * gives channel names by slot index, and faceTargetName turns one into a blend-shape target name.
 * The two controller tables list controller names by the index the builders store them under. The
 * three joint tables give each joint's name, its HumanIK slot and the index of its parent within
 * the same table, so a builder can create joints in table order.
 */
#include "platform/maya/testing/rig_names.h"

#include <cctype>

namespace kinolyt::maya::testing {

// The index is the channel slot, and the names run alphabetically, so 24 is "JawOpen" and 51 is
// "TongueOut".
const std::array<const char*, 52> kFaceChannelNames = {
    "BrowDownLeft",      "BrowDownRight",     "BrowInnerUp",        "BrowOuterUpLeft",     "BrowOuterUpRight",
    "CheekPuff",         "CheekSquintLeft",   "CheekSquintRight",   "EyeBlinkLeft",        "EyeBlinkRight",
    "EyeLookDownLeft",   "EyeLookDownRight",  "EyeLookInLeft",      "EyeLookInRight",      "EyeLookOutLeft",
    "EyeLookOutRight",   "EyeLookUpLeft",     "EyeLookUpRight",     "EyeSquintLeft",       "EyeSquintRight",
    "EyeWideLeft",       "EyeWideRight",      "JawForward",         "JawLeft",             "JawOpen",
    "JawRight",          "MouthClose",        "MouthDimpleLeft",    "MouthDimpleRight",    "MouthFrownLeft",
    "MouthFrownRight",   "MouthFunnel",       "MouthLeft",          "MouthLowerDownLeft",  "MouthLowerDownRight",
    "MouthPressLeft",    "MouthPressRight",   "MouthPucker",        "MouthRight",          "MouthRollLower",
    "MouthRollUpper",    "MouthShrugLower",   "MouthShrugUpper",    "MouthSmileLeft",      "MouthSmileRight",
    "MouthStretchLeft",  "MouthStretchRight", "MouthUpperUpLeft",   "MouthUpperUpRight",   "NoseSneerLeft",
    "NoseSneerRight",    "TongueOut",
};

// at() throws std::out_of_range for a channel outside 0 to 51; a negative channel converts to a
// huge size_t and is rejected the same way.
std::string faceTargetName(int channel) {
  std::string name = kFaceChannelNames.at(static_cast<std::size_t>(channel));
  // The cast to unsigned char keeps tolower defined for every byte. Only the first letter changes,
  // so channel 24 "JawOpen" gives "jawOpen".
  name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

// The controller rig builder relies on this order: it treats indexes below 20 as upper face, 20 to
// 62 as lower face and 63 to 69 as the rest. Inserting or moving a name therefore shifts
// controllers between groups.
const std::array<const char*, 70> kMetaHumanControllerNames = {
    "CTRL_L_brow_down",           "CTRL_R_brow_down",           "CTRL_L_brow_lateral",
    "CTRL_R_brow_lateral",        "CTRL_L_brow_raiseIn",        "CTRL_R_brow_raiseIn",
    "CTRL_L_brow_raiseOut",       "CTRL_R_brow_raiseOut",       "CTRL_L_mouth_suckBlow",
    "CTRL_R_mouth_suckBlow",      "CTRL_L_mouth_lipsBlow",      "CTRL_R_mouth_lipsBlow",
    "CTRL_L_eye_cheekRaise",      "CTRL_R_eye_cheekRaise",      "CTRL_L_eye_blink",
    "CTRL_R_eye_blink",           "CTRL_L_eye",                 "CTRL_R_eye",
    "CTRL_L_eye_squintInner",     "CTRL_R_eye_squintInner",     "CTRL_C_jaw_fwdBack",
    "CTRL_C_jaw",                 "CTRL_L_mouth_lipsTogetherU", "CTRL_R_mouth_lipsTogetherU",
    "CTRL_L_mouth_lipsTogetherD", "CTRL_R_mouth_lipsTogetherD", "CTRL_L_mouth_dimple",
    "CTRL_R_mouth_dimple",        "CTRL_L_mouth_cornerDepress", "CTRL_R_mouth_cornerDepress",
    "CTRL_L_mouth_funnelU",       "CTRL_R_mouth_funnelU",       "CTRL_L_mouth_funnelD",
    "CTRL_R_mouth_funnelD",       "CTRL_C_mouth",               "CTRL_L_mouth_lowerLipDepress",
    "CTRL_R_mouth_lowerLipDepress", "CTRL_L_mouth_pressU",      "CTRL_R_mouth_pressU",
    "CTRL_L_mouth_pressD",        "CTRL_R_mouth_pressD",        "CTRL_L_mouth_purseU",
    "CTRL_R_mouth_purseU",        "CTRL_L_mouth_purseD",        "CTRL_R_mouth_purseD",
    "CTRL_L_mouth_towardsU",      "CTRL_R_mouth_towardsU",      "CTRL_L_mouth_towardsD",
    "CTRL_R_mouth_towardsD",      "CTRL_L_mouth_lipsRollU",     "CTRL_R_mouth_lipsRollU",
    "CTRL_L_mouth_lipsRollD",     "CTRL_R_mouth_lipsRollD",     "CTRL_L_jaw_ChinRaiseD",
    "CTRL_R_jaw_ChinRaiseD",      "CTRL_L_jaw_ChinRaiseU",      "CTRL_R_jaw_ChinRaiseU",
    "CTRL_L_mouth_cornerPull",    "CTRL_R_mouth_cornerPull",    "CTRL_L_mouth_stretch",
    "CTRL_R_mouth_stretch",       "CTRL_L_mouth_upperLipRaise", "CTRL_R_mouth_upperLipRaise",
    "CTRL_L_nose",                "CTRL_R_nose",                "CTRL_C_tongue_inOut",
    "CTRL_L_mouth_lipsTowardsTeethU", "CTRL_R_mouth_lipsTowardsTeethU", "CTRL_L_mouth_lipsTowardsTeethD",
    "CTRL_R_mouth_lipsTowardsTeethD",
};

// Follows the face channel order with "_ctrl" appended, except that the eight eye-look channels
// (10 to 17) become the two entries "EyeLeft_ctrl" and "EyeRight_ctrl": 52 - 8 + 2 = 46. Entries
// after them sit six places before their channel, e.g. "JawForward_ctrl" is 16 against channel 22.
const std::array<const char*, 46> kPanelControllerNames = {
    "BrowDownLeft_ctrl",       "BrowDownRight_ctrl",     "BrowInnerUp_ctrl",       "BrowOuterUpLeft_ctrl",
    "BrowOuterUpRight_ctrl",   "CheekPuff_ctrl",         "CheekSquintLeft_ctrl",   "CheekSquintRight_ctrl",
    "EyeBlinkLeft_ctrl",       "EyeBlinkRight_ctrl",     "EyeLeft_ctrl",           "EyeRight_ctrl",
    "EyeSquintLeft_ctrl",      "EyeSquintRight_ctrl",    "EyeWideLeft_ctrl",       "EyeWideRight_ctrl",
    "JawForward_ctrl",         "JawLeft_ctrl",           "JawOpen_ctrl",           "JawRight_ctrl",
    "MouthClose_ctrl",         "MouthDimpleLeft_ctrl",   "MouthDimpleRight_ctrl",  "MouthFrownLeft_ctrl",
    "MouthFrownRight_ctrl",    "MouthFunnel_ctrl",       "MouthLeft_ctrl",         "MouthLowerDownLeft_ctrl",
    "MouthLowerDownRight_ctrl", "MouthPressLeft_ctrl",   "MouthPressRight_ctrl",   "MouthPucker_ctrl",
    "MouthRight_ctrl",         "MouthRollLower_ctrl",    "MouthRollUpper_ctrl",    "MouthShrugLower_ctrl",
    "MouthShrugUpper_ctrl",    "MouthSmileLeft_ctrl",    "MouthSmileRight_ctrl",   "MouthStretchLeft_ctrl",
    "MouthStretchRight_ctrl",  "MouthUpperUpLeft_ctrl",  "MouthUpperUpRight_ctrl", "NoseSneerLeft_ctrl",
    "NoseSneerRight_ctrl",     "TongueOut_ctrl",
};

// Every parent index is smaller than its joint's own index, so creating joints in array order
// always finds the parent already made. Both shoulders and the neck hang from Spine3 (index 12).
// For example, RightHand (18) climbs through RightForeArm 17, RightArm 16 and RightShoulder 15 to
// Spine3.
const std::array<RigJoint, 23> kBodyJoints = {{
    {"Hips", 1, -1},          {"RightUpLeg", 5, 0},    {"RightLeg", 6, 1},      {"RightFoot", 7, 2},
    {"RightToeBase", 17, 3},  {"LeftUpLeg", 2, 0},     {"LeftLeg", 3, 5},       {"LeftFoot", 4, 6},
    {"LeftToeBase", 16, 7},   {"Spine", 8, 0},         {"Spine1", 23, 9},       {"Spine2", 24, 10},
    {"Spine3", 25, 11},       {"Neck", 20, 12},        {"Head", 15, 13},        {"RightShoulder", 19, 12},
    {"RightArm", 12, 15},     {"RightForeArm", 13, 16}, {"RightHand", 14, 17},  {"LeftShoulder", 18, 12},
    {"LeftArm", 9, 19},       {"LeftForeArm", 10, 20}, {"LeftHand", 11, 21},
}};

// Joint 0 repeats the body's RightHand with the same slot 14 and parent -1. The thumb chains
// straight from joint 0 (1, 2, 3). Each other finger starts with an "InHand" joint under joint 0,
// followed by three joints each parented to the one before, e.g. RightHandIndex3 (7) to 6 to 5 to
// RightInHandIndex (4) to 0.
const std::array<RigJoint, 20> kRightHandJoints = {{
    {"RightHand", 14, -1},         {"RightHandThumb1", 74, 0},   {"RightHandThumb2", 75, 1},
    {"RightHandThumb3", 76, 2},    {"RightInHandIndex", 153, 0}, {"RightHandIndex1", 78, 4},
    {"RightHandIndex2", 79, 5},    {"RightHandIndex3", 80, 6},   {"RightInHandMiddle", 154, 0},
    {"RightHandMiddle1", 82, 8},   {"RightHandMiddle2", 83, 9},  {"RightHandMiddle3", 84, 10},
    {"RightInHandRing", 155, 0},   {"RightHandRing1", 86, 12},   {"RightHandRing2", 87, 13},
    {"RightHandRing3", 88, 14},    {"RightInHandPinky", 156, 0}, {"RightHandPinky1", 90, 16},
    {"RightHandPinky2", 91, 17},   {"RightHandPinky3", 92, 18},
}};

// Uses the same parent layout as the right hand, index for index; joint 0 is the body's LeftHand
// with slot 11.
const std::array<RigJoint, 20> kLeftHandJoints = {{
    {"LeftHand", 11, -1},          {"LeftHandThumb1", 50, 0},    {"LeftHandThumb2", 51, 1},
    {"LeftHandThumb3", 52, 2},     {"LeftInHandIndex", 147, 0},  {"LeftHandIndex1", 54, 4},
    {"LeftHandIndex2", 55, 5},     {"LeftHandIndex3", 56, 6},    {"LeftInHandMiddle", 148, 0},
    {"LeftHandMiddle1", 58, 8},    {"LeftHandMiddle2", 59, 9},   {"LeftHandMiddle3", 60, 10},
    {"LeftInHandRing", 149, 0},    {"LeftHandRing1", 62, 12},    {"LeftHandRing2", 63, 13},
    {"LeftHandRing3", 64, 14},     {"LeftInHandPinky", 150, 0},  {"LeftHandPinky1", 66, 16},
    {"LeftHandPinky2", 67, 17},    {"LeftHandPinky3", 68, 18},
}};

}  // namespace kinolyt::maya::testing
