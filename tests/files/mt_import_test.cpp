// Text motion files written by the recording writer's .mt writer, read by MtImport; refused
// files; the access password of the export.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/files/mt_import.h"
#include "sdk/files/mt_password.h"
#include "sdk/instance/import_export.h"
#include "tests/files/bvh_test_support.h"
#include "tests/files/import_test_support.h"
#include "tests/support/console_capture.h"
#include "tools/recording_writer/mt_writer.h"

namespace kinolyt {
namespace {

using test::ConsoleCapture;
using test::TempFolder;
namespace rec = kinolyt::recording;

std::vector<rec::TakeFrame> threeFrames() {
  std::vector<rec::TakeFrame> frames = test::walkFrames(3);
  frames[0].root[0] = 1.0;
  frames[0].root[1] = 2.0;
  frames[0].root[2] = 0.9;
  return frames;
}

// A text motion file of threeFrames() at 30 frames per second.
void writeMtFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << rec::buildMtText(rec::takeTpose(test::performerTpose()), 30.0, threeFrames());
}

bool importText(MtImport& mt, const std::string& text) {
  std::istringstream in(text);
  return mt.importStream(in);
}

TEST(MtImport, ThreeFramesGiveThreeRecordsOfEachKind) {
  for (bool crlf : {false, true}) {
    SCOPED_TRACE(crlf ? "CRLF" : "LF");
    const std::vector<rec::TakeFrame> frames = threeFrames();
    rec::MtOptions options;
    options.crlf = crlf;
    MtImport mt;
    ASSERT_TRUE(importText(mt, rec::buildMtText(rec::takeTpose(test::performerTpose()), 50.0, frames, options)));
    EXPECT_EQ(mt.dataSource(), DataSource::BodyHands);
    EXPECT_DOUBLE_EQ(mt.frameTime(), 0.02);
    EXPECT_TRUE(mt.frames().empty());
    ASSERT_EQ(mt.bodyRecords().size(), 3u);
    ASSERT_EQ(mt.rightRecords().size(), 3u);
    ASSERT_EQ(mt.leftRecords().size(), 3u);
    const BodyRecord& b = mt.bodyRecords()[0];
    EXPECT_EQ(b.root[0], 1000);
    EXPECT_EQ(b.root[1], 2000);
    EXPECT_EQ(b.root[2], 900);
    for (size_t k = 0; k < 3; ++k) {
      const BodyRecord& r = mt.bodyRecords()[k];
      const HandRecord& right = mt.rightRecords()[k];
      EXPECT_EQ(r.frameIndex, k + 1);
      EXPECT_EQ(right.frameIndex, k + 1);
      EXPECT_EQ(r.frameRate, 50);
      EXPECT_EQ(right.frameRate, 50);
      EXPECT_EQ(r.battery, 100);
      EXPECT_EQ(right.battery, 100);
      EXPECT_EQ(r.motionMode, 0);
      EXPECT_EQ(r.state[5], 0);
      const rec::TakeFrame& f = frames[k];
      for (int j = 0; j < 23; ++j) {
        // Each toe turns with its foot.
        const int from = j == 4 ? 3 : (j == 8 ? 7 : j);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(r.rotation[j][c], std::trunc(f.body[from][c] * 10000.0));
      }
      for (int j = 0; j < 20; ++j) {
        const int from = j % 4 == 0 ? 0 : j;  // the first joint of each finger turns with the hand
        for (int c = 0; c < 4; ++c) {
          EXPECT_EQ(right.rotation[j][c], std::trunc(f.right[from][c] * 10000.0));
          EXPECT_EQ(mt.leftRecords()[k].rotation[j][c], std::trunc(f.left[from][c] * 10000.0));
        }
      }
    }
    const performer::Tpose& t = test::performerTpose();
    for (int j = 0; j < 23; ++j)
      for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(mt.tpose().body[j][c], t.body[j][c]);
    for (int j = 0; j < 20; ++j) {
      const int from = j % 4 == 0 ? 0 : j;  // joints 4, 8, 12, 16 sit at the wrist
      for (int c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(mt.tpose().right[j][c], t.right[from][c]);
        EXPECT_DOUBLE_EQ(mt.tpose().left[j][c], t.left[from][c]);
      }
    }
  }
}

// The records carry the file's rate rounded to whole frames per second (one byte); the take keeps
// the rate the file names, its frame time 1 / that rate. A rate written with a few decimals that
// is an NTSC rate (k x 1000/1001) within a hundred-thousandth is that rate, one as close to a whole
// number is that number; anything else is taken as written.
TEST(MtImport, RecordsCarryTheFileRateRoundedAndTheTakeItsOwn) {
  struct Case {
    double fileRate;
    int recordRate;
    double takeRate;
  };
  const Case cases[] = {
      {29.97, 30, 30000.0 / 1001.0},  {29.97003, 30, 30000.0 / 1001.0}, {59.94, 60, 60000.0 / 1001.0},
      {23.976, 24, 24000.0 / 1001.0}, {119.88, 120, 120000.0 / 1001.0}, {23.98, 24, 23.98},
      {29.96, 30, 29.96},             {1.4, 1, 1.4},                    {0.5, 1, 0.5},
      {25.5, 26, 25.5},               {59.4, 59, 59.4},                 {255.4, 255, 255.4},
      {120.0, 120, 120.0},            {1.0, 1, 1.0},                    {59.9999, 60, 60.0},
      {24.001, 24, 24.001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileRate);
    MtImport mt;
    ASSERT_TRUE(importText(mt, rec::buildMtText(rec::takeTpose(test::performerTpose()), c.fileRate, threeFrames())));
    EXPECT_EQ(mt.frameRate(), c.takeRate);
    EXPECT_EQ(mt.frameTime(), 1.0 / c.takeRate);
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(mt.bodyRecords()[k].frameRate, c.recordRate);
      EXPECT_EQ(mt.rightRecords()[k].frameRate, c.recordRate);
      EXPECT_EQ(mt.leftRecords()[k].frameRate, c.recordRate);
    }
  }
}

TEST(MtImport, AnEmptyFileKeepsTheTposeAndHasNoRecords) {
  MtImport mt;
  ASSERT_TRUE(importText(mt, rec::buildMtText(rec::takeTpose(test::performerTpose()), 60.0, threeFrames())));
  const double hips = mt.tpose().body[0][2];
  EXPECT_TRUE(importText(mt, ""));
  EXPECT_TRUE(mt.bodyRecords().empty());
  EXPECT_EQ(mt.tpose().body[0][2], hips);
}

TEST(MtImport, TrailingBlankLinesAndAnUnpairedLastLineAreIgnored) {
  MtImport mt;
  std::string text = rec::buildMtText(rec::takeTpose(test::performerTpose()), 60.0, threeFrames());
  const std::string withBlanks = text + "\n  \r\n";
  ASSERT_TRUE(importText(mt, withBlanks));
  EXPECT_EQ(mt.bodyRecords().size(), 3u);
  // A first line of a frame without its second line.
  const size_t lastLine = text.rfind('\n', text.size() - 2);
  const std::string unpaired = text.substr(0, lastLine + 1);
  ASSERT_TRUE(importText(mt, unpaired));
  EXPECT_EQ(mt.bodyRecords().size(), 2u);
}

struct RefusedCase {
  const char* what;
  int line;                 // 1-based line to replace
  std::string replacement;
  const char* message;
};

TEST(MtImport, MalformedFilesAreRefusedAndThePreviousResultsStay) {
  const std::string good = rec::buildMtText(rec::takeTpose(test::performerTpose()), 60.0, threeFrames());
  std::vector<std::string> lines;
  {
    std::istringstream in(good);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
  }
  const RefusedCase cases[] = {
      {"frame rate 0", 4, "0", "mt文件格式错误：第4行的帧率必须大于0！\n"},
      {"negative frame rate", 4, "-25", "mt文件格式错误：第4行的帧率必须大于0！\n"},
      {"frame rate not a number", 4, "fast", "mt文件格式错误：第4行应有1个数字，只读到0个！\n"},
      {"infinite frame rate", 4, "inf", "mt文件格式错误：第4行应有1个数字，只读到0个！\n"},
      {"frame rate below what a record carries", 4, "0.4", "mt文件格式错误：第4行的帧率0.4不在1到255之间！\n"},
      {"frame rate above what a record carries", 4, "1000", "mt文件格式错误：第4行的帧率1000不在1到255之间！\n"},
      {"short T-pose line", 2, "0.1 0.2 0.3", "mt文件格式错误：第2行应有6个数字，只读到3个！\n"},
      {"text inside a frame line", 5, "1 2 3 x 4", "mt文件格式错误：第5行应有87个数字，只读到3个！\n"},
      {"NaN in a hand line", 6, "0 0 0 0 0 nan", "mt文件格式错误：第6行应有134个数字，只读到5个！\n"},
      {"blank line inside", 7, "", "mt文件格式错误：第7行是空行！\n"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) text += (static_cast<int>(i) + 1 == c.line ? c.replacement : lines[i]) + "\n";
    MtImport mt;
    ASSERT_TRUE(importText(mt, good));
    ConsoleCapture console;
    EXPECT_FALSE(importText(mt, text));
    EXPECT_EQ(console.text(), c.message);
    EXPECT_EQ(mt.bodyRecords().size(), 3u);
    EXPECT_DOUBLE_EQ(mt.frameTime(), 1.0 / 60.0);
  }
}

// Serves one line of digits without end (a safety stop at 64 MiB) and counts what it served.
class EndlessLine : public std::streambuf {
 public:
  EndlessLine() { std::memset(chunk_, '7', sizeof chunk_); }
  size_t served() const { return served_; }

 protected:
  int_type underflow() override {
    if (served_ >= (size_t{64} << 20)) return traits_type::eof();
    served_ += sizeof chunk_;
    setg(chunk_, chunk_, chunk_ + sizeof chunk_);
    return traits_type::to_int_type(chunk_[0]);
  }

 private:
  char chunk_[1 << 16];
  size_t served_ = 0;
};

TEST(MtImport, AnEndlessLineIsRefusedWithoutBeingReadWhole) {
  MtImport mt;
  ASSERT_TRUE(importText(mt, rec::buildMtText(rec::takeTpose(test::performerTpose()), 60.0, threeFrames())));
  auto source = std::make_unique<EndlessLine>();
  std::istream in(source.get());
  ConsoleCapture console;
  EXPECT_FALSE(mt.importStream(in));
  EXPECT_EQ(console.text(), "mt文件格式错误：第1行太长！\n");
  EXPECT_LE(source->served(), size_t{2} << 20);
  EXPECT_EQ(mt.bodyRecords().size(), 3u);
}

TEST(MtImport, FromAFileWithAUtf8Path) {
  TempFolder folder;
  const std::string path = folder.file("动作.mt");
  writeMtFile(path);
  MtImport mt;
  EXPECT_TRUE(mt.importMt(path.c_str(), 1));
  EXPECT_EQ(mt.bodyRecords().size(), 3u);
  ConsoleCapture console;
  EXPECT_FALSE(mt.importMt(folder.file("missing.mt").c_str(), 0));
  EXPECT_EQ(mt.bodyRecords().size(), 3u);
  EXPECT_FALSE(mt.importMt(nullptr, 0));
  EXPECT_EQ(console.text(), "无法打开mt文件：" + folder.file("missing.mt") + "！\n请输入正确的文件路径！\n");
}

// A FIFO, a folder or a device is refused at once, with a message, as a file that cannot be
// opened; a file that cannot be read (the process's own memory at address 0) is refused with a
// message. Nothing ends the process and the previous results stay.
TEST(MtImport, PathsThatCannotBeReadAreRefusedAndThePreviousResultsStay) {
  TempFolder folder;
  const std::string good = folder.file("good.mt");
  writeMtFile(good);
  MtImport mt;
  ASSERT_TRUE(mt.importMt(good.c_str(), 0));
  const std::vector<std::string> special = test::specialFiles(folder, ".mt");
  for (const std::string& path : special) {
    SCOPED_TRACE(path);
    ConsoleCapture console;
    EXPECT_FALSE(test::startWithoutBlocking([&] { return mt.importMt(path.c_str(), 0); }, special[0]));
    EXPECT_EQ(console.text(), "无法打开mt文件：" + path + "！\n");
    EXPECT_EQ(mt.bodyRecords().size(), 3u);
  }
  const std::string unreadable = folder.file("unreadable.mt");
  std::filesystem::create_symlink("/proc/self/mem", unreadable);
  ConsoleCapture console;
  EXPECT_FALSE(mt.importMt(unreadable.c_str(), 0));
  EXPECT_TRUE(console.contains("mt文件读取失败：")) << console.text();
  EXPECT_EQ(mt.bodyRecords().size(), 3u);

  // Through the C interface, a folder as the path is a false result.
  IEAdd(988);
  EXPECT_FALSE(IEImport_mt(988, special[1].c_str(), 0, kBuiltInMtPassword));
  EXPECT_FALSE(IEImport_mt(988, unreadable.c_str(), 0, kBuiltInMtPassword));
  IERemove(988);
}

// Sets or clears the password setting for the lifetime of the object.
class PasswordSetting {
 public:
  explicit PasswordSetting(const char* value) {
    if (value != nullptr) {
      setenv("KINOLYT_MT_PASSWORD", value, 1);
    } else {
      unsetenv("KINOLYT_MT_PASSWORD");
    }
  }
  ~PasswordSetting() { unsetenv("KINOLYT_MT_PASSWORD"); }
};

TEST(MtPassword, SameLengthAndBytesOnly) {
  PasswordSetting builtIn(nullptr);
  struct Case {
    const char* password;
    bool matches;
  };
  const Case cases[] = {{"quorexBNW19970824zt", true},  {"quorexBNW19970824z", false},
                        {"quorexBNW19970824ztt", false}, {"quorexBNW19970824zT", false},
                        {"", false},                      {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(mtPasswordMatches(c.password), c.matches) << (c.password ? c.password : "(null)");
}

TEST(MtPassword, TheSettingReplacesTheBuiltInPassword) {
  PasswordSetting setting("another secret");
  EXPECT_TRUE(mtPasswordMatches("another secret"));
  EXPECT_FALSE(mtPasswordMatches(kBuiltInMtPassword));
  PasswordSetting empty("");
  EXPECT_TRUE(mtPasswordMatches(kBuiltInMtPassword));
}

TEST(MtExport, AWrongPasswordIsReportedBeforeTheIndexIsLookedAt) {
  PasswordSetting builtIn(nullptr);
  TempFolder folder;
  const std::string path = folder.file("t.mt");
  writeMtFile(path);
  for (const char* wrong : {"quorexbnw19970824zt", static_cast<const char*>(nullptr)}) {
    ConsoleCapture console;
    EXPECT_FALSE(IEImport_mt(987, path.c_str(), 0, wrong));
    EXPECT_EQ(console.text(), "The password is wrong!\n");
    ASSERT_EQ(console.boxes().size(), 1u);
    EXPECT_EQ(console.boxes()[0].first, "Warning");
    EXPECT_EQ(console.boxes()[0].second, "The password is wrong!");
  }
  ConsoleCapture console;
  EXPECT_FALSE(IEImport_mt(987, path.c_str(), 0, kBuiltInMtPassword));  // no instance
  EXPECT_EQ(console.text(), "");
  IEAdd(987);
  EXPECT_TRUE(IEImport_mt(987, path.c_str(), 0, kBuiltInMtPassword));
  IERemove(987);
}

// ---- The take of a text motion file --------------------------------------------------------------

constexpr int kTakeFrames = 40;
constexpr uint8_t kTakeRate = 30;

// A known take: walk frames as a text motion file carries them (motion mode 0, joint states 0,
// each toe turning with its foot, the first joint of each finger sitting at the wrist and turning
// with it) at 30 frames per second, the T-pose in whole millimetres and each root coordinate a
// quarter millimetre off a whole one, so that a raw capture file of the same motion (millimetres,
// rounded) and the text import (millimetres, truncated) hold the same numbers.
struct KnownTake {
  rec::TakeTpose tpose;
  std::vector<rec::TakeFrame> frames;
};

KnownTake knownTake() {
  KnownTake take;
  take.tpose = rec::takeTpose(test::performerTpose());
  auto toMillimetres = [](double(*points)[3], int count) {
    for (int j = 0; j < count; ++j)
      for (int c = 0; c < 3; ++c) points[j][c] = std::round(points[j][c] * 1000.0) / 1000.0;
  };
  toMillimetres(take.tpose.body, 23);
  toMillimetres(take.tpose.right, 20);
  toMillimetres(take.tpose.left, 20);
  for (int j : {4, 8, 12, 16}) {
    std::memcpy(take.tpose.right[j], take.tpose.right[0], sizeof take.tpose.right[0]);
    std::memcpy(take.tpose.left[j], take.tpose.left[0], sizeof take.tpose.left[0]);
  }
  rec::FrameOptions options;
  options.motionMode = 0;
  options.jointState = 0;
  options.frameRate = kTakeRate;
  take.frames = test::walkFrames(kTakeFrames, options);
  for (rec::TakeFrame& f : take.frames) {
    std::memcpy(f.body[4], f.body[3], sizeof f.body[0]);
    std::memcpy(f.body[8], f.body[7], sizeof f.body[0]);
    for (int j : {4, 8, 12, 16}) {
      std::memcpy(f.right[j], f.right[0], sizeof f.right[0]);
      std::memcpy(f.left[j], f.left[0], sizeof f.left[0]);
    }
    for (double& v : f.root) {
      const double mm = std::round(v * 1000.0);
      v = (mm + (mm < 0.0 ? -0.25 : 0.25)) / 1000.0;
    }
  }
  return take;
}

template <class Status>
int32_t waitForStatus(Status status) {
  return test::waitForEnd([&] {
    TaskProgress p{};
    status(&p);
    return p.status;
  });
}

// The first element of two float arrays that differ by more than `tolerance`, or -1.
int firstDifference(const float* a, const float* b, size_t count, double tolerance) {
  for (size_t i = 0; i < count; ++i)
    if (!(std::fabs(static_cast<double>(a[i]) - b[i]) <= tolerance)) return static_cast<int>(i);
  return -1;
}

// Every solved value of two frames, to within the tolerance of its kind.
void expectSameFrame(const MocapData& got, const MocapData& want, int n) {
  SCOPED_TRACE("frame " + std::to_string(n));
  EXPECT_EQ(got.isUpdate, want.isUpdate);
  EXPECT_EQ(got.frameRate, want.frameRate);
  EXPECT_EQ(got.motionMode, want.motionMode);
  struct Block {
    const char* what;
    const float* got;
    const float* want;
    size_t count;
    double tolerance;
  };
  const Block blocks[] = {
      {"body positions", &got.bodyPosition[0][0], &want.bodyPosition[0][0], 69, 1e-5},
      {"body rotations", &got.bodyQuat[0][0], &want.bodyQuat[0][0], 92, 0.0},
      {"body angular velocities", &got.bodyAngularVelocity[0][0], &want.bodyAngularVelocity[0][0], 69, 1e-3},
      {"body velocities", &got.bodyVelocity[0][0], &want.bodyVelocity[0][0], 69, 1e-3},
      {"body accelerations", &got.bodyAcceleration[0][0], &want.bodyAcceleration[0][0], 69, 1e-2},
      {"right-hand positions", &got.rightPosition[0][0], &want.rightPosition[0][0], 60, 1e-5},
      {"right-hand rotations", &got.rightQuat[0][0], &want.rightQuat[0][0], 80, 0.0},
      {"right-hand velocities", &got.rightVelocity[0][0], &want.rightVelocity[0][0], 60, 1e-3},
      {"left-hand positions", &got.leftPosition[0][0], &want.leftPosition[0][0], 60, 1e-5},
      {"left-hand rotations", &got.leftQuat[0][0], &want.leftQuat[0][0], 80, 0.0},
      {"left-hand velocities", &got.leftVelocity[0][0], &want.leftVelocity[0][0], 60, 1e-3},
  };
  for (const Block& b : blocks) {
    const int i = firstDifference(b.got, b.want, b.count, b.tolerance);
    EXPECT_EQ(i, -1) << b.what << " [" << i << "]: " << (i >= 0 ? b.got[i] : 0.0f) << " instead of "
                     << (i >= 0 ? b.want[i] : 0.0f);
  }
}

// A text motion file and a raw capture file (body and hands) of the known take, imported through
// the C interface into two instances.
class MtTake : public ::testing::Test {
 protected:
  static constexpr int kMt = 990;
  static constexpr int kRecorded = 991;

  void SetUp() override {
    take_ = knownTake();
    mtPath_ = folder_.file("walk.mt");
    std::ofstream(mtPath_, std::ios::binary) << rec::buildMtText(take_.tpose, kTakeRate, take_.frames);
    recordedPath_ = folder_.file("walk.qdat");
    ASSERT_TRUE(rec::saveBytes(recordedPath_, rec::buildRecording(rec::Source::BodyHands, take_.tpose, take_.frames)));
    IEAdd(kMt);
    IEAdd(kRecorded);
  }
  void TearDown() override {
    IERemove(kMt);
    IERemove(kRecorded);
  }

  bool importMt(int index, const std::string& path) {
    return IEImport_mt(index, path.c_str(), 0, kBuiltInMtPassword);
  }
  bool importRecorded(int index, const std::string& path) {
    if (!IEStartImport(index, path.c_str(), 0)) return false;
    return waitForStatus([&](TaskProgress* p) { IEGetImportProgress(index, p); }) == TaskStatus::Done;
  }
  void importBoth() {
    ASSERT_TRUE(importMt(kMt, mtPath_));
    ASSERT_TRUE(importRecorded(kRecorded, recordedPath_));
  }

  ConsoleCapture console_;  // the raw import's diagnostics
  PasswordSetting password_{nullptr};
  TempFolder folder_;
  KnownTake take_;
  std::string mtPath_;
  std::string recordedPath_;
};

// The import has ended when IEImport_mt returns: every frame is the frame the same motion gives
// when it is recorded, its rotations are the take's own (to the four decimals a record keeps),
// and the T-pose of the file is the text file's.
TEST_F(MtTake, FramesAreThoseOfTheSameMotionRecorded) {
  ASSERT_TRUE(importMt(kMt, mtPath_));
  TaskProgress progress{};
  IEGetImportProgress(kMt, &progress);
  EXPECT_EQ(progress.status, TaskStatus::Done);
  EXPECT_EQ(progress.progress, 1.0f);
  ASSERT_TRUE(importRecorded(kRecorded, recordedPath_));
  ASSERT_EQ(IEGetImportedFrames(kMt), kTakeFrames);
  ASSERT_EQ(IEGetImportedFrames(kRecorded), kTakeFrames);

  auto got = std::make_unique<MocapData>();
  auto want = std::make_unique<MocapData>();
  for (int n = 0; n < kTakeFrames; ++n) {
    ASSERT_TRUE(IEGetImportMotionData(kMt, got.get(), n, -1));
    ASSERT_TRUE(IEGetImportMotionData(kRecorded, want.get(), n, -1));
    EXPECT_EQ(got->frameRate, kTakeRate);
    expectSameFrame(*got, *want, n);
    const rec::TakeFrame& f = take_.frames[n];
    for (int j = 0; j < 23; ++j)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(got->bodyQuat[j][c], test::storedQuat(f.body[j][c]), 1e-6);
    for (int j = 0; j < 20; ++j)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(got->rightQuat[j][c], test::storedQuat(f.right[j][c]), 1e-6);
  }
  EXPECT_FALSE(IEGetImportMotionData(kMt, got.get(), kTakeFrames, -1));

  test::FloatTpose file{};
  ASSERT_TRUE(IEGetInitialTposePositionInFile(kMt, 0, file.body, file.right, file.left));
  for (int j = 0; j < 23; ++j)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(file.body[j][c], static_cast<float>(take_.tpose.body[j][c]));
  for (int j = 0; j < 20; ++j)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(file.left[j][c], static_cast<float>(take_.tpose.left[j][c]));
}

// The BVH of the text take is the BVH of the recorded take: one row per frame, the file's frame
// time. The FBX export runs on it as well.
TEST_F(MtTake, ExportsTheBvhOfTheRecordedTake) {
  importBoth();
  const std::string mtBvh = folder_.file("from-mt");
  const std::string recordedBvh = folder_.file("from-qdat");
  for (const auto& [index, path] : {std::pair{kMt, mtBvh}, std::pair{kRecorded, recordedBvh}}) {
    ASSERT_TRUE(IEStartExportBvh(index, path.c_str(), 0, 0, 0, 0));
    const int i = index;
    EXPECT_EQ(waitForStatus([&](TaskProgress* p) { IEGetExportProgressBvh(i, p); }), TaskStatus::Done);
  }
  const std::string text = test::readFile(mtBvh + ".bvh");
  const std::vector<std::string> lines = test::crlfLines(text);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Frames: " + std::to_string(kTakeFrames + 1)), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Frame Time: 0.033333"), lines.end());
  EXPECT_EQ(test::motionRows(lines).size(), static_cast<size_t>(kTakeFrames + 1));
  EXPECT_EQ(text, test::readFile(recordedBvh + ".bvh"));

  ASSERT_TRUE(IEStartExportFbx(kMt, folder_.file("from-mt").c_str(), 0, 0));
  EXPECT_EQ(waitForStatus([&](TaskProgress* p) { IEGetExportProgressFbx(kMt, p); }), TaskStatus::Done);
  EXPECT_TRUE(std::filesystem::exists(folder_.file("from-mt.fbx")));
}

// Retargeting recomputes the text take from the file's own T-pose, as it does a recorded take's;
// a later text import, like a later raw import, leaves the users' retargeted frames alone.
TEST_F(MtTake, RetargetsAsTheRecordedTake) {
  importBoth();
  performer::Tpose tall = test::performerTpose();
  for (int j = 0; j < 23; ++j)
    for (int c = 0; c < 3; ++c) tall.body[j][c] *= 1.15;
  for (int j = 0; j < 20; ++j)
    for (int c = 0; c < 3; ++c) {
      tall.right[j][c] *= 1.15;
      tall.left[j][c] *= 1.15;
    }
  const test::FloatTpose user = test::floatTpose(tall);
  for (int index : {kMt, kRecorded}) {
    ASSERT_TRUE(IEStartRedirection(index, 0, user.body, user.right, user.left, 0));
    EXPECT_EQ(waitForStatus([&](TaskProgress* p) { IEGetRedirectionProgress(index, p); }), TaskStatus::Done);
  }
  auto got = std::make_unique<MocapData>();
  auto want = std::make_unique<MocapData>();
  for (int n = 0; n < kTakeFrames; ++n) {
    ASSERT_TRUE(IEGetImportMotionData(kMt, got.get(), n, 0));
    ASSERT_TRUE(IEGetImportMotionData(kRecorded, want.get(), n, 0));
    expectSameFrame(*got, *want, n);
  }
  ASSERT_TRUE(importMt(kMt, mtPath_));
  EXPECT_TRUE(IEGetImportMotionData(kMt, got.get(), kTakeFrames - 1, 0));
}

// A text file that cannot become a take is refused with a reason, and the take of the instance
// (here a recorded one at 60 frames per second) stays as it was; a good file then replaces it.
TEST_F(MtTake, AFileThatCannotBeATakeKeepsThePreviousTake) {
  ASSERT_TRUE(rec::saveBytes(recordedPath_, rec::buildRecording(rec::Source::BodyHandsFace, take_.tpose,
                                                                test::walkFrames(12))));
  ASSERT_TRUE(importRecorded(kMt, recordedPath_));
  auto before = std::make_unique<MocapData>();
  ASSERT_TRUE(IEGetImportMotionData(kMt, before.get(), 11, -1));
  ASSERT_EQ(before->frameRate, 60);

  const std::string text = rec::buildMtText(take_.tpose, kTakeRate, take_.frames);
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  // The first `count` lines of the good file, its frame rate line replaced.
  auto firstLines = [&](size_t count, const std::string& rateLine) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += (i == 3 ? rateLine : lines[i]) + "\n";
    return out;
  };
  struct Case {
    const char* what;
    bool exists;
    std::string text;
    std::string message;
  };
  const std::string path = folder_.file("bad.mt");
  const Case cases[] = {
      {"no such file", false, "", "无法打开mt文件：" + path + "！\n"},
      {"empty file", true, "", "mt文件中没有完整的一帧动作，无法导入！\n"},
      {"T-pose and frame rate only", true, firstLines(4, lines[3]), "mt文件中没有完整的一帧动作，无法导入！\n"},
      {"a frame without its second line", true, firstLines(5, lines[3]),
       "mt文件中没有完整的一帧动作，无法导入！\n"},
      {"frame rate 0", true, firstLines(lines.size(), "0"), "mt文件格式错误：第4行的帧率必须大于0！\n"},
      {"frame rate not a number", true, firstLines(lines.size(), "thirty"),
       "mt文件格式错误：第4行应有1个数字，只读到0个！\n"},
      {"frame rate too high", true, firstLines(lines.size(), "300"),
       "mt文件格式错误：第4行的帧率300不在1到255之间！\n"},
  };
  auto after = std::make_unique<MocapData>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(path);
    if (c.exists) std::ofstream(path, std::ios::binary) << c.text;
    console_.clear();
    EXPECT_FALSE(importMt(kMt, path));
    EXPECT_EQ(console_.text(), c.message);
    TaskProgress progress{};
    IEGetImportProgress(kMt, &progress);
    EXPECT_EQ(progress.status, TaskStatus::Done);
    EXPECT_EQ(IEGetImportedFrames(kMt), 12);
    ASSERT_TRUE(IEGetImportMotionData(kMt, after.get(), 11, -1));
    EXPECT_EQ(std::memcmp(after.get(), before.get(), sizeof(MocapData)), 0);
  }

  console_.clear();
  ASSERT_TRUE(importMt(kMt, mtPath_));
  EXPECT_EQ(console_.text(), "");
  EXPECT_EQ(IEGetImportedFrames(kMt), kTakeFrames);
  ASSERT_TRUE(IEGetImportMotionData(kMt, after.get(), 11, -1));
  EXPECT_EQ(after->frameRate, kTakeRate);
}

// While an import of the instance is under way or an exporter reads its take, a text import is
// refused as a raw import is, and nothing of the take changes; once they are over it goes ahead.
TEST_F(MtTake, RefusedWhileTheTakeIsBusy) {
  ImportExport ie;
  ASSERT_EQ(test::importRecording(ie.dataImport(), folder_.file("short.qdat"),
                                  rec::buildRecording(rec::Source::BodyHands, take_.tpose, test::walkFrames(12))),
            TaskStatus::Done);
  {
    TakeLease lease = ie.dataImport().leaseTake();
    ASSERT_TRUE(lease);
    console_.clear();
    EXPECT_FALSE(ie.importMt(mtPath_.c_str(), 0));
    EXPECT_EQ(console_.text(), "导出任务正在读取当前数据，请稍候！\n");
    EXPECT_EQ(ie.dataImport().frameCount(), 12u);
    EXPECT_EQ(ie.dataImport().importStatus(), TaskStatus::Done);
  }

  // A raw import held after its first frame.
  std::promise<void> reading;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  bool first = true;
  ie.dataImport().setReadObserver([&](int64_t) {
    if (!std::exchange(first, false)) return;
    reading.set_value();
    released.wait();
  });
  ASSERT_TRUE(ie.dataImport().startImport(recordedPath_.c_str(), 0));
  reading.get_future().wait();
  console_.clear();
  EXPECT_FALSE(ie.importMt(mtPath_.c_str(), 0));
  EXPECT_EQ(console_.text(), "上次导入还未完成，请稍候！\n");
  release.set_value();
  EXPECT_EQ(test::waitForImport(ie.dataImport()), TaskStatus::Done);

  EXPECT_TRUE(ie.importMt(mtPath_.c_str(), 0));
  EXPECT_EQ(ie.dataImport().frameCount(), static_cast<size_t>(kTakeFrames));
  EXPECT_DOUBLE_EQ(ie.dataImport().frameTime(), 1.0 / kTakeRate);
  EXPECT_EQ(ie.dataImport().dataSource(), DataSource::BodyHands);
}


// A text motion import runs in its caller's thread, which the instance does not own: removing the
// instance from another thread (as the library's unload and the end of the program do) stops the
// computing of the take and waits until the import has left before anything goes. The import
// returns false; AddressSanitizer would see the instance used after it is gone.
TEST(MtTakeRemoval, RemovingTheInstanceStopsAnImportInAnotherThreadAndWaitsForIt) {
  PasswordSetting builtIn(nullptr);
  ConsoleCapture console;
  TempFolder folder;
  const std::string path = folder.file("long.mt");
  std::ofstream(path, std::ios::binary) << rec::buildMtText(rec::takeTpose(test::performerTpose()), 60.0,
                                                            test::walkFrames(20000));
  constexpr int kIndex = 993;
  IEAdd(kIndex);
  std::promise<bool> result;
  std::future<bool> imported = result.get_future();
  std::jthread caller([&] { result.set_value(IEImport_mt(kIndex, path.c_str(), 0, kBuiltInMtPassword)); });
  TaskProgress p{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (p.status != TaskStatus::Running && std::chrono::steady_clock::now() < deadline) {
    IEGetImportProgress(kIndex, &p);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_EQ(p.status, TaskStatus::Running) << "the take was not being computed";
  const auto before = std::chrono::steady_clock::now();
  IERemove(kIndex);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2)) << "the import was not stopped";
  // The removal has waited until the import left the instance; the call returns false.
  ASSERT_EQ(imported.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_FALSE(imported.get());
  EXPECT_FALSE(IEIsExist(kIndex));
}

// A stream whose reading waits, after its first line, until it is let go.
class HeldStream : public std::streambuf {
 public:
  explicit HeldStream(std::string text) : text_(std::move(text)) {}
  std::future<void> firstLineRead() { return firstLine_.get_future(); }
  void letGo() { held_.set_value(); }

 protected:
  int_type underflow() override {
    if (at_ >= text_.size()) return traits_type::eof();
    if (text_[at_] == '\n' && !signalled_) {
      signalled_ = true;
      firstLine_.set_value();
      go_.wait();
    }
    setg(&text_[at_], &text_[at_], &text_[at_] + 1);
    ++at_;
    return traits_type::to_int_type(*gptr());
  }

 private:
  std::string text_;
  size_t at_ = 0;
  bool signalled_ = false;
  std::promise<void> firstLine_;
  std::promise<void> held_;
  std::shared_future<void> go_ = held_.get_future().share();
};

// A reading under way when the importer is stopped ends at its next line, refused without a
// message, and the importer reads no file after that.
TEST(MtTakeRemoval, AStoppedReadingEndsAtItsNextLine) {
  ConsoleCapture console;
  MtImport mt;
  HeldStream held(rec::buildMtText(rec::takeTpose(test::performerTpose()), 60.0, test::walkFrames(50)));
  std::future<void> firstLine = held.firstLineRead();
  std::promise<bool> result;
  std::future<bool> read = result.get_future();
  std::jthread reader([&] {
    std::istream in(&held);
    result.set_value(mt.importStream(in));
  });
  firstLine.wait();
  mt.stop();
  held.letGo();
  EXPECT_FALSE(read.get());
  EXPECT_TRUE(mt.bodyRecords().empty());
  EXPECT_EQ(console.text(), "");
  TempFolder folder;
  const std::string path = folder.file("t.mt");
  writeMtFile(path);
  EXPECT_FALSE(mt.importMt(path.c_str(), 0));
  EXPECT_TRUE(mt.bodyRecords().empty());
}

// ---- Derivatives at the file's own rate ----------------------------------------------------------

// A take whose velocities, accelerations and angular velocities are known from its motion alone:
// the root moves along x by 10 i + i^2 whole millimetres at frame i (a quarter millimetre more,
// so that the import's truncation to millimetres keeps those), every joint in its T-pose
// orientation but the head, which turns about z by 0.2 rad a frame.
constexpr double kHeadTurnPerFrame = 0.2;

std::vector<rec::TakeFrame> knownMotion(const rec::TakeTpose& tpose, int count) {
  std::vector<rec::TakeFrame> frames(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    rec::TakeFrame& f = frames[static_cast<size_t>(i)];
    f.root[0] = (10.0 * i + i * i + 0.25) / 1000.0;
    f.root[1] = 0.50025;
    f.root[2] = tpose.body[0][2];
    for (auto& q : f.body) q[0] = 1.0;
    for (auto& q : f.right) q[0] = 1.0;
    for (auto& q : f.left) q[0] = 1.0;
    const double half = 0.5 * kHeadTurnPerFrame * i;
    f.body[14][0] = std::cos(half);
    f.body[14][3] = std::sin(half);
  }
  return frames;
}

// The derivatives of a text take are differences over the rate the file names, also where the
// records carry it rounded (0.5 and 1.4 as 1, 23.5 as 24, 29.97 as 30): finite differences of the
// root's path give velocity (9 + 2i) mm x rate and acceleration 2 mm x rate^2 at frame i, and the
// head turns at 0.2 rad x rate (the solver's estimate 2 sin(0.1) x rate is 0.17 % below it, the
// rotations' four decimals another 0.15 % at most). A retargeting computes them alike, and a
// recorded take imported next into the same instance is solved as in a fresh one.
TEST(MtTakeRate, DerivativesAreDifferencesOverTheFilesRate) {
  struct Case {
    double fileRate;
    double rate;
    int recordRate;
  };
  const Case cases[] = {{0.5, 0.5, 1}, {1.4, 1.4, 1}, {23.5, 23.5, 24}, {29.97, 30000.0 / 1001.0, 30}, {60.0, 60.0, 60}};
  constexpr int kFrames = 12;
  TempFolder folder;
  ConsoleCapture console;  // the raw import's diagnostics
  const rec::TakeTpose tpose = rec::takeTpose(test::performerTpose());
  for (const Case& c : cases) {
    SCOPED_TRACE("file rate " + std::to_string(c.fileRate));
    const std::string path = folder.file("known.mt");
    std::ofstream(path, std::ios::binary) << rec::buildMtText(tpose, c.fileRate, knownMotion(tpose, kFrames));
    ImportExport ie;
    ASSERT_TRUE(ie.importMt(path.c_str(), 0));
    const TposeSet file = ie.dataImport().currentTpose();
    ASSERT_TRUE(ie.dataImport().startRedirection(0, file.body, file.right, file.left));
    ASSERT_EQ(test::waitForRedirection(ie.dataImport()), TaskStatus::Done);

    for (int user : {-1, 0}) {
      SCOPED_TRACE("user " + std::to_string(user));
      for (int i = 2; i < kFrames; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ImportedFrame f{};
        ASSERT_TRUE(ie.dataImport().getUserFrame(user, static_cast<size_t>(i), f));
        EXPECT_EQ(f.frameRate, c.recordRate);
        const double velocity = (9.0 + 2.0 * i) / 1000.0 * c.rate;
        const double acceleration = 2.0 / 1000.0 * c.rate * c.rate;
        EXPECT_NEAR(f.bodyVelocity[0][0], velocity, velocity * 3e-7);
        EXPECT_NEAR(f.bodyAcceleration[0][0], acceleration, acceleration * 1e-6);
        const double turn = kHeadTurnPerFrame * c.rate;
        EXPECT_NEAR(f.bodyAngularVelocity[14][2], turn, turn * 0.005);
      }
    }

    // A recorded take next: its frames are those a fresh instance computes from it.
    const rec::Bytes recording = rec::buildRecording(rec::Source::BodyHands, tpose, test::walkFrames(kFrames));
    ImportExport fresh;
    ASSERT_EQ(test::importRecording(ie.dataImport(), folder.file("next.qdat"), recording), TaskStatus::Done);
    ASSERT_EQ(test::importRecording(fresh.dataImport(), folder.file("fresh.qdat"), recording), TaskStatus::Done);
    for (size_t n = 0; n < static_cast<size_t>(kFrames); ++n) {
      ImportedFrame got{};
      ImportedFrame want{};
      ASSERT_TRUE(ie.dataImport().copyTakeFrame(n, got));
      ASSERT_TRUE(fresh.dataImport().copyTakeFrame(n, want));
      EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << "frame " << n;
    }
  }
}

}  // namespace
}  // namespace kinolyt
