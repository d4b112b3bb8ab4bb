// Small quaternion and vector helpers of the performer fixtures.
//
// Written on purpose without any of the SDK's own conversions, so that tests which compare the
// SDK's skeleton against a pose built here compare two independent pieces of code.
// Conventions: quaternions are (w, x, y, z), Hamilton product, unit length for rotations; a
// rotation q turns a vector v into q v q*. Angles are radians.
#pragma once

namespace kinolyt::performer {

struct Quat {
  double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};

struct Vec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }

// Hamilton product a ⊗ b (b applied first when both are rotations of vectors).
Quat multiply(const Quat& a, const Quat& b);
Quat conjugate(const Quat& q);
// Rotation by `angle` radians about `axis` (any length > 0; normalised here).
Quat axisAngle(Vec3 axis, double angle);
// Turns v by q as q v q*.
Vec3 rotate(const Quat& q, Vec3 v);
double length(Vec3 v);

inline Vec3 toVec(const double p[3]) { return {p[0], p[1], p[2]}; }
inline void store(Vec3 v, double out[3]) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}
inline Quat toQuat(const double q[4]) { return {q[0], q[1], q[2], q[3]}; }
inline void store(const Quat& q, double out[4]) {
  out[0] = q.w;
  out[1] = q.x;
  out[2] = q.y;
  out[3] = q.z;
}

}  // namespace kinolyt::performer
