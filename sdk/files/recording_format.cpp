/*
 * Turns header text fields into data source and data type codes, fills a fresh header with the
 * default texts, and gives each data source's frame size. Each tag table is indexed by its enum
 * value, so a lookup returns the index of the matching tag.
 */
#include "sdk/files/recording_format.h"

#include <cstring>

namespace kinolyt {

int32_t dataSourceOfField(const char (&field)[64]) {
  const std::string_view text = fieldText(field);
  // The loop starts past the empty tag at index 0, so an empty field yields None instead of
  // matching it.
  for (int32_t code = DataSource::Body; code <= DataSource::BodyHandsFace; ++code) {
    if (text == kDataSourceTags[code]) return code;
  }
  return DataSource::None;
}

int32_t dataTypeOfField(const char (&field)[64]) {
  const std::string_view text = fieldText(field);
  for (int32_t code = DataType::Calculation; code <= DataType::Motion; ++code) {
    if (text == kDataTypeTags[code]) return code;
  }
  return DataType::None;
}

void setDefaultHeader(MotionFileHeader& header) {
  std::memset(&header, 0, sizeof header);
  setFieldText(header.version, kDefaultVersionText);
  setFieldText(header.hierarchy, kDefaultHierarchyText);
  setFieldText(header.axis, kDefaultAxisText);
  setFieldText(header.skeleton, kDefaultSkeletonText);
  setFieldText(header.motion, kDefaultMotionText);
  setFieldText(header.translationTag, kDefaultTranslationText);
  setFieldText(header.motionInfo, kDefaultMotionInfoText);
}

// Body gives 432 bytes, Hands 504, BodyHands and HandsBody 936 (their records are stored in the
// same order), and BodyHandsFace 1036.
size_t frameBytesOf(int32_t dataSource) {
  switch (dataSource) {
    case DataSource::Body: return kBodyRecordBytes;
    case DataSource::Hands: return 2 * kHandRecordBytes;
    case DataSource::BodyHands:
    case DataSource::HandsBody: return kBodyRecordBytes + 2 * kHandRecordBytes;
    case DataSource::BodyHandsFace: return kBodyRecordBytes + 2 * kHandRecordBytes + kFaceRecordBytes;
    default: return 0;
  }
}

}  // namespace kinolyt
