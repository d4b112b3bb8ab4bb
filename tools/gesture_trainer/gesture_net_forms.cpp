/*
 * Serialises the gesture network in two binary forms and also runs it in double precision. Words
 * collects 32-bit words, storing floats by their bit pattern, and returns them as bytes in host
 * byte order. writeParamForm lays out the layer graph and numbers each blob in the order it is
 * first produced. writeWeightForm writes each block's arrays as fully connected weights, slope,
 * mean, variance and bias, then the output layer. forwardReference computes the same graph
 * straight from GestureNetValues. Both writers throw std::logic_error when the byte count differs
 * from kParamBytes or kWeightBytes, which also catches value vectors of the wrong length.
 */
#include "tools/gesture_trainer/gesture_net_forms.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace kinolyt::gesture {
namespace {

// Layer type codes, written as the first word of each layer record.
constexpr int32_t kBatchNorm = 2, kInnerProduct = 15, kInput = 16, kReLU = 26, kSplit = 33,
                  kBinaryOp = 40;

class Words {
 public:
  void put(int32_t v) { words_.push_back(v); }
  void put(float f) {
    int32_t v;
    std::memcpy(&v, &f, 4);
    words_.push_back(v);
  }
  void put(const std::vector<float>& values) {
    for (float f : values) put(f);
  }
  // A record is the type, the bottom count, the top count, the bottom and top blob indices, the
  // parameter words and the closing word -233. A layer therefore takes 4 + bottoms + tops + params
  // words; the input layer, for example, takes 5.
  void layer(int32_t type, std::vector<int32_t> bottoms, std::vector<int32_t> tops,
             std::vector<int32_t> params) {
    put(type);
    put(static_cast<int32_t>(bottoms.size()));
    put(static_cast<int32_t>(tops.size()));
    for (int32_t b : bottoms) put(b);
    for (int32_t t : tops) put(t);
    for (int32_t p : params) put(p);
    put(int32_t{-233});
  }
  std::vector<unsigned char> bytes() const {
    std::vector<unsigned char> out(words_.size() * 4);
    std::memcpy(out.data(), words_.data(), out.size());
    return out;
  }

 private:
  std::vector<int32_t> words_;
};

}  // namespace

std::vector<unsigned char> writeParamForm() {
  Words w;
  // Header words: the magic number, 49 layers and 53 blobs. The blob count is checked at the end,
  // and the layer count only through the byte size.
  w.put(int32_t{7767517});
  w.put(int32_t{49});
  w.put(int32_t{53});
  int next = 0;
  const int input = next++;
  w.layer(kInput, {}, {input}, {});
  int current = input;
  int kept[kBlockCount];
  for (int i = 0; i < kBlockCount; ++i) {
    const int in = kBlockWidths[size_t(i)][0], out = kBlockWidths[size_t(i)][1];
    // Blob numbering: the input is blob 0, so block 0 produces 1, 2 and 3 and splits 3 into 4
    // (kept) and 5, and block 1 then starts from 5.
    const int fc = next++, bn = next++, relu = next++;
    // The fourth parameter word is 0 here and 1 on the output layer, the one layer given a bias.
    // in * out is the weight count, e.g. 18 * 16 = 288 for block 0.
    w.layer(kInnerProduct, {current}, {fc}, {0, out, 1, 0, 2, in * out});
    w.layer(kBatchNorm, {fc}, {bn}, {0, out});
    w.layer(kReLU, {bn}, {relu}, {});
    current = relu;
    if (i < 4) {  // the encoder's outputs are kept for the additions
      kept[i] = next++;
      const int pass = next++;
      // The ReLU output is copied to two blobs, so the kept copy can feed a later addition while
      // the other continues the chain.
      w.layer(kSplit, {relu}, {kept[i], pass}, {});
      current = pass;
    }
    // Only blocks 7, 8, 10 and 12 have a skip, and they all come after the four split blocks, so
    // kept[] is filled before it is read.
    if (kSkipFrom[size_t(i)] >= 0) {
      const int sum = next++;
      // Adds this block's ReLU output to the kept output of an earlier block of the same width,
      // e.g. block 7 (128) with block 3 (128).
      w.layer(kBinaryOp, {relu, kept[kSkipFrom[size_t(i)]]}, {sum}, {0, 0});
      current = sum;
    }
  }
  const int scores = next++;
  w.layer(kInnerProduct, {current}, {scores}, {0, kClassCount, 1, 1, 2, 16 * kClassCount});
  // 1 input, 3 blobs for each of 13 blocks, 2 for each of 4 splits, 4 sums and the scores: 1 + 39
  // + 8 + 4 + 1 = 53.
  if (next != 53) throw std::logic_error("the gesture network must have 53 blobs");
  std::vector<unsigned char> bytes = w.bytes();
  // 422 words: 3 header words, 5 for the input, 12 for each of 14 fully connected layers, 8 per
  // batch norm, 6 per ReLU, 7 per split and 9 per addition.
  if (bytes.size() != kParamBytes) throw std::logic_error("parameter form has the wrong size");
  return bytes;
}

std::vector<unsigned char> writeWeightForm(const GestureNetValues& values) {
  Words w;
  for (int i = 0; i < kBlockCount; ++i) {
    const auto& block = values.blocks[size_t(i)];
    w.put(int32_t{0});  // plain float32
    w.put(block.weights);
    w.put(block.slope);
    w.put(block.mean);
    w.put(block.variance);
    w.put(block.bias);
  }
  w.put(int32_t{0});
  w.put(values.output_weights);
  w.put(values.output_bias);
  std::vector<unsigned char> bytes = w.bytes();
  // A block takes 1 + in*out + 4*out words, 175213 over all blocks. The output layer takes 1 + 272
  // + 17 = 290, giving 175503 words or 702012 bytes.
  if (bytes.size() != kWeightBytes) throw std::logic_error("weight form has the wrong size");
  return bytes;
}

void forwardReference(const GestureNetValues& values, const double input[kNetInputWidth],
                      double scores[kClassCount]) {
  std::vector<double> x(input, input + kNetInputWidth);
  std::vector<double> outputs[kBlockCount];
  for (int i = 0; i < kBlockCount; ++i) {
    const auto& block = values.blocks[size_t(i)];
    const int in = kBlockWidths[size_t(i)][0], out = kBlockWidths[size_t(i)][1];
    std::vector<double> y(static_cast<size_t>(out));
    for (int o = 0; o < out; ++o) {
      double z = 0;
      for (int k = 0; k < in; ++k) z += double(block.weights[size_t(o * in + k)]) * x[size_t(k)];
      // Batch norm is folded to b * z + a, with b = slope / sd and a = bias - slope * mean / sd,
      // so each variance must be positive. Example: slope 2, variance 4, mean 1 and bias 0.5 give
      // b = 1 and a = -0.5, so z = 3 becomes 2.5.
      double sd = std::sqrt(double(block.variance[size_t(o)]));
      double b = block.slope[size_t(o)] / sd;
      double a = block.bias[size_t(o)] - block.slope[size_t(o)] * double(block.mean[size_t(o)]) / sd;
      y[size_t(o)] = std::max(b * z + a, 0.0);
    }
    // The skip is added after the ReLU, as in the parameter form. outputs[] keeps every block's
    // result for the later block that kSkipFrom names.
    if (kSkipFrom[size_t(i)] >= 0) {
      const auto& skip = outputs[kSkipFrom[size_t(i)]];
      for (int o = 0; o < out; ++o) y[size_t(o)] += skip[size_t(o)];
    }
    outputs[i] = y;
    x = y;
  }
  // The last block is 16 wide. Each score is the output bias plus row c of the 17 x 16 weights
  // dotted with that block's result, with no activation.
  for (int c = 0; c < kClassCount; ++c) {
    double s = values.output_bias[size_t(c)];
    for (int k = 0; k < 16; ++k) s += double(values.output_weights[size_t(c * 16 + k)]) * x[size_t(k)];
    scores[c] = s;
  }
}

}  // namespace kinolyt::gesture
