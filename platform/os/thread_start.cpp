#include "platform/os/thread_start.h"

#include <atomic>

#include "platform/os/console.h"

namespace kinolyt::os {
namespace {

std::atomic<int> gRefusedStarts{0};

}  // namespace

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
