/*
 * Converts the solver's double-precision output records into the caller's float interface records,
 * and a caller's float T-pose into internal doubles. CallerConvention binds a coordinate type and
 * an axis code, and for each vector or quaternion it picks the internal-to-Y-up, internal-to-Z-up
 * or plain narrowing conversion. fillJointsAndFace applies it to the fields the single- and
 * multi-model records share. toMocapData and toMocapDataPlus zero the output before filling it, so
 * every field they do not set reads as 0.
 */
#include "sdk/stream/mocap_records.h"

#include <cstring>

#include "sdk/api/mocap_data_layout.h"
#include "sdk/motion/axis_conversion.h"
#include "sdk/motion/number_conversion.h"

namespace kinolyt {
namespace {

// Internal-to-caller conversion of one coordinate type and axis code.
struct CallerConvention {
  int coordinateType;
  int axisCode;

  void position(const double in[3], float out[3]) const {
    // The internal type and any unknown type share the narrowing branch, so both give the same
    // floats.
    if (coordinateType == CoordinateType::YUp) {
      posInternalToYUp(in, out, axisCode);
    } else if (coordinateType == CoordinateType::ZUp) {
      posInternalToZUp(in, out, axisCode);
    } else {
      doublesToFloats(out, in, 3);
    }
  }

  void quaternion(const double in[4], float out[4]) const {
    if (coordinateType == CoordinateType::YUp) {
      quatInternalToYUp(in, out, axisCode);
    } else if (coordinateType == CoordinateType::ZUp) {
      quatInternalToZUp(in, out, axisCode);
    } else {
      doublesToFloats(out, in, 4);
    }
  }

  template <size_t N>
  void positions(const double (&in)[N][3], float (&out)[N][3]) const {
    for (size_t j = 0; j < N; ++j) position(in[j], out[j]);
  }

  template <size_t N>
  void quaternions(const double (&in)[N][4], float (&out)[N][4]) const {
    for (size_t j = 0; j < N; ++j) quaternion(in[j], out[j]);
  }
};

// The joint groups, the face block and the gesture ids, which CalculatedFrame and
// CalculatedFramePlus, and MocapData and MocapDataPlus, hold under the same names.
template <class In, class Out>
void fillJointsAndFace(const In& in, Out& out, const CallerConvention& c) {
  // State arrays are copied byte for byte; only vectors and quaternions pass through the
  // conversion.
  std::memcpy(out.bodyState, in.bodyState, sizeof out.bodyState);
  c.positions(in.bodyPosition, out.bodyPosition);
  c.quaternions(in.bodyRotation, out.bodyQuat);
  // Angular velocity, acceleration and velocity go through the position conversion, so their axes
  // turn exactly as positions do.
  c.positions(in.bodyAngularVelocity, out.bodyAngularVelocity);
  c.positions(in.bodyAcceleration, out.bodyAcceleration);
  c.positions(in.bodyVelocity, out.bodyVelocity);

  std::memcpy(out.rightState, in.rightState, sizeof out.rightState);
  c.positions(in.rightPosition, out.rightPosition);
  c.quaternions(in.rightRotation, out.rightQuat);
  c.positions(in.rightAngularVelocity, out.rightAngularVelocity);
  c.positions(in.rightAcceleration, out.rightAcceleration);
  c.positions(in.rightVelocity, out.rightVelocity);

  std::memcpy(out.leftState, in.leftState, sizeof out.leftState);
  c.positions(in.leftPosition, out.leftPosition);
  c.quaternions(in.leftRotation, out.leftQuat);
  c.positions(in.leftAngularVelocity, out.leftAngularVelocity);
  c.positions(in.leftAcceleration, out.leftAcceleration);
  c.positions(in.leftVelocity, out.leftVelocity);

  out.faceFlagA = in.faceFlagA;
  out.faceFlagB = in.faceFlagB;
  // The face values are split at kFaceChannelCount: the first ones go to faceWeights and the
  // remaining kFaceValueCount - kFaceChannelCount to faceExtra.
  intsToFloats(out.faceWeights, in.faceValues, kFaceChannelCount);
  intsToFloats(out.faceExtra, in.faceValues + kFaceChannelCount, kFaceValueCount - kFaceChannelCount);
  // The two face quaternions are converted like every other quaternion of the record.
  c.quaternion(in.faceRotations, out.faceRotations);
  // The second face quaternion starts four values into the array.
  c.quaternion(in.faceRotations + 4, out.faceRotations + 4);
  out.leftGesture = in.leftGesture;
  out.rightGesture = in.rightGesture;
}

void fillPart(const PartTransform& in, MocapPartItem& out, const CallerConvention& c) {
  out.flag = in.flag;
  c.position(in.position, out.position);
  c.quaternion(in.rotation, out.quat);
}

// If either face array changes size, the build fails instead of the copies above overrunning it.
static_assert(sizeof(MocapData::faceWeights) / sizeof(float) == kFaceChannelCount);
static_assert(sizeof(MocapData::faceExtra) / sizeof(float) == kFaceValueCount - kFaceChannelCount);

}  // namespace

void toMocapData(const CalculatedFrame& frame, MocapData& out, int coordinateType, int axisCode) {
  const CallerConvention c{coordinateType, axisCode};
  std::memset(&out, 0, sizeof out);  // padding bytes included
  out.isUpdate = frame.isUpdate;
  out.frameIndex = frame.frameIndex;
  // The cast truncates toward zero: a rate of 59.94 becomes 59.
  out.frameRate = static_cast<int32_t>(frame.frameRate);
  out.motionMode = frame.mode;
  fillJointsAndFace(frame, out, c);
}

void toMocapDataPlus(const CalculatedFramePlus& frame, MocapDataPlus& out, int coordinateType, int axisCode) {
  const CallerConvention c{coordinateType, axisCode};
  clearMocapDataPlus(out);
  out.isUpdate = frame.isUpdate;
  out.modelId = frame.modelId;
  out.frameIndex = frame.frameIndex;
  out.frameRate = frame.frameRate;
  out.blockValue = frame.blockValue;
  out.motionMode = frame.mode;
  // The present flags are ordered body, right hand, left hand, face.
  out.present[0] = frame.bodyPresent;
  out.present[1] = frame.rightPresent;
  out.present[2] = frame.leftPresent;
  out.present[3] = frame.facePresent;
  fillJointsAndFace(frame, out, c);
  for (int e = 0; e < kExtraPointCount; ++e) out.extraPresent[e] = frame.extraFlags[e];
  c.positions(frame.extraPositions, out.extraPosition);
  c.quaternions(frame.extraRotations, out.extraQuat);
  fillPart(frame.bodyPart, out.bodyPart, c);
  fillPart(frame.rightPart, out.rightPart, c);
  fillPart(frame.leftPart, out.leftPart, c);
}

void clearMocapDataPlus(MocapDataPlus& record) { std::memset(&record, 0, sizeof record); }

bool convertUserTpose(int coordinateType, const float body[kBodyJointCount][3],
                      const float right[kHandJointCount][3], const float left[kHandJointCount][3],
                      double outBody[kBodyJointCount][3], double outRight[kHandJointCount][3],
                      double outLeft[kHandJointCount][3], int& axisCode) {
  // A null converter marks the internal type, whose values are only widened.
  void (*convert)(const float in[3], double out[3], int axisCode) = nullptr;
  // The Z-up axis code is the default, so the internal type reports it too; only Y up replaces it.
  int code = CoordinateType::kDefaultZUpAxisCode;
  switch (coordinateType) {
    case CoordinateType::Internal:
      break;
    case CoordinateType::YUp:
      convert = posYUpToInternal;
      code = CoordinateType::kDefaultYUpAxisCode;
      break;
    case CoordinateType::ZUp:
      convert = posZUpToInternal;
      break;
    default:
      // Returning here, before any loop runs, leaves every output array and axisCode untouched.
      return false;
  }
  auto one = [&](const float in[3], double out[3]) {
    if (convert != nullptr) {
      convert(in, out, code);
    } else {
      for (int k = 0; k < 3; ++k) out[k] = in[k];
    }
  };
  for (int j = 0; j < kBodyJointCount; ++j) one(body[j], outBody[j]);
  for (int j = 0; j < kHandJointCount; ++j) {
    one(right[j], outRight[j]);
    one(left[j], outLeft[j]);
  }
  // axisCode is written only after every joint has been converted.
  axisCode = code;
  return true;
}

}  // namespace kinolyt
