// Unloading the SDK library while a task of an import/export instance runs. The unload must stop
// and join the task before any of the library's data goes: otherwise the task's thread goes on
// reading what the library's static destructors have freed (AddressSanitizer reports a
// heap-use-after-free, the optimised build often crashes). Every round loads the library afresh;
// where the task builds on the FBX kit, an FBX export is first run to its end in that copy, so
// that what the kit makes on its first use (its table of built-in properties, ...) exists, made
// by a task thread like everything made on first use, and is in use when the library goes.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "tests/fbx/write_motion_test_support.h"
#include "tests/files/import_test_support.h"
#include "tests/support/sdk_library.h"
#include "tools/recording_writer/mt_writer.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;
namespace rec = kinolyt::recording;

constexpr int kIndex = 1;
constexpr int kRounds = 3;
constexpr int kFrames = 3000;

using Progress = void (*)(int, TaskProgress*);

struct TaskFiles {
  std::string take;      // a body-hands-face walk of kFrames frames
  std::string settings;  // write-motion settings for the Blender character
  std::string warmUp;    // the export run to its end before the task, without extension
  std::string out;       // the task's output, without extension
};

struct UnloadCase {
  const char* task;
  bool importFirst;          // false: the task is the import itself
  bool warmUpFbx;            // an FBX export runs to its end first
  const char* progressName;  // the task's progress export
  int32_t underWay;          // the status and least progress at which the task counts as under way
  float leastProgress;
  float mostProgress;        // progress beyond which it may be too close to its end
  const char* outExtension;  // the task's output file, which a stopped task does not leave; or ""
  std::function<bool(const test::SdkLibrary&, const TaskFiles&)> start;
};

bool startFbxExport(const test::SdkLibrary& sdk, const std::string& out) {
  return sdk.get<bool (*)(int, const char*, int, int)>("IEStartExportFbx")(kIndex, out.c_str(), 0, 0);
}

const UnloadCase kCases[] = {
    {"import", false, false, "IEGetImportProgress", TaskStatus::Running, 0.0f, 0.5f, "",
     [](const test::SdkLibrary& sdk, const TaskFiles& f) {
       return sdk.get<bool (*)(int, const char*, int)>("IEStartImport")(kIndex, f.take.c_str(), 0);
     }},
    {"retargeting", true, false, "IEGetRedirectionProgress", TaskStatus::Running, 0.0f, 0.5f, "",
     [](const test::SdkLibrary& sdk, const TaskFiles&) {
       const test::FloatTpose t = test::floatTpose(performer::makeTpose(1.95));
       using Start = bool (*)(int, int, const float[23][3], const float[20][3], const float[20][3], int);
       return sdk.get<Start>("IEStartRedirection")(kIndex, 0, t.body, t.right, t.left, 3);
     }},
    {"BVH export", true, false, "IEGetExportProgressBvh", TaskStatus::Running, 0.0f, 0.5f, ".bvh",
     [](const test::SdkLibrary& sdk, const TaskFiles& f) {
       using Start = bool (*)(int, const char*, int, int, int, int);
       return sdk.get<Start>("IEStartExportBvh")(kIndex, f.out.c_str(), 0, 3, 0, 0);
     }},
    // Running: the frames are converted, the scene is being built on the kit. Its progress is an
    // estimate from whole seconds of wall-clock time, capped at 0.9 until the file is saved.
    {"FBX export", true, true, "IEGetExportProgressFbx", TaskStatus::Running, 0.0f, 0.9f, ".fbx",
     [](const test::SdkLibrary& sdk, const TaskFiles& f) { return startFbxExport(sdk, f.out); }},
    // Started, and its thread has begun (progress 0.01): the job is loading the model.
    {"write-motion", true, true, "IEGetWriteMotionProgress", TaskStatus::Started, 0.01f, 0.5f, ".fbx",
     [](const test::SdkLibrary& sdk, const TaskFiles& f) {
       return sdk.get<bool (*)(int, const char*)>("IELoadWriteMotionSettingsJson")(kIndex, f.settings.c_str()) &&
              sdk.get<bool (*)(int, const char*, const char*)>("IEStartWriteMotionToFbx")(
                  kIndex, test::blenderCharacterPath().c_str(), f.out.c_str());
     }},
};

TaskProgress progressOf(Progress progress) {
  TaskProgress p{};
  progress(kIndex, &p);
  return p;
}

bool ended(const TaskProgress& p) { return p.status == TaskStatus::Done || p.status == TaskStatus::Failed; }

int32_t waitForEnd(Progress progress) {
  return test::waitForEnd([&] { return progressOf(progress).status; });
}

class TaskUnload : public testing::TestWithParam<UnloadCase> {};

TEST_P(TaskUnload, UnloadingWhileTheTaskRunsStopsItBeforeTheLibraryGoes) {
  const UnloadCase& c = GetParam();
  TempFolder folder;
  const TaskFiles files{folder.file("take.qdat"), folder.file("settings.json"), folder.file("warm-up"),
                        folder.file("out")};
  ASSERT_TRUE(rec::saveBytes(files.take, rec::buildRecording(rec::Source::BodyHandsFace,
                                                             rec::takeTpose(test::performerTpose()),
                                                             test::walkFrames(kFrames))));
  test::writeTextFile(files.settings, test::settingsJson(0, 0));

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    test::SdkLibrary sdk;
    ASSERT_TRUE(sdk.loaded()) << sdk.error();
    sdk.get<void (*)(int)>("IEAdd")(kIndex);
    if (c.importFirst) {
      ASSERT_TRUE(sdk.get<bool (*)(int, const char*, int)>("IEStartImport")(kIndex, files.take.c_str(), 0));
      ASSERT_EQ(waitForEnd(sdk.get<Progress>("IEGetImportProgress")), TaskStatus::Done);
    }
    if (c.warmUpFbx) {
      ASSERT_TRUE(startFbxExport(sdk, files.warmUp));
      ASSERT_EQ(waitForEnd(sdk.get<Progress>("IEGetExportProgressFbx")), TaskStatus::Done);
    }

    auto progress = sdk.get<Progress>(c.progressName);
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(c.start(sdk, files));
    // Under way, and far from its end.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    TaskProgress p = progressOf(progress);
    while ((p.status < c.underWay || p.progress < c.leastProgress) && !ended(p) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(100us);
      p = progressOf(progress);
    }
    ASSERT_FALSE(ended(p)) << "the task ended before the unload";
    ASSERT_LE(p.progress, c.mostProgress) << "the task is too close to its end to be surely running at the unload";

    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(sdk.unload()) << "the library is still in the process";
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s) << "the task was not stopped";
    if (c.outExtension[0] != '\0') {
      EXPECT_FALSE(std::filesystem::exists(files.out + c.outExtension)) << "the task was not stopped";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryTask, TaskUnload, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<UnloadCase>& info) {
                           std::string name;
                           for (const char* ch = info.param.task; *ch != '\0'; ++ch)
                             if (std::isalnum(static_cast<unsigned char>(*ch))) name += *ch;
                           return name;
                         });

// A text motion import runs in its caller's thread, which has to return through the library's
// code: the library can stop the import but cannot wait for that thread to leave its code. So a
// program ends the import first (IERemove while the file is read or the take is solved, or
// IECancelImport while it is solved), waits for the call to return, and then unloads.
struct MtEndCase {
  const char* name;
  bool whileSolved;  // wait until the take is being solved (else end it at once, while the file is read)
  const char* end;   // the export that ends it: IERemove or IECancelImport
};

const MtEndCase kMtEndCases[] = {
    {"RemovedWhileRead", false, "IERemove"},
    {"RemovedWhileSolved", true, "IERemove"},
    {"CancelledWhileSolved", true, "IECancelImport"},
};

class MtImportThenUnload : public testing::TestWithParam<MtEndCase> {};

TEST_P(MtImportThenUnload, TheCallReturnsFalseAndTheLibraryThenUnloads) {
  const MtEndCase& c = GetParam();
  constexpr const char* kPassword = "unload-after-the-call";
  setenv("KINOLYT_MT_PASSWORD", kPassword, 1);
  TempFolder folder;
  const std::string path = folder.file("long.mt");
  std::ofstream(path, std::ios::binary) << rec::buildMtText(rec::takeTpose(test::performerTpose()), 60.0,
                                                            test::walkFrames(20000));
  test::SdkLibrary sdk;
  ASSERT_TRUE(sdk.loaded()) << sdk.error();
  sdk.get<void (*)(int)>("IEAdd")(kIndex);
  auto importMt = sdk.get<bool (*)(int, const char*, int, const char*)>("IEImport_mt");
  std::future<bool> imported =
      std::async(std::launch::async, [&] { return importMt(kIndex, path.c_str(), 0, kPassword); });
  if (!c.whileSolved) {
    std::this_thread::sleep_for(20ms);  // the call has begun; reading the file takes far longer
  } else {
    auto progress = sdk.get<Progress>("IEGetImportProgress");
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (progressOf(progress).status != TaskStatus::Running && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(100us);
    ASSERT_EQ(progressOf(progress).status, TaskStatus::Running) << "the take was not being solved";
  }
  sdk.get<void (*)(int)>(c.end)(kIndex);
  ASSERT_EQ(imported.wait_for(10s), std::future_status::ready) << "the import was not stopped";
  EXPECT_FALSE(imported.get());
  EXPECT_TRUE(sdk.unload()) << "the library is still in the process";
  unsetenv("KINOLYT_MT_PASSWORD");
}

INSTANTIATE_TEST_SUITE_P(Ends, MtImportThenUnload, testing::ValuesIn(kMtEndCases),
                         [](const testing::TestParamInfo<MtEndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinolyt
