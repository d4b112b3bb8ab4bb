// Holds a worker thread at one step of its task until the test releases it: the worker calls
// arrive(step) after each step (from a row or read observer); at the gate's step it stands still.
// Release the gate and let the worker end before the gate goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace kinolyt::test {

class StepGate {
 public:
  explicit StepGate(size_t step) : step_(step) {}
  ~StepGate() { release(); }
  StepGate(const StepGate&) = delete;
  StepGate& operator=(const StepGate&) = delete;

  // Called by the worker; returns at once except at the gate's step, where it waits for release().
  void arrive(size_t step) {
    if (step != step_) return;
    std::unique_lock<std::mutex> lock(mutex_);
    held_ = true;
    wake_.notify_all();
    wake_.wait(lock, [this] { return released_; });
  }
  // Whether the worker reached the gate within a generous deadline.
  bool waitUntilHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return wake_.wait_for(lock, std::chrono::seconds(20), [this] { return held_; });
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    wake_.notify_all();
  }

 private:
  const size_t step_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool held_ = false;
  bool released_ = false;
};

}  // namespace kinolyt::test
