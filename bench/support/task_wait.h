// Waiting for an import, export or write task in a benchmark: polls its status until it is done
// (4) or has failed (3) and returns that status. discardConsole is a console sink that drops the
// readers' per-frame diagnostics while a take is imported.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>

#include "sdk/files/task_progress.h"

namespace kinolyt::bench {

template <class Status>
int32_t waitForEnd(Status status) {
  int32_t s = status();
  while (s != TaskStatus::Done && s != TaskStatus::Failed) {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    s = status();
  }
  return s;
}

inline void discardConsole(void*, std::string_view) {}

}  // namespace kinolyt::bench
