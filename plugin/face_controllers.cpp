/*
 * Maps one frame's 52 face weights onto two controller rigs by fixed formulas.
 * ComputeMetaHumanControllers fills 70 entries and ComputePanelControllers fills 46, each entry an
 * (x, y, z) translation. Both clear their whole output first, so any entry or axis not assigned
 * stays 0. The two functions share no state and may run in either order on the same weights.
 */
#include "plugin/face_controllers.h"

#include <cmath>
#include <cstring>

#include "plugin/face_slots.h"

namespace kinolyt::plugin {

// Most controllers copy one weight into y. Paired weights become signed differences: blink 0.8 and
// wide 0.2 give 0.6 on controllers 14 and 15. A few entries take scaled sums. Controllers 16, 17,
// 21 and 34 also set x, and 34 sets only x. Nothing is clamped, so sums can pass 1 and differences
// can go below 0.
void ComputeMetaHumanControllers(const double blend[52], double out[70][3]) {
  using S = FaceSlot;
  std::memset(out, 0, sizeof(double) * 70 * 3);
  auto y = [out](int index, double value) { out[index][1] = value; };
  auto x = [out](int index, double value) { out[index][0] = value; };
  const double* b = blend;

  y(0, b[S::BrowDownLeft]);
  y(1, b[S::BrowDownRight]);
  y(2, b[S::BrowInnerUp]);
  y(3, b[S::BrowInnerUp]);
  y(4, b[S::BrowInnerUp] + b[S::BrowOuterUpLeft]);
  y(5, b[S::BrowInnerUp] + b[S::BrowOuterUpRight]);
  y(6, b[S::BrowOuterUpLeft]);
  y(7, b[S::BrowOuterUpRight]);
  for (int i = 8; i <= 11; ++i) y(i, b[S::CheekPuff]);
  y(12, b[S::CheekSquintLeft]);
  y(13, b[S::CheekSquintRight]);
  y(14, b[S::EyeBlinkLeft] - b[S::EyeWideLeft]);
  y(15, b[S::EyeBlinkRight] - b[S::EyeWideRight]);
  x(16, b[S::EyeLookOutLeft] - b[S::EyeLookInLeft]);
  y(16, b[S::EyeLookUpLeft] - b[S::EyeLookDownLeft]);
  // Unlike the left eye, the right eye's x is in minus out, so equal look-in weights on both eyes
  // give x values of opposite sign.
  x(17, b[S::EyeLookInRight] - b[S::EyeLookOutRight]);
  y(17, b[S::EyeLookUpRight] - b[S::EyeLookDownRight]);
  y(18, b[S::EyeSquintLeft]);
  y(19, b[S::EyeSquintRight]);
  y(20, -b[S::JawForward]);
  x(21, b[S::JawRight] - b[S::JawLeft]);
  y(21, b[S::JawOpen]);
  for (int i = 22; i <= 25; ++i) y(i, b[S::MouthClose]);
  y(26, b[S::MouthDimpleLeft]);
  y(27, b[S::MouthDimpleRight]);
  y(28, b[S::MouthFrownLeft]);
  y(29, b[S::MouthFrownRight]);
  // Funnel plus 0.752 of pucker: funnel 0.5 and pucker 1.0 give 1.252 on each of controllers 30 to
  // 33.
  for (int i = 30; i <= 33; ++i) y(i, b[S::MouthFunnel] + 0.752 * b[S::MouthPucker]);
  x(34, b[S::MouthLeft] - b[S::MouthRight]);
  y(35, b[S::MouthLowerDownLeft]);
  y(36, b[S::MouthLowerDownRight]);
  y(37, b[S::MouthPressLeft]);
  y(38, b[S::MouthPressRight]);
  y(39, b[S::MouthPressLeft]);
  y(40, b[S::MouthPressRight]);
  for (int i = 41; i <= 44; ++i) y(i, b[S::MouthPucker]);
  for (int i = 45; i <= 48; ++i) y(i, 0.412 * b[S::MouthPucker]);
  y(49, 0.499 * b[S::MouthRollLower] + 0.998 * b[S::MouthRollUpper]);
  y(50, 0.499 * b[S::MouthRollLower] + 0.998 * b[S::MouthRollUpper]);
  y(51, b[S::MouthRollLower]);
  y(52, b[S::MouthRollLower]);
  y(53, b[S::MouthShrugLower]);
  y(54, b[S::MouthShrugLower]);
  y(55, b[S::MouthShrugUpper]);
  y(56, b[S::MouthShrugUpper]);
  y(57, b[S::MouthSmileLeft]);
  y(58, b[S::MouthSmileRight]);
  y(59, b[S::MouthStretchLeft]);
  y(60, b[S::MouthStretchRight]);
  y(61, b[S::MouthUpperUpLeft]);
  y(62, b[S::MouthUpperUpRight]);
  y(63, b[S::NoseSneerLeft]);
  y(64, b[S::NoseSneerRight]);
  y(65, -b[S::TongueOut]);

  const double jawOpen = b[S::JawOpen];
  // k rescales the four lip controllers by mouth close over jaw open. With jaw open under 1e-10 in
  // magnitude the division is skipped and k is 1. Example: jaw open 0.5 and mouth close 0.25 give
  // k 0.5, so upper-up left 0.1 puts 0.5 * 0.6 = 0.3 on controller 66.
  const double k = std::fabs(jawOpen) >= 1e-10 ? b[S::MouthClose] / jawOpen : 1.0;
  y(66, k * (jawOpen + b[S::MouthUpperUpLeft]));
  y(67, k * (jawOpen + b[S::MouthUpperUpRight]));
  y(68, k * (jawOpen + b[S::MouthLowerDownLeft] + b[S::MouthStretchLeft]));
  y(69, k * (jawOpen + b[S::MouthLowerDownRight] + b[S::MouthStretchRight]));
}

void ComputePanelControllers(const double blend[52], double out[46][3]) {
  using S = FaceSlot;
  std::memset(out, 0, sizeof(double) * 46 * 3);
  // Panel controllers 0..9 take slots 0..9 directly, brow down left through eye blink right.
  for (int i = 0; i <= 9; ++i) out[i][1] = blend[i];
  out[10][0] = blend[S::EyeLookOutLeft] - blend[S::EyeLookInLeft];
  out[10][1] = blend[S::EyeLookUpLeft] - blend[S::EyeLookDownLeft];
  // Here the right eye's x is out minus in, the same order as the left eye, unlike the MetaHuman
  // rig.
  out[11][0] = blend[S::EyeLookOutRight] - blend[S::EyeLookInRight];
  out[11][1] = blend[S::EyeLookUpRight] - blend[S::EyeLookDownRight];
  // Controllers 12..45 take slots 18..51, eye squint left through tongue out. The eight eye-look
  // slots 10..17 appear only through the two differences above.
  for (int i = 12; i <= 45; ++i) out[i][1] = blend[i + 6];
}

}  // namespace kinolyt::plugin
