// Storage for the large arrays of a take (frame lists, raw record lists): blocks of 2 MB or more
// are anonymous mappings aligned to 2 MB and advised for transparent huge pages, so filling a
// one-hour take (about a gigabyte) costs a few hundred page faults instead of a quarter of a
// million. Smaller blocks come from the ordinary heap. Pages become resident as they are written.
#pragma once

#include <cstddef>
#include <new>

namespace kinolyt {

inline constexpr size_t kLargeBlockAlignment = size_t{2} << 20;

// A block of at least `bytes`; throws std::bad_alloc when there is no memory. `hugePages` false
// maps a large block without the huge-page advice (for a block that may stay mostly empty).
void* allocateLargeBlock(size_t bytes, bool hugePages = true);
// Frees a block of allocateLargeBlock with the same `bytes`.
void freeLargeBlock(void* block, size_t bytes) noexcept;

// A standard allocator on the functions above.
template <class T>
struct LargeBlockAllocator {
  using value_type = T;
  LargeBlockAllocator() = default;
  template <class U>
  LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(allocateLargeBlock(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { freeLargeBlock(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LargeBlockAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace kinolyt
