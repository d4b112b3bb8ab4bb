// The capture simulator's own view of what a capture application sends: plain values in the
// units of the wire layout's documentation (metres, quaternions w, x, y, z, frames per second),
// independent of the SDK's records. The frame builders turn them into bytes.
#pragma once

#include <cstdint>

namespace kinolyt::sim {

inline constexpr int kBodyJoints = 23;
inline constexpr int kHandJoints = 20;
inline constexpr int kFaceWeights = 52;
inline constexpr int kFaceValues = 78;  // 52 weights and 26 further values

// T-pose joint positions, metres: 23 body joints, 20 right-hand and 20 left-hand joints.
struct SimTpose {
  double body[kBodyJoints][3] = {};
  double right[kHandJoints][3] = {};
  double left[kHandJoints][3] = {};
};

// A performer's pose: the root (Hips) position and global joint rotations.
struct SimPose {
  double root[3] = {};
  double body[kBodyJoints][4] = {};
  double right[kHandJoints][4] = {};
  double left[kHandJoints][4] = {};
};

// Raw inertial readings of one body joint.
struct SimRawReading {
  double acceleration[3] = {};  // m/s^2
  double angularRate[3] = {};   // rad/s
  double magnetic[3] = {};
};

// One frame of a single performer.
//   protocol 0: every field; face values are bytes 0..100 (weights) and 0..255 (further values).
//   protocol 1: update, frame index, frame rate, root, states (any byte), rotations, mode,
//               face flag A and the 52 face weights as wire bytes 0..255.
struct SingleFrame {
  uint8_t update = 1;
  int32_t frameIndex = 0;   // protocol 0 sends the low 8 bits
  double battery = 1.0;     // fraction; protocol 0 sends hundredths
  int32_t frameRate = 60;
  uint8_t mode = 1;
  double root[3] = {};
  uint8_t bodyState[kBodyJoints] = {};
  double body[kBodyJoints][4] = {};
  uint8_t rightState[kHandJoints] = {};
  double right[kHandJoints][4] = {};
  uint8_t leftState[kHandJoints] = {};
  double left[kHandJoints][4] = {};
  uint32_t rawMask = 0;     // bit j: body joint j carries raw readings (protocol 0)
  SimRawReading raw[kBodyJoints];
  uint8_t faceFlagA = 0;
  uint8_t faceFlagB = 0;
  uint8_t face[kFaceValues] = {};
  double faceRotations[8] = {1, 0, 0, 0, 1, 0, 0, 0};
};

struct SimPart {
  uint8_t flag = 0;
  double position[3] = {};
  double rotation[4] = {1, 0, 0, 0};
};

// One model block of a multi-model packet.
struct ModelBlock {
  uint8_t valid = 1;
  int32_t modelId = 0;
  int32_t frameIndex = 0;
  int32_t frameRate = 60;
  int32_t blockValue = 0;
  bool bodyPresent = true;
  bool rightPresent = true;
  bool leftPresent = true;
  bool facePresent = true;
  uint8_t mode = 1;
  int32_t floorClamp = 0;
  int32_t bodyState[kBodyJoints] = {};
  double bodyTpose[kBodyJoints][3] = {};
  double bodyPosition[kBodyJoints][3] = {};
  double bodyRotation[kBodyJoints][4] = {};
  uint8_t extraFlags[3] = {};
  double extraPositions[3][3] = {};
  double extraRotations[3][4] = {};
  SimPart bodyPart;
  int32_t rightState[kHandJoints] = {};
  double rightTpose[kHandJoints][3] = {};
  double rightPosition[kHandJoints][3] = {};
  double rightRotation[kHandJoints][4] = {};
  SimPart rightPart;
  int32_t rightGesture = 0;
  int32_t leftState[kHandJoints] = {};
  double leftTpose[kHandJoints][3] = {};
  double leftPosition[kHandJoints][3] = {};
  double leftRotation[kHandJoints][4] = {};
  SimPart leftPart;
  int32_t leftGesture = 0;
  uint8_t faceFlagA = 0;
  uint8_t faceFlagB = 0;
  int32_t faceValues[kFaceValues] = {};
  double faceRotations[8] = {1, 0, 0, 0, 1, 0, 0, 0};
};

}  // namespace kinolyt::sim
