// Import plus solve of a one-hour take: a body-hands-face recording of the synthetic performer
// walking at 60 Hz (216,000 frames, 224 MB) is written once into the temporary folder (kept for
// later runs), then imported by a DataImport from start to status done. Reported:
//   frames_per_second   frames imported and solved per second of wall time (one worker thread;
//                       the benchmark thread only polls)
//   seconds             wall time of the whole take
//   user_seconds, system_seconds  processor time of the process during the import, in user space
//                       and in the kernel (mostly clearing the new pages of the take's memory)
//   peak_bytes_per_frame  growth of the peak resident set during the import, per frame
//
// A text motion import of ten minutes of the same walk at 60 Hz (36,000 frames), read and solved
// in the caller's thread by IEImport_mt's path (ImportExport::importMt); the same counters, and
// text_bytes, the size of the file.
//
// Run it pinned to one core for the one-core figure: taskset -c 0 ./import_bench
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/support/process_memory.h"
#include "bench/support/task_wait.h"
#include "platform/os/console.h"
#include "sdk/files/data_import.h"
#include "sdk/instance/import_export.h"
#include "tools/recording_writer/mt_writer.h"
#include "tools/recording_writer/take_generators.h"

namespace {

namespace rec = kinolyt::recording;
constexpr int kFrames = 216000;

std::string takePath() {
  return (std::filesystem::temp_directory_path() / "kinolyt-import-bench-216000.qdat").string();
}

bool writeTake(const std::string& path) { return rec::ensureWalkTakeFile(path, kFrames); }

// Processor time of the process in user space and in the kernel (page faults of new memory).
struct CpuSeconds {
  double user;
  double system;
};
CpuSeconds cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return {usage.ru_utime.tv_sec + 1e-6 * usage.ru_utime.tv_usec, usage.ru_stime.tv_sec + 1e-6 * usage.ru_stime.tv_usec};
}

// One import per iteration, timed: `import` runs it to its end and returns the object that holds
// the take (nullptr when it failed), `frames` counts the take's frames. The holder is freed with
// the timing paused.
template <class Import, class Frames>
void measureImport(benchmark::State& state, Import import, Frames frames) {
  for (auto _ : state) {
    state.PauseTiming();
    kinolyt::bench::resetPeakResident();
    const long long before = kinolyt::bench::processStatusBytes("VmRSS:");
    state.ResumeTiming();
    const CpuSeconds cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    {
      const auto holder = import();
      if (!holder) {
        state.SkipWithError("the import failed");
        break;
      }
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      const CpuSeconds cpu1 = cpuSeconds();
      const long long peak = kinolyt::bench::processStatusBytes("VmHWM:");
      const double count = static_cast<double>(frames(*holder));
      state.counters["frames"] = count;
      state.counters["seconds"] = seconds;
      state.counters["user_seconds"] = cpu1.user - cpu0.user;
      state.counters["system_seconds"] = cpu1.system - cpu0.system;
      state.counters["frames_per_second"] = count / seconds;
      state.counters["peak_bytes_per_frame"] = count > 0 ? static_cast<double>(peak - before) / count : 0.0;
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

void BM_ImportOneHourTake(benchmark::State& state) {
  const std::string path = takePath();
  if (!writeTake(path)) {
    state.SkipWithError("cannot write the take");
    return;
  }
  kinolyt::os::setConsoleSink(&kinolyt::bench::discardConsole, nullptr);  // the reader's per-frame diagnostics
  measureImport(
      state,
      [&]() -> std::unique_ptr<kinolyt::DataImport> {
        auto importer = std::make_unique<kinolyt::DataImport>();
        if (!importer->startImport(path.c_str(), 0)) return nullptr;
        while (importer->importStatus() != kinolyt::TaskStatus::Done &&
               importer->importStatus() != kinolyt::TaskStatus::Failed) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return importer;
      },
      [](const kinolyt::DataImport& importer) { return importer.frameCount(); });
  kinolyt::os::setConsoleSink(nullptr, nullptr);
}
BENCHMARK(BM_ImportOneHourTake)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

constexpr int kTextFrames = 36000;

// The text file of the walk, written once and kept for later runs; its size, or 0.
uintmax_t ensureTextTake(const std::string& path) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > 0) return size;
  const kinolyt::performer::Tpose tpose = kinolyt::performer::makeTpose();
  const kinolyt::performer::WalkCycle walk(tpose);
  std::ofstream(path, std::ios::binary) << rec::buildMtText(rec::takeTpose(tpose), 60.0,
                                                            rec::walkTake(walk, 0, kTextFrames));
  return std::filesystem::file_size(path, error);
}

void BM_ImportTenMinuteTextTake(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "kinolyt-import-bench-36000.mt").string();
  const uintmax_t bytes = ensureTextTake(path);
  if (bytes == 0) {
    state.SkipWithError("cannot write the text take");
    return;
  }
  measureImport(
      state,
      [&]() -> std::unique_ptr<kinolyt::ImportExport> {
        auto ie = std::make_unique<kinolyt::ImportExport>();
        return ie->importMt(path.c_str(), 0) ? std::move(ie) : nullptr;
      },
      [](const kinolyt::ImportExport& ie) { return ie.dataImport().frameCount(); });
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ImportTenMinuteTextTake)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
