/*
 * Loads the embedded gesture network at construction and runs one inference per call. run() writes
 * the features as floats into the buffer allocated here and feeds them to input blob 0 of a
 * single-threaded, light-mode extractor. It then turns the raw scores read from blob 52 into
 * softmax probabilities.
 */
#include "sdk/motion/hand_gesture_net.h"

#include <span>

#include "sdk/motion/hand_gesture_net_data.h"

namespace kinolyt {

HandGestureNet::HandGestureNet() {
  inputLength_ = kInputLength;
  const std::span<const unsigned char> param = handGestureParamData();
  const std::span<const unsigned char> weights = handGestureWeightData();
  net_.load_param(param.data(), param.size());
  net_.load_model(weights.data(), weights.size());
  inputBlob_ = kInputBlob;
  outputBlob_ = kOutputBlob;
  inputBuffer_ = std::make_unique<float[]>(static_cast<size_t>(inputLength_));
}

HandGestureNet::~HandGestureNet() {
  net_.clear();
  inputBuffer_.reset();
}

MatFunc HandGestureNet::run(const MatFunc& features) {
  features.toDouble(inputBuffer_.get(), inputLength_);
  nn::Extractor extractor = net_.create_extractor();
  extractor.set_num_threads(1);
  extractor.set_light_mode(true);
  nn::Mat input(inputLength_, inputBuffer_.get(), sizeof(float));
  extractor.input(inputBlob_, input);
  nn::Mat output;
  extractor.extract(outputBlob_, output);
  if (output.empty()) return MatFunc();
  MatFunc scores(1, output.w());
  for (int i = 0; i < output.w(); ++i) scores.at(i) = output[static_cast<size_t>(i)];
  // Example: the scores (0, ln 3) exponentiate to (1, 3), which sum to 4, giving the probabilities
  // (0.25, 0.75).
  MatFunc e = scores.Exp();
  return e / sumVector(std::span<const double>(e.data(), static_cast<size_t>(e.size())));
}

}  // namespace kinolyt
