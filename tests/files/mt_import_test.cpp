// Text motion files written by the recording writer's .mt writer, read by MtImport; refused
// files; the access password of the export.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/files/mt_import.h"
#include "sdk/files/mt_password.h"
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
      EXPECT_EQ(r.frameRate, 0);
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
  EXPECT_FALSE(mt.importMt(folder.file("missing.mt").c_str(), 0));
  EXPECT_EQ(mt.bodyRecords().size(), 3u);
  EXPECT_FALSE(mt.importMt(nullptr, 0));
}

// A FIFO, a folder or a device is refused at once as a file that cannot be opened; a file that
// cannot be read (the process's own memory at address 0) is refused with a message. Nothing ends
// the process and the previous results stay.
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
    EXPECT_EQ(console.text(), "");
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

}  // namespace
}  // namespace kinolyt
