// FBX exports and the write-motion job that run out of memory for real (a child process whose
// address space may grow only a few megabytes more from a chosen moment on): each ends with
// status 3 and the message that memory ran out, leaves no file, keeps an existing target as it
// was, and the instance works again once memory is there. The ASCII cases run out while the
// file's text is made, as a long take exported as ASCII FBX does on a small machine.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>

#include "sdk/fbx/export_fbx.h"
#include "tests/fbx/fbx_export_test_support.h"
#include "tests/fbx/write_motion_test_support.h"
#include "tests/support/memory_limited_child.h"

namespace kinolyt {
namespace {

constexpr int kFrames = 5000;
// What the task may still take once memory is limited: far less than any of these tasks needs for
// a take of kFrames frames (the ASCII text alone is over 20 MB), more than the small steps around.
constexpr size_t kHeadroom = size_t{4} << 20;
constexpr const char* kOlderFile = "an older file";

class TaskOutOfMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::kMemoryLimitWorks) GTEST_SKIP() << "an address-space limit does not work under the sanitizers";
    const recording::TakeTpose tpose = recording::takeTpose(test::performerTpose());
    ASSERT_TRUE(recording::saveBytes(
        take(), recording::buildRecording(recording::Source::BodyHandsFace, tpose, test::walkFrames(kFrames))));
    ASSERT_TRUE(characters::saveModelCharacter({}, folder.file("hero.fbx")));  // for writing motion
    test::writeTextFile(folder.file("out.fbx"), kOlderFile);
  }

  std::string take() const { return folder.file("take.qdat"); }

  // In the child: the take imported into `ie`; the import's read report forgotten.
  bool importTake(ImportExport& ie, test::ChildMemory& memory) {
    const bool done = ie.dataImport().startImport(take().c_str(), 1) &&
                      test::waitForImport(ie.dataImport()) == TaskStatus::Done;
    memory.clearConsole();
    return done;
  }

  // What every case checks once its child has ended: values are (imported, limited, status of the
  // task that ran out, status of the same task again with memory) and the console holds exactly
  // `message`; the target is as it was, the second run's file is there, nothing else is left.
  void expectOutOfMemory(const test::ChildOutcome& outcome, const std::string& message) {
    ASSERT_TRUE(outcome.ended) << outcome.how << "\n" << outcome.console;
    ASSERT_EQ(outcome.values.size(), 4u) << outcome.console;
    EXPECT_EQ(outcome.values[0], 1) << "the take was imported";
    EXPECT_EQ(outcome.values[1], 1) << "memory was limited while the task ran";
    EXPECT_EQ(outcome.values[2], TaskStatus::Failed);
    EXPECT_EQ(outcome.console, message);
    EXPECT_EQ(outcome.values[3], TaskStatus::Done) << "the instance works again once memory is there";
    EXPECT_TRUE(test::readTextFile(folder.file("out.fbx")) == kOlderFile) << "the existing target is as it was";
    EXPECT_EQ(test::filesIn(folder.file("")), (std::set<std::string>{"take.qdat", "out.fbx", "again.fbx", "hero.fbx",
                                                               kSampleSettingsFileName}))
        << "no temporary file is left";
  }

  test::WriteMotionFolder folder;
};

struct ExportCase {
  const char* name;
  int writerFormat;       // 0 binary, 1 ASCII
  bool stream;            // the stream writer (its threshold lowered below the take's frames)
  FbxWriteStage limitAt;  // memory is limited from this stage of the export on
};

const ExportCase kExportCases[] = {
    {"WholeSceneBinary", 0, false, FbxWriteStage::Starting},
    {"WholeSceneAscii", 1, false, FbxWriteStage::Saving},
    {"StreamBinary", 0, true, FbxWriteStage::Starting},
    {"StreamAscii", 1, true, FbxWriteStage::Saving},
};

TEST_F(TaskOutOfMemory, FbxExportsSayThatMemoryRanOutAndLeaveNoFile) {
  for (const ExportCase& c : kExportCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder.file("again.fbx"));
    const test::ChildOutcome outcome = test::runInMemoryLimitedChild([&](test::ChildMemory& memory) {
      ImportExport ie;
      memory.report(importTake(ie, memory));
      ExportFbx& e = ie.exportFbx();
      if (c.stream) e.setStreamThreshold(kFrames - 1);
      std::atomic<bool> limited{false};
      e.setStageObserver([&](FbxWriteStage stage, size_t) {
        if (stage != c.limitAt || memory.limited()) return;
        memory.allowOnly(kHeadroom);
        limited = true;
      });
      const bool started = e.start(folder.file("out").c_str(), c.writerFormat, 0);
      const int32_t status = started ? test::waitForFbxExport(e) : -1;
      memory.lift();
      memory.report(limited);
      memory.report(status);
      e.setStageObserver(nullptr);
      memory.report(e.start(folder.file("again").c_str(), c.writerFormat, 0) ? test::waitForFbxExport(e) : -1);
    });
    expectOutOfMemory(outcome, "内存不足，FBX导出失败！\n");
  }
}

TEST_F(TaskOutOfMemory, WritingMotionSaysThatMemoryRanOutAndLeavesNoFile) {
  const test::ChildOutcome outcome = test::runInMemoryLimitedChild([&](test::ChildMemory& memory) {
    ImportExport ie;
    memory.report(importTake(ie, memory));
    Fbx_WriteMotion& w = ie.writeMotion();
    w.setSavePause(std::chrono::milliseconds(0));
    // From the start on: the job's thread gets its stack, the model and the keys do not fit.
    memory.allowOnly(test::newThreadBytes() + kHeadroom);
    const bool started = w.start(folder.file("hero").c_str(), folder.file("out").c_str());
    const int32_t status = started ? test::waitForEnd([&] { return w.progress().status; }) : -1;
    const bool limited = started && memory.limited();
    memory.lift();
    memory.report(limited);
    memory.report(status);
    memory.report(w.start(folder.file("hero").c_str(), folder.file("again").c_str())
                      ? test::waitForEnd([&] { return w.progress().status; })
                      : -1);
  });
  expectOutOfMemory(outcome, "内存不足，写入动作失败！\n");
}

}  // namespace
}  // namespace kinolyt
