// Writers of the binary parameter form and the weight form for hand-built test networks, written
// from the description of the forms, independently of the engine's reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace kinolyt::nn::test {

enum : int32_t {
  kBatchNormType = 2,
  kInnerProductType = 15,
  kInputType = 16,
  kReLUType = 26,
  kSplitType = 33,
  kBinaryOpType = 40,
};

inline int32_t floatBits(float value) {
  int32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

inline std::vector<unsigned char> toBytes(const std::vector<int32_t>& words) {
  std::vector<unsigned char> bytes(words.size() * 4);
  if (!bytes.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

class ParamWriter {
 public:
  ParamWriter(int32_t layer_count, int32_t blob_count) : words_{7767517, layer_count, blob_count} {}

  ParamWriter& layer(int32_t type, std::vector<int32_t> bottoms, std::vector<int32_t> tops,
                     std::vector<std::pair<int32_t, int32_t>> params = {}) {
    words_.push_back(type);
    words_.push_back(static_cast<int32_t>(bottoms.size()));
    words_.push_back(static_cast<int32_t>(tops.size()));
    for (int32_t b : bottoms) words_.push_back(b);
    for (int32_t t : tops) words_.push_back(t);
    for (auto [id, value] : params) {
      words_.push_back(id);
      words_.push_back(value);
    }
    words_.push_back(-233);
    return *this;
  }
  // An array parameter entry, written as the form describes (id -23300 - n, length, values).
  ParamWriter& arrayLayer(int32_t type, std::vector<int32_t> bottoms, std::vector<int32_t> tops,
                          int32_t id, std::vector<int32_t> values) {
    layer(type, std::move(bottoms), std::move(tops));
    words_.pop_back();
    words_.push_back(-23300 - id);
    words_.push_back(static_cast<int32_t>(values.size()));
    for (int32_t v : values) words_.push_back(v);
    words_.push_back(-233);
    return *this;
  }

  std::vector<int32_t>& words() { return words_; }
  std::vector<unsigned char> bytes() const { return toBytes(words_); }

 private:
  std::vector<int32_t> words_;
};

class WeightWriter {
 public:
  WeightWriter& tag(uint32_t value) {
    words_.push_back(static_cast<int32_t>(value));
    return *this;
  }
  WeightWriter& floats(const std::vector<float>& values) {
    for (float v : values) words_.push_back(floatBits(v));
    return *this;
  }
  std::vector<unsigned char> bytes() const { return toBytes(words_); }

 private:
  std::vector<int32_t> words_;
};

inline std::vector<float> randomFloats(std::mt19937& rng, size_t n, float lo, float hi) {
  std::uniform_real_distribution<float> dist(lo, hi);
  std::vector<float> values(n);
  for (float& v : values) v = dist(rng);
  return values;
}

}  // namespace kinolyt::nn::test
