// A hand-built network with every layer type, a residual addition and a split, written in both
// forms and checked against a plain double-precision forward pass; and the extractor's contract.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "platform/nn/net.h"
#include "tests/platform/nn/nn_forms.h"

namespace kinolyt::nn {
namespace {

using test::ParamWriter;
using test::WeightWriter;

// Input[0](6) -> FC 6x8 [1] -> BN [2] -> ReLU [3] -> Split [4], [5]
//   [5] -> FC 8x8 [6] -> ReLU [7];  [7] + [4] -> [8];  [8] -> FC 8x3 with bias [9]
class TinyNet : public testing::Test {
 protected:
  // A fixed seed keeps the weights the same on every run. The order of these calls fixes which
  // values each array gets.
  void SetUp() override {
    std::mt19937 rng(424242);
    w1 = test::randomFloats(rng, 6 * 8, -1.f, 1.f);
    slope = test::randomFloats(rng, 8, 0.5f, 1.5f);
    mean = test::randomFloats(rng, 8, -0.5f, 0.5f);
    var = test::randomFloats(rng, 8, 0.5f, 2.f);
    beta = test::randomFloats(rng, 8, -0.5f, 0.5f);
    w2 = test::randomFloats(rng, 8 * 8, -1.f, 1.f);
    w3 = test::randomFloats(rng, 8 * 3, -1.f, 1.f);
    b3 = test::randomFloats(rng, 3, -1.f, 1.f);
    // Header of 9 layers and 10 blobs. Split gives blob 3 two tops, and the BinaryOp's param {0,
    // 0} asks for addition.
    ParamWriter p(9, 10);
    p.layer(test::kInputType, {}, {0})
        .layer(test::kInnerProductType, {0}, {1}, {{0, 8}, {1, 0}, {2, 48}})
        .layer(test::kBatchNormType, {1}, {2}, {{0, 8}})
        .layer(test::kReLUType, {2}, {3})
        .layer(test::kSplitType, {3}, {4, 5})
        .layer(test::kInnerProductType, {5}, {6}, {{0, 8}, {1, 0}, {2, 64}})
        .layer(test::kReLUType, {6}, {7})
        .layer(test::kBinaryOpType, {7, 4}, {8}, {{0, 0}})
        .layer(test::kInnerProductType, {8}, {9}, {{0, 3}, {1, 1}, {2, 24}});
    param = p.bytes();
    WeightWriter w;
    // The weights follow layer order: FC1's tag and 48 floats, then the BN's slope, mean, var and
    // bias with no tag. ReLU, Split and BinaryOp take nothing, then come FC2's tag and 64 floats
    // and FC3's tag, 24 floats and 3 biases.
    w.tag(0).floats(w1).floats(slope).floats(mean).floats(var).floats(beta);
    w.tag(0).floats(w2).tag(0).floats(w3).floats(b3);
    weights = w.bytes();
    // Asserting in SetUp stops the test body from running against a net that is not loaded.
    ASSERT_EQ(net.load_param(param.data(), param.size()), 0) << net.last_error();
    ASSERT_EQ(net.load_model(weights.data(), weights.size()), 0) << net.last_error();
  }

  // The weights are row-major, one row of x.size() values per output. Output o is the dot product
  // of row o with x, plus b[o] when a bias vector is given.
  static std::vector<double> fc(const std::vector<float>& w, const std::vector<double>& x,
                                int out, const std::vector<float>* b = nullptr) {
    std::vector<double> y(size_t(out), 0.0);
    for (int o = 0; o < out; ++o) {
      for (size_t k = 0; k < x.size(); ++k) y[size_t(o)] += double(w[o * x.size() + k]) * x[k];
      if (b != nullptr) y[size_t(o)] += (*b)[size_t(o)];
    }
    return y;
  }

  // Blobs 3 and 9 of the plain forward pass.
  std::pair<std::vector<double>, std::vector<double>> reference(const std::vector<float>& in) {
    // Everything runs in double precision, so the net's float results are checked against a more
    // exact value.
    std::vector<double> x(in.begin(), in.end());
    std::vector<double> h = fc(w1, x, 8);
    for (size_t i = 0; i < 8; ++i) {
      // The BN is applied as (h - mean) / sqrt(var) * slope + beta, with no epsilon, then ReLU
      // gives blob 3.
      h[i] = (h[i] - mean[i]) / std::sqrt(double(var[i])) * slope[i] + beta[i];
      h[i] = std::max(h[i], 0.0);
    }
    std::vector<double> g = fc(w2, h, 8);
    // ReLU of FC2 gives blob 7. Adding h, which is blob 4 (the Split copy of blob 3), gives blob
    // 8.
    for (size_t i = 0; i < 8; ++i) g[i] = std::max(g[i], 0.0) + h[i];
    return {h, fc(w3, g, 3, &b3)};
  }

  // SetUp fills these fields, and reference() reads them to rebuild the same network by hand.
  std::vector<float> w1, slope, mean, var, beta, w2, w3, b3;
  std::vector<unsigned char> param, weights;
  Net net;
};

TEST_F(TinyNet, DescribesItsTopology) {
  EXPECT_EQ(net.layer_count(), 9);
  EXPECT_EQ(net.blob_count(), 10);
  EXPECT_EQ(net.blob_width(0), 6);  // fixed by the first fully connected layer
  EXPECT_EQ(net.blob_width(9), 3);
  // Layer indices run from 0 to 8, so index 9 must return null rather than fail.
  ASSERT_NE(net.layer(7), nullptr);
  EXPECT_STREQ(net.layer(7)->layer->type_name(), "BinaryOp");
  EXPECT_EQ(net.layer(7)->bottoms, (std::vector<int>{7, 4}));
  EXPECT_EQ(net.layer(9), nullptr);
}

TEST_F(TinyNet, MatchesPlainForwardPassInBothModes) {
  std::mt19937 rng(1);
  for (int trial = 0; trial < 20; ++trial) {
    std::vector<float> in = test::randomFloats(rng, 6, -2.f, 2.f);
    const std::vector<float> original = in;
    auto [hidden, expected] = reference(in);
    // Both light and non-light modes must give the same results for every input.
    for (bool light : {true, false}) {
      Extractor ex = net.create_extractor();
      ex.set_num_threads(1);
      ex.set_light_mode(light);
      ASSERT_EQ(ex.input(0, Mat(6, in.data())), 0) << ex.last_error();
      Mat out;
      ASSERT_EQ(ex.extract(9, out), 0) << ex.last_error();
      ASSERT_EQ(out.w(), 3);
      // The 1e-5 tolerance covers float accumulation against the double reference.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[size_t(i)], expected[size_t(i)], 1e-5);
      // An intermediate blob after the output: kept, or computed again from the kept input.
      Mat mid;
      ASSERT_EQ(ex.extract(3, mid), 0) << ex.last_error();
      ASSERT_EQ(mid.w(), 8);
      for (int i = 0; i < 8; ++i) EXPECT_NEAR(mid[size_t(i)], hidden[size_t(i)], 1e-5);
      // The wrapped input buffer is read, never written.
      EXPECT_EQ(in, original);
    }
  }
}

// The extractor is made before clear(). It must still produce the reference output afterwards, so
// it needs the loaded layers to stay alive past the net's own reset.
TEST_F(TinyNet, ExtractorOutlivesClearedNet) {
  std::vector<float> in{0.5f, -1.f, 0.25f, 2.f, -0.75f, 1.f};
  auto expected = reference(in).second;
  Extractor ex = net.create_extractor();
  net.clear();
  ASSERT_EQ(ex.input(0, Mat(6, in.data())), 0);
  Mat out;
  ASSERT_EQ(ex.extract(9, out), 0) << ex.last_error();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(out[size_t(i)], expected[size_t(i)], 1e-5);
}

TEST_F(TinyNet, ExtractorRefusesBadRequests) {
  std::vector<float> six(6, 1.f), five(5, 1.f);
  std::vector<double> doubles(6, 1.0);
  Mat out;
  {
    Extractor ex = net.create_extractor();
    EXPECT_EQ(ex.extract(9, out), -1);
    EXPECT_EQ(ex.last_error(), "input blob 0 was not given");
    EXPECT_TRUE(out.empty());
  }
  struct Case {
    int blob;
    Mat in;
    const char* error;
  };
  const Case inputs[] = {
      {0, Mat(5, five.data()), "blob 0 takes width 6, the input has width 5"},
      {0, Mat(), "the input for blob 0 is empty"},
      {0, Mat(6, doubles.data(), 8), "the input for blob 0 has element size 8; only 4 (float32) is supported"},
      {10, Mat(6, six.data()), "blob index 10 is out of range (blob count 10)"},
      {-1, Mat(6, six.data()), "blob index -1 is out of range (blob count 10)"},
  };
  // Each bad input gets a fresh extractor, so an earlier refusal cannot affect the next case.
  for (const Case& c : inputs) {
    Extractor ex = net.create_extractor();
    EXPECT_EQ(ex.input(c.blob, c.in), -1);
    EXPECT_EQ(ex.last_error(), c.error);
  }
  Extractor ex = net.create_extractor();
  ASSERT_EQ(ex.input(0, Mat(6, six.data())), 0);
  EXPECT_EQ(ex.extract(10, out), -1);
  EXPECT_EQ(ex.last_error(), "blob index 10 is out of range (blob count 10)");

  // An extractor from a net that never loaded refuses both input and extract.
  Net empty;
  Extractor none = empty.create_extractor();
  EXPECT_EQ(none.input(0, Mat(6, six.data())), -1);
  EXPECT_EQ(none.extract(0, out), -1);
  EXPECT_EQ(none.last_error(), "the net is not loaded");
}

// With light mode an element-wise layer may work in place; it must never do so on the caller's
// buffer or on a blob that another layer still reads.
TEST(Extractor, InPlaceNeverTouchesSharedData) {
  // [0] -> ReLU [1] -> Split [2], [3];  [2] -> ReLU [4];  [4] + [3] -> [5]
  ParamWriter p(5, 6);
  // ReLU param 0 is the negative slope, 0.5 here, written as raw float bits. No layer needs
  // weights, so load_param alone is enough.
  p.layer(test::kInputType, {}, {0})
      .layer(test::kReLUType, {0}, {1}, {{0, test::floatBits(0.5f)}})
      .layer(test::kSplitType, {1}, {2, 3})
      .layer(test::kReLUType, {2}, {4})
      .layer(test::kBinaryOpType, {4, 3}, {5});
  auto param = p.bytes();
  Net net;
  ASSERT_EQ(net.load_param(param.data(), param.size()), 0) << net.last_error();
  std::vector<float> in{-2.f, -1.f, 0.f, 1.f, 3.f};
  const std::vector<float> original = in;
  Extractor ex = net.create_extractor();
  ASSERT_EQ(ex.input(0, Mat(5, in.data())), 0);
  Mat out;
  ASSERT_EQ(ex.extract(5, out), 0) << ex.last_error();
  // leaky(x) then relu(leaky(x)) + leaky(x)
  const float expected[] = {-1.f, -0.5f, 0.f, 2.f, 6.f};
  // For example, -2 becomes -1 after the leaky ReLU; relu(-1) = 0, and 0 + -1 = -1. Likewise, 3
  // stays 3, and 3 + 3 = 6.
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(out[size_t(i)], expected[i]);
  EXPECT_EQ(in, original);
}

TEST(Mat, WrapsWithoutCopyAndSharesOwnedStorage) {
  float buffer[4] = {1, 2, 3, 4};
  Mat wrapped(4, buffer);
  EXPECT_EQ(wrapped.ptr(), buffer);
  EXPECT_FALSE(wrapped.unique());  // not ours to overwrite
  Mat owned(3);
  owned.fill(7.f);
  EXPECT_TRUE(owned.unique());
  {
    // A copy shares the storage, so neither handle is unique while both exist.
    Mat copy = owned;
    EXPECT_EQ(copy.ptr(), owned.ptr());
    EXPECT_FALSE(owned.unique());
  }
  // Once the copy goes out of scope, `owned` is again the sole holder.
  EXPECT_TRUE(owned.unique());
  // clone() makes its own storage even from a wrapped buffer, so it is unaffected by later writes
  // to `buffer`.
  Mat deep = wrapped.clone();
  EXPECT_NE(deep.ptr(), buffer);
  EXPECT_EQ(deep[3], 4.f);
  // A zero width and a null data pointer both yield an empty Mat.
  EXPECT_TRUE(Mat(0).empty());
  EXPECT_TRUE(Mat(5, nullptr).empty());
  EXPECT_EQ(Mat().dims(), 0);
  EXPECT_EQ(owned.dims(), 1);
}

}  // namespace
}  // namespace kinolyt::nn
