// The raw capture file as the recording writer builds it from the file layout, read back by the
// SDK's reader: header tags, records, the frame-rate estimate, the reader's progress and the gap
// rule.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>

#include "sdk/files/record_conversion.h"
#include "sdk/files/recording_format.h"
#include "sdk/files/recording_reader.h"
#include "sdk/files/take_compute.h"
#include "tests/files/import_test_support.h"

namespace kinolyt {
namespace {

namespace rec = kinolyt::recording;

// Copies the bytes into a string so the reader functions can read a built recording from memory,
// in binary mode so that no byte is translated.
std::istringstream streamOf(const rec::Bytes& bytes) {
  return std::istringstream(std::string(bytes.begin(), bytes.end()), std::ios::binary);
}

// Converts the shared test performer's T-pose into the take form that the writer stores in the
// header.
rec::TakeTpose sampleTpose() { return rec::takeTpose(test::performerTpose()); }

// The keystreams are part of the file format: recordings made with them must stay readable, and
// the recording writer shares them with the reader, so a change would pass every round trip
// unseen. Their first bytes and an FNV-1a digest of each, computed once outside this code base.
struct KeystreamCase {
  const char* kind;
  const uint8_t* bytes;
  size_t size;
  // first holds the expected leading eight bytes and digest the expected FNV-1a value over all
  // size bytes of the keystream.
  uint8_t first[8];
  uint32_t digest;
};

// 32-bit FNV-1a: start from the offset basis, then for each byte XOR it in and multiply by the FNV
// prime, with uint32_t arithmetic wrapping modulo 2^32. An empty input returns the offset basis
// unchanged.
uint32_t fnv1a(const uint8_t* bytes, size_t size) {
  uint32_t h = 0x811C9DC5u;
  for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 0x01000193u;
  return h;
}

TEST(RecordingKeys, TheKeystreamsAreTheOnesRecordingsWereMadeWith) {
  const KeystreamCase cases[] = {
      {"header", kHeaderKeystream.data(), kHeaderKeystream.size(),
       {0x57, 0xF4, 0xB6, 0x65, 0xA3, 0x6E, 0xF2, 0x08}, 0x8AEF6742u},
      {"body", kBodyKeystream.data(), kBodyKeystream.size(),
       {0x5A, 0xB1, 0xD8, 0x74, 0x27, 0x16, 0x33, 0xD8}, 0x38FE5398u},
      {"hand", kHandKeystream.data(), kHandKeystream.size(),
       {0xFC, 0x91, 0x49, 0xA7, 0x33, 0x1E, 0x71, 0xAC}, 0xDCE7139Eu},
      {"face", kFaceKeystream.data(), kFaceKeystream.size(),
       {0x23, 0xA8, 0xF8, 0x09, 0xB0, 0x84, 0x9A, 0xE7}, 0xE81906AAu},
  };
  // Expected lengths in the same order as cases. ASSERT ends the whole test on a mismatch, so the
  // byte and digest checks never run on a keystream of unexpected length.
  const size_t sizes[] = {11892, 432, 252, 100};
  for (size_t k = 0; k < std::size(cases); ++k) {
    const KeystreamCase& c = cases[k];
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(c.size, sizes[k]);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(c.bytes[i], c.first[i]) << "byte " << i;
    EXPECT_EQ(fnv1a(c.bytes, c.size), c.digest);
  }
}

// One header case: the two tag texts to write, the result the reader should give, and the source
// and type codes it should report.
struct HeaderCase {
  std::string dataSource;
  std::string dataType;
  HeaderResult result;
  int32_t source;
  int32_t type;
};

TEST(RecordingHeader, TagsAreMatchedWholeAndWithinTheirField) {
  const std::string body = "<DATASOURCE><RDS_Body>";
  const std::string calc = "<DATATYPE><RDT_Calculation>";
  // Fills the whole 64-byte field with no terminator, so the reader must bound the text by the
  // field length. The trailing x's make it differ from the body tag, so it is refused.
  std::string fullField = body + std::string(64 - body.size(), 'x');  // 64 bytes, no NUL
  // Source codes 1 to 5 are Body, Hands, BodyHands, HandsBody and BodyHandsFace, and type 1 is
  // Calculation and 2 is Motion. Matching is case-sensitive and whole: a trailing space, a cut tag
  // or extra characters are refused. A bad source still reports the type, while a bad type reports
  // 0 for both.
  const HeaderCase cases[] = {
      {body, calc, HeaderResult::kOk, 1, 1},
      {"<DATASOURCE><RDS_Hands>", "<DATATYPE><RDT_Motion>", HeaderResult::kOk, 2, 2},
      {"<DATASOURCE><RDS_BodyHands>", calc, HeaderResult::kOk, 3, 1},
      {"<DATASOURCE><RDS_HandsBody>", calc, HeaderResult::kOk, 4, 1},
      {"<DATASOURCE><RDS_BodyHandsFace>", calc, HeaderResult::kOk, 5, 1},
      {"<DATASOURCE><RDS_RightHand>", calc, HeaderResult::kBadDataSource, 0, 1},
      {"<DATASOURCE><RDS_LeftHand>", calc, HeaderResult::kBadDataSource, 0, 1},
      {"<datasource><rds_body>", calc, HeaderResult::kBadDataSource, 0, 1},
      {body + " ", calc, HeaderResult::kBadDataSource, 0, 1},
      {"<DATASOURCE><RDS_Bod", calc, HeaderResult::kBadDataSource, 0, 1},
      {fullField, calc, HeaderResult::kBadDataSource, 0, 1},
      {body, "<DATATYPE><RDT_Other>", HeaderResult::kBadDataType, 0, 0},
      {body, "<DATATYPE><RDT_Calculation>x", HeaderResult::kBadDataType, 0, 0},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.dataSource + " / " + c.dataType);
    // The texts in options replace what Source::Body would write, so the codes the reader reports
    // come only from the case's texts.
    rec::HeaderOptions options;
    options.dataSourceText = c.dataSource;
    options.dataTypeText = c.dataType;
    auto in = streamOf(rec::headerBytes(rec::Source::Body, sampleTpose(), options));
    MotionFileHeader header;
    // Starting at -1 shows that the reader writes both codes even when it refuses the header.
    int32_t type = -1, source = -1;
    EXPECT_EQ(readRecordingHeader(in, header, type, source), c.result);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(type, c.type);
  }
}

// fieldText ends at the first NUL, or at the 64th byte when there is none.
TEST(RecordingHeader, FieldTextStopsAtTheFieldsEnd) {
  char field[64];
  std::memset(field, 'A', sizeof field);
  EXPECT_EQ(fieldText(field).size(), 64u);
  field[10] = '\0';
  EXPECT_EQ(fieldText(field).size(), 10u);
}

TEST(RecordingHeader, WriterAndReaderAgreeOnTextsAndTpose) {
  auto in = streamOf(rec::headerBytes(rec::Source::BodyHandsFace, sampleTpose()));
  MotionFileHeader header;
  int32_t type = 0, source = 0;
  ASSERT_EQ(readRecordingHeader(in, header, type, source), HeaderResult::kOk);
  EXPECT_EQ(fieldText(header.version), kDefaultVersionText);
  EXPECT_EQ(fieldText(header.axis), kDefaultAxisText);
  EXPECT_EQ(fieldText(header.skeleton), kDefaultSkeletonText);
  EXPECT_EQ(fieldText(header.translationTag), kDefaultTranslationText);
  EXPECT_EQ(fieldText(header.motionInfo), kDefaultMotionInfoText);
  const performer::Tpose& t = test::performerTpose();
  // T-pose coordinates are stored as integers in thousandths, rounded to the nearest: 0.9123456
  // becomes lround(912.3456) = 912.
  for (int j = 0; j < kBodyJointCount; ++j)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(header.tposeBody[j][c], std::lround(t.body[j][c] * 1000.0));
  for (int j = 0; j < kHandJointCount; ++j) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(header.tposeRight[j][c], std::lround(t.right[j][c] * 1000.0));
      EXPECT_EQ(header.tposeLeft[j][c], std::lround(t.left[j][c] * 1000.0));
    }
  }
}

TEST(RecordingHeader, AShortHeaderIsRefused) {
  rec::Bytes bytes = rec::headerBytes(rec::Source::Body, sampleTpose());
  // Dropping one byte leaves the header incomplete, and the reader then reports kShort with both
  // codes zeroed.
  bytes.pop_back();
  auto in = streamOf(bytes);
  MotionFileHeader header;
  int32_t type = -1, source = -1;
  EXPECT_EQ(readRecordingHeader(in, header, type, source), HeaderResult::kShort);
  EXPECT_EQ(source, 0);
  EXPECT_EQ(type, 0);
}

// Reads the frames behind a header into records.
RawRecords readFrames(rec::Source source, const std::vector<rec::TakeFrame>& frames, size_t dropBytes = 0) {
  rec::Bytes bytes = rec::buildRecording(source, sampleTpose(), frames);
  // Cuts dropBytes from the end, so the last frame's tail is missing. dropBytes must not exceed
  // the recording's size.
  bytes.resize(bytes.size() - dropBytes);
  auto in = streamOf(bytes);
  MotionFileHeader header;
  // code receives the source code from the header, and the frame reader uses it to decide which
  // records each frame holds.
  int32_t type = 0, code = 0;
  EXPECT_EQ(readRecordingHeader(in, header, type, code), HeaderResult::kOk);
  RawRecords records;
  // A running flag of 1 lets the reader go on to the end of the stream.
  std::atomic<uint8_t> running{1};
  readRecordingFrames(in, code, records, running, nullptr);
  return records;
}

TEST(RecordingRecords, BodyHandAndFaceFieldsReadBackAsWritten) {
  rec::TakeFrame f;
  f.frameIndex = 201;
  f.frameRate = 72;
  f.handFrameRate = 50;
  f.motionMode = 3;
  // The root is kept to three decimals with rounding: 1.2344 reads back as 1.234 and 0.9876 as
  // 0.988.
  f.root[0] = 1.2344;
  f.root[1] = -0.5;
  f.root[2] = 0.9876;
  for (int j = 0; j < 23; ++j) {
    f.bodyState[j] = static_cast<uint8_t>(j + 1);
    const double q[4] = {0.5, -0.5, 0.5, -0.5};
    for (int c = 0; c < 4; ++c) f.body[j][c] = q[c] * (1.0 - 0.001 * j);
  }
  for (int j = 0; j < 20; ++j) {
    f.rightState[j] = static_cast<uint8_t>(100 + j);
    f.leftState[j] = static_cast<uint8_t>(200 + j);
    for (int c = 0; c < 4; ++c) {
      f.right[j][c] = 0.01 * (j + 1) * (c + 1);
      f.left[j][c] = -0.01 * (j + 1) * (c + 1);
    }
  }
  // Six joints flagged 1 and one flagged 2: the first five flagged 1 carry readings.
  const int flagged[] = {0, 2, 3, 5, 7, 9};
  for (int j : flagged) {
    f.rawFlags[j] = 1;
    // The extra 0.0004 lies below a thousandth, so truncation drops it: for joint 2 and value 3,
    // 2.3004 gives trunc(2300.4) * 0.001 = 2.3.
    for (int k = 0; k < 9; ++k) f.raw[j][k] = j + 0.1 * k + 0.0004;
  }
  // Joint 1 keeps its flag of 2 but, like the sixth joint flagged 1 (joint 9), reads back with
  // all-zero readings.
  f.rawFlags[1] = 2;
  for (int k = 0; k < 9; ++k) f.raw[1][k] = 5.0;
  // A flag of 7 reads back as 1.
  f.faceFlagA = 7;
  f.faceFlagB = 0;
  for (int i = 0; i < 78; ++i) f.face[i] = static_cast<uint8_t>(i);
  // The first six face bytes read back as 100, 0, 100, 100, 100 and 0, and every byte from index 6
  // on keeps its index value.
  f.face[0] = 150;
  f.face[1] = 205;
  f.face[2] = 100;
  f.face[3] = 101;
  f.face[4] = 204;
  f.face[5] = 255;
  // Read back to four decimals as 0.7071. faceRotations[0] reads back as 1.0.
  f.faceRotations[1] = 0.70710678;

  const RawRecords r = readFrames(rec::Source::BodyHandsFace, {f});
  ASSERT_EQ(r.body.size(), 1u);
  ASSERT_EQ(r.face.size(), 1u);
  MotionFrame m;
  // Joins the first body, right, left and face records into one motion frame.
  recordsToMotionFrame(r.body[0], r.right[0], r.left[0], r.face[0], m);

  EXPECT_EQ(m.isUpdate, 1);
  EXPECT_EQ(m.frameIndex, 201);
  EXPECT_EQ(m.frameRate, 72.0);
  // The battery reads as 1.0 even though the frame never sets it.
  EXPECT_EQ(m.battery, 1.0);
  EXPECT_EQ(m.mode, 3);
  EXPECT_DOUBLE_EQ(m.rootPosition[0], 1.234);
  EXPECT_DOUBLE_EQ(m.rootPosition[1], -0.5);
  EXPECT_DOUBLE_EQ(m.rootPosition[2], 0.988);
  for (int j = 0; j < 23; ++j) {
    EXPECT_EQ(m.bodyState[j], j + 1);
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.bodyRotation[j][c], test::storedQuat(f.body[j][c]), 1e-12);
  }
  for (int j = 0; j < 20; ++j) {
    EXPECT_EQ(m.rightState[j], 100 + j);
    EXPECT_EQ(m.leftState[j], 200 + j);
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(m.rightRotation[j][c], test::storedQuat(f.right[j][c]), 1e-12);
      EXPECT_NEAR(m.leftRotation[j][c], test::storedQuat(f.left[j][c]), 1e-12);
    }
  }
  // The hand record keeps its own rate of 50, apart from the body's 72.
  EXPECT_EQ(r.right[0].frameRate, 50);
  for (int j = 0; j < 23; ++j) {
    const bool carries = j == 0 || j == 2 || j == 3 || j == 5 || j == 7;
    EXPECT_EQ(m.rawFlags[j], f.rawFlags[j]);
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR(m.rawReadings[j][k], carries ? std::trunc(f.raw[j][k] * 1000.0) * 0.001 : 0.0, 1e-12)
          << "joint " << j << " value " << k;
    }
  }
  EXPECT_EQ(m.faceFlagA, 1);
  EXPECT_EQ(m.faceFlagB, 0);
  const int expectedFace[6] = {100, 0, 100, 100, 100, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.faceValues[i], expectedFace[i]) << "face byte " << i;
  for (int i = 6; i < 78; ++i) EXPECT_EQ(m.faceValues[i], i);
  EXPECT_NEAR(m.faceRotations[0], 1.0, 1e-12);
  EXPECT_NEAR(m.faceRotations[1], 0.7071, 1e-12);
}

TEST(RecordingRecords, EachSourceReadsItsOwnRecordsAndAFrameCutShortEndsTheReading) {
  const std::vector<rec::TakeFrame> frames = test::walkFrames(4);
  struct Case {
    rec::Source source;
    size_t body, hands, face;
  };
  // For the hand sources, right and left each get one record per frame.
  const Case cases[] = {{rec::Source::Body, 4, 0, 0},
                        {rec::Source::Hands, 0, 4, 0},
                        {rec::Source::BodyHands, 4, 4, 0},
                        {rec::Source::HandsBody, 4, 4, 0},
                        {rec::Source::BodyHandsFace, 4, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.source));
    const RawRecords r = readFrames(c.source, frames);
    EXPECT_EQ(r.body.size(), c.body);
    EXPECT_EQ(r.right.size(), c.hands);
    EXPECT_EQ(r.left.size(), c.hands);
    EXPECT_EQ(r.face.size(), c.face);
    // One byte short: the last frame's last record is lost, the records before it stay.
    const RawRecords cut = readFrames(c.source, frames, 1);
    EXPECT_EQ(cut.body.size() + cut.right.size() + cut.left.size() + cut.face.size(),
              c.body + 2 * c.hands + c.face - 1);
    // Only the three whole frames count once the fourth is cut short.
    EXPECT_EQ(takeFrameCount(cut, static_cast<int32_t>(c.source)), 3u);
  }
}

TEST(RecordingReader, ProgressWhileReading) {
  float p = 0.0f;
  // The first four calls each add 0.01, and the fifth leaves the value at 0.04.
  const float expected[] = {0.01f, 0.02f, 0.03f, 0.04f, 0.04f};
  for (int m = 1; m <= 5; ++m) {
    p = readerProgress(p, m);
    EXPECT_FLOAT_EQ(p, expected[m - 1]) << "after " << m << " frames";
  }
  for (int m = 6; m <= 10000; ++m) p = readerProgress(p, m);
  EXPECT_NEAR(p, 0.35, 1e-6);  // int(10000 / 20000 * 70) * 0.01
  // Even a huge frame count keeps the reader's share of the progress below 0.70.
  EXPECT_LT(readerProgress(p, 1000000000), 0.70f);
}

TEST(RecordingReader, FrameTimeFromTheFirstThousandFrames) {
  struct Case {
    int64_t frames;
    double sum;
    double frameTime;
  };
  // The frame time is the frame count over the rate sum, which is one over the mean rate. 3 frames
  // summing to 150 give a mean of 50 and 3 / 150 = 0.02. With no frames it is 0, and with a zero
  // sum it falls back to 1/60.
  const Case cases[] = {
      {0, 0.0, 0.0},             // no frames
      {5, 0.0, 1.0 / 60.0},      // every frame rate 0: one sixtieth per frame, not 5/60
      {1000, 60000.0, 1.0 / 60.0},
      {3, 150.0, 0.02},
  };
  for (const Case& c : cases) {
    ReadCounters counters;
    counters.rateFrames = c.frames;
    counters.rateSum = c.sum;
    EXPECT_DOUBLE_EQ(frameTimeOf(counters), c.frameTime);
  }
}

TEST(RecordingReader, OnlyTheFirstThousandFramesCount) {
  std::vector<rec::TakeFrame> frames(1500);
  for (size_t i = 0; i < frames.size(); ++i) {
    // The index is a byte and wraps every 256, so consecutive frames stay one apart modulo 256.
    frames[i].frameIndex = static_cast<uint8_t>(i);
    frames[i].frameRate = i < 1000 ? 60 : 30;
  }
  rec::Bytes bytes = rec::buildRecording(rec::Source::Body, sampleTpose(), frames);
  auto in = streamOf(bytes);
  MotionFileHeader header;
  int32_t type = 0, source = 0;
  ASSERT_EQ(readRecordingHeader(in, header, type, source), HeaderResult::kOk);
  RawRecords records;
  std::atomic<uint8_t> running{1};
  const ReadCounters counters = readRecordingFrames(in, source, records, running, nullptr);
  // One pass more than the 1500 frames is counted.
  EXPECT_EQ(counters.passes, 1501);
  EXPECT_EQ(counters.rateFrames, 1000);
  // Only the first 1000 frames, all at 60, enter the estimate: 1000 / 60000 = 1/60, and the 30 fps
  // tail does not change it.
  EXPECT_DOUBLE_EQ(frameTimeOf(counters), 1000.0 / 60000.0);
}

TEST(GapRule, CopiesToInsertBetweenFrameIndexes) {
  struct Case {
    int previous, current, copies;
  };
  // With step d = (current - previous) mod 256, the copies are d - 1 for d from 1 to 60, capped at
  // 59 up to d = 127, and 0 for d = 0 or d >= 128. For example, 250 -> 5 is d = 11 and gives 10,
  // and 200 -> 5 is d = 61 and gives 59.
  const Case cases[] = {{10, 11, 0}, {10, 14, 3},  {0, 11, 10},  {0, 60, 59}, {0, 61, 59},
                        {0, 127, 59}, {0, 128, 0}, {0, 129, 0},  {5, 5, 0},   {10, 210, 0},
                        {255, 0, 0},  {250, 5, 10}, {200, 5, 59}};
  for (const Case& c : cases) {
    EXPECT_EQ(missingFramesBetween(static_cast<uint8_t>(c.previous), static_cast<uint8_t>(c.current)), c.copies)
        << c.previous << " -> " << c.current;
  }
}

TEST(RecordConversion, IntegersSaturateAndTruncateTowardZero) {
  // Conversion truncates toward zero, clamps to the type's range, and turns NaN into 0.
  EXPECT_EQ(truncateToInt16(1.99999), 1);
  EXPECT_EQ(truncateToInt16(-1.99999), -1);
  EXPECT_EQ(truncateToInt16(40000.0), 32767);
  EXPECT_EQ(truncateToInt16(-1e300), -32768);
  EXPECT_EQ(truncateToInt16(std::nan("")), 0);
  EXPECT_EQ(truncateToInt32(1e12), 2147483647);
  EXPECT_EQ(truncateToInt32(-2.5), -2);
}

}  // namespace
}  // namespace kinolyt
