// The matrix-vector product of a fully connected layer:
// y[o] = bias[o] + sum over k of weights[o * in + k] * x[k], for o in 0..out-1 (bias may be null).
// Runs with AVX2 and FMA when the processor has them, in plain code otherwise.
#pragma once

namespace kinolyt::nn {

void inner_product_forward(const float* weights, const float* bias, const float* x, float* y,
                           int out, int in);

// The plain code path, whatever the processor (for tests of the fast path).
void inner_product_forward_generic(const float* weights, const float* bias, const float* x,
                                   float* y, int out, int in);

}  // namespace kinolyt::nn
