// FBX export of takes of the synthetic performer walking at 60 Hz, one hour (216,000 frames) and
// ten minutes (36,000 frames):
//   BM_StreamPath       a one-hour body-hands-face take exported as binary FBX through
//                       IEStartExportFbx (more than 100,000 frames with hands: the stream writer,
//                       186 curves);
//   BM_WholeScenePath   a one-hour body-only take exported the same way (the whole-scene writer,
//                       72 curves);
//   BM_WholeScenePathWithHands
//                       a ten-minute body-hands-face take exported the same way (below the stream
//                       threshold: the whole-scene writer, 186 curves);
//   BM_AssimpAnchor, BM_AssimpAnchorTenMinutes
//                       the body-hands-face takes' motion exported as binary FBX by Assimp: the take
//                       is exported as BVH by the SDK and read by Assimp (untimed), then Assimp's
//                       FBX export is timed.
// The takes are written once into the temporary folder (kept for later runs) and imported untimed.
// Reported per run:
//   seconds         wall time from the start to status done (for Assimp: its export call)
//   peak_growth_mb  growth of the peak resident set during the export, megabytes
//   file_mb         size of the file written
// Set KINOLYT_BENCH_FBX_FOLDER to write the files elsewhere than the temporary folder.
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/support/process_memory.h"
#include "bench/support/task_wait.h"
#include "platform/os/console.h"
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "sdk/instance/import_export.h"
#include "tools/performer/walk_cycle.h"
#include "tools/recording_writer/recording_writer.h"
#include "tools/recording_writer/take_generators.h"

namespace {

namespace rec = kinolyt::recording;
constexpr int kFrames = 216000;
constexpr int kTenMinuteFrames = 36000;

std::filesystem::path outputFolder() {
  const char* folder = std::getenv("KINOLYT_BENCH_FBX_FOLDER");
  return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
}

// The body-hands-face take is the one the import and BVH benchmarks use.
std::string fullTakePath() {
  return (std::filesystem::temp_directory_path() / "kinolyt-import-bench-216000.qdat").string();
}
std::string tenMinuteTakePath() {
  return (std::filesystem::temp_directory_path() / "kinolyt-fbx-bench-36000.qdat").string();
}
std::string bodyTakePath() {
  return (std::filesystem::temp_directory_path() / "kinolyt-fbx-bench-body-216000.qdat").string();
}

bool writeBodyTake(const std::string& path) {
  const size_t size = rec::kHeaderBytes + static_cast<size_t>(kFrames) * rec::frameBytes(rec::Source::Body);
  std::error_code error;
  if (std::filesystem::file_size(path, error) == size) return true;
  const kinolyt::performer::Tpose tpose = kinolyt::performer::makeTpose();
  const kinolyt::performer::WalkCycle walk(tpose);
  rec::RecordingFileWriter writer;
  if (!writer.open(path, rec::Source::Body, rec::takeTpose(tpose))) return false;
  kinolyt::performer::Pose pose;
  for (int f = 0; f < kFrames; ++f) {
    walk.pose(f, pose);
    writer.write(rec::takeFrame(pose, f));
  }
  return writer.close();
}

// Instance 0 with the take imported; false (with the error set) when it cannot be prepared.
bool importTake(benchmark::State& state, const std::string& path, bool written) {
  if (!written) {
    state.SkipWithError("cannot write the take");
    return false;
  }
  kinolyt::os::setConsoleSink(&kinolyt::bench::discardConsole, nullptr);  // the reader's per-frame diagnostics
  IEAdd(0);
  const bool imported = IEStartImport(0, path.c_str(), 0) && kinolyt::bench::waitForEnd([] {
                          TaskProgress p{};
                          IEGetImportProgress(0, &p);
                          return p.status;
                        }) == kinolyt::TaskStatus::Done;
  kinolyt::os::setConsoleSink(nullptr, nullptr);
  if (!imported) state.SkipWithError("the take did not import");
  return imported;
}

void exportThroughTheInterface(benchmark::State& state, bool streamExpected, int frames = kFrames) {
  const std::string base = (outputFolder() / "kinolyt-fbx-export-bench").string();
  double seconds = 0.0, peak = 0.0, bytes = 0.0;
  int runs = 0;
  for (auto _ : state) {
    const long long before = kinolyt::bench::processStatusBytes("VmRSS:");
    kinolyt::bench::resetPeakResident();
    const auto t0 = std::chrono::steady_clock::now();
    if (!IEStartExportFbx(0, base.c_str(), 0, 0)) {
      state.SkipWithError("the export did not start");
      break;
    }
    const int32_t status = kinolyt::bench::waitForEnd([] {
      TaskProgress p{};
      IEGetExportProgressFbx(0, &p);
      return p.status;
    });
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (status != kinolyt::TaskStatus::Done || kinolyt::findImportExport(0)->exportFbx().streaming() != streamExpected) {
      state.SkipWithError("the export failed or took the other path");
      break;
    }
    state.PauseTiming();
    peak += static_cast<double>(kinolyt::bench::processStatusBytes("VmHWM:") - before);
    std::error_code error;
    bytes = static_cast<double>(std::filesystem::file_size(base + ".fbx", error));
    std::filesystem::remove(base + ".fbx", error);
    seconds += s;
    ++runs;
    state.ResumeTiming();
  }
  if (runs > 0) {
    state.counters["frames"] = frames;
    state.counters["seconds"] = seconds / runs;
    state.counters["peak_growth_mb"] = peak / runs / 1e6;
    state.counters["file_mb"] = bytes / 1e6;
  }
}

void BM_StreamPath(benchmark::State& state) {
  if (importTake(state, fullTakePath(), rec::ensureWalkTakeFile(fullTakePath(), kFrames))) exportThroughTheInterface(state, true);
  IERemove(0);
}
BENCHMARK(BM_StreamPath)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WholeScenePath(benchmark::State& state) {
  if (importTake(state, bodyTakePath(), writeBodyTake(bodyTakePath()))) exportThroughTheInterface(state, false);
  IERemove(0);
}
BENCHMARK(BM_WholeScenePath)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WholeScenePathWithHands(benchmark::State& state) {
  if (importTake(state, tenMinuteTakePath(), rec::ensureWalkTakeFile(tenMinuteTakePath(), kTenMinuteFrames)))
    exportThroughTheInterface(state, false, kTenMinuteFrames);
  IERemove(0);
}
BENCHMARK(BM_WholeScenePathWithHands)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

// Assimp's FBX export of a body-hands-face take's motion.
void exportThroughAssimp(benchmark::State& state, const std::string& takePath, int frames) {
  if (!importTake(state, takePath, rec::ensureWalkTakeFile(takePath, frames))) {
    IERemove(0);
    return;
  }
  const std::string bvh = (outputFolder() / "kinolyt-fbx-export-bench-anchor").string();
  const bool exported = IEStartExportBvh(0, bvh.c_str(), 0, 0, 0, 0) && kinolyt::bench::waitForEnd([] {
                          TaskProgress p{};
                          IEGetExportProgressBvh(0, &p);
                          return p.status;
                        }) == kinolyt::TaskStatus::Done;
  IERemove(0);
  if (!exported) {
    state.SkipWithError("the BVH export failed");
    return;
  }
  Assimp::Importer importer;
  const aiScene* scene = importer.ReadFile(bvh + ".bvh", 0);
  std::error_code error;
  std::filesystem::remove(bvh + ".bvh", error);
  if (scene == nullptr) {
    state.SkipWithError("Assimp cannot read the BVH file");
    return;
  }
  const std::string fbx = bvh + ".fbx";
  double seconds = 0.0, peak = 0.0, bytes = 0.0;
  int runs = 0;
  for (auto _ : state) {
    const long long before = kinolyt::bench::processStatusBytes("VmRSS:");
    kinolyt::bench::resetPeakResident();
    Assimp::Exporter exporter;
    const auto t0 = std::chrono::steady_clock::now();
    const aiReturn result = exporter.Export(scene, "fbx", fbx);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (result != aiReturn_SUCCESS) {
      state.SkipWithError(exporter.GetErrorString());
      break;
    }
    state.PauseTiming();
    peak += static_cast<double>(kinolyt::bench::processStatusBytes("VmHWM:") - before);
    bytes = static_cast<double>(std::filesystem::file_size(fbx, error));
    std::filesystem::remove(fbx, error);
    seconds += s;
    ++runs;
    state.ResumeTiming();
  }
  if (runs > 0) {
    state.counters["frames"] = frames;
    state.counters["seconds"] = seconds / runs;
    state.counters["peak_growth_mb"] = peak / runs / 1e6;
    state.counters["file_mb"] = bytes / 1e6;
  }
}

void BM_AssimpAnchor(benchmark::State& state) { exportThroughAssimp(state, fullTakePath(), kFrames); }
BENCHMARK(BM_AssimpAnchor)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

void BM_AssimpAnchorTenMinutes(benchmark::State& state) {
  exportThroughAssimp(state, tenMinuteTakePath(), kTenMinuteFrames);
}
BENCHMARK(BM_AssimpAnchorTenMinutes)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
