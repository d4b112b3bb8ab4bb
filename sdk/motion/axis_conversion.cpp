#include "sdk/motion/axis_conversion.h"

#include <cmath>
#include <limits>

namespace kinolyt {
namespace {

// ---- Positions ----------------------------------------------------------------------------------
// Each mapping reads the three components first, so `out` may alias `in`.

template <typename In, typename Out>
void internalToYUp(const In in[3], Out out[3], int code) {
  const Out x = static_cast<Out>(in[0]), y = static_cast<Out>(in[1]), z = static_cast<Out>(in[2]);
  switch (code) {
    case 0: out[0] = y;  out[1] = z; out[2] = -x; return;
    case 1: out[0] = -y; out[1] = z; out[2] = x;  return;
    case 4: out[0] = x;  out[1] = z; out[2] = y;  return;
    case 5: out[0] = -x; out[1] = z; out[2] = -y; return;
    default: out[0] = x; out[1] = y; out[2] = z;  return;
  }
}

template <typename In, typename Out>
void internalToZUp(const In in[3], Out out[3], int code) {
  const Out x = static_cast<Out>(in[0]), y = static_cast<Out>(in[1]), z = static_cast<Out>(in[2]);
  switch (code) {
    case 0: out[0] = y;  out[1] = x;  out[2] = z; return;
    case 1: out[0] = -y; out[1] = -x; out[2] = z; return;
    case 2: out[0] = -x; out[1] = y;  out[2] = z; return;
    case 3: out[0] = x;  out[1] = -y; out[2] = z; return;
    default: out[0] = x; out[1] = y;  out[2] = z; return;
  }
}

template <typename In, typename Out>
void yUpToInternal(const In in[3], Out out[3], int code) {
  const Out X = static_cast<Out>(in[0]), Y = static_cast<Out>(in[1]), Z = static_cast<Out>(in[2]);
  switch (code) {
    case 0: out[0] = -Z; out[1] = X;  out[2] = Y; return;
    case 1: out[0] = Z;  out[1] = -X; out[2] = Y; return;
    case 4: out[0] = X;  out[1] = Z;  out[2] = Y; return;
    case 5: out[0] = -X; out[1] = -Z; out[2] = Y; return;
    default: out[0] = X; out[1] = Y;  out[2] = Z; return;
  }
}

template <typename In, typename Out>
void zUpToInternal(const In in[3], Out out[3], int code) {
  const Out X = static_cast<Out>(in[0]), Y = static_cast<Out>(in[1]), Z = static_cast<Out>(in[2]);
  switch (code) {
    case 0: out[0] = Y;  out[1] = X;  out[2] = Z; return;
    case 1: out[0] = -Y; out[1] = -X; out[2] = Z; return;
    case 2: out[0] = -X; out[1] = Y;  out[2] = Z; return;
    case 3: out[0] = X;  out[1] = -Y; out[2] = Z; return;
    default: out[0] = X; out[1] = Y;  out[2] = Z; return;
  }
}

// ---- Quaternions --------------------------------------------------------------------------------

template <typename In, typename Out>
void quatToYUp(const In in[4], Out out[4], int code) {
  const Out w = static_cast<Out>(in[0]), x = static_cast<Out>(in[1]), y = static_cast<Out>(in[2]),
            z = static_cast<Out>(in[3]);
  out[0] = w;
  switch (code) {
    case 0: out[1] = -y; out[2] = -z; out[3] = x;  return;
    case 1: out[1] = y;  out[2] = -z; out[3] = -x; return;
    case 4: out[1] = -x; out[2] = -z; out[3] = -y; return;
    case 5: out[1] = x;  out[2] = -z; out[3] = y;  return;
    default: out[1] = x; out[2] = y;  out[3] = z;  return;
  }
}

template <typename In, typename Out>
void quatToZUp(const In in[4], Out out[4], int code) {
  const Out w = static_cast<Out>(in[0]), x = static_cast<Out>(in[1]), y = static_cast<Out>(in[2]),
            z = static_cast<Out>(in[3]);
  out[0] = w;
  switch (code) {
    case 0: out[1] = -y; out[2] = -x; out[3] = -z; return;
    case 1: out[1] = y;  out[2] = x;  out[3] = -z; return;
    case 2: out[1] = x;  out[2] = -y; out[3] = -z; return;
    case 3: out[1] = -x; out[2] = y;  out[3] = -z; return;
    default: out[1] = x; out[2] = y;  out[3] = z;  return;
  }
}

// ---- Matrices -----------------------------------------------------------------------------------

template <typename T>
void rotationMatrix(const T q[4], T m[3][3]) {
  const T w = q[0], x = q[1], y = q[2], z = q[3];
  m[0][0] = w * w + x * x - y * y - z * z;
  m[0][1] = 2 * (x * y - w * z);
  m[0][2] = 2 * (x * z + w * y);
  m[1][0] = 2 * (x * y + w * z);
  m[1][1] = w * w - x * x + y * y - z * z;
  m[1][2] = 2 * (y * z - w * x);
  m[2][0] = 2 * (x * z - w * y);
  m[2][1] = 2 * (y * z + w * x);
  m[2][2] = w * w - x * x - y * y + z * z;
}

template <typename T>
void transposed(T m[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = i + 1; j < 3; ++j) {
      const T t = m[i][j];
      m[i][j] = m[j][i];
      m[j][i] = t;
    }
  }
}

// Rref^T * Rq: element (i, j) is the sum over k of Rref(k, i) * Rq(k, j), in that order.
template <typename T>
void relativeMatrix(const T reference[4], const T q[4], T r[3][3]) {
  T a[3][3], b[3][3];
  rotationMatrix(reference, a);
  rotationMatrix(q, b);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      T sum = 0;
      for (int k = 0; k < 3; ++k) sum += a[k][i] * b[k][j];
      r[i][j] = sum;
    }
  }
}

// ---- Euler angles -------------------------------------------------------------------------------

constexpr double kHalfPi = 1.5707963267948966;

template <typename T>
T clampUnit(T v) {
  return v < T(-1) ? T(-1) : (v > T(1) ? T(1) : v);
}

// The middle element of `order`: the sine of the middle angle.
template <typename T>
T middleSine(const T r[3][3], int order) {
  switch (order) {
    case 0: return -r[2][0];
    case 1: return r[2][1];
    case 2: return r[1][0];
    case 3: return -r[1][2];
    case 4: return r[0][2];
    default: return -r[0][1];
  }
}

// Within this distance of +-1 the middle angle is +-90 degrees up to rounding: the elements that
// give the outer angles are all rounding noise there (four units in the last place cover a matrix
// built from rounded quaternions, and the product of two of them).
template <typename T>
constexpr T kGimbalLockTolerance = 4 * std::numeric_limits<T>::epsilon();

// The three angles in radians of `order` (0..5) from the rotation matrix.
//
// At the gimbal lock (middle angle +-90 degrees) the first and third rotations turn about the same
// axis, so only their sum is defined: the third angle is 0, the middle one exactly +-90, and the
// first is read from the column of the middle axis, which the first rotation alone turns there.
template <typename T>
void eulerRadians(const T r[3][3], int order, T a[3]) {
  using std::asin;
  using std::atan2;
  const T middle = middleSine(r, order);
  if (std::abs(middle) >= T(1) - kGimbalLockTolerance<T>) {
    a[1] = std::copysign(static_cast<T>(kHalfPi), middle);
    a[2] = 0;
    switch (order) {
      case 0: a[0] = atan2(-r[0][1], r[1][1]); return;  // Z after Y: column Y
      case 1: a[0] = atan2(r[1][0], r[0][0]); return;   // Z after X: column X
      case 2: a[0] = atan2(r[0][2], r[2][2]); return;   // Y after Z: column Z
      case 3: a[0] = atan2(-r[2][0], r[0][0]); return;  // Y after X: column X
      case 4: a[0] = atan2(r[2][1], r[1][1]); return;   // X after Y: column Y
      default: a[0] = atan2(-r[1][2], r[2][2]); return; // X after Z: column Z
    }
  }
  a[1] = asin(clampUnit(middle));
  switch (order) {
    case 0:  // Z Y X
      a[0] = atan2(r[1][0], r[0][0]);
      a[2] = atan2(r[2][1], r[2][2]);
      return;
    case 1:  // Z X Y
      a[0] = atan2(-r[0][1], r[1][1]);
      a[2] = atan2(-r[2][0], r[2][2]);
      return;
    case 2:  // Y Z X
      a[0] = atan2(-r[2][0], r[0][0]);
      a[2] = atan2(-r[1][2], r[1][1]);
      return;
    case 3:  // Y X Z
      a[0] = atan2(r[0][2], r[2][2]);
      a[2] = atan2(r[1][0], r[1][1]);
      return;
    case 4:  // X Y Z
      a[0] = atan2(-r[1][2], r[2][2]);
      a[2] = atan2(-r[0][1], r[0][0]);
      return;
    default:  // 5: X Z Y
      a[0] = atan2(r[2][1], r[1][1]);
      a[2] = atan2(r[0][2], r[0][0]);
      return;
  }
}

constexpr double kPi = 3.141592653589793;

void degreesD(const double radians[3], double degrees[3]) {
  for (int i = 0; i < 3; ++i) degrees[i] = radians[i] * 180.0 / kPi;
}

// Single-precision angle times 180 in single precision, divided by pi in double precision,
// rounded to float.
void degreesF(const float radians[3], float degrees[3]) {
  for (int i = 0; i < 3; ++i) {
    const float scaled = radians[i] * 180.0f;
    degrees[i] = static_cast<float>(static_cast<double>(scaled) / kPi);
  }
}

}  // namespace

void posInternalToYUp(const double in[3], float out[3], int axisCode) { internalToYUp(in, out, axisCode); }
void posInternalToZUp(const double in[3], float out[3], int axisCode) { internalToZUp(in, out, axisCode); }
void posInternalToYUpF(const float in[3], float out[3], int axisCode) { internalToYUp(in, out, axisCode); }
void posInternalToZUpF(const float in[3], float out[3], int axisCode) { internalToZUp(in, out, axisCode); }

void posYUpToInternal(const float in[3], double out[3], int axisCode) { yUpToInternal(in, out, axisCode); }
void posZUpToInternal(const float in[3], double out[3], int axisCode) { zUpToInternal(in, out, axisCode); }
void posYUpToInternalF(const float in[3], float out[3], int axisCode) { yUpToInternal(in, out, axisCode); }
void posZUpToInternalF(const float in[3], float out[3], int axisCode) { zUpToInternal(in, out, axisCode); }

void quatInternalToYUp(const double in[4], float out[4], int axisCode) { quatToYUp(in, out, axisCode); }
void quatInternalToZUp(const double in[4], float out[4], int axisCode) { quatToZUp(in, out, axisCode); }
void quatInternalToYUpF(const float in[4], float out[4], int axisCode) { quatToYUp(in, out, axisCode); }
void quatInternalToZUpF(const float in[4], float out[4], int axisCode) { quatToZUp(in, out, axisCode); }

void quatToMatrix(const double q[4], double m[3][3]) { rotationMatrix(q, m); }
void quatToMatrixF(const float q[4], float m[3][3]) { rotationMatrix(q, m); }

void quatToMatrixTransposed(const double q[4], double m[3][3]) {
  rotationMatrix(q, m);
  transposed(m);
}

void quatToMatrixTransposedF(const float q[4], float m[3][3]) {
  rotationMatrix(q, m);
  transposed(m);
}

bool quatToEulerD(const double q[4], double angles[3]) {
  double r[3][3], a[3];
  rotationMatrix(q, r);
  eulerRadians(r, 0, a);
  degreesD(a, angles);
  return true;
}

bool relativeQuatToEulerD(const double reference[4], const double q[4], double angles[3]) {
  double r[3][3], a[3];
  relativeMatrix(reference, q, r);
  eulerRadians(r, 0, a);
  degreesD(a, angles);
  return true;
}

bool quatToEulerOrderD(const double q[4], double angles[3], int order) {
  if (order < 0 || order >= RotationOrder::kCount) return false;
  double r[3][3], a[3];
  rotationMatrix(q, r);
  eulerRadians(r, order, a);
  degreesD(a, angles);
  return true;
}

bool quatToEuler(const float q[4], float angles[3], int order) {
  if (order < 0 || order >= RotationOrder::kCount) return false;
  float r[3][3], a[3];
  rotationMatrix(q, r);
  eulerRadians(r, order, a);
  degreesF(a, angles);
  return true;
}

bool relativeQuatToEuler(const float reference[4], const float q[4], float angles[3], int order) {
  if (order < 0 || order >= RotationOrder::kCount) return false;
  float r[3][3], a[3];
  relativeMatrix(reference, q, r);
  eulerRadians(r, order, a);
  degreesF(a, angles);
  return true;
}

}  // namespace kinolyt
