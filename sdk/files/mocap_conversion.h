// Hands imported frames and T-poses to callers: ImportedFrame to the C interface's MocapData in a
// caller's convention, and the caller T-pose arrays (floats, metres, the caller's convention) to
// and from the internal doubles.
#pragma once

#include <cstdint>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/files/imported_frame.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

// Fills every field of `out` except the two gesture ids, which keep what the buffer holds.
// Coordinate type 1 converts with the Y-up forms of `axisCode`, type 2 with the Z-up forms; any
// other type copies the internal values.
void importedFrameToMocapData(const ImportedFrame& frame, MocapData& out, int coordinateType, int axisCode);

// The axis code of a caller's T-pose, from the direction RightFoot -> RightToe, and the three
// arrays in internal doubles. False, outputs untouched, for a type other than 0, 1 and 2.
bool detectAndConvertUserTpose(int coordinateType, const float body[kBodyJointCount][3],
                               const float right[kHandJointCount][3], const float left[kHandJointCount][3],
                               double outBody[kBodyJointCount][3], double outRight[kHandJointCount][3],
                               double outLeft[kHandJointCount][3], int32_t& outAxisCode);

// Internal T-pose points to a caller's convention with the convention's default axis code (Y-up 4,
// Z-up 2); any other type gives the internal values as floats.
void tposePointsToCaller(int coordinateType, const double (*in)[3], float (*out)[3], int count);

}  // namespace kinolyt
