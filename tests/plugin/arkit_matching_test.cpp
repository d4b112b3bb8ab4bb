// The blend-shape name matcher on a table of target names as face rigs spell them.
#include "plugin/arkit_matching.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/maya/testing/rig_names.h"
#include "plugin/face_slots.h"

namespace kinolyt::plugin {
namespace {

// The slots a name lands in, by slot name.
std::set<std::string> slotsOf(const std::string& name) {
  const auto lists = MatchArkitTargets({name});
  std::set<std::string> slots;
  for (int slot = 0; slot < 52; ++slot) {
    for (const std::string& placed : lists[slot]) {
      EXPECT_EQ(placed, name);
      slots.insert(kFaceSlotNames[slot]);
    }
  }
  return slots;
}

TEST(ArkitMatchingTest, ArkitNamesLandInTheirOwnSlots) {
  std::vector<std::string> names;
  for (int slot = 0; slot < 52; ++slot) names.push_back(maya::testing::faceTargetName(slot));
  const auto lists = MatchArkitTargets(names);
  for (int slot = 0; slot < 52; ++slot) {
    EXPECT_EQ(lists[slot], std::vector<std::string>{names[slot]}) << names[slot];
  }
}

TEST(ArkitMatchingTest, NamesAsRigsSpellThem) {
  struct Case {
    const char* name;
    std::set<std::string> slots;
  };
  const Case cases[] = {
      // Side markers.
      {"Brow_Down_L", {"BrowDownLeft"}},
      {"r_brow_down", {"BrowDownRight"}},
      {"brow down l ", {"BrowDownLeft"}},
      {"eyeBlink.L", {"EyeBlinkLeft"}},
      {"eye_blink.r", {"EyeBlinkRight"}},
      {"l_eye_blink", {"EyeBlinkLeft"}},
      {"EyeBlink_Rigth", {"EyeBlinkRight"}},
      {"eyeBlink_left_right", {"EyeBlinkLeft"}},
      {"EYE_WIDE_R", {"EyeWideRight"}},
      {"eye_r_squint", {"EyeSquintRight"}},  // "_r_" inside the name
      // Without a side a sided rule passes the name on; here nothing else fits.
      {"browDown", {}},
      {"eyeLookDown", {}},
      {"MouthSmile", {}},
      {"tongue", {}},
      // A rule that passes the name on is not followed by a later rule of its group.
      {"browDownInnerUp", {}},
      // ... but the next group still may take it.
      {"eyeSquint_jawOpen", {"JawOpen"}},
      // Rules that need no side.
      {"browInnerUp_L", {"BrowInnerUp"}},
      {"jaw_open", {"JawOpen"}},
      {"JawForward", {"JawForward"}},
      {"jawLeft", {"JawLeft"}},
      {"mouthFunnel", {"MouthFunnel"}},
      {"tongue_out", {"TongueOut"}},
      // The cheek-puff rule goes on with the eye group.
      {"cheekPuff_eyeBlink_L", {"CheekPuff", "EyeBlinkLeft"}},
      {"cheekPuff", {"CheekPuff"}},
      // Look rules: down and up first, then the whole-word forms.
      {"eyeLookInLeft", {"EyeLookInLeft"}},
      {"left_eyeball_look_r", {"EyeLookInLeft"}},
      {"right_eyeball_look_l", {"EyeLookInRight"}},
      {"eye_l_look_l", {"EyeLookOutLeft"}},
      {"eyeLookOutRight", {"EyeLookOutRight"}},
      {"eyeLookUpLeft", {"EyeLookUpLeft"}},
      {"eyeLookDownRight", {"EyeLookDownRight"}},
      // Mouth rule order.
      {"mouthLowerDownLeft", {"MouthLowerDownLeft"}},
      {"mouthRollLower", {"MouthRollLower"}},
      {"mouthRollUpper", {"MouthRollUpper"}},
      {"mouthShrugUpper", {"MouthShrugUpper"}},
      {"mouthUpperUp_R", {"MouthUpperUpRight"}},
      {"mouth_L", {"MouthLeft"}},
      {"Mouth_Right", {"MouthRight"}},
      {"mouthClose_L", {"MouthClose"}},
      {"noseLeft", {"NoseSneerLeft"}},
      {"nose_sneer_R", {"NoseSneerRight"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(slotsOf(c.name), c.slots) << c.name;
}

TEST(ArkitMatchingTest, ListsKeepInputOrderAndSpelling) {
  const std::vector<std::string> names = {"jawOpen", "Brow_Down_L", "JAW_OPEN", "unrelated", "browDownLeft"};
  const auto lists = MatchArkitTargets(names);
  EXPECT_EQ(lists[FaceSlot::JawOpen], (std::vector<std::string>{"jawOpen", "JAW_OPEN"}));
  EXPECT_EQ(lists[FaceSlot::BrowDownLeft], (std::vector<std::string>{"Brow_Down_L", "browDownLeft"}));
  std::size_t placed = 0;
  for (const auto& list : lists) placed += list.size();
  EXPECT_EQ(placed, 4u);

  for (const auto& list : MatchArkitTargets({})) EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace kinolyt::plugin
