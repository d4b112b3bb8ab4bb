// InnerProduct: a fully connected layer, y = W x (+ b). Parameters: 0 num_output, 1 bias_term,
// 2 weight_data_size. Weights: a uint32 type tag 0 (plain float32), then num_output rows of
// weight_data_size / num_output floats, then num_output biases when bias_term is 1. The layer
// runs on a transposed copy of the weights shared by every net loaded from the same memory (see
// weight_store.h); the biases are used in place.
#pragma once

#include <memory>

#include "platform/nn/layer.h"

namespace kinolyt::nn {

class InnerProduct : public Layer {
 public:
  const char* type_name() const override { return "InnerProduct"; }
  bool accepts(int bottom_count, int top_count) const override;
  bool load_param(const ParamDict& params, std::string& error) override;
  bool load_model(ByteReader& weights, std::string& error) override;
  bool infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                    std::string& error) const override;
  bool forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
               std::string& error) const override;

  int num_output() const { return num_output_; }
  int input_width() const { return input_width_; }
  bool bias_term() const { return bias_term_; }

 private:
  int num_output_ = 0;
  int input_width_ = 0;
  int weight_data_size_ = 0;
  bool bias_term_ = false;
  std::shared_ptr<const float[]> weights_t_;  // input-major
  const float* bias_ = nullptr;
};

}  // namespace kinolyt::nn
