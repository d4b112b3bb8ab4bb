#include "platform/os/shared_work.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/os/thread_start.h"

namespace kinolyt::os {

namespace {

// The processors this process may run on (its affinity, as taskset or a container's CPU set narrow
// it), or all of the machine's when that cannot be read.
unsigned usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned helperThreadCount(unsigned most) {
  const unsigned processors = usableProcessors();
  return std::min(processors, std::max(1u, most)) - 1;
}

void shareWork(size_t parts, unsigned helpers, const std::function<void(size_t part, bool onCaller)>& work) {
  std::atomic<size_t> next{0};
  std::mutex failureMutex;
  std::exception_ptr failure;
  auto take = [&](bool onCaller) {
    try {
      for (size_t part = next++; part < parts; part = next++) work(part, onCaller);
    } catch (...) {
      // No thread takes a new part after a failure; the first failure goes to the caller.
      next.store(parts);
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  const size_t wanted = parts > 1 ? std::min<size_t>(helpers, parts - 1) : 0;
  std::vector<std::thread> threads;
  try {
    threads.reserve(wanted);
  } catch (const std::bad_alloc&) {
    // No room to keep helpers: the caller works alone.
  }
  for (size_t t = 0; t < threads.capacity() && t < wanted; ++t) {
    std::thread thread;
    if (startThread(thread, take, false) != 0) break;
    threads.push_back(std::move(thread));
  }
  take(true);
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace kinolyt::os
