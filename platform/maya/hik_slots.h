// The slots of a HumanIK character: the slot numbers that setCharacterObject takes and the name
// of the character node's attribute for each. A character node has one message attribute per
// slot, in slot order; assigning an object to a slot connects the object's "message" to it.
#pragma once

#include <vector>

#include "platform/maya/maya_export.h"

namespace kinolyt::maya {

struct CharacterSlot {
  int id;
  const char* name;
};

// All slots, ascending by number.
KINOLYT_MAYA_EXPORT const std::vector<CharacterSlot>& characterSlots();
// The attribute name of a slot, or null when the number is not a slot.
KINOLYT_MAYA_EXPORT const char* characterSlotName(int id);

}  // namespace kinolyt::maya
