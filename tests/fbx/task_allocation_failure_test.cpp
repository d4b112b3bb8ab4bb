// The FBX exports (whole-scene and stream writer, binary and ASCII) and the write-motion job with
// each allocation of a run failing in turn, from the first to the last, on whichever thread of the
// task makes it. Every run either ends with status 4 and the file written (with the same keys as
// ever), or with status 3 and exactly the message that memory ran out, no temporary file left and
// the existing target as it was; a start that cannot make its thread is refused with the message
// that says so, and one that runs out before throws std::bad_alloc (which the C interface's guard
// reports). The next run, which gets further, shows that the instance goes on working; every
// kAgainEvery-th failed run, and the run beyond the last allocation, run the task to its end and
// must write the very bytes it wrote before any allocation failed.
//
// A sweep costs the square of the allocations (run N makes N of them): 12,000 for an export of a
// few frames (the kit's scene of 76 nodes and its document), 23,000 for writing motion onto a
// character with a face, a minute or two for all the cases in the optimised build. Under
// AddressSanitizer every allocation costs about ten times as much: there the first kEveryFirst
// allocations fail each in turn, then one in every kSanitizerStride (a prime, so that the runs
// fall on every kind of step); the kit's own test fails every allocation of its write there too
// (tests/platform/fbx/export_allocation_failure_test).
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/fbx/fbx_kit.h"
#include "platform/os/console.h"
#include "sdk/fbx/export_fbx.h"
#include "sdk/fbx/fbx_context.h"
#include "sdk/fbx/write_motion.h"
#include "tests/fbx/fbx_export_test_support.h"
#include "tests/fbx/write_motion_test_support.h"
#include "tests/platform/fbx/curve_keys.h"
#include "tests/support/allocation_failure/allocation_failure.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

// A handful of frames with hands; the stream writer's threshold goes below them.
constexpr int kFrames = 4;
constexpr const char* kOlderFile = "an older file";
constexpr uint64_t kAgainEvery = 97;
constexpr uint64_t kEveryFirst = 64;
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t kSanitizerStride = 31;
#else
constexpr uint64_t kSanitizerStride = 1;
#endif

struct TaskCase {
  const char* id;  // the test's name
  const char* name;
  bool writeMotion;
  int writerFormat;  // exports: 0 binary, 1 ASCII
  bool stream;       // exports: the stream writer
};

void PrintTo(const TaskCase& c, std::ostream* out) { *out << c.name; }

const TaskCase kCases[] = {
    {"WholeSceneBinary", "whole-scene export, binary", false, 0, false},
    {"WholeSceneAscii", "whole-scene export, ASCII", false, 1, false},
    {"StreamBinary", "stream export, binary", false, 0, true},
    {"StreamAscii", "stream export, ASCII", false, 1, true},
    {"WriteMotion", "write motion", true, 0, false},
};

enum class Started { Yes, Refused, ThrewBadAlloc };

class TaskAllocationFailure : public ::testing::TestWithParam<TaskCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(characters::saveModelCharacter({}, folder.file("hero.fbx")));
    ie = test::importedWalk(folder, kFrames);
    // Room for the messages of a run, so that the capture itself does not allocate during one.
    os::consoleWrite(std::string(4096, ' '));
    console.clear();
  }

  // Starts the case's task into `target` (".fbx" appended); nothing here allocates but the start.
  Started start(const TaskCase& c, const std::string& target) {
    try {
      const bool started = c.writeMotion ? ie->writeMotion().start(model.c_str(), target.c_str())
                                         : ie->exportFbx().start(target.c_str(), c.writerFormat, 0);
      return started ? Started::Yes : Started::Refused;
    } catch (const std::bad_alloc&) {
      return Started::ThrewBadAlloc;
    }
  }
  int32_t waitForEnd(const TaskCase& c) {
    if (!c.writeMotion) return test::waitForFbxExport(ie->exportFbx());
    const int32_t status = test::waitForWrite(ie->writeMotion());
    // The job publishes its status just before it lets go of the instance.
    while (ie->writeMotion().running()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return status;
  }

  struct Run {
    Started started = Started::Refused;
    int32_t status = -1;
    test::AllocationRun allocations;
  };
  // One run into the target; allocation `failAt` fails (none for 0).
  Run run(const TaskCase& c, uint64_t failAt) {
    Run r;
    console.clear();
    test::armAllocationFailure(failAt);
    r.started = start(c, target);
    if (r.started == Started::Yes) r.status = waitForEnd(c);
    r.allocations = test::disarmAllocationFailure();
    return r;
  }

  // Runs the task with memory there, into "again.fbx": it must write the reference's bytes.
  void runAgain(const TaskCase& c) {
    console.clear();
    ASSERT_EQ(start(c, folder.file("again")), Started::Yes) << console.text();
    ASSERT_EQ(waitForEnd(c), TaskStatus::Done) << console.text();
    ASSERT_TRUE(test::readTextFile(folder.file("again.fbx")) == reference) << "the same file as before any failure";
    std::filesystem::remove(folder.file("again.fbx"));
  }

  test::WriteMotionFolder folder;
  const std::string model = folder.file("hero");
  const std::string target = folder.file("out");
  test::ConsoleCapture console;
  std::unique_ptr<ImportExport> ie;
  std::string reference;
  std::vector<fbx::test::CurveKeys> referenceKeys;
  std::set<std::string> files;
};

TEST_P(TaskAllocationFailure, EveryRunEndsCleanlyAndTheInstanceRunsTheTaskAgain) {
  const TaskCase& c = GetParam();
  ie->exportFbx().setStreamThreshold(c.stream ? kFrames - 1 : ExportFbx::kWholeSceneFrameLimit);
  ASSERT_EQ(start(c, folder.file("reference")), Started::Yes);
  ASSERT_EQ(waitForEnd(c), TaskStatus::Done) << console.text();
  if (!c.writeMotion) {
    ASSERT_EQ(ie->exportFbx().streaming(), c.stream);
  }
  reference = test::readTextFile(folder.file("reference.fbx"));
  referenceKeys = fbx::test::curveKeysOfFile(folder.file("reference.fbx"));
  ASSERT_FALSE(referenceKeys.empty());
  std::filesystem::remove(folder.file("reference.fbx"));
  test::writeTextFile(folder.file("out.fbx"), kOlderFile);
  files = test::filesIn(folder.file(""));

  const std::string outOfMemory = std::string(c.writeMotion ? "内存不足，写入动作失败！" : kFbxExportOutOfMemory) + "\n";
  const std::string noThread = std::string("无法启动") + (c.writeMotion ? "写入动作" : "FBX导出") + "线程：" +
                               std::generic_category().message(ENOMEM) + "！\n";
  test::nameAllocationRuns(c.name);
  const auto begun = std::chrono::steady_clock::now();
  uint64_t failAt = 1, runs = 0, allocations = 0, failed = 0, written = 0, refused = 0;
  for (;; failAt += failAt < kEveryFirst ? 1 : kSanitizerStride) {
    SCOPED_TRACE("allocation " + std::to_string(failAt) + " failing");
    const Run r = run(c, failAt);
    ++runs;
    if (!r.allocations.injected) {
      // Beyond the last allocation: the task as it always runs.
      allocations = r.allocations.allocations;
      ASSERT_EQ(r.status, TaskStatus::Done) << console.text();
      EXPECT_TRUE(test::readTextFile(folder.file("out.fbx")) == reference);
      break;
    }
    if (r.started == Started::Yes && r.status == TaskStatus::Done) {
      // Memory that ran out where the task does without (an array stored plain, not compressed).
      ++written;
      ASSERT_EQ(console.text(), "");
      ASSERT_EQ(fbx::test::keysDifference(referenceKeys, fbx::test::curveKeysOfFile(folder.file("out.fbx"))), "")
          << "written despite the failure";
      test::writeTextFile(folder.file("out.fbx"), kOlderFile);
      continue;
    }
    if (r.started == Started::Refused) {
      ++refused;
      ASSERT_EQ(console.text(), noThread);
    } else if (r.started == Started::ThrewBadAlloc) {
      ++refused;
      ASSERT_EQ(console.text(), "");  // the C interface's guard says why
    } else {
      ++failed;
      ASSERT_EQ(r.status, TaskStatus::Failed) << "the task ended";
      ASSERT_EQ(console.text(), outOfMemory);
    }
    ASSERT_EQ(test::filesIn(folder.file("")), files) << "no temporary or partial file is left";
    ASSERT_TRUE(test::readTextFile(folder.file("out.fbx")) == kOlderFile) << "the existing target is as it was";
    if ((failed + refused) % kAgainEvery == 1) {
      ASSERT_NO_FATAL_FAILURE(runAgain(c));
    }
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  std::printf("%s: %llu allocations, %llu of them failed in turn in %.1f s: %llu runs failed, %llu written "
              "despite the failure, %llu starts refused\n",
              c.name, static_cast<unsigned long long>(allocations), static_cast<unsigned long long>(runs - 1),
              seconds, static_cast<unsigned long long>(failed), static_cast<unsigned long long>(written),
              static_cast<unsigned long long>(refused));
}

INSTANTIATE_TEST_SUITE_P(Tasks, TaskAllocationFailure, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TaskCase>& info) { return std::string(info.param.id); });

}  // namespace
}  // namespace kinolyt
