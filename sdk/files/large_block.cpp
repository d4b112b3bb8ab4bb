/*
 * Allocates and frees the blocks declared in large_block.h: requests smaller than the 2 MB
 * alignment use malloc and free, larger ones are rounded up to whole alignments and mapped
 * anonymously. Both functions choose by the same test on `bytes`, so freeLargeBlock must get the
 * size used at allocation.
 */
#include "sdk/files/large_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace kinolyt {
namespace {

inline size_t roundUp(size_t bytes) {
  return (bytes + kLargeBlockAlignment - 1) / kLargeBlockAlignment * kLargeBlockAlignment;
}

}  // namespace

void* allocateLargeBlock(size_t bytes, bool hugePages) {
  if (bytes < kLargeBlockAlignment) {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  const size_t size = roundUp(bytes);
  // Either sum wrapping past the top of size_t is refused as out of memory.
  if (size < bytes || size + kLargeBlockAlignment < size) throw std::bad_alloc();
  // Map one alignment more than needed and give back the unaligned head and the tail.
  void* mapped = mmap(nullptr, size + kLargeBlockAlignment, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
  // With size 4 MB and a 6 MB mapping at 0x201000, aligned is 0x400000, so 0x1FF000 bytes of head
  // and 0x1000 bytes past 0x800000 are unmapped.
  const uintptr_t aligned = (start + kLargeBlockAlignment - 1) / kLargeBlockAlignment * kLargeBlockAlignment;
  if (aligned > start) munmap(mapped, aligned - start);
  const uintptr_t end = start + size + kLargeBlockAlignment;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  void* block = reinterpret_cast<void*>(aligned);
  if (hugePages) madvise(block, size, MADV_HUGEPAGE);  // best effort: ordinary pages otherwise
  return block;
}

void freeLargeBlock(void* block, size_t bytes) noexcept {
  if (block == nullptr) return;
  if (bytes < kLargeBlockAlignment) {
    std::free(block);
    return;
  }
  munmap(block, roundUp(bytes));
}

}  // namespace kinolyt
