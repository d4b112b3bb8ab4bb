#include "platform/nn/inner_product_kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kinolyt::nn {

void inner_product_forward_generic(const float* weights, const float* bias, const float* x,
                                   float* y, int out, int in) {
  for (int o = 0; o < out; ++o) {
    const float* row = weights + static_cast<long>(o) * in;
    // Four partial sums break the dependency chain of one long sum.
    float s0 = 0.f, s1 = 0.f, s2 = 0.f, s3 = 0.f;
    int k = 0;
    for (; k + 4 <= in; k += 4) {
      s0 += row[k] * x[k];
      s1 += row[k + 1] * x[k + 1];
      s2 += row[k + 2] * x[k + 2];
      s3 += row[k + 3] * x[k + 3];
    }
    for (; k < in; ++k) s0 += row[k] * x[k];
    y[o] = (s0 + s1) + (s2 + s3) + (bias != nullptr ? bias[o] : 0.f);
  }
}

#if defined(__x86_64__)
namespace {

__attribute__((target("avx2,fma"))) inline float horizontal_sum(__m256 v) {
  __m128 s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
  s = _mm_add_ps(s, _mm_movehl_ps(s, s));
  s = _mm_add_ss(s, _mm_movehdup_ps(s));
  return _mm_cvtss_f32(s);
}

// Four rows at a time share each load of x; the tail of a row that is not a multiple of eight
// is summed in plain code.
__attribute__((target("avx2,fma"))) void inner_product_forward_avx2(
    const float* weights, const float* bias, const float* x, float* y, int out, int in) {
  const int vec_end = in & ~7;
  int o = 0;
  for (; o + 4 <= out; o += 4) {
    const float* r0 = weights + static_cast<long>(o) * in;
    const float* r1 = r0 + in;
    const float* r2 = r1 + in;
    const float* r3 = r2 + in;
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps();
    __m256 a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    for (int k = 0; k < vec_end; k += 8) {
      __m256 xv = _mm256_loadu_ps(x + k);
      a0 = _mm256_fmadd_ps(_mm256_loadu_ps(r0 + k), xv, a0);
      a1 = _mm256_fmadd_ps(_mm256_loadu_ps(r1 + k), xv, a1);
      a2 = _mm256_fmadd_ps(_mm256_loadu_ps(r2 + k), xv, a2);
      a3 = _mm256_fmadd_ps(_mm256_loadu_ps(r3 + k), xv, a3);
    }
    // Sum the four accumulators pairwise into one vector of four row sums.
    __m256 h01 = _mm256_hadd_ps(a0, a1);
    __m256 h23 = _mm256_hadd_ps(a2, a3);
    __m256 h = _mm256_hadd_ps(h01, h23);
    __m128 sums = _mm_add_ps(_mm256_castps256_ps128(h), _mm256_extractf128_ps(h, 1));
    float s[4];
    _mm_storeu_ps(s, sums);
    for (int k = vec_end; k < in; ++k) {
      s[0] += r0[k] * x[k];
      s[1] += r1[k] * x[k];
      s[2] += r2[k] * x[k];
      s[3] += r3[k] * x[k];
    }
    for (int i = 0; i < 4; ++i) y[o + i] = s[i] + (bias != nullptr ? bias[o + i] : 0.f);
  }
  for (; o < out; ++o) {
    const float* r = weights + static_cast<long>(o) * in;
    __m256 a = _mm256_setzero_ps();
    for (int k = 0; k < vec_end; k += 8) {
      a = _mm256_fmadd_ps(_mm256_loadu_ps(r + k), _mm256_loadu_ps(x + k), a);
    }
    float s = horizontal_sum(a);
    for (int k = vec_end; k < in; ++k) s += r[k] * x[k];
    y[o] = s + (bias != nullptr ? bias[o] : 0.f);
  }
}

using KernelFn = void (*)(const float*, const float*, const float*, float*, int, int);

KernelFn select_kernel() {
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    return inner_product_forward_avx2;
  }
  return inner_product_forward_generic;
}

}  // namespace

void inner_product_forward(const float* weights, const float* bias, const float* x, float* y,
                           int out, int in) {
  static const KernelFn kernel = select_kernel();
  kernel(weights, bias, x, y, out, in);
}
#else
void inner_product_forward(const float* weights, const float* bias, const float* x, float* y,
                           int out, int in) {
  inner_product_forward_generic(weights, bias, x, y, out, in);
}
#endif

}  // namespace kinolyt::nn
