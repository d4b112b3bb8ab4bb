#include "platform/nn/relu.h"

namespace kinolyt::nn {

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
  top_widths[0] = bottom_widths[0];
  return true;
}

bool ReLU::forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
                   std::string& error) const {
  const Mat& bottom = *bottoms[0];
  const int w = bottom.w();
  const float* x = bottom.ptr();
  Mat& top = *tops[0];
  prepare_top(bottom, top, w);
  float* y = top.ptr();  // may be x itself (in place)
  if (slope_ == 0.f) {
    for (int i = 0; i < w; ++i) y[i] = x[i] < 0.f ? 0.f : x[i];
  } else {
    for (int i = 0; i < w; ++i) y[i] = x[i] < 0.f ? x[i] * slope_ : x[i];
  }
  return true;
}

}  // namespace kinolyt::nn
