// What both FBX writers share about the generated skeleton's values: the file's axes, the bind
// translations derived from the T-pose, the local Euler angles that become rotation keys and the
// rule that keeps successive angles continuous.
//
// File axes: a proper rotation of the internal axes (no mirroring), Y up, centimetres. A point
// (x, y, z) in metres becomes (-100 x, 100 z, 100 y); a quaternion (w, x, y, z) becomes
// (w, -x, z, y). Euler angles are in degrees, for rotation order code 0: the angle about Z, then
// about Y, then about X (R = Rz * Ry * Rx, which is FBX's default XYZ order). The writers key the
// first value on the "Z" rotation curve, the second on "Y" and the third on "X".
//
// All functions are pure, work on fixed-size caller arrays and allocate nothing.
#pragma once

#include <cstdint>

#include "sdk/fbx/fbx_node_names.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

// Metres in internal axes to centimetres in file axes.
void positionsToFbxAxes(const double (*source)[3], double (*destination)[3], int n);
// A single point, as the writers key the hip and wrist positions (single precision).
void positionToFbxAxes(const float source[3], float destination[3]);
void positionToFbxAxes(const double source[3], float destination[3]);
// Quaternions (w, x, y, z) to file axes.
void quatsToFbxAxesD(const double (*source)[4], double (*destination)[4], int n);
void quatsToFbxAxes(const float (*source)[4], float (*destination)[4], int n);
// Stored quaternion components (x 10,000) as floats: component x 0.0001 in double, then float.
void storedQuatsToFloats(const int16_t (*stored)[4], float (*out)[4], int n);

// Bind translations of the 23 body joints ("Hips" gets (0, 0, 0)) and of the 5 body End nodes
// (FbxBodyEnd order), centimetres, file axes, from a T-pose in metres and internal axes.
void bodyTposeToFbxOffsets(const double tpose[kBodyJointCount][3], double offsets[kBodyJointCount][3],
                           double ends[kFbxBodyEnds][3]);
// The same for one hand's 20 joints (the wrist gets (0, 0, 0)) and its 5 finger End nodes.
void handTposeToFbxOffsets(const double tpose[kHandJointCount][3], double offsets[kHandJointCount][3],
                           double ends[kFbxHandEnds][3]);

// Local Euler angles, degrees (about Z, Y, X): joint 0 absolute, every other joint relative to its
// parent. The quaternions are in internal axes (w, x, y, z); the D forms take doubles.
void bodyLocalEulerD(const double quats[kBodyJointCount][4], float angles[kBodyJointCount][3]);
void bodyLocalEuler(const float quats[kBodyJointCount][4], float angles[kBodyJointCount][3]);
void handLocalEulerD(const double quats[kHandJointCount][4], float angles[kHandJointCount][3]);
void handLocalEuler(const float quats[kHandJointCount][4], float angles[kHandJointCount][3]);
// The local angles of one frame's stored rotations (components x 10,000, as an ImportedFrame holds
// them). A null output is not computed (its rotations may be null too). With `wristsFromHands` (a
// scene of the body and both hands) the body's "RightHand" and "LeftHand" take the rotation of the
// hands' joint 0, so that the wrists' orientation comes from the hand data.
void storedFrameLocalEuler(const int16_t (*body)[4], const int16_t (*right)[4], const int16_t (*left)[4],
                           bool wristsFromHands, float (*bodyAngles)[3], float (*rightAngles)[3],
                           float (*leftAngles)[3]);

// Each angle a := a - k * 360, with p the same angle of the previous key set (after its own
// unwrapping) and k = (a - p) / 360 rounded to the nearest whole number, halves away from zero;
// single precision. A difference of exactly +180 moves the angle down by 360, -180 up.
void unwrapAnglesToPrevious(float (*angles)[3], const float (*previous)[3], int n);

}  // namespace kinolyt
