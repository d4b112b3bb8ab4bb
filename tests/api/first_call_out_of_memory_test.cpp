// A host's thread whose first call into the library comes when memory has already run out. The
// library is loaded with dlopen, so the C library makes a thread's block of the library's
// thread-local variables (and, in a host written in C, of the C++ runtime's) only when the thread
// first uses one, and ends the process with status 127 when it finds no memory for it. A call
// that needs no memory must return all the same, in a host written in C and in one written in
// C++; once memory is back, the thread's next call makes the blocks, so that a later exception
// (std::bad_alloc when memory runs out again) finds them. The client
// (first_call_out_of_memory_client) limits its address space and takes memory until malloc
// fails, and only then lets its six threads call; whether a thread has its blocks is asked of the
// dynamic linker.
//
// Not under the sanitizers: a library built with them cannot be loaded into a program built
// without.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/child_program.h"
#include "tests/support/sdk_library.h"

namespace kinolyt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct HostCase {
  const char* name;
  const char* client;         // the client's path; null in the sanitizer builds
  const char* runtime;        // where the C++ runtime comes from
  const char* runtimeBlocks;  // whether the threads had the runtime's blocks before any call
};

#if defined(KINOLYT_C_CLIENT) && defined(KINOLYT_CPP_CLIENT)
const HostCase kCases[] = {
    {"WrittenInC", KINOLYT_C_CLIENT, "library", "nnnnnn"},
    {"WrittenInCpp", KINOLYT_CPP_CLIENT, "program", "yyyyyy"},
};
#else
const HostCase kCases[] = {{"NotBuilt", nullptr, "", ""}};
#endif

class FirstCallOutOfMemory : public testing::TestWithParam<HostCase> {
 protected:
  void SetUp() override {
    if (GetParam().client == nullptr) GTEST_SKIP() << "the clients are not built under the sanitizers";
    std::string pattern = (fs::temp_directory_path() / "kinolyt-first-call-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  std::string folder_;
};

TEST_P(FirstCallOutOfMemory, EveryCallReturnsAndTheBlocksAreMadeOnceMemoryIsBack) {
  const HostCase& c = GetParam();
  const test::ProgramRun run = test::runProgram({c.client, test::sdkLibraryPath()}, {}, folder_, 60s);
  ASSERT_TRUE(run.exited) << "the client did not end\n" << run.err;
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.err;
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << "127: the C library found no memory for a thread's storage\n"
                                        << run.out << run.err;
  EXPECT_NE(run.out.find(std::string("runtime: ") + c.runtime + "\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("memory never ran out"), std::string::npos) << run.out;
  // IEIsExist(0), IEIsExist(7), IEGetExportProgressFbx(0) (status/progress: idle), UdpIsOpen(3),
  // PAIsExist(0), PAGetMotionCircleRadius(0): the same with and without memory.
  for (const char* round : {"round 1:", "round 2:", "round 3:"}) {
    EXPECT_NE(run.out.find(std::string(round) + " 1 0 0/0 0 1 2.5\n"), std::string::npos) << run.out;
  }
  // Nothing was made while memory was out: the runtime's blocks are there only where they came
  // with the thread, the library's are not; the first call with memory made both.
  EXPECT_NE(run.out.find(std::string("blocks short: ") + c.runtimeBlocks + " nnnnnn\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("blocks back: yyyyyy yyyyyy\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Hosts, FirstCallOutOfMemory, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<HostCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinolyt
