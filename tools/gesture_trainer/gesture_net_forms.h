// The trained gesture network's values and their two binary forms: the parameter form (magic
// 7767517, 49 layers, 53 blobs) and the weight form of the inference engine.
//
// Topology: Input [0] (18 features); thirteen blocks of a fully connected layer without bias,
// batch normalisation (no epsilon parameter) and ReLU with widths 18-16-32-64-128 | 128-256-256-
// 128 | 64-32-32-16-16; the outputs of the first four blocks are split off and added back after
// blocks 8, 9, 11 and 13 (128, 64, 32, 16); a fully connected output layer with bias, 16 -> 17,
// gives the raw class scores in blob 52.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace kinolyt::gesture {

constexpr int kBlockCount = 13;
constexpr int kClassCount = 17;
constexpr int kNetInputWidth = 18;
constexpr std::array<std::array<int, 2>, kBlockCount> kBlockWidths = {{
    {18, 16}, {16, 32}, {32, 64}, {64, 128},      // encoder e1..e4
    {128, 128}, {128, 256}, {256, 256}, {256, 128},  // middle m1..m4
    {128, 64}, {64, 32}, {32, 32}, {32, 16}, {16, 16},  // decoder d1..d5
}};
// The block whose output is added to this block's output, or -1.
constexpr std::array<int, kBlockCount> kSkipFrom = {-1, -1, -1, -1, -1, -1, -1, 3, 2, -1, 1, -1, 0};

constexpr size_t kParamBytes = 1688;
constexpr size_t kWeightBytes = 702012;

struct GestureNetValues {
  struct Block {
    std::vector<float> weights;  // out x in, row per output
    std::vector<float> slope, mean, variance, bias;
  };
  std::array<Block, kBlockCount> blocks;
  std::vector<float> output_weights;  // 17 x 16
  std::vector<float> output_bias;     // 17
};

std::vector<unsigned char> writeParamForm();
std::vector<unsigned char> writeWeightForm(const GestureNetValues& values);

// The network in double precision, batch normalisation as b * x + a with eps 0: the plain
// reference for the trainer's own check.
void forwardReference(const GestureNetValues& values, const double input[kNetInputWidth],
                      double scores[kClassCount]);

}  // namespace kinolyt::gesture
