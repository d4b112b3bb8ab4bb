#include "sdk/files/mt_import.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>

#include "platform/os/console.h"
#include "sdk/files/caller_path.h"
#include "sdk/files/record_conversion.h"
#include "sdk/files/regular_file.h"

namespace kinolyt {
namespace {

// Hand joints given in a file; 4, 8, 12 and 16 (the first joint of each finger) are not.
constexpr int kGivenHandJoints[] = {0, 1, 2, 3, 5, 6, 7, 9, 10, 11, 13, 14, 15, 17, 18, 19};
constexpr int kFingerBaseJoints[] = {4, 8, 12, 16};
constexpr int kGivenHandCount = 16;

constexpr size_t kTposeBodyNumbers = 21 * 3;
constexpr size_t kTposeToeNumbers = 6;
constexpr size_t kTposeHandNumbers = 2 * kGivenHandCount * 3;
constexpr size_t kFrameBodyNumbers = 3 + 21 * 4;
constexpr size_t kFrameHandNumbers = 6 + 2 * kGivenHandCount * 4;
constexpr size_t kMostNumbers = kFrameHandNumbers;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Reads up to `wanted` numbers from the start of the line; stops at the first text that is not a
// finite decimal number. Returns how many were read.
size_t readNumbers(std::string_view line, double* out, size_t wanted) {
  size_t count = 0;
  const char* p = line.data();
  const char* end = line.data() + line.size();
  while (count < wanted) {
    while (p < end && isBlank(*p)) ++p;
    if (p == end) break;
    if (*p == '+' && p + 1 < end && *(p + 1) != '-' && *(p + 1) != '+') ++p;
    double value = 0.0;
    const auto [next, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error != std::errc() || !std::isfinite(value)) break;
    out[count++] = value;
    p = next;
  }
  return count;
}

// The longest line read: far more than the 134 numbers of the longest line need. A longer line
// (a file of one endless line, say) is refused instead of being held in memory whole.
constexpr size_t kMaxLineBytes = size_t{1} << 20;

enum class LineRead { kLine, kEnd, kTooLong };

// Reads one line without its line feed, as std::getline does, but never more than kMaxLineBytes.
LineRead readLine(std::istream& in, std::string& line) {
  line.clear();
  std::streambuf* buffer = in.rdbuf();
  if (buffer == nullptr) return LineRead::kEnd;
  for (;;) {
    const int c = buffer->sbumpc();
    if (c == std::char_traits<char>::eof()) return line.empty() ? LineRead::kEnd : LineRead::kLine;
    if (c == '\n') return LineRead::kLine;
    if (line.size() == kMaxLineBytes) return LineRead::kTooLong;
    line.push_back(static_cast<char>(c));
  }
}

bool isBlankLine(std::string_view line) {
  for (char c : line)
    if (!isBlank(c)) return false;
  return true;
}

// Everything one import builds before it is accepted.
struct MtResult {
  TposeSet tpose;
  double frameTime;
  double frameRate;
  RawRecords records;
  MotionFrame frame;
};

// The most frames per second a record carries (one byte).
constexpr double kMostRecordFrameRate = 255.0;

void refuse(size_t lineNumber, size_t wanted, size_t got) {
  os::consolePrintf("mt文件格式错误：第%zu行应有%zu个数字，只读到%zu个！\n", lineNumber, wanted, got);
}

// How close (relative) a written rate must be to the NTSC or whole rate it stands for: 29.97 is
// 1.0e-6 from 30000/1001, 23.976 1.0e-6 from 24000/1001, while 23.98 (1.7e-4 away) stays 23.98.
constexpr double kRateTolerance = 1e-5;

}  // namespace

double mtTakeFrameRate(double fileRate) {
  for (double whole : {24.0, 30.0, 60.0, 120.0}) {
    const double ntsc = whole * 1000.0 / 1001.0;
    if (std::fabs(fileRate - ntsc) <= ntsc * kRateTolerance) return ntsc;
  }
  const double whole = std::round(fileRate);
  if (whole > 0.0 && std::fabs(fileRate - whole) <= whole * kRateTolerance) return whole;
  return fileRate;
}

MtImport::~MtImport() {
  if (file_.is_open()) file_.close();
  clearData();
}

void MtImport::clearData() {
  records_.clear();
  frames_.clear();
}

bool MtImport::openFile(const std::string& path) {
  if (file_.is_open()) file_.close();
  file_.clear();
  return openRegularFile(file_, path);
}

bool MtImport::importMt(const char* path, int pathIsUtf8) {
  if (stopped_.load()) return false;
  dataSource_ = DataSource::BodyHands;
  const std::string file = callerPath(path, pathIsUtf8);
  if (file.empty()) {
    os::consoleWrite("请输入正确的文件路径！\n");
    return false;
  }
  if (!openFile(file)) {
    os::consolePrintf("无法打开mt文件：%s！\n", file.c_str());
    return false;
  }
  bool accepted = false;
  try {
    accepted = importStream(file_);
  } catch (const std::exception& e) {
    // A read error (a dropped network share, a removed drive) or memory running out: the file
    // is refused like a malformed one and the previous results stay.
    os::consolePrintf("mt文件读取失败：%s！\n", e.what());
  }
  file_.close();
  return accepted;
}

bool MtImport::importStream(std::istream& in) {
  dataSource_ = DataSource::BodyHands;
  auto result = std::make_unique<MtResult>();
  result->tpose = tpose_;
  result->frameTime = frameTime_;
  result->frameRate = frameRate_;
  std::memset(&result->frame, 0, sizeof result->frame);
  MotionFrame& frame = result->frame;
  double numbers[kMostNumbers];
  int32_t frameCounter = 0;
  size_t lineNumber = 0;
  size_t blankLine = 0;  // the first blank line not yet followed by a line with text
  std::string line;
  for (LineRead read = readLine(in, line); read != LineRead::kEnd; read = readLine(in, line)) {
    if (stopped_.load(std::memory_order_relaxed)) return false;
    ++lineNumber;
    if (read == LineRead::kTooLong) {
      os::consolePrintf("mt文件格式错误：第%zu行太长！\n", lineNumber);
      return false;
    }
    if (isBlankLine(line)) {
      if (blankLine == 0) blankLine = lineNumber;
      continue;
    }
    if (blankLine != 0) {
      os::consolePrintf("mt文件格式错误：第%zu行是空行！\n", blankLine);
      return false;
    }
    size_t wanted;
    switch (lineNumber) {
      case 1: wanted = kTposeBodyNumbers; break;
      case 2: wanted = kTposeToeNumbers; break;
      case 3: wanted = kTposeHandNumbers; break;
      case 4: wanted = 1; break;
      default: wanted = lineNumber % 2 == 1 ? kFrameBodyNumbers : kFrameHandNumbers; break;
    }
    const size_t got = readNumbers(line, numbers, wanted);
    if (got < wanted) {
      refuse(lineNumber, wanted, got);
      return false;
    }
    const double* v = numbers;
    if (lineNumber == 1) {
      for (int j = 0; j < kBodyJointCount; ++j) {
        if (j == BodyJoint::RightToe || j == BodyJoint::LeftToe) continue;
        for (int c = 0; c < 3; ++c) result->tpose.body[j][c] = *v++;
      }
    } else if (lineNumber == 2) {
      for (int c = 0; c < 3; ++c) result->tpose.body[BodyJoint::RightToe][c] = *v++;
      for (int c = 0; c < 3; ++c) result->tpose.body[BodyJoint::LeftToe][c] = *v++;
    } else if (lineNumber == 3) {
      for (double(*hand)[3] : {result->tpose.right, result->tpose.left}) {
        for (int j : kGivenHandJoints)
          for (int c = 0; c < 3; ++c) hand[j][c] = *v++;
        for (int j : kFingerBaseJoints)
          for (int c = 0; c < 3; ++c) hand[j][c] = hand[0][c];
      }
    } else if (lineNumber == 4) {
      if (!(numbers[0] > 0.0)) {
        os::consoleWrite("mt文件格式错误：第4行的帧率必须大于0！\n");
        return false;
      }
      const double recordRate = std::round(numbers[0]);
      if (recordRate < 1.0 || recordRate > kMostRecordFrameRate) {
        os::consolePrintf("mt文件格式错误：第4行的帧率%g不在1到255之间！\n", numbers[0]);
        return false;
      }
      result->frameRate = mtTakeFrameRate(numbers[0]);
      result->frameTime = 1.0 / result->frameRate;
      frame.frameRate = recordRate;
    } else if (lineNumber % 2 == 1) {
      for (int c = 0; c < 3; ++c) frame.rootPosition[c] = *v++;
      for (int j = 0; j < kBodyJointCount; ++j) {
        if (j == BodyJoint::RightToe || j == BodyJoint::LeftToe) continue;
        for (int c = 0; c < 4; ++c) frame.bodyRotation[j][c] = *v++;
      }
      std::memcpy(frame.bodyRotation[BodyJoint::RightToe], frame.bodyRotation[BodyJoint::RightFoot],
                  sizeof frame.bodyRotation[0]);
      std::memcpy(frame.bodyRotation[BodyJoint::LeftToe], frame.bodyRotation[BodyJoint::LeftFoot],
                  sizeof frame.bodyRotation[0]);
      frame.frameIndex = ++frameCounter;
    } else {
      v += 6;
      for (double(*hand)[4] : {frame.rightRotation, frame.leftRotation}) {
        for (int j : kGivenHandJoints)
          for (int c = 0; c < 4; ++c) hand[j][c] = *v++;
        for (int j : kFingerBaseJoints) std::memcpy(hand[j], hand[0], sizeof frame.rightRotation[0]);
      }
      BodyRecord body;
      HandRecord right;
      HandRecord left;
      motionFrameToBodyRecord(frame, body);
      motionFrameToHandRecord(frame, HandSide::Right, right);
      motionFrameToHandRecord(frame, HandSide::Left, left);
      result->records.body.push_back(body);
      result->records.right.push_back(right);
      result->records.left.push_back(left);
    }
  }
  clearData();
  tpose_ = result->tpose;
  frameTime_ = result->frameTime;
  frameRate_ = result->frameRate;
  records_ = std::move(result->records);
  return true;
}

}  // namespace kinolyt
