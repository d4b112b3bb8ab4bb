// MotionMode: how the motion solver moves the root of a frame and treats the floor.
//
//   0        automatic: the slower toe is planted, or the Hips follow the raw motion; a planted
//            toe puts the lowest sole point on the floor, the Hips only lift a foot out of it
//   1, 8, 9  the Hips follow the change of the sent root position; a foot is only lifted
//   2        a foot stays planted: the left one if the previous frame planted the left toe,
//            otherwise the right one (the frame then counts as mode 4 or 3)
//   3        the right toe is planted; the lowest sole point snaps onto the floor
//   4        the left toe is planted; likewise
//   other    the body keeps the positions of the previous frame; no floor handling
#pragma once

#include <cstdint>

namespace kinolyt {

struct MotionMode {
  enum : int32_t {
    Automatic = 0,
    FollowRoot = 1,
    KeepPlantedFoot = 2,
    RightToePlanted = 3,
    LeftToePlanted = 4,
    FollowRoot8 = 8,
    FollowRoot9 = 9,
  };
};

}  // namespace kinolyt
