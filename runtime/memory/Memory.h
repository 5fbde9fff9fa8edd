// The engine's allocator interface: allocMemory and freeMemory, and the base
// of engine classes that allocate through them.
#pragma once

#include <cstddef>
#include <new>

#ifdef ENGINE_SANITIZE
#include <sanitizer/asan_interface.h>
#endif

// Returns a block of at least size bytes, aligned on 16 bytes, or null when
// memory is exhausted or the size is absurd. Blocks of up to 2,032 bytes lie
// inside a 4 KB page at a non-zero offset; larger blocks start on a page
// boundary, so a block's address alone tells how to free it.
[[nodiscard]] void* allocMemory(size_t size);

// The same, zero-filled. Large blocks come as zeroed pages, so the pages
// of a big table that the process never touches cost nothing.
[[nodiscard]] void* allocZeroedMemory(size_t size);

// Gives a block of allocMemory or allocZeroedMemory back; null is ignored.
void freeMemory(void* block);

// The blocks of allocMemory not yet given back, process-wide: their number
// and the bytes they occupy (a small block counts its whole size-class
// block, a large one its whole pages). Each figure is exact once the
// threads that allocate have stopped; private pools and collected pages
// are not included. Tests compare two readings to show that an operation
// left nothing behind.
struct MemoryUsage {
  size_t blocks;
  size_t bytes;
};
MemoryUsage memoryUsage();

// For tests: the count-th call of allocMemory or allocZeroedMemory from
// now on, on any thread, returns null without allocating; the calls before
// and after it are served as usual. 0 disarms the switch. The armed check is one
// predictable branch in every allocMemory, so the switch exists in every
// build.
void setAllocationFailureCountdown(size_t count);
// Calls left before the injected failure: 0 once it has happened or when
// the switch is disarmed.
size_t allocationFailureCountdown();

// Base of engine classes that are not collected: their new and delete go
// through the engine allocator. The new operator is non-throwing, so a
// failed allocation makes the new-expression yield null and nothing is
// constructed.
struct EngineObject {
  static void* operator new(size_t size) noexcept { return allocMemory(size); }
  static void* operator new[](size_t size) noexcept { return allocMemory(size); }
  static void operator delete(void* block) noexcept { freeMemory(block); }
  static void operator delete[](void* block) noexcept { freeMemory(block); }
  // Construction in storage the caller already has (the class-specific new
  // above would otherwise hide the standard placement form).
  static void* operator new(size_t, void* place) noexcept { return place; }
  static void operator delete(void*, void*) noexcept {}
};

// No adaptor puts standard containers on this allocator: without
// exceptions a container cannot report a failed allocation, so engine code
// holds its growable arrays in EngineArray (runtime/memory/EngineArray.h), whose
// growth returns false.

// The sanitizer build keeps the engine allocator, so AddressSanitizer cannot
// see engine blocks by itself: the allocator marks free blocks and unused
// page space as poisoned and a block's requested bytes as addressable, and
// any access to poisoned bytes is reported. Both are no-ops otherwise.
inline void poisonMemory(const void* address, size_t size) {
#ifdef ENGINE_SANITIZE
  __asan_poison_memory_region(address, size);
#else
  (void)address;
  (void)size;
#endif
}

inline void unpoisonMemory(const void* address, size_t size) {
#ifdef ENGINE_SANITIZE
  __asan_unpoison_memory_region(address, size);
#else
  (void)address;
  (void)size;
#endif
}
