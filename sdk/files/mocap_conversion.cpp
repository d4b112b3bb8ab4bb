/*
 * Converts imported frames and T-poses between internal axes and a caller's Y-up or Z-up
 * convention. importedFrameToMocapData builds a Converter holding the position and quaternion
 * functions for the caller's type, or none, which copies, and runs convertGroup over the body and
 * both hands, since they share one layout. detectAndConvertUserTpose infers an axis code from the
 * right foot-to-toe direction and converts T-pose points into internal doubles.
 * tposePointsToCaller goes the other way with each convention's default code.
 */
#include "sdk/files/mocap_conversion.h"

#include <cmath>

#include "sdk/motion/axis_conversion.h"
#include "sdk/motion/number_conversion.h"

namespace kinolyt {
namespace {

using PosFn = void (*)(const float in[3], float out[3], int axisCode);
using QuatFn = void (*)(const float in[4], float out[4], int axisCode);

// Null function pointers mean internal axes are wanted: each method then copies its input
// unchanged.
struct Converter {
  PosFn pos = nullptr;
  QuatFn quat = nullptr;
  int axisCode = 0;

  void position(const float in[3], float out[3]) const {
    if (pos != nullptr) {
      pos(in, out, axisCode);
    } else {
      for (int c = 0; c < 3; ++c) out[c] = in[c];
    }
  }
  void rotation(const int16_t in[4], float out[4]) const {
    float q[4];
    // Stored components are ten-thousandths, so 7071 becomes 0.7071; the product is formed in
    // double and then narrowed to float.
    for (int c = 0; c < 4; ++c) q[c] = static_cast<float>(in[c] * 0.0001);
    if (quat != nullptr) {
      quat(q, out, axisCode);
    } else {
      for (int c = 0; c < 4; ++c) out[c] = q[c];
    }
  }
};

// J is deduced from the array bounds, so one loop serves the body and both hands; angular
// velocity, acceleration and velocity are vectors and use the position conversion, not the
// quaternion one.
template <size_t J>
void convertGroup(const Converter& cv, const uint8_t (&state)[J], const float (&pos)[J][3],
                  const int16_t (&rot)[J][4], const float (&angular)[J][3], const float (&acc)[J][3],
                  const float (&vel)[J][3], int32_t (&outState)[J], float (&outPos)[J][3],
                  float (&outRot)[J][4], float (&outAngular)[J][3], float (&outAcc)[J][3],
                  float (&outVel)[J][3]) {
  for (size_t j = 0; j < J; ++j) {
    outState[j] = state[j];
    cv.position(pos[j], outPos[j]);
    cv.rotation(rot[j], outRot[j]);
    cv.position(angular[j], outAngular[j]);
    cv.position(acc[j], outAcc[j]);
    cv.position(vel[j], outVel[j]);
  }
}

}  // namespace

void importedFrameToMocapData(const ImportedFrame& f, MocapData& out, int coordinateType, int axisCode) {
  Converter cv;
  cv.axisCode = axisCode;
  // Any other type leaves both pointers null, so values stay in internal axes and axisCode has no
  // effect.
  if (coordinateType == CoordinateType::YUp) {
    cv.pos = posInternalToYUpF;
    cv.quat = quatInternalToYUpF;
  } else if (coordinateType == CoordinateType::ZUp) {
    cv.pos = posInternalToZUpF;
    cv.quat = quatInternalToZUpF;
  }
  out.isUpdate = f.measured;
  out.frameIndex = f.serial;
  out.frameRate = f.frameRate;
  out.motionMode = f.motionMode;
  convertGroup(cv, f.bodyState, f.bodyPosition, f.bodyRotation, f.bodyAngularVelocity,
               f.bodyAcceleration, f.bodyVelocity, out.bodyState, out.bodyPosition, out.bodyQuat,
               out.bodyAngularVelocity, out.bodyAcceleration, out.bodyVelocity);
  convertGroup(cv, f.rightState, f.rightPosition, f.rightRotation, f.rightAngularVelocity,
               f.rightAcceleration, f.rightVelocity, out.rightState, out.rightPosition, out.rightQuat,
               out.rightAngularVelocity, out.rightAcceleration, out.rightVelocity);
  convertGroup(cv, f.leftState, f.leftPosition, f.leftRotation, f.leftAngularVelocity,
               f.leftAcceleration, f.leftVelocity, out.leftState, out.leftPosition, out.leftQuat,
               out.leftAngularVelocity, out.leftAcceleration, out.leftVelocity);
  out.faceFlagA = f.faceFlagA;
  out.faceFlagB = f.faceFlagB;
  // The first kFaceChannelCount bytes are the blend weights; the remaining bytes go to faceExtra.
  bytesToFloats(out.faceWeights, f.faceValues, kFaceChannelCount);
  bytesToFloats(out.faceExtra, f.faceValues + kFaceChannelCount, kFaceValueCount - kFaceChannelCount);
  for (int i = 0; i < kFaceRotationValueCount; ++i) {
    out.faceRotations[i] = static_cast<float>(f.faceRotations[i] * 0.0001);
  }
}

bool detectAndConvertUserTpose(int coordinateType, const float body[kBodyJointCount][3],
                               const float right[kHandJointCount][3], const float left[kHandJointCount][3],
                               double outBody[kBodyJointCount][3], double outRight[kHandJointCount][3],
                               double outLeft[kHandJointCount][3], int32_t& outAxisCode) {
  if (coordinateType != CoordinateType::Internal && coordinateType != CoordinateType::YUp &&
      coordinateType != CoordinateType::ZUp) {
    return false;
  }
  // Only the two horizontal components count: x and z for Y-up, x and y for Z-up. For Y-up with
  // toe minus foot = (0.02, -0.05, 0.15), |dz| wins and dz > 0, so the code is 4.
  const float* foot = body[BodyJoint::RightFoot];
  const float* toe = body[BodyJoint::RightToe];
  const float dx = toe[0] - foot[0];
  const float dy = toe[1] - foot[1];
  const float dz = toe[2] - foot[2];
  // Internal input keeps this default; the copy branch below ignores it, but it is still reported
  // through outAxisCode.
  int32_t code = CoordinateType::kDefaultZUpAxisCode;
  if (coordinateType == CoordinateType::YUp) {
    // A tie between the two components goes to the second axis.
    if (std::fabs(dx) > std::fabs(dz)) {
      code = toe[0] > foot[0] ? 0 : 1;
    } else {
      code = toe[2] > foot[2] ? 4 : 5;
    }
  } else if (coordinateType == CoordinateType::ZUp) {
    if (std::fabs(dx) > std::fabs(dy)) {
      code = toe[0] > foot[0] ? 0 : 1;
    } else {
      code = toe[1] > foot[1] ? 2 : 3;
    }
  }
  // The detected code is used here, so the points are read in the convention the caller's own
  // T-pose implies.
  auto convert = [&](const float (*in)[3], double (*out)[3], int count) {
    for (int j = 0; j < count; ++j) {
      if (coordinateType == CoordinateType::YUp) {
        posYUpToInternal(in[j], out[j], code);
      } else if (coordinateType == CoordinateType::ZUp) {
        posZUpToInternal(in[j], out[j], code);
      } else {
        for (int c = 0; c < 3; ++c) out[j][c] = in[j][c];
      }
    }
  };
  convert(body, outBody, kBodyJointCount);
  convert(right, outRight, kHandJointCount);
  convert(left, outLeft, kHandJointCount);
  outAxisCode = code;
  return true;
}

// Unlike detectAndConvertUserTpose, this uses each convention's default axis code rather than a
// detected one.
void tposePointsToCaller(int coordinateType, const double (*in)[3], float (*out)[3], int count) {
  for (int j = 0; j < count; ++j) {
    if (coordinateType == CoordinateType::YUp) {
      posInternalToYUp(in[j], out[j], CoordinateType::kDefaultYUpAxisCode);
    } else if (coordinateType == CoordinateType::ZUp) {
      posInternalToZUp(in[j], out[j], CoordinateType::kDefaultZUpAxisCode);
    } else {
      for (int c = 0; c < 3; ++c) out[j][c] = static_cast<float>(in[j][c]);
    }
  }
}

}  // namespace kinolyt
