// The process-wide page arena: every 4 KB page of the engine, small-block
// pages, large blocks and collected pages alike, comes from one reserved
// range of address space, so page-address masks and page-kind maps indexed
// by page number work for every engine address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace PageArena {

inline constexpr size_t kPageSize = 4096;
inline constexpr unsigned kPageShift = 12;

// Hands out count contiguous pages, page-aligned, zero-filled, inside the
// arena; null when the arena is exhausted. Thread-safe.
[[nodiscard]] void* allocatePages(size_t count);

// Gives back a run of pages handed out by allocatePages with the same count.
void freePages(void* pages, size_t count);

// The reserved range. The range exists from the first call of any function
// here (it is reserved on first use) to the end of the process.
uintptr_t base();
size_t capacityPages();

inline bool contains(const void* address) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  return a - base() < capacityPages() * kPageSize;
}

// Page number of an arena address (0 for the first page of the arena).
inline size_t pageIndex(const void* address) {
  return (reinterpret_cast<uintptr_t>(address) - base()) >> kPageShift;
}

// Pages currently handed out (for tests and statistics).
size_t pagesInUse();

}  // namespace PageArena
