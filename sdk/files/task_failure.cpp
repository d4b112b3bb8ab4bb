#include "sdk/files/task_failure.h"

#include <exception>
#include <new>

#include "platform/os/console.h"

namespace kinolyt {

void reportTaskException(const char* outOfMemory, const char* failed) noexcept {
  try {
    try {
      throw;
    } catch (const std::bad_alloc&) {
      os::consolePrintf("%s\n", outOfMemory);
    } catch (const std::exception& e) {
      os::consolePrintf("%s：%s！\n", failed, e.what());
    }
  } catch (const std::exception&) {
    // The message itself could not be made: the task's status still tells.
  }
}

}  // namespace kinolyt
