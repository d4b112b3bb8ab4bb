// ReLU: y = x for x >= 0, slope * x otherwise. Parameter: 0 slope (float, 0 unless given).
#pragma once

#include "platform/nn/layer.h"

namespace kinolyt::nn {

class ReLU : public Layer {
 public:
  const char* type_name() const override { return "ReLU"; }
  bool accepts(int bottom_count, int top_count) const override;
  bool load_param(const ParamDict& params, std::string& error) override;
  bool infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                    std::string& error) const override;
  bool support_inplace() const override { return true; }
  bool forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
               std::string& error) const override;

 private:
  float slope_ = 0.f;
};

}  // namespace kinolyt::nn
