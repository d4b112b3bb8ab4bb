#include "platform/os/thread_start.h"

#include <pthread.h>
#include <sys/mman.h>

#include <atomic>

#include "platform/os/console.h"

namespace kinolyt::os {
namespace {

std::atomic<int> gRefusedStarts{0};

// Room beyond the stack for what a new thread takes first: its thread-local storage, its share of
// a malloc heap (a heap that must grow grows by at least 128 KiB).
constexpr size_t kFirstMemory = size_t{1} << 20;

// The stack (and guard) a thread gets by the process's defaults.
size_t defaultStackBytes() {
  size_t stack = size_t{8} << 20, guard = 4096;
  pthread_attr_t attr;
  if (pthread_getattr_default_np(&attr) == 0) {
    size_t s = 0, g = 0;
    if (pthread_attr_getstacksize(&attr, &s) == 0 && s > 0) stack = s;
    if (pthread_attr_getguardsize(&attr, &g) == 0) guard = g;
    pthread_attr_destroy(&attr);
  }
  return stack + guard;
}

}  // namespace

bool roomForNewThread() noexcept {
  static const size_t bytes = defaultStackBytes() + kFirstMemory;
  // Writable and private, so that it counts where the system accounts for committed memory too;
  // no page of it is touched.
  void* room = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, bytes);
  return true;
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
