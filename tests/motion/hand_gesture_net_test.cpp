// The compiled-in gesture network: its two arrays have the sizes and the topology of the design,
// and the engine's output equals a plain double-precision forward pass of the same weights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "platform/nn/net.h"
#include "sdk/motion/hand_gesture_classifier.h"
#include "sdk/motion/hand_gesture_net.h"
#include "sdk/motion/hand_gesture_net_data.h"
#include "tools/gesture_poses/gesture_poses.h"

namespace kinolyt {
namespace {

// A plain reading of the parameter form: one entry per layer.
struct PlainLayer {
  // Layer type code as stored in the parameter words; plainForward handles 16, 15, 2, 26, 33 and
  // 40 and fails on any other.
  int type;
  std::vector<int> bottoms, tops;
  // Parameter (id, value) pairs in stored order. param returns the first value for an id, and 0
  // when the id is absent.
  std::vector<std::pair<int, int>> params;
  int param(int id) const {
    for (auto [i, v] : params) {
      if (i == id) return v;
    }
    return 0;
  }
};

// Reinterprets the bytes as native-endian int32 words; trailing bytes past a multiple of four are
// dropped.
std::vector<int32_t> words(std::span<const unsigned char> bytes) {
  std::vector<int32_t> out(bytes.size() / 4);
  std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// Word 1 is the layer count, and reading starts at word 3. Each layer is stored as its type, its
// bottom count and top count, the bottom and top ids, then (id, value) pairs closed by -233.
// Ending exactly at the last word shows that no words are left over.
std::vector<PlainLayer> readLayers() {
  std::vector<int32_t> w = words(handGestureParamData());
  std::vector<PlainLayer> layers;
  size_t at = 3;
  for (int i = 0; i < w[1]; ++i) {
    PlainLayer l;
    l.type = w[at++];
    int nb = w[at++], nt = w[at++];
    for (int k = 0; k < nb; ++k) l.bottoms.push_back(w[at++]);
    for (int k = 0; k < nt; ++k) l.tops.push_back(w[at++]);
    while (w[at] != -233) {
      l.params.push_back({w[at], w[at + 1]});
      at += 2;
    }
    ++at;
    layers.push_back(l);
  }
  EXPECT_EQ(at, w.size());
  return layers;
}

// Double-precision forward pass that reads the weights straight from the weight form.
std::vector<double> plainForward(const std::vector<PlainLayer>& layers, const float* input) {
  // Weights are float32 values in the same 4-byte words. at walks them in layer order, so each
  // layer must consume exactly its own weights, and the final check that at reaches the end
  // catches a miscounted layer.
  std::vector<int32_t> w = words(handGestureWeightData());
  auto f = [&](size_t i) {
    float v;
    std::memcpy(&v, &w[i], 4);
    return double(v);
  };
  size_t at = 0;
  // One vector per blob, 53 as the parameter header states; blob 52 holds the 17 class scores.
  std::vector<std::vector<double>> blobs(53);
  for (const PlainLayer& l : layers) {
    std::vector<double>* out = &blobs[size_t(l.tops[0])];
    // The input layer has no bottom, so x then refers to its own output, which case 16 never
    // reads.
    const std::vector<double>& x = l.bottoms.empty() ? *out : blobs[size_t(l.bottoms[0])];
    switch (l.type) {
      case 16: out->assign(input, input + 18); break;
      // Fully connected: a leading 0 word, then n × in weights stored by output row, then n biases
      // when param 1 is 1. in comes from the weight count: the first block has n = 16 and param 2
      // = 288, so in = 18.
      case 15: {
        EXPECT_EQ(w[at], 0);
        ++at;
        const int n = l.param(0), in = l.param(2) / n;
        const size_t bias = at + size_t(n) * in;
        out->assign(size_t(n), 0.0);
        for (int o = 0; o < n; ++o) {
          for (int k = 0; k < in; ++k) (*out)[size_t(o)] += f(at + size_t(o) * in + k) * x[size_t(k)];
          if (l.param(1) == 1) (*out)[size_t(o)] += f(bias + size_t(o));
        }
        at = bias + (l.param(1) == 1 ? size_t(n) : 0);
        break;
      }
      // Batch normalisation reads four consecutive arrays of n values: slope, mean, variance and
      // bias.
      case 2: {
        const size_t n = size_t(l.param(0));
        out->resize(n);
        for (size_t c = 0; c < n; ++c) {
          double slope = f(at + c), mean = f(at + n + c), var = f(at + 2 * n + c), bias = f(at + 3 * n + c);
          (*out)[c] = slope * (x[c] - mean) / std::sqrt(var) + bias;
        }
        at += 4 * n;
        break;
      }
      case 26:
        *out = x;
        for (double& v : *out) v = std::max(v, 0.0);
        break;
      case 33:
        // Split: every top receives a copy of the single bottom.
        for (int t : l.tops) blobs[size_t(t)] = x;
        break;
      case 40: {
        // Elementwise sum of the two bottoms, which joins an earlier kept blob back in.
        const std::vector<double>& y = blobs[size_t(l.bottoms[1])];
        *out = x;
        for (size_t i = 0; i < out->size(); ++i) (*out)[i] += y[i];
        break;
      }
      default: ADD_FAILURE() << "unexpected layer type " << l.type;
    }
  }
  EXPECT_EQ(at, w.size());
  return blobs[52];
}

TEST(HandGestureNetData, ArraysHaveTheDesignedSizes) {
  EXPECT_EQ(handGestureParamData().size(), 1688u);
  EXPECT_EQ(handGestureWeightData().size(), 702012u);
  // The weight array must lie on a 4-byte boundary, since its words are read as int32 and float.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(handGestureWeightData().data()) % 4, 0u);
}

TEST(HandGestureNetData, ParametersDescribeTheDesignedTopology) {
  std::vector<int32_t> w = words(handGestureParamData());
  EXPECT_EQ(w[0], 7767517);
  EXPECT_EQ(w[1], 49);
  EXPECT_EQ(w[2], 53);
  // The design's table: per block its bottom blob, widths, the blob kept by a split and the blob
  // added after it.
  struct Block {
    int bottom, in, out, kept, added;  // -1: none
  };
  // Each block is a bias-free fully connected layer, batch normalisation and ReLU, writing blobs
  // bottom + 1, + 2 and + 3, then an optional split or add. The first block starts at blob 0,
  // writes 1, 2 and 3, and splits into 4 and 5, so the second starts at 5. Kept blobs 4, 9, 14 and
  // 19 come back as added 19, 14, 9 and 4. One input layer, 13 × 3 block layers, 4 splits, 4 adds
  // and the final layer make 49.
  const Block blocks[] = {{0, 18, 16, 4, -1},     {5, 16, 32, 9, -1},   {10, 32, 64, 14, -1},
                          {15, 64, 128, 19, -1},  {20, 128, 128, -1, -1}, {23, 128, 256, -1, -1},
                          {26, 256, 256, -1, -1}, {29, 256, 128, -1, 19}, {33, 128, 64, -1, 14},
                          {37, 64, 32, -1, -1},   {40, 32, 32, -1, 9},  {44, 32, 16, -1, -1},
                          {47, 16, 16, -1, 4}};
  std::vector<PlainLayer> expected;
  expected.push_back({16, {}, {0}, {}});
  for (const Block& b : blocks) {
    const int fc = b.bottom + 1;
    expected.push_back({15, {b.bottom}, {fc}, {{0, b.out}, {1, 0}, {2, b.in * b.out}}});
    expected.push_back({2, {fc}, {fc + 1}, {{0, b.out}}});
    expected.push_back({26, {fc + 1}, {fc + 2}, {}});
    if (b.kept >= 0) expected.push_back({33, {fc + 2}, {b.kept, b.kept + 1}, {}});
    if (b.added >= 0) expected.push_back({40, {fc + 2, b.added}, {fc + 3}, {{0, 0}}});
  }
  // The final layer maps the 16 values of blob 51 to 17 scores in blob 52, and it is the only
  // layer with a bias (param 1 = 1).
  expected.push_back({15, {51}, {52}, {{0, 17}, {1, 1}, {2, 16 * 17}}});
  std::vector<PlainLayer> layers = readLayers();
  ASSERT_EQ(layers.size(), expected.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    EXPECT_EQ(layers[i].type, expected[i].type) << "layer " << i;
    EXPECT_EQ(layers[i].bottoms, expected[i].bottoms) << "layer " << i;
    EXPECT_EQ(layers[i].tops, expected[i].tops) << "layer " << i;
    EXPECT_EQ(layers[i].params, expected[i].params) << "layer " << i;
  }

  // The engine must accept the same two arrays and report the counts and the input and output
  // widths read above.
  nn::Net net;
  ASSERT_EQ(net.load_param(handGestureParamData().data(), handGestureParamData().size()), 0)
      << net.last_error();
  ASSERT_EQ(net.load_model(handGestureWeightData().data(), handGestureWeightData().size()), 0)
      << net.last_error();
  EXPECT_EQ(net.layer_count(), 49);
  EXPECT_EQ(net.blob_count(), 53);
  EXPECT_EQ(net.blob_width(0), 18);
  EXPECT_EQ(net.blob_width(52), 17);
}

TEST(HandGestureNetData, EngineMatchesPlainDoubleForwardPass) {
  std::vector<PlainLayer> layers = readLayers();
  nn::Net net;
  ASSERT_EQ(net.load_param(handGestureParamData().data(), handGestureParamData().size()), 0);
  ASSERT_EQ(net.load_model(handGestureWeightData().data(), handGestureWeightData().size()), 0);
  // Feature vectors of real poses and uniformly random ones.
  std::vector<std::vector<float>> inputs;
  // A feature vector for each gesture at ten seeds, copied into float because the engine takes
  // float input.
  for (int g = 0; g < gesture::kGestureCount; ++g) {
    for (uint64_t seed = 0; seed < 10; ++seed) {
      gesture::HandPose pose = gesture::generateHandPose(g, (uint64_t{1} << 43) + seed,
                                                         gesture::HandSide::Right);
      MatFunc features = HandGestureClassifier::features(pose.rotations);
      std::vector<float> in(18);
      features.toDouble(in.data(), 18);
      inputs.push_back(in);
    }
  }
  std::mt19937 rng(2718);
  std::uniform_real_distribution<float> uniform(-1.f, 1.f);
  // Fifty uniform vectors in [-1, 1) reach inputs that the generated poses may not.
  for (int i = 0; i < 50; ++i) {
    std::vector<float> in(18);
    for (float& v : in) v = uniform(rng);
    inputs.push_back(in);
  }
  double worst = 0;
  for (std::vector<float>& in : inputs) {
    std::vector<double> expected = plainForward(layers, in.data());
    // A fresh single-threaded extractor for each input. Blob 52 is compared class by class within
    // 1e-4, and the worst difference is recorded.
    nn::Extractor ex = net.create_extractor();
    ex.set_num_threads(1);
    ex.set_light_mode(true);
    ASSERT_EQ(ex.input(0, nn::Mat(18, in.data())), 0);
    nn::Mat out;
    ASSERT_EQ(ex.extract(52, out), 0) << ex.last_error();
    ASSERT_EQ(out.w(), 17);
    for (int c = 0; c < 17; ++c) {
      worst = std::max(worst, std::fabs(out[size_t(c)] - expected[size_t(c)]));
      EXPECT_NEAR(out[size_t(c)], expected[size_t(c)], 1e-4) << "class " << c;
    }
  }
  RecordProperty("largest_difference", std::to_string(worst));
}

TEST(HandGestureNet, RunGivesTheSoftmaxOfTheScores) {
  std::vector<PlainLayer> layers = readLayers();
  HandGestureNet network;
  gesture::HandPose pose = gesture::generateHandPose(2, uint64_t{1} << 43, gesture::HandSide::Right);
  MatFunc features = HandGestureClassifier::features(pose.rotations);
  MatFunc p = network.run(features);
  ASSERT_EQ(p.rows(), 1);
  ASSERT_EQ(p.cols(), 17);
  std::vector<float> in(18);
  features.toDouble(in.data(), 18);
  std::vector<double> scores = plainForward(layers, in.data());
  // run must give e^s_c / Σ e^s over the 17 plain-pass scores, and those probabilities must sum to
  // 1 within 1e-12.
  double sum = 0;
  for (double s : scores) sum += std::exp(s);
  double total = 0;
  for (int c = 0; c < 17; ++c) {
    EXPECT_NEAR(p.at(c), std::exp(scores[size_t(c)]) / sum, 1e-4) << "class " << c;
    total += p.at(c);
  }
  EXPECT_NEAR(total, 1.0, 1e-12);
}

}  // namespace
}  // namespace kinolyt
