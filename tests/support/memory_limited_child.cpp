#include "tests/support/memory_limited_child.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/os/console.h"

namespace kinolyt::test {
namespace {

// The child's state lives in static storage: nothing that the part's reports or the console
// messages need is allocated, so they work while memory is short.
constexpr size_t kConsoleBytes = size_t{1} << 20;
char gConsole[kConsoleBytes];
std::atomic<size_t> gConsoleUsed{0};  // the sink runs under the SDK's console lock
constexpr size_t kMostValues = 64;
int64_t gValues[kMostValues];
std::atomic<size_t> gValueCount{0};
std::atomic<bool> gLimited{false};
// Blocks up to this size come from the heap, larger ones are mappings of their own.
constexpr size_t kHeapBlockBytes = size_t{64} << 10;
rlimit gInitialLimit{};

void captureConsole(void*, std::string_view text) {
  const size_t used = gConsoleUsed.load();
  const size_t n = std::min(text.size(), kConsoleBytes - used);
  std::memcpy(gConsole + used, text.data(), n);
  gConsoleUsed.store(used + n);
}

// The size of the address space now: the first field of /proc/self/statm, in pages.
size_t addressSpaceBytes() {
  char text[128] = {};
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  size_t pages = 0;
  for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
    pages = pages * 10 + static_cast<size_t>(text[i] - '0');
  return pages * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// One processor: the SDK's shared work then starts no helper threads, whatever the machine.
void keepToOneProcessor() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    ::sched_setaffinity(0, sizeof set, &set);
    return;
  }
}

// Fills the holes of the heap that the child took over from its parent (and its own before the
// limit): memory freed there stays mapped, so the limit alone would leave it to the task besides
// its headroom. Blocks are taken while they fit into what is mapped already and kept for good.
void takeUpMappedFreeMemory() {
  ::malloc_trim(0);
  for (size_t size = kHeapBlockBytes; size >= 4096; size /= 2) {
    for (;;) {
      const size_t before = addressSpaceBytes();
      void* block = std::malloc(size);
      if (block == nullptr) break;
      if (addressSpaceBytes() > before) {
        std::free(block);  // it made the heap grow: no hole of this size is left
        break;
      }
    }
  }
}

bool writeAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void runChild(int out, const std::function<void(ChildMemory&)>& part, std::chrono::seconds timeout) {
  ::alarm(static_cast<unsigned>(timeout.count()));  // a hang ends the child (SIGALRM)
  keepToOneProcessor();
  // One heap for every thread, large blocks mapped on their own and given back when freed (a
  // fixed threshold: glibc would otherwise raise it as large blocks are freed and keep them).
  ::mallopt(M_ARENA_MAX, 1);
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(kHeapBlockBytes * 2));
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(kHeapBlockBytes * 2));
  ::getrlimit(RLIMIT_AS, &gInitialLimit);
  os::setConsoleSink(captureConsole, nullptr);
  ChildMemory memory;
  part(memory);
  memory.lift();
  os::setConsoleSink(nullptr, nullptr);
  const uint64_t values = std::min(gValueCount.load(), kMostValues);
  const uint64_t consoleBytes = gConsoleUsed.load();
  const bool sent = writeAll(out, &values, sizeof values) && writeAll(out, gValues, values * sizeof(int64_t)) &&
                    writeAll(out, &consoleBytes, sizeof consoleBytes) && writeAll(out, gConsole, consoleBytes);
  ::_exit(sent ? 0 : 3);
}

}  // namespace

void ChildMemory::allowOnly(size_t bytes) {
  if (gLimited.exchange(true)) return;
  takeUpMappedFreeMemory();
  rlimit limit = gInitialLimit;
  const size_t wanted = addressSpaceBytes() + bytes;
  if (limit.rlim_max == RLIM_INFINITY || wanted < limit.rlim_max) limit.rlim_cur = wanted;
  ::setrlimit(RLIMIT_AS, &limit);
}

void ChildMemory::lift() {
  ::setrlimit(RLIMIT_AS, &gInitialLimit);
  gLimited.store(false);
}

bool ChildMemory::limited() const { return gLimited.load(); }

void ChildMemory::clearConsole() { gConsoleUsed.store(0); }

size_t newThreadBytes() {
  pthread_attr_t attr;
  size_t stack = size_t{8} << 20, guard = 4096;
  if (::pthread_getattr_default_np(&attr) == 0) {
    ::pthread_attr_getstacksize(&attr, &stack);
    ::pthread_attr_getguardsize(&attr, &guard);
    ::pthread_attr_destroy(&attr);
  }
  return stack + guard;
}

void ChildMemory::report(int64_t value) {
  const size_t i = gValueCount.fetch_add(1);
  if (i < kMostValues) gValues[i] = value;
}

ChildOutcome runInMemoryLimitedChild(const std::function<void(ChildMemory&)>& part, std::chrono::seconds timeout) {
  ChildOutcome outcome;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    outcome.how = "no pipe";
    return outcome;
  }
  std::fflush(nullptr);  // nothing buffered is written twice
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    runChild(fds[1], part, timeout);
  }
  ::close(fds[1]);
  if (child < 0) {
    ::close(fds[0]);
    outcome.how = "no child";
    return outcome;
  }
  std::string received;
  char buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    received.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status)) {
    outcome.how = "killed by signal " + std::to_string(WTERMSIG(status));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    outcome.how = "exited with " + std::to_string(WEXITSTATUS(status));
  }
  // The report: the count of values, the values, the length of the console text, the text.
  uint64_t count = 0;
  size_t at = 0;
  auto take = [&](void* into, size_t bytes) {
    if (received.size() - at < bytes) return false;
    std::memcpy(into, received.data() + at, bytes);
    at += bytes;
    return true;
  };
  if (!outcome.how.empty() || !take(&count, sizeof count) || count > kMostValues) {
    if (outcome.how.empty()) outcome.how = "no report";
    return outcome;
  }
  outcome.values.resize(count);
  uint64_t consoleBytes = 0;
  if (!take(outcome.values.data(), count * sizeof(int64_t)) || !take(&consoleBytes, sizeof consoleBytes) ||
      received.size() - at != consoleBytes) {
    outcome.how = "a broken report";
    return outcome;
  }
  outcome.console = received.substr(at);
  outcome.ended = true;
  return outcome;
}

}  // namespace kinolyt::test
