/*
 * Fans one bottom out to any number of tops by assigning the same matrix to each, so every top
 * shares the bottom's data. It takes no parameters.
 */
#include "platform/nn/split.h"

namespace kinolyt::nn {

bool Split::accepts(int bottom_count, int top_count) const {
  return bottom_count == 1 && top_count >= 1;
}

bool Split::load_param(const ParamDict& params, std::string& error) {
  // An empty allowed list makes any present parameter an error.
  if (int id = params.first_unexpected({}); id >= 0) {
    error = "unsupported parameter " + std::to_string(id);
    return false;
  }
  return true;
}

bool Split::infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                         std::string& error) const {
  // Three tops of a width-64 bottom all get width 64.
  for (int& w : top_widths) w = bottom_widths[0];
  return true;
}

bool Split::forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
                    std::string& error) const {
  for (Mat* top : tops) *top = *bottoms[0];
  return true;
}

}  // namespace kinolyt::nn
