// Joint names of the BVH export in its two naming schemes (BvhNameScheme), and the channel text
// of each rotation order.
//
// BvhJointNames holds 61 names: body joints 0..22, then right-hand joints 1..19, then left-hand
// joints 1..19 (hand joint 0 is the body's wrist joint). Scheme 0 names joints as most animation
// tools do ("RightUpperLeg", "RightThumbFinger1"); scheme 1 uses the older biomechanical names
// ("RightHip", "RightFinger01") and has no joint for the first bone of the four long fingers:
// those entries are "NULL" and the tree leaves them out.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "sdk/motion/joint_set.h"

namespace kinolyt {

struct BvhNameScheme {
  enum : int {
    Standard = 0,
    Biomechanical = 1,  // no joint for hand joints 4, 8, 12, 16
  };
  static constexpr int kCount = 2;
};

inline constexpr int kBvhJointNameCount = kBodyJointCount + 2 * (kHandJointCount - 1);  // 61

class BvhJointNames {
 public:
  // Fills all 61 names from a scheme's tables and returns true; any other scheme keeps the names
  // as they were and returns false.
  bool fill(int nameScheme);

  const std::string& body(int joint) const { return names_[joint]; }
  // Hand joints 1..19.
  const std::string& right(int joint) const { return names_[kBodyJointCount + joint - 1]; }
  const std::string& left(int joint) const { return names_[kBodyJointCount + kHandJointCount - 1 + joint - 1]; }
  const std::string& operator[](int i) const { return names_[i]; }

 private:
  std::array<std::string, kBvhJointNameCount> names_{};
};

// "Zrotation Yrotation Xrotation" for RotationOrder 0 and so on; empty for a code outside 0..5.
std::string_view bvhChannelText(int rotationOrder);

}  // namespace kinolyt
