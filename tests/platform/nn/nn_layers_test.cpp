// Each layer type against a plain double-precision reference on seeded random input: a one-layer
// network is written in both forms, loaded and run.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/nn/inner_product_kernel.h"
#include "platform/nn/net.h"
#include "tests/platform/nn/nn_forms.h"

namespace kinolyt::nn {
namespace {

using test::ParamWriter;
using test::WeightWriter;

struct LoadedNet {
  std::vector<unsigned char> param;
  std::vector<unsigned char> weights;  // used in place: lives as long as the net
  Net net;
};

std::unique_ptr<LoadedNet> load(const ParamWriter& param, const WeightWriter& weights) {
  auto loaded = std::make_unique<LoadedNet>();
  loaded->param = param.bytes();
  loaded->weights = weights.bytes();
  EXPECT_EQ(loaded->net.load_param(loaded->param.data(), loaded->param.size()), 0)
      << loaded->net.last_error();
  EXPECT_EQ(loaded->net.load_model(loaded->weights.data(), loaded->weights.size()), 0)
      << loaded->net.last_error();
  return loaded;
}

std::vector<float> run(const Net& net, std::vector<std::vector<float>> inputs, int output) {
  Extractor ex = net.create_extractor();
  ex.set_num_threads(1);
  ex.set_light_mode(true);
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(ex.input(int(i), Mat(int(inputs[i].size()), inputs[i].data())), 0)
        << ex.last_error();
  }
  Mat out;
  EXPECT_EQ(ex.extract(output, out), 0) << ex.last_error();
  return std::vector<float>(out.ptr(), out.ptr() + out.w());
}

TEST(InnerProductLayer, MatchesPlainReference) {
  struct Case {
    int in, out;
    bool bias;
  };
  // Widths around the vector length of eight and rows around the group of four.
  const Case cases[] = {{1, 1, false}, {3, 5, true},   {8, 4, false},  {9, 7, true},
                        {17, 3, true}, {18, 16, false}, {33, 9, true},  {16, 17, true},
                        {256, 128, false}, {128, 256, true}};
  std::mt19937 rng(20240611);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in << " -> " << c.out << (c.bias ? " with bias" : ""));
    auto w = test::randomFloats(rng, size_t(c.in) * c.out, -1.f, 1.f);
    auto b = test::randomFloats(rng, size_t(c.out), -1.f, 1.f);
    auto x = test::randomFloats(rng, size_t(c.in), -2.f, 2.f);
    for (size_t k = 1; k < x.size(); k += 3) x[k] = 0.f;  // zero inputs are skipped
    ParamWriter param(2, 2);
    param.layer(test::kInputType, {}, {0}, {{0, c.in}})
        .layer(test::kInnerProductType, {0}, {1},
               {{0, c.out}, {1, c.bias ? 1 : 0}, {2, c.in * c.out}});
    WeightWriter weights;
    weights.tag(0).floats(w);
    if (c.bias) weights.floats(b);
    auto loaded = load(param, weights);
    std::vector<float> y = run(loaded->net, {x}, 1);
    ASSERT_EQ(y.size(), size_t(c.out));
    for (int o = 0; o < c.out; ++o) {
      double ref = c.bias ? b[size_t(o)] : 0.0;
      double magnitude = std::fabs(ref);
      for (int k = 0; k < c.in; ++k) {
        double term = double(w[size_t(o) * c.in + k]) * x[size_t(k)];
        ref += term;
        magnitude += std::fabs(term);
      }
      EXPECT_NEAR(y[size_t(o)], ref, 1e-6 * magnitude + 1e-7) << "output " << o;
    }
  }
}

TEST(InnerProductLayer, FastAndPlainKernelsAgreeWithReferenceOnEveryShape) {
  // Input-major weights; inputs dense, half zero (as after a ReLU) and all zero.
  std::mt19937 rng(7);
  for (int zeros : {0, 1, 2}) {
    for (int in = 1; in <= 40; ++in) {
      for (int out : {1, 3, 7, 8, 9, 16, 17, 24, 31, 40, 64, 72, 100, 129}) {
        auto wt = test::randomFloats(rng, size_t(in) * out, -1.f, 1.f);
        auto b = test::randomFloats(rng, size_t(out), -1.f, 1.f);
        auto x = test::randomFloats(rng, size_t(in), -1.f, 1.f);
        for (int k = 0; k < in; ++k) {
          if (zeros == 2 || (zeros == 1 && x[size_t(k)] < 0.f)) x[size_t(k)] = 0.f;
        }
        std::vector<float> fast(static_cast<size_t>(out)), plain(static_cast<size_t>(out));
        const float* bias = out % 2 == 0 ? b.data() : nullptr;
        inner_product_forward(wt.data(), bias, x.data(), fast.data(), out, in);
        inner_product_forward_generic(wt.data(), bias, x.data(), plain.data(), out, in);
        for (int o = 0; o < out; ++o) {
          double ref = bias != nullptr ? bias[o] : 0.0;
          for (int k = 0; k < in; ++k) ref += double(wt[size_t(k) * out + o]) * x[size_t(k)];
          ASSERT_NEAR(fast[size_t(o)], ref, 1e-5) << in << "x" << out << " output " << o;
          ASSERT_NEAR(plain[size_t(o)], ref, 1e-5) << in << "x" << out << " output " << o;
        }
      }
    }
  }
}

TEST(BatchNormLayer, MatchesPlainReference) {
  struct Case {
    int channels;
    float eps;  // 0: the parameter is not written
  };
  const Case cases[] = {{1, 0.f}, {7, 0.f}, {16, 1e-3f}, {100, 1e-5f}};
  std::mt19937 rng(99);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, eps " << c.eps);
    size_t n = size_t(c.channels);
    auto slope = test::randomFloats(rng, n, -2.f, 2.f);
    auto mean = test::randomFloats(rng, n, -1.f, 1.f);
    auto var = test::randomFloats(rng, n, 0.05f, 3.f);
    auto bias = test::randomFloats(rng, n, -1.f, 1.f);
    auto x = test::randomFloats(rng, n, -3.f, 3.f);
    std::vector<std::pair<int32_t, int32_t>> params{{0, c.channels}};
    if (c.eps != 0.f) params.push_back({1, test::floatBits(c.eps)});
    ParamWriter param(2, 2);
    param.layer(test::kInputType, {}, {0}).layer(test::kBatchNormType, {0}, {1}, params);
    WeightWriter weights;
    weights.floats(slope).floats(mean).floats(var).floats(bias);
    auto loaded = load(param, weights);
    std::vector<float> y = run(loaded->net, {x}, 1);
    ASSERT_EQ(y.size(), n);
    for (size_t i = 0; i < n; ++i) {
      double ref = (double(x[i]) - mean[i]) / std::sqrt(double(var[i]) + c.eps) * slope[i] + bias[i];
      EXPECT_NEAR(y[i], ref, 1e-5 * (1 + std::fabs(ref))) << "channel " << i;
    }
  }
}

TEST(ReLULayer, MatchesPlainReference) {
  std::mt19937 rng(5);
  for (float slope : {0.f, 0.25f}) {
    SCOPED_TRACE(slope);
    auto x = test::randomFloats(rng, 50, -4.f, 4.f);
    x[0] = 0.f;
    x[1] = -0.f;
    std::vector<std::pair<int32_t, int32_t>> params;
    if (slope != 0.f) params.push_back({0, test::floatBits(slope)});
    ParamWriter param(2, 2);
    param.layer(test::kInputType, {}, {0}).layer(test::kReLUType, {0}, {1}, params);
    auto loaded = load(param, WeightWriter());
    std::vector<float> y = run(loaded->net, {x}, 1);
    ASSERT_EQ(y.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i) {
      double ref = x[i] >= 0 ? double(x[i]) : double(x[i]) * slope;
      EXPECT_NEAR(y[i], ref, 1e-7) << "element " << i;
    }
  }
}

TEST(SplitLayer, EveryTopCarriesTheBottom) {
  std::mt19937 rng(3);
  auto x = test::randomFloats(rng, 13, -1.f, 1.f);
  ParamWriter param(2, 4);
  param.layer(test::kInputType, {}, {0}).layer(test::kSplitType, {0}, {1, 2, 3});
  auto loaded = load(param, WeightWriter());
  for (int top = 1; top <= 3; ++top) EXPECT_EQ(run(loaded->net, {x}, top), x) << "top " << top;
}

TEST(BinaryOpLayer, AdditionMatchesPlainReference) {
  std::mt19937 rng(11);
  for (int w : {1, 5, 64}) {
    auto a = test::randomFloats(rng, size_t(w), -5.f, 5.f);
    auto b = test::randomFloats(rng, size_t(w), -5.f, 5.f);
    // Operation 0 written explicitly, and left to its default.
    for (bool explicit_op : {true, false}) {
      std::vector<std::pair<int32_t, int32_t>> params;
      if (explicit_op) params.push_back({0, 0});
      ParamWriter param(3, 3);
      param.layer(test::kInputType, {}, {0})
          .layer(test::kInputType, {}, {1})
          .layer(test::kBinaryOpType, {0, 1}, {2}, params);
      auto loaded = load(param, WeightWriter());
      std::vector<float> y = run(loaded->net, {a, b}, 2);
      ASSERT_EQ(y.size(), size_t(w));
      for (size_t i = 0; i < y.size(); ++i) {
        EXPECT_EQ(y[i], static_cast<float>(double(a[i]) + b[i])) << "element " << i;
      }
    }
  }
}

}  // namespace
}  // namespace kinolyt::nn
