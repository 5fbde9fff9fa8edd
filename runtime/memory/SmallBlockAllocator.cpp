// The small-block allocator: size-class lookup, block allocation from the
// pages of a class, and the page source behind the classes.
#include "runtime/memory/SmallBlockAllocator.h"

#include <array>
#include <cassert>
#include <cstring>
#include <new>

#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"

namespace {

constexpr size_t kPageMask = PageArena::kPageSize - 1;

constexpr size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) / multiple * multiple; }

constexpr bool sizeClassTableIsSound() {
  size_t previous = 0;
  for (size_t size : SmallBlockAllocator::kSizeClassBlockSizes) {
    if (size <= previous || size % SizeClass::kBlockAlignment != 0 || size > SizeClass::kPageSpan) return false;
    previous = size;
  }
  return previous == SmallBlockAllocator::kLargestSmallBlock;
}
static_assert(sizeClassTableIsSound(), "block sizes rise in steps of 16 up to exactly the largest small block");
static_assert(SizeClass::kPageSpan / 16 <= UINT16_MAX, "the in-use count of a page fits in 16 bits");

// The class index for every request size, in steps of 16 bytes: entry
// (n + 15) / 16 names the smallest class whose blocks hold n bytes.
constexpr size_t kLookupEntries = SmallBlockAllocator::kLargestSmallBlock / 16 + 1;

constexpr std::array<uint8_t, kLookupEntries> makeClassLookup() {
  std::array<uint8_t, kLookupEntries> lookup{};
  size_t index = 0;
  for (size_t entry = 0; entry < kLookupEntries; ++entry) {
    while (SmallBlockAllocator::kSizeClassBlockSizes[index] < entry * 16) ++index;
    lookup[entry] = static_cast<uint8_t>(index);
  }
  return lookup;
}
constexpr std::array<uint8_t, kLookupEntries> kClassIndexBySixteenths = makeClassLookup();

// The requested bytes of a block are addressable and the rest of its class
// block (or of its last page) poisoned, so that overflows into the slack are
// reported too. A block of 0 bytes keeps one byte addressable: freeing reads
// it, which reports a block freed twice.
inline void poisonSlack(void* block, size_t requested, size_t blockBytes) {
#ifdef ENGINE_SANITIZE
  size_t addressable = requested == 0 ? 1 : requested;
  poisonMemory(static_cast<char*>(block) + addressable, blockBytes - addressable);
#else
  (void)block;
  (void)requested;
  (void)blockBytes;
#endif
}

// The block the class's next allocation takes from its current page, or
// null when it has none; read under the class's lock.
inline const void* nextBlockOf(const PageHeader* page) {
  if (page == nullptr) return nullptr;
  if (page->freeListHead != nullptr) return page->freeListHead;
  return page->bumpPointer;
}

// Starts loading, in exclusive state, the line of a block that the next
// allocation of its class will likely take and the line of its page's
// header. A prefetch never faults, so a stale address does no harm.
inline void prefetchForWrite(const void* block) {
  if (block == nullptr) return;
  __builtin_prefetch(block, 1);
  __builtin_prefetch(pageHeaderOf(block), 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Size classes
// ---------------------------------------------------------------------------

SizeClass::SizeClass(size_t blockSize, EmptyPagePolicy emptyPages) : m_emptyPagePolicy(emptyPages) {
  size_t rounded = roundUp(blockSize == 0 ? 1 : blockSize, kBlockAlignment);
  assert(rounded <= kPageSpan && "a block must fit in a page beside the header");
  if (rounded > kPageSpan) rounded = kPageSpan;
  m_blockSize = static_cast<uint32_t>(rounded);
  m_blocksPerPage = static_cast<int32_t>(kPageSpan / rounded);
}

SizeClass::~SizeClass() {
  m_emptyPagePolicy = EmptyPagePolicy::kGiveBack;
  PageHeader* page = m_currentPage;
  while (page != nullptr) {
    PageHeader* next = page->nextPage;
    if (page->inUseCount == 0) releaseEmptyPage(page);
    page = next;
  }
  assert(m_pagesHeld == 0 && "a private pool was dropped with records still in use");
}

void* SizeClass::allocateBlock() {
  if (m_currentPage == nullptr && !fetchPage()) return nullptr;
  PageHeader* page = m_currentPage;
  if (page->inUseCount++ == 0) --m_emptyPagesHeld;
  void* block;
  if (page->freeListHead != nullptr) {
    FreeBlock* head = page->freeListHead;
    unpoisonMemory(head, m_blockSize);
    page->freeListHead = head->next;
    // The next pop reads the new head's link: start loading its line now,
    // while the caller works on this block.
    __builtin_prefetch(page->freeListHead);
    block = head;
  } else {
    block = page->bumpPointer;
    unpoisonMemory(block, m_blockSize);
    if (page->inUseCount < m_blocksPerPage) {
      page->bumpPointer += m_blockSize;
      return block;
    }
    page->bumpPointer = nullptr;
  }
  if (page->inUseCount == m_blocksPerPage) {
    // The page is full: it leaves the list of pages with room.
    m_currentPage = page->nextPage;
    page->nextPage = nullptr;
    if (m_currentPage != nullptr) {
      m_currentPage->previousPage = nullptr;
    } else {
      // Prepares a page for the next request; a failure shows there.
      (void)fetchPage();
    }
  }
  return block;
}

void SizeClass::freeBlock(void* block) {
  acquireSpinLock(m_spinLock);
  returnBlockToPage(block);
  releaseSpinLock(m_spinLock);
}

void returnBlockToPage(void* block) {
  PageHeader* page = pageHeaderOf(block);
#ifdef ENGINE_SANITIZE
  // A block that is already free is poisoned: this read reports it, before
  // the checks below would stop on the page it left behind.
  (void)*static_cast<volatile char*>(block);
  unpoisonMemory(block, sizeof(FreeBlock));
#endif
  assert(page->pageSourceMark == SizeClass::kSmallBlockPageMark && "not a small block");
  assert(page->inUseCount > 0);
  SizeClass* owner = page->owner;
  bool wasFull = page->inUseCount == owner->m_blocksPerPage;
  FreeBlock* freed = static_cast<FreeBlock*>(block);
  freed->next = page->freeListHead;
  page->inUseCount--;
  page->freeListHead = freed;
  poisonMemory(block, owner->m_blockSize);
  if (wasFull && isLaterRevision()) {
    // The page has room again: it goes to the head of its class's list, so
    // its free blocks are used before another page is fetched.
    page->previousPage = nullptr;
    page->nextPage = owner->m_currentPage;
    if (owner->m_currentPage != nullptr) owner->m_currentPage->previousPage = page;
    owner->m_currentPage = page;
  }
  if (page->inUseCount == 0) {
    ++owner->m_emptyPagesHeld;
    owner->releaseEmptyPage(page);
  }
}

// ---------------------------------------------------------------------------
// The page source of the classes
// ---------------------------------------------------------------------------

bool SizeClass::fetchPage() {
  // Blocks are never read before they are written, so the page need not be
  // cleared.
  void* memory = m_pageAllocator.allocatePages(1, PageArena::PageFill::kUncleared);
  if (memory == nullptr) return false;
  char* firstBlock = static_cast<char*>(memory) + kFirstBlockOffset;
  PageHeader* page = ::new (memory) PageHeader{
      .freeListHead = nullptr,
      .bumpPointer = firstBlock,
      .pageSourceMark = kSmallBlockPageMark,
      .pageSourceReserved = 0,
      .inUseCount = 0,
      .previousPage = nullptr,
      .nextPage = m_currentPage,
      .owner = this,
  };
  if (m_currentPage != nullptr) m_currentPage->previousPage = page;
  m_currentPage = page;
  ++m_pagesHeld;
  ++m_emptyPagesHeld;
  poisonMemory(firstBlock, kPageSpan);
  return true;
}

void SizeClass::releaseEmptyPage(PageHeader* page) {
  assert(page->inUseCount == 0 && page->owner == this);
  // Only the head of the list has no previous page; a page that left the
  // list when it filled has neither link.
  bool listed = page == m_currentPage || page->previousPage != nullptr;
  if (m_emptyPagePolicy == EmptyPagePolicy::kKeepOne && m_emptyPagesHeld == 1) {
    // The only empty page stays for the next request. One that left the list
    // when it filled goes back on it, at the head, as a fresh page would.
    if (!listed) {
      page->previousPage = nullptr;
      page->nextPage = m_currentPage;
      if (m_currentPage != nullptr) m_currentPage->previousPage = page;
      m_currentPage = page;
    }
    return;
  }
  if (listed) {
    if (page->previousPage != nullptr) {
      page->previousPage->nextPage = page->nextPage;
    } else {
      m_currentPage = page->nextPage;
    }
    if (page->nextPage != nullptr) page->nextPage->previousPage = page->previousPage;
  }
  page->pageSourceMark = 0;
  --m_pagesHeld;
  --m_emptyPagesHeld;
  m_pageAllocator.freePages(page);
}

// ---------------------------------------------------------------------------
// The process allocator
// ---------------------------------------------------------------------------

template <size_t... Index>
SmallBlockAllocator::SmallBlockAllocator(std::index_sequence<Index...>)
    : m_sizeClasses{PaddedSizeClass{SizeClass(kSizeClassBlockSizes[Index], EmptyPagePolicy::kKeepOne)}...} {}

SmallBlockAllocator::SmallBlockAllocator() : SmallBlockAllocator(std::make_index_sequence<kSizeClassCount>{}) {
  // Counted objects of the two revisions read their count words differently,
  // so the revision may not change once anything has been allocated.
  freezeEngineRevision();
}

SmallBlockAllocator& SmallBlockAllocator::process() {
  // Built in static storage and never destroyed: threads that outlive static
  // destruction may still free.
  alignas(SmallBlockAllocator) static unsigned char storage[sizeof(SmallBlockAllocator)];
  static SmallBlockAllocator* const instance = ::new (storage) SmallBlockAllocator();
  return *instance;
}

SizeClass* SmallBlockAllocator::sizeClassFor(size_t size) {
  assert(size <= kLargestSmallBlock);
  return &m_sizeClasses[kClassIndexBySixteenths[(size + 15) >> 4]].sizeClass;
}

void* SmallBlockAllocator::allocate(size_t size) {
  // Rejecting absurd sizes first keeps every later sum from wrapping; the
  // later revision's own limit (within 3 bytes of the largest 32-bit size)
  // is the same bound.
  if (size > kLargestRequest) return nullptr;
  if (isLaterRevision()) size = (size + 3) & ~size_t{3};
  if (size > kLargestSmallBlock) return allocateLarge(size, PageArena::PageFill::kUncleared);
  PaddedSizeClass& entry = m_sizeClasses[kClassIndexBySixteenths[(size + 15) >> 4]];
  SizeClass* sizeClass = &entry.sizeClass;
  prefetchForWrite(entry.nextBlockHint.load(std::memory_order_relaxed));
  acquireSpinLock(sizeClass->spinLock());
  void* block = sizeClass->allocateBlock();
  if (block != nullptr) {
    entry.liveBlocks.store(entry.liveBlocks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  entry.nextBlockHint.store(nextBlockOf(sizeClass->currentPage()), std::memory_order_relaxed);
  releaseSpinLock(sizeClass->spinLock());
  if (block != nullptr) poisonSlack(block, size, sizeClass->blockSize());
  return block;
}

void* SmallBlockAllocator::allocateZeroed(size_t size) {
  if (size > kLargestRequest) return nullptr;
  if (isLaterRevision()) size = (size + 3) & ~size_t{3};
  if (size > kLargestSmallBlock) return allocateLarge(size, PageArena::PageFill::kZeroed);
  void* block = allocate(size);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

void* SmallBlockAllocator::allocateLarge(size_t size, PageArena::PageFill fill) {
  // 2,033 to 4,096 bytes take one page, 4,097 two, and so on.
  size_t pages = (size + PageArena::kPageSize - 1) >> PageArena::kPageShift;
  void* block = m_pageAllocator.allocatePages(pages, fill);
  if (block == nullptr) return nullptr;
  m_liveLarge.fetch_add(largeUsageStep(pages), std::memory_order_relaxed);
  poisonSlack(block, size, pages * PageArena::kPageSize);
  return block;
}

void SmallBlockAllocator::free(void* block) {
  if (block == nullptr) return;
  if ((reinterpret_cast<uintptr_t>(block) & kPageMask) == 0) {
    freeLarge(block);
    return;
  }
  PageHeader* page = pageHeaderOf(block);
  // The header is written under the lock: asking for its line in exclusive
  // state now saves a second transfer after the owner is read from it.
  __builtin_prefetch(page, 1);
  SizeClass* owner = page->owner;
  PaddedSizeClass* entry = processClassOf(owner);
  if (entry == nullptr) {
    // A block of a private pool is not counted.
    owner->freeBlock(block);
    return;
  }
  acquireSpinLock(owner->spinLock());
  entry->liveBlocks.store(entry->liveBlocks.load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
  returnBlockToPage(block);
  releaseSpinLock(owner->spinLock());
}

void SmallBlockAllocator::freeLarge(void* block) {
  size_t pages = m_pageAllocator.freePages(block);
  // The arena refuses (and asserts on) an address that does not start a
  // run in use; such a free changes no count.
  if (pages == 0) return;
  m_liveLarge.fetch_sub(largeUsageStep(pages), std::memory_order_relaxed);
}

SmallBlockAllocator::PaddedSizeClass* SmallBlockAllocator::processClassOf(SizeClass* owner) {
  uintptr_t offset = reinterpret_cast<uintptr_t>(owner) - reinterpret_cast<uintptr_t>(&m_sizeClasses[0]);
  if (offset >= sizeof(m_sizeClasses)) return nullptr;
  return &m_sizeClasses[offset / sizeof(PaddedSizeClass)];
}

MemoryUsage SmallBlockAllocator::usage() const {
  MemoryUsage usage{0, 0};
  for (const PaddedSizeClass& entry : m_sizeClasses) {
    size_t blocks = entry.liveBlocks.load(std::memory_order_relaxed);
    usage.blocks += blocks;
    usage.bytes += blocks * entry.sizeClass.blockSize();
  }
  uint64_t large = m_liveLarge.load(std::memory_order_relaxed);
  usage.blocks += static_cast<size_t>(large >> kLargeBlockShift);
  usage.bytes += static_cast<size_t>(large & UINT32_MAX) * PageArena::kPageSize;
  return usage;
}
