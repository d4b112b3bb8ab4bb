// The BVH export task on imported takes: the file's text (header, counts, rows, line ends), the
// T-pose row, empty takes, paths, refusals (blank paths among them), cancellation, failures that must not destroy an
// existing file, and one export at a time.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/files/export_bvh.h"
#include "sdk/instance/import_export.h"
#include "tests/files/bvh_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/step_gate.h"
#include "tests/support/unprivileged_user.h"

namespace kinolyt {
namespace {

using test::ConsoleCapture;
using test::TempFolder;
namespace rec = kinolyt::recording;

// The names of the files in a folder.
std::vector<std::string> filesIn(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(folder.file("")))) {
    names.push_back(entry.path().filename().string());
  }
  // Sorting makes the result independent of directory order, so each test can compare it with a
  // fixed sorted list. folder.file("") names the folder itself.
  std::sort(names.begin(), names.end());
  return names;
}

// Each test gets a fresh temporary folder and captured console output, so messages can be checked
// with contains() or text() and cleared between cases.
class BvhExport : public ::testing::Test {
 protected:
  TempFolder folder;
  ConsoleCapture console;
};

TEST_F(BvhExport, HeaderTextForSchemeZeroAndOrderThree) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 100);
  // Scheme 0, rotation order 3, root 0 (the Hips). The path has no extension, so the file is
  // written to walk.bvh.
  ASSERT_EQ(test::exportTake(*ie, folder.file("walk"), 0, 3, 0), TaskStatus::Done);
  const std::string text = test::readFile(folder.file("walk.bvh"));
  // The root carries six channels, positions first, then the order-3 rotation text Y, X, Z. Every
  // line ends in CRLF.
  const std::string begin =
      "HIERARCHY\r\n"
      "ROOT Hips\r\n"
      "{\r\n"
      "\tOFFSET 0.0000 0.0000 0.0000\r\n"
      "\tCHANNELS 6 Xposition Yposition Zposition Yrotation Xrotation Zrotation\r\n"
      "\tJOINT RightUpperLeg\r\n"
      "\t{\r\n"
      "\t\tOFFSET ";
  EXPECT_EQ(text.substr(0, begin.size()), begin);
  EXPECT_NE(text.find("\r\n\t\tCHANNELS 3 Yrotation Xrotation Zrotation\r\n\t\tJOINT RightLowerLeg\r\n"),
            std::string::npos);
  // A 100-frame take gives 101 rows because the T-pose row comes before the frames. The frame time
  // is 1/60 s written with six decimals.
  EXPECT_NE(text.find("\r\n}\r\nMOTION\r\nFrames: 101\r\nFrame Time: 0.016667\r\n"), std::string::npos);

  const std::vector<std::string> lines = test::crlfLines(text);
  for (const std::string& line : lines) ASSERT_EQ(line.find("<bad end>"), std::string::npos) << line;
  const std::vector<std::string> rows = test::motionRows(lines);
  ASSERT_EQ(rows.size(), 101u);
  for (const std::string& row : rows) {
    ASSERT_EQ(row.back(), ' ') << "every value is followed by a space";
    const std::vector<std::string> fields = test::rowFields(row);
    // 186 = 3 root position values + 3 rotations x 61 joints, the joint count for scheme 0 with
    // hands.
    ASSERT_EQ(fields.size(), 186u);
    for (const std::string& f : fields) {
      const size_t point = f.find('.');
      // Each value has exactly two digits after the point. For example "-12.34" has its point at
      // index 3 and a size of 6.
      ASSERT_TRUE(point != std::string::npos && point + 3 == f.size()) << f;
    }
  }
  // Progress reaches exactly 1 only after an export that ended Done.
  EXPECT_EQ(ie->exportBvh().progress().progress, 1.0f);
}

TEST_F(BvhExport, TheTposeRowHasTheTposeRootInCentimetresAndNoRotation) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 3);
  const TposeSet tpose = ie->dataImport().currentTpose();
  struct RootCase {
    int root;
    const double* position;
  };
  // Roots 0, 18 and 22 take their positions from the body's first record and the right and left
  // hands' first records respectively.
  const RootCase cases[] = {{0, tpose.body[0]}, {18, tpose.right[0]}, {22, tpose.left[0]}};
  for (const RootCase& c : cases) {
    const std::string path = folder.file("t" + std::to_string(c.root));
    ASSERT_EQ(test::exportTake(*ie, path, 0, 0, c.root), TaskStatus::Done);
    const std::vector<std::string> rows = test::motionRows(test::crlfLines(test::readFile(path + ".bvh")));
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> fields = test::rowFields(rows[0]);
    ASSERT_GE(fields.size(), 6u);
    // The positions are narrowed to float before scaling, as the exporter's rows are computed from
    // float positions, so expected and written values share one rounding.
    const float p[3] = {static_cast<float>(c.position[0]), static_cast<float>(c.position[1]),
                        static_cast<float>(c.position[2])};
    // Metres become centimetres with X = -x, Y = z, Z = y. The tolerance 0.0051 covers the
    // two-decimal rounding of up to 0.005 plus float slack.
    EXPECT_NEAR(std::stod(fields[0]), -100.0 * p[0], 0.0051) << "root " << c.root;
    EXPECT_NEAR(std::stod(fields[1]), 100.0 * p[2], 0.0051);
    EXPECT_NEAR(std::stod(fields[2]), 100.0 * p[1], 0.0051);
    // Past the three position values, every rotation of the T-pose row is zero.
    for (size_t i = 3; i < fields.size(); ++i) EXPECT_EQ(std::stod(fields[i]), 0.0) << "value " << i;
    // The performer's Hips stand at x = 0: -100 x 0 is a negative zero and keeps its sign.
    if (c.root == 0) {
      EXPECT_EQ(fields[0], "-0.00");
    }
  }
  // In scheme 1 the arms are turned: the upper arms' rows hold -90 and +90 degrees about Z.
  ASSERT_EQ(test::exportTake(*ie, folder.file("s1"), 1, 0, 0), TaskStatus::Done);
  const std::vector<std::string> rows = test::motionRows(test::crlfLines(test::readFile(folder.file("s1.bvh"))));
  const std::vector<std::string> fields = test::rowFields(rows.at(0));
  // Order: Hips, right leg 4, left leg 4, spine 4, neck, head, RightCollar, RightShoulder, ...
  const size_t rightShoulder = 3 + 3 * (1 + 4 + 4 + 4 + 2 + 1);
  EXPECT_EQ(fields.at(rightShoulder), "-90.00");  // Z first in order 0
  EXPECT_EQ(std::stod(fields.at(rightShoulder + 1)), 0.0);
  EXPECT_EQ(std::stod(fields.at(rightShoulder + 2)), 0.0);
}

TEST_F(BvhExport, TakesWithoutFramesAndPathsWithAndWithoutExtension) {
  // A zero-frame take, saved under its own name so it sits beside take.qdat in the folder.
  auto empty = test::importedTake(folder, rec::Source::Body, 0, "empty.qdat");
  ASSERT_EQ(test::exportTake(*empty, folder.file("empty"), 0, 3, 0), TaskStatus::Done);
  const std::string text = test::readFile(folder.file("empty.bvh"));
  // With no frames, the file still ends in the MOTION block, with a frame count of 0 and a frame
  // time of 0.
  const std::string tail = "}\r\nMOTION\r\nFrames: 0\r\nFrame Time: 0.000000\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  EXPECT_EQ(empty->exportBvh().progress().progress, 1.0f);

  auto take = test::importedTake(folder, rec::Source::Body, 2);
  // .bvh is always appended, even to a path that already ends in it.
  ASSERT_EQ(test::exportTake(*take, folder.file("named.bvh"), 0, 3, 0), TaskStatus::Done);
  EXPECT_TRUE(test::fileExists(folder.file("named.bvh.bvh")));
  EXPECT_FALSE(test::fileExists(folder.file("named.bvh")));
  const std::vector<std::string> rows = test::motionRows(test::crlfLines(test::readFile(folder.file("named.bvh.bvh"))));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(test::rowFields(rows[1]).size(), 72u);  // body only: 3 + 3 x 23
  // No file named named.bvh and no temporary file is left behind.
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"empty.bvh", "empty.qdat", "named.bvh.bvh", "take.qdat"}));
}

TEST_F(BvhExport, BadRootOrNamingSchemeIsRefusedWithAMessage) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 5);
  struct RefusalCase {
    int scheme, root;
    const char* message;
  };
  // Schemes outside 0 and 1 are refused, as are roots 17, 23 and -1 around the accepted 0, 18 and
  // 22. The refusal happens before any work starts, and the message names the bad value.
  const RefusalCase cases[] = {
      {2, 0, "不支持的BVH命名方式：2"}, {-1, 0, "不支持的BVH命名方式：-1"}, {0, 17, "不支持的BVH根节点：17"},
      {1, -1, "不支持的BVH根节点：-1"}, {0, 23, "不支持的BVH根节点：23"},
  };
  for (const RefusalCase& c : cases) {
    console.clear();
    EXPECT_FALSE(ie->exportBvh().start(folder.file("bad").c_str(), c.scheme, 3, c.root, 0));
    EXPECT_TRUE(console.contains(c.message)) << console.text();
    // A refused start never reaches Running, so the status stays Idle.
    EXPECT_EQ(ie->exportBvh().progress().status, TaskStatus::Idle);
  }
  // A null path is refused the same way.
  EXPECT_FALSE(ie->exportBvh().start(nullptr, 0, 3, 0, 0));
  EXPECT_FALSE(test::fileExists(folder.file("bad.bvh")));

  // No take to read: nothing imported.
  ImportExport fresh;
  EXPECT_FALSE(fresh.exportBvh().start(folder.file("none").c_str(), 0, 3, 0, 0));
  EXPECT_FALSE(test::fileExists(folder.file("none.bvh")));
}

TEST_F(BvhExport, APathOfNothingButBlanksIsRefusedWithAMessage) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 5);
  // Such a path would name the hidden file ".bvh" (or " .bvh") in the working folder.
  const std::filesystem::path workingFolder = std::filesystem::current_path();
  std::filesystem::current_path(folder.file(""));
  const struct {
    const char* path;
    int pathIsUtf8;
  } cases[] = {{"", 0}, {" ", 0}, {"   ", 0}, {"", 1}, {"  ", 1}};
  for (const auto& c : cases) {
    console.clear();
    EXPECT_FALSE(ie->exportBvh().start(c.path, 0, 3, 0, c.pathIsUtf8)) << '"' << c.path << '"';
    // For each case the message is the whole console output: one line.
    EXPECT_EQ(console.text(), "请输入正确的文件路径！\n");
    EXPECT_FALSE(ie->exportBvh().running());
    EXPECT_EQ(ie->exportBvh().progress().status, TaskStatus::Idle);
  }
  std::filesystem::current_path(workingFolder);
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"take.qdat"}));
  // Blanks around a name are part of the name.
  ASSERT_EQ(test::exportTake(*ie, folder.file(" walk "), 0, 3, 0), TaskStatus::Done);
  EXPECT_TRUE(test::fileExists(folder.file(" walk .bvh")));
}

TEST_F(BvhExport, CancelAfterTenOfAHundredRowsLeavesAnExistingFileAsItWas) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 100);
  const std::string target = folder.file("keep.bvh");
  ASSERT_TRUE(rec::saveBytes(target, {'o', 'l', 'd'}));
  ExportBvh& bvh = ie->exportBvh();
  // The observer runs on the export's worker after each row. Cancelling at row 10 of a 100-frame
  // take stops the export mid-way.
  bvh.setRowObserver([&](size_t rows) {
    if (rows == 10) bvh.cancel();
  });
  ASSERT_TRUE(bvh.start(folder.file("keep").c_str(), 0, 3, 0, 0));
  // A cancelled export ends as Failed, with its progress frozen at 10 / 100 = 0.1.
  EXPECT_EQ(test::waitForExport(bvh), TaskStatus::Failed);
  EXPECT_FLOAT_EQ(bvh.progress().progress, 0.1f);
  // The rows never overwrite the target during the export, so the earlier content survives and no
  // other file remains in the folder.
  EXPECT_EQ(test::readFile(target), "old");
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"keep.bvh", "take.qdat"})) << "no temporary file is left";

  // Without an earlier file, a cancelled export leaves none.
  ASSERT_TRUE(bvh.start(folder.file("fresh").c_str(), 0, 3, 0, 0));
  EXPECT_EQ(test::waitForExport(bvh), TaskStatus::Failed);
  EXPECT_FALSE(test::fileExists(folder.file("fresh.bvh")));

  // A complete export replaces the earlier file.
  bvh.setRowObserver(nullptr);
  ASSERT_EQ(test::exportTake(*ie, folder.file("keep"), 0, 3, 0), TaskStatus::Done);
  // rfind(..., 0) == 0 checks that the replaced file now starts with the header.
  EXPECT_EQ(test::readFile(target).rfind("HIERARCHY\r\n", 0), 0u);
}

TEST_F(BvhExport, FailuresLeaveNoFileAndKeepAnExistingOne) {
  // A hands-only take has no body to write under the Hips: the rows stop at once.
  auto hands = test::importedTake(folder, rec::Source::Hands, 20);
  const std::string target = folder.file("hands.bvh");
  ASSERT_TRUE(rec::saveBytes(target, {'o', 'l', 'd'}));
  ASSERT_EQ(test::exportTake(*hands, folder.file("hands"), 0, 3, 0), TaskStatus::Failed);
  EXPECT_EQ(test::readFile(target), "old");
  // The hand as ROOT works, its position from the hand's own record.
  ASSERT_EQ(test::exportTake(*hands, folder.file("hands"), 0, 3, 18), TaskStatus::Done);
  const std::vector<std::string> lines = test::crlfLines(test::readFile(target));
  EXPECT_EQ(lines.at(1), "ROOT RightHand");
  EXPECT_EQ(test::motionRows(lines).size(), 21u);

  // A folder that does not exist: the file cannot be created.
  ASSERT_EQ(test::exportTake(*hands, folder.file("missing/x"), 0, 3, 18), TaskStatus::Failed);
  EXPECT_EQ(hands->exportBvh().progress().progress, 0.0f);
  // A folder in the target's place cannot be replaced.
  std::filesystem::create_directory(folder.file("dir.bvh"));
  ASSERT_EQ(test::exportTake(*hands, folder.file("dir"), 0, 3, 18), TaskStatus::Failed);
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("dir.bvh")));
  // None of these failures left a temporary file in the folder.
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"dir.bvh", "hands.bvh", "take.qdat"}));
}

TEST_F(BvhExport, AnExistingTargetTheUserMayNotWriteIsRefusedAndKept) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 20);
  const std::string target = folder.file("locked.bvh");
  ASSERT_TRUE(rec::saveBytes(target, {'o', 'l', 'd'}));
  // The user owns the file and may rename over it in the folder, but the file is write-protected.
  ASSERT_TRUE(test::UnprivilegedUser::handOver(target));
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(folder.file("").c_str(), 0777), 0);
  {
    test::UnprivilegedUser user;
    // Where no switch to an ordinary user is possible, the test is skipped rather than failed.
    if (!user.active()) GTEST_SKIP() << "cannot run as an ordinary user here";
    // Renaming over the file would be allowed in this folder, so the failure comes from the export
    // finding the existing target not writable.
    EXPECT_EQ(test::exportTake(*ie, folder.file("locked"), 0, 3, 0), TaskStatus::Failed);
  }
  EXPECT_TRUE(console.contains("BVH文件无法写入"));
  EXPECT_EQ(test::readFile(target), "old");
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"locked.bvh", "take.qdat"}));
}

TEST_F(BvhExport, ProgressReachesOneOnlyWithTheFileInPlace) {
  auto ie = test::importedTake(folder, rec::Source::Body, 100);
  ExportBvh& bvh = ie->exportBvh();
  // Progress as read from inside each row's callback, before the next row is written.
  std::vector<TaskProgress> seen;
  bvh.setRowObserver([&](size_t rows) {
    seen.push_back(bvh.progress());
    if (rows == 100) {
      // At the last row the target does not exist yet; it appears only once the finished file is
      // put in place.
      EXPECT_FALSE(test::fileExists(folder.file("rows.bvh"))) << "the last row is not in place yet";
    }
  });
  ASSERT_EQ(test::exportTake(*ie, folder.file("rows"), 0, 3, 0), TaskStatus::Done);
  // There is one callback per frame: 100 for a 100-frame take.
  ASSERT_EQ(seen.size(), 100u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].status, TaskStatus::Running);
    // After row n, progress is n / 100 (i = 49 gives 0.50). The last row is held at 0.99 instead
    // of 1.00 until the file is in place.
    EXPECT_FLOAT_EQ(seen[i].progress, i < 99 ? static_cast<float>((i + 1) * 0.01) : 0.99f) << i;
  }
  // Only the file being in place brings progress to 1.
  EXPECT_EQ(bvh.progress().progress, 1.0f);
}

TEST_F(BvhExport, AFailedExportSaysWhyAndEndsWithProgressZero) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 20);
  std::filesystem::create_directory(folder.file("dir.bvh"));
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {folder.file("dir"), "Is a directory"},
      {folder.file(std::string(300, 'n')), "File name too long"},
      {folder.file("missing/x"), "No such file or directory"},
  };
  for (const auto& c : cases) {
    console.clear();
    EXPECT_EQ(test::exportTake(*ie, c.path, 0, 3, 0), TaskStatus::Failed) << c.reason;
    // A failed export resets progress to 0, whatever the cause.
    EXPECT_EQ(ie->exportBvh().progress().progress, 0.0f) << c.reason;
    EXPECT_TRUE(console.contains("BVH文件无法写入：" + c.reason)) << console.text();
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder.file("dir.bvh")));
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"dir.bvh", "take.qdat"}));
}

// Files of this process may not grow beyond `bytes` for the lifetime of the object: a write past
// the limit fails (EFBIG), as on a full disk.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered and the hard limit is kept, so the destructor can raise it
  // back.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // SIGXFSZ would end the process when a write passes the limit. Ignoring it turns that into a
    // write that fails.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  // These are the limits in force before the object, zeroed until getrlimit fills them.
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(BvhExport, AWriteErrorStopsTheRowsWhereItHappens) {
  // About 1.2 kB a row: the rows of the take fill the writer's buffer twice over.
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 2000);
  const std::string target = folder.file("full.bvh");
  ASSERT_TRUE(rec::saveBytes(target, {'o', 'l', 'd'}));
  ExportBvh& bvh = ie->exportBvh();
  size_t rowsWritten = 0;
  // The count from the last row written shows where the export stopped.
  bvh.setRowObserver([&](size_t rows) { rowsWritten = rows; });
  {
    // The limit lasts only for this block, so later writes are not limited.
    FileSizeLimit limit(64 * 1024);
    ASSERT_EQ(test::exportTake(*ie, folder.file("full"), 0, 3, 0), TaskStatus::Failed);
  }
  // 64 KiB holds about 54 rows of 1.2 kB. The bound of 1000 allows for buffering but not for
  // writing on to the end.
  EXPECT_LT(rowsWritten, 1000u) << "the export went on after the disk was full";
  EXPECT_EQ(bvh.progress().progress, 0.0f);
  // "File too large" is the system's text for EFBIG.
  EXPECT_TRUE(console.contains("BVH文件写入失败：File too large")) << console.text();
  EXPECT_EQ(test::readFile(target), "old");
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"full.bvh", "take.qdat"}));
}

// Holds an export's worker when it has written `row` rows, until release().
class RowGate : public test::StepGate {
 public:
  // The gate's arriver replaces any earlier row observer, and the worker blocks in it at the given
  // row.
  RowGate(ExportBvh& bvh, size_t row) : StepGate(row) { bvh.setRowObserver(arriver()); }
};

TEST_F(BvhExport, ASecondStartWhileOneRunsIsRefusedAndCannotTouchTheFirstsFile) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 30);
  ExportBvh& bvh = ie->exportBvh();
  // Holding the first export at row 5 makes sure the second start arrives while it is Running.
  RowGate gate(bvh, 5);
  ASSERT_TRUE(bvh.start(folder.file("first").c_str(), 0, 3, 0, 0));
  ASSERT_TRUE(gate.waitUntilHeld());
  // The second start uses a different scheme and root, so any effect on the first export would
  // change its ROOT line.
  EXPECT_FALSE(bvh.start(folder.file("second").c_str(), 1, 0, 18, 0));
  EXPECT_TRUE(console.contains("上次BVH导出还未完成，请稍候！"));
  EXPECT_EQ(bvh.progress().status, TaskStatus::Running);
  gate.release();
  ASSERT_EQ(test::waitForExport(bvh), TaskStatus::Done);
  const std::vector<std::string> lines = test::crlfLines(test::readFile(folder.file("first.bvh")));
  EXPECT_EQ(lines.at(1), "ROOT Hips");
  // 30 frames + the T-pose row.
  EXPECT_EQ(test::motionRows(lines).size(), 31u);
  EXPECT_FALSE(test::fileExists(folder.file("second.bvh")));

  // Once the first has ended, the next start runs; a cancelled export does not block the next.
  bvh.setRowObserver([&](size_t rows) {
    if (rows == 2) bvh.cancel();
  });
  ASSERT_TRUE(bvh.start(folder.file("third").c_str(), 0, 3, 0, 0));
  EXPECT_EQ(test::waitForExport(bvh), TaskStatus::Failed);
  bvh.setRowObserver(nullptr);
  // In scheme 1, root 18 is named RightWrist.
  ASSERT_EQ(test::exportTake(*ie, folder.file("fourth"), 1, 0, 18), TaskStatus::Done);
  EXPECT_EQ(test::crlfLines(test::readFile(folder.file("fourth.bvh"))).at(1), "ROOT RightWrist");
}

TEST_F(BvhExport, TheTakeCannotChangeWhileAnExportReadsIt) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 30);
  ExportBvh& bvh = ie->exportBvh();
  RowGate gate(bvh, 1);
  ASSERT_TRUE(bvh.start(folder.file("busy").c_str(), 0, 3, 0, 0));
  ASSERT_TRUE(gate.waitUntilHeld());
  // While the worker is held at row 1 it is still reading the take, so a new import into the same
  // instance is refused.
  EXPECT_FALSE(ie->dataImport().startImport(folder.file("take.qdat").c_str(), 0));
  gate.release();
  ASSERT_EQ(test::waitForExport(bvh), TaskStatus::Done);
  // Once the export has ended, the same import is accepted.
  EXPECT_TRUE(ie->dataImport().startImport(folder.file("take.qdat").c_str(), 0));
  EXPECT_EQ(test::waitForImport(ie->dataImport()), TaskStatus::Done);
}

TEST_F(BvhExport, RemovingTheInstanceDuringAnExportStopsAndJoinsItsWorker) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 200);
  std::atomic<bool> started{false};
  // The 1 ms sleep per row stretches 200 rows to at least 200 ms, so the reset lands while the
  // worker is writing.
  ie->exportBvh().setRowObserver([&](size_t) {
    started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  ASSERT_TRUE(ie->exportBvh().start(folder.file("gone").c_str(), 0, 3, 0, 0));
  while (!started) std::this_thread::yield();
  // The folder is checked right after the reset, so destroying the instance must already have
  // stopped the worker and removed its output.
  ie.reset();
  EXPECT_EQ(filesIn(folder), (std::vector<std::string>{"take.qdat"}));
}

}  // namespace
}  // namespace kinolyt
