/*
 * Loads a network in two steps and runs it. load_param reads the header, then each layer's type,
 * blob indexes and parameters into a new Graph, checking every count against the bytes left and
 * inferring blob widths in layer order. load_model then gives each layer, in order, its part of
 * the weight data. Any failure stores a message and drops the graph. Extractors share the finished
 * graph and keep their own blobs: extract walks back from the wanted blob to the layers it needs,
 * runs them in index order, and in light mode frees intermediate blobs once no needed layer reads
 * them.
 */
#include "platform/nn/net.h"

#include <cstdint>
#include <utility>

#include "platform/nn/byte_reader.h"
#include "platform/nn/param_dict.h"

namespace kinolyt::nn {
namespace {

// The message prefix names the layer index and, once the layer exists, its type, as in "layer 3
// (InnerProduct): ".
std::string layer_prefix(int index, const Layer* layer) {
  std::string prefix = "layer " + std::to_string(index);
  if (layer != nullptr) prefix += std::string(" (") + layer->type_name() + ")";
  return prefix + ": ";
}

}  // namespace

// Dropping the graph on every failure means a failed weight load also discards the parameters.
int Net::fail(std::string message) {
  error_ = std::move(message);
  graph_.reset();
  return -1;
}

void Net::clear() {
  graph_.reset();
  error_.clear();
}

int Net::load_param(const unsigned char* mem, size_t size) {
  // Loading parameters starts over, dropping any earlier graph together with its weights.
  clear();
  if (mem == nullptr) return fail("no parameter data");
  // The form is a sequence of int32 values, so a size that is not a multiple of 4 cannot be valid.
  if (size % 4 != 0) {
    return fail("parameter data of " + std::to_string(size) +
                " bytes is not a whole number of int32 values");
  }
  ByteReader reader(mem, size);
  int32_t magic = 0, layer_count = 0, blob_count = 0;
  if (!reader.read_i32(magic) || !reader.read_i32(layer_count) || !reader.read_i32(blob_count)) {
    return fail("parameter data of " + std::to_string(size) +
                " bytes is shorter than its 12-byte header");
  }
  if (magic != kParamMagic) {
    return fail("bad magic " + std::to_string(magic) + " (expected " +
                std::to_string(kParamMagic) + ")");
  }
  // A layer takes at least four int32 values (type, two counts, the closing -233) and every
  // blob is the top of a layer, so the counts are bounded by the data.
  if (layer_count <= 0 || static_cast<size_t>(layer_count) > reader.remaining() / 16) {
    return fail("layer count " + std::to_string(layer_count) +
                " does not fit the parameter data");
  }
  // Example: 76 bytes of data leave 64 after the 12-byte header, so at most 4 layers and 16 blobs
  // pass these checks.
  if (blob_count <= 0 || static_cast<size_t>(blob_count) > reader.remaining() / 4) {
    return fail("blob count " + std::to_string(blob_count) +
                " does not fit the parameter data");
  }

  auto graph = std::make_shared<Graph>();
  graph->layers.resize(static_cast<size_t>(layer_count));
  // producer maps each blob to the layer that writes it, with -1 until one does; every blob width
  // starts unknown.
  graph->producer.assign(static_cast<size_t>(blob_count), -1);
  graph->blob_widths.assign(static_cast<size_t>(blob_count), kUnknownWidth);
  std::vector<int> bottom_widths;
  std::vector<int> top_widths;

  for (int i = 0; i < layer_count; ++i) {
    LayerNode& node = graph->layers[static_cast<size_t>(i)];
    int32_t type = 0, bottom_count = 0, top_count = 0;
    if (!reader.read_i32(type) || !reader.read_i32(bottom_count) ||
        !reader.read_i32(top_count)) {
      return fail(layer_prefix(i, nullptr) + "parameter data ends inside the layer");
    }
    node.type_index = type;
    node.layer = create_layer(type);
    if (!node.layer) {
      return fail(layer_prefix(i, nullptr) + "unknown layer type index " +
                  std::to_string(type));
    }
    const std::string prefix = layer_prefix(i, node.layer.get());
    // Checking both counts against the remaining bytes here is what lets the blob index reads
    // below go without their own end-of-data checks.
    if (bottom_count < 0 || top_count < 0 ||
        static_cast<size_t>(bottom_count) + static_cast<size_t>(top_count) >
            reader.remaining() / 4) {
      return fail(prefix + "blob counts " + std::to_string(bottom_count) + " and " +
                  std::to_string(top_count) + " do not fit the parameter data");
    }
    if (!node.layer->accepts(bottom_count, top_count)) {
      return fail(prefix + "does not take " + std::to_string(bottom_count) + " bottoms and " +
                  std::to_string(top_count) + " tops");
    }
    node.bottoms.resize(static_cast<size_t>(bottom_count));
    node.tops.resize(static_cast<size_t>(top_count));
    for (int& blob : node.bottoms) {
      reader.read_i32(blob);
      if (blob < 0 || blob >= blob_count) {
        return fail(prefix + "bottom blob index " + std::to_string(blob) +
                    " is out of range (blob count " + std::to_string(blob_count) + ")");
      }
      // A bottom must already be the top of an earlier layer. This rules out cycles and makes
      // index order a valid run order for the extractor.
      if (graph->producer[static_cast<size_t>(blob)] < 0) {
        return fail(prefix + "bottom blob " + std::to_string(blob) +
                    " is not the top of an earlier layer");
      }
    }
    for (int& blob : node.tops) {
      reader.read_i32(blob);
      if (blob < 0 || blob >= blob_count) {
        return fail(prefix + "top blob index " + std::to_string(blob) +
                    " is out of range (blob count " + std::to_string(blob_count) + ")");
      }
      int& producer = graph->producer[static_cast<size_t>(blob)];
      // Each blob gets exactly one producer, so a second layer writing the same blob is refused.
      if (producer >= 0) {
        return fail(prefix + "blob " + std::to_string(blob) + " is already the top of layer " +
                    std::to_string(producer));
      }
      producer = i;
    }
    ParamDict params;
    std::string error;
    // The parameter block that follows the blob indexes is read first, then handed to the layer to
    // check.
    if (!params.load(reader, error) || !node.layer->load_param(params, error)) {
      return fail(prefix + error);
    }
    bottom_widths.clear();
    // These are the bottom widths inferred so far, which is kUnknownWidth for an Input blob
    // declared with w 0.
    for (int blob : node.bottoms) bottom_widths.push_back(graph->blob_widths[size_t(blob)]);
    top_widths.assign(node.tops.size(), kUnknownWidth);
    if (!node.layer->infer_widths(bottom_widths, top_widths, error)) {
      return fail(prefix + error);
    }
    // Writing the bottom widths back keeps any width a layer fixed. An Input blob of unknown width
    // read by an InnerProduct of 128 inputs becomes 128, and Extractor::input then enforces that
    // width.
    for (size_t k = 0; k < node.bottoms.size(); ++k) {
      graph->blob_widths[size_t(node.bottoms[k])] = bottom_widths[k];
    }
    for (size_t k = 0; k < node.tops.size(); ++k) {
      graph->blob_widths[size_t(node.tops[k])] = top_widths[k];
    }
  }
  // Trailing bytes mean the counts and the data disagree.
  if (reader.remaining() != 0) {
    return fail(std::to_string(reader.remaining()) +
                " bytes of parameter data follow the last layer");
  }
  // Every blob index below blob_count must be written by some layer; an index that no layer writes
  // is refused.
  for (int blob = 0; blob < blob_count; ++blob) {
    if (graph->producer[size_t(blob)] < 0) {
      return fail("blob " + std::to_string(blob) + " is not the top of any layer (blob count " +
                  std::to_string(blob_count) + ")");
    }
  }
  // The graph is published only after every check has passed, so graph_ is either complete or
  // null.
  graph_ = std::move(graph);
  return 0;
}

int Net::load_model(const unsigned char* mem, size_t size) {
  // Without a graph, the message says whether the parameters were never loaded or failed, using
  // the error kept by fail.
  if (!graph_) {
    return fail(error_.empty() ? "the parameters must be loaded before the weights"
                               : "the parameters did not load: " + error_);
  }
  // A graph takes weights only once. Because fail also drops the graph, reloading the parameters
  // is the only way to load new weights.
  if (graph_->has_weights) {
    return fail("the weights are already loaded; load the parameters again first");
  }
  // A null pointer with size 0 is accepted, for nets whose layers read no weight data.
  if (mem == nullptr && size > 0) return fail("no weight data");
  // Layers use the weights in place, so the floats must already be aligned in the caller's buffer;
  // a null pointer passes this test.
  if (reinterpret_cast<uintptr_t>(mem) % alignof(float) != 0) {
    return fail("weight data must be 4-byte aligned; it is used in place");
  }
  ByteReader reader(mem, size);
  for (size_t i = 0; i < graph_->layers.size(); ++i) {
    const LayerNode& node = graph_->layers[i];
    // The starting offset goes into the message, to locate where the failing layer's weights
    // began.
    size_t start = reader.offset();
    std::string error;
    if (!node.layer->load_model(reader, error)) {
      return fail(layer_prefix(int(i), node.layer.get()) + error + " (weights start at byte " +
                  std::to_string(start) + " of " + std::to_string(size) + ")");
    }
  }
  // Leftover bytes mean the weight data does not match the layers.
  if (reader.remaining() != 0) {
    return fail(std::to_string(reader.remaining()) +
                " bytes of weight data are left over after the last layer");
  }
  graph_->has_weights = true;
  return 0;
}

// The extractor holds its own shared pointer, so the graph outlives a later reload or failure of
// the net.
Extractor Net::create_extractor() const { return Extractor(graph_); }

int Net::layer_count() const { return graph_ ? int(graph_->layers.size()) : 0; }

int Net::blob_count() const { return graph_ ? int(graph_->producer.size()) : 0; }

const LayerNode* Net::layer(int index) const {
  if (!graph_ || index < 0 || index >= layer_count()) return nullptr;
  return &graph_->layers[size_t(index)];
}

int Net::blob_width(int blob_index) const {
  if (!graph_ || blob_index < 0 || blob_index >= blob_count()) return kUnknownWidth;
  return graph_->blob_widths[size_t(blob_index)];
}

// --- Extractor ---

Extractor::Extractor(std::shared_ptr<const Graph> graph) : graph_(std::move(graph)) {
  // There is one blob slot and one given flag per blob index. Without a graph both stay empty, and
  // input and extract fail.
  if (graph_) {
    blobs_.resize(graph_->producer.size());
    given_.assign(graph_->producer.size(), 0);
  }
}

int Extractor::fail(std::string message) {
  error_ = std::move(message);
  return -1;
}

int Extractor::input(int blob_index, const Mat& in) {
  if (!graph_) return fail("the net is not loaded");
  if (blob_index < 0 || size_t(blob_index) >= blobs_.size()) {
    return fail("blob index " + std::to_string(blob_index) + " is out of range (blob count " +
                std::to_string(blobs_.size()) + ")");
  }
  // Only non-empty float matrices are accepted.
  if (in.empty()) return fail("the input for blob " + std::to_string(blob_index) + " is empty");
  if (in.elemsize() != sizeof(float)) {
    return fail("the input for blob " + std::to_string(blob_index) + " has element size " +
                std::to_string(in.elemsize()) + "; only 4 (float32) is supported");
  }
  int width = graph_->blob_widths[size_t(blob_index)];
  // The width is checked only when load-time inference fixed one.
  if (width != kUnknownWidth && in.w() != width) {
    return fail("blob " + std::to_string(blob_index) + " takes width " + std::to_string(width) +
                ", the input has width " + std::to_string(in.w()));
  }
  // The Mat copy shares the caller's storage rather than duplicating the floats.
  blobs_[size_t(blob_index)] = in;
  // Given blobs are never freed in light mode, and extract's walk stops at them.
  given_[size_t(blob_index)] = 1;
  return 0;
}

int Extractor::extract(int blob_index, Mat& out) {
  // out is emptied first, so it stays empty when extraction fails.
  out.release();
  if (!graph_) return fail("the net is not loaded");
  if (blob_index < 0 || size_t(blob_index) >= blobs_.size()) {
    return fail("blob index " + std::to_string(blob_index) + " is out of range (blob count " +
                std::to_string(blobs_.size()) + ")");
  }
  // A blob that already holds data, either given or computed by an earlier extract on this
  // extractor, is returned without running any layer.
  if (blobs_[size_t(blob_index)].empty()) {
    // The layers the blob depends on, and how often this run reads each blob.
    const size_t layer_count = graph_->layers.size();
    std::vector<char>& needed = needed_;
    std::vector<int>& uses = uses_;
    std::vector<int>& pending = pending_;
    needed.assign(layer_count, 0);
    uses.assign(blobs_.size(), 0);
    pending.assign(1, blob_index);
    // This is a depth-first walk from the target. It stops at blobs that hold data and marks each
    // producing layer once. It counts one use per bottom of each needed layer, so a blob read by
    // two needed layers ends with 2.
    while (!pending.empty()) {
      int blob = pending.back();
      pending.pop_back();
      if (!blobs_[size_t(blob)].empty()) continue;
      int layer = graph_->producer[size_t(blob)];
      if (needed[size_t(layer)]) continue;
      needed[size_t(layer)] = 1;
      for (int bottom : graph_->layers[size_t(layer)].bottoms) {
        ++uses[size_t(bottom)];
        pending.push_back(bottom);
      }
    }
    // Layers come in dependency order, so running them in index order is enough.
    for (size_t layer = 0; layer < layer_count; ++layer) {
      // The run stops at the first failing layer, whose message is already in error_.
      if (needed[layer] && !run_layer(int(layer), blob_index, uses)) return -1;
    }
  }
  out = blobs_[size_t(blob_index)];
  return 0;
}

bool Extractor::run_layer(int layer_index, int target, std::vector<int>& uses) {
  const LayerNode& node = graph_->layers[size_t(layer_index)];
  // A needed Input layer means its blob had no data, because the walk stops at any blob that holds
  // some.
  if (node.type_index == kLayerInput) {
    fail("input blob " + std::to_string(node.tops[0]) + " was not given");
    return false;
  }
  // In light mode, a blob may be freed unless it is the target or was given by the caller.
  auto releasable = [&](int blob) {
    return light_mode_ && blob != target && !given_[size_t(blob)];
  };
  std::vector<const Mat*>& bottoms = bottom_ptrs_;
  std::vector<Mat*>& tops = top_ptrs_;
  bottoms.resize(node.bottoms.size());
  tops.resize(node.tops.size());
  for (size_t k = 0; k < node.tops.size(); ++k) {
    tops[k] = &blobs_[size_t(node.tops[k])];
    // Old contents of each top are dropped before the layer fills it.
    tops[k]->release();
  }
  for (size_t k = 0; k < node.bottoms.size(); ++k) bottoms[k] = &blobs_[size_t(node.bottoms[k])];
  // In place when no one else reads the first bottom: this run no longer needs it and no other
  // matrix shares its storage.
  if (node.layer->support_inplace()) {
    int first = node.bottoms[0];
    bool read_again = uses[size_t(first)] > 1;
    // The bottom's storage is taken only when the bottom may be freed, no other needed layer reads
    // it, and no other matrix shares its storage. The moved-from slot is left empty.
    if (releasable(first) && !read_again && blobs_[size_t(first)].unique()) {
      *tops[0] = std::move(blobs_[size_t(first)]);
      // The layer then sees one matrix as both bottom and top, which prepare_top keeps.
      bottoms[0] = tops[0];
    }
  }
  std::string error;
  if (!node.layer->forward(bottoms, tops, error)) {
    fail(layer_prefix(layer_index, node.layer.get()) + error);
    return false;
  }
  for (int bottom : node.bottoms) {
    // Each bottom is freed as soon as its last reader in this run has used it.
    if (--uses[size_t(bottom)] == 0 && releasable(bottom)) blobs_[size_t(bottom)].release();
  }
  for (int top : node.tops) {
    // A top that no needed layer reads is freed right away, unless it is the target or was given.
    if (uses[size_t(top)] == 0 && releasable(top)) blobs_[size_t(top)].release();
  }
  return true;
}

}  // namespace kinolyt::nn
