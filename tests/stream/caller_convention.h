// The caller's coordinate conventions as the interface documents them, written out for the tests
// apart from the SDK's conversions: internal (X north, Y west, Z up) to a caller's convention is a
// signed permutation of the axes; quaternions keep w and turn their vector part like a position,
// negated (every mapping is a reflection).
#pragma once

#include <array>

namespace kinolyt::test {

struct SignedAxes {
  std::array<int, 3> from;    // caller axis i takes internal axis from[i] ...
  std::array<int, 3> sign;    // ... times sign[i]
};

// Coordinate type 1 (Y up) and 2 (Z up) with an axis code; anything else copies unchanged.
inline SignedAxes callerAxes(int coordinateType, int axisCode) {
  if (coordinateType == 1) {
    switch (axisCode) {
      case 0: return {{1, 2, 0}, {1, 1, -1}};    // ( y, z, -x)
      case 1: return {{1, 2, 0}, {-1, 1, 1}};    // (-y, z,  x)
      case 4: return {{0, 2, 1}, {1, 1, 1}};     // ( x, z,  y)
      case 5: return {{0, 2, 1}, {-1, 1, -1}};   // (-x, z, -y)
      default: break;
    }
  } else if (coordinateType == 2) {
    switch (axisCode) {
      case 0: return {{1, 0, 2}, {1, 1, 1}};     // ( y,  x, z)
      case 1: return {{1, 0, 2}, {-1, -1, 1}};   // (-y, -x, z)
      case 2: return {{0, 1, 2}, {-1, 1, 1}};    // (-x,  y, z)
      case 3: return {{0, 1, 2}, {1, -1, 1}};    // ( x, -y, z)
      default: break;
    }
  }
  return {{0, 1, 2}, {1, 1, 1}};
}

inline bool isReflection(const SignedAxes& a) {
  int parity = a.sign[0] * a.sign[1] * a.sign[2];
  // An odd permutation flips the handedness once more.
  const bool oddPermutation = (a.from[0] > a.from[1]) + (a.from[0] > a.from[2]) + (a.from[1] > a.from[2]) == 1 ||
                              (a.from[0] > a.from[1]) + (a.from[0] > a.from[2]) + (a.from[1] > a.from[2]) == 3;
  if (oddPermutation) parity = -parity;
  return parity < 0;
}

template <class In, class Out>
void toCaller(const SignedAxes& a, const In in[3], Out out[3]) {
  for (int i = 0; i < 3; ++i) out[i] = static_cast<Out>(a.sign[i] * in[a.from[i]]);
}

template <class In, class Out>
void fromCaller(const SignedAxes& a, const In in[3], Out out[3]) {
  for (int i = 0; i < 3; ++i) out[a.from[i]] = static_cast<Out>(a.sign[i] * in[i]);
}

// A rotation's quaternion in the caller's convention: w kept, the vector part turned like a
// position and negated when the mapping is a reflection.
template <class In, class Out>
void quatToCaller(const SignedAxes& a, const In in[4], Out out[4]) {
  out[0] = static_cast<Out>(in[0]);
  toCaller(a, in + 1, out + 1);
  if (isReflection(a)) {
    for (int k = 1; k < 4; ++k) out[k] = -out[k];
  }
}

}  // namespace kinolyt::test
