/*
 * Implements the BinaryOp layer for two bottoms and one top, supporting only element-wise
 * addition. load_param rejects any other operation or a scalar form, and infer_widths reconciles
 * the two widths. forward adds them, in place when the top shares the first bottom's buffer.
 */
#include "platform/nn/binary_op.h"

namespace kinolyt::nn {
namespace {

// Separate in-place and out-of-place loops: with no possible overlap left, both vectorise.
void add(float* __restrict y, const float* __restrict z, int n) {
  for (int i = 0; i < n; ++i) y[i] += z[i];
}

void add(const float* __restrict x, const float* __restrict z, float* __restrict y, int n) {
  for (int i = 0; i < n; ++i) y[i] = x[i] + z[i];
}

}  // namespace

bool BinaryOp::accepts(int bottom_count, int top_count) const {
  return bottom_count == 2 && top_count == 1;
}

bool BinaryOp::load_param(const ParamDict& params, std::string& error) {
  // 1 with_scalar and 2 b are accepted only with their defaults (two bottoms, no scalar).
  if (int id = params.first_unexpected({0, 1, 2}); id >= 0) {
    error = "unsupported parameter " + std::to_string(id);
    return false;
  }
  // Parameter 0 defaults to addition, so a layer that omits it is accepted.
  int op_type = params.get_int(0, kOperationAdd);
  if (op_type != kOperationAdd) {
    error = "operation " + std::to_string(op_type) + " is not supported (only 0, addition)";
    return false;
  }
  if (params.get_int(1, 0) != 0) {
    error = "an operation with a scalar is not supported";
    return false;
  }
  return true;
}

bool BinaryOp::infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                            std::string& error) const {
  int a = bottom_widths[0];
  int b = bottom_widths[1];
  if (a != kUnknownWidth && b != kUnknownWidth && a != b) {
    error = "adds widths " + std::to_string(a) + " and " + std::to_string(b);
    return false;
  }
  // One unknown width is filled from the other, so unknown and 64 give 64; two unknown widths give
  // an unknown top.
  top_widths[0] = a != kUnknownWidth ? a : b;
  return true;
}

bool BinaryOp::forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
                       std::string& error) const {
  const Mat& a = *bottoms[0];
  const Mat& b = *bottoms[1];
  // Widths are checked again here because infer_widths lets unknown widths through.
  const int w = a.w();
  if (b.w() != w) {
    error = "adds widths " + std::to_string(w) + " and " + std::to_string(b.w());
    return false;
  }
  // Both input pointers are taken before prepare_top, where the top may be created, as in
  // BatchNorm.
  const float* x = a.ptr();
  const float* z = b.ptr();
  Mat& top = *tops[0];
  // The top is shaped from the first bottom, so only a top sharing the first bottom's buffer takes
  // the in-place path.
  prepare_top(a, top, w);
  float* y = top.ptr();
  if (y == x) {
    add(y, z, w);
  } else {
    add(x, z, y, w);
  }
  return true;
}

}  // namespace kinolyt::nn
