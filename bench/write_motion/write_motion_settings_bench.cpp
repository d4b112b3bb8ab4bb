// Loading a write-motion settings file: the sample file the library writes (a few kilobytes), and
// the costliest file that is still read, one of kMaxSettingsFileBytes made of the smallest values
// ("[0,0,0,...]", where the JSON reader keeps a value of its own for every two bytes). Reported:
//   seconds       wall time of one load, mean of the runs
//   peak_mb       the rise of the process's peak resident memory during a load, megabytes
// The files go to the temporary folder and are removed afterwards.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/process_memory.h"
#include "sdk/fbx/write_motion_settings.h"

namespace {

void loadSettings(benchmark::State& state, const std::string& path) {
  kinolyt::WriteMotionSettings settings;
  double totalSeconds = 0.0, peakMb = 0.0;
  int runs = 0;
  for (auto _ : state) {
    kinolyt::bench::resetPeakResident();
    const long long before = kinolyt::bench::processStatusBytes("VmRSS:");
    const auto t0 = std::chrono::steady_clock::now();
    if (!settings.readJson(path.c_str())) {
      state.SkipWithError("the settings did not load");
      break;
    }
    totalSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    peakMb = std::max(peakMb, static_cast<double>(kinolyt::bench::processStatusBytes("VmHWM:") - before) / 1e6);
    ++runs;
  }
  if (runs > 0) {
    state.counters["seconds"] = totalSeconds / runs;
    state.counters["peak_mb"] = peakMb;
  }
}

void BM_LoadSampleSettings(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kinolyt-settings-bench";
  std::filesystem::create_directories(folder);
  kinolyt::setSampleSettingsFolder(folder.string());
  const std::string path = kinolyt::WriteMotionSettings().samplePath();
  loadSettings(state, path);
  kinolyt::setSampleSettingsFolder("");
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

void BM_LoadSettingsOfSmallValuesAtTheBound(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "kinolyt-settings-bench-bound.json").string();
  {
    std::string text = "{\"Deep\": [0";
    while (text.size() + 4 <= kinolyt::kMaxSettingsFileBytes) text += ",0";
    text += "]}";
    std::ofstream(path, std::ios::binary) << text;
  }
  loadSettings(state, path);
  std::error_code error;
  std::filesystem::remove(path, error);
}

BENCHMARK(BM_LoadSampleSettings)->Iterations(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LoadSettingsOfSmallValuesAtTheBound)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
