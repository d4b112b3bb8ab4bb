// Axis conventions and rotation conversions.
//
// Internal frame: right-handed, X north, Y west, Z up, metres; in the initial T-pose the performer
// faces +Y, so +X is the performer's right. Quaternions are (w, x, y, z), scalar first.
//
// A caller names a convention with a CoordinateType (0 internal, 1 Y-up, 2 Z-up) and refines it
// with an AxisCode (Y-up: 0, 1, 4, 5, default 4; Z-up: 0, 1, 2, 3, default 2). Every function
// copies the components unchanged for a code that is not listed for its convention. Every listed
// mapping is a reflection of the axes; quaternions are therefore converted with the vector part
// moved like a position and negated, w unchanged. There is no caller-to-internal quaternion form.
//
// Euler angles are in degrees. A RotationOrder names three elementary rotations with
// R = R_first(a1) * R_second(a2) * R_third(a3), where R is quatToMatrix of the quaternion.
//
// All functions are pure and thread-safe; `out` may be the same array as `in`.
#pragma once

namespace kinolyt {

struct CoordinateType {
  enum : int {
    Internal = 0,  // no conversion
    YUp = 1,       // axis codes 0, 1, 4, 5
    ZUp = 2,       // axis codes 0, 1, 2, 3
  };
  static constexpr int kDefaultYUpAxisCode = 4;
  static constexpr int kDefaultZUpAxisCode = 2;
};

struct RotationOrder {
  enum : int {
    ZYX = 0,  // "Zrotation Yrotation Xrotation"
    ZXY = 1,  // "Zrotation Xrotation Yrotation"
    YZX = 2,  // "Yrotation Zrotation Xrotation"
    YXZ = 3,  // "Yrotation Xrotation Zrotation"
    XYZ = 4,  // "Xrotation Yrotation Zrotation"
    XZY = 5,  // "Xrotation Zrotation Yrotation"
  };
  static constexpr int kCount = 6;
};

// ---- Positions, internal to caller ---------------------------------------------------------------
//   Y-up 0: ( y, z, -x)   Y-up 1: (-y, z,  x)   Y-up 4: ( x, z,  y)   Y-up 5: (-x, z, -y)
//   Z-up 0: ( y, x,  z)   Z-up 1: (-y,-x,  z)   Z-up 2: (-x, y,  z)   Z-up 3: ( x,-y,  z)
void posInternalToYUp(const double in[3], float out[3], int axisCode);
void posInternalToZUp(const double in[3], float out[3], int axisCode);
void posInternalToYUpF(const float in[3], float out[3], int axisCode);
void posInternalToZUpF(const float in[3], float out[3], int axisCode);

// ---- Positions, caller to internal (the exact inverses of the above) ---------------------------
void posYUpToInternal(const float in[3], double out[3], int axisCode);
void posZUpToInternal(const float in[3], double out[3], int axisCode);
void posYUpToInternalF(const float in[3], float out[3], int axisCode);
void posZUpToInternalF(const float in[3], float out[3], int axisCode);

// ---- Quaternions (w, x, y, z), internal to caller ------------------------------------------------
//   Y-up 0: (w,-y,-z, x)  Y-up 1: (w, y,-z,-x)  Y-up 4: (w,-x,-z,-y)  Y-up 5: (w, x,-z, y)
//   Z-up 0: (w,-y,-x,-z)  Z-up 1: (w, y, x,-z)  Z-up 2: (w, x,-y,-z)  Z-up 3: (w,-x, y,-z)
void quatInternalToYUp(const double in[4], float out[4], int axisCode);
void quatInternalToZUp(const double in[4], float out[4], int axisCode);
void quatInternalToYUpF(const float in[4], float out[4], int axisCode);
void quatInternalToZUpF(const float in[4], float out[4], int axisCode);

// ---- Rotation matrices of a quaternion (not normalised first), row-major --------------------------
// R maps a vector given in the rotated frame into the reference frame (the same matrix as
// MatFunc::Cbn); the Transposed forms give R^T.
void quatToMatrix(const double q[4], double m[3][3]);
void quatToMatrixF(const float q[4], float m[3][3]);
void quatToMatrixTransposed(const double q[4], double m[3][3]);
void quatToMatrixTransposedF(const float q[4], float m[3][3]);

// ---- Euler angles, degrees ------------------------------------------------------------------------
// a1 and a3 lie in (-180, 180], a2 in [-90, 90]. At the gimbal lock (the middle element within a
// few units in the last place of +-1) a2 is +-90, a3 is 0 and a1 carries the whole turn about the
// outer axes, so the angles always rebuild the rotation.
// Order ZYX (code 0), double precision; always true.
bool quatToEulerD(const double q[4], double angles[3]);
// Order ZYX of Rref^T * Rq: the rotation of q expressed in the reference's frame; always true.
bool relativeQuatToEulerD(const double reference[4], const double q[4], double angles[3]);
// Any RotationOrder 0..5, single precision; false (angles untouched) for any other order.
bool quatToEuler(const float q[4], float angles[3], int order);
// The same in double precision.
bool quatToEulerOrderD(const double q[4], double angles[3], int order);
bool relativeQuatToEuler(const float reference[4], const float q[4], float angles[3], int order);

}  // namespace kinolyt
