#include "sdk/fbx/model_euler.h"

#include "sdk/motion/axis_conversion.h"

namespace kinolyt {
namespace {

// An FBX order applies its axes first to last, so its matrix lists them last to first: the
// motion core's order of that matrix, and the axis (0 x, 1 y, 2 z) of each of its three angles.
struct OrderMapping {
  int order;
  int axes[3];
};
constexpr OrderMapping kMappings[6] = {
    {RotationOrder::ZYX, {2, 1, 0}},  // XYZ: Rz * Ry * Rx
    {RotationOrder::YZX, {1, 2, 0}},  // XZY: Ry * Rz * Rx
    {RotationOrder::XZY, {0, 2, 1}},  // YZX: Rx * Rz * Ry
    {RotationOrder::ZXY, {2, 0, 1}},  // YXZ: Rz * Rx * Ry
    {RotationOrder::YXZ, {1, 0, 2}},  // ZXY: Ry * Rx * Rz
    {RotationOrder::XYZ, {0, 1, 2}},  // ZYX: Rx * Ry * Rz
};

}  // namespace

void quatToEulerByOrder(const fbx::FbxQuaternion& q, int order, double out[3]) {
  const OrderMapping& m = kMappings[order >= 0 && order < 6 ? order : FbxRotationOrder::XYZ];
  const double wxyz[4] = {q[3], q[0], q[1], q[2]};
  double angles[3];
  quatToEulerOrderD(wxyz, angles, m.order);
  for (int i = 0; i < 3; ++i) out[m.axes[i]] = angles[i];
}

}  // namespace kinolyt
