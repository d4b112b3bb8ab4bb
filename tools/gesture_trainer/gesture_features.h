// The 18 input features of the gesture network, computed from a hand's 20 global rotations with
// plain quaternion arithmetic: r_k = conj(h) * s_k for the hand rotation h and the rotations s_k
// of ThumbFinger1, ThumbFinger2, IndexFinger1, IndexFinger2, MiddleFinger2, RingFinger2 and
// PinkyFinger2; the features are r_0 and r_1 whole (w, x, y, z), then w and y of r_2 .. r_6.
#pragma once

namespace kinolyt::gesture {

constexpr int kFeatureCount = 18;

void gestureFeatures(const double rotations[20][4], double features[kFeatureCount]);

}  // namespace kinolyt::gesture
