// Per-frame work of the matrix record and the conversions, on the shapes the solver, the gesture
// classifier and the packet field reader use.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "sdk/motion/axis_conversion.h"
#include "sdk/motion/joint_set.h"
#include "sdk/motion/mat_func.h"

namespace kinolyt {
namespace {

std::vector<double> randomValues(size_t n, double lo, double hi) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = d(rng);
  return v;
}

// One quaternion through Cbn and a 3 x 1 offset: the per-joint matrix work of the solver.
void BM_QuaternionRotateVector(benchmark::State& state) {
  const auto v = randomValues(7, -1, 1);
  const MatFunc offset(std::span<const double>(v.data() + 4, 3), 3, 1);
  for (auto _ : state) {
    const MatFunc r = MatFunc(v[0], v[1], v[2], v[3]).Cbn() * offset;
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_QuaternionRotateVector);

// A hand's 20 quaternions times the hand's product matrix, as the classifier mirrors a hand.
void BM_HandQuaternionsTimesProductMatrix(benchmark::State& state) {
  const auto q = randomValues(kHandJointCount * 4, -1, 1);
  const MatFunc hand(q, kHandJointCount, 4);
  for (auto _ : state) {
    const MatFunc h = hand.getrow(0);
    const MatFunc r = hand * h.w_matrix_function(2);
    benchmark::DoNotOptimize(r.data());
  }
}
BENCHMARK(BM_HandQuaternionsTimesProductMatrix);

// Decoding a body's 23 x 4 quaternions from 2-byte fields, then scaling.
void BM_DecodeBodyQuaternions(benchmark::State& state) {
  const auto values = randomValues(kBodyJointCount * 4, -30000, 30000);
  const MatFunc bytes = MatFunc(values, 1, static_cast<int>(values.size())).getBuff(2);
  double out[kBodyJointCount][4];
  for (auto _ : state) {
    const MatFunc decoded = bytes.getBuffBack(2) / 10000.0;
    decoded.toDouble(&out[0][0], kBodyJointCount * 4);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DecodeBodyQuaternions);

// All 63 joints of a frame to a Y-up caller: positions and quaternions.
void BM_FrameToYUp(benchmark::State& state) {
  const auto p = randomValues(kAllJointCount * 3, -2, 2);
  const auto q = randomValues(kAllJointCount * 4, -1, 1);
  float pos[kAllJointCount][3];
  float quat[kAllJointCount][4];
  for (auto _ : state) {
    for (int j = 0; j < kAllJointCount; ++j) {
      posInternalToYUp(&p[j * 3], pos[j], CoordinateType::kDefaultYUpAxisCode);
      quatInternalToYUp(&q[j * 4], quat[j], CoordinateType::kDefaultYUpAxisCode);
    }
    benchmark::DoNotOptimize(pos);
    benchmark::DoNotOptimize(quat);
  }
}
BENCHMARK(BM_FrameToYUp);

// Local Euler angles of all 23 body joints relative to their parents, as a BVH frame needs.
void BM_BodyRelativeEuler(benchmark::State& state) {
  std::vector<float> q(kBodyJointCount * 4);
  std::mt19937 rng(3);
  std::normal_distribution<float> normal;
  for (int j = 0; j < kBodyJointCount; ++j) {
    float n = 0;
    for (int k = 0; k < 4; ++k) n += (q[j * 4 + k] = normal(rng)) * q[j * 4 + k];
    for (int k = 0; k < 4; ++k) q[j * 4 + k] /= std::sqrt(n);
  }
  float angles[kBodyJointCount][3];
  for (auto _ : state) {
    quatToEuler(&q[0], angles[0], RotationOrder::ZYX);
    for (int j = 1; j < kBodyJointCount; ++j) {
      relativeQuatToEuler(&q[kBodyJointParents[j] * 4], &q[j * 4], angles[j], RotationOrder::ZYX);
    }
    benchmark::DoNotOptimize(angles);
  }
}
BENCHMARK(BM_BodyRelativeEuler);

}  // namespace
}  // namespace kinolyt

BENCHMARK_MAIN();
