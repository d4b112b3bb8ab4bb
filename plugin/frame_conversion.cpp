#include "plugin/frame_conversion.h"

#include <array>

#include "plugin/face_controllers.h"
#include "plugin/frame_math.h"

namespace kinolyt::plugin {

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr std::array<int, 4> kSwapXyCodes = {0, 4, 2, 6};  // (w, x, y, z) -> (w, y, x, z)
constexpr std::array<int, 3> kYUpVectorCodes = {1, 4, 2};   // (-x, z, y)
constexpr std::array<int, 3> kZUpVectorCodes = {1, 3, 4};   // (-x, -y, z)
constexpr std::array<int, 3> kYUpAngleCodes = {1, 2, 4};    // (-a1, a2, a3)
constexpr std::array<int, 3> kZUpAngleCodes = {1, 3, 4};    // (-a1, -a2, a3)

void widen(const float in[4], double out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = in[i];
}

// Local rotation of a child relative to its parent, from two world rotations.
void localRotation(const float parent[4], const float child[4], double out[4]) {
  float inverse[4];
  FrameMath::InverseQuaternion(parent, inverse);
  FrameMath::MultiplyQuaternion(inverse, child, out);
}

// Euler triple of one local rotation: axis swap, Euler extraction, up-axis angle remap, unwrap
// against the previous triple, which is then replaced; the result is stored in radians.
void toEuler(double local[4], const ConversionSettings& settings, double previous[3], double euler[3]) {
  FrameMath::RemapQuaternionAxes(local, kSwapXyCodes);
  double angles[3] = {0.0, 0.0, 0.0};
  FrameMath::QuaternionToEuler(local, settings.eulerOrder, angles);
  FrameMath::RemapVectorAxes(angles, settings.upAxis == 'y' ? kYUpAngleCodes : kZUpAngleCodes);
  double unwrapped[3];
  FrameMath::UnwrapEulerAngles(previous, angles, unwrapped);
  for (int i = 0; i < 3; ++i) {
    previous[i] = unwrapped[i];
    euler[i] = unwrapped[i] * kDegreesToRadians;
  }
}

}  // namespace

void ConvertFrame(MocapData& mocap, const ConversionSettings& settings, SkeletonFrame& frame) {
  for (int i = 0; i < 3; ++i) frame.root[i] = mocap.bodyPosition[0][i];
  FrameMath::RemapVectorAxes(frame.root, settings.upAxis == 'y' ? kYUpVectorCodes : kZUpVectorCodes);
  for (double& component : frame.root) component *= settings.scale;

  double body[kBodyJointCount][4];
  widen(mocap.bodyQuat[0], body[0]);
  for (int j = 1; j < kBodyJointCount; ++j) localRotation(mocap.bodyQuat[kBodyParent[j]], mocap.bodyQuat[j], body[j]);

  double right[kHandJointCount][4];
  double left[kHandJointCount][4];
  for (int i = 0; i < 4; ++i) {
    right[0][i] = body[kRightHandBodyJoint][i];
    left[0][i] = body[kLeftHandBodyJoint][i];
  }
  for (int j = 1; j < kHandJointCount; ++j) {
    localRotation(mocap.rightQuat[kHandParent[j]], mocap.rightQuat[j], right[j]);
    localRotation(mocap.leftQuat[kHandParent[j]], mocap.leftQuat[j], left[j]);
  }

  for (int j = 0; j < kBodyJointCount; ++j) toEuler(body[j], settings, frame.previousBodyEuler[j], frame.bodyEuler[j]);
  for (int j = 0; j < kHandJointCount; ++j) {
    toEuler(right[j], settings, frame.previousRightHandEuler[j], frame.rightHandEuler[j]);
    toEuler(left[j], settings, frame.previousLeftHandEuler[j], frame.leftHandEuler[j]);
  }

  FrameMath::ScaleFaceWeights(mocap.faceWeights, 0.01);
  for (int k = 0; k < kFaceSlotCount; ++k) frame.blend[k] = mocap.faceWeights[k];
  ComputeMetaHumanControllers(frame.blend, frame.metaHuman);
  ComputePanelControllers(frame.blend, frame.panel);
}

}  // namespace kinolyt::plugin
