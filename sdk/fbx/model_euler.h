// Euler angles of a model node's rotation in the node's own rotation order, the form in which its
// "Lcl Rotation" curves take them. Quaternions here are the FBX kit's (x, y, z, w, Hamilton
// product); an FBX rotation order names the axes in the order they are applied: order 0 (XYZ)
// rotates about X first, so its matrix is Rz * Ry * Rx.
#pragma once

#include "platform/fbx/fbx_math.h"

namespace kinolyt {

// The rotation orders of FBX nodes (FbxNode::GetRotationOrder).
struct FbxRotationOrder {
  enum : int { XYZ = 0, XZY = 1, YZX = 2, YXZ = 3, ZXY = 4, ZYX = 5, SphericXYZ = 6 };
};

// The angles (x, y, z degrees, each about its own axis) that give q in the order: the motion
// core's Euler extraction of the same matrix (not normalised first; asin arguments clamped; at the
// gimbal lock the angle applied first is 0). Spherical XYZ (6) and any unknown order decompose as
// XYZ (0), which is how the kit applies them.
void quatToEulerByOrder(const fbx::FbxQuaternion& q, int order, double out[3]);

}  // namespace kinolyt
