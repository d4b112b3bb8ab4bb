// The four frame records that carry motion through the library:
//   MotionFrame          one decoded frame of a single performer (input of the motion solver)
//   ModelFrame           one model block of a multi-model packet (input of the multi-model path)
//   CalculatedFrame      the solver's output for a MotionFrame
//   CalculatedFramePlus  the solver's output for a ModelFrame
// They are plain data with a fixed byte layout (natural alignment of x86-64, no packing), hold no
// pointers and are copied whole with a byte copy. Lengths are metres, quaternions (w, x, y, z),
// positions and rotations in the internal frame (X north, Y west, Z up). Groups are stored body,
// right hand, left hand; the gesture ids alone are stored left, then right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "sdk/motion/joint_set.h"

namespace kinolyt {

// Transform of one part (body, right hand, left hand) of a model block.
struct PartTransform {
  uint8_t flag;         // 1 when set
  double position[3];
  double rotation[4];   // w, x, y, z
};

struct MotionFrame {
  uint8_t isUpdate;                                   // 1 when the frame carries new data
  int32_t frameIndex;                                 // sender's running number; -1 when cleared
  double battery;                                     // 1.0 = full
  double frameRate;                                   // frames per second
  int32_t mode;                                       // MotionMode of the frame
  double rootPosition[3];                             // Hips position as sent, metres
  int32_t bodyState[kBodyJointCount];
  double bodyRotation[kBodyJointCount][4];            // global rotation per body joint
  int32_t rightState[kHandJointCount];
  double rightRotation[kHandJointCount][4];
  int32_t leftState[kHandJointCount];
  double leftRotation[kHandJointCount][4];
  uint8_t faceFlagA;
  uint8_t faceFlagB;
  int32_t faceValues[kFaceValueCount];                // 52 channels, then 26 further values
  double faceRotations[kFaceRotationValueCount];      // two quaternions
  uint8_t rawFlags[kBodyJointCount];                  // 1 when raw readings are carried
  double rawReadings[kBodyJointCount][kRawReadingCount];  // accel, gyro, magnetometer triples
};

struct ModelFrame {
  uint8_t valid;                                      // 1 when the block carries data
  int32_t modelId;
  int32_t frameIndex;                                 // -1 when cleared
  int32_t frameRate;
  int32_t blockValue;                                 // passed through to the output unchanged
  uint8_t bodyPresent;
  uint8_t rightPresent;
  uint8_t leftPresent;
  uint8_t facePresent;
  int32_t mode;                                       // MotionMode
  int32_t floorClamp;                                 // 1 forbids lowering the body onto the floor
  int32_t bodyState[kBodyJointCount];
  double bodyTpose[kBodyJointCount][3];
  double bodyPosition[kBodyJointCount][3];            // element 0 is the root (Hips) position
  double bodyRotation[kBodyJointCount][4];
  uint8_t extraFlags[kExtraPointCount];
  double extraPositions[kExtraPointCount][3];
  double extraRotations[kExtraPointCount][4];
  PartTransform bodyPart;
  int32_t rightState[kHandJointCount];
  double rightTpose[kHandJointCount][3];
  double rightPosition[kHandJointCount][3];           // as sent; not read by the solver
  double rightRotation[kHandJointCount][4];
  PartTransform rightPart;
  int32_t rightGesture;
  int32_t leftState[kHandJointCount];
  double leftTpose[kHandJointCount][3];
  double leftPosition[kHandJointCount][3];            // as sent; not read by the solver
  double leftRotation[kHandJointCount][4];
  PartTransform leftPart;
  int32_t leftGesture;
  uint8_t faceFlagA;
  uint8_t faceFlagB;
  int32_t faceValues[kFaceValueCount];
  double faceRotations[kFaceRotationValueCount];
};

struct CalculatedFrame {
  uint8_t isUpdate;
  int32_t frameIndex;
  double battery;
  double frameRate;
  int32_t mode;                                       // the input's mode as received
  int32_t bodyState[kBodyJointCount];
  double bodyPosition[kBodyJointCount][3];            // solved joint positions
  double bodyRotation[kBodyJointCount][4];            // global rotations (copied from the input)
  double bodyAngularVelocity[kBodyJointCount][3];     // rad/s in the joint's own frame
  double bodyAcceleration[kBodyJointCount][3];        // m/s^2
  double bodyVelocity[kBodyJointCount][3];            // m/s
  int32_t rightState[kHandJointCount];
  double rightPosition[kHandJointCount][3];
  double rightRotation[kHandJointCount][4];
  double rightAngularVelocity[kHandJointCount][3];
  double rightAcceleration[kHandJointCount][3];
  double rightVelocity[kHandJointCount][3];
  int32_t leftState[kHandJointCount];
  double leftPosition[kHandJointCount][3];
  double leftRotation[kHandJointCount][4];
  double leftAngularVelocity[kHandJointCount][3];
  double leftAcceleration[kHandJointCount][3];
  double leftVelocity[kHandJointCount][3];
  uint8_t faceFlagA;
  uint8_t faceFlagB;
  int32_t faceValues[kFaceValueCount];
  double faceRotations[kFaceRotationValueCount];
  int32_t leftGesture;                                // written by the caller after classification
  int32_t rightGesture;
};

struct CalculatedFramePlus {
  uint8_t isUpdate;                                   // from the ModelFrame's valid flag
  int32_t modelId;
  int32_t frameIndex;
  int32_t frameRate;
  int32_t blockValue;
  int32_t mode;                                       // the input's mode as received
  uint8_t bodyPresent;
  uint8_t rightPresent;
  uint8_t leftPresent;
  uint8_t facePresent;
  int32_t bodyState[kBodyJointCount];
  double bodyPosition[kBodyJointCount][3];
  double bodyRotation[kBodyJointCount][4];
  double bodyAngularVelocity[kBodyJointCount][3];
  double bodyAcceleration[kBodyJointCount][3];
  double bodyVelocity[kBodyJointCount][3];
  int32_t rightState[kHandJointCount];
  double rightPosition[kHandJointCount][3];
  double rightRotation[kHandJointCount][4];
  double rightAngularVelocity[kHandJointCount][3];
  double rightAcceleration[kHandJointCount][3];
  double rightVelocity[kHandJointCount][3];
  int32_t leftState[kHandJointCount];
  double leftPosition[kHandJointCount][3];
  double leftRotation[kHandJointCount][4];
  double leftAngularVelocity[kHandJointCount][3];
  double leftAcceleration[kHandJointCount][3];
  double leftVelocity[kHandJointCount][3];
  uint8_t faceFlagA;
  uint8_t faceFlagB;
  int32_t faceValues[kFaceValueCount];
  double faceRotations[kFaceRotationValueCount];
  int32_t leftGesture;
  int32_t rightGesture;
  uint8_t extraFlags[kExtraPointCount];
  double extraPositions[kExtraPointCount][3];
  double extraRotations[kExtraPointCount][4];
  PartTransform bodyPart;
  PartTransform rightPart;
  PartTransform leftPart;
};

// Every field zero, except the frame index, which becomes -1. Rotations become all-zero
// quaternions, not the identity.
void clearMotionFrame(MotionFrame& frame);
// Every field zero, the frame index included.
void clearCalculatedFrame(CalculatedFrame& frame);
// Every field zero, except the frame index, which becomes -1.
void clearModelFrame(ModelFrame& frame);
// Every field zero.
void clearCalculatedFramePlus(CalculatedFramePlus& frame);

// ---- Layout ------------------------------------------------------------------------------------

static_assert(std::is_trivially_copyable_v<PartTransform> && std::is_standard_layout_v<PartTransform>);
static_assert(std::is_trivially_copyable_v<MotionFrame> && std::is_standard_layout_v<MotionFrame>);
static_assert(std::is_trivially_copyable_v<ModelFrame> && std::is_standard_layout_v<ModelFrame>);
static_assert(std::is_trivially_copyable_v<CalculatedFrame> &&
              std::is_standard_layout_v<CalculatedFrame>);
static_assert(std::is_trivially_copyable_v<CalculatedFramePlus> &&
              std::is_standard_layout_v<CalculatedFramePlus>);

static_assert(sizeof(PartTransform) == 64);
static_assert(offsetof(PartTransform, position) == 8);
static_assert(offsetof(PartTransform, rotation) == 32);

static_assert(sizeof(MotionFrame) == 4392);
static_assert(offsetof(MotionFrame, frameIndex) == 4);
static_assert(offsetof(MotionFrame, battery) == 8);
static_assert(offsetof(MotionFrame, frameRate) == 16);
static_assert(offsetof(MotionFrame, mode) == 24);
static_assert(offsetof(MotionFrame, rootPosition) == 32);
static_assert(offsetof(MotionFrame, bodyState) == 56);
static_assert(offsetof(MotionFrame, bodyRotation) == 152);
static_assert(offsetof(MotionFrame, rightState) == 888);
static_assert(offsetof(MotionFrame, rightRotation) == 968);
static_assert(offsetof(MotionFrame, leftState) == 1608);
static_assert(offsetof(MotionFrame, leftRotation) == 1688);
static_assert(offsetof(MotionFrame, faceFlagA) == 2328);
static_assert(offsetof(MotionFrame, faceFlagB) == 2329);
static_assert(offsetof(MotionFrame, faceValues) == 2332);
static_assert(offsetof(MotionFrame, faceRotations) == 2648);
static_assert(offsetof(MotionFrame, rawFlags) == 2712);
static_assert(offsetof(MotionFrame, rawReadings) == 2736);

static_assert(sizeof(ModelFrame) == 6088);
static_assert(offsetof(ModelFrame, modelId) == 4);
static_assert(offsetof(ModelFrame, frameIndex) == 8);
static_assert(offsetof(ModelFrame, frameRate) == 12);
static_assert(offsetof(ModelFrame, blockValue) == 16);
static_assert(offsetof(ModelFrame, bodyPresent) == 20);
static_assert(offsetof(ModelFrame, facePresent) == 23);
static_assert(offsetof(ModelFrame, mode) == 24);
static_assert(offsetof(ModelFrame, floorClamp) == 28);
static_assert(offsetof(ModelFrame, bodyState) == 32);
static_assert(offsetof(ModelFrame, bodyTpose) == 128);
static_assert(offsetof(ModelFrame, bodyPosition) == 680);
static_assert(offsetof(ModelFrame, bodyRotation) == 1232);
static_assert(offsetof(ModelFrame, extraFlags) == 1968);
static_assert(offsetof(ModelFrame, extraPositions) == 1976);
static_assert(offsetof(ModelFrame, extraRotations) == 2048);
static_assert(offsetof(ModelFrame, bodyPart) == 2144);
static_assert(offsetof(ModelFrame, rightState) == 2208);
static_assert(offsetof(ModelFrame, rightTpose) == 2288);
static_assert(offsetof(ModelFrame, rightPosition) == 2768);
static_assert(offsetof(ModelFrame, rightRotation) == 3248);
static_assert(offsetof(ModelFrame, rightPart) == 3888);
static_assert(offsetof(ModelFrame, rightGesture) == 3952);
static_assert(offsetof(ModelFrame, leftState) == 3956);
static_assert(offsetof(ModelFrame, leftTpose) == 4040);
static_assert(offsetof(ModelFrame, leftPosition) == 4520);
static_assert(offsetof(ModelFrame, leftRotation) == 5000);
static_assert(offsetof(ModelFrame, leftPart) == 5640);
static_assert(offsetof(ModelFrame, leftGesture) == 5704);
static_assert(offsetof(ModelFrame, faceFlagA) == 5708);
static_assert(offsetof(ModelFrame, faceFlagB) == 5709);
static_assert(offsetof(ModelFrame, faceValues) == 5712);
static_assert(offsetof(ModelFrame, faceRotations) == 6024);

static_assert(sizeof(CalculatedFrame) == 8736);
static_assert(offsetof(CalculatedFrame, frameIndex) == 4);
static_assert(offsetof(CalculatedFrame, battery) == 8);
static_assert(offsetof(CalculatedFrame, frameRate) == 16);
static_assert(offsetof(CalculatedFrame, mode) == 24);
static_assert(offsetof(CalculatedFrame, bodyState) == 28);
static_assert(offsetof(CalculatedFrame, bodyPosition) == 120);
static_assert(offsetof(CalculatedFrame, bodyRotation) == 672);
static_assert(offsetof(CalculatedFrame, bodyAngularVelocity) == 1408);
static_assert(offsetof(CalculatedFrame, bodyAcceleration) == 1960);
static_assert(offsetof(CalculatedFrame, bodyVelocity) == 2512);
static_assert(offsetof(CalculatedFrame, rightState) == 3064);
static_assert(offsetof(CalculatedFrame, rightPosition) == 3144);
static_assert(offsetof(CalculatedFrame, rightRotation) == 3624);
static_assert(offsetof(CalculatedFrame, rightAngularVelocity) == 4264);
static_assert(offsetof(CalculatedFrame, rightAcceleration) == 4744);
static_assert(offsetof(CalculatedFrame, rightVelocity) == 5224);
static_assert(offsetof(CalculatedFrame, leftState) == 5704);
static_assert(offsetof(CalculatedFrame, leftPosition) == 5784);
static_assert(offsetof(CalculatedFrame, leftRotation) == 6264);
static_assert(offsetof(CalculatedFrame, leftAngularVelocity) == 6904);
static_assert(offsetof(CalculatedFrame, leftAcceleration) == 7384);
static_assert(offsetof(CalculatedFrame, leftVelocity) == 7864);
static_assert(offsetof(CalculatedFrame, faceFlagA) == 8344);
static_assert(offsetof(CalculatedFrame, faceFlagB) == 8345);
static_assert(offsetof(CalculatedFrame, faceValues) == 8348);
static_assert(offsetof(CalculatedFrame, faceRotations) == 8664);
static_assert(offsetof(CalculatedFrame, leftGesture) == 8728);
static_assert(offsetof(CalculatedFrame, rightGesture) == 8732);

// The joint, face and gesture fields of CalculatedFramePlus sit at the same offsets as those of
// CalculatedFrame, so code that fills one from the other may copy the span whole.
static_assert(sizeof(CalculatedFramePlus) == 9104);
static_assert(offsetof(CalculatedFramePlus, modelId) == 4);
static_assert(offsetof(CalculatedFramePlus, frameIndex) == 8);
static_assert(offsetof(CalculatedFramePlus, frameRate) == 12);
static_assert(offsetof(CalculatedFramePlus, blockValue) == 16);
static_assert(offsetof(CalculatedFramePlus, mode) == 20);
static_assert(offsetof(CalculatedFramePlus, bodyPresent) == 24);
static_assert(offsetof(CalculatedFramePlus, facePresent) == 27);
static_assert(offsetof(CalculatedFramePlus, bodyState) == offsetof(CalculatedFrame, bodyState));
static_assert(offsetof(CalculatedFramePlus, bodyPosition) == offsetof(CalculatedFrame, bodyPosition));
static_assert(offsetof(CalculatedFramePlus, rightState) == offsetof(CalculatedFrame, rightState));
static_assert(offsetof(CalculatedFramePlus, leftState) == offsetof(CalculatedFrame, leftState));
static_assert(offsetof(CalculatedFramePlus, faceFlagA) == offsetof(CalculatedFrame, faceFlagA));
static_assert(offsetof(CalculatedFramePlus, faceValues) == offsetof(CalculatedFrame, faceValues));
static_assert(offsetof(CalculatedFramePlus, faceRotations) == offsetof(CalculatedFrame, faceRotations));
static_assert(offsetof(CalculatedFramePlus, leftGesture) == offsetof(CalculatedFrame, leftGesture));
static_assert(offsetof(CalculatedFramePlus, rightGesture) == offsetof(CalculatedFrame, rightGesture));
static_assert(offsetof(CalculatedFramePlus, extraFlags) == 8736);
static_assert(offsetof(CalculatedFramePlus, extraPositions) == 8744);
static_assert(offsetof(CalculatedFramePlus, extraRotations) == 8816);
static_assert(offsetof(CalculatedFramePlus, bodyPart) == 8912);
static_assert(offsetof(CalculatedFramePlus, rightPart) == 8976);
static_assert(offsetof(CalculatedFramePlus, leftPart) == 9040);

}  // namespace kinolyt
