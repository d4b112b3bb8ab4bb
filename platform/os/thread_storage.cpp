#include "platform/os/thread_storage.h"

#include <exception>

namespace kinolyt::os {
namespace {

// Any of this library's thread-local variables: using one makes the thread's whole block.
thread_local volatile char tStorageMade = 0;

}  // namespace

void prepareThreadStorage() noexcept {
  // The runtime's exception state of this thread is read (the count is kept so that the read is
  // not left out: the function is declared without side effects).
  tStorageMade = static_cast<char>(std::uncaught_exceptions());
}

}  // namespace kinolyt::os
