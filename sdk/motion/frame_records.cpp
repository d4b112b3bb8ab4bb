/*
 * Resets the frame records by zeroing all their bytes with memset, which their pointer-free,
 * trivially copyable layout allows; two of them then set frame index -1.
 */
#include "sdk/motion/frame_records.h"

#include <cstring>

namespace kinolyt {

void clearMotionFrame(MotionFrame& frame) {
  std::memset(&frame, 0, sizeof frame);
  frame.frameIndex = -1;
}

void clearCalculatedFrame(CalculatedFrame& frame) { std::memset(&frame, 0, sizeof frame); }

void clearModelFrame(ModelFrame& frame) {
  std::memset(&frame, 0, sizeof frame);
  frame.frameIndex = -1;
}

void clearCalculatedFramePlus(CalculatedFramePlus& frame) { std::memset(&frame, 0, sizeof frame); }

}  // namespace kinolyt
