// Writing a one-hour take onto a character: a body-hands-face recording of the synthetic performer
// walking at 60 Hz (216,000 frames; the same file as the import benchmark, kept for later runs) is
// imported, untimed; then a write-motion job puts every frame onto the character (stack mode 0,
// frames between 0: 216,001 key sets) and saves it, from start to status done, without the job's
// one-second pause after the save. Characters: the committed Blender character (61 bones with
// rotated rests, skinned meshes, 52 shape keys) and a kit-built character (63 joint slots, a face
// mesh with 53 blend-shape channels). Reported:
//   seconds       wall time of the job, mean of the runs
//   peak_gb       the process's peak resident memory during the job (the imported take included)
//   megabytes     size of the file written
//   keys          keys written per run
// The files go to the temporary folder and are removed afterwards. Set
// KINOLYT_BENCH_WRITE_MOTION_FOLDER to write them elsewhere.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "bench/support/process_memory.h"
#include "bench/support/task_wait.h"
#include "platform/os/console.h"
#include "sdk/fbx/write_motion.h"
#include "sdk/files/data_import.h"
#include "tools/model_characters/model_characters.h"
#include "tools/recording_writer/take_generators.h"

namespace {

namespace rec = kinolyt::recording;
constexpr int kFrames = 216000;

std::filesystem::path outputFolder() {
  const char* folder = std::getenv("KINOLYT_BENCH_WRITE_MOTION_FOLDER");
  return folder != nullptr ? std::filesystem::path(folder) : std::filesystem::temp_directory_path();
}

// The process's resident high-water mark, gigabytes (2^30 bytes).
double peakMemoryGb() { return static_cast<double>(kinolyt::bench::processStatusBytes("VmHWM:")) / (1 << 30); }

// The take, imported once for every benchmark of the run.
kinolyt::DataImport* importedTake() {
  static std::unique_ptr<kinolyt::DataImport> importer = [] {
    const std::string take = (std::filesystem::temp_directory_path() / "kinolyt-import-bench-216000.qdat").string();
    auto d = std::make_unique<kinolyt::DataImport>();
    if (!rec::ensureWalkTakeFile(take, kFrames)) return std::unique_ptr<kinolyt::DataImport>();
    kinolyt::os::setConsoleSink(&kinolyt::bench::discardConsole, nullptr);  // the reader's per-frame diagnostics
    const bool ok = d->startImport(take.c_str(), 0) &&
                    kinolyt::bench::waitForEnd([&] { return d->importStatus(); }) == kinolyt::TaskStatus::Done;
    kinolyt::os::setConsoleSink(nullptr, nullptr);
    return ok ? std::move(d) : std::unique_ptr<kinolyt::DataImport>();
  }();
  return importer.get();
}

void writeOntoCharacter(benchmark::State& state, const std::string& model, int keyedCurves) {
  kinolyt::DataImport* take = importedTake();
  if (take == nullptr) {
    state.SkipWithError("the take did not import");
    return;
  }
  const std::filesystem::path folder = outputFolder();
  kinolyt::setSampleSettingsFolder(folder.string());
  auto writer = std::make_unique<kinolyt::Fbx_WriteMotion>(*take);
  writer->setSavePause(std::chrono::milliseconds(0));
  const std::string out = (folder / "kinolyt-write-motion-bench.fbx").string();
  double totalSeconds = 0.0, bytes = 0.0, peak = 0.0;
  int runs = 0;
  for (auto _ : state) {
    kinolyt::bench::resetPeakResident();
    const auto t0 = std::chrono::steady_clock::now();
    if (!writer->start(model.c_str(), out.c_str())) {
      state.SkipWithError("the job did not start");
      break;
    }
    const int32_t status = kinolyt::bench::waitForEnd([&] { return writer->progress().status; });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (status != kinolyt::TaskStatus::Done) {
      state.SkipWithError("the job failed");
      break;
    }
    state.PauseTiming();
    peak = std::max(peak, peakMemoryGb());
    std::error_code error;
    bytes = static_cast<double>(std::filesystem::file_size(out, error));
    std::filesystem::remove(out, error);
    totalSeconds += seconds;
    ++runs;
    state.ResumeTiming();
  }
  if (runs > 0) {
    state.counters["seconds"] = totalSeconds / runs;
    state.counters["peak_gb"] = peak;
    state.counters["megabytes"] = bytes / 1e6;
    state.counters["keys"] = static_cast<double>(take->frameCount() + 1) * keyedCurves;
  }
}

void BM_WriteOneHourOntoBlenderCharacter(benchmark::State& state) {
  // 61 bones x 3 rotation curves, the hips translation, 52 face channels.
  writeOntoCharacter(state, KINOLYT_BLENDER_CHARACTER, 61 * 3 + 3 + 52);
}

void BM_WriteOneHourOntoKitCharacter(benchmark::State& state) {
  const std::string model = (outputFolder() / "kinolyt-write-motion-bench-character.fbx").string();
  if (!kinolyt::characters::saveModelCharacter({}, model)) {
    state.SkipWithError("cannot write the character");
    return;
  }
  writeOntoCharacter(state, model, 61 * 3 + 3 + 52);
  std::error_code error;
  std::filesystem::remove(model, error);
}

BENCHMARK(BM_WriteOneHourOntoBlenderCharacter)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_WriteOneHourOntoKitCharacter)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
