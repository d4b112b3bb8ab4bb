// The trained hand-gesture network, compiled into the library: the parameter form (1,688 bytes)
// and the weight form (702,012 bytes) of the inference engine, written by tools/gesture_trainer
// and embedded from the data files in hand_gesture_net/. Both arrays are 64-byte aligned and
// live as long as the library.
#pragma once

#include <span>

namespace kinolyt {

std::span<const unsigned char> handGestureParamData();
std::span<const unsigned char> handGestureWeightData();

}  // namespace kinolyt
