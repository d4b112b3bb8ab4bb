// BVH export of a one-hour take: a body-hands-face recording of the synthetic performer walking
// at 60 Hz (216,000 frames) is written once into the temporary folder (the same file as the
// import benchmark, kept for later runs) and imported, untimed; then the take is exported as BVH
// with naming scheme 0, the fingers included, the Hips as root (186 values per row), from start to
// status done. Reported:
//   values_per_second  row values written per second of wall time (one worker thread), over all
//                      runs
//   seconds            wall time of the whole take, mean of the runs
//   megabytes          size of the file written
// The file goes to the temporary folder and is removed afterwards. Set KINOLYT_BENCH_BVH_FOLDER
// to write it elsewhere (for example onto a disk instead of a memory file system).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/support/task_wait.h"
#include "platform/os/console.h"
#include "sdk/files/data_import.h"
#include "sdk/files/export_bvh.h"
#include "tools/recording_writer/take_generators.h"

namespace {

namespace rec = kinolyt::recording;
constexpr int kFrames = 216000;
constexpr int kValuesPerRow = 3 + 3 * 61;

std::string takePath() {
  return (std::filesystem::temp_directory_path() / "kinolyt-import-bench-216000.qdat").string();
}

std::string outputBase() {
  const char* folder = std::getenv("KINOLYT_BENCH_BVH_FOLDER");
  const std::filesystem::path base = folder != nullptr ? std::filesystem::path(folder)
                                                       : std::filesystem::temp_directory_path();
  return (base / "kinolyt-bvh-bench").string();
}

bool writeTake(const std::string& path) { return rec::ensureWalkTakeFile(path, kFrames); }

void BM_ExportOneHourTakeAsBvh(benchmark::State& state) {
  const std::string take = takePath();
  if (!writeTake(take)) {
    state.SkipWithError("cannot write the take");
    return;
  }
  kinolyt::os::setConsoleSink(&kinolyt::bench::discardConsole, nullptr);  // the reader's per-frame diagnostics
  auto importer = std::make_unique<kinolyt::DataImport>();
  if (!importer->startImport(take.c_str(), 0) ||
      kinolyt::bench::waitForEnd([&] { return importer->importStatus(); }) != kinolyt::TaskStatus::Done) {
    kinolyt::os::setConsoleSink(nullptr, nullptr);
    state.SkipWithError("the take did not import");
    return;
  }
  kinolyt::os::setConsoleSink(nullptr, nullptr);
  const double frames = static_cast<double>(importer->frameCount());
  auto exporter = std::make_unique<kinolyt::ExportBvh>(*importer);
  const std::string base = outputBase();
  double totalSeconds = 0.0, totalValues = 0.0, bytes = 0.0;
  int runs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!exporter->start(base.c_str(), 0, 3, 0, 0)) {
      state.SkipWithError("the export did not start");
      break;
    }
    const int32_t status = kinolyt::bench::waitForEnd([&] { return exporter->progress().status; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (status != kinolyt::TaskStatus::Done) {
      state.SkipWithError("the export failed");
      break;
    }
    state.PauseTiming();
    std::error_code error;
    bytes = static_cast<double>(std::filesystem::file_size(base + ".bvh", error));
    std::filesystem::remove(base + ".bvh", error);
    totalSeconds += seconds;
    totalValues += (frames + 1) * kValuesPerRow;
    ++runs;
    state.ResumeTiming();
  }
  if (runs > 0) {
    state.counters["frames"] = frames;
    state.counters["values"] = totalValues / runs;
    state.counters["seconds"] = totalSeconds / runs;
    state.counters["values_per_second"] = totalValues / totalSeconds;
    state.counters["megabytes"] = bytes / 1e6;
  }
}
BENCHMARK(BM_ExportOneHourTakeAsBvh)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
