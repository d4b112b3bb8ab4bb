#include "sdk/motion/hand_gesture_net_data.h"

// KINOLYT_GESTURE_NET_DIR (set by the build) names the folder of the two data files.
#ifndef KINOLYT_GESTURE_NET_DIR
#error "KINOLYT_GESTURE_NET_DIR must name the folder of the gesture network's data files"
#endif

// The assembler copies the files' bytes into read-only data; the labels stay local to this unit.
__asm__(
    "  .pushsection .rodata.kinolyt_hand_gesture_net, \"a\", @progbits\n"
    "  .balign 64\n"
    "kinolyt_hand_gesture_param:\n"
    "  .incbin \"" KINOLYT_GESTURE_NET_DIR "/hand_gesture_net.param.bin\"\n"
    "kinolyt_hand_gesture_param_end:\n"
    "  .balign 64\n"
    "kinolyt_hand_gesture_weights:\n"
    "  .incbin \"" KINOLYT_GESTURE_NET_DIR "/hand_gesture_net.weights.bin\"\n"
    "kinolyt_hand_gesture_weights_end:\n"
    "  .popsection\n");

extern "C" {
__attribute__((visibility("hidden"))) extern const unsigned char kinolyt_hand_gesture_param[];
__attribute__((visibility("hidden"))) extern const unsigned char kinolyt_hand_gesture_param_end[];
__attribute__((visibility("hidden"))) extern const unsigned char kinolyt_hand_gesture_weights[];
__attribute__((visibility("hidden"))) extern const unsigned char kinolyt_hand_gesture_weights_end[];
}

namespace kinolyt {

std::span<const unsigned char> handGestureParamData() {
  return {kinolyt_hand_gesture_param, kinolyt_hand_gesture_param_end};
}

std::span<const unsigned char> handGestureWeightData() {
  return {kinolyt_hand_gesture_weights, kinolyt_hand_gesture_weights_end};
}

}  // namespace kinolyt
