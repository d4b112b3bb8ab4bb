/*
 * Maps parameter-form type indexes to new layer objects and provides the helper that lets
 * element-wise layers keep an in-place top.
 */
#include "platform/nn/layer.h"

#include "platform/nn/batch_norm.h"
#include "platform/nn/binary_op.h"
#include "platform/nn/inner_product.h"
#include "platform/nn/input.h"
#include "platform/nn/relu.h"
#include "platform/nn/split.h"

namespace kinolyt::nn {

std::unique_ptr<Layer> create_layer(int type_index) {
  // A null result makes Net::load_param fail with an unknown type index.
  switch (type_index) {
    case kLayerBatchNorm: return std::make_unique<BatchNorm>();
    case kLayerInnerProduct: return std::make_unique<InnerProduct>();
    case kLayerInput: return std::make_unique<Input>();
    case kLayerReLU: return std::make_unique<ReLU>();
    case kLayerSplit: return std::make_unique<Split>();
    case kLayerBinaryOp: return std::make_unique<BinaryOp>();
    default: return nullptr;
  }
}

void prepare_top(const Mat& bottom, Mat& top, int w) {
  // Storage already shared with the bottom, of the right width and of float size, is kept, so an
  // in-place top is not reallocated. Otherwise create drops the old storage first.
  if (top.data() == bottom.data() && top.w() == w && top.elemsize() == sizeof(float)) return;
  top.create(w, sizeof(float));
}

}  // namespace kinolyt::nn
