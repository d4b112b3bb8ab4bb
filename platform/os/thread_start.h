// Starting the threads the SDK owns. Creating a thread fails (std::system_error) when the
// process is at its thread limit or out of memory; startThread turns that into an error number,
// so every start is guarded and its caller reports the failure instead of ending the host
// process. Tests can make starts fail through failThreadStarts.
#pragma once

#include <cerrno>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace kinolyt::os {

// For tests: the next `count` thread starts fail with EAGAIN, as at the process's thread limit
// (0 lets every start run again). Counts down across all threads.
void failThreadStarts(int count);
// True (and one refusal used up) when a start is to fail.
bool threadStartRefused();

// Starts `thread` (a std::thread, or a std::jthread, which hands f its stop token) running
// f(args...): 0, or the error number of the failed start (EAGAIN at the thread limit, ENOMEM when
// memory runs out), with `thread` left as it was.
template <class Thread, class F, class... Args>
int startThread(Thread& thread, F&& f, Args&&... args) noexcept {
  if (threadStartRefused()) return EAGAIN;
  try {
    thread = Thread(std::forward<F>(f), std::forward<Args>(args)...);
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
