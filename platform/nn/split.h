// Split: every top shares the bottom's data (no copy). No parameters.
#pragma once

#include "platform/nn/layer.h"

namespace kinolyt::nn {

class Split : public Layer {
 public:
  const char* type_name() const override { return "Split"; }
  bool accepts(int bottom_count, int top_count) const override;
  bool load_param(const ParamDict& params, std::string& error) override;
  bool infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                    std::string& error) const override;
  bool forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
               std::string& error) const override;
};

}  // namespace kinolyt::nn
