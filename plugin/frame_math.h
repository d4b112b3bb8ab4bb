// FrameMath: the small vector, quaternion and angle operations of the frame conversion.
//
// Remap codes. A vector remap takes three axis codes, 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z, and
// replaces v by (src(c0), src(c1), src(c2)), where src(c) is the component c names, negated for odd
// c. A quaternion remap takes four component codes, 0 +w, 1 -w, 2 +x, 3 -x, 4 +y, 5 -y, 6 +z, 7 -z.
// Quaternions are stored (w, x, y, z).
#pragma once

#include <span>

namespace kinolyt::plugin::FrameMath {

// One float vector. False and unchanged unless the list holds exactly three codes, all in 0..5.
bool RemapVectorAxes(float vector[3], std::span<const int> codes);
// One double vector, the same rule.
bool RemapVectorAxes(double vector[3], std::span<const int> codes);
// Every vector of an array. False (nothing changed) only for a list that is not three codes long;
// with a code outside 0..5 every vector is left as it was and the result is true.
bool RemapVectorAxes3f(float vectors[20][3], std::span<const int> codes);
bool RemapBodyVectorsToZUp(double vectors[23][3], std::span<const int> codes);
bool RemapHandVectorsToZUp(double vectors[20][3], std::span<const int> codes);

// One quaternion. False and unchanged unless the list holds exactly four codes, all in 0..7.
bool RemapQuaternionAxes(double quaternion[4], std::span<const int> codes);
// Twenty quaternions; false only for a list that is not four codes long, a bad code leaves each
// quaternion as it was.
bool RemapQuaternionAxes4d(double quaternions[20][4], std::span<const int> codes);

// (w, -x, -y, -z) / n with n the sum of the squared components (each square in double, the sum
// kept in float); a zero quaternion divides by 1.
void InverseQuaternion(const float in[4], float out[4]);
// Hamilton product a (x) b computed in float and widened to double.
void MultiplyQuaternion(const float a[4], const float b[4], double out[4]);
// Euler angles in degrees for order code 0..5 (the quaternion is normalised first). The triple
// (a1, a2, a3) decomposes the rotation matrix R as
//   0: Rz(a1) Ry(a2) Rx(a3)   1: Rz(a1) Rx(a2) Ry(a3)   2: Ry(a1) Rz(a2) Rx(a3)
//   3: Ry(a1) Rx(a2) Rz(a3)   4: Rx(a1) Ry(a2) Rz(a3)   5: Rx(a1) Rz(a2) Ry(a3)
// (column vectors). False and `out` untouched for another code.
bool QuaternionToEuler(const double quaternion[4], int orderCode, double out[3]);
// out_i = current_i + 360 n_i, n_i the integer nearest to (previous_i - current_i) / 360, halves
// going away from zero.
void UnwrapEulerAngles(const double previous[3], const double current[3], double out[3]);
// Each weight := float(double(weight) * factor).
void ScaleFaceWeights(float weights[52], double factor);

void CopyBodyVectors(const double from[23][3], double to[23][3]);
void CopyHandVectors(const double from[20][3], double to[20][3]);
void CopyControllerValues(const double from[70][3], double to[70][3]);
void WidenHandVectors(const float from[20][3], double to[20][3]);

}  // namespace kinolyt::plugin::FrameMath
