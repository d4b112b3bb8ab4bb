// BinaryOp: element-wise operation of two bottoms of equal width. Parameter 0 op_type; this engine
// runs operation 0, addition (y = a + b), the only one the gesture network uses.
#pragma once

#include "platform/nn/layer.h"

namespace kinolyt::nn {

class BinaryOp : public Layer {
 public:
  static constexpr int kOperationAdd = 0;

  const char* type_name() const override { return "BinaryOp"; }
  bool accepts(int bottom_count, int top_count) const override;
  bool load_param(const ParamDict& params, std::string& error) override;
  bool infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                    std::string& error) const override;
  bool support_inplace() const override { return true; }
  bool forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
               std::string& error) const override;
};

}  // namespace kinolyt::nn
