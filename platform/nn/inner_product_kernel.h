// The matrix-vector product of a fully connected layer, on weights repacked input-major:
// y[o] = bias[o] + sum over k of weights_t[k * out + o] * x[k], for o in 0..out-1 (bias may be
// null). Inputs that are exactly zero (most of them after a ReLU) are skipped: their terms are
// zero for finite weights. Runs with AVX2 and FMA when the processor has them, in plain code
// otherwise.
#pragma once

namespace kinolyt::nn {

void inner_product_forward(const float* weights_t, const float* bias, const float* x, float* y,
                           int out, int in);

// The plain code path, whatever the processor (for tests of the fast path).
void inner_product_forward_generic(const float* weights_t, const float* bias, const float* x,
                                   float* y, int out, int in);

}  // namespace kinolyt::nn
