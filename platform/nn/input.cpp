/*
 * Declares graph entries whose blobs the caller fills. load_param accepts only one-dimensional
 * shapes, infer_widths publishes the required width or kUnknownWidth, and forward only reports
 * that no data was given.
 */
#include "platform/nn/input.h"

namespace kinolyt::nn {

bool Input::accepts(int bottom_count, int top_count) const {
  return bottom_count == 0 && top_count == 1;
}

bool Input::load_param(const ParamDict& params, std::string& error) {
  if (int id = params.first_unexpected({0, 1, 2}); id >= 0) {
    error = "unsupported parameter " + std::to_string(id);
    return false;
  }
  w_ = params.get_int(0, 0);
  int h = params.get_int(1, 0);
  int c = params.get_int(2, 0);
  if (w_ < 0 || w_ > kMaxBlobWidth) {
    error = "w " + std::to_string(w_) + " is out of range";
    return false;
  }
  // h and c may each be only 0 or 1, so a shape such as h 2 is refused however large w is.
  if (h < 0 || h > 1 || c < 0 || c > 1) {
    error = "only one-dimensional inputs are supported";
    return false;
  }
  return true;
}

bool Input::infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                         std::string& error) const {
  // A w of 0 means any width and is passed on as kUnknownWidth, for a later layer to fix.
  top_widths[0] = w_ > 0 ? w_ : kUnknownWidth;
  return true;
}

bool Input::forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
                    std::string& error) const {
  // The extractor reports a missing input before it would call this.
  error = "input was not given";
  return false;
}

}  // namespace kinolyt::nn
