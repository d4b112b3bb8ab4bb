// Nets built while the program (or the library) is ending: a thread that its owner joins only in
// a static destructor may still be loading a net when static destruction begins, and must find a
// working store of shared weights.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "platform/nn/net.h"
#include "tests/platform/nn/nn_forms.h"

namespace kinolyt::nn {
namespace {

std::atomic<int> gLoads{0};

// Registered before any net is loaded, so it runs after every static destructor of the engine:
// waits (at most two seconds) until the thread has loaded more nets, then ends the process
// without the sanitizers' exit-time work.
void afterStaticDestruction() {
  const int before = gLoads.load();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (gLoads.load() < before + 50 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  std::_Exit(gLoads.load() >= before + 50 ? 0 : 4);
}

// Keeps one net loaded, starts a thread that loads nets of the same memory without end, and
// ends the program while it does. Exits 0 unless a load fails or the program crashes.
[[noreturn]] void exitWhileNetsLoad() {
  std::atexit(afterStaticDestruction);
  std::mt19937 rng(5);
  test::ParamWriter p(2, 2);
  p.layer(test::kInputType, {}, {0})
      .layer(test::kInnerProductType, {0}, {1}, {{0, 32}, {1, 0}, {2, 32 * 32}});
  test::WeightWriter w;
  w.tag(0).floats(test::randomFloats(rng, 32 * 32, -1.f, 1.f));
  // Never freed: the thread reads them until the process is gone.
  static const std::vector<unsigned char>* param = new std::vector<unsigned char>(p.bytes());
  static const std::vector<unsigned char>* weights = new std::vector<unsigned char>(w.bytes());
  auto load = [](Net& net) {
    return net.load_param(param->data(), param->size()) == 0 &&
           net.load_model(weights->data(), weights->size()) == 0;
  };
  // Its shared weights are found by every later load.
  static Net* kept = new Net;
  if (!load(*kept)) std::_Exit(2);
  std::thread([load] {
    for (;;) {
      Net net;
      if (!load(net)) std::_Exit(3);
      gLoads.fetch_add(1);
    }
  }).detach();
  while (gLoads.load() < 100) std::this_thread::yield();
  std::exit(0);  // static destruction runs while the thread keeps loading
}

TEST(NetExitDeathTest, NetsStillLoadWhileStaticDestructionRuns) {
  EXPECT_EXIT(exitWhileNetsLoad(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kinolyt::nn
