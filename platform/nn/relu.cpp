/*
 * Applies the leaky rectifier to each of a blob's w floats, writing in place when the top shares
 * the bottom's buffer. load_param rejects every parameter but 0, so slope_ is fixed at load and
 * forward only reads it.
 */
#include "platform/nn/relu.h"

namespace kinolyt::nn {
namespace {

// Separate in-place and out-of-place loops: with no possible overlap left, both vectorise.
void rectify(float* __restrict y, float slope, int n) {
  // A zero slope gets its own loop so negative inputs become exactly 0 rather than slope times x,
  // which would give -0.
  if (slope == 0.f) {
    for (int i = 0; i < n; ++i) y[i] = y[i] < 0.f ? 0.f : y[i];
  } else {
    for (int i = 0; i < n; ++i) y[i] = y[i] < 0.f ? y[i] * slope : y[i];
  }
}

void rectify(const float* __restrict x, float* __restrict y, float slope, int n) {
  if (slope == 0.f) {
    for (int i = 0; i < n; ++i) y[i] = x[i] < 0.f ? 0.f : x[i];
  } else {
    for (int i = 0; i < n; ++i) y[i] = x[i] < 0.f ? x[i] * slope : x[i];
  }
}

}  // namespace

bool ReLU::accepts(int bottom_count, int top_count) const {
  return bottom_count == 1 && top_count == 1;
}

bool ReLU::load_param(const ParamDict& params, std::string& error) {
  if (int id = params.first_unexpected({0}); id >= 0) {
    error = "unsupported parameter " + std::to_string(id);
    return false;
  }
  slope_ = params.get_float(0, 0.f);
  return true;
}

bool ReLU::infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                        std::string& error) const {
  // The width passes through unchanged: a width-128 bottom gives a width-128 top, and
  // kUnknownWidth stays unknown.
  top_widths[0] = bottom_widths[0];
  return true;
}

bool ReLU::forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
                   std::string& error) const {
  const Mat& bottom = *bottoms[0];
  const int w = bottom.w();
  const float* x = bottom.ptr();
  Mat& top = *tops[0];
  // Whether top ends up on bottom's buffer is left to prepare_top; the pointer comparison below
  // picks the matching loop.
  prepare_top(bottom, top, w);
  float* y = top.ptr();
  if (y == x) {
    rectify(y, slope_, w);
  } else {
    rectify(x, y, slope_, w);
  }
  return true;
}

}  // namespace kinolyt::nn
