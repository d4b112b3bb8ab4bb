#include "platform/nn/inner_product_kernel.h"

#include <algorithm>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kinolyt::nn {
namespace {

// The nonzero inputs of one product: their indexes and values. The buffers have room for eight
// values more than the inputs, so vector code may store whole vectors past the last one.
class NonzeroInputs {
 public:
  explicit NonzeroInputs(int in) {
    if (in > kInline) {
      heap_index_ = std::make_unique<int[]>(static_cast<size_t>(in) + 8);
      heap_value_ = std::make_unique<float[]>(static_cast<size_t>(in) + 8);
      index_ = heap_index_.get();
      value_ = heap_value_.get();
    }
  }
  // Without a branch: which inputs are zero follows the data, so a branch would be mispredicted
  // about every other time.
  void gather(const float* x, int in) {
    int count = 0;
    for (int k = 0; k < in; ++k) {
      index_[count] = k;
      value_[count] = x[k];
      count += x[k] != 0.f;
    }
    count_ = count;
  }
  int* index_data() { return index_; }
  float* value_data() { return value_; }
  void set_count(int count) { count_ = count; }

  int count() const { return count_; }
  int index(int i) const { return index_[i]; }
  float value(int i) const { return value_[i]; }

 private:
  static constexpr int kInline = 512;
  int inline_index_[kInline + 8];
  float inline_value_[kInline + 8];
  int* index_ = inline_index_;
  float* value_ = inline_value_;
  std::unique_ptr<int[]> heap_index_;
  std::unique_ptr<float[]> heap_value_;
  int count_ = 0;
};

}  // namespace

void inner_product_forward_generic(const float* weights_t, const float* bias, const float* x,
                                   float* y, int out, int in) {
  NonzeroInputs nz(in);
  nz.gather(x, in);
  if (bias != nullptr) {
    std::copy(bias, bias + out, y);
  } else {
    std::fill(y, y + out, 0.f);
  }
  for (int i = 0; i < nz.count(); ++i) {
    const float v = nz.value(i);
    const float* row = weights_t + static_cast<long>(nz.index(i)) * out;
    for (int o = 0; o < out; ++o) y[o] += v * row[o];
  }
}

#if defined(__x86_64__)
namespace {

// For each 8-bit mask of nonzero lanes, the lanes in order (then zeros): the permutation that
// packs a vector's nonzero values to its front.
struct PackTable {
  alignas(32) int lanes[256][8];
};

constexpr PackTable make_pack_table() {
  PackTable table{};
  for (int mask = 0; mask < 256; ++mask) {
    int n = 0;
    for (int lane = 0; lane < 8; ++lane) {
      if (mask & (1 << lane)) table.lanes[mask][n++] = lane;
    }
  }
  return table;
}

constexpr PackTable kPackTable = make_pack_table();

// Packs the nonzero inputs (a NaN counts as nonzero, as in the plain code) eight at a time.
__attribute__((target("avx2,fma,popcnt"))) void gather_avx2(NonzeroInputs& nz, const float* x,
                                                             int in) {
  int* index = nz.index_data();
  float* value = nz.value_data();
  int count = 0;
  int k = 0;
  for (; k + 8 <= in; k += 8) {
    const __m256 v = _mm256_loadu_ps(x + k);
    const int mask = _mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_NEQ_UQ));
    const __m256i lanes = _mm256_load_si256(reinterpret_cast<const __m256i*>(kPackTable.lanes[mask]));
    _mm256_storeu_ps(value + count, _mm256_permutevar8x32_ps(v, lanes));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + count),
                        _mm256_add_epi32(lanes, _mm256_set1_epi32(k)));
    count += __builtin_popcount(static_cast<unsigned>(mask));
  }
  for (; k < in; ++k) {
    index[count] = k;
    value[count] = x[k];
    count += x[k] != 0.f;
  }
  nz.set_count(count);
}

// Outputs o0 .. o0 + 8 * N - 1, kept in N vector accumulators over all nonzero inputs.
template <int N>
__attribute__((target("avx2,fma,popcnt"))) inline void output_block_avx2(
    const float* weights_t, const float* bias, const NonzeroInputs& nz, float* y, int out,
    int o0) {
  __m256 acc[N];
  for (int j = 0; j < N; ++j) {
    acc[j] = bias != nullptr ? _mm256_loadu_ps(bias + o0 + 8 * j) : _mm256_setzero_ps();
  }
  for (int i = 0; i < nz.count(); ++i) {
    const __m256 v = _mm256_set1_ps(nz.value(i));
    const float* row = weights_t + static_cast<long>(nz.index(i)) * out + o0;
    for (int j = 0; j < N; ++j) acc[j] = _mm256_fmadd_ps(_mm256_loadu_ps(row + 8 * j), v, acc[j]);
  }
  for (int j = 0; j < N; ++j) _mm256_storeu_ps(y + o0 + 8 * j, acc[j]);
}

__attribute__((target("avx2,fma,popcnt"))) void inner_product_forward_avx2(
    const float* weights_t, const float* bias, const float* x, float* y, int out, int in) {
  NonzeroInputs nz(in);
  gather_avx2(nz, x, in);
  int o0 = 0;
  // Eight accumulators hide the latency of the multiply-adds; narrower blocks take the rest.
  for (; o0 + 64 <= out; o0 += 64) output_block_avx2<8>(weights_t, bias, nz, y, out, o0);
  if (o0 + 32 <= out) {
    output_block_avx2<4>(weights_t, bias, nz, y, out, o0);
    o0 += 32;
  }
  if (o0 + 16 <= out) {
    output_block_avx2<2>(weights_t, bias, nz, y, out, o0);
    o0 += 16;
  }
  if (o0 + 8 <= out) {
    output_block_avx2<1>(weights_t, bias, nz, y, out, o0);
    o0 += 8;
  }
  for (int o = o0; o < out; ++o) {
    float s = bias != nullptr ? bias[o] : 0.f;
    for (int i = 0; i < nz.count(); ++i) {
      s += nz.value(i) * weights_t[static_cast<long>(nz.index(i)) * out + o];
    }
    y[o] = s;
  }
}

using KernelFn = void (*)(const float*, const float*, const float*, float*, int, int);

KernelFn select_kernel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
      __builtin_cpu_supports("popcnt")) {
    return inner_product_forward_avx2;
  }
  return inner_product_forward_generic;
}

}  // namespace

void inner_product_forward(const float* weights_t, const float* bias, const float* x, float* y,
                           int out, int in) {
  static const KernelFn kernel = select_kernel();
  kernel(weights_t, bias, x, y, out, in);
}
#else
void inner_product_forward(const float* weights_t, const float* bias, const float* x, float* y,
                           int out, int in) {
  inner_product_forward_generic(weights_t, bias, x, y, out, in);
}
#endif

}  // namespace kinolyt::nn
