// The layer interface of the engine and the type indexes of the binary parameter form. Every
// layer works on one-dimensional float blobs. A loaded layer is immutable, so any number of
// extractors may run it at the same time.
#pragma once

#include <memory>
#include <span>
#include <string>

#include "platform/nn/byte_reader.h"
#include "platform/nn/mat.h"
#include "platform/nn/param_dict.h"

namespace kinolyt::nn {

// Type indexes of the parameter form.
enum LayerTypeIndex : int {
  kLayerBatchNorm = 2,
  kLayerInnerProduct = 15,
  kLayerInput = 16,
  kLayerReLU = 26,
  kLayerSplit = 33,
  kLayerBinaryOp = 40,
};

// Widths above this are refused when loading, so sizes never overflow.
constexpr int kMaxBlobWidth = 1 << 20;
// A blob width that is not known before the input arrives.
constexpr int kUnknownWidth = -1;

class Layer {
 public:
  virtual ~Layer() = default;

  virtual const char* type_name() const = 0;
  // Whether the layer takes this many bottoms and tops.
  virtual bool accepts(int bottom_count, int top_count) const = 0;
  virtual bool load_param(const ParamDict& params, std::string& error) = 0;
  // Takes the layer's weights, in place, from the weight form.
  virtual bool load_model(ByteReader& weights, std::string& error) { return true; }
  // Checks the widths of the bottoms (kUnknownWidth when not known yet; a layer may fix an unknown
  // bottom width it requires) and sets the widths of the tops.
  virtual bool infer_widths(std::span<int> bottom_widths, std::span<int> top_widths,
                            std::string& error) const = 0;
  // Element-wise layers may be given tops[0] already sharing the storage of bottoms[0] (the net
  // does so when no one else needs the bottom) and then compute in place.
  virtual bool support_inplace() const { return false; }
  virtual bool forward(std::span<const Mat* const> bottoms, std::span<Mat* const> tops,
                       std::string& error) const = 0;
};

// A new layer of the given type index, or nullptr for a type this engine does not run.
std::unique_ptr<Layer> create_layer(int type_index);

// Makes `top` hold `w` floats: kept when it already shares `bottom`'s storage (in place),
// allocated otherwise.
void prepare_top(const Mat& bottom, Mat& top, int w);

}  // namespace kinolyt::nn
