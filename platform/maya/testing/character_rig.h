// A HumanIK character rig: joints named by the HumanIK joint set (with an optional prefix), a
// reference locator, and a character node whose slot attributes are fed by the joints' "message"
// plugs, as setCharacterObject leaves them.
#pragma once

#include <array>
#include <string>

#include "platform/maya/MObject.h"

namespace kinolyt::maya::testing {

struct CharacterRigOptions {
  std::string characterName = "Character1";  // the host may alter it to keep names unique
  std::string jointPrefix;                    // e.g. "Hero_" or "hero:"
  bool withFingers = true;
  bool withReference = true;  // a locator "<prefix>Reference" above the hips, in slot 0
};

struct CharacterRig {
  MObject character;
  MObject reference;                // null without a reference
  std::array<MObject, 23> body;     // in the order of kBodyJoints
  std::array<MObject, 20> rightHand;  // joint 0 is body joint 18; null fingers without fingers
  std::array<MObject, 20> leftHand;   // joint 0 is body joint 22
};

CharacterRig buildCharacterRig(const CharacterRigOptions& options = {});

}  // namespace kinolyt::maya::testing
