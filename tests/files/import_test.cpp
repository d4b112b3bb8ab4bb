// Importing recordings written by the recording writer: the start checks, every data source,
// frames, frame rate, T-pose, progress, truncated files, failed headers, gaps and index wrap,
// cancellation.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "sdk/files/data_import.h"
#include "tests/files/import_test_support.h"
#include "tests/support/console_capture.h"
#include "tests/support/step_gate.h"
#include "tools/performer/pose.h"
#include "tools/recording_writer/simulator_take.h"

namespace kinolyt {
namespace {

using test::ConsoleCapture;
using test::TempFolder;
namespace rec = kinolyt::recording;

// Every recording below is built with this T-pose, so an imported T-pose or solved pose can be
// checked against test::performerTpose() and test::performerWalk().
rec::TakeTpose sampleTpose() { return rec::takeTpose(test::performerTpose()); }

// Whether any descriptor of this process has `path` open.
bool fileIsOpen(const std::string& path) {
  // std::filesystem::canonical resolves symlinks and throws if the path does not exist, so this is
  // only called on paths that exist. The result is compared with the descriptor targets, which are
  // also resolved paths.
  const std::filesystem::path wanted = std::filesystem::canonical(path);
  // On Linux each entry of /proc/self/fd is a symlink naming what one open descriptor refers to.
  // The iterator's own descriptor on that folder never names the wanted file.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // The error_code overload is used because a descriptor listed a moment ago may already be
    // closed, for example by a worker thread. A failed read then just skips that entry instead of
    // throwing.
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target == wanted) return true;
  }
  return false;
}

// One refused start: the exact console line expected, with a newline added when it is compared.
struct PathCase {
  const char* path;
  const char* message;  // nullptr: refused without a message
};

TEST(ImportStart, PathChecks) {
  TempFolder folder;
  const std::string missing = folder.file("x.qdat");
  const std::string upper = folder.file("take.QDAT");
  const std::string longer = folder.file("take.qdat.bak");
  // As these cases show, a path under six bytes (".qdat", "a.qda", "") gets the path message
  // whatever its ending. From six bytes on, the ending must be exactly lower-case ".qdat", so
  // "ab.qda", "take.QDAT" and "take.qdat.bak" get the type message.
  const PathCase cases[] = {
      {".qdat", "请输入正确的文件路径！"},
      {"", "请输入正确的文件路径！"},
      {nullptr, "请输入正确的文件路径！"},
      {upper.c_str(), "不支持该文件类型！"},
      {longer.c_str(), "不支持该文件类型！"},
      {"ab.qda", "不支持该文件类型！"},
      {"a.qda", "请输入正确的文件路径！"},
      {"x.qdat", nullptr},  // six bytes: accepted by the checks, but there is no such file
      {missing.c_str(), nullptr},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.path == nullptr ? "(null)" : c.path);
    DataImport d;
    ConsoleCapture console;
    // Every case is refused before any worker starts, which is why the status below stays Idle.
    EXPECT_FALSE(d.startImport(c.path, 0));
    if (c.message != nullptr) {
      EXPECT_EQ(console.text(), std::string(c.message) + "\n");
    } else {
      EXPECT_EQ(console.text(), "");
    }
    EXPECT_EQ(d.importStatus(), TaskStatus::Idle);
  }
}

// A FIFO, a folder or a device named like a recording is refused at the start as a file that
// cannot be opened, at once: opening a FIFO on the caller's thread would wait for a writer for ever.
TEST(ImportStart, PathsThatAreNotRegularFilesAreRefusedAtOnce) {
  TempFolder folder;
  // A FIFO, a folder and a device, all given the recording ending, so only the file kind decides
  // the result.
  const std::vector<std::string> paths = test::specialFiles(folder, ".qdat");
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    DataImport d;
    ConsoleCapture console;
    // The start runs through test::startWithoutBlocking, so a call that would wait does not hang
    // the suite.
    EXPECT_FALSE(test::startWithoutBlocking([&] { return d.startImport(path.c_str(), 0); }, paths[0]));
    EXPECT_EQ(d.importStatus(), TaskStatus::Idle);
    // No message at all, the same silent refusal as a missing file in PathChecks.
    EXPECT_EQ(console.text(), "");
  }
}

// A read error (here the process's own memory at address 0, which cannot be read) is not the end
// of the take: the import fails with a message and keeps nothing.
TEST(ImportRead, AReadErrorFailsTheImportWithAMessage) {
  TempFolder folder;
  const std::string path = folder.file("unreadable.qdat");
  // The link keeps the .qdat ending, so the path checks pass and the open succeeds. Only the first
  // read fails.
  std::filesystem::create_symlink("/proc/self/mem", path);
  DataImport d;
  ConsoleCapture console;
  // The start succeeds because the open happens before the worker runs. The read error is seen
  // only through the final status.
  ASSERT_TRUE(d.startImport(path.c_str(), 0));
  EXPECT_EQ(test::waitForImport(d), TaskStatus::Failed);
  EXPECT_TRUE(console.contains("录制文件读取失败，无法导入！")) << console.text();
  // The failure resets the data source and closes the descriptor, and both are checked here.
  EXPECT_EQ(d.dataSource(), DataSource::None);
  EXPECT_FALSE(fileIsOpen(path));
}

TEST(ImportStart, AUtf8PathIsConvertedAndOpened) {
  TempFolder folder;
  DataImport d;
  ConsoleCapture console;
  // A name with non-ASCII bytes and a space. Reaching Done with three frames shows the converted
  // path was opened.
  const std::string path = folder.file("动作 take.qdat");
  EXPECT_EQ(test::importRecording(d, path, rec::buildRecording(rec::Source::Body, sampleTpose(), test::walkFrames(3))),
            TaskStatus::Done);
  EXPECT_EQ(d.frameCount(), 3u);
}

struct SourceCase {
  rec::Source source;
  // Expected seconds per frame. It shows which record the rate is taken from.
  double frameTime;     // body records at 60 fps, hand records at 50 fps
  uint8_t frameRate;    // of the computed frames
  bool faceFromFile;
};

TEST(ImportSources, EverySourceGivesItsFramesRateAndParts) {
  // HandsBody is the one case where the two differ: its time per frame follows the 50 fps hand
  // rate, while its frames carry the body's 60.
  const SourceCase cases[] = {
      {rec::Source::Body, 1.0 / 60.0, 60, false},
      {rec::Source::Hands, 1.0 / 50.0, 50, false},
      {rec::Source::BodyHands, 1.0 / 60.0, 60, false},
      {rec::Source::HandsBody, 1.0 / 50.0, 60, false},  // rate from the right hand, frames from the body
      {rec::Source::BodyHandsFace, 1.0 / 60.0, 60, true},
  };
  TempFolder folder;
  std::vector<rec::TakeFrame> frames = test::walkFrames(30);
  // Body and hand records are given different rates so that each case shows whose rate sets the
  // frame time.
  for (rec::TakeFrame& f : frames) f.handFrameRate = 50;
  for (const SourceCase& c : cases) {
    SCOPED_TRACE(rec::sourceTag(c.source));
    DataImport d;
    ConsoleCapture console;
    ASSERT_EQ(test::importRecording(d, folder.file("take.qdat"), rec::buildRecording(c.source, sampleTpose(), frames)),
              TaskStatus::Done);
    // The test expects the SDK's data source number to equal the writer's rec::Source value.
    EXPECT_EQ(d.dataSource(), static_cast<int32_t>(c.source));
    EXPECT_EQ(d.dataType(), DataType::Calculation);
    EXPECT_DOUBLE_EQ(d.frameTime(), c.frameTime);
    const TaskProgress progress = d.importProgress();
    EXPECT_EQ(progress.progress, 1.0f);
    ASSERT_EQ(d.frameCount(), frames.size());
    // The import reports the frame count it read on the console.
    EXPECT_TRUE(console.contains("numfs = 30"));

    ImportedFrame f;
    for (size_t i = 0; i < frames.size(); ++i) {
      ASSERT_TRUE(d.copyTakeFrame(i, f));
      EXPECT_EQ(f.measured, 1);
      // Serials count from 1 along the computed list.
      EXPECT_EQ(f.serial, i + 1);
      EXPECT_EQ(f.frameRate, c.frameRate);
      EXPECT_EQ(f.battery, 100);
      const rec::TakeFrame& w = frames[i];
      if (c.source == rec::Source::Body) {
        // Every hand joint turns with the body's wrist; only the hand joint keeps a state.
        for (int j = 0; j < 20; ++j) {
          for (int k = 0; k < 4; ++k) {
            // Rotations are stored as integers scaled by 10000, so multiplying by 1e-4 gives the
            // quaternion back. For example 0.7071 is stored as 7071, and 3e-4 allows for that
            // rounding.
            EXPECT_NEAR(f.rightRotation[j][k] * 1e-4, w.body[BodyJoint::RightHand][k], 3e-4);
            EXPECT_NEAR(f.leftRotation[j][k] * 1e-4, w.body[BodyJoint::LeftHand][k], 3e-4);
          }
          // Only the first hand joint (j == 0) carries the wrist's state; the other 19 states are
          // 0.
          EXPECT_EQ(f.rightState[j], j == 0 ? w.bodyState[BodyJoint::RightHand] : 0);
        }
      } else {
        for (int j = 0; j < 20; ++j)
          for (int k = 0; k < 4; ++k) EXPECT_NEAR(f.rightRotation[j][k] * 1e-4, w.right[j][k], 3e-4);
      }
      if (c.source == rec::Source::Hands) {
        // A body of identity rotations whose Hips stay at the T-pose's.
        for (int j = 0; j < 23; ++j) EXPECT_EQ(f.bodyRotation[j][0], 10000);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(f.bodyPosition[0][k], test::performerTpose().body[0][k], 1e-3);
        EXPECT_EQ(f.motionMode, 0);
      } else {
        EXPECT_EQ(f.motionMode, w.motionMode);
      }
      if (c.faceFromFile) {
        EXPECT_EQ(f.faceFlagA, 1);
        for (int k = 0; k < 78; ++k) {
          const int v = w.face[k];
          // Face values up to 100 pass unchanged, 101..204 become 100, and 205..255 become 0. For
          // example 150 gives 100 and 230 gives 0.
          EXPECT_EQ(f.faceValues[k], v <= 100 ? v : (v <= 204 ? 100 : 0));
        }
      } else {
        EXPECT_EQ(f.faceFlagA, 0);
        for (int k = 0; k < 78; ++k) EXPECT_EQ(f.faceValues[k], 0);
      }
    }
  }
}

// The solved body against forward kinematics of the performer's own pose (written independently
// of the SDK): the shape of every frame and the travel of the Hips.
TEST(ImportSources, SolvedBodyMatchesThePerformersPose) {
  TempFolder folder;
  DataImport d;
  ConsoleCapture console;
  const int n = 90;
  ASSERT_EQ(test::importRecording(d, folder.file("walk.qdat"),
                                  rec::buildRecording(rec::Source::BodyHandsFace, sampleTpose(), test::walkFrames(n))),
            TaskStatus::Done);
  const performer::Tpose& t = test::performerTpose();
  ImportedFrame first, f;
  ASSERT_TRUE(d.copyTakeFrame(0, first));
  // Frames 0, 7, ..., 84 are checked: 13 of the 90.
  for (int i = 0; i < n; i += 7) {
    ASSERT_TRUE(d.copyTakeFrame(i, f));
    const performer::Pose pose = test::performerWalk().pose(i);
    const performer::PosePositions x = performer::jointPositions(t, pose);
    // Joint positions are taken relative to the Hips (joint 0), so the check holds wherever the
    // solver places the root.
    for (int j = 1; j < 23; ++j)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(f.bodyPosition[j][c] - f.bodyPosition[0][c], x.body[j][c] - x.body[0][c], 2e-3)
            << "frame " << i << " joint " << j;
    // Hand joints are measured from the body's Hips, so errors along the arm chain add up, which
    // allows the looser 3e-3.
    for (int j = 1; j < 20; ++j)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(f.rightPosition[j][c] - f.bodyPosition[0][c], x.right[j][c] - x.body[0][c], 3e-3);
    const performer::Pose start = test::performerWalk().pose(0);
    // Only the first two axes of the Hips' travel since frame 0 are compared with the pose's root
    // travel.
    for (int c = 0; c < 2; ++c)
      EXPECT_NEAR(f.bodyPosition[0][c] - first.bodyPosition[0][c], pose.root[c] - start.root[c], 2e-3);
  }
}

// A take as the capture simulator streams it (its own frame content: slowly draining battery,
// raw readings on every joint, face values over the whole byte range), recorded and imported.
TEST(ImportSources, ATakeAsTheCaptureSimulatorStreamsIt) {
  sim::FrameContent content;
  content.frameRate = 120;
  content.mode = 1;
  content.jointState = 2;
  content.rawReadings = true;
  rec::TakeTpose tpose;
  const std::vector<rec::TakeFrame> frames = rec::simulatorTake(120.0, 0, 40, content, tpose);
  // This rebuilds the simulator's performers at the same rate, so makeSingleFrame regenerates what
  // was sent for frame i without reading the file.
  const auto source = sim::makeWalkingPerformers(120.0);
  TempFolder folder;
  DataImport d;
  ConsoleCapture console;
  ASSERT_EQ(test::importRecording(d, folder.file("sim.qdat"), rec::buildRecording(rec::Source::BodyHandsFace, tpose, frames)),
            TaskStatus::Done);
  EXPECT_DOUBLE_EQ(d.frameTime(), 1.0 / 120.0);
  ASSERT_EQ(d.frameCount(), 40u);
  ImportedFrame f;
  // Frames 0, 13, 26 and 39 are checked, the last of the 40 among them.
  for (int i = 0; i < 40; i += 13) {
    const sim::SingleFrame sent = sim::makeSingleFrame(*source, i, content);
    ASSERT_TRUE(d.copyTakeFrame(i, f));
    EXPECT_EQ(f.frameRate, 120);
    EXPECT_EQ(f.battery, 100);  // the import always stores a full battery
    // The simulator's jointState of 2 is sampled on one body joint and on the last left-hand
    // joint.
    EXPECT_EQ(f.bodyState[7], 2);
    EXPECT_EQ(f.leftState[19], 2);
    // Any nonzero flag that was sent is read back as 1.
    EXPECT_EQ(f.faceFlagA, sent.faceFlagA != 0 ? 1 : 0);
    for (int k = 0; k < 78; ++k) {
      const int v = sent.face[k];
      EXPECT_EQ(f.faceValues[k], v <= 100 ? v : (v <= 204 ? 100 : 0)) << "face value " << k;
    }
    for (int j = 0; j < 23; ++j)
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(f.bodyRotation[j][c] * 1e-4, sent.body[j][c], 3e-4);
  }
}

TEST(ImportTpose, TheFilesTposeInEveryConvention) {
  TempFolder folder;
  DataImport d;
  ConsoleCapture console;
  float body[23][3], right[20][3], left[20][3];
  // Before any import the file's T-pose is refused with false and a message.
  EXPECT_FALSE(d.getInitialTposePositionInFile(1, body, right, left));
  EXPECT_EQ(console.text(), "请先导入完成，再获取文件中的初始Tpose各节点坐标！\n");
  ASSERT_EQ(test::importRecording(d, folder.file("t.qdat"), rec::buildRecording(rec::Source::BodyHandsFace, sampleTpose(), test::walkFrames(2))),
            TaskStatus::Done);
  const performer::Tpose& t = test::performerTpose();
  // The T-pose comes back rounded to three decimals. For example 0.12345 is expected as 0.123.
  auto mm = [](double v) { return std::round(v * 1000.0) / 1000.0; };
  // Y-up default code 4: (x, z, y); Z-up default code 2: (-x, y, z); other types: internal.
  for (int type : {0, 1, 2, 7}) {
    SCOPED_TRACE(type);
    ASSERT_TRUE(d.getInitialTposePositionInFile(type, body, right, left));
    float current[23][3], currentRight[20][3], currentLeft[20][3];
    // With no retargeting started, the current T-pose read with -1 equals the file's in each
    // convention.
    ASSERT_TRUE(d.getInitialTposePosition(type, current, currentRight, currentLeft, -1));
    for (int j = 0; j < 23; ++j) {
      const double x = mm(t.body[j][0]), y = mm(t.body[j][1]), z = mm(t.body[j][2]);
      double want[3] = {x, y, z};
      if (type == 1) want[1] = z, want[2] = y;
      if (type == 2) want[0] = -x;
      for (int c = 0; c < 3; ++c) {
        EXPECT_FLOAT_EQ(body[j][c], static_cast<float>(want[c]));
        EXPECT_FLOAT_EQ(current[j][c], static_cast<float>(want[c]));
      }
    }
    // Only the x of the last hand joint is sampled, negated under type 2 like the body's.
    EXPECT_FLOAT_EQ(right[19][0], static_cast<float>(type == 2 ? -mm(t.right[19][0]) : mm(t.right[19][0])));
    EXPECT_FLOAT_EQ(left[19][0], static_cast<float>(type == 2 ? -mm(t.left[19][0]) : mm(t.left[19][0])));
  }
}

// Bytes cut from the end, then the frames and the body, left-hand and face records expected to be
// kept.
struct CutCase {
  const char* what;
  size_t drop;          // bytes removed from the end of a five-frame body-hands-face file
  size_t frames;
  size_t body, hands, face;
};

TEST(ImportTruncated, ACutLastFrameIsDroppedAndTheRecordsBeforeItStay) {
  // The counts show that records are kept separately: a frame whose face record is cut keeps its
  // body and hand records but is not counted. Dropping 1036 bytes removes the whole last frame, so
  // all four counts fall to 4.
  const CutCase cases[] = {
      {"whole file", 0, 5, 5, 5, 5},
      {"inside the face record", 1, 4, 5, 5, 4},
      {"at the face record", 100, 4, 5, 5, 4},
      {"inside the left-hand record", 101, 4, 5, 4, 4},
      {"inside the body record", 100 + 504 + 1, 4, 4, 4, 4},
      {"whole last frame", 1036, 4, 4, 4, 4},
  };
  TempFolder folder;
  const rec::Bytes whole = rec::buildRecording(rec::Source::BodyHandsFace, sampleTpose(), test::walkFrames(5));
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.what);
    rec::Bytes bytes = whole;
    // The last c.drop bytes are cut off; a drop of 0 keeps the file whole.
    bytes.resize(bytes.size() - c.drop);
    DataImport d;
    ConsoleCapture console;
    ASSERT_EQ(test::importRecording(d, folder.file("cut.qdat"), bytes), TaskStatus::Done);
    EXPECT_EQ(d.frameCount(), c.frames);
    EXPECT_EQ(d.records().body.size(), c.body);
    EXPECT_EQ(d.records().left.size(), c.hands);
    EXPECT_EQ(d.records().face.size(), c.face);
  }
}

TEST(ImportHeader, AHeaderWithoutFramesImportsEmpty) {
  TempFolder folder;
  DataImport d;
  ConsoleCapture console;
  ASSERT_EQ(test::importRecording(d, folder.file("h.qdat"), rec::headerBytes(rec::Source::Body, sampleTpose())),
            TaskStatus::Done);
  EXPECT_EQ(d.frameCount(), 0u);
  // With no frames the frame time is 0, not the 1/60 that ImportFrameRate gets when every rate is
  // zero.
  EXPECT_EQ(d.frameTime(), 0.0);
  EXPECT_EQ(d.importProgress().progress, 1.0f);
}

TEST(ImportHeader, AFailedHeaderLeavesNoDataSourceAndNoOpenFile) {
  TempFolder folder;
  rec::HeaderOptions badSource;
  badSource.dataSourceText = "<DATASOURCE><RDS_RightHand>";
  rec::HeaderOptions badType;
  badType.dataTypeText = "<DATATYPE><RDT_None>";
  // A header-only file missing its last byte, so the header itself is incomplete.
  rec::Bytes shortHeader = rec::headerBytes(rec::Source::Body, sampleTpose());
  shortHeader.resize(shortHeader.size() - 1);
  const rec::Bytes cases[] = {
      rec::buildRecording(rec::Source::Body, sampleTpose(), test::walkFrames(3), badSource),
      rec::buildRecording(rec::Source::Body, sampleTpose(), test::walkFrames(3), badType),
      shortHeader,
  };
  for (const rec::Bytes& bad : cases) {
    DataImport d;
    ConsoleCapture console;
    // A good import first, so that a stale data source would show.
    ASSERT_EQ(test::importRecording(d, folder.file("good.qdat"),
                                    rec::buildRecording(rec::Source::BodyHands, sampleTpose(), test::walkFrames(3))),
              TaskStatus::Done);
    const std::string path = folder.file("bad.qdat");
    EXPECT_EQ(test::importRecording(d, path, bad), TaskStatus::Failed);
    EXPECT_EQ(d.dataSource(), DataSource::None);
    EXPECT_EQ(d.frameCount(), 0u);
    EXPECT_FALSE(fileIsOpen(path));
    // No take can be leased after a failed import.
    EXPECT_FALSE(d.leaseTake());
  }
}

// A file whose size asks for more memory than the machine has (here a sparse file of 8 TiB behind
// a valid header) fails the import with a message; the process goes on and the next import runs.
TEST(ImportSize, AFileTooLargeForMemoryFailsAndTheNextImportRuns) {
  // Under overcommit mode 1 the kernel grants every mapping, so the failure this test needs cannot
  // happen and the test is skipped.
  std::ifstream overcommit("/proc/sys/vm/overcommit_memory");
  int mode = 0;
  if (overcommit >> mode && mode == 1) GTEST_SKIP() << "every mapping is granted on this machine";
  TempFolder folder;
  const std::string path = folder.file("huge.qdat");
  ASSERT_TRUE(rec::saveBytes(path, rec::buildRecording(rec::Source::BodyHandsFace, sampleTpose(), test::walkFrames(2))));
  // This extends the file sparsely to 2^43 bytes, using no disk, and the valid header at its start
  // stays.
  if (truncate(path.c_str(), off_t{1} << 43) != 0) GTEST_SKIP() << "no sparse file of 8 TiB here";
  DataImport d;
  ConsoleCapture console;
  ASSERT_TRUE(d.startImport(path.c_str(), 0));
  EXPECT_EQ(test::waitForImport(d), TaskStatus::Failed);
  EXPECT_TRUE(console.contains("内存不足，无法导入该文件！"));
  EXPECT_EQ(d.frameCount(), 0u);
  EXPECT_EQ(d.records().body.size(), 0u);
  EXPECT_FALSE(fileIsOpen(path));
  EXPECT_FALSE(d.leaseTake());
  // The failed import leaves nothing behind that blocks the next one.
  EXPECT_EQ(test::importRecording(d, folder.file("good.qdat"),
                                  rec::buildRecording(rec::Source::Body, sampleTpose(), test::walkFrames(3))),
            TaskStatus::Done);
  EXPECT_EQ(d.frameCount(), 3u);
}

TEST(ImportFrameRate, EveryRateZeroGivesOneSixtiethPerFrame) {
  TempFolder folder;
  std::vector<rec::TakeFrame> frames = test::walkFrames(5);
  // When both the body and the hand rate are zero, the frame time falls back to 1/60.
  for (rec::TakeFrame& f : frames) f.frameRate = f.handFrameRate = 0;
  DataImport d;
  ConsoleCapture console;
  ASSERT_EQ(test::importRecording(d, folder.file("r.qdat"), rec::buildRecording(rec::Source::Body, sampleTpose(), frames)),
            TaskStatus::Done);
  EXPECT_DOUBLE_EQ(d.frameTime(), 1.0 / 60.0);
}

struct GapCase {
  const char* what;
  std::vector<int> indexes;
  std::vector<int> measured;  // expected measured flags of the computed list
};

TEST(ImportGaps, DroppedFramesAreFilledWithCopies) {
  auto ones = [](int n) { return std::vector<int>(n, 1); };
  // gap(n) is one measured frame, then n copies (0), then one measured frame.
  auto gap = [](int copies) {
    std::vector<int> m{1};
    m.insert(m.end(), copies, 0);
    m.push_back(1);
    return m;
  };
  // Worked steps: 11 to 14 adds the two copies for 12 and 13. Steps of 61 and of 66 (250 to 60
  // across the wrap) are capped at 59 copies. Steps of 128 or more, and a repeated index, add
  // none.
  const GapCase cases[] = {
      {"10, 11, 14", {10, 11, 14}, {1, 1, 0, 0, 1}},
      {"10 frames missing", {0, 11}, gap(10)},
      {"step of 61", {0, 61}, gap(59)},
      {"128 frames missing", {0, 129}, {1, 1}},
      {"step of 128", {0, 128}, {1, 1}},
      {"repeated index", {5, 5}, {1, 1}},
      {"wrap 255 -> 0", {253, 254, 255, 0, 1}, ones(5)},
      {"long gap across the wrap", {250, 60}, gap(59)},
      {"consecutive", {3, 4, 5, 6}, ones(4)},
  };
  TempFolder folder;
  const std::vector<rec::TakeFrame> walk = test::walkFrames(5);
  for (const GapCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<rec::TakeFrame> frames;
    for (size_t k = 0; k < c.indexes.size(); ++k) {
      rec::TakeFrame f = walk[k];
      // Indexes are bytes, so they wrap from 255 to 0, and steps are taken modulo 256.
      f.frameIndex = static_cast<uint8_t>(c.indexes[k]);
      frames.push_back(f);
    }
    DataImport d;
    ConsoleCapture console;
    ASSERT_EQ(test::importRecording(d, folder.file("g.qdat"), rec::buildRecording(rec::Source::BodyHandsFace, sampleTpose(), frames)),
              TaskStatus::Done);
    ASSERT_EQ(d.frameCount(), c.measured.size());
    ImportedFrame f, last;
    for (size_t i = 0; i < c.measured.size(); ++i) {
      ASSERT_TRUE(d.copyTakeFrame(i, f));
      EXPECT_EQ(f.measured, c.measured[i]) << "frame " << i;
      // The serial counts list positions, copies included, and wraps at 256; it does not follow
      // frameIndex.
      EXPECT_EQ(f.serial, (i + 1) % 256);
      if (c.measured[i] == 0) {
        // A copy of the last computed frame in everything but the two list fields.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&f) + 2, reinterpret_cast<const char*>(&last) + 2,
                              sizeof f - 2),
                  0);
      } else {
        // Only measured frames become the reference for the copies that follow.
        last = f;
      }
    }
  }
}

// Frame indexes that jump by 60 at every record ask for 59 copies each. Filling stops at twice
// the records read plus 3,600 copies: 64 such records (3,717 copies) import, 65 (3,776 copies
// against a budget of 3,730) are refused with a message and nothing is kept.
TEST(ImportGaps, FilledCopiesAreBoundedByTheRecordsRead) {
  TempFolder folder;
  const std::vector<rec::TakeFrame> walk = test::walkFrames(2);
  const struct {
    int records;
    int32_t status;
    size_t frames;
  } cases[] = {{64, TaskStatus::Done, 64 + 63 * 59}, {65, TaskStatus::Failed, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    std::vector<rec::TakeFrame> frames;
    for (int k = 0; k < c.records; ++k) {
      rec::TakeFrame f = walk[k % 2];
      // The cast wraps at 256: k = 4 gives 240 and k = 5 gives 44. The step across the wrap is
      // still 44 - 240 + 256 = 60.
      f.frameIndex = static_cast<uint8_t>(k * 60);
      frames.push_back(f);
    }
    DataImport d;
    ConsoleCapture console;
    EXPECT_EQ(test::importRecording(d, folder.file("jumps.qdat"), rec::buildRecording(rec::Source::Body, sampleTpose(), frames)),
              c.status);
    EXPECT_EQ(d.frameCount(), c.frames);
    if (c.status == TaskStatus::Failed) {
      EXPECT_TRUE(console.contains("录制文件的帧序号异常，无法导入！"));
      EXPECT_TRUE(d.records().body.empty());
      EXPECT_EQ(d.dataSource(), DataSource::None);
      EXPECT_FALSE(d.leaseTake());
      // A refused import leaves the object ready for the next.
      EXPECT_EQ(test::importRecording(d, folder.file("good.qdat"),
                                      rec::buildRecording(rec::Source::Body, sampleTpose(), test::walkFrames(3))),
                TaskStatus::Done);
    }
  }
}

TEST(ImportGaps, FrameIndexAndSerialWrapWithoutFilling) {
  TempFolder folder;
  DataImport d;
  ConsoleCapture console;
  // 300 frames with consecutive indexes, so the index wraps past 255 without a gap being seen.
  ASSERT_EQ(test::importRecording(d, folder.file("w.qdat"), rec::buildRecording(rec::Source::Body, sampleTpose(), test::walkFrames(300))),
            TaskStatus::Done);
  ASSERT_EQ(d.frameCount(), 300u);
  ImportedFrame f;
  ASSERT_TRUE(d.copyTakeFrame(254, f));
  EXPECT_EQ(f.serial, 255);
  ASSERT_TRUE(d.copyTakeFrame(255, f));
  // List position 255 wraps the serial to 0, and the frame there is still measured, so no copies
  // were added.
  EXPECT_EQ(f.serial, 0);
  EXPECT_EQ(f.measured, 1);
  ASSERT_TRUE(d.copyTakeFrame(299, f));
  EXPECT_EQ(f.serial, 300 % 256);
}

TEST(ImportCancel, CancelEmptiesTheListsAndANewImportIsAccepted) {
  TempFolder folder;
  DataImport d;
  ConsoleCapture console;
  const rec::Bytes whole = rec::buildRecording(rec::Source::BodyHandsFace, sampleTpose(), test::walkFrames(20));
  ASSERT_TRUE(rec::saveBytes(folder.file("live.qdat"), whole));
  // The reader stands still inside the take, after its tenth frame.
  test::StepGate gate(10);
  d.setReadObserver([arrive = gate.arriver()](int64_t frames) { arrive(static_cast<size_t>(frames)); });
  ASSERT_TRUE(d.startImport(folder.file("live.qdat").c_str(), 0));
  // With the worker held in the middle of the take, the running state below is checked at a fixed
  // point rather than by chance.
  ASSERT_TRUE(gate.waitUntilHeld());
  // Progress moves, and a second start is refused.
  EXPECT_GT(d.importProgress().progress, 0.0f);
  EXPECT_EQ(d.importStatus(), TaskStatus::Running);
  console.clear();
  // While an import runs, a second start returns false with a message and leaves the running one
  // alone.
  EXPECT_FALSE(d.startImport(folder.file("other.qdat").c_str(), 0));
  EXPECT_EQ(console.text(), "上次导入还未完成，请稍候！\n");
  // Cancelling before the release means the worker sees the cancellation as soon as it resumes, so
  // the import ends Failed with its lists emptied.
  d.cancelImport();
  gate.release();
  EXPECT_EQ(test::waitForImport(d), TaskStatus::Failed);
  EXPECT_EQ(d.frameCount(), 0u);
  EXPECT_TRUE(d.records().body.empty());
  EXPECT_TRUE(d.records().face.empty());

  // Without this, the next import would stop at the gate again.
  d.setReadObserver(nullptr);
  ASSERT_EQ(test::importRecording(d, folder.file("again.qdat"), whole), TaskStatus::Done);
  EXPECT_EQ(d.frameCount(), 20u);
}

TEST(ImportCancel, ANewImportReplacesTheLastOne) {
  TempFolder folder;
  DataImport d;
  ConsoleCapture console;
  ASSERT_EQ(test::importRecording(d, folder.file("a.qdat"), rec::buildRecording(rec::Source::Body, sampleTpose(), test::walkFrames(12))),
            TaskStatus::Done);
  ASSERT_EQ(test::importRecording(d, folder.file("b.qdat"), rec::buildRecording(rec::Source::Hands, sampleTpose(), test::walkFrames(7))),
            TaskStatus::Done);
  EXPECT_EQ(d.frameCount(), 7u);
  EXPECT_EQ(d.dataSource(), DataSource::Hands);
  // A Hands take has no body records, so this shows the earlier body import's records were dropped
  // and not kept alongside.
  EXPECT_TRUE(d.records().body.empty());
}

}  // namespace
}  // namespace kinolyt
