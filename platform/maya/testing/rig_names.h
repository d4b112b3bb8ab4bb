// Names the scene builders give: the 52 face channels, the two facial controller conventions and
// the HumanIK joint set. Written here independently of the plug-in's own tables, so that a mistake
// in either shows up when one binds the other's scene.
#pragma once

#include <array>
#include <string>

namespace kinolyt::maya::testing {

// The 52 face channels in slot order: "BrowDownLeft" ... "TongueOut".
extern const std::array<const char*, 52> kFaceChannelNames;
// A blend-shape target name as face rigs commonly spell it: the channel with a lower-case first
// letter ("browDownLeft").
std::string faceTargetName(int channel);

// The 70 MetaHuman facial controllers (root "CTRL_faceGUI") and the 46 panel controllers (root
// "mianban_grp"), in the orders the plug-in indexes them.
extern const std::array<const char*, 70> kMetaHumanControllerNames;
extern const std::array<const char*, 46> kPanelControllerNames;

// The HumanIK joint set: 23 body joints and 20 per hand (joint 0 of a hand is the body's hand).
struct RigJoint {
  const char* name;  // also the character node's slot attribute name
  int slot;          // the HumanIK slot number
  int parent;        // index of the parent joint; -1 for the hips, -1 for a hand's joint 0
};
extern const std::array<RigJoint, 23> kBodyJoints;
extern const std::array<RigJoint, 20> kRightHandJoints;
extern const std::array<RigJoint, 20> kLeftHandJoints;

}  // namespace kinolyt::maya::testing
