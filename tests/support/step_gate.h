// Holds a worker thread at one step of its task until the test releases it: the worker calls the
// gate's arriver() after each step (from a row or read observer); at the gate's step it stands
// still. The arriver shares the gate's state, so a worker that still calls it after the gate has
// gone (a test that ended early, before the worker was joined) finds it released and goes on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace kinolyt::test {

class StepGate {
 public:
  explicit StepGate(size_t step) : state_(std::make_shared<State>(step)) {}
  ~StepGate() { release(); }
  StepGate(const StepGate&) = delete;
  StepGate& operator=(const StepGate&) = delete;

  // For the worker: returns at once except at the gate's step, where it waits for release().
  std::function<void(size_t)> arriver() const {
    return [state = state_](size_t step) { state->arrive(step); };
  }
  // Whether the worker reached the gate within a generous deadline.
  bool waitUntilHeld() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->wake.wait_for(lock, std::chrono::seconds(20), [this] { return state_->held; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->released = true;
    }
    state_->wake.notify_all();
  }

 private:
  struct State {
    explicit State(size_t s) : step(s) {}
    void arrive(size_t at) {
      if (at != step) return;
      std::unique_lock<std::mutex> lock(mutex);
      held = true;
      wake.notify_all();
      wake.wait(lock, [this] { return released; });
    }
    const size_t step;
    std::mutex mutex;
    std::condition_variable wake;
    bool held = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kinolyt::test
