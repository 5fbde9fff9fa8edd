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

// Whether a run of pages must come zero-filled. Small-block pages and large
// blocks of the engine allocator are never read before they are written, so
// they skip the clearing of reused pages.
enum class PageFill : uint8_t {
  kZeroed,
  kUncleared,
};

// Hands out count contiguous pages, page-aligned, zero-filled, inside the
// arena; null when the arena is exhausted or count is 0. Thread-safe.
[[nodiscard]] void* allocatePages(size_t count);

// The same with a choice of fill: kUncleared pages hold whatever they held
// when they were last freed (or zero).
[[nodiscard]] void* allocatePages(size_t count, PageFill fill);

// Gives back a run of pages handed out by allocatePages with the same count.
void freePages(void* pages, size_t count);

// Gives back a whole run handed out by allocatePages; the arena remembers
// its length, which is returned (0 for null, which is ignored).
size_t freePageRun(void* pages);

// Freed pages stay resident for quick reuse while the arena holds at most
// this many such pages: 16 MB. That covers the buffers that come and go
// with a frame or a decoded image (a stage-sized surface at 1920 x 1080 is
// 8 MB; a 1024 x 1024 image and its inflate buffer are 4 MB each) without
// the system clearing every page again on its first touch, which cost a
// sixth of an image decode. Beyond that, the runs freed longest ago go back
// to the system until half of it is left; a freed run of
// kReleaseAtOncePages (16 MB) or more goes back at once. Retained pages were
// all in use once, so they raise the peak resident size only when a peak
// is followed by a different mix of sizes. Pages given back read as zero
// when they are reused.
inline constexpr size_t kRetainedFreePages = 4096;
inline constexpr size_t kReleaseAtOncePages = 4096;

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
