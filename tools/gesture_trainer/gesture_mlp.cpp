/*
 * Trains a small classifier made of blocks. Each block is a matrix product, batch normalisation
 * and ReLU, and may add the output of an earlier block. A 16-wide linear layer then turns the last
 * block's output into class logits. trainStep runs forwardTrain, which caches every block's
 * normalised values, pre-ReLU values, outputs and batch statistics. It then walks those caches
 * backwards to get the gradients and applies AdamW to every parameter. calibrate is a separate
 * pass that stores whole-dataset mean and variance for values() to export, and all random numbers
 * come from the seed given to the constructor.
 */
#include "tools/gesture_trainer/gesture_mlp.h"

#include <algorithm>
#include <cmath>

#include "tools/gesture_poses/splitmix_random.h"

namespace kinolyt::gesture {
namespace {

constexpr double kBatchNormEps = 1e-5;
constexpr double kLabelSmoothing = 0.05;
constexpr double kBeta1 = 0.9, kBeta2 = 0.999, kAdamEps = 1e-8;
constexpr double kWeightDecay = 1e-4;

// y[b][o] = sum_k x[b][k] * w[o][k], through the transposed weights so the inner loop runs over
// outputs (vectorises without reordering any sum).
void matmulForward(const float* x, const float* w, float* y, int batch, int in, int out,
                   std::vector<float>& wt) {
  // The transpose is rebuilt on every call because wt is one scratch buffer shared by every layer.
  wt.resize(size_t(in) * out);
  for (int o = 0; o < out; ++o) {
    for (int k = 0; k < in; ++k) wt[size_t(k) * out + o] = w[size_t(o) * in + k];
  }
  for (int b = 0; b < batch; ++b) {
    float* yr = y + size_t(b) * out;
    std::fill(yr, yr + out, 0.f);
    const float* xr = x + size_t(b) * in;
    for (int k = 0; k < in; ++k) {
      const float xv = xr[k];
      const float* wr = wt.data() + size_t(k) * out;
      for (int o = 0; o < out; ++o) yr[o] += xv * wr[o];
    }
  }
}

// dx[b][k] += sum_o dy[b][o] w[o][k] and gw[o][k] += sum_b dy[b][o] x[b][k].
void matmulBackward(const float* x, const float* w, const float* dy, float* dx, float* gw,
                    int batch, int in, int out) {
  for (int b = 0; b < batch; ++b) {
    const float* dyr = dy + size_t(b) * out;
    const float* xr = x + size_t(b) * in;
    // dx is accumulated, not overwritten, so gradients that skip connections already added to the
    // previous block survive. Block 0 passes null because the network inputs need no gradient.
    float* dxr = dx != nullptr ? dx + size_t(b) * in : nullptr;  // accumulated into
    for (int o = 0; o < out; ++o) {
      const float g = dyr[o];
      // Skipping a zero gradient changes no sum and saves the inner loops for rows that ReLU
      // masked out.
      if (g == 0.f) continue;
      const float* wr = w + size_t(o) * in;
      float* gwr = gw + size_t(o) * in;
      if (dxr != nullptr) {
        for (int k = 0; k < in; ++k) dxr[k] += g * wr[k];
      }
      for (int k = 0; k < in; ++k) gwr[k] += g * xr[k];
    }
  }
}

}  // namespace

GestureMlp::GestureMlp(uint64_t seed) {
  SplitMixRandom random(seed);
  blocks_.resize(kBlockCount);
  for (int i = 0; i < kBlockCount; ++i) {
    Block& b = blocks_[size_t(i)];
    b.in = kBlockWidths[size_t(i)][0];
    b.out = kBlockWidths[size_t(i)][1];
    const size_t n = size_t(b.in) * b.out;
    // He scaling keeps the variance of ReLU outputs near 1; with in = 18 the scale is sqrt(2/18) ≈
    // 0.333.
    const double scale = std::sqrt(2.0 / b.in);  // He initialisation
    b.w.resize(n);
    for (float& v : b.w) v = float(scale * random.normal());
    b.gw.assign(n, 0.f);
    b.mw.assign(n, 0.f);
    b.vw.assign(n, 0.f);
    const size_t c = size_t(b.out);
    b.gamma.assign(c, 1.f);
    b.beta.assign(c, 0.f);
    for (auto* v : {&b.ggamma, &b.gbeta, &b.mgamma, &b.vgamma, &b.mbeta, &b.vbeta, &b.mean}) {
      v->assign(c, 0.f);
    }
    // With mean 0 and variance 1, values() called before calibrate exports a normalisation that
    // changes nothing but the epsilon.
    b.var.assign(c, 1.f);
  }
  // Output weights get variance 1/16, a standard deviation of 0.25, for the 16 inputs of the
  // output layer.
  const double scale = std::sqrt(1.0 / 16);
  wout_.resize(size_t(kClassCount) * 16);
  for (float& v : wout_) v = float(scale * random.normal());
  bout_.assign(kClassCount, 0.f);
  for (auto* v : {&gwout_, &mwout_, &vwout_}) v->assign(wout_.size(), 0.f);
  for (auto* v : {&gbout_, &mbout_, &vbout_}) v->assign(bout_.size(), 0.f);
}

void GestureMlp::forwardTrain(const std::vector<float>& inputs, int batch) {
  const float* x = inputs.data();
  for (int i = 0; i < kBlockCount; ++i) {
    Block& b = blocks_[size_t(i)];
    const size_t n = size_t(batch) * b.out;
    b.xhat.resize(n);
    b.y.resize(n);
    b.output.resize(n);
    b.mu.assign(size_t(b.out), 0.f);
    b.invstd.assign(size_t(b.out), 0.f);
    // xhat first holds the raw products z. Each column is then normalised in place once its own
    // mean and variance are known.
    matmulForward(x, b.w.data(), b.xhat.data(), batch, b.in, b.out, wt_);  // z, in place
    for (int o = 0; o < b.out; ++o) {
      double sum = 0, sq = 0;
      for (int r = 0; r < batch; ++r) sum += b.xhat[size_t(r) * b.out + o];
      const double mu = sum / batch;
      for (int r = 0; r < batch; ++r) {
        double d = b.xhat[size_t(r) * b.out + o] - mu;
        sq += d * d;
      }
      // The variance divides by batch, not batch-1. For a batch of 1, sq is 0 and invstd ≈ 316, so
      // every xhat is 0 and y equals beta.
      const double invstd = 1.0 / std::sqrt(sq / batch + kBatchNormEps);
      b.mu[size_t(o)] = float(mu);
      b.invstd[size_t(o)] = float(invstd);
      for (int r = 0; r < batch; ++r) {
        const size_t k = size_t(r) * b.out + o;
        const float xh = float((b.xhat[k] - mu) * invstd);
        b.xhat[k] = xh;
        b.y[k] = b.gamma[size_t(o)] * xh + b.beta[size_t(o)];
        // y is kept before ReLU because the backward pass masks gradients where y <= 0.
        b.output[k] = std::max(b.y[k], 0.f);
      }
    }
    // The sum runs over n = batch*b.out values, so the source block must have the same width. It
    // must also come earlier than i so that its output is from this pass.
    if (kSkipFrom[size_t(i)] >= 0) {
      const Block& skip = blocks_[size_t(kSkipFrom[size_t(i)])];
      for (size_t k = 0; k < n; ++k) b.output[k] += skip.output[k];
    }
    x = b.output.data();
  }
  logits_.resize(size_t(batch) * kClassCount);
  // The last block must be 16 wide to match the output weights.
  matmulForward(x, wout_.data(), logits_.data(), batch, 16, kClassCount, wt_);
  for (int r = 0; r < batch; ++r) {
    for (int c = 0; c < kClassCount; ++c) logits_[size_t(r) * kClassCount + c] += bout_[size_t(c)];
  }
}

double GestureMlp::trainStep(const std::vector<float>& inputs, const std::vector<int>& labels,
                             double learning_rate, double& accuracy) {
  const int batch = int(labels.size());
  forwardTrain(inputs, batch);

  // Softmax cross-entropy with label smoothing.
  std::vector<float> dlogits(logits_.size());
  double loss = 0;
  int correct = 0;
  for (int r = 0; r < batch; ++r) {
    const float* z = &logits_[size_t(r) * kClassCount];
    // Subtracting the largest logit keeps every exp at or below 1. The log-probability is then z -
    // top - log(sum).
    const double top = *std::max_element(z, z + kClassCount);
    double sum = 0;
    for (int c = 0; c < kClassCount; ++c) sum += std::exp(z[c] - top);
    // max_element returns the first maximum, so ties count as the lowest class index.
    int best = int(std::max_element(z, z + kClassCount) - z);
    correct += best == labels[size_t(r)];
    for (int c = 0; c < kClassCount; ++c) {
      const double p = std::exp(z[c] - top) / sum;
      // With 10 classes the targets would be 0.955 for the label and 0.005 for each other class,
      // summing to 1.
      const double target = (c == labels[size_t(r)] ? 1.0 - kLabelSmoothing : 0.0) +
                            kLabelSmoothing / kClassCount;
      loss -= target * (z[c] - top - std::log(sum));
      // Dividing by batch makes the gradient match the mean loss that is returned.
      dlogits[size_t(r) * kClassCount + c] = float((p - target) / batch);
    }
  }
  accuracy = double(correct) / batch;

  // Backward.
  std::fill(gwout_.begin(), gwout_.end(), 0.f);
  std::fill(gbout_.begin(), gbout_.end(), 0.f);
  // A block's output gradient is filled in three places: by the output layer for the last block,
  // by skip connections, and by the next block's backward matmul.
  std::vector<std::vector<float>> grad(kBlockCount);  // gradient of each block's output
  for (int i = 0; i < kBlockCount; ++i) grad[size_t(i)].assign(size_t(batch) * blocks_[size_t(i)].out, 0.f);
  for (int r = 0; r < batch; ++r) {
    for (int c = 0; c < kClassCount; ++c) gbout_[size_t(c)] += dlogits[size_t(r) * kClassCount + c];
  }
  matmulBackward(blocks_.back().output.data(), wout_.data(), dlogits.data(), grad.back().data(),
                 gwout_.data(), batch, 16, kClassCount);
  std::vector<float> dz;
  for (int i = kBlockCount - 1; i >= 0; --i) {
    Block& b = blocks_[size_t(i)];
    std::vector<float>& g = grad[size_t(i)];
    // The gradient goes to the skip source before this block is finished. Because the loop runs in
    // reverse, that source is handled later, once all its contributions are in.
    if (kSkipFrom[size_t(i)] >= 0) {
      std::vector<float>& gs = grad[size_t(kSkipFrom[size_t(i)])];
      for (size_t k = 0; k < g.size(); ++k) gs[k] += g[k];
    }
    dz.assign(g.size(), 0.f);
    for (int o = 0; o < b.out; ++o) {
      double sum_dy = 0, sum_dy_xhat = 0;
      for (int r = 0; r < batch; ++r) {
        const size_t k = size_t(r) * b.out + o;
        const double dy = b.y[k] > 0.f ? g[k] : 0.0;
        sum_dy += dy;
        sum_dy_xhat += dy * b.xhat[k];
      }
      // These are overwritten each step rather than accumulated, unlike gw, which is zeroed and
      // then accumulated into.
      b.ggamma[size_t(o)] = float(sum_dy_xhat);
      b.gbeta[size_t(o)] = float(sum_dy);
      const double scale = double(b.gamma[size_t(o)]) * b.invstd[size_t(o)] / batch;
      for (int r = 0; r < batch; ++r) {
        const size_t k = size_t(r) * b.out + o;
        const double dy = b.y[k] > 0.f ? g[k] : 0.0;
        // The mean and variance depend on every row, so each row's gradient subtracts the batch
        // terms. If every row has the same dy, sum_dy_xhat is dy·Σxhat = 0 and dz = 0, because a
        // shift common to all rows leaves the normalised output unchanged.
        dz[k] = float(scale * (batch * dy - sum_dy - b.xhat[k] * sum_dy_xhat));
      }
    }
    std::fill(b.gw.begin(), b.gw.end(), 0.f);
    const float* x = i == 0 ? inputs.data() : blocks_[size_t(i - 1)].output.data();
    matmulBackward(x, b.w.data(), dz.data(), i == 0 ? nullptr : grad[size_t(i - 1)].data(),
                   b.gw.data(), batch, b.in, b.out);
  }

  // steps_ rises before adam, so the first bias correction is 1 - 0.9 = 0.1 and never 0.
  ++steps_;
  for (Block& b : blocks_) {
    // Weight decay applies only to the weight matrices, not to gamma, beta or the output bias.
    adam(b.w, b.gw, b.mw, b.vw, learning_rate, kWeightDecay);
    adam(b.gamma, b.ggamma, b.mgamma, b.vgamma, learning_rate, 0);
    adam(b.beta, b.gbeta, b.mbeta, b.vbeta, learning_rate, 0);
  }
  adam(wout_, gwout_, mwout_, vwout_, learning_rate, kWeightDecay);
  adam(bout_, gbout_, mbout_, vbout_, learning_rate, 0);
  return loss / batch;
}

void GestureMlp::adam(std::vector<float>& p, std::vector<float>& g, std::vector<float>& m,
                      std::vector<float>& v, double lr, double decay) {
  const double c1 = 1 - std::pow(kBeta1, steps_);
  const double c2 = 1 - std::pow(kBeta2, steps_);
  for (size_t i = 0; i < p.size(); ++i) {
    m[i] = float(kBeta1 * m[i] + (1 - kBeta1) * g[i]);
    v[i] = float(kBeta2 * v[i] + (1 - kBeta2) * double(g[i]) * g[i]);
    // On step 1, m/c1 = g and v/c2 = g², so the first move is about lr·sign(g) whatever the
    // gradient's scale. Decay is added after the Adam ratio, which makes it decoupled from the
    // gradient.
    const double step = (m[i] / c1) / (std::sqrt(v[i] / c2) + kAdamEps) + decay * p[i];
    p[i] = float(p[i] - lr * step);
  }
}

void GestureMlp::calibrate(const std::vector<float>& inputs) {
  // Floats left over after the last whole row are ignored.
  const int count = int(inputs.size() / kNetInputWidth);
  std::vector<std::vector<float>> outputs(kBlockCount);
  const float* x = inputs.data();
  std::vector<float> z;
  for (int i = 0; i < kBlockCount; ++i) {
    Block& b = blocks_[size_t(i)];
    z.resize(size_t(count) * b.out);
    matmulForward(x, b.w.data(), z.data(), count, b.in, b.out, wt_);
    std::vector<float>& out = outputs[size_t(i)];
    out.resize(z.size());
    for (int o = 0; o < b.out; ++o) {
      double sum = 0, sq = 0;
      for (int r = 0; r < count; ++r) sum += z[size_t(r) * b.out + o];
      const double mu = sum / count;
      for (int r = 0; r < count; ++r) {
        double d = z[size_t(r) * b.out + o] - mu;
        sq += d * d;
      }
      b.mean[size_t(o)] = float(mu);
      // The variance is stored without epsilon; values() adds it on export.
      b.var[size_t(o)] = float(sq / count);
      const double invstd = 1.0 / std::sqrt(sq / count + kBatchNormEps);
      for (int r = 0; r < count; ++r) {
        const size_t k = size_t(r) * b.out + o;
        // This normalises with whole-dataset statistics, so the next block is calibrated on the
        // same inputs that inference will feed it.
        out[k] = std::max(float(b.gamma[size_t(o)] * (z[k] - mu) * invstd + b.beta[size_t(o)]), 0.f);
      }
    }
    if (kSkipFrom[size_t(i)] >= 0) {
      const std::vector<float>& skip = outputs[size_t(kSkipFrom[size_t(i)])];
      for (size_t k = 0; k < out.size(); ++k) out[k] += skip[k];
    }
    x = out.data();
  }
}

GestureNetValues GestureMlp::values() const {
  GestureNetValues v;
  for (int i = 0; i < kBlockCount; ++i) {
    const Block& b = blocks_[size_t(i)];
    auto& out = v.blocks[size_t(i)];
    out.weights = b.w;
    out.slope = b.gamma;
    out.mean = b.mean;
    out.variance.resize(b.var.size());
    // A variance of 0.04 is exported as 0.04001.
    for (size_t k = 0; k < b.var.size(); ++k) out.variance[k] = float(b.var[k] + kBatchNormEps);
    out.bias = b.beta;
  }
  v.output_weights = wout_;
  v.output_bias = bout_;
  return v;
}

}  // namespace kinolyt::gesture
