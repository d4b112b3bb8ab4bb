/*
 * Converts frames between the stored raw records, the solver's MotionFrame input, its
 * CalculatedFrame output and the stored ImportedFrame, and makes up records for parts a data
 * source lacks. Fixed-point fields become doubles by fixed scales (quaternions x 0.0001,
 * millimetres x 0.001) and go back by the inverse scale through saturating truncation. Byte fields
 * take an integer's low byte, so out-of-range values wrap instead of clamping. Raw sensor readings
 * sit in up to five slots, packed in joint order for joints flagged 1, and both directions walk
 * the joints the same way.
 */
#include "sdk/files/record_conversion.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kinolyt {
namespace {

// NaN gives 0, and any other value is cut toward zero before clamping, so -1.7 gives -1. For
// int16_t, 40000.0 gives 32767 and -40000.0 gives -32768.
template <class T>
T truncateTo(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  if (t <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (t >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(t);
}

// The low byte of an integer, as a byte field stores it.
inline uint8_t lowByte(int32_t value) { return static_cast<uint8_t>(static_cast<uint32_t>(value) & 0xFFu); }
// Saturates first, then wraps: 300.9 gives 300, whose low byte is 44. 3e9 saturates to INT32_MAX,
// whose low byte is 255.
inline uint8_t lowByteOf(double value) { return lowByte(truncateToInt32(value)); }

// 0..100 pass through unchanged, 101..204 read as 100 and 205..255 read as 0. For example, 150
// gives 100 and 230 gives 0.
inline uint8_t faceValue(uint8_t v) {
  if (v <= 100) return v;
  return v <= 204 ? 100 : 0;
}

// A stored 10000 becomes 1.0, so an identity quaternion reads (1, 0, 0, 0).
template <size_t J>
void rotationsToDoubles(const int16_t (&in)[J][4], double (&out)[J][4]) {
  for (size_t j = 0; j < J; ++j)
    for (int c = 0; c < 4; ++c) out[j][c] = in[j][c] * 0.0001;
}

// 0.70712 gives 7071.2, which becomes 7071. Components beyond ±3.2767 saturate instead of
// wrapping.
template <size_t J>
void rotationsToShorts(const double (&in)[J][4], int16_t (&out)[J][4]) {
  for (size_t j = 0; j < J; ++j)
    for (int c = 0; c < 4; ++c) out[j][c] = truncateToInt16(in[j][c] * 10000.0);
}

// Narrowing to float drops precision beyond about seven significant digits.
template <size_t J>
void positionsToFloats(const double (&in)[J][3], float (&out)[J][3]) {
  for (size_t j = 0; j < J; ++j)
    for (int c = 0; c < 3; ++c) out[j][c] = static_cast<float>(in[j][c]);
}

}  // namespace

int32_t truncateToInt32(double value) { return truncateTo<int32_t>(value); }
int16_t truncateToInt16(double value) { return truncateTo<int16_t>(value); }

void importedFrameToMotionFrame(const ImportedFrame& in, MotionFrame& out) {
  out.isUpdate = in.measured;
  out.frameIndex = in.serial;
  out.battery = in.battery;
  out.frameRate = in.frameRate;
  out.mode = in.motionMode;
  // The stored body position is taken as is, without the millimetre scale that raw records need.
  for (int c = 0; c < 3; ++c) out.rootPosition[c] = in.bodyPosition[0][c];
  for (int j = 0; j < kBodyJointCount; ++j) out.bodyState[j] = in.bodyState[j];
  rotationsToDoubles(in.bodyRotation, out.bodyRotation);
  for (int j = 0; j < kHandJointCount; ++j) out.rightState[j] = in.rightState[j];
  rotationsToDoubles(in.rightRotation, out.rightRotation);
  for (int j = 0; j < kHandJointCount; ++j) out.leftState[j] = in.leftState[j];
  rotationsToDoubles(in.leftRotation, out.leftRotation);
  out.faceFlagA = in.faceFlagA;
  out.faceFlagB = in.faceFlagB;
  for (int i = 0; i < kFaceValueCount; ++i) out.faceValues[i] = faceValue(in.faceValues[i]);
  for (int i = 0; i < kFaceRotationValueCount; ++i) out.faceRotations[i] = in.faceRotations[i] * 0.0001;
}

// The battery is fixed at 1.0 because the record's battery byte is not read.
void recordsToMotionFrame(const BodyRecord& body, const HandRecord& right, const HandRecord& left,
                          const FaceRecord& face, MotionFrame& out) {
  out.isUpdate = 1;
  out.frameIndex = body.frameIndex;
  out.battery = 1.0;
  out.frameRate = body.frameRate;
  out.mode = body.motionMode;
  // Millimetres to metres: 1500 gives 1.5.
  for (int c = 0; c < 3; ++c) out.rootPosition[c] = body.root[c] * 0.001;
  for (int j = 0; j < kBodyJointCount; ++j) out.bodyState[j] = body.state[j];
  rotationsToDoubles(body.rotation, out.bodyRotation);
  for (int j = 0; j < kHandJointCount; ++j) out.rightState[j] = right.state[j];
  rotationsToDoubles(right.rotation, out.rightRotation);
  for (int j = 0; j < kHandJointCount; ++j) out.leftState[j] = left.state[j];
  rotationsToDoubles(left.rotation, out.leftRotation);
  // Any non-zero flag byte, such as 7, becomes 1.
  out.faceFlagA = face.flagA != 0 ? 1 : 0;
  out.faceFlagB = face.flagB != 0 ? 1 : 0;
  for (int i = 0; i < kFaceValueCount; ++i) out.faceValues[i] = faceValue(face.values[i]);
  // The two quaternions are laid out row after row, so rotations[1][2] lands in faceRotations[6].
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) out.faceRotations[r * 4 + c] = face.rotations[r][c] * 0.0001;
  // Slots are consumed only by joints flagged 1, in joint order. With joints 3 and 7 flagged,
  // joint 3 reads slot 0 and joint 7 reads slot 1. Unflagged joints, and flagged joints after the
  // fifth, get zeros but keep their flag.
  int slot = 0;
  for (int j = 0; j < kBodyJointCount; ++j) {
    out.rawFlags[j] = body.rawFlags[j];
    const bool carried = body.rawFlags[j] == 1 && slot < kRawSensorSlots;
    for (int k = 0; k < kRawReadingCount; ++k) {
      out.rawReadings[j][k] = carried ? body.raw[slot][k] * 0.001 : 0.0;
    }
    if (carried) ++slot;
  }
}

// A battery of 0.876 becomes 87.6 and is stored as 87 percent.
void calculatedFrameToImportedFrame(const CalculatedFrame& in, ImportedFrame& out) {
  out.battery = lowByteOf(in.battery * 100.0);
  out.frameRate = lowByteOf(in.frameRate);
  out.motionMode = lowByte(in.mode);
  for (int j = 0; j < kBodyJointCount; ++j) out.bodyState[j] = lowByte(in.bodyState[j]);
  positionsToFloats(in.bodyPosition, out.bodyPosition);
  rotationsToShorts(in.bodyRotation, out.bodyRotation);
  positionsToFloats(in.bodyAngularVelocity, out.bodyAngularVelocity);
  positionsToFloats(in.bodyAcceleration, out.bodyAcceleration);
  positionsToFloats(in.bodyVelocity, out.bodyVelocity);
  for (int j = 0; j < kHandJointCount; ++j) out.rightState[j] = lowByte(in.rightState[j]);
  positionsToFloats(in.rightPosition, out.rightPosition);
  rotationsToShorts(in.rightRotation, out.rightRotation);
  positionsToFloats(in.rightAngularVelocity, out.rightAngularVelocity);
  positionsToFloats(in.rightAcceleration, out.rightAcceleration);
  positionsToFloats(in.rightVelocity, out.rightVelocity);
  for (int j = 0; j < kHandJointCount; ++j) out.leftState[j] = lowByte(in.leftState[j]);
  positionsToFloats(in.leftPosition, out.leftPosition);
  rotationsToShorts(in.leftRotation, out.leftRotation);
  positionsToFloats(in.leftAngularVelocity, out.leftAngularVelocity);
  positionsToFloats(in.leftAcceleration, out.leftAcceleration);
  positionsToFloats(in.leftVelocity, out.leftVelocity);
  out.faceFlagA = in.faceFlagA;
  out.faceFlagB = in.faceFlagB;
  for (int i = 0; i < kFaceValueCount; ++i) out.faceValues[i] = lowByte(in.faceValues[i]);
  for (int i = 0; i < kFaceRotationValueCount; ++i) {
    // Face quaternions saturate the same way as joint rotations.
    out.faceRotations[i] = truncateToInt16(in.faceRotations[i] * 10000.0);
  }
}

void motionFrameToBodyRecord(const MotionFrame& in, BodyRecord& out) {
  // Zeroing first leaves reserved bytes and unused raw slots at 0.
  std::memset(&out, 0, sizeof out);
  // Frame index 300 wraps to 44.
  out.frameIndex = lowByte(in.frameIndex);
  out.battery = 100;
  out.frameRate = lowByteOf(in.frameRate);
  for (int j = 0; j < kBodyJointCount; ++j) out.state[j] = lowByte(in.bodyState[j]);
  rotationsToShorts(in.bodyRotation, out.rotation);
  int slot = 0;
  for (int j = 0; j < kBodyJointCount; ++j) {
    out.rawFlags[j] = in.rawFlags[j];
    // Uses the same packing as recordsToMotionFrame, so converting there and back keeps each
    // joint's readings with its joint.
    if (in.rawFlags[j] == 1 && slot < kRawSensorSlots) {
      for (int k = 0; k < kRawReadingCount; ++k) out.raw[slot][k] = truncateToInt32(in.rawReadings[j][k] * 1000.0);
      ++slot;
    }
  }
  // Metres to millimetres: 1.2345 gives 1234.5, which becomes 1234.
  for (int c = 0; c < 3; ++c) out.root[c] = truncateToInt32(in.rootPosition[c] * 1000.0);
  out.motionMode = in.mode;
}

void motionFrameToHandRecord(const MotionFrame& in, HandSide side, HandRecord& out) {
  // Raw flags and readings stay zero, since hand records carry none from the frame.
  std::memset(&out, 0, sizeof out);
  out.frameIndex = lowByte(in.frameIndex);
  out.battery = 100;
  out.frameRate = lowByteOf(in.frameRate);
  const bool right = side == HandSide::Right;
  for (int j = 0; j < kHandJointCount; ++j) out.state[j] = lowByte(right ? in.rightState[j] : in.leftState[j]);
  rotationsToShorts(right ? in.rightRotation : in.leftRotation, out.rotation);
}

// Face flags, values and rotations all stay zero.
void makeFaceRecord(uint8_t frameIndex, uint8_t frameRate, FaceRecord& out) {
  std::memset(&out, 0, sizeof out);
  out.frameIndex = frameIndex;
  out.battery = 100;
  out.frameRate = frameRate;
}

void makeHandRecordFromBody(const BodyRecord& body, HandSide side, HandRecord& out) {
  std::memset(&out, 0, sizeof out);
  out.frameIndex = body.frameIndex;
  out.battery = 100;
  out.frameRate = body.frameRate;
  const int joint = side == HandSide::Right ? kRightHandBodyJoint : kLeftHandBodyJoint;
  // Every hand joint gets the same quaternion, the one on the body's hand joint. Only hand joint 0
  // takes that joint's state; the others stay 0.
  for (int j = 0; j < kHandJointCount; ++j) std::memcpy(out.rotation[j], body.rotation[joint], sizeof out.rotation[j]);
  out.state[0] = body.state[joint];
}

void makeBodyRecordFromHand(const HandRecord& right, const double hips[3], BodyRecord& out) {
  std::memset(&out, 0, sizeof out);
  out.frameIndex = right.frameIndex;
  out.battery = 100;
  out.frameRate = right.frameRate;
  // Component w = 10000 reads back as 1.0, and x, y and z stay 0, giving identity rotations.
  for (int j = 0; j < kBodyJointCount; ++j) out.rotation[j][0] = 10000;
  for (int c = 0; c < 3; ++c) out.root[c] = truncateToInt32(1000.0 * hips[c]);
}

}  // namespace kinolyt
