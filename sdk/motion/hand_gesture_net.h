// HandGestureNet: the compiled-in gesture network (see hand_gesture_net_data.h) loaded into the
// inference engine, with its input buffer. run() turns the classifier's 18 features into the
// probabilities of the 17 gesture classes.
#pragma once

#include <memory>

#include "platform/nn/net.h"
#include "sdk/motion/mat_func.h"

namespace kinolyt {

class HandGestureNet {
 public:
  static constexpr int kInputBlob = 0;
  static constexpr int kOutputBlob = 52;
  static constexpr int kInputLength = 18;
  static constexpr int kClassCount = 17;

  // Loads the compiled-in parameter and weight arrays; the load results are not examined (the
  // arrays are constants of the library).
  HandGestureNet();
  // Clears the net and releases the input buffer.
  ~HandGestureNet();
  HandGestureNet(const HandGestureNet&) = delete;
  HandGestureNet& operator=(const HandGestureNet&) = delete;

  // features: an 18 x 1 matrix (its first 18 values are used, rounded to float). Returns the
  // 1 x 17 softmax of the network's raw scores (exp of each score divided by their sum, no
  // shift), or the empty matrix when the network yields no output.
  MatFunc run(const MatFunc& features);

 private:
  nn::Net net_;
  int inputBlob_ = kInputBlob;
  int outputBlob_ = kOutputBlob;
  int inputLength_ = kInputLength;
  std::unique_ptr<float[]> inputBuffer_;
};

}  // namespace kinolyt
