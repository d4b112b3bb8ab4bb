// The last line of the C interface: every export runs its body through guardExport, so an
// exception from anything below it (a read error, memory running out, a thread that cannot be
// started) ends the call with the export's failure result and a message on the console. An
// exception must never leave through the C interface: the host process would end. The caller's
// thread makes its thread-local storage first where the memory for it is there (thread_storage.h),
// so that an exception thrown when memory runs out later finds it there; a call made when memory
// has already run out goes on without it.
#pragma once

#include <exception>
#include <utility>

#include "platform/os/thread_storage.h"

namespace kinolyt {

// "<export> failed: <reason>" on the console; never throws.
void reportExportFailure(const char* exportName, const char* reason) noexcept;

template <class R, class Body>
R guardExport(const char* exportName, R failure, Body&& body) noexcept {
  os::prepareCallerThreadStorage();
  try {
    return std::forward<Body>(body)();
  } catch (const std::exception& e) {
    reportExportFailure(exportName, e.what());
  } catch (...) {
    reportExportFailure(exportName, "unknown error");
  }
  return failure;
}

template <class Body>
void guardExport(const char* exportName, Body&& body) noexcept {
  os::prepareCallerThreadStorage();
  try {
    std::forward<Body>(body)();
  } catch (const std::exception& e) {
    reportExportFailure(exportName, e.what());
  } catch (...) {
    reportExportFailure(exportName, "unknown error");
  }
}

}  // namespace kinolyt
