// Synthetic performer: a plausible T-pose of the body and both hands.
//
// The pose is given in the SDK's internal frame: X is the performer's right, Y the direction the
// performer faces, Z up, metres. Joint order and parents are those of the motion records (23 body
// joints; 20 joints per hand with index 0 the hand itself). The feet stand with their toe joints
// ahead of the foot joints (+Y); the toe joints mark the sole level the solver uses as its floor.
// The arms stretch sideways with the palms down and the thumbs pointing forward.
//
// Reference figures for height 1.75 (every length scales with the height):
//   Hips (0, 0, 0.95); upper legs at x = ±0.09, z = 0.90; knees z = 0.50; foot joints z = 0.08;
//   toes (±0.09, 0.14, 0.02); Head z = 1.57; hands (±0.70, 0, 1.43); middle finger tip about
//   0.19 m beyond the hand joint.
#pragma once

namespace kinolyt::performer {

inline constexpr int kBody = 23;
inline constexpr int kHand = 20;

struct Tpose {
  double body[kBody][3];
  double right[kHand][3];
  double left[kHand][3];
};

// The performer's T-pose for a body of `height` metres (every length is scaled by height / 1.75),
// standing with the Hips above (originX, originY).
Tpose makeTpose(double height = 1.75, double originX = 0.0, double originY = 0.0);

// Height of the Hips above the RightToe joint: the owners of a solver scale root travel by the
// ratio of this figure between a target and a source T-pose.
double hipsToToeHeight(const Tpose& tpose);

}  // namespace kinolyt::performer
