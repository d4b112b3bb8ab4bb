// Starting the threads the SDK owns. Creating a thread fails (std::system_error) when the
// process is at its thread limit or out of memory; startThread turns that into an error number,
// so every start is guarded and its caller reports the failure instead of ending the host
// process. Tests can make starts fail through failThreadStarts.
// A thread is started only when there is room for its stack and the first memory it takes
// (roomForNewThread), and first makes its thread-local storage (thread_storage.h).
#pragma once

#include <cerrno>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/os/thread_storage.h"

namespace kinolyt::os {

// For tests: the next `count` thread starts fail with EAGAIN, as at the process's thread limit
// (0 lets every start run again). Counts down across all threads.
void failThreadStarts(int count);
// True (and one refusal used up) when a start is to fail.
bool threadStartRefused();

// Whether the process can take a new thread's stack and the first memory the thread takes: asked
// of the system as one mapping of that size, given back at once. Where memory is limited (an
// address-space limit, strict overcommit) and has run out, a thread could be made but not its
// thread-local storage, and the C library would end the process; the start fails instead (ENOMEM).
bool roomForNewThread() noexcept;

// What a thread started by startThread runs: its storage made, then the function.
template <class F>
struct PreparedThreadEntry {
  F f;
  template <class... Args>
  auto operator()(Args&&... args) -> std::invoke_result_t<F&, Args...> {
    prepareThreadStorage();
    return std::invoke(f, std::forward<Args>(args)...);
  }
};

// Starts `thread` (a std::thread, or a std::jthread, which hands f its stop token) running
// f(args...): 0, or the error number of the failed start (EAGAIN at the thread limit, ENOMEM when
// memory runs out), with `thread` left as it was.
template <class Thread, class F, class... Args>
int startThread(Thread& thread, F&& f, Args&&... args) noexcept {
  if (threadStartRefused()) return EAGAIN;
  if (!roomForNewThread()) return ENOMEM;
  try {
    thread = Thread(PreparedThreadEntry<std::decay_t<F>>{std::forward<F>(f)}, std::forward<Args>(args)...);
    return 0;
  } catch (const std::system_error& e) {
    return e.code().value() != 0 ? e.code().value() : EAGAIN;
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  }
}

// The console message for a failed start: "无法启动<what>线程：<reason>！".
void reportThreadStartFailure(const char* what, int errorNumber);

}  // namespace kinolyt::os
