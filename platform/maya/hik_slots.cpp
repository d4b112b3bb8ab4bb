/*
 * Holds a fixed table of character slot numbers and attribute names, built once on first use and
 * returned by reference. Names are looked up by number with a linear scan. The numbers have gaps,
 * so a slot's position in the vector is not its number.
 */
#include "platform/maya/hik_slots.h"

namespace kinolyt::maya {

const std::vector<CharacterSlot>& characterSlots() {
  // A function-local static, so C++ initialises it once, thread-safely, on the first call, and the
  // returned reference stays valid for the rest of the program.
  static const std::vector<CharacterSlot> slots = {
      {0, "Reference"},          {1, "Hips"},
      {2, "LeftUpLeg"},          {3, "LeftLeg"},
      {4, "LeftFoot"},           {5, "RightUpLeg"},
      {6, "RightLeg"},           {7, "RightFoot"},
      {8, "Spine"},              {9, "LeftArm"},
      {10, "LeftForeArm"},       {11, "LeftHand"},
      {12, "RightArm"},          {13, "RightForeArm"},
      {14, "RightHand"},         {15, "Head"},
      {16, "LeftToeBase"},       {17, "RightToeBase"},
      {18, "LeftShoulder"},      {19, "RightShoulder"},
      {20, "Neck"},              {23, "Spine1"},
      {24, "Spine2"},            {25, "Spine3"},
      {50, "LeftHandThumb1"},    {51, "LeftHandThumb2"},
      {52, "LeftHandThumb3"},    {54, "LeftHandIndex1"},
      {55, "LeftHandIndex2"},    {56, "LeftHandIndex3"},
      {58, "LeftHandMiddle1"},   {59, "LeftHandMiddle2"},
      {60, "LeftHandMiddle3"},   {62, "LeftHandRing1"},
      {63, "LeftHandRing2"},     {64, "LeftHandRing3"},
      {66, "LeftHandPinky1"},    {67, "LeftHandPinky2"},
      {68, "LeftHandPinky3"},    {74, "RightHandThumb1"},
      {75, "RightHandThumb2"},   {76, "RightHandThumb3"},
      {78, "RightHandIndex1"},   {79, "RightHandIndex2"},
      {80, "RightHandIndex3"},   {82, "RightHandMiddle1"},
      {83, "RightHandMiddle2"},  {84, "RightHandMiddle3"},
      {86, "RightHandRing1"},    {87, "RightHandRing2"},
      {88, "RightHandRing3"},    {90, "RightHandPinky1"},
      {91, "RightHandPinky2"},   {92, "RightHandPinky3"},
      {147, "LeftInHandIndex"},  {148, "LeftInHandMiddle"},
      {149, "LeftInHandRing"},   {150, "LeftInHandPinky"},
      {153, "RightInHandIndex"}, {154, "RightInHandMiddle"},
      {155, "RightInHandRing"},  {156, "RightInHandPinky"},
  };
  return slots;
}

const char* characterSlotName(int id) {
  // Example: 23 gives Spine1, while a gap such as 21, or any number outside the table, gives null.
  for (const CharacterSlot& slot : characterSlots()) {
    if (slot.id == id) return slot.name;
  }
  return nullptr;
}

}  // namespace kinolyt::maya
