// Memory that runs out in a host program written in C, which gets the C++ runtime only through
// the SDK library's dlopen: a thread's first exception inside the library (std::bad_alloc, when
// memory has run out) needs the runtime's per-thread exception state, which the C library then
// makes on first use and, finding no memory, ends the process with status 127. The SDK's task
// threads make it when they start, and a caller's thread as it enters the C interface, so a task
// ends with status 3 and its message (a text motion import, which runs in the caller's thread,
// returns false with its message), and runs again once memory is there. The client
// (c_host_out_of_memory_client) runs out of memory for real at the first large request of a
// thread other than its main one: its own malloc refuses that request and every later one until
// memory is freed.
//
// Not under the sanitizers: their runtimes keep malloc for themselves, and a library built with
// them cannot be loaded into a program built without.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/child_program.h"
#include "tests/support/sdk_library.h"
#include "tools/performer/tpose.h"
#include "tools/performer/walk_cycle.h"
#include "tools/recording_writer/mt_writer.h"
#include "tools/recording_writer/recording_writer.h"
#include "tools/recording_writer/take_generators.h"

namespace kinolyt {
namespace {

namespace fs = std::filesystem;
namespace rec = kinolyt::recording;
using namespace std::chrono_literals;

struct HostCase {
  const char* name;
  const char* task;     // the client's task argument
  const char* take;     // the file in the test's folder that it reads
  const char* message;  // what the task prints when memory runs out
};

const HostCase kCases[] = {
    {"FbxExport", "fbx", "take.qdat", "内存不足，FBX导出失败！\n"},
    {"WriteMotion", "write-motion", "take.qdat", "内存不足，写入动作失败！\n"},
    {"TextMotionImportInAThreadOfTheHost", "text-import", "take.mt", "mt文件读取失败：std::bad_alloc！\n"},
};

class CHostOutOfMemory : public testing::TestWithParam<HostCase> {
 protected:
  void SetUp() override {
#ifndef KINOLYT_C_HOST_CLIENT
    GTEST_SKIP() << "the C host's malloc cannot be used under the sanitizers";
#endif
    std::string pattern = (fs::temp_directory_path() / "kinolyt-c-host-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    const performer::Tpose tpose = performer::makeTpose();
    const performer::WalkCycle walk(tpose);
    const std::vector<rec::TakeFrame> frames = rec::walkTake(walk, 0, kFrames);
    ASSERT_TRUE(rec::saveBytes(folder_ + "/take.qdat",
                               rec::buildRecording(rec::Source::BodyHands, rec::takeTpose(tpose), frames)));
    std::ofstream(folder_ + "/take.mt", std::ios::binary) << rec::buildMtText(rec::takeTpose(tpose), 60.0, frames);
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  static constexpr int kFrames = 300;
  std::string folder_;
};

TEST_P(CHostOutOfMemory, TheTaskFailsWithItsMessageAndRunsAgain) {
#ifdef KINOLYT_C_HOST_CLIENT
  const HostCase& c = GetParam();
  // The character written onto is read next to the take, and a sample settings file is left there.
  fs::copy_file(KINOLYT_TEST_CHARACTER, folder_ + "/hero.fbx");
  const test::ProgramRun run = test::runProgram(
      {KINOLYT_C_HOST_CLIENT, test::sdkLibraryPath(), c.task, folder_ + "/" + c.take, folder_ + "/out",
       folder_ + "/hero.fbx"},
      {"KINOLYT_MT_PASSWORD=c-host-test"}, folder_, 120s);
  ASSERT_TRUE(run.exited) << "the client did not end\n" << run.err;
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.err;
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << "127: the C library found no memory for a thread's storage\n"
                                        << run.out << run.err;
  EXPECT_NE(run.out.find(std::string(c.message) + "first: 3\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("second: 4\n"), std::string::npos) << run.out;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".part"), std::string::npos) << "left behind: " << name;
  }
  if (std::string(c.task) != "text-import") {
    EXPECT_TRUE(fs::exists(folder_ + "/out.fbx"));
  }
#endif
}

INSTANTIATE_TEST_SUITE_P(Tasks, CHostOutOfMemory, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinolyt
