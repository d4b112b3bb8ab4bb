// The raw capture file (.qdat): a fixed header of tagged text fields with the performer's
// T-pose, then frame after frame the records of the recording's data source, all little-endian
// and stored scrambled (recording_keys.h).
//
//   header   11,892 bytes  MotionFileHeader
//   frame    the records of the data source, in this order, nothing between them:
//              1 body                          body
//              2 hands                         right hand, left hand
//              3 body and hands                body, right hand, left hand
//              4 hands and body                body, right hand, left hand
//              5 body, hands and face          body, right hand, left hand, face
//
// The file ends after the last complete record; a frame cut short ends the reading. Text fields
// hold NUL-terminated ASCII; a reader never looks past a field's end, NUL or not.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "sdk/files/recording_keys.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

static_assert(std::endian::native == std::endian::little, "the recording layout is little-endian");

struct DataSource {
  enum : int32_t {
    None = 0,
    Body = 1,
    Hands = 2,
    BodyHands = 3,
    HandsBody = 4,
    BodyHandsFace = 5,
  };
};

struct DataType {
  enum : int32_t {
    None = 0,
    Calculation = 1,
    Motion = 2,
  };
};

inline constexpr std::string_view kDataSourceTags[] = {
    "",  // 0: none
    "<DATASOURCE><RDS_Body>",
    "<DATASOURCE><RDS_Hands>",
    "<DATASOURCE><RDS_BodyHands>",
    "<DATASOURCE><RDS_HandsBody>",
    "<DATASOURCE><RDS_BodyHandsFace>",
};

inline constexpr std::string_view kDataTypeTags[] = {
    "",  // 0: none
    "<DATATYPE><RDT_Calculation>",
    "<DATATYPE><RDT_Motion>",
};

// The texts a new importer holds before its first import.
inline constexpr std::string_view kDefaultVersionText = "<VERSION><v1.0.0>";
inline constexpr std::string_view kDefaultHierarchyText = "<HIERARCHY>";
inline constexpr std::string_view kDefaultAxisText =
    "<AXIS><[WorldSpace:(North-West-Up:X-Y-Z)-(Right-Handed Coordinate System)]-"
    "[Initial:(Tpose)-(Face to West)]>";
inline constexpr std::string_view kDefaultSkeletonText =
    "<SKELETON><(TRANSLATION_XYZ_M)(QUATERNION_WXYZ)>\n";
inline constexpr std::string_view kDefaultMotionText = "<MOTION>";
inline constexpr std::string_view kDefaultTranslationText =
    "<MOTION_SKELETONNODESTRANSLATION><XYZ*1e3>";
inline constexpr std::string_view kDefaultMotionInfoText =
    "<MOTION_INFO><(FrameIndex_1byte)(BatteryPower*1e2)(Frequency_fps)(Quaternion_nb_WXYZ*1e4)"
    "(Raw_AWM_XYZ*1e3)(RootPosition_XYZ*1e3)(FaceBlendShapes_1byte)>";

struct MotionFileHeader {
  char version[64];
  char dataSource[64];
  char dataType[64];
  char hierarchy[64];
  char axis[256];
  char skeleton[10240];
  char motion[64];
  char translationTag[64];
  int32_t tposeBody[kBodyJointCount][3];   // millimetres, internal axes
  int32_t tposeRight[kHandJointCount][3];
  int32_t tposeLeft[kHandJointCount][3];
  char motionInfo[256];
};

inline constexpr int kRawSensorSlots = 5;

struct BodyRecord {
  uint8_t frameIndex;                          // 0..255, wraps
  uint8_t battery;                             // percent (not read)
  uint8_t frameRate;                           // frames per second
  uint8_t state[kBodyJointCount];
  int16_t rotation[kBodyJointCount][4];        // w, x, y, z  x 10,000
  uint8_t rawFlags[kBodyJointCount];           // 1: a sensor slot follows for this joint
  uint8_t reserved[3];
  int32_t raw[kRawSensorSlots][9];             // accel, rate, magnetometer x 1,000
  int32_t root[3];                             // millimetres, internal axes
  int32_t motionMode;
};

struct HandRecord {
  uint8_t frameIndex;
  uint8_t battery;
  uint8_t frameRate;
  uint8_t state[kHandJointCount];
  uint8_t reserved;
  int16_t rotation[kHandJointCount][4];        // w, x, y, z  x 10,000
  uint8_t rawFlags[kHandJointCount];           // not read
  int32_t raw[9];                              // not read
  int32_t reserved2[3];
};

struct FaceRecord {
  uint8_t frameIndex;                          // not read
  uint8_t battery;                             // not read
  uint8_t frameRate;                           // not read
  uint8_t flagA;                               // non-zero = set
  uint8_t flagB;
  uint8_t values[kFaceValueCount];             // 52 weights 0..100, then 26 further values
  uint8_t reserved;
  int16_t rotations[2][4];                     // two quaternions w, x, y, z  x 10,000
};

// The data source and data type named by a header field: the field's text (up to its first NUL
// or its end) must equal a tag exactly. 0 for any other text.
int32_t dataSourceOfField(const char (&field)[64]);
int32_t dataTypeOfField(const char (&field)[64]);

// The text of a field, up to its first NUL or its end.
template <size_t N>
std::string_view fieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return std::string_view(field, n);
}

// Copies a text into a field, NUL-filling the rest (cut to N - 1 bytes).
template <size_t N>
void setFieldText(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  for (size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : '\0';
}

// The header a new importer holds: the example texts, DATASOURCE and DATATYPE empty, a zero
// T-pose.
void setDefaultHeader(MotionFileHeader& header);

// Bytes of one frame's records for a data source; 0 for an unknown source.
size_t frameBytesOf(int32_t dataSource);

// ---- Layout ------------------------------------------------------------------------------------

static_assert(std::is_trivially_copyable_v<MotionFileHeader> && std::is_standard_layout_v<MotionFileHeader>);
static_assert(sizeof(MotionFileHeader) == kRecordingHeaderBytes);
static_assert(offsetof(MotionFileHeader, dataSource) == 64);
static_assert(offsetof(MotionFileHeader, dataType) == 128);
static_assert(offsetof(MotionFileHeader, hierarchy) == 192);
static_assert(offsetof(MotionFileHeader, axis) == 256);
static_assert(offsetof(MotionFileHeader, skeleton) == 512);
static_assert(offsetof(MotionFileHeader, motion) == 10752);
static_assert(offsetof(MotionFileHeader, translationTag) == 10816);
static_assert(offsetof(MotionFileHeader, tposeBody) == 10880);
static_assert(offsetof(MotionFileHeader, tposeRight) == 11156);
static_assert(offsetof(MotionFileHeader, tposeLeft) == 11396);
static_assert(offsetof(MotionFileHeader, motionInfo) == 11636);

static_assert(std::is_trivially_copyable_v<BodyRecord> && std::is_standard_layout_v<BodyRecord>);
static_assert(sizeof(BodyRecord) == kBodyRecordBytes);
static_assert(offsetof(BodyRecord, battery) == 1);
static_assert(offsetof(BodyRecord, frameRate) == 2);
static_assert(offsetof(BodyRecord, state) == 3);
static_assert(offsetof(BodyRecord, rotation) == 26);
static_assert(offsetof(BodyRecord, rawFlags) == 210);
static_assert(offsetof(BodyRecord, reserved) == 233);
static_assert(offsetof(BodyRecord, raw) == 236);
static_assert(offsetof(BodyRecord, root) == 416);
static_assert(offsetof(BodyRecord, motionMode) == 428);

static_assert(std::is_trivially_copyable_v<HandRecord> && std::is_standard_layout_v<HandRecord>);
static_assert(sizeof(HandRecord) == kHandRecordBytes);
static_assert(offsetof(HandRecord, frameRate) == 2);
static_assert(offsetof(HandRecord, state) == 3);
static_assert(offsetof(HandRecord, reserved) == 23);
static_assert(offsetof(HandRecord, rotation) == 24);
static_assert(offsetof(HandRecord, rawFlags) == 184);
static_assert(offsetof(HandRecord, raw) == 204);
static_assert(offsetof(HandRecord, reserved2) == 240);

static_assert(std::is_trivially_copyable_v<FaceRecord> && std::is_standard_layout_v<FaceRecord>);
static_assert(sizeof(FaceRecord) == kFaceRecordBytes);
static_assert(offsetof(FaceRecord, flagA) == 3);
static_assert(offsetof(FaceRecord, flagB) == 4);
static_assert(offsetof(FaceRecord, values) == 5);
static_assert(offsetof(FaceRecord, reserved) == 83);
static_assert(offsetof(FaceRecord, rotations) == 84);

}  // namespace kinolyt
