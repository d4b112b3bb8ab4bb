/*
 * Loads and runs a fully connected layer. load_param checks the three parameters and derives the
 * input width. load_model then takes the weight rows and the optional biases from the weight data
 * and keeps a shared transposed copy of the rows. infer_widths and forward use the widths fixed at
 * parameter time. load_model must follow load_param, because it needs num_output_ and
 * weight_data_size_ to know how many floats to take, and forward refuses to run until load_model
 * has set the transposed weights.
 */
#include "platform/nn/inner_product.h"

#include <cstdio>

#include "platform/nn/inner_product_kernel.h"
#include "platform/nn/weight_store.h"

namespace kinolyt::nn {

bool InnerProduct::accepts(int bottom_count, int top_count) const {
  return bottom_count == 1 && top_count == 1;
}

bool InnerProduct::load_param(const ParamDict& params, std::string& error) {
  // Any parameter id other than 0, 1 or 2 is refused. Missing ones default to 0, which the range
  // checks below reject for num_output and weight_data_size, so those two must be given.
  if (int id = params.first_unexpected({0, 1, 2}); id >= 0) {
    error = "unsupported parameter " + std::to_string(id);
    return false;
  }
  num_output_ = params.get_int(0, 0);
  int bias_term = params.get_int(1, 0);
  weight_data_size_ = params.get_int(2, 0);
  if (num_output_ <= 0 || num_output_ > kMaxBlobWidth) {
    error = "num_output " + std::to_string(num_output_) + " is out of range";
    return false;
  }
  if (bias_term != 0 && bias_term != 1) {
    error = "bias_term must be 0 or 1, not " + std::to_string(bias_term);
    return false;
  }
  // The weights must split into whole rows: num_output 10 with weight_data_size 1280 gives rows of
  // 128 inputs, while 1285 fails. The bound on the quotient keeps the input width within
  // kMaxBlobWidth.
  if (weight_data_size_ <= 0 || weight_data_size_ % num_output_ != 0 ||
      weight_data_size_ / num_output_ > kMaxBlobWidth) {
    error = "weight_data_size " + std::to_string(weight_data_size_) +
            " is not a positive multiple of num_output " + std::to_string(num_output_);
    return false;
  }
  bias_term_ = bias_term == 1;
  input_width_ = weight_data_size_ / num_output_;
  return true;
}

bool InnerProduct::load_model(ByteReader& weights, std::string& error) {
  uint32_t tag;
  if (!weights.read_u32(tag)) {
    error = "weights end before the type tag";
    return false;
  }
  if (tag != 0) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08x", static_cast<unsigned>(tag));
    error = std::string("weight type tag ") + hex + " is not supported (only 0, plain float32)";
    return false;
  }
  const float* rows;
  if (!weights.take_floats(static_cast<size_t>(weight_data_size_), rows)) {
    error = "weights end early: " + std::to_string(weight_data_size_) + " weights need " +
            std::to_string(size_t(weight_data_size_) * 4) + " bytes, " +
            std::to_string(weights.remaining()) + " left";
    return false;
  }
  // Cleared before the biases are read, so a failed load leaves no weights and forward reports
  // that instead of running on older ones.
  bias_ = nullptr;
  weights_t_.reset();
  if (bias_term_ && !weights.take_floats(static_cast<size_t>(num_output_), bias_)) {
    error = "weights end early: " + std::to_string(num_output_) + " biases need " +
            std::to_string(size_t(num_output_) * 4) + " bytes, " +
            std::to_string(weights.remaining()) + " left";
    return false;
  }
  weights_t_ = shared_transposed(rows, num_output_, input_width_);
  return true;
}

bool InnerProduct::infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                                std::string& error) const {
  // An unknown bottom width (an Input declared with w 0) is fixed to the width the weights need,
  // and the net writes that width back to the blob.
  if (bottom_widths[0] == kUnknownWidth) bottom_widths[0] = input_width_;
  if (bottom_widths[0] != input_width_) {
    error = "takes width " + std::to_string(input_width_) + " but its bottom has width " +
            std::to_string(bottom_widths[0]);
    return false;
  }
  top_widths[0] = num_output_;
  return true;
}

bool InnerProduct::forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
                           std::string& error) const {
  const Mat& bottom = *bottoms[0];
  // The kernel reads input_width_ floats from the bottom, so a narrower matrix is refused here
  // rather than read past its end.
  if (bottom.w() != input_width_) {
    error = "takes width " + std::to_string(input_width_) + ", got " + std::to_string(bottom.w());
    return false;
  }
  if (!weights_t_) {
    error = "has no weights";
    return false;
  }
  Mat& top = *tops[0];
  // A fresh top of num_output floats, since this layer never computes in place.
  top.create(num_output_);
  inner_product_forward(weights_t_.get(), bias_, bottom.ptr(), top.ptr(), num_output_, input_width_);
  return true;
}

}  // namespace kinolyt::nn
