/*
 * Replaces the global allocation operators with malloc, posix_memalign and free wrappers that
 * consult shared atomics, so one chosen allocation can be made to fail. armAllocationFailure
 * resets the counters and sets gArmed last. While armed, failsNow numbers each allocation of every
 * thread and fails the one equal to gFailAt. disarmAllocationFailure clears the flag and returns
 * the count and whether the failure came. nameAllocationRuns installs, once, the signal and
 * sanitizer death hooks whose report uses only static buffers and write(2).
 */
#include "tests/support/allocation_failure/allocation_failure.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with this macro, Clang through __has_feature; either way
// KINOLYT_UNDER_ASAN selects the sanitizer death callback below.
#define KINOLYT_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KINOLYT_UNDER_ASAN 1
#endif
#endif
#if KINOLYT_UNDER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace kinolyt::test {
namespace {

// Plain atomics only: every allocation of every thread reads them.
std::atomic<bool> gArmed{false};
std::atomic<uint64_t> gCount{0};
// The 1-based number of the allocation to fail; n starts at 1, so 0 never matches and nothing
// fails.
std::atomic<uint64_t> gFailAt{0};
std::atomic<bool> gInjected{false};
// How many times the failure was armed; zero lets reportDeath say the process died before any
// armed run.
std::atomic<uint64_t> gArmedRuns{0};

// Whether this allocation is the one to fail (counting it while armed).
bool failsNow() noexcept {
  // The acquire load pairs with the release store in armAllocationFailure, so a thread that sees
  // the flag also sees the reset counter and the new gFailAt.
  if (!gArmed.load(std::memory_order_acquire)) return false;
  // fetch_add hands each allocation of any thread its own number, so only one allocation per armed
  // run can equal gFailAt.
  const uint64_t n = gCount.fetch_add(1) + 1;
  if (n != gFailAt.load(std::memory_order_relaxed)) return false;
  gInjected.store(true);
  return true;
}

void* allocate(std::size_t bytes) noexcept {
  if (failsNow()) return nullptr;
  // malloc(0) may return null, which would read as a failure here; asking for 1 byte avoids that.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* allocateAligned(std::size_t bytes, std::align_val_t alignment) noexcept {
  if (failsNow()) return nullptr;
  void* p = nullptr;
  // posix_memalign needs an alignment that is a multiple of sizeof(void*), so smaller requested
  // alignments are raised to it.
  const size_t a = std::max(static_cast<size_t>(alignment), sizeof(void*));
  return ::posix_memalign(&p, a, bytes == 0 ? 1 : bytes) == 0 ? p : nullptr;
}

// The report of a process that dies: static storage and write(2) only.
char gWhat[201] = "allocation failure runs";
// Makes the report appear once, even when a sanitizer callback and a signal handler both run.
std::atomic<bool> gDeathReported{false};

// Copies until the text's terminator or until the line is full, silently cutting the rest.
void appendText(char* line, size_t& used, size_t room, const char* text) {
  for (; *text != '\0' && used < room; ++text) line[used++] = *text;
}

void reportDeath() noexcept {
  if (gDeathReported.exchange(true)) return;
  char line[400];
  size_t used = 0;
  appendText(line, used, sizeof line, gWhat);
  if (gArmedRuns.load() == 0) {
    appendText(line, used, sizeof line, ": the process died before the first armed run\n");
  } else {
    appendText(line, used, sizeof line, ": the process died; allocation ");
    char digits[24];
    size_t n = 0;
    // The digits are produced least significant first and copied back in reverse. For example,
    // 1234 is stored as "4321" and written as 1234; the do-while still writes "0" for zero, and 24
    // places cover the 20 digits of the largest uint64_t.
    uint64_t v = gFailAt.load();
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0 && used < sizeof line) line[used++] = digits[--n];
    appendText(line, used, sizeof line, " was made to fail in the last armed run\n");
  }
  // write(2) may be called from a signal handler; a failed write cannot be reported anywhere, so
  // its result is dropped.
  ssize_t ignored = ::write(STDERR_FILENO, line, used);
  (void)ignored;
}

void onFatalSignal(int signal) {
  reportDeath();
  std::raise(signal);  // the handler was reset to the default when it was entered
}

void installDeathReport() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    // SA_RESETHAND restores the default action on entry, so the raise in onFatalSignal ends the
    // process with the original signal. SA_NODEFER keeps that signal from being blocked while the
    // handler runs.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
#if KINOLYT_UNDER_ASAN
    // The sanitizer handles the faults itself and calls this before it ends the process.
    __sanitizer_set_death_callback(reportDeath);
    // The sanitizer reports faults through the death callback, so only abort and
    // illegal-instruction signals get the handler.
    for (int signal : {SIGABRT, SIGILL}) ::sigaction(signal, &action, nullptr);
#else
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE}) ::sigaction(signal, &action, nullptr);
#endif
    // UndefinedBehaviorSanitizer, where it runs beside AddressSanitizer, keeps death callbacks of
    // its own (and ends the process with exit, not a signal).
    if (void* ubsan = ::dlopen("libubsan.so.1", RTLD_NOW | RTLD_NOLOAD)) {
      using SetDeathCallback = void (*)(void (*)());
      // RTLD_NOLOAD finds libubsan only if it is already loaded, so no library is pulled in; the
      // same report is registered with it, and dlclose drops the extra reference.
      if (auto set = reinterpret_cast<SetDeathCallback>(::dlsym(ubsan, "__sanitizer_set_death_callback"))) set(reportDeath);
      ::dlclose(ubsan);
    }
  });
}

}  // namespace

void armAllocationFailure(uint64_t failAt) {
  // Counting stops before the counters are reset, so no allocation lands between old and new
  // values; the release store at the end publishes them all.
  gArmed.store(false);
  gCount.store(0);
  gInjected.store(false);
  gFailAt.store(failAt);
  gArmedRuns.fetch_add(1);
  gArmed.store(true, std::memory_order_release);
}

// The count includes the failed allocation; injected stays false when the work made fewer than
// failAt allocations.
AllocationRun disarmAllocationFailure() {
  gArmed.store(false);
  return {gCount.load(), gInjected.load()};
}

void nameAllocationRuns(const char* what) {
  // The death hooks are installed on first naming; the label is cut to the 200 characters gWhat
  // holds.
  installDeathReport();
  const size_t n = std::min(std::strlen(what), sizeof gWhat - 1);
  std::memcpy(gWhat, what, n);
  gWhat[n] = '\0';
}

}  // namespace kinolyt::test

// ---- The replaced global allocation functions ------------------------------------------------

using kinolyt::test::allocate;
using kinolyt::test::allocateAligned;

// The throwing forms turn a null from the wrappers into std::bad_alloc; the nothrow forms below
// pass the null on.
void* operator new(std::size_t bytes) {
  if (void* p = allocate(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) {
  if (void* p = allocate(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new(std::size_t bytes, std::align_val_t alignment) {
  if (void* p = allocateAligned(bytes, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes, std::align_val_t alignment) {
  if (void* p = allocateAligned(bytes, alignment)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAligned(bytes, alignment);
}
void* operator new[](std::size_t bytes, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocateAligned(bytes, alignment);
}

// Every form, aligned ones included, hands the block to free, which accepts both malloc and
// posix_memalign memory.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
