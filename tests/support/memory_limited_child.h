// Runs part of a test in a child process whose memory runs out for real: from a moment the part
// chooses (before a task starts, or from inside the task through one of its observers) the
// child's address space may grow by only a few megabytes more (RLIMIT_AS), so every allocation
// beyond that fails as it would on a machine that has no more memory: operator new throws
// std::bad_alloc, malloc and mmap fail. Where the task runs out depends only on how much it asks
// for after that moment, not on the machine or on what the test process did before: the child
// runs on one processor (the SDK starts no helper threads there) with one malloc heap (no
// per-thread heaps that reserve address space), and the free memory its heap already holds is
// taken up before the limit is set.
//
// The child reports back through a pipe what the SDK wrote to its console and a few numbers that
// the part gives; the parent then checks them with the usual assertions. A child that crashes or
// hangs (it is killed after a time-out) is reported as such.
//
// AddressSanitizer and ThreadSanitizer reserve terabytes of address space for their shadow memory,
// so an address-space limit cannot be used under them: kMemoryLimitWorks is false there and the
// tests skip.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kinolyt::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMemoryLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kMemoryLimitWorks = false;
#else
inline constexpr bool kMemoryLimitWorks = true;
#endif
#else
inline constexpr bool kMemoryLimitWorks = true;
#endif

// What the part running in the child may do. Safe to call from any of the child's threads.
class ChildMemory {
 public:
  // From now on the process may take at most `bytes` more memory: the free memory its heap holds
  // is taken up, then its address space may grow by `bytes`. Only the first call after a lift()
  // takes effect.
  void allowOnly(size_t bytes);
  // Lets the process grow again.
  void lift();
  // Whether allowOnly has taken effect since the start (or the last lift).
  bool limited() const;
  // Appends a number to what the parent receives.
  void report(int64_t value);
  // Forgets what the console received so far (an import's long read report, for instance); call
  // it while no task writes.
  void clearConsole();
};

// The address space a new thread takes for its stack (and guard), by the process's defaults: a
// part that limits memory before it starts a task leaves this much more for the task's thread.
size_t newThreadBytes();

struct ChildOutcome {
  bool ended = false;           // the part ran to its end and the child exited normally
  std::string how;              // how the child ended otherwise ("killed by signal 9", ...)
  std::string console;          // what the SDK wrote to the console in the child (UTF-8)
  std::vector<int64_t> values;  // what the part reported, in order
};

// Runs `part` in a forked child (on one processor, one malloc arena, the console captured) and
// waits for it; the child is killed after `timeout`. The part must not use test assertions (they
// would stay in the child): it reports numbers instead. It must lift the limit and let every
// thread it started end before it returns.
ChildOutcome runInMemoryLimitedChild(const std::function<void(ChildMemory&)>& part,
                                     std::chrono::seconds timeout = std::chrono::seconds(60));

}  // namespace kinolyt::test
