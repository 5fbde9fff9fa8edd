// The engine's allocator: size classes carved out of 4 KB pages for blocks
// of up to 2,032 bytes, whole pages for larger blocks, and private pools.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>

#include "runtime/memory/Memory.h"
#include "runtime/memory/PageArena.h"
#include "runtime/memory/SpinLock.h"

class SizeClass;

// A free block keeps the next free block of its page in its first word.
struct FreeBlock {
  FreeBlock* next;
};

// The header at the start of every small-block page; the blocks follow it.
//
//   offset  0  free-list head   most recently freed block of the page, or null
//           8  bump pointer     next never-used block, or null once all were used
//          16  page-source mark identifies a small-block page (for assertions)
//          24  page-source word reserved for the page source, zero
//          32  in-use count     u16: blocks of the page handed out
//          40  previous page    links of the class's list of pages with room
//          48  next page
//          56  owner            the SizeClass the page belongs to
//          64  first block
struct PageHeader {
  FreeBlock* freeListHead;
  char* bumpPointer;
  uintptr_t pageSourceMark;
  uintptr_t pageSourceReserved;
  uint16_t inUseCount;
  PageHeader* previousPage;
  PageHeader* nextPage;
  SizeClass* owner;
};
static_assert(offsetof(PageHeader, freeListHead) == 0);
static_assert(offsetof(PageHeader, bumpPointer) == 8);
static_assert(offsetof(PageHeader, pageSourceMark) == 16);
static_assert(offsetof(PageHeader, inUseCount) == 32);
static_assert(offsetof(PageHeader, previousPage) == 40);
static_assert(offsetof(PageHeader, nextPage) == 48);
static_assert(offsetof(PageHeader, owner) == 56);
static_assert(sizeof(PageHeader) == 64);

// The page of a small block: blocks never start at page offset 0.
inline PageHeader* pageHeaderOf(const void* block) {
  return reinterpret_cast<PageHeader*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t{PageArena::kPageSize - 1});
}

// Hands out and takes back runs of whole pages for the allocator; all of
// them come from the process arena, which guards itself.
class PageAllocator {
 public:
  // Page-aligned run of count pages, or null when the arena is exhausted.
  [[nodiscard]] void* allocatePages(size_t count, PageArena::PageFill fill) {
    return PageArena::allocatePages(count, fill);
  }
  // Gives back a run from allocatePages; the arena knows its length, which
  // is returned.
  size_t freePages(void* pages) { return PageArena::freePageRun(pages); }
};

// What a class does with a page whose last block was freed. A private pool
// gives it straight back. A class of the process allocator keeps one empty
// page on its list: a class whose few live blocks come and go would
// otherwise hand its page to the arena at every last free and fetch it again
// at the next allocation, two trips through the arena's lock.
enum class EmptyPagePolicy : uint8_t {
  kGiveBack,
  kKeepOne,
};

// One block size: its pages with room, and the spin lock that guards them
// when the class belongs to the process allocator. Embedded in an object
// that one thread owns, a SizeClass is also a private pool of fixed-size
// records that takes no lock.
class SizeClass {
 public:
  // Blocks follow the page header, so the first never lies at offset 0 and
  // every block is aligned on 16 bytes.
  static constexpr size_t kFirstBlockOffset = sizeof(PageHeader);
  static constexpr size_t kBlockAlignment = 16;
  static constexpr size_t kPageSpan = PageArena::kPageSize - kFirstBlockOffset;
  static constexpr uintptr_t kSmallBlockPageMark = 0x6b6c42656761504dULL;
  static_assert(kFirstBlockOffset % kBlockAlignment == 0);

  // blockSize is raised to a multiple of 16 and must be at most kPageSpan.
  explicit SizeClass(size_t blockSize, EmptyPagePolicy emptyPages = EmptyPagePolicy::kGiveBack);
  // A private pool's owner has returned every record by now; the pages the
  // class still holds (the one fetched ahead for the next request) go back.
  ~SizeClass();
  SizeClass(const SizeClass&) = delete;
  SizeClass& operator=(const SizeClass&) = delete;

  // A block of the class, or null when no page can be had. The caller holds
  // the spin lock, or owns the private pool.
  [[nodiscard]] void* allocateBlock();
  // Gives a block back under the class's spin lock.
  void freeBlock(void* block);

  // Makes a fresh page the current page; false when no memory is left.
  [[nodiscard]] bool fetchPage();
  // Takes back a page whose last block was freed.
  void releaseEmptyPage(PageHeader* page);

  int32_t blocksPerPage() const { return m_blocksPerPage; }
  uint32_t blockSize() const { return m_blockSize; }
  PageHeader* currentPage() const { return m_currentPage; }
  SpinLockWord& spinLock() { return m_spinLock; }
  // Pages the class holds (on its list or full), for statistics and tests.
  int32_t pagesHeld() const { return m_pagesHeld; }
  // Held pages with no block in use (fetched ahead or kept when emptied).
  int32_t emptyPagesHeld() const { return m_emptyPagesHeld; }

 private:
  friend void returnBlockToPage(void* block);

  int32_t m_blocksPerPage;  // compared with the 16-bit in-use count
  uint32_t m_blockSize;     // bytes; the bump stride
  PageHeader* m_currentPage = nullptr;  // head of the list of pages with room, or null
  SpinLockWord m_spinLock{0};
  // The page source's fields.
  [[no_unique_address]] PageAllocator m_pageAllocator;
  int32_t m_pagesHeld = 0;
  int32_t m_emptyPagesHeld = 0;  // pages held whose in-use count is 0
  EmptyPagePolicy m_emptyPagePolicy;
};

// Gives a block back to its page without taking a lock (the page and its
// class are found from the address); a page that empties goes back to the
// page source through its class.
void returnBlockToPage(void* block);

// The process allocator: the size classes and the page allocator for large
// blocks. Used from every thread.
class SmallBlockAllocator {
 public:
  // Requests of up to this many bytes come from size classes.
  static constexpr size_t kLargestSmallBlock = 2032;
  // The largest request served at all: the largest 32-bit size that stays
  // representable when raised to a multiple of 4. Anything larger fails
  // before any size arithmetic, so no page count can wrap.
  static constexpr size_t kLargestRequest = 0xFFFFFFFC;

  // Block sizes of the size classes. Up to 256 bytes every multiple of 16;
  // above, for each count of blocks per page, the largest multiple of 16
  // that still fits that many, since a smaller one would waste the same page
  // space. The last is exactly the largest small block.
  static constexpr uint16_t kSizeClassBlockSizes[] = {
      16,  32,  48,  64,  80,  96,  112, 128, 144, 160,  176,  192,  208,  224,  240,
      256, 288, 304, 336, 352, 400, 448, 496, 576, 672, 800, 1008, 1344, 2016, 2032,
  };
  static constexpr size_t kSizeClassCount = std::size(kSizeClassBlockSizes);

  // The process allocator, created on first use (which fixes the engine
  // revision) and never destroyed.
  static SmallBlockAllocator& process();

  // A block of at least size bytes, 16-aligned, or null.
  [[nodiscard]] void* allocate(size_t size);
  // The same block zero-filled. A large block is taken as zeroed pages, so
  // pages the process never touched are not written at all: a big table
  // costs its page faults only where it is used.
  [[nodiscard]] void* allocateZeroed(size_t size);
  // Gives back a block of allocate; null is ignored.
  void free(void* block);

  // The class that serves requests of size bytes; size is at most 2,032.
  SizeClass* sizeClassFor(size_t size);

  // Blocks handed out by allocate and not yet freed, and the bytes they
  // span (whole class blocks, whole pages for large blocks). Exact while no
  // other thread allocates or frees; private pools are not counted.
  MemoryUsage usage() const;

 private:
  SmallBlockAllocator();
  template <size_t... Index>
  explicit SmallBlockAllocator(std::index_sequence<Index...>);

  void* allocateLarge(size_t size, PageArena::PageFill fill);
  void freeLarge(void* block);

  // Each class on a cache line of its own, so threads working on different
  // classes do not contend for one line. The count of live blocks shares
  // the line: it changes only under the class's spin lock, so relaxed loads
  // and stores (plain moves) keep it exact, and it is atomic only so that
  // usage() may read it without the lock.
  //
  // The next block hint is the block the class's next allocation will
  // likely hand out, written under the lock after each allocation. A thread
  // reads it before it takes the lock, only to start loading that block's
  // line and its page header's while the lock is on its way: with the lock
  // held, those loads would run one after the other, each a transfer from
  // the processor that last used the class. A stale hint costs a wasted
  // prefetch; it is never dereferenced.
  struct alignas(64) PaddedSizeClass {
    SizeClass sizeClass;
    std::atomic<size_t> liveBlocks{0};
    std::atomic<const void*> nextBlockHint{nullptr};
  };
  static_assert(sizeof(PaddedSizeClass) == 64, "a class, its count and its hint fill one cache line");

  // The process class that owner is, or null for a private pool.
  PaddedSizeClass* processClassOf(SizeClass* owner);

  PaddedSizeClass m_sizeClasses[kSizeClassCount];
  PageAllocator m_pageAllocator;
  // Large blocks live (high half) and the pages they hold (low half) in one
  // word, so that each large allocation and free costs one atomic add. The
  // arena numbers its pages in 32 bits, so neither half can carry into the
  // other.
  static constexpr unsigned kLargeBlockShift = 32;
  static uint64_t largeUsageStep(size_t pages) { return uint64_t{1} << kLargeBlockShift | pages; }
  std::atomic<uint64_t> m_liveLarge{0};
};
