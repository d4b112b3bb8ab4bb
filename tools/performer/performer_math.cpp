/*
 * Implements the quaternion helpers. multiply is the Hamilton product, and rotate builds the pure
 * quaternion (0, v) and sandwiches it as q v q*, so it relies on both multiply and conjugate.
 */
#include "tools/performer/performer_math.h"

#include <cmath>

namespace kinolyt::performer {

Quat multiply(const Quat& a, const Quat& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
          a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quat conjugate(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

Quat axisAngle(Vec3 axis, double angle) {
  const double n = length(axis);
  // Dividing the sine by the axis length normalises the axis. For example, axis (0, 0, 2) and
  // angle π give s = 1 / 2 and the quaternion (0, 0, 0, 1).
  const double s = std::sin(angle / 2.0) / n;
  return {std::cos(angle / 2.0), axis.x * s, axis.y * s, axis.z * s};
}

Vec3 rotate(const Quat& q, Vec3 v) {
  const Quat p{0.0, v.x, v.y, v.z};
  const Quat r = multiply(multiply(q, p), conjugate(q));
  return {r.x, r.y, r.z};
}

double length(Vec3 v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace kinolyt::performer
