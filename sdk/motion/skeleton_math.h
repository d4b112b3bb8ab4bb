// Small fixed-size helpers shared by the skeletons and the motion solver.
#pragma once

#include "sdk/motion/axis_conversion.h"

namespace kinolyt::skeleton_math {

// Row-major rotation matrix R of a (w, x, y, z) quaternion, not normalised.
inline void rotationMatrix(const double (&q)[4], double (&m)[3][3]) { quatToMatrix(q, m); }

// out = m x v.
inline void turn(const double (&m)[3][3], const double (&v)[3], double (&out)[3]) {
  out[0] = m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2];
  out[1] = m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2];
  out[2] = m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2];
}

// out = a + b and out = a - b; `out` may alias a or b.
inline void add(const double (&a)[3], const double (&b)[3], double (&out)[3]) {
  out[0] = a[0] + b[0];
  out[1] = a[1] + b[1];
  out[2] = a[2] + b[2];
}
inline void subtract(const double (&a)[3], const double (&b)[3], double (&out)[3]) {
  out[0] = a[0] - b[0];
  out[1] = a[1] - b[1];
  out[2] = a[2] - b[2];
}

}  // namespace kinolyt::skeleton_math
