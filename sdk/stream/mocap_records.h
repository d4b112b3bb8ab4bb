// The interface records of the live stream: filling MocapData and MocapDataPlus from the solver's
// output in the caller's coordinate convention, and taking a caller's T-pose into the internal
// convention. The byte layouts are checked in sdk/api/mocap_data_layout.h.
#pragma once

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/motion/frame_records.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

// Every field of `out` from `frame`: the frame rate truncated to an integer, the face values
// converted to floats (52 weights, then 26 further values), the gesture ids left, then right.
// Vectors and quaternions, the two face rotations included, are converted with the
// internal-to-caller conversion of `coordinateType` (1 Y up, 2 Z up) and `axisCode`; any other
// type narrows them unchanged.
void toMocapData(const CalculatedFrame& frame, MocapData& out, int coordinateType, int axisCode);

// The same for a model of a multi-model stream, with the model header, the present flags, the
// extra points and the three part items.
void toMocapDataPlus(const CalculatedFramePlus& frame, MocapDataPlus& out, int coordinateType, int axisCode);

// Sets every byte of `record` to 0.
void clearMocapDataPlus(MocapDataPlus& record);

// A caller's T-pose (metres, in coordinate type `coordinateType`) in the internal convention:
// type 1 converts from Y up and sets `axisCode` to 4, type 2 from Z up and sets it to 2, type 0
// widens the values unchanged and sets it to 2. Any other type returns false and writes nothing.
bool convertUserTpose(int coordinateType, const float body[kBodyJointCount][3],
                      const float right[kHandJointCount][3], const float left[kHandJointCount][3],
                      double outBody[kBodyJointCount][3], double outRight[kHandJointCount][3],
                      double outLeft[kHandJointCount][3], int& axisCode);

}  // namespace kinolyt
