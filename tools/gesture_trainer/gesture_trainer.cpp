// Trains the hand-gesture network on synthetic hand poses and writes its parameter form and
// weight form:
//
//   gesture_trainer <output folder> [--steps N] [--seed S]
//
// writes <output folder>/hand_gesture_net.param.bin (1,688 bytes) and
// <output folder>/hand_gesture_net.weights.bin (702,012 bytes). Everything is drawn from the
// seed (default 20240917), so a run always writes the same bytes on the same machine. Pose seeds:
// training from 0 upwards, the batch-statistics pass from 2^40, the held-out check from 2^41;
// seeds from 2^42 on are never used here and serve as held-out poses for tests.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "tools/gesture_poses/gesture_poses.h"
#include "tools/gesture_trainer/gesture_features.h"
#include "tools/gesture_trainer/gesture_mlp.h"
#include "tools/gesture_trainer/gesture_net_forms.h"

namespace {

using namespace kinolyt::gesture;

// Training seeds run from 0 to steps * 256 - 1, which is 1,024,000 poses at the default 4000
// steps. That is far below these bases, so the three pose sets share no seed at that length.
constexpr uint64_t kCalibrationSeedBase = uint64_t{1} << 40;
constexpr uint64_t kCheckSeedBase = uint64_t{1} << 41;
constexpr int kBatch = 256;

// Appends kFeatureCount values for one right-hand pose, each rounded to float; the check below
// rounds its inputs the same way.
void appendFeatures(int gesture, uint64_t seed, std::vector<float>& out) {
  HandPose pose = generateHandPose(gesture, seed, HandSide::Right);
  double features[kFeatureCount];
  gestureFeatures(pose.rotations, features);
  for (double f : features) out.push_back(float(f));
}

// Returns false when the file cannot be opened, when fewer bytes are written than given, or when
// closing fails. The file is still closed after a short write.
bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Linear warmup to 3e-3 over 200 steps, then a half cosine down towards 3e-5. Step 0 gives 1.5e-5
// and step 200 gives 3e-3; with 4000 steps, step 2100 is halfway, at 1.515e-3. std::max keeps the
// divisor at 1 or more when steps is 200 or fewer.
double learningRate(int step, int steps) {
  constexpr double kPeak = 3e-3, kFloor = 3e-5;
  constexpr int kWarmup = 200;
  if (step < kWarmup) return kPeak * (step + 1) / kWarmup;
  double t = double(step - kWarmup) / std::max(1, steps - kWarmup);
  return kFloor + 0.5 * (kPeak - kFloor) * (1 + std::cos(std::numbers::pi * t));
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes: 2 for a missing folder, 1 when a file cannot be written, 0 on success.
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output folder> [--steps N] [--seed S]\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  int steps = 4000;
  uint64_t seed = 20240917;
  // Options are read as name and value pairs. Unknown names are skipped, and a trailing name
  // without a value is ignored. A steps value atoi cannot read gives 0, so the training loop does
  // not run.
  for (int i = 2; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--steps") == 0) steps = std::atoi(argv[i + 1]);
    else if (std::strcmp(argv[i], "--seed") == 0) seed = std::strtoull(argv[i + 1], nullptr, 10);
  }
  const auto start = std::chrono::steady_clock::now();
  auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };

  GestureMlp mlp(seed);
  uint64_t pose_seed = 0;
  std::vector<float> inputs;
  std::vector<int> labels(kBatch);
  double loss_sum = 0, accuracy_sum = 0;
  for (int step = 0; step < steps; ++step) {
    inputs.clear();
    for (int b = 0; b < kBatch; ++b) {
      // Labels cycle through the 17 classes across batch boundaries. Since 256 = 15 * 17 + 1, each
      // batch holds every class 15 or 16 times.
      labels[size_t(b)] = int((uint64_t(step) * kBatch + b) % kClassCount);
      appendFeatures(labels[size_t(b)], pose_seed++, inputs);
    }
    double accuracy;
    loss_sum += mlp.trainStep(inputs, labels, learningRate(step, steps), accuracy);
    accuracy_sum += accuracy;
    // Each line averages the last 250 steps; steps after the last multiple of 250 are never
    // reported.
    if ((step + 1) % 250 == 0) {
      std::printf("step %5d  loss %.4f  batch accuracy %.4f  (%.0f s)\n", step + 1,
                  loss_sum / 250, accuracy_sum / 250, seconds());
      std::fflush(stdout);
      loss_sum = accuracy_sum = 0;
    }
  }

  // Population statistics of the batch normalisations.
  inputs.clear();
  // 1024 poses per class for the batch-normalisation statistics, seeded upward from
  // kCalibrationSeedBase.
  for (int i = 0; i < 17 * 1024; ++i) {
    appendFeatures(i % kClassCount, kCalibrationSeedBase + uint64_t(i), inputs);
  }
  mlp.calibrate(inputs);
  const GestureNetValues values = mlp.values();

  // Held-out check in double precision, as the engine will run it.
  constexpr int kPerClass = 1000;
  int confusion[kClassCount][kClassCount] = {};
  double largest_score = 0;
  for (int g = 0; g < kClassCount; ++g) {
    for (int i = 0; i < kPerClass; ++i) {
      // The seed kCheckSeedBase + g * 1000 + i gives every class and index a seed of its own.
      HandPose pose = generateHandPose(g, kCheckSeedBase + uint64_t(g) * kPerClass + i,
                                       HandSide::Right);
      double features[kFeatureCount];
      gestureFeatures(pose.rotations, features);
      for (double& f : features) f = float(f);
      double scores[kClassCount];
      forwardReference(values, features, scores);
      int best = 0;
      // Ties keep the lower class index.
      for (int c = 1; c < kClassCount; ++c) {
        if (scores[c] > scores[best]) best = c;
        largest_score = std::max(largest_score, std::fabs(scores[c]));
      }
      ++confusion[g][best];
    }
  }
  double worst = 1;
  for (int g = 0; g < kClassCount; ++g) {
    double accuracy = double(confusion[g][g]) / kPerClass;
    worst = std::min(worst, accuracy);
    std::printf("%2d %-18s %.3f  confused with:", g, gestureName(g), accuracy);
    for (int c = 0; c < kClassCount; ++c) {
      if (c != g && confusion[g][c] > 0) std::printf(" %d(%d)", c, confusion[g][c]);
    }
    std::printf("\n");
  }
  std::printf("worst class accuracy %.3f, largest |score| %.2f, %.0f s\n", worst, largest_score,
              seconds());

  const std::string param_path = folder + "/hand_gesture_net.param.bin";
  const std::string weight_path = folder + "/hand_gesture_net.weights.bin";
  // The weight file is only attempted once the parameter file has been written. Either writer may
  // throw std::logic_error, and it is not caught here.
  if (!writeFile(param_path, writeParamForm()) ||
      !writeFile(weight_path, writeWeightForm(values))) {
    std::fprintf(stderr, "cannot write %s or %s\n", param_path.c_str(), weight_path.c_str());
    return 1;
  }
  std::printf("wrote %s and %s\n", param_path.c_str(), weight_path.c_str());
  return 0;
}
