// Input: marks a blob that the caller fills with Extractor::input. Parameters: 0 w (the width the
// blob must have; 0 = any), 1 h and 2 c (only 0 or 1: blobs are one-dimensional).
#pragma once

#include "platform/nn/layer.h"

namespace kinolyt::nn {

class Input : public Layer {
 public:
  const char* type_name() const override { return "Input"; }
  bool accepts(int bottom_count, int top_count) const override;
  bool load_param(const ParamDict& params, std::string& error) override;
  bool infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                    std::string& error) const override;
  // Never run: an input blob without data is reported by the extractor.
  bool forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
               std::string& error) const override;

 private:
  int w_ = 0;
};

}  // namespace kinolyt::nn
