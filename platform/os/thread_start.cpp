#include "platform/os/thread_start.h"

#include <atomic>
#include <exception>

#include "platform/os/console.h"

namespace kinolyt::os {
namespace {

std::atomic<int> gRefusedStarts{0};

// Any of this library's thread-local variables: using one makes the thread's whole block.
thread_local volatile char tStorageMade = 0;

}  // namespace

void prepareThreadStorage() noexcept {
  // The runtime's exception state of this thread is read (the count is kept so that the read is
  // not left out: the function is declared without side effects).
  tStorageMade = static_cast<char>(std::uncaught_exceptions());
}

void failThreadStarts(int count) { gRefusedStarts.store(count > 0 ? count : 0); }

bool threadStartRefused() {
  int left = gRefusedStarts.load();
  while (left > 0) {
    if (gRefusedStarts.compare_exchange_weak(left, left - 1)) return true;
  }
  return false;
}

void reportThreadStartFailure(const char* what, int errorNumber) {
  consolePrintf("无法启动%s线程：%s！\n", what, std::generic_category().message(errorNumber).c_str());
}

}  // namespace kinolyt::os
