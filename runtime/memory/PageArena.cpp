// The process-wide page arena: one reserved range of address space handed
// out as runs of 4 KB pages, with binned free runs that merge with their
// neighbours and are given back to the system when enough accumulate.
#include "runtime/memory/PageArena.h"

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cassert>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/memory/Memory.h"
#include "runtime/memory/SpinLock.h"

namespace PageArena {
namespace {

// 16 GB of address space. The engine's heap was designed for a 32-bit
// process, where everything fits in 4 GB; four times that leaves room for
// the growth of pointers on 64-bit and for the largest block the allocator
// accepts (4 GB) beside a full heap. Reserving costs address space only,
// and 2^22 pages keep every page number in 32 bits.
constexpr size_t kReservedBytes = size_t{16} << 30;
// Where the system refuses so much (an address-space limit), the arena tries
// halves of it down to this.
constexpr size_t kSmallestReservedBytes = size_t{256} << 20;
// Pages become accessible 2 MB at a time: one system call per 2 MB of
// growth, and never more than 2 MB accessible above the high-water mark.
constexpr size_t kCommitChunkPages = 512;
// Free runs of 1 to 64 pages (256 KB) each have an exact bin, found through
// one 64-bit mask; longer free runs share one list searched for the best fit.
constexpr size_t kExactBinCount = 64;
constexpr uint32_t kNoPage = UINT32_MAX;

// Runs of up to 16 pages (64 KB) freed recently are kept, by length, in
// small stacks in front of the bins, each under a spin lock of its own: the
// engine's large blocks and the pages of its size classes are mostly such
// runs, and they come and go from every thread. Without the stacks each one
// took the arena's one mutex twice. Eight runs of each length hold at most
// 1,088 pages (4.25 MB) out of the arena's bins, a small part of the pages it
// keeps resident anyway.
constexpr size_t kCachedRunLongest = 16;
constexpr size_t kCachedRunsPerLength = 8;

static_assert(kReservedBytes / kPageSize <= UINT32_MAX, "page numbers must fit in 32 bits");
static_assert((kSmallestReservedBytes / kPageSize) % kCommitChunkPages == 0);

enum PageFlag : uint32_t {
  kFreeRunEdge = 1,   // first or last page of a free run
  kUsedRunStart = 2,  // first page of a run that is handed out
  kDirtyPage = 4,     // free page that may hold old contents (not zero)
};

// One record per arena page, kept in a side table so that free pages are
// never written by the arena and can be given back to the system.
struct PageRecord {
  uint32_t runPages;     // run length in pages: at both ends of a free run, at the start of a used run
  uint32_t flags;        // PageFlag bits
  uint32_t nextRun;      // start of a free run: next run in its bin, or kNoPage
  uint32_t previousRun;  // start of a free run: previous run in its bin, or kNoPage
  uint32_t dirtyPages;   // start of a free run: how many of its pages are dirty
  uint32_t olderDirty;   // start of a free run with dirty pages: the run freed before it, or kNoPage
  uint32_t youngerDirty; // ... the run freed after it, or kNoPage
};
static_assert(sizeof(PageRecord) == 28);

constexpr size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

// Freed runs of one length, most recent last. Each stack on cache lines of
// its own, so that threads freeing different lengths do not contend.
struct alignas(64) RunCache {
  SpinLockWord lock{0};
  // Runs in the stack; changed under the lock, atomic so that a taker may
  // look for an empty stack without it.
  std::atomic<uint32_t> count{0};
  char* runs[kCachedRunsPerLength];
};

class Arena {
 public:
  Arena();

  uintptr_t base() const { return m_base; }
  size_t capacityPages() const { return m_capacityPages; }

  void* allocate(size_t count, PageFill fill);
  // count 0 frees the whole run, whatever its length. Returns the pages of
  // the run given back, or 0 when the request was refused.
  size_t free(void* pages, size_t count);
  size_t pagesInUse();

 private:
  // The run page starts when it is a whole run in use of count pages (any
  // length when count is 0): its length, else 0.
  size_t usedRunLength(void* pages, size_t count) const;
  char* takeCachedRun(size_t count);
  enum class CacheResult : uint8_t { kCached, kFull, kAlreadyWaiting };
  CacheResult cacheRun(char* run, size_t length);

  char* pageAddress(size_t page) const { return reinterpret_cast<char*>(m_base + page * kPageSize); }
  static size_t binFor(size_t runPages) { return runPages <= kExactBinCount ? runPages - 1 : kExactBinCount; }

  bool ensureCommitted(size_t endPage);
  uint32_t findFreeRun(size_t count) const;
  void insertFreeRun(uint32_t start, size_t length, uint32_t dirtyPages);
  void removeFreeRun(uint32_t start);
  size_t clearTakenPages(uint32_t start, size_t count, uint32_t runDirtyPages, PageFill fill);
  void linkDirtyRun(uint32_t start);
  void unlinkDirtyRun(uint32_t start);
  void releaseOldestDirtyRuns();

  // Fixed once the range is reserved and read on every free and by every
  // page-address test, from all threads: on a line of their own, so that
  // the lock's writes beside them do not take it from the readers.
  alignas(64) uintptr_t m_base = 0;   // first address of the reserved range; 0 when none could be had
  size_t m_capacityPages = 0;         // length of the reserved range in pages
  PageRecord* m_records = nullptr;    // m_capacityPages records, accessible as far as m_committedPages
  // The lock and the fields it guards.
  alignas(64) std::mutex m_lock;
  size_t m_committedPages = 0;        // pages [0, m_committedPages) are readable and writable
  size_t m_topPage = 0;               // pages from here on have never been handed out
  size_t m_pagesInUse = 0;            // pages of runs currently handed out
  size_t m_dirtyPages = 0;            // free pages still holding old contents
  uint32_t m_oldestDirtyRun = kNoPage;   // free runs with dirty pages, in the order they were freed
  uint32_t m_youngestDirtyRun = kNoPage;
  uint32_t m_binHeads[kExactBinCount + 1];
  uint64_t m_nonEmptyExactBins = 0;   // bit b set when bin b (runs of b + 1 pages) is not empty
  // Runs handed out and given back, waiting in the stacks; counted in
  // m_pagesInUse, which the arena's own bookkeeping needs, and subtracted
  // whenever pages in use are reported.
  RunCache m_runCaches[kCachedRunLongest];
};

Arena::Arena() {
  for (uint32_t& head : m_binHeads) head = kNoPage;
  for (size_t bytes = kReservedBytes; bytes >= kSmallestReservedBytes; bytes /= 2) {
    size_t pages = bytes / kPageSize;
    size_t recordBytes = roundUp(pages * sizeof(PageRecord), kPageSize);
    // PROT_NONE and MAP_NORESERVE: the reservation is not charged against the
    // system's commit limit; pages are made accessible as the arena grows.
    const int mapping = MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE;
    void* range = mmap(nullptr, bytes, PROT_NONE, mapping, -1, 0);
    if (range == MAP_FAILED) continue;
    void* records = mmap(nullptr, recordBytes, PROT_NONE, mapping, -1, 0);
    if (records == MAP_FAILED) {
      munmap(range, bytes);
      continue;
    }
    m_base = reinterpret_cast<uintptr_t>(range);
    m_capacityPages = pages;
    m_records = static_cast<PageRecord*>(records);
    return;
  }
}

// Makes pages [0, endPage) and their records accessible.
bool Arena::ensureCommitted(size_t endPage) {
  if (endPage <= m_committedPages) return true;
  size_t newCommitted = roundUp(endPage, kCommitChunkPages);
  if (newCommitted > m_capacityPages) newCommitted = m_capacityPages;
  char* from = pageAddress(m_committedPages);
  size_t bytes = (newCommitted - m_committedPages) * kPageSize;
  if (mprotect(from, bytes, PROT_READ | PROT_WRITE) != 0) return false;
  size_t oldRecordBytes = roundUp(m_committedPages * sizeof(PageRecord), kPageSize);
  size_t newRecordBytes = roundUp(newCommitted * sizeof(PageRecord), kPageSize);
  if (newRecordBytes > oldRecordBytes) {
    char* records = reinterpret_cast<char*>(m_records);
    if (mprotect(records + oldRecordBytes, newRecordBytes - oldRecordBytes, PROT_READ | PROT_WRITE) != 0) {
      mprotect(from, bytes, PROT_NONE);
      return false;
    }
  }
  m_committedPages = newCommitted;
  return true;
}

// The smallest free run of at least count pages, or kNoPage.
uint32_t Arena::findFreeRun(size_t count) const {
  if (count <= kExactBinCount) {
    uint64_t candidates = m_nonEmptyExactBins >> (count - 1);
    if (candidates != 0) return m_binHeads[count - 1 + static_cast<size_t>(std::countr_zero(candidates))];
  }
  uint32_t best = kNoPage;
  size_t bestPages = SIZE_MAX;
  for (uint32_t run = m_binHeads[kExactBinCount]; run != kNoPage; run = m_records[run].nextRun) {
    size_t runPages = m_records[run].runPages;
    if (runPages >= count && runPages < bestPages) {
      best = run;
      bestPages = runPages;
      if (runPages == count) break;
    }
  }
  return best;
}

void Arena::insertFreeRun(uint32_t start, size_t length, uint32_t dirtyPages) {
  PageRecord& last = m_records[start + length - 1];
  last.runPages = static_cast<uint32_t>(length);
  last.flags |= kFreeRunEdge;
  PageRecord& first = m_records[start];
  first.runPages = static_cast<uint32_t>(length);
  first.flags = (first.flags & kDirtyPage) | kFreeRunEdge;
  first.dirtyPages = dirtyPages;
  size_t bin = binFor(length);
  first.previousRun = kNoPage;
  first.nextRun = m_binHeads[bin];
  if (first.nextRun != kNoPage) m_records[first.nextRun].previousRun = start;
  m_binHeads[bin] = start;
  if (bin < kExactBinCount) m_nonEmptyExactBins |= uint64_t{1} << bin;
  if (dirtyPages != 0) linkDirtyRun(start);
}

void Arena::removeFreeRun(uint32_t start) {
  PageRecord& first = m_records[start];
  size_t length = first.runPages;
  size_t bin = binFor(length);
  if (first.previousRun != kNoPage) {
    m_records[first.previousRun].nextRun = first.nextRun;
  } else {
    m_binHeads[bin] = first.nextRun;
    if (first.nextRun == kNoPage && bin < kExactBinCount) m_nonEmptyExactBins &= ~(uint64_t{1} << bin);
  }
  if (first.nextRun != kNoPage) m_records[first.nextRun].previousRun = first.previousRun;
  if (first.dirtyPages != 0) unlinkDirtyRun(start);
  first.flags &= ~kFreeRunEdge;
  m_records[start + length - 1].flags &= ~kFreeRunEdge;
}

// Clears the dirty marks of the first count pages of a free run being handed
// out (pages in use never carry one), zeroing those pages when asked.
// Returns how many of them were dirty.
size_t Arena::clearTakenPages(uint32_t start, size_t count, uint32_t runDirtyPages, PageFill fill) {
  size_t found = 0;
  for (size_t page = start; page < start + count && found < runDirtyPages; ++page) {
    if ((m_records[page].flags & kDirtyPage) == 0) continue;
    m_records[page].flags &= ~kDirtyPage;
    if (fill == PageFill::kZeroed) std::memset(pageAddress(page), 0, kPageSize);
    ++found;
  }
  return found;
}

void Arena::linkDirtyRun(uint32_t start) {
  PageRecord& run = m_records[start];
  run.youngerDirty = kNoPage;
  run.olderDirty = m_youngestDirtyRun;
  if (m_youngestDirtyRun != kNoPage) {
    m_records[m_youngestDirtyRun].youngerDirty = start;
  } else {
    m_oldestDirtyRun = start;
  }
  m_youngestDirtyRun = start;
}

void Arena::unlinkDirtyRun(uint32_t start) {
  PageRecord& run = m_records[start];
  if (run.olderDirty != kNoPage) {
    m_records[run.olderDirty].youngerDirty = run.youngerDirty;
  } else {
    m_oldestDirtyRun = run.youngerDirty;
  }
  if (run.youngerDirty != kNoPage) {
    m_records[run.youngerDirty].olderDirty = run.olderDirty;
  } else {
    m_youngestDirtyRun = run.olderDirty;
  }
}

// Hands the free runs that have waited longest back to the system until
// half the retained pages are left, so one pass serves many frees; recently
// freed runs, the likeliest to be reused, stay resident. Released pages read
// as zero when next touched, so they are no longer dirty.
void Arena::releaseOldestDirtyRuns() {
  while (m_dirtyPages > kRetainedFreePages / 2 && m_oldestDirtyRun != kNoPage) {
    uint32_t start = m_oldestDirtyRun;
    size_t length = m_records[start].runPages;
    uint32_t dirtyPages = m_records[start].dirtyPages;
    removeFreeRun(start);
    madvise(pageAddress(start), length * kPageSize, MADV_DONTNEED);
    size_t cleared = 0;
    for (size_t page = start; page < start + length && cleared < dirtyPages; ++page) {
      if ((m_records[page].flags & kDirtyPage) == 0) continue;
      m_records[page].flags &= ~kDirtyPage;
      ++cleared;
    }
    m_dirtyPages -= dirtyPages;
    insertFreeRun(start, length, 0);
  }
}

void* Arena::allocate(size_t count, PageFill fill) {
  if (count == 0 || count > m_capacityPages) return nullptr;
  if (count <= kCachedRunLongest) {
    if (char* run = takeCachedRun(count)) {
      unpoisonMemory(run, count * kPageSize);
      if (fill == PageFill::kZeroed) std::memset(run, 0, count * kPageSize);
      return run;
    }
  }
  std::lock_guard<std::mutex> guard(m_lock);
  uint32_t start = findFreeRun(count);
  if (start != kNoPage) {
    size_t runPages = m_records[start].runPages;
    uint32_t runDirty = m_records[start].dirtyPages;
    removeFreeRun(start);
    unpoisonMemory(pageAddress(start), count * kPageSize);
    size_t takenDirty = runDirty == 0 ? 0 : clearTakenPages(start, count, runDirty, fill);
    m_dirtyPages -= takenDirty;
    if (runPages > count) {
      insertFreeRun(static_cast<uint32_t>(start + count), runPages - count,
                    static_cast<uint32_t>(runDirty - takenDirty));
    }
  } else {
    // Pages above the high-water mark have never been written: zero.
    if (count > m_capacityPages - m_topPage || !ensureCommitted(m_topPage + count)) return nullptr;
    start = static_cast<uint32_t>(m_topPage);
    m_topPage += count;
    unpoisonMemory(pageAddress(start), count * kPageSize);
  }
  PageRecord& first = m_records[start];
  first.runPages = static_cast<uint32_t>(count);
  first.flags = kUsedRunStart;
  m_pagesInUse += count;
  return pageAddress(start);
}

size_t Arena::usedRunLength(void* pages, size_t count) const {
  uintptr_t address = reinterpret_cast<uintptr_t>(pages);
  bool inArena = address - m_base < m_capacityPages * kPageSize && (address & (kPageSize - 1)) == 0;
  assert(inArena && "freeing pages that the arena did not hand out");
  if (!inArena) return 0;
  // The record of a run in use is written only when the run is handed out
  // and when it is freed, both by its holder, so it can be read unlocked.
  const PageRecord& first = m_records[(address - m_base) >> kPageShift];
  size_t length = first.runPages;
  bool wholeRun = (first.flags & kUsedRunStart) != 0 && (count == 0 || count == length);
  assert(wholeRun && "freeing pages that are not a whole run in use");
  return wholeRun ? length : 0;
}

char* Arena::takeCachedRun(size_t count) {
  RunCache& cache = m_runCaches[count - 1];
  // An unlocked look first: an empty stack costs no write to its line.
  if (cache.count.load(std::memory_order_relaxed) == 0) return nullptr;
  SpinLockGuard guard(cache.lock);
  uint32_t waiting = cache.count.load(std::memory_order_relaxed);
  if (waiting == 0) return nullptr;
  char* run = cache.runs[waiting - 1];
  cache.count.store(waiting - 1, std::memory_order_relaxed);
  return run;
}

Arena::CacheResult Arena::cacheRun(char* run, size_t length) {
  RunCache& cache = m_runCaches[length - 1];
  SpinLockGuard guard(cache.lock);
  uint32_t count = cache.count.load(std::memory_order_relaxed);
  // A waiting run keeps the record of a run in use, so the record cannot
  // tell that it is being freed a second time; the stack can.
  for (uint32_t i = 0; i < count; ++i) {
    assert(cache.runs[i] != run && "freeing pages that are not a whole run in use");
    if (cache.runs[i] == run) return CacheResult::kAlreadyWaiting;
  }
  if (count == kCachedRunsPerLength) return CacheResult::kFull;
  cache.runs[count] = run;
  cache.count.store(count + 1, std::memory_order_relaxed);
  return CacheResult::kCached;
}

size_t Arena::free(void* pages, size_t count) {
  if (pages == nullptr) return 0;
  size_t length = usedRunLength(pages, count);
  if (length == 0) return 0;
  if (length <= kCachedRunLongest) {
    // Poisoned while still this caller's: once in a stack, another thread
    // may take the run and unpoison it at any moment.
    poisonMemory(pages, length * kPageSize);
    switch (cacheRun(static_cast<char*>(pages), length)) {
      case CacheResult::kCached:
        return length;
      case CacheResult::kAlreadyWaiting:
        return 0;
      case CacheResult::kFull:
        break;
    }
  }
  uint32_t start = static_cast<uint32_t>((reinterpret_cast<uintptr_t>(pages) - m_base) >> kPageShift);
  std::lock_guard<std::mutex> guard(m_lock);
  PageRecord& first = m_records[start];
  first.flags &= ~kUsedRunStart;
  m_pagesInUse -= length;
  poisonMemory(pages, length * kPageSize);

  // A long run goes back to the system at once; a short one stays resident
  // (dirty) for quick reuse.
  uint32_t dirty = 0;
  if (length >= kReleaseAtOncePages) {
    madvise(pages, length * kPageSize, MADV_DONTNEED);
  } else {
    for (size_t page = start; page < start + length; ++page) m_records[page].flags |= kDirtyPage;
    dirty = static_cast<uint32_t>(length);
    m_dirtyPages += length;
  }

  // Merge with free neighbours.
  uint32_t mergedStart = start;
  size_t mergedLength = length;
  if (start > 0 && (m_records[start - 1].flags & kFreeRunEdge) != 0) {
    uint32_t left = static_cast<uint32_t>(start - m_records[start - 1].runPages);
    mergedStart = left;
    mergedLength += m_records[left].runPages;
    dirty += m_records[left].dirtyPages;
    removeFreeRun(left);
  }
  size_t right = start + length;
  if (right < m_topPage && (m_records[right].flags & kFreeRunEdge) != 0) {
    mergedLength += m_records[right].runPages;
    dirty += m_records[right].dirtyPages;
    removeFreeRun(static_cast<uint32_t>(right));
  }
  insertFreeRun(mergedStart, mergedLength, dirty);
  if (m_dirtyPages > kRetainedFreePages) releaseOldestDirtyRuns();
  return length;
}

size_t Arena::pagesInUse() {
  size_t waiting = 0;
  for (size_t length = 1; length <= kCachedRunLongest; ++length) {
    waiting += length * m_runCaches[length - 1].count.load(std::memory_order_relaxed);
  }
  std::lock_guard<std::mutex> guard(m_lock);
  return m_pagesInUse - waiting;
}

// Built on first use in static storage and never destroyed, so threads that
// outlive static destruction can still allocate and free.
Arena& arena() {
  alignas(Arena) static unsigned char storage[sizeof(Arena)];
  static Arena* const instance = new (storage) Arena();
  return *instance;
}

}  // namespace

void* allocatePages(size_t count) { return arena().allocate(count, PageFill::kZeroed); }

void* allocatePages(size_t count, PageFill fill) { return arena().allocate(count, fill); }

void freePages(void* pages, size_t count) {
  assert(count != 0);
  if (count == 0) return;
  (void)arena().free(pages, count);
}

size_t freePageRun(void* pages) { return arena().free(pages, 0); }

uintptr_t base() { return arena().base(); }

size_t capacityPages() { return arena().capacityPages(); }

size_t pagesInUse() { return arena().pagesInUse(); }

}  // namespace PageArena
