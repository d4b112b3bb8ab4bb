// One calculate plus one calculateOriginal of a frame with body, both hands and face, as the live
// calculation thread of a source runs them (two solver instances). The frames are a walk prepared
// beforehand; the counter "allocations" is the number of heap allocations per iteration.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "sdk/motion/motion_calculator.h"
#include "tools/performer/frame_builders.h"
#include "tools/performer/walk_cycle.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

// Counting replacements of the global allocation functions (GCC cannot see that this pair matches).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace kinolyt;

void BM_CalculateAndCalculateOriginal(benchmark::State& state) {
  const int32_t mode = static_cast<int32_t>(state.range(0));
  const performer::Tpose tpose = performer::makeTpose();
  const performer::WalkCycle walk(tpose);
  const std::vector<MotionFrame> frames = performer::walkFrames(walk, 0, 264, {.mode = mode});
  auto processed = std::make_unique<MotionCalculator>(tpose.body, tpose.right, tpose.left);
  auto asSent = std::make_unique<MotionCalculator>(tpose.body, tpose.right, tpose.left);
  auto out = std::make_unique<CalculatedFrame>();
  auto outOriginal = std::make_unique<CalculatedFrame>();
  clearCalculatedFrame(*out);
  clearCalculatedFrame(*outOriginal);

  size_t k = 0;
  const long before = allocations.load();
  for (auto _ : state) {
    processed->calculate(frames[k], *out);
    asSent->calculateOriginal(frames[k], *outOriginal);
    benchmark::DoNotOptimize(out->bodyPosition[0][0]);
    benchmark::DoNotOptimize(outOriginal->leftVelocity[19][2]);
    if (++k == frames.size()) k = 0;
  }
  state.counters["allocations"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
  state.SetLabel(mode == 0 ? "automatic mode (stance tracking)" : "follow-root mode");
}
BENCHMARK(BM_CalculateAndCalculateOriginal)->Arg(MotionMode::Automatic)->Arg(MotionMode::FollowRoot);

void BM_CalculatePlusAndPlusOriginal(benchmark::State& state) {
  const performer::Tpose tpose = performer::makeTpose();
  const performer::WalkCycle walk(tpose);
  const std::vector<ModelFrame> frames =
      performer::walkModelFrames(walk, 0, 264, {.mode = MotionMode::Automatic});
  auto processed = std::make_unique<MotionCalculator>(tpose.body, tpose.right, tpose.left);
  auto asSent = std::make_unique<MotionCalculator>(tpose.body, tpose.right, tpose.left);
  auto out = std::make_unique<CalculatedFramePlus>();
  auto outOriginal = std::make_unique<CalculatedFramePlus>();
  size_t k = 0;
  for (auto _ : state) {
    processed->calculatePlus(frames[k], *out);
    asSent->calculatePlusOriginal(frames[k], *outOriginal);
    benchmark::DoNotOptimize(out->bodyPosition[0][0]);
    if (++k == frames.size()) k = 0;
  }
}
BENCHMARK(BM_CalculatePlusAndPlusOriginal);

}  // namespace

BENCHMARK_MAIN();
