/*
 * Rotates seven joint rotations into the hand's own frame as conj(h) * s and packs them, four
 * components each for the first two and only w and y for the other five: 2·4 + 5·2 = 18 values.
 */
#include "tools/gesture_trainer/gesture_features.h"

namespace kinolyt::gesture {

void gestureFeatures(const double rotations[20][4], double features[kFeatureCount]) {
  static constexpr int kRows[7] = {2, 3, 5, 6, 10, 14, 18};
  const double* h = rotations[0];
  // Negating the vector part gives the inverse only while h is a unit quaternion.
  const double hw = h[0], hx = -h[1], hy = -h[2], hz = -h[3];  // conj(h)
  int n = 0;
  for (int k = 0; k < 7; ++k) {
    const double* s = rotations[kRows[k]];
    const double w = hw * s[0] - hx * s[1] - hy * s[2] - hz * s[3];
    const double x = hw * s[1] + hx * s[0] + hy * s[3] - hz * s[2];
    const double y = hw * s[2] - hx * s[3] + hy * s[0] + hz * s[1];
    const double z = hw * s[3] + hx * s[2] - hy * s[1] + hz * s[0];
    features[n++] = w;
    if (k < 2) features[n++] = x;
    features[n++] = y;
    if (k < 2) features[n++] = z;
  }
}

}  // namespace kinolyt::gesture
