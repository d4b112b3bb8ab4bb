/*
 * Provides the small math the frame conversion chains for each joint: quaternion inverse and
 * product, axis remap, Euler extraction in degrees, then unwrapping against the previous angles.
 * It also scales face weights and copies fixed-size arrays. Every remap goes through one template
 * that checks the codes and writes only after the whole element is built; a second template
 * applies it to each row of an array. No function keeps state between calls.
 */
#include "plugin/frame_math.h"

#include <cmath>
#include <cstring>

namespace kinolyt::plugin::FrameMath {

namespace {

// Builds the remapped values of one element; false (nothing written) when a code is out of range.
template <typename T, int N>
bool remapOne(T values[N], std::span<const int> codes) {
  // Each source component has two codes, even for itself and odd for its negation, so N components
  // allow codes 0..2N-1: 0..5 for a vector and 0..7 for a quaternion.
  const int codeLimit = 2 * N;
  T source[N];
  // Outputs are read from this snapshot, so a code may name a component whatever order the outputs
  // are built in. Codes {2, 0, 4} turn (1, 2, 3) into (2, 1, 3).
  for (int i = 0; i < N; ++i) source[i] = values[i];
  T remapped[N];
  for (int i = 0; i < N; ++i) {
    int code = codes[static_cast<std::size_t>(i)];
    if (code < 0 || code >= codeLimit) return false;
    T value = source[code / 2];
    // Codes {1, 4, 2} turn (1, 2, 3) into (-1, 3, 2): code 1 negates source[0], code 4 takes
    // source[2] and code 2 takes source[1].
    remapped[i] = (code % 2 != 0) ? -value : value;
  }
  // Written back only after every code passed, so a bad code anywhere leaves the element as it
  // was.
  for (int i = 0; i < N; ++i) values[i] = remapped[i];
  return true;
}

template <typename T, int N, int Count>
bool remapEach(T values[Count][N], std::span<const int> codes) {
  // Only the list length is checked here. The per-row result is not used, so with a bad code every
  // row stays unchanged and the call still returns true.
  if (codes.size() != static_cast<std::size_t>(N)) return false;
  for (int i = 0; i < Count; ++i) remapOne<T, N>(values[i], codes);
  return true;
}

}  // namespace

bool RemapVectorAxes(float vector[3], std::span<const int> codes) {
  return codes.size() == 3 && remapOne<float, 3>(vector, codes);
}

bool RemapVectorAxes(double vector[3], std::span<const int> codes) {
  return codes.size() == 3 && remapOne<double, 3>(vector, codes);
}

bool RemapVectorAxes3f(float vectors[20][3], std::span<const int> codes) {
  return remapEach<float, 3, 20>(vectors, codes);
}

bool RemapBodyVectorsToZUp(double vectors[23][3], std::span<const int> codes) {
  return remapEach<double, 3, 23>(vectors, codes);
}

bool RemapHandVectorsToZUp(double vectors[20][3], std::span<const int> codes) {
  return remapEach<double, 3, 20>(vectors, codes);
}

bool RemapQuaternionAxes(double quaternion[4], std::span<const int> codes) {
  return codes.size() == 4 && remapOne<double, 4>(quaternion, codes);
}

bool RemapQuaternionAxes4d(double quaternions[20][4], std::span<const int> codes) {
  return remapEach<double, 4, 20>(quaternions, codes);
}

void InverseQuaternion(const float in[4], float out[4]) {
  float norm = 0.0f;
  for (int i = 0; i < 4; ++i) {
    norm = static_cast<float>(norm + static_cast<double>(in[i]) * static_cast<double>(in[i]));
  }
  // Dividing by the squared norm makes this the full inverse. For a unit quaternion it is just the
  // conjugate: (0.6, 0.8, 0, 0) has norm 0.36 + 0.64 = 1 and gives (0.6, -0.8, 0, 0).
  if (norm == 0.0f) norm = 1.0f;
  out[0] = in[0] / norm;
  out[1] = -in[1] / norm;
  out[2] = -in[2] / norm;
  out[3] = -in[3] / norm;
}

void MultiplyQuaternion(const float a[4], const float b[4], double out[4]) {
  // With a = (1, 0, 0, 0) the result is b's components unchanged, so an identity parent passes the
  // child rotation through.
  const float w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
  const float x = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
  const float y = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
  const float z = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
  out[0] = w;
  out[1] = x;
  out[2] = y;
  out[3] = z;
}

bool QuaternionToEuler(const double quaternion[4], int orderCode, double out[3]) {
  if (orderCode < 0 || orderCode > 5) return false;
  double w = quaternion[0], x = quaternion[1], y = quaternion[2], z = quaternion[3];
  const double norm = w * w + x * x + y * y + z * z;
  // A zero quaternion skips normalisation. Every matrix entry is then 0 and every atan2 and asin
  // below is taken of zeros.
  if (norm != 0.0) {
    const double length = std::sqrt(norm);
    w /= length;
    x /= length;
    y /= length;
    z /= length;
  }
  // Rotation matrix of the unit quaternion for column vectors, where rIJ is the entry at row I,
  // column J.
  const double r00 = w * w + x * x - y * y - z * z;
  const double r01 = 2.0 * (x * y - w * z);
  const double r02 = 2.0 * (w * y + x * z);
  const double r10 = 2.0 * (w * z + x * y);
  const double r11 = w * w - x * x + y * y - z * z;
  const double r12 = 2.0 * (y * z - w * x);
  const double r20 = 2.0 * (x * z - w * y);
  const double r21 = 2.0 * (w * x + y * z);
  const double r22 = w * w - x * x - y * y + z * z;
  // Keeps asin defined when rounding pushes an entry slightly past ±1 near a middle angle of ±90
  // degrees.
  auto clamp = [](double v) { return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v); };

  double a1 = 0.0, a2 = 0.0, a3 = 0.0;
  switch (orderCode) {
    case 0: a1 = std::atan2(r10, r00); a2 = std::asin(-clamp(r20)); a3 = std::atan2(r21, r22); break;
    case 1: a1 = std::atan2(-r01, r11); a2 = std::asin(clamp(r21)); a3 = std::atan2(-r20, r22); break;
    // For Ry(a1) Rz(a2) Rx(a3): r10 = sin a2, r00 = cos a1 cos a2, -r20 = sin a1 cos a2, r11 = cos
    // a2 cos a3 and -r12 = cos a2 sin a3. Near a2 = ±90 degrees both atan2 pairs approach zero, so
    // a1 and a3 are no longer separable.
    case 2: a1 = std::atan2(-r20, r00); a2 = std::asin(clamp(r10)); a3 = std::atan2(-r12, r11); break;
    case 3: a1 = std::atan2(r02, r22); a2 = std::asin(-clamp(r12)); a3 = std::atan2(r10, r11); break;
    case 4: a1 = std::atan2(-r12, r22); a2 = std::asin(clamp(r02)); a3 = std::atan2(-r01, r00); break;
    default: a1 = std::atan2(r21, r11); a2 = std::asin(-clamp(r01)); a3 = std::atan2(r02, r00); break;
  }
  // The caller unwraps these degrees and only then converts them to radians.
  const double pi = std::acos(-1.0);
  out[0] = a1 * 180.0 / pi;
  out[1] = a2 * 180.0 / pi;
  out[2] = a3 * 180.0 / pi;
  return true;
}

void UnwrapEulerAngles(const double previous[3], const double current[3], double out[3]) {
  for (int i = 0; i < 3; ++i) {
    // Previous 350 and current -5 give 355 / 360, which rounds to 1, so the output is 355. The
    // angle continues from 350 instead of jumping back to -5.
    const double turns = std::round((previous[i] - current[i]) / 360.0);
    out[i] = current[i] + 360.0 * turns;
  }
}

void ScaleFaceWeights(float weights[52], double factor) {
  // ConvertFrame passes 0.01, so a weight of 75 becomes 0.75.
  for (int i = 0; i < 52; ++i) weights[i] = static_cast<float>(static_cast<double>(weights[i]) * factor);
}

// memmove rather than memcpy, so from and to may overlap or be the same array.
void CopyBodyVectors(const double from[23][3], double to[23][3]) { std::memmove(to, from, sizeof(double) * 23 * 3); }
void CopyHandVectors(const double from[20][3], double to[20][3]) { std::memmove(to, from, sizeof(double) * 20 * 3); }
void CopyControllerValues(const double from[70][3], double to[70][3]) {
  std::memmove(to, from, sizeof(double) * 70 * 3);
}
// Converted element by element because float and double differ in size, so a byte copy would not
// do.
void WidenHandVectors(const float from[20][3], double to[20][3]) {
  for (int i = 0; i < 20; ++i) {
    for (int k = 0; k < 3; ++k) to[i][k] = from[i][k];
  }
}

}  // namespace kinolyt::plugin::FrameMath
