// End-to-end latency of the live stream on loopback: capture simulator sources send protocol-0
// frames of the walking performer at a fixed rate, paced evenly between the sources; a client
// thread polls UdpRecvMocapData for every source (a sweep every 0.5 ms) and takes, for every new
// frame, the time from the sendto of that frame to the moment the export returned it.
//
// Counters of each run (after one second of warm-up, over `kMeasureSeconds`):
//   p50_ms, p99_ms, max_ms   latency from sendto to the frame returned by UdpRecvMocapData
//   sdk_cpu_pct              CPU time of the SDK's threads (receive and source threads) in percent
//                            of one core: the process's CPU time less the sender's and the client's
//   process_cpu_pct          CPU time of the whole process, percent of one core
//   delivered_pct            frames handed out / frames sent, over all sources
//   worst_source_pct         the same for the source that got the fewest of its frames out
//   starved_sources          sources that got fewer than 90 % of their frames out
#include <arpa/inet.h>
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/os/console.h"
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "sdk/stream/udp_data_read.h"
#include "tools/capture_simulator/capture_simulator.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr double kWarmUpSeconds = 1.0;
constexpr double kMeasureSeconds = 4.0;
constexpr auto kClientSweepPause = 500us;
constexpr int kFrameRing = 256;  // protocol 0 sends the low 8 bits of the frame index
constexpr int kIndex = 0;

int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

struct SourceTimes {
  std::atomic<int64_t> sentNs[kFrameRing];
  std::atomic<int> sent{0};       // frames sent in the measured window
  std::atomic<int> received{0};   // frames handed out in the measured window
};

void BM_LiveLatency(benchmark::State& state) {
  const int sourceCount = static_cast<int>(state.range(0));
  const double rate = static_cast<double>(state.range(1));

  // The receiver's console messages (one per new source) would run through the table.
  kinolyt::os::setConsoleSink([](void*, std::string_view) {}, nullptr);
  for (auto _ : state) {
    if (!UdpOpen(kIndex, 0)) {
      state.SkipWithError("UdpOpen failed");
      return;
    }
    const uint16_t port = kinolyt::findUdpDataRead(kIndex)->boundPort();

    std::vector<std::unique_ptr<kinolyt::sim::CaptureSimulator>> sources;
    for (int s = 0; s < sourceCount; ++s) {
      kinolyt::sim::SimulatorOptions options;
      options.protocol = 0;
      options.rate = rate;
      options.targetPort = port;
      auto source = std::make_unique<kinolyt::sim::CaptureSimulator>(options);
      if (!source->start()) {
        state.SkipWithError(source->error().c_str());
        return;
      }
      // Connect frame with the T-pose, answered before any data is sent.
      source->sendConnect();
      if (!source->waitFor([](const kinolyt::sim::SdkFrame& f) { return f.command == 0xA2; }, 5s)) {
        state.SkipWithError("a source's connect frame was not answered");
        return;
      }
      sources.push_back(std::move(source));
    }
    std::vector<kinolyt::sim::Bytes> frames;
    for (int i = 0; i < kFrameRing; ++i) frames.push_back(sources[0]->buildFrame(i));
    std::vector<SourceTimes> times(static_cast<size_t>(sourceCount));

    std::atomic<bool> measuring{false};
    std::atomic<bool> running{true};
    std::atomic<double> senderCpu{0.0};
    std::atomic<double> clientCpu{0.0};

    // Sender: source s sends frame k at start + k / rate + s / (rate * sources).
    std::thread sender([&] {
      const auto period = std::chrono::duration<double>(1.0 / rate);
      const auto start = Clock::now() + 20ms;
      double cpuAtStart = 0;
      bool counted = false;
      for (int64_t k = 0; running.load(); ++k) {
        for (int s = 0; s < sourceCount && running.load(); ++s) {
          const auto due = start + std::chrono::duration_cast<Clock::duration>(period * (k + double(s) / sourceCount));
          std::this_thread::sleep_until(due);
          if (measuring.load() && !counted) {
            counted = true;
            cpuAtStart = threadCpuSeconds();
          }
          const int slot = static_cast<int>(k % kFrameRing);
          times[s].sentNs[slot].store(nowNs());
          sources[s]->sendBytes(frames[slot]);
          if (measuring.load()) times[s].sent.fetch_add(1);
        }
      }
      senderCpu.store(threadCpuSeconds() - cpuAtStart);
    });

    std::vector<double> latenciesMs;
    latenciesMs.reserve(static_cast<size_t>(rate * sourceCount * (kMeasureSeconds + 1)));
    std::thread client([&] {
      MocapData record{};
      double cpuAtStart = 0;
      bool counted = false;
      while (running.load()) {
        const bool inWindow = measuring.load();
        if (inWindow && !counted) {
          counted = true;
          cpuAtStart = threadCpuSeconds();
        }
        for (int s = 0; s < sourceCount; ++s) {
          if (!UdpRecvMocapData(kIndex, "127.0.0.1", sources[s]->port(), &record) || record.isUpdate != 1) continue;
          const int64_t returned = nowNs();
          if (!inWindow) continue;
          const int64_t sent = times[s].sentNs[record.frameIndex & (kFrameRing - 1)].load();
          latenciesMs.push_back((returned - sent) * 1e-6);
          times[s].received.fetch_add(1);
        }
        std::this_thread::sleep_for(kClientSweepPause);
      }
      clientCpu.store(threadCpuSeconds() - cpuAtStart);
    });

    std::this_thread::sleep_for(std::chrono::duration<double>(kWarmUpSeconds));
    const double processCpuAtStart = processCpuSeconds();
    const auto wallAtStart = Clock::now();
    measuring.store(true);
    std::this_thread::sleep_for(std::chrono::duration<double>(kMeasureSeconds));
    measuring.store(false);
    const double processCpu = processCpuSeconds() - processCpuAtStart;
    const double wall = std::chrono::duration<double>(Clock::now() - wallAtStart).count();
    running.store(false);
    sender.join();
    client.join();
    UdpClose(kIndex);
    for (auto& source : sources) source->stop();
    kinolyt::destroyRegistries();

    std::sort(latenciesMs.begin(), latenciesMs.end());
    auto percentile = [&](double p) {
      if (latenciesMs.empty()) return -1.0;
      return latenciesMs[std::min(latenciesMs.size() - 1, static_cast<size_t>(p * latenciesMs.size()))];
    };
    long sentTotal = 0, receivedTotal = 0;
    double worst = 1.0;
    int starved = 0;
    for (const SourceTimes& t : times) {
      sentTotal += t.sent.load();
      receivedTotal += t.received.load();
      const double share = t.sent.load() > 0 ? double(t.received.load()) / t.sent.load() : 0.0;
      worst = std::min(worst, share);
      if (share < 0.9) ++starved;
    }
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = latenciesMs.empty() ? -1.0 : latenciesMs.back();
    state.counters["sdk_cpu_pct"] = 100.0 * (processCpu - senderCpu.load() - clientCpu.load()) / wall;
    state.counters["process_cpu_pct"] = 100.0 * processCpu / wall;
    state.counters["delivered_pct"] = sentTotal > 0 ? 100.0 * receivedTotal / sentTotal : 0.0;
    state.counters["worst_source_pct"] = 100.0 * worst;
    state.counters["starved_sources"] = starved;
  }
}

BENCHMARK(BM_LiveLatency)
    ->ArgNames({"sources", "hz"})
    ->Args({1, 60})
    ->Args({1, 120})
    ->Args({20, 60})
    ->Args({20, 120})
    ->Args({100, 60})
    ->Args({100, 120})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
