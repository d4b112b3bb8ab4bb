// A network loaded from the binary parameter form and the weight form held in memory, and the
// extractor that runs it.
//
// Parameter form: little-endian int32 values: magic 7767517, layer count, blob count; per layer
// its type index, bottom count, top count, the bottom blob indexes, the top blob indexes and its
// parameter entries (see param_dict.h). Every blob is the top of exactly one layer, and a layer's
// bottoms are tops of earlier layers.
// Weight form: the weights of the layers that have any, in layer order (see the layer headers).
//
// Loading checks everything and fails cleanly: the call returns -1, last_error() says why, and
// the net is left empty. The weight memory must be 4-byte aligned and must stay alive and
// unchanged while the net exists: biases are used in place, and the repacked weights of a fully
// connected layer are shared by every net loaded from the same memory (weight_store.h). A loaded net is immutable; extractors of one net may run on several
// threads at once, and an extractor keeps what it needs alive even if the net is cleared.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/nn/layer.h"
#include "platform/nn/mat.h"

namespace kinolyt::nn {

constexpr int kParamMagic = 7767517;

struct LayerNode {
  int type_index = 0;
  std::unique_ptr<Layer> layer;
  std::vector<int> bottoms;
  std::vector<int> tops;
};

struct Graph {
  std::vector<LayerNode> layers;
  std::vector<int> producer;     // per blob: index of the layer whose top it is
  std::vector<int> blob_widths;  // per blob: width, or kUnknownWidth
  bool has_weights = false;
};

class Extractor;

class Net {
 public:
  Net() = default;
  Net(const Net&) = delete;
  Net& operator=(const Net&) = delete;
  ~Net() = default;

  // 0 on success, -1 on failure (then the net is empty).
  int load_param(const unsigned char* mem, size_t size);
  // Needs loaded parameters; every byte must belong to a layer. 0 on success, -1 on failure
  // (then the net is empty).
  int load_model(const unsigned char* mem, size_t size);
  void clear();
  Extractor create_extractor() const;

  const std::string& last_error() const { return error_; }
  int layer_count() const;
  int blob_count() const;
  // The layer at `index` and its blobs; nullptr outside the net.
  const LayerNode* layer(int index) const;
  // The width of a blob as fixed by the parameters, or kUnknownWidth.
  int blob_width(int blob_index) const;

 private:
  int fail(std::string message);  // empties the net; returns -1

  std::shared_ptr<Graph> graph_;
  std::string error_;
};

class Extractor {
 public:
  // The engine runs each extraction on the calling thread; the count is kept for callers that
  // set it and has no other effect.
  void set_num_threads(int num_threads) { num_threads_ = num_threads; }
  // In light mode (the default) intermediate blobs are released as soon as the layers that need
  // them have run; otherwise every computed blob is kept for later extractions.
  void set_light_mode(bool enable) { light_mode_ = enable; }

  // Sets a blob (normally an input blob) to `in`, shared without copying: a matrix that wraps a
  // caller's buffer keeps wrapping it, and the engine never writes into it. 0 or -1.
  int input(int blob_index, const Mat& in);
  // Computes `blob_index` from the inputs given and sets `out` to it (shared). 0 or -1; on
  // failure `out` is released.
  int extract(int blob_index, Mat& out);

  const std::string& last_error() const { return error_; }
  int num_threads() const { return num_threads_; }

 private:
  friend class Net;
  explicit Extractor(std::shared_ptr<const Graph> graph);
  int fail(std::string message);  // returns -1
  bool run_layer(int layer_index, int target, std::vector<int>& uses);

  std::shared_ptr<const Graph> graph_;
  std::vector<Mat> blobs_;
  std::vector<char> given_;  // per blob: set through input()
  // Scratch of extract and run_layer, kept between calls.
  std::vector<char> needed_;
  std::vector<int> uses_;
  std::vector<int> pending_;
  std::vector<const Mat*> bottom_ptrs_;
  std::vector<Mat*> top_ptrs_;
  std::string error_;
  int num_threads_ = 1;
  bool light_mode_ = true;
};

}  // namespace kinolyt::nn
