#include "platform/os/thread_storage.h"

#include <cxxabi.h>
#include <link.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace kinolyt::os {
namespace {

// Any of this library's thread-local variables: using one makes the thread's whole block.
thread_local volatile char tStorageMade = 0;

// A module (the program or a loaded library) with thread-local variables: the dynamic linker's
// number for it (0: none, or not known) and the size of a thread's block of them.
struct TlsModule {
  size_t id = 0;
  size_t bytes = 0;
};

// What a caller's thread must have, learnt once as the library is loaded, and the mark of a
// thread that has it: a slot of the thread library's own per-thread data (pthread_getspecific
// needs nothing made for the thread, and setting one of a process's first keys takes no memory).
// Before the library's initialisation has run (all zero), nothing is known and every caller's
// thread is taken to need its blocks.
class CallerStorage {
 public:
  CallerStorage() noexcept;
  ~CallerStorage();
  CallerStorage(const CallerStorage&) = delete;
  CallerStorage& operator=(const CallerStorage&) = delete;

  bool markedReady() const noexcept {
    return keyMade_.load(std::memory_order_acquire) && ::pthread_getspecific(key_) != nullptr;
  }
  void markReady() const noexcept {
    // A key past the first ones makes its thread's second-level table here, which can fail: the
    // thread is then simply looked at again at its next call.
    if (keyMade_.load(std::memory_order_acquire)) ::pthread_setspecific(key_, this);
  }
  // Whether the calling thread has both blocks (false when that cannot be known); `highestId` gets
  // the highest module number in use.
  bool blocksThere(size_t& highestId) const noexcept;
  // What making the missing blocks can take, at most: the blocks and a longer table of them.
  size_t bytesToMake(size_t highestId) const noexcept;

 private:
  TlsModule runtime_;  // holds the C++ runtime's exception state
  TlsModule library_;  // this library (id 0 when it has no thread-local variables)
  bool known_ = false;
  pthread_key_t key_{};
  std::atomic<bool> keyMade_{false};  // false again once the library is unloaded
};

// The PT_TLS segment of a module, or null.
const ElfW(Phdr) * tlsSegment(const dl_phdr_info& info) {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i)
    if (info.dlpi_phdr[i].p_type == PT_TLS) return &info.dlpi_phdr[i];
  return nullptr;
}

bool loadedFrom(const dl_phdr_info& info, uintptr_t address) {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info.dlpi_phdr[i];
    const uintptr_t start = info.dlpi_addr + segment.p_vaddr;
    if (segment.p_type == PT_LOAD && address >= start && address - start < segment.p_memsz) return true;
  }
  return false;
}

struct ModuleSearch {
  uintptr_t exceptionState = 0;  // in the loading thread's block of the runtime
  uintptr_t libraryAddress = 0;  // in this library's loaded image
  TlsModule runtime, library;
  bool runtimeFound = false, libraryFound = false;
};

int findModules(dl_phdr_info* info, size_t, void* data) {
  auto& search = *static_cast<ModuleSearch*>(data);
  const ElfW(Phdr)* tls = tlsSegment(*info);
  const TlsModule module{tls != nullptr ? info->dlpi_tls_modid : 0, tls != nullptr ? tls->p_memsz : 0};
  if (loadedFrom(*info, search.libraryAddress)) {
    search.library = module;
    search.libraryFound = true;
  }
  const auto block = reinterpret_cast<uintptr_t>(info->dlpi_tls_data);
  if (tls != nullptr && block != 0 && search.exceptionState >= block && search.exceptionState - block < tls->p_memsz) {
    search.runtime = module;
    search.runtimeFound = true;
  }
  return 0;
}

CallerStorage::CallerStorage() noexcept {
  ModuleSearch search;
  search.exceptionState = reinterpret_cast<uintptr_t>(abi::__cxa_get_globals());
  search.libraryAddress = reinterpret_cast<uintptr_t>(this);
  ::dl_iterate_phdr(findModules, &search);
  runtime_ = search.runtime;
  library_ = search.library;
  known_ = search.runtimeFound && search.libraryFound;
  keyMade_.store(::pthread_key_create(&key_, nullptr) == 0);
}

CallerStorage::~CallerStorage() {
  if (keyMade_.exchange(false)) ::pthread_key_delete(key_);
}

struct BlockSearch {
  size_t runtimeId, libraryId;
  bool runtimeThere = false, libraryThere = false;
  size_t highestId = 0;
};

int findBlocks(dl_phdr_info* info, size_t, void* data) {
  auto& search = *static_cast<BlockSearch*>(data);
  // The calling thread's block, or null when the thread has not made it yet (the dynamic linker
  // answers without making it).
  const bool there = info->dlpi_tls_data != nullptr;
  if (info->dlpi_tls_modid != 0 && info->dlpi_tls_modid == search.runtimeId) search.runtimeThere = there;
  if (info->dlpi_tls_modid != 0 && info->dlpi_tls_modid == search.libraryId) search.libraryThere = there;
  search.highestId = std::max<size_t>(search.highestId, info->dlpi_tls_modid);
  return 0;
}

bool CallerStorage::blocksThere(size_t& highestId) const noexcept {
  BlockSearch search{runtime_.id, library_.id};
  ::dl_iterate_phdr(findBlocks, &search);
  highestId = search.highestId;
  return known_ && search.runtimeThere && (library_.id == 0 || search.libraryThere);
}

size_t CallerStorage::bytesToMake(size_t highestId) const noexcept {
  // A block is taken with malloc; a thread's table of its blocks can have to grow to the highest
  // module number and some room beyond it (two words an entry). The rest is margin, and keeps the
  // probe above the sizes that a thread's free keeps for itself, so that what it gives back is
  // there for any request.
  constexpr size_t kMargin = 4096;
  constexpr size_t kTableRoom = 16;
  const size_t blocks = known_ ? runtime_.bytes + library_.bytes : 1024;
  return kMargin + blocks + (highestId + kTableRoom) * 2 * sizeof(void*);
}

const CallerStorage gCallerStorage;

// Held from a caller's look at malloc to the making of its blocks, so that another caller's look
// cannot take the room that this one has just found and given back. Statically initialised: it
// is there before the library's initialisation, and taking it needs no memory.
pthread_mutex_t gMakingBlocks = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

void prepareThreadStorage() noexcept {
  // The runtime's exception state of this thread is read (the count is kept so that the read is
  // not left out: the function is declared without side effects).
  tStorageMade = static_cast<char>(std::uncaught_exceptions());
}

void prepareCallerThreadStorage() noexcept {
  if (gCallerStorage.markedReady()) return;
  size_t highestId = 0;
  if (!gCallerStorage.blocksThere(highestId)) {
    // Whether the memory is there, asked of malloc, which answers a refusal with null; given back
    // at once, it is what the C library takes for the blocks just after.
    ::pthread_mutex_lock(&gMakingBlocks);
    void* room = std::malloc(gCallerStorage.bytesToMake(highestId));
    const bool roomThere = room != nullptr;
    if (roomThere) {
      std::free(room);
      prepareThreadStorage();
    }
    ::pthread_mutex_unlock(&gMakingBlocks);
    if (!roomThere) return;
  }
  gCallerStorage.markReady();
}

}  // namespace kinolyt::os
