// The cost of adjusting one frame (63 joints) through PAOnAdjustMotionData, with no setting, with
// a rotation offset, and with every limit on while another thread keeps changing settings.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "sdk/api/KinolytSDK_DataRead.h"

namespace {

struct Frame {
  float bodyQuat[23][4];
  float bodyPos[23][3];
  float rightQuat[20][4];
  float rightPos[20][3];
  float leftQuat[20][4];
  float leftPos[20][3];
};

// Builds walk frame k with t = 0.01 k: x = sin t plus 0.1 per joint across all 63 (fill's last
// argument gives the group's first joint: body 0, right 23, left 43), y rises 0.01 per joint
// within a group, z = cos t, and each quaternion is (1, 0, 0, 0).
Frame walkingFrame(int k) {
  Frame f{};
  const float t = 0.01f * static_cast<float>(k);
  auto fill = [t](float (*pos)[3], float (*quat)[4], int count, int first) {
    for (int j = 0; j < count; ++j) {
      pos[j][0] = std::sin(t) + 0.1f * static_cast<float>(first + j);
      pos[j][1] = 1.0f + 0.01f * static_cast<float>(j);
      pos[j][2] = std::cos(t);
      quat[j][0] = 1.0f;
      quat[j][1] = quat[j][2] = quat[j][3] = 0.0f;
    }
  };
  fill(f.bodyPos, f.bodyQuat, 23, 0);
  fill(f.rightPos, f.rightQuat, 20, 23);
  fill(f.leftPos, f.leftQuat, 20, 43);
  return f;
}

// The frame is rebuilt inside the timed loop, so its cost counts too; k & 1023 keeps t within 0 to
// 10.23.
void adjustFrames(benchmark::State& state, int index) {
  int k = 0;
  for (auto _ : state) {
    Frame f = walkingFrame(k++ & 1023);
    benchmark::DoNotOptimize(PAOnAdjustMotionData(index, f.bodyQuat, f.bodyPos, f.rightQuat,
                                                  f.rightPos, f.leftQuat, f.leftPos));
    benchmark::ClobberMemory();
  }
}

// Each benchmark adds its own index (1, 2, 3) before its loop and removes it after.
void BM_AdjustPlain(benchmark::State& state) {
  PAAdd(1, 1);
  adjustFrames(state, 1);
  PARemove(1);
}
BENCHMARK(BM_AdjustPlain);

void BM_AdjustRotated(benchmark::State& state) {
  PAAdd(2, 1);
  const float offset[3] = {10.0f, 45.0f, -5.0f};
  PASetRotationOffset(2, offset);
  PASetMotionCircleRadius(2, 0.5f);
  adjustFrames(state, 2);
  PARemove(2);
}
BENCHMARK(BM_AdjustRotated);

// The setter thread cycles the offset's first value through 0 to 89 and the radius through 1, 2,
// 3; it is stopped and joined before PARemove, so no setter call reaches a removed index.
void BM_AdjustWhileSettingsChange(benchmark::State& state) {
  PAAdd(3, 2);
  std::atomic<bool> done{false};
  std::thread settings([&] {
    for (int k = 0; !done.load(std::memory_order_relaxed); ++k) {
      const float v[3] = {static_cast<float>(k % 90), 0.0f, 0.0f};
      PASetRotationOffset(3, v);
      PASetMotionCircleRadius(3, 1.0f + static_cast<float>(k % 3));
      PASetPosition(3, v, -1);
    }
  });
  adjustFrames(state, 3);
  done.store(true);
  settings.join();
  PARemove(3);
}
BENCHMARK(BM_AdjustWhileSettingsChange)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
