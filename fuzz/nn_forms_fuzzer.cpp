// The inference engine's loaders on hostile parameter and weight forms. Input: a 4-byte
// little-endian length n, n bytes of parameter form, then the weight form. A net that loads is
// run on every blob with zero inputs.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/nn/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t param_size;
  std::memcpy(&param_size, data, 4);
  data += 4;
  size -= 4;
  if (param_size > size) return 0;
  // Exact-size copies, so that any read past either form is caught; floats keep the weights
  // aligned.
  std::vector<unsigned char> param(data, data + param_size);
  std::vector<float> weights((size - param_size + 3) / 4);
  if (size > param_size) std::memcpy(weights.data(), data + param_size, size - param_size);
  kinolyt::nn::Net net;
  if (net.load_param(param.data(), param.size()) != 0) return 0;
  if (net.load_model(reinterpret_cast<const unsigned char*>(weights.data()),
                     size - param_size) != 0) {
    return 0;
  }
  std::vector<std::vector<float>> inputs;
  for (int blob = 0; blob < net.blob_count(); ++blob) {
    kinolyt::nn::Extractor ex = net.create_extractor();
    ex.set_light_mode(blob % 2 == 0);
    for (int i = 0; i < net.layer_count(); ++i) {
      const kinolyt::nn::LayerNode* node = net.layer(i);
      if (node->type_index != kinolyt::nn::kLayerInput) continue;
      int top = node->tops[0];
      int width = net.blob_width(top) > 0 ? net.blob_width(top) : 1;
      inputs.emplace_back(static_cast<size_t>(width), 0.5f);
      ex.input(top, kinolyt::nn::Mat(width, inputs.back().data()));
    }
    kinolyt::nn::Mat out;
    ex.extract(blob, out);
  }
  return 0;
}
