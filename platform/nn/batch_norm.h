// BatchNorm: y = b * x + a per channel, with b = slope / sqrt(var + eps) and
// a = bias - slope * mean / sqrt(var + eps). Parameters: 0 channels, 1 eps (float, 0 unless given).
// Weights: four float arrays of `channels` values: slope, mean, variance, bias.
#pragma once

#include <vector>

#include "platform/nn/layer.h"

namespace kinolyt::nn {

class BatchNorm : public Layer {
 public:
  const char* type_name() const override { return "BatchNorm"; }
  bool accepts(int bottom_count, int top_count) const override;
  bool load_param(const ParamDict& params, std::string& error) override;
  bool load_model(ByteReader& weights, std::string& error) override;
  bool infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                    std::string& error) const override;
  bool support_inplace() const override { return true; }
  bool forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
               std::string& error) const override;

  int channels() const { return channels_; }

 private:
  int channels_ = 0;
  float eps_ = 0.f;
  std::vector<float> a_;
  std::vector<float> b_;
};

}  // namespace kinolyt::nn
