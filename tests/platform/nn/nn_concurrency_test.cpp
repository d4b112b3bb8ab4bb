// One loaded net serves extractors on several threads at once, and nets load side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "platform/nn/net.h"
#include "tests/platform/nn/nn_forms.h"

namespace kinolyt::nn {
namespace {

TEST(NetConcurrency, ExtractorsOnSeveralThreadsAgreeWithOneThread) {
  std::mt19937 rng(17);
  test::ParamWriter p(6, 7);
  p.layer(test::kInputType, {}, {0})
      .layer(test::kInnerProductType, {0}, {1}, {{0, 16}, {1, 0}, {2, 8 * 16}})
      .layer(test::kReLUType, {1}, {2})
      .layer(test::kSplitType, {2}, {3, 4})
      .layer(test::kBinaryOpType, {3, 4}, {5})
      .layer(test::kInnerProductType, {5}, {6}, {{0, 4}, {1, 1}, {2, 64}});
  test::WeightWriter w;
  w.tag(0).floats(test::randomFloats(rng, 128, -1.f, 1.f));
  w.tag(0).floats(test::randomFloats(rng, 64, -1.f, 1.f)).floats(test::randomFloats(rng, 4, -1.f, 1.f));
  auto param = p.bytes();
  auto weights = w.bytes();
  Net net;
  ASSERT_EQ(net.load_param(param.data(), param.size()), 0) << net.last_error();
  ASSERT_EQ(net.load_model(weights.data(), weights.size()), 0) << net.last_error();

  constexpr int kInputs = 64;
  std::vector<std::vector<float>> inputs;
  for (int i = 0; i < kInputs; ++i) inputs.push_back(test::randomFloats(rng, 8, -1.f, 1.f));
  auto run = [&](int i) {
    Extractor ex = net.create_extractor();
    ex.set_num_threads(1);
    ex.input(0, Mat(8, inputs[size_t(i)].data()));
    Mat out;
    ex.extract(6, out);
    return std::vector<float>(out.ptr(), out.ptr() + out.w());
  };
  std::vector<std::vector<float>> expected;
  for (int i = 0; i < kInputs; ++i) expected.push_back(run(i));

  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < kInputs; ++i) mismatches[size_t(t)] += run(i) != expected[size_t(i)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);

  // Nets loaded at the same time from the same memory share their repacked weights.
  threads.clear();
  std::fill(mismatches.begin(), mismatches.end(), 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        Net own;
        if (own.load_param(param.data(), param.size()) != 0 ||
            own.load_model(weights.data(), weights.size()) != 0) {
          ++mismatches[size_t(t)];
          continue;
        }
        Extractor ex = own.create_extractor();
        ex.input(0, Mat(8, inputs[size_t(round)].data()));
        Mat out;
        ex.extract(6, out);
        mismatches[size_t(t)] += std::vector<float>(out.ptr(), out.ptr() + out.w()) != expected[size_t(round)];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
}  // namespace kinolyt::nn
