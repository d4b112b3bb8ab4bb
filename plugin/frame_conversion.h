// Converting one SDK frame (MocapData: Z up, metres, world rotations) into the SkeletonFrame the
// scene is driven with: the hips position in centimetres in the scene's axes, a local Euler triple
// per joint for rotation order XYZ (radians, unwrapped against the previous frame), face weights
// 0..1 and the two controller rigs' translations.
#pragma once

#include "plugin/skeleton_frame.h"
#include "sdk/api/KinolytSDK_DataRead.h"

namespace kinolyt::plugin {

struct ConversionSettings {
  double scale = 100.0;  // SDK metres to scene centimetres
  char upAxis = 'y';     // 'y' or 'z'
  int eulerOrder = 2;    // 2 with up axis 'y', 3 with up axis 'z'
};

// Euler order code that goes with a scene up axis.
constexpr int EulerOrderForUpAxis(char upAxis) { return upAxis == 'y' ? 2 : 3; }

// Converts `mocap` into `frame` (root, Euler angles, previous angles, blend, controllers). The face
// weights of `mocap` are scaled to 0..1 in place. The T-pose vectors of `frame` are not touched.
void ConvertFrame(MocapData& mocap, const ConversionSettings& settings, SkeletonFrame& frame);

}  // namespace kinolyt::plugin
