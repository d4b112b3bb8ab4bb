// The 52 face slots: the face weights of a frame, the blend-shape mapping rows and the lists of the
// name matcher, in one fixed order (BrowDownLeft 0 ... TongueOut 51).
#pragma once

#include <array>

namespace kinolyt::plugin {

// The struct only scopes the unnamed enum, so slots read as FaceSlot::JawOpen and convert
// implicitly to int when indexing arrays. The values run 0..51 with no gaps, matching the 52-entry
// arrays they index. Inserting a slot would shift every later value and every array laid out in
// this order.
struct FaceSlot {
  enum : int {
    BrowDownLeft = 0,
    BrowDownRight = 1,
    BrowInnerUp = 2,
    BrowOuterUpLeft = 3,
    BrowOuterUpRight = 4,
    CheekPuff = 5,
    CheekSquintLeft = 6,
    CheekSquintRight = 7,
    EyeBlinkLeft = 8,
    EyeBlinkRight = 9,
    EyeLookDownLeft = 10,
    EyeLookDownRight = 11,
    EyeLookInLeft = 12,
    EyeLookInRight = 13,
    EyeLookOutLeft = 14,
    EyeLookOutRight = 15,
    EyeLookUpLeft = 16,
    EyeLookUpRight = 17,
    EyeSquintLeft = 18,
    EyeSquintRight = 19,
    EyeWideLeft = 20,
    EyeWideRight = 21,
    JawForward = 22,
    JawLeft = 23,
    JawOpen = 24,
    JawRight = 25,
    MouthClose = 26,
    MouthDimpleLeft = 27,
    MouthDimpleRight = 28,
    MouthFrownLeft = 29,
    MouthFrownRight = 30,
    MouthFunnel = 31,
    MouthLeft = 32,
    MouthLowerDownLeft = 33,
    MouthLowerDownRight = 34,
    MouthPressLeft = 35,
    MouthPressRight = 36,
    MouthPucker = 37,
    MouthRight = 38,
    MouthRollLower = 39,
    MouthRollUpper = 40,
    MouthShrugLower = 41,
    MouthShrugUpper = 42,
    MouthSmileLeft = 43,
    MouthSmileRight = 44,
    MouthStretchLeft = 45,
    MouthStretchRight = 46,
    MouthUpperUpLeft = 47,
    MouthUpperUpRight = 48,
    NoseSneerLeft = 49,
    NoseSneerRight = 50,
    TongueOut = 51,
  };
};

// Each name sits at its enum value's index, so kFaceSlotNames[FaceSlot::JawOpen] is "JawOpen". The
// names are in alphabetical order. With size 52 fixed, an extra initializer fails to compile, but
// a missing one would leave a null pointer in the last entry.
inline constexpr std::array<const char*, 52> kFaceSlotNames = {
    "BrowDownLeft", "BrowDownRight", "BrowInnerUp", "BrowOuterUpLeft", "BrowOuterUpRight",
    "CheekPuff", "CheekSquintLeft", "CheekSquintRight", "EyeBlinkLeft", "EyeBlinkRight",
    "EyeLookDownLeft", "EyeLookDownRight", "EyeLookInLeft", "EyeLookInRight", "EyeLookOutLeft",
    "EyeLookOutRight", "EyeLookUpLeft", "EyeLookUpRight", "EyeSquintLeft", "EyeSquintRight",
    "EyeWideLeft", "EyeWideRight", "JawForward", "JawLeft", "JawOpen", "JawRight", "MouthClose",
    "MouthDimpleLeft", "MouthDimpleRight", "MouthFrownLeft", "MouthFrownRight", "MouthFunnel",
    "MouthLeft", "MouthLowerDownLeft", "MouthLowerDownRight", "MouthPressLeft", "MouthPressRight",
    "MouthPucker", "MouthRight", "MouthRollLower", "MouthRollUpper", "MouthShrugLower",
    "MouthShrugUpper", "MouthSmileLeft", "MouthSmileRight", "MouthStretchLeft", "MouthStretchRight",
    "MouthUpperUpLeft", "MouthUpperUpRight", "NoseSneerLeft", "NoseSneerRight", "TongueOut"};

}  // namespace kinolyt::plugin
