// The names and numbers through which the plug-in addresses the scene, indexed by the joint set
// (23 body joints, 20 joints per hand): the joint names of the reference skeleton it builds, the
// HumanIK attribute names and slot numbers, the parent indexes of the created skeleton, and the
// transform names of the MetaHuman and panel facial controller rigs. The same in every build.
#pragma once

#include <array>

namespace kinolyt::plugin {

// Body: created-skeleton joint names, HumanIK names, HumanIK slot numbers and the parent index in
// the created skeleton (-1: the hips hang under the reference locator, which takes slot 0).
extern const std::array<const char*, 23> kBodyBoneNames;
extern const std::array<const char*, 23> kHikBodyBoneNames;
extern const std::array<int, 23> kHikBodySlotIds;
extern const std::array<int, 23> kBodyParentIndex;

// Hands: 40 names, the right hand's 20 then the left hand's 20. Row 0 of each hand is the body's
// hand joint ("RightHand", "LeftHand").
extern const std::array<const char*, 40> kFingerNames;
extern const std::array<const char*, 40> kHikFingerNames;
extern const std::array<int, 20> kHikRightHandSlotIds;
extern const std::array<int, 20> kHikLeftHandSlotIds;
// Parent of each hand joint within its hand; -1: row 0 is the body's hand joint.
extern const std::array<int, 20> kHandParentIndex;

// The HumanIK slot of the reference locator of a created character.
inline constexpr int kHikReferenceSlotId = 0;

extern const std::array<const char*, 70> kMetaHumanControllerNames;
extern const std::array<const char*, 46> kPanelControllerNames;

}  // namespace kinolyt::plugin
