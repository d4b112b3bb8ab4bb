#include "sdk/api/export_guard.h"

#include "platform/os/console.h"

namespace kinolyt {

void reportExportFailure(const char* exportName, const char* reason) noexcept {
  try {
    os::consolePrintf("%s failed: %s\n", exportName, reason);
  } catch (...) {
    // Nothing more can be said; the export still returns its failure result.
  }
}

}  // namespace kinolyt
