// classify per call (features, network run, softmax, vote), on a stream of poses of every
// gesture; and the parts: the network run alone and the engine's forward pass alone.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/nn/net.h"
#include "sdk/motion/hand_gesture_classifier.h"
#include "sdk/motion/hand_gesture_net_data.h"
#include "tools/gesture_poses/gesture_poses.h"

namespace {

using namespace kinolyt;

// Builds 64 right-hand poses, cycling through every gesture with i % kGestureCount; each pose gets
// its own seed because the index (below 64) is ORed into the low bits.
std::vector<gesture::HandPose> poses() {
  std::vector<gesture::HandPose> out;
  for (int i = 0; i < 64; ++i) {
    out.push_back(gesture::generateHandPose(i % gesture::kGestureCount, uint64_t{1} << 45 | uint64_t(i),
                                            gesture::HandSide::Right));
  }
  return out;
}

void BM_Classify(benchmark::State& state) {
  const std::vector<gesture::HandPose> frames = poses();
  // One classifier serves every iteration, so any state it keeps between calls is part of what is
  // measured.
  HandGestureClassifier classifier;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(classifier.classify(frames[i].rotations));
    // Wraps at 64 so the loop walks the same poses over and over without reading past the vector.
    i = (i + 1) % frames.size();
  }
}
BENCHMARK(BM_Classify);

// The calculation thread's pair: right hand, then the left hand copied and mirrored.
void BM_ClassifyBothHands(benchmark::State& state) {
  const std::vector<gesture::HandPose> frames = poses();
  // Each hand has its own classifier, so whatever one keeps from call to call never mixes with the
  // other's.
  HandGestureClassifier left, right;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(right.classify(frames[i].rotations));
    double scratch[20][4];
    // 80 values are the 20 quaternions of four components; the copy is needed because frames is
    // const and mirrorHandQuats works on the scratch array.
    std::copy(&frames[i].rotations[0][0], &frames[i].rotations[0][0] + 80, &scratch[0][0]);
    mirrorHandQuats(scratch);
    benchmark::DoNotOptimize(left.classify(scratch));
    i = (i + 1) % frames.size();
  }
}
BENCHMARK(BM_ClassifyBothHands);

void BM_NetworkRun(benchmark::State& state) {
  const std::vector<gesture::HandPose> frames = poses();
  std::vector<MatFunc> features;
  // Features are computed before the loop, so only the network run is timed.
  for (const auto& f : frames) features.push_back(HandGestureClassifier::features(f.rotations));
  HandGestureNet network;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(network.run(features[i]));
    i = (i + 1) % features.size();
  }
}
BENCHMARK(BM_NetworkRun);

void BM_EngineForward(benchmark::State& state) {
  nn::Net net;
  net.load_param(handGestureParamData().data(), handGestureParamData().size());
  net.load_model(handGestureWeightData().data(), handGestureWeightData().size());
  // The same 18 input values each time; only the extractor's creation and forward pass are timed.
  std::vector<float> input(18, 0.25f);
  for (auto _ : state) {
    nn::Extractor ex = net.create_extractor();
    ex.set_light_mode(true);
    ex.input(0, nn::Mat(18, input.data()));
    nn::Mat out;
    ex.extract(52, out);
    benchmark::DoNotOptimize(out.ptr());
  }
}
BENCHMARK(BM_EngineForward);

void BM_Features(benchmark::State& state) {
  const std::vector<gesture::HandPose> frames = poses();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(HandGestureClassifier::features(frames[i].rotations));
    i = (i + 1) % frames.size();
  }
}
BENCHMARK(BM_Features);

}  // namespace

BENCHMARK_MAIN();
