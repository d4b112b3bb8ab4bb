// A program that ends while a task of the SDK runs. exit destroys static objects in the reverse
// order of their making (the order in which their destructors were registered with
// __cxa_atexit); the SDK's registries must be emptied, every task stopped and joined, before
// anything a task uses goes.
//
// ExitHandlers: this program registers the exit handlers itself (its own __cxa_atexit hands each
// on to the C library), and every task of the library runs to its end after the registries exist:
// none may make a static object then, in the library or in a library it uses, because exit would
// destroy that before the registries. This holds whatever the timing.
//
// ExitDuringTask: a client program (exit_during_task_client) loads the library, starts one task
// and returns from main a few milliseconds later; under AddressSanitizer a task that reads what
// exit freed aborts it, and the optimised build may crash. Every task kind runs at several
// delays, so that exit meets it in different steps.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "tests/support/child_program.h"
#include "tests/support/sdk_library.h"
#include "tools/capture_simulator/capture_simulator.h"
#include "tools/performer/tpose.h"
#include "tools/performer/walk_cycle.h"
#include "tools/recording_writer/mt_writer.h"
#include "tools/recording_writer/recording_writer.h"
#include "tools/recording_writer/take_generators.h"

extern "C" void* __dso_handle;  // this program's own handle, which its static objects register with

// ---- Exit handlers, as they are registered ----------------------------------------------------

namespace {

struct ExitHandler {
  void (*function)(void*);
  void* dso;
};

constexpr size_t kMostExitHandlers = 8192;
ExitHandler gExitHandlers[kMostExitHandlers];
std::atomic<size_t> gExitHandlerCount{0};

}  // namespace

extern "C" __attribute__((visibility("default"))) int __cxa_atexit(void (*function)(void*), void* argument,
                                                             void* dso) {
  using Register = int (*)(void (*)(void*), void*, void*);
  static std::atomic<Register> next{nullptr};
  Register call = next.load();
  if (call == nullptr) {
    call = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
    next.store(call);
  }
  const size_t n = gExitHandlerCount.fetch_add(1);
  if (n < kMostExitHandlers) gExitHandlers[n] = ExitHandler{function, dso};
  return call(function, argument, dso);
}

namespace kinolyt {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace rec = kinolyt::recording;

constexpr int kTakeFrames = 3000;
constexpr int kLongTakeFrames = 100001;  // streamed by the FBX export
constexpr const char* kPassword = "exit-during-task";

struct ExitCase {
  const char* task;
  std::vector<int> delaysMs;
};

// The stream writer needs a take of over 100,000 frames, slow to import under the sanitizers:
// it runs for long enough that any delay meets it under way.
const ExitCase kCases[] = {
    {"import", {0, 1, 3, 10, 30, 80}},       {"text-import", {0, 1, 3, 10, 30, 80}},
    {"retargeting", {0, 1, 3, 10, 30, 80}},  {"bvh", {0, 1, 3, 10, 30, 80}},
    {"fbx", {0, 1, 3, 10, 30, 80}},          {"fbx-ascii", {0, 10, 80}},
    {"fbx-stream", {0, 40}},                 {"write-motion", {0, 1, 3, 10, 30, 80}},
};

// The takes and settings every test uses, written once.
class Inputs : public testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kinolyt-exit-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    const performer::Tpose tpose = performer::makeTpose();
    const performer::WalkCycle walk(tpose);
    const std::vector<rec::TakeFrame> frames = rec::walkTake(walk, 0, kTakeFrames);
    ok_ = rec::saveBytes(folder_ + "/take.qdat",
                         rec::buildRecording(rec::Source::BodyHandsFace, rec::takeTpose(tpose), frames)) &&
          rec::ensureWalkTakeFile(folder_ + "/long.qdat", kLongTakeFrames);
    std::ofstream(folder_ + "/take.mt", std::ios::binary) << rec::buildMtText(rec::takeTpose(tpose), 60.0, frames);
    std::ofstream(folder_ + "/settings.json", std::ios::binary)
        << R"({"Param": {"FramesBetweenTwoExportFrames": 0}})";
    inputs_ = {"take.qdat", "long.qdat", "take.mt", "settings.json"};
  }
  void TearDown() override {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }
  bool ok() const { return ok_; }
  const std::string& folder() const { return folder_; }
  bool isInput(const std::string& name) const {
    for (const std::string& i : inputs_)
      if (i == name) return true;
    return false;
  }

 private:
  std::string folder_;
  std::vector<std::string> inputs_;
  bool ok_ = false;
};

Inputs* const gInputs = static_cast<Inputs*>(testing::AddGlobalTestEnvironment(new Inputs));

// Runs the client on one task; main returns `delayMs` after the task started.
test::ProgramRun runClient(const std::string& task, const std::string& folder, int delayMs) {
  // Freed memory is overwritten at once in the optimised build too (AddressSanitizer has its own
  // allocator), so that a task that reads it goes wrong there as well. The stream case imports a
  // long take first; under the sanitizers that takes a while.
  return test::runProgram(
      {KINOLYT_EXIT_CLIENT, task, test::sdkLibraryPath(), folder, KINOLYT_TEST_CHARACTER, std::to_string(delayMs)},
      {std::string("KINOLYT_MT_PASSWORD=") + kPassword, "MALLOC_PERTURB_=165"}, folder, 240s);
}

// ---- No static object made after the registries ----------------------------------------------

constexpr int kIndex = 1;
constexpr int32_t kDone = 4;
constexpr int32_t kFailed = 3;
using Progress = void (*)(int, TaskProgress*);

// "<file>+0x<offset>" of an address, with the nearest exported symbol when there is one.
std::string describe(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fname == nullptr) return "an unknown place";
  std::ostringstream text;
  text << info.dli_fname << "+0x" << std::hex
       << (reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(info.dli_fbase));
  if (info.dli_sname != nullptr) text << " (after " << info.dli_sname << ")";
  return text.str();
}

int32_t waitForEnd(const test::SdkLibrary& sdk, const char* progressName) {
  const auto progress = sdk.get<Progress>(progressName);
  const auto deadline = std::chrono::steady_clock::now() + 240s;
  TaskProgress p{};
  progress(kIndex, &p);
  while (p.status != kDone && p.status != kFailed && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
    progress(kIndex, &p);
  }
  return p.status;
}

void importTake(const test::SdkLibrary& sdk, const std::string& path) {
  ASSERT_TRUE(sdk.get<bool (*)(int, const char*, int)>("IEStartImport")(kIndex, path.c_str(), 1));
  ASSERT_EQ(waitForEnd(sdk, "IEGetImportProgress"), kDone);
}

void exportFbx(const test::SdkLibrary& sdk, const std::string& out, int format, int type) {
  ASSERT_TRUE(sdk.get<bool (*)(int, const char*, int, int)>("IEStartExportFbx")(kIndex, out.c_str(), format, type));
  ASSERT_EQ(waitForEnd(sdk, "IEGetExportProgressFbx"), kDone);
}

// Every task of an import/export instance, each to its end; outputs go to `outFolder`.
void runEveryTask(const test::SdkLibrary& sdk, const std::string& folder, const std::string& outFolder) {
  sdk.get<void (*)(int)>("IEAdd")(kIndex);
  ASSERT_NO_FATAL_FAILURE(importTake(sdk, folder + "/take.qdat"));
  MocapData frame{};
  EXPECT_TRUE(sdk.get<bool (*)(int, MocapData*, int, int)>("IEGetImportMotionData")(kIndex, &frame, 10, -1));
  EXPECT_TRUE(sdk.get<bool (*)(int, MocapData*, int, int, int)>("IEGetImportMotionDataW")(kIndex, &frame, 1, 10, -1));

  float body[23][3];
  float right[20][3];
  float left[20][3];
  ASSERT_TRUE(sdk.get<bool (*)(int, int, float[23][3], float[20][3], float[20][3])>("IEGetInitialTposePositionInFile")(
      kIndex, 0, body, right, left));
  for (auto& j : body)
    for (float& v : j) v *= 1.1f;
  using Retarget = bool (*)(int, int, const float[23][3], const float[20][3], const float[20][3], int);
  for (int user : {0, -1}) {
    ASSERT_TRUE(sdk.get<Retarget>("IEStartRedirection")(kIndex, 0, body, right, left, user));
    ASSERT_EQ(waitForEnd(sdk, "IEGetRedirectionProgress"), kDone);
  }
  EXPECT_TRUE(sdk.get<bool (*)(int, MocapData*, int, int)>("IEGetImportMotionData")(kIndex, &frame, 10, 0));

  const std::string out = outFolder + "/order";
  using StartBvh = bool (*)(int, const char*, int, int, int, int);
  ASSERT_TRUE(sdk.get<StartBvh>("IEStartExportBvh")(kIndex, out.c_str(), 1, 3, 0, 1));
  ASSERT_EQ(waitForEnd(sdk, "IEGetExportProgressBvh"), kDone);
  ASSERT_NO_FATAL_FAILURE(exportFbx(sdk, out, 0, 0));
  ASSERT_NO_FATAL_FAILURE(exportFbx(sdk, out, 1, 18));

  const std::string settings = folder + "/settings.json";
  ASSERT_TRUE(sdk.get<bool (*)(int, const char*)>("IELoadWriteMotionSettingsJson")(kIndex, settings.c_str()));
  ASSERT_TRUE(sdk.get<bool (*)(int, const char*, const char*)>("IEStartWriteMotionToFbx")(
      kIndex, KINOLYT_TEST_CHARACTER, (out + "-character.fbx").c_str()));
  ASSERT_EQ(waitForEnd(sdk, "IEGetWriteMotionProgress"), kDone);

  const std::string mt = folder + "/take.mt";
  setenv("KINOLYT_MT_PASSWORD", kPassword, 1);
  EXPECT_TRUE(sdk.get<bool (*)(int, const char*, int, const char*)>("IEImport_mt")(kIndex, mt.c_str(), 1, kPassword));

  // A take the FBX export streams.
  ASSERT_NO_FATAL_FAILURE(importTake(sdk, folder + "/long.qdat"));
  ASSERT_NO_FATAL_FAILURE(exportFbx(sdk, out, 0, 0));
  sdk.get<void (*)(int)>("IERemove")(kIndex);
}

// A receiver with a source that streams hands holding gestures (its thread runs the gesture
// network), until frames arrive.
void receiveLiveFrames(const test::SdkLibrary& sdk) {
  sim::SimulatorOptions options;
  options.rate = 200;
  options.gestures = true;
  sim::CaptureSimulator source(options);
  ASSERT_TRUE(source.start()) << source.error();
  int port = 0;
  for (int candidate = 47000; candidate < 47100 && port == 0; ++candidate)
    if (sdk.get<bool (*)(int, int)>("UdpOpen")(kIndex, candidate)) port = candidate;
  ASSERT_NE(port, 0) << "no local port could be opened";
  source.setTarget("127.0.0.1", static_cast<uint16_t>(port));
  source.beginSession();
  const auto recv = sdk.get<bool (*)(int, const char*, int, MocapData*)>("UdpRecvMocapData");
  int frames = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (frames < 50 && std::chrono::steady_clock::now() < deadline) {
    MocapData frame{};
    if (recv(kIndex, "127.0.0.1", source.port(), &frame) && frame.isUpdate == 1) ++frames;
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(frames, 50) << "the frames did not arrive";
  sdk.get<void (*)(int)>("UdpClose")(kIndex);
  source.stop();
}

TEST(ExitHandlers, NoTaskMakesAStaticObjectAfterTheRegistries) {
  ASSERT_TRUE(gInputs->ok()) << "the inputs could not be written";
  test::SdkLibrary sdk;
  ASSERT_TRUE(sdk.loaded()) << sdk.error();
  // Looking an index up makes the registries.
  sdk.get<void (*)(int)>("IERemove")(kIndex);
  const size_t registries = gExitHandlerCount.load();

  struct OutFolder {
    std::string path = (fs::temp_directory_path() / "kinolyt-exit-order-XXXXXX").string();
    OutFolder() {
      if (mkdtemp(path.data()) == nullptr) path.clear();
    }
    ~OutFolder() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
  } outFolder;
  ASSERT_FALSE(outFolder.path.empty());
  ASSERT_NO_FATAL_FAILURE(runEveryTask(sdk, gInputs->folder(), outFolder.path));
  ASSERT_NO_FATAL_FAILURE(receiveLiveFrames(sdk));

  const size_t end = std::min(gExitHandlerCount.load(), kMostExitHandlers);
  ASSERT_GT(registries, 0u) << "the exit handlers were not seen";
  for (size_t i = registries; i < end; ++i) {
    const ExitHandler& h = gExitHandlers[i];
    // This program's own objects (the simulator's, the test's) end with it, not with the library.
    if (h.dso == &__dso_handle) continue;
    ADD_FAILURE() << "an object was made after the registries (exit destroys it first): its destructor is at "
                  << describe(reinterpret_cast<const void*>(h.function))
                  << " (addr2line -f -C -e <file> <offset> names it), its library " << describe(h.dso);
  }
}

// ---- Exit during a task ------------------------------------------------------------------------

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.task; }

class ExitDuringTask : public testing::TestWithParam<ExitCase> {};

TEST_P(ExitDuringTask, TheProgramEndsCleanlyAndLeavesNoTemporaryFile) {
  const ExitCase& c = GetParam();
  ASSERT_TRUE(gInputs->ok()) << "the inputs could not be written";
  const std::string& folder = gInputs->folder();
  int underWay = 0;
  for (int delay : c.delaysMs) {
    SCOPED_TRACE(testing::Message() << c.task << ", main returned " << delay << " ms after the start");
    const test::ProgramRun run = runClient(c.task, folder, delay);
    ASSERT_TRUE(run.exited) << "the program did not end (a task was not stopped at exit)\n" << run.err;
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status) << "\n" << run.err;
    ASSERT_EQ(WEXITSTATUS(run.status), 0) << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    if (run.out.find("task at exit: under way") != std::string::npos) ++underWay;
    // Whatever step exit met: no temporary file stays behind, at most a whole output file.
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (gInputs->isInput(name)) continue;
      EXPECT_TRUE(name == "out.bvh" || name == "out.fbx") << "left behind: " << name;
      fs::remove(entry.path());
    }
  }
  // Otherwise the test would prove nothing.
  EXPECT_GT(underWay, 0) << "the task always ended before the program did";
}

INSTANTIATE_TEST_SUITE_P(EveryTask, ExitDuringTask, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                           std::string name;
                           for (const char* ch = info.param.task; *ch != '\0'; ++ch)
                             if (*ch != '-') name += *ch;
                           return name;
                         });

}  // namespace
}  // namespace kinolyt
