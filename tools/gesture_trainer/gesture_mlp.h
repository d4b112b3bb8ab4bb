// The gesture network in training form: batch normalisation with batch statistics, softmax
// cross-entropy with label smoothing, AdamW. Single-threaded and free of library randomness, so a
// seed always gives the same values.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/gesture_trainer/gesture_net_forms.h"

namespace kinolyt::gesture {

class GestureMlp {
 public:
  explicit GestureMlp(uint64_t seed);

  // One step on a batch (rows of 18 features); returns the mean loss and sets the batch's
  // accuracy.
  double trainStep(const std::vector<float>& inputs, const std::vector<int>& labels,
                   double learning_rate, double& accuracy);
  // Replaces the running statistics by the population statistics of `inputs`, block by block.
  void calibrate(const std::vector<float>& inputs);
  // The values in inference form (variance includes the training epsilon, so the engine's
  // epsilon 0 gives the same normalisation).
  GestureNetValues values() const;

 private:
  struct Block {
    int in = 0, out = 0;
    std::vector<float> w, gw, mw, vw;                   // out x in
    std::vector<float> gamma, beta, ggamma, gbeta, mgamma, vgamma, mbeta, vbeta;
    std::vector<float> mean, var;                       // population statistics
    // Caches of the last forward pass.
    std::vector<float> xhat, y, output, mu, invstd;
  };

  void forwardTrain(const std::vector<float>& inputs, int batch);
  void adam(std::vector<float>& p, std::vector<float>& g, std::vector<float>& m,
            std::vector<float>& v, double lr, double decay);

  std::vector<Block> blocks_;
  std::vector<float> wout_, bout_, gwout_, gbout_, mwout_, vwout_, mbout_, vbout_;
  std::vector<float> logits_;
  std::vector<float> wt_;  // scratch: a transposed weight matrix
  int steps_ = 0;
};

}  // namespace kinolyt::gesture
