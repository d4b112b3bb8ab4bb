/*
 * Implements the BatchNorm layer. load_param reads the channel count and eps, then load_model
 * folds the four weight arrays into per-channel factors b_ and a_, so it depends on the count
 * load_param set. infer_widths checks and passes on the width. forward computes y = b * x + a over
 * the channels, in place when the top shares the bottom's buffer.
 */
#include "platform/nn/batch_norm.h"

#include <cmath>

namespace kinolyt::nn {
namespace {

// Separate in-place and out-of-place loops: with no possible overlap left, both vectorise.
void scale_shift(float* __restrict y, const float* __restrict b, const float* __restrict a, int n) {
  for (int i = 0; i < n; ++i) y[i] = b[i] * y[i] + a[i];
}

void scale_shift(const float* __restrict x, float* __restrict y, const float* __restrict b,
                 const float* __restrict a, int n) {
  for (int i = 0; i < n; ++i) y[i] = b[i] * x[i] + a[i];
}

}  // namespace

bool BatchNorm::accepts(int bottom_count, int top_count) const {
  return bottom_count == 1 && top_count == 1;
}

bool BatchNorm::load_param(const ParamDict& params, std::string& error) {
  if (int id = params.first_unexpected({0, 1}); id >= 0) {
    error = "unsupported parameter " + std::to_string(id);
    return false;
  }
  // A missing parameter 0 leaves 0 channels, which the range check below rejects, so the channel
  // count must be given.
  channels_ = params.get_int(0, 0);
  eps_ = params.get_float(1, 0.f);
  if (channels_ <= 0 || channels_ > kMaxBlobWidth) {
    error = "channels " + std::to_string(channels_) + " is out of range";
    return false;
  }
  return true;
}

bool BatchNorm::load_model(ByteReader& weights, std::string& error) {
  const float* slope;
  const float* mean;
  const float* var;
  const float* bias;
  const size_t n = static_cast<size_t>(channels_);
  // The arrays are taken in weight order: slope, mean, variance, bias.
  if (!weights.take_floats(n, slope) || !weights.take_floats(n, mean) ||
      !weights.take_floats(n, var) || !weights.take_floats(n, bias)) {
    // Each array holds one 4-byte float per channel, so four arrays need 16 bytes per channel: 8
    // channels need 128 bytes.
    error = "weights end early: four arrays of " + std::to_string(channels_) + " channels need " +
            std::to_string(n * 16) + " bytes";
    return false;
  }
  a_.resize(n);
  b_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    // Computed in double, then stored as float. For example, slope 2, mean 1, var 3 and eps 1 give
    // a square root of 2, so b = 1 and a = bias - 1.
    double sqrt_var = std::sqrt(static_cast<double>(var[i]) + eps_);
    b_[i] = static_cast<float>(slope[i] / sqrt_var);
    a_[i] = static_cast<float>(bias[i] - static_cast<double>(slope[i]) * mean[i] / sqrt_var);
  }
  return true;
}

bool BatchNorm::infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                             std::string& error) const {
  // An unknown bottom width is accepted; the top width is always the channel count.
  if (bottom_widths[0] != kUnknownWidth && bottom_widths[0] != channels_) {
    error = "has " + std::to_string(channels_) + " channels but its bottom has width " +
            std::to_string(bottom_widths[0]);
    return false;
  }
  top_widths[0] = channels_;
  return true;
}

bool BatchNorm::forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
                        std::string& error) const {
  const Mat& bottom = *bottoms[0];
  // Only load_model fills a_, so an empty a_ leaves no factors to apply.
  if (bottom.w() != channels_ || a_.empty()) {
    error = a_.empty() ? "has no weights"
                       : "has " + std::to_string(channels_) + " channels, got width " +
                             std::to_string(bottom.w());
    return false;
  }
  const float* x = bottom.ptr();  // read before the top may be created
  Mat& top = *tops[0];
  prepare_top(bottom, top, channels_);
  float* y = top.ptr();
  // Equal pointers mean the top reuses the bottom's buffer, and the restrict-qualified two-pointer
  // loop must not see aliased pointers, so the in-place overload runs.
  if (y == x) {
    scale_shift(y, b_.data(), a_.data(), channels_);
  } else {
    scale_shift(x, y, b_.data(), a_.data(), channels_);
  }
  return true;
}

}  // namespace kinolyt::nn
