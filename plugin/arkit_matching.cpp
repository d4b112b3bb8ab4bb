/*
 * Sorts blend-shape target names into the 52 face slots. Each name is lowercased once and its side
 * found. classify then tries the groups brow, cheek, eye, jaw, mouth, nose and tongue in that
 * order, each gated by its keyword, and the first rule that yields a slot takes the name. A rule
 * returns kNextGroup to let the later groups try, so a name that no rule fits lands nowhere.
 */
#include "plugin/arkit_matching.h"

#include <cctype>
#include <initializer_list>
#include <string_view>

#include "plugin/face_slots.h"

namespace kinolyt::plugin {

namespace {

enum class Side { None, Left, Right };

// What a rule decided: a slot, or go on with the next group.
constexpr int kNextGroup = -1;

// A name lowercased once, with the side it marks, for every rule to test.
class TargetName {
 public:
  explicit TargetName(const std::string& name) : lower_(name) {
    // Goes through unsigned char, since tolower on a negative char value is undefined.
    for (char& c : lower_) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    side_ = findSide();
  }

  // A substring test, not a word test: "up" also matches inside "upper".
  bool contains(std::string_view word) const { return lower_.find(word) != std::string::npos; }
  bool containsAny(std::initializer_list<std::string_view> words) const {
    for (std::string_view word : words) {
      if (contains(word)) return true;
    }
    return false;
  }
  // The left slot, the right slot, or the next group when the name has no side.
  int sided(int left, int right) const {
    return side_ == Side::Left ? left : (side_ == Side::Right ? right : kNextGroup);
  }

 private:
  bool startsWith(std::string_view prefix) const { return std::string_view(lower_).starts_with(prefix); }
  bool endsWith(std::string_view suffix) const { return std::string_view(lower_).ends_with(suffix); }

  // Left markers are checked first, so a name with markers of both sides counts as left. For
  // example, "eyeBlink_L" lowercases to "eyeblink_l", which ends with "_l".
  Side findSide() const {
    if (containsAny({"left", "_l_", ".l"}) || startsWith("l_") || endsWith("_l") || endsWith(" l ")) {
      return Side::Left;
    }
    if (containsAny({"right", "rigth", "_r_", ".r"}) || startsWith("r_") || endsWith("_r") || endsWith(" r ")) {
      return Side::Right;
    }
    return Side::None;
  }

  std::string lower_;
  Side side_ = Side::None;
};

using S = FaceSlot;

int browSlot(const TargetName& n) {
  // Down is tested before inner and outer, so "browInnerDown_L" goes to the sided brow-down slot.
  if (n.containsAny({"down", "drop"})) return n.sided(S::BrowDownLeft, S::BrowDownRight);
  if (n.contains("inner") && n.containsAny({"up", "raise"})) return S::BrowInnerUp;
  if (n.contains("outer") && n.containsAny({"up", "raise"})) return n.sided(S::BrowOuterUpLeft, S::BrowOuterUpRight);
  return kNextGroup;
}

int cheekSlot(const TargetName& n) {
  if (n.contains("squint")) return n.sided(S::CheekSquintLeft, S::CheekSquintRight);
  return kNextGroup;
}

int eyeLookSlot(const TargetName& n) {
  if (n.containsAny({"down", "drop"})) return n.sided(S::EyeLookDownLeft, S::EyeLookDownRight);
  if (n.containsAny({"up", "raise"})) return n.sided(S::EyeLookUpLeft, S::EyeLookUpRight);
  // In and out names carry their own side within the matched text, so they skip sided and need no
  // separate side marker.
  if (n.containsAny({"lookinleft", "l_look_r", "left_eyeball_look_r"})) return S::EyeLookInLeft;
  if (n.containsAny({"lookinright", "r_look_l", "right_eyeball_look_l"})) return S::EyeLookInRight;
  if (n.containsAny({"lookoutleft", "l_look_l", "left_eyeball_look_l"})) return S::EyeLookOutLeft;
  if (n.containsAny({"lookoutright", "r_look_r", "right_eyeball_look_r"})) return S::EyeLookOutRight;
  return kNextGroup;
}

int eyeSlot(const TargetName& n) {
  if (n.contains("blink")) return n.sided(S::EyeBlinkLeft, S::EyeBlinkRight);
  // Blink is tested first. A look name that no look rule fits goes on to the later groups.
  if (n.contains("look")) return eyeLookSlot(n);
  if (n.contains("squint")) return n.sided(S::EyeSquintLeft, S::EyeSquintRight);
  if (n.contains("wide")) return n.sided(S::EyeWideLeft, S::EyeWideRight);
  return kNextGroup;
}

int jawSlot(const TargetName& n) {
  // Forward and open need no side. A jaw name with neither of them and no side goes on to the next
  // group.
  if (n.contains("forward")) return S::JawForward;
  if (n.contains("open")) return S::JawOpen;
  return n.sided(S::JawLeft, S::JawRight);
}

int mouthSlot(const TargetName& n) {
  if (n.contains("close")) return S::MouthClose;
  if (n.contains("dimple")) return n.sided(S::MouthDimpleLeft, S::MouthDimpleRight);
  if (n.contains("frown")) return n.sided(S::MouthFrownLeft, S::MouthFrownRight);
  if (n.contains("funnel")) return S::MouthFunnel;
  if (n.contains("roll")) {
    if (n.contains("lower")) return S::MouthRollLower;
    if (n.contains("upper")) return S::MouthRollUpper;
    // A roll or shrug name without lower or upper skips the rest of the mouth rules.
    return kNextGroup;
  }
  if (n.contains("shrug")) {
    if (n.contains("lower")) return S::MouthShrugLower;
    if (n.contains("upper")) return S::MouthShrugUpper;
    return kNextGroup;
  }
  if (n.contains("smile")) return n.sided(S::MouthSmileLeft, S::MouthSmileRight);
  if (n.contains("stretch")) return n.sided(S::MouthStretchLeft, S::MouthStretchRight);
  // "upper" itself contains "up", so any name with "upper" that reaches this line counts as
  // raised.
  if (n.contains("upper") && n.containsAny({"up", "raise"})) return n.sided(S::MouthUpperUpLeft, S::MouthUpperUpRight);
  if (n.contains("lower") && n.containsAny({"down", "drop"})) {
    return n.sided(S::MouthLowerDownLeft, S::MouthLowerDownRight);
  }
  if (n.contains("press")) return n.sided(S::MouthPressLeft, S::MouthPressRight);
  if (n.contains("pucker")) return S::MouthPucker;
  // Reached only by a mouth name with none of the earlier keywords, since each earlier match
  // returns, even with kNextGroup.
  if (n.containsAny({"mouthleft", "mouth_l", "mouth_left"})) return S::MouthLeft;
  if (n.containsAny({"mouthright", "mouth_r", "mouth_right"})) return S::MouthRight;
  return kNextGroup;
}

// Every nose name with a side is a sneer.
int noseSlot(const TargetName& n) { return n.sided(S::NoseSneerLeft, S::NoseSneerRight); }

int tongueSlot(const TargetName& n) { return n.contains("out") ? S::TongueOut : kNextGroup; }

// Classifies one name; calls place(slot) for every slot it lands in.
template <typename Place>
void classify(const TargetName& n, Place place) {
  // True only when the name has the keyword and the group's rule placed it in a slot.
  auto tryGroup = [&](std::string_view keyword, int (*rule)(const TargetName&)) {
    if (!n.contains(keyword)) return false;
    int slot = rule(n);
    if (slot == kNextGroup) return false;
    place(slot);
    return true;
  };
  if (tryGroup("brow", browSlot)) return;
  // Not handled through tryGroup: a puff name is placed but not finished, while a squint name is
  // finished.
  if (n.contains("cheek")) {
    if (n.contains("puff")) {
      place(S::CheekPuff);  // and the name goes on with the eye group
    } else if (int slot = cheekSlot(n); slot != kNextGroup) {
      place(slot);
      return;
    }
  }
  if (tryGroup("eye", eyeSlot)) return;
  if (tryGroup("jaw", jawSlot)) return;
  if (tryGroup("mouth", mouthSlot)) return;
  if (tryGroup("nose", noseSlot)) return;
  // The last group; a name it refuses lands nowhere.
  tryGroup("tongue", tongueSlot);
}

}  // namespace

std::array<std::vector<std::string>, 52> MatchArkitTargets(const std::vector<std::string>& names) {
  // Empty input gives 52 empty lists.
  std::array<std::vector<std::string>, 52> slots;
  for (const std::string& name : names) {
    // The name pushed is the caller's text, not the lowercased copy.
    classify(TargetName(name), [&](int slot) { slots[static_cast<std::size_t>(slot)].push_back(name); });
  }
  return slots;
}

}  // namespace kinolyt::plugin
