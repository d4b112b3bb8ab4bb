// A client that ends while a task of the SDK runs: it loads the library as a host program does
// (and never unloads it), starts one task, waits a given time and returns from main. The library
// must stop and join the task before anything the task uses goes; otherwise the task's thread
// reads freed memory (AddressSanitizer aborts the program, the optimised build may crash).
//
//   exit_during_task_client TASK LIBRARY FOLDER MODEL DELAY_MS
//
// TASK: import, text-import, retargeting, bvh, fbx, fbx-ascii, fbx-stream, write-motion. FOLDER
// holds take.qdat, take.mt, long.qdat (a take the FBX export streams) and settings.json; outputs
// go to FOLDER/out. MODEL is the FBX character that write-motion writes onto. Prints "task at
// exit: under way" when the task had not ended as main returned, "task at exit: ended" when it
// had; exits 2 when it could not start the task.
#include <dlfcn.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "sdk/api/KinolytSDK_DataRead.h"

namespace {

using namespace std::chrono_literals;
using Progress = void (*)(int, TaskProgress*);

constexpr int kIndex = 1;
// Task statuses of the C interface.
constexpr int32_t kRunning = 2;
constexpr int32_t kFailed = 3;
constexpr int32_t kDone = 4;

void* gLibrary = nullptr;

template <class Fn>
Fn call(const char* name) {
  void* symbol = dlsym(gLibrary, name);
  if (symbol == nullptr) {
    std::fprintf(stderr, "the library has no %s\n", name);
    std::exit(2);
  }
  return reinterpret_cast<Fn>(symbol);
}

bool ended(const TaskProgress& p) { return p.status == kDone || p.status == kFailed; }

TaskProgress progressOf(const char* progressName) {
  TaskProgress p{};
  call<Progress>(progressName)(kIndex, &p);
  return p;
}

// Waits for the task to end; true when it is done.
bool waitForDone(const char* progressName) {
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  TaskProgress p = progressOf(progressName);
  while (!ended(p) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
    p = progressOf(progressName);
  }
  return p.status == kDone;
}

bool import(const std::string& take) {
  return call<bool (*)(int, const char*, int)>("IEStartImport")(kIndex, take.c_str(), 1) &&
         waitForDone("IEGetImportProgress");
}

bool startFbx(const std::string& out, int format) {
  return call<bool (*)(int, const char*, int, int)>("IEStartExportFbx")(kIndex, out.c_str(), format, 0);
}

// Starts the task; the name of its progress export, or nullptr when it did not start.
const char* startTask(const std::string& task, const std::string& folder, const std::string& model) {
  const std::string take = folder + "/take.qdat";
  const std::string out = folder + "/out";
  if (task == "import") {
    return call<bool (*)(int, const char*, int)>("IEStartImport")(kIndex, take.c_str(), 1) ? "IEGetImportProgress"
                                                                                             : nullptr;
  }
  if (task == "text-import") {
    // A text motion file is imported in the caller's thread: this one runs on while main returns.
    static std::string mt;
    mt = folder + "/take.mt";
    std::thread([] {
      call<bool (*)(int, const char*, int, const char*)>("IEImport_mt")(kIndex, mt.c_str(), 1,
                                                                        std::getenv("KINOLYT_MT_PASSWORD"));
    }).detach();
    // Under way once it computes (the file is read first).
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (progressOf("IEGetImportProgress").status != kRunning) {
      if (std::chrono::steady_clock::now() > deadline) return nullptr;
      std::this_thread::sleep_for(100us);
    }
    return "IEGetImportProgress";
  }
  if (!import(task == "fbx-stream" ? folder + "/long.qdat" : take)) return nullptr;
  if (task == "retargeting") {
    float body[23][3];
    float right[20][3];
    float left[20][3];
    if (!call<bool (*)(int, int, float[23][3], float[20][3], float[20][3])>("IEGetInitialTposePositionInFile")(
            kIndex, 0, body, right, left)) {
      return nullptr;
    }
    // A taller performer: every frame is computed again.
    for (auto* joints : {&body[0], &right[0], &left[0]}) {
      const int count = joints == &body[0] ? 23 : 20;
      for (int j = 0; j < count; ++j)
        for (int c = 0; c < 3; ++c) joints[j][c] *= 1.1f;
    }
    using Start = bool (*)(int, int, const float[23][3], const float[20][3], const float[20][3], int);
    return call<Start>("IEStartRedirection")(kIndex, 0, body, right, left, -1) ? "IEGetRedirectionProgress"
                                                                                 : nullptr;
  }
  if (task == "bvh") {
    using Start = bool (*)(int, const char*, int, int, int, int);
    return call<Start>("IEStartExportBvh")(kIndex, out.c_str(), 0, 3, 0, 1) ? "IEGetExportProgressBvh" : nullptr;
  }
  if (task == "fbx" || task == "fbx-stream") return startFbx(out, 0) ? "IEGetExportProgressFbx" : nullptr;
  if (task == "fbx-ascii") return startFbx(out, 1) ? "IEGetExportProgressFbx" : nullptr;
  if (task == "write-motion") {
    const std::string settings = folder + "/settings.json";
    if (!call<bool (*)(int, const char*)>("IELoadWriteMotionSettingsJson")(kIndex, settings.c_str())) return nullptr;
    return call<bool (*)(int, const char*, const char*)>("IEStartWriteMotionToFbx")(kIndex, model.c_str(),
                                                                                    (out + ".fbx").c_str())
               ? "IEGetWriteMotionProgress"
               : nullptr;
  }
  std::fprintf(stderr, "unknown task %s\n", task.c_str());
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s TASK LIBRARY FOLDER MODEL DELAY_MS\n", argv[0]);
    return 2;
  }
  gLibrary = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
  if (gLibrary == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", argv[2], dlerror());
    return 2;
  }
  call<void (*)(int)>("IEAdd")(kIndex);
  const char* progressName = startTask(argv[1], argv[3], argv[4]);
  if (progressName == nullptr) {
    std::fprintf(stderr, "the task did not start\n");
    return 2;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[5])));
  std::printf("task at exit: %s\n", ended(progressOf(progressName)) ? "ended" : "under way");
  std::fflush(stdout);
  return 0;  // the library is still loaded, its task perhaps still running
}
