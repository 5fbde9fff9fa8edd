// Collector creation and teardown, collected pages and block allocation.
#include <atomic>
#include <cassert>
#include <cstring>
#include <limits>
#include <new>

#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcObject.h"

// ---------------------------------------------------------------------------
// Creation and teardown
// ---------------------------------------------------------------------------
namespace {
// Manages a collector's life and the memory behind its blocks. A request goes by size either to a
// one-page pool of equal blocks, threaded on a free list inside the page, or to a run of pages of
// its own. Freeing takes the same split, but while a sweep runs it only changes the block's state.
// Pages are entered in the page kind map when taken and removed when given back, and resolveBlock
// relies on this to turn an arbitrary address into a block. The page lists, the large-object array
// and the block and page counts must change together.
std::atomic<TortureMode> g_defaultTortureMode{TortureMode::kOff};
}  // namespace

// Affects only collectors constructed later, since the constructor copies the value once.
void Collector::setDefaultTortureMode(TortureMode mode) { g_defaultTortureMode.store(mode, std::memory_order_relaxed); }

Collector* Collector::create(ScriptContext* owner) {
  // The map has to exist before a collector does, because adding a page records its kind there;
  // failure gives null and no collector.
  if (!ensurePageKindMap()) return nullptr;
  // Counted objects of the two revisions read their count words differently.
  freezeEngineRevision();
  return new Collector(owner);
}

Collector::Collector(ScriptContext* owner)
    : m_owner(owner),
      m_pageKinds(&page_kind_detail::g_pageKindMap),
      m_tortureMode(g_defaultTortureMode.load(std::memory_order_relaxed)) {}

Collector::~Collector() {
  // Everything still held is unreachable now: finalise every object, then
  // give back every page. After finaliseEverything this pass finalises only
  // what its finalisers made.
  finaliseEverything();
  // Must run before the arrays are released, as it walks m_largeObjects to find the large pages.
  releaseEverything();
  m_grey.release();
  m_largeObjects.release();
  freeMemory(m_sweepers);
}

void Collector::finaliseEverything() {
  // A second call finds nothing to do unless blocks were made since the
  // first (a freeing meanwhile leaves the count as it is).
  if (m_phase == Phase::kSweeping && m_blocksInUse == m_blocksWhenAllFinalised) return;
  // Between cycles every mark is clear; otherwise the marks of a cycle in
  // progress, and of blocks that earlier finalisers made (born marked), are
  // cleared so that those blocks count as unreachable too.
  const bool marksClear = m_phase == Phase::kIdle;
  // A cycle in progress is dropped, not finished. setMarking(false) also takes this collector out
  // of the shared count of marking collectors.
  if (m_phase == Phase::kMarking) {
    setMarking(false);
    m_grey.count = 0;
    m_scanCursor = m_scanEnd = 0;
  }
  if (!marksClear) clearAllMarks();
  // Set before any finaliser runs: freeBlock then leaves storage in place, and collect and step
  // return at once when a finaliser calls them.
  m_phase = Phase::kSweeping;
  clearAllWeakLinks();
  finaliseUnreachable();
  m_blocksWhenAllFinalised = m_blocksInUse;
}

void Collector::releaseEverything() {
  for (size_t classIndex = 0; classIndex < kSizeClassCount; ++classIndex) {
    CollectedPageHeader* page = m_pages[classIndex];
    while (page != nullptr) {
      // Read before the release, which gives back the page holding the link.
      CollectedPageHeader* next = page->next;
      releaseSmallPage(page);
      page = next;
    }
  }
  while (m_largeObjects.count > 0) releaseLargeObject(m_largeObjects.count - 1);
}

bool Collector::AddressArray::push(void* item) {
  if (count == capacity) {
    // Doubling from 256 entries: a grey stack or a large-object list rarely
    // needs more than one growth.
    size_t newCapacity = capacity == 0 ? 256 : capacity * 2;
    // The old array is freed only after the copy, so a failed growth returns false with the
    // existing entries intact.
    void** grown = static_cast<void**>(allocMemory(newCapacity * sizeof(void*)));
    if (grown == nullptr) return false;
    if (count > 0) std::memcpy(grown, items, count * sizeof(void*));
    freeMemory(items);
    items = grown;
    capacity = newCapacity;
  }
  items[count++] = item;
  return true;
}

void Collector::AddressArray::release() {
  freeMemory(items);
  items = nullptr;
  count = capacity = 0;
}

// ---------------------------------------------------------------------------
// Allocation
// ---------------------------------------------------------------------------
void* Collector::newObject(size_t size) { return allocateBlock(size, BlockType::kObject); }

// Allocates from whichever collector owns near, so a caller needs no collector at hand. With
// asserts off, an object without an owner yields null.
void* Collector::newObjectNear(size_t size, const GcObject& near) {
  Collector* collector = owning(&near);
  assert(collector != nullptr);
  return collector == nullptr ? nullptr : collector->newObject(size);
}

// The kind is only range-checked by the assert and not stored; the flags alone decide whether the
// marker will scan the block's contents.
void* Collector::allocate(size_t size, uint32_t flags, uint32_t kind) {
  assert(kind <= kMaxBlockKind);
  (void)kind;
  return allocateBlock(size, (flags & kAllocationScanned) != 0 ? BlockType::kScanned : BlockType::kLeaf);
}

void* Collector::allocateArray(size_t count, size_t elementSize, uint32_t flags, uint32_t kind) {
  // Dividing avoids the overflow it tests for. With a 64-bit size_t and 8-byte elements, a count
  // of 2^61 would wrap to 0 bytes, but it exceeds max / 8 = 2^61 - 1 and is refused. The zero test
  // guards the division.
  if (elementSize != 0 && count > std::numeric_limits<size_t>::max() / elementSize) return nullptr;
  return allocate(count * elementSize, flags, kind);
}

void* allocCollectedBlock(Collector& collector, size_t headerSize, size_t n) {
  if (n > std::numeric_limits<size_t>::max() - headerSize) return nullptr;
  return collector.allocate(headerSize + n, kAllocationScanned, kMaxBlockKind);
}

void* Collector::allocateBlock(size_t size, BlockType type) {
  if (size <= kLargestSmallBlock) return allocateSmall(sizeClassIndexFor(size), type);
  return allocateLarge(size, type);
}

void* Collector::allocateSmall(size_t classIndex, BlockType type) {
  CollectedPageHeader* page = m_available[classIndex];
  if (page == nullptr) page = addSmallPage(classIndex);
  if (page == nullptr) return nullptr;
  // A page on the available list has at least one free block; the unlinking below, when the last
  // one is taken, keeps that true.
  void* block = page->freeList;
  assert(block != nullptr);
  void* next;
  // The first word of a free block is the link to the next one, so it must be read before the
  // clearing wipes it.
  std::memcpy(&next, block, sizeof next);
  page->freeList = next;
  collected_page_detail::unpoison(block, page->blockSize);
  // The smallest classes (double cells, scope links, small arrays) are the
  // most frequent; a constant size lets the clearing be two or four stores
  // instead of a call.
  if (page->blockSize == 16) {
    std::memset(block, 0, 16);
  } else if (page->blockSize == 32) {
    std::memset(block, 0, 32);
  } else {
    // Clears the full block, not just the bytes asked for: marking is conservative, and a stale
    // word could pass for a pointer and keep an unrelated block alive.
    std::memset(block, 0, page->blockSize);
  }
  setSmallBlockState(page, smallBlockIndex(page, reinterpret_cast<uintptr_t>(block)), newBlockState(type));
  page->blocksInUse += 1;
  if (page->freeList == nullptr) makeUnavailable(page);
  m_blocksInUse += 1;
  return block;
}

CollectedPageHeader* Collector::addSmallPage(size_t classIndex) {
  void* memory = PageArena::allocatePages(1);
  if (memory == nullptr) return nullptr;
  const SizeClassRecord& record = kSizeClasses[classIndex];
  auto* page = static_cast<CollectedPageHeader*>(memory);
  // Zeroing gives the new page null links, no blocks in use and isAvailable 0; without the last,
  // makeAvailable could return early and leave the page off its list.
  std::memset(page, 0, sizeof *page);
  page->collector = this;
  page->sizeClass = &record;
  page->markArray = page->marks;
  page->blockSize = record.blockSize;
  page->blockCount = record.blocksPerPage;
  page->sizeClassIndex = static_cast<uint8_t>(classIndex);
  page->firstBlock = reinterpret_cast<uintptr_t>(page) + kFirstBlockOffset;
  // Thread the free list in address order, last block first, so the page
  // fills from its start.
  void* next = nullptr;
  // With three blocks the loop visits 2, 1, 0, leaving the list 0 -> 1 -> 2 -> null.
  for (uint32_t index = record.blocksPerPage; index-- > 0;) {
    void* block = reinterpret_cast<void*>(page->firstBlock + size_t{index} * record.blockSize);
    std::memcpy(block, &next, sizeof next);
    collected_page_detail::poisonFreeBlock(block, record.blockSize);
    next = block;
  }
  page->freeList = next;
  page->next = m_pages[classIndex];
  if (page->next != nullptr) page->next->previous = page;
  m_pages[classIndex] = page;
  // Done once the header is filled in, because lookups read the header of any page of this kind.
  setPageKind(page, PageKind::kSmallBlocks);
  m_pagesHeld += 1;
  if (m_pagesHeld > m_peakPagesHeld) m_peakPagesHeld = m_pagesHeld;
  makeAvailable(page);
  return page;
}

void* Collector::allocateLarge(size_t size, BlockType type) {
  constexpr size_t kMaxPages = 0xFFFFFFFF;
  // Keeps the rounding sum in the next statement from wrapping to a small page count.
  if (size > std::numeric_limits<size_t>::max() - kLargeObjectOffset - PageArena::kPageSize) return nullptr;
  // Rounds up to whole pages: if size plus the offset is exactly one page this gives 1, and one
  // byte more gives 2.
  size_t pages = (size + kLargeObjectOffset + PageArena::kPageSize - 1) >> PageArena::kPageShift;
  if (pages > kMaxPages) return nullptr;
  // Room in the list is secured before taking pages, so the later push cannot fail and nothing has
  // to be undone.
  if (m_largeObjects.count == m_largeObjects.capacity && !reserveLargeObjectSlot()) return nullptr;
  void* memory = PageArena::allocatePages(pages);
  if (memory == nullptr) return nullptr;
  auto* header = static_cast<LargeObjectHeader*>(memory);
  header->collector = this;
  // The page count sits above the state bits in one word; releaseLargeObject shifts it back out to
  // know how much to return.
  header->flagWord = (uintptr_t{pages} << kLargePageCountShift) | newBlockState(type);
  setPageKind(memory, PageKind::kLargeFirst);
  for (size_t page = 1; page < pages; ++page) {
    setPageKind(static_cast<char*>(memory) + page * PageArena::kPageSize, PageKind::kLargeContinuation);
  }
  void* object = static_cast<char*>(memory) + kLargeObjectOffset;
  bool pushed = m_largeObjects.push(object);
  assert(pushed);
  (void)pushed;
  m_pagesHeld += pages;
  if (m_pagesHeld > m_peakPagesHeld) m_peakPagesHeld = m_pagesHeld;
  m_blocksInUse += 1;
  return object;
}

bool Collector::reserveLargeObjectSlot() {
  // Pushing and dropping a dummy entry forces the growth, leaving capacity above count.
  if (!m_largeObjects.push(nullptr)) return false;
  m_largeObjects.count -= 1;
  return true;
}

// Puts the page at the head of its class list, so the next allocation of that class uses it. The
// flag makes repeat calls harmless, which freeSmallBlock depends on.
void Collector::makeAvailable(CollectedPageHeader* page) {
  if (page->isAvailable) return;
  page->isAvailable = 1;
  page->previousAvailable = nullptr;
  page->nextAvailable = m_available[page->sizeClassIndex];
  if (page->nextAvailable != nullptr) page->nextAvailable->previousAvailable = page;
  m_available[page->sizeClassIndex] = page;
}

void Collector::makeUnavailable(CollectedPageHeader* page) {
  // Full pages are already off the list, and releaseSmallPage calls this for them too.
  if (!page->isAvailable) return;
  page->isAvailable = 0;
  if (page->previousAvailable != nullptr) {
    page->previousAvailable->nextAvailable = page->nextAvailable;
  } else {
    m_available[page->sizeClassIndex] = page->nextAvailable;
  }
  if (page->nextAvailable != nullptr) page->nextAvailable->previousAvailable = page->previousAvailable;
  page->nextAvailable = page->previousAvailable = nullptr;
}

// ---------------------------------------------------------------------------
// Freeing
// ---------------------------------------------------------------------------
void Collector::deleteObject(GcObject* object) { freeBlock(object); }

void Collector::freeBlock(void* block) {
  if (block == nullptr) return;
  BlockRef ref;
  bool found = resolveBlock(reinterpret_cast<uintptr_t>(block), ref);
  assert(found && ref.start == block && "freeBlock takes the start of an allocated block");
  // With asserts off, interior pointers, foreign addresses and blocks already free are ignored.
  if (!found || ref.start != block) return;
  if (m_weakLinkCount > 0) forgetWeakLinksInside(block, ref.byteCount());
  if (m_phase == Phase::kSweeping) {
    // The sweep is walking the heap: leave the storage to its free pass.
    ref.setState(static_cast<uint8_t>(static_cast<uint8_t>(BlockType::kFinalised) << kBlockTypeShift));
    return;
  }
  if (ref.page != nullptr) {
    freeSmallBlock(ref.page, ref.index);
    if (ref.page->blocksInUse == 0 && m_phase == Phase::kIdle) releaseSmallPageUnlessLast(ref.page);
  } else {
    // The grey stack and scan cursor may still point into this memory. Small blocks need no such
    // step: markStep looks each entry up again and scans a small block in one go, so the cursor
    // never rests in one.
    if (m_phase == Phase::kMarking) forgetGrey(block, ref.byteCount());
    releaseLargeObject(largeObjectPosition(block));
  }
}

void Collector::freeSmallBlock(CollectedPageHeader* page, uint32_t index) {
  void* block = reinterpret_cast<void*>(page->firstBlock + size_t{index} * page->blockSize);
  setSmallBlockState(page, index, 0);
  std::memcpy(block, &page->freeList, sizeof(void*));
  // The freed block becomes the head of the list and is the next one handed out from this page.
  page->freeList = block;
  collected_page_detail::poisonFreeBlock(block, page->blockSize);
  page->blocksInUse -= 1;
  m_blocksInUse -= 1;
  makeAvailable(page);
}

// An emptied page goes back to the arena unless it is the only page of its
// class with room, which keeps a steady allocate-and-free pattern from
// taking and returning a page every time.
void Collector::releaseSmallPageUnlessLast(CollectedPageHeader* page) {
  if (m_available[page->sizeClassIndex] == page && page->nextAvailable == nullptr) return;
  releaseSmallPage(page);
}

void Collector::releaseSmallPage(CollectedPageHeader* page) {
  makeUnavailable(page);
  if (page->previous != nullptr) {
    page->previous->next = page->next;
  } else {
    m_pages[page->sizeClassIndex] = page->next;
  }
  if (page->next != nullptr) page->next->previous = page->previous;
  // Teardown releases pages that still hold blocks, so they leave the total here rather than one
  // by one.
  m_blocksInUse -= page->blocksInUse;
  setPageKind(page, PageKind::kNotCollected);
  collected_page_detail::unpoison(page, PageArena::kPageSize);
  m_pagesHeld -= 1;
  PageArena::freePages(page, 1);
}

// A linear search. A miss returns the count, which releaseLargeObject ignores as out of range.
size_t Collector::largeObjectPosition(const void* objectStart) const {
  for (size_t position = 0; position < m_largeObjects.count; ++position) {
    if (m_largeObjects.items[position] == objectStart) return position;
  }
  assert(false && "large object not held by this collector");
  return m_largeObjects.count;
}

void Collector::releaseLargeObject(size_t position) {
  if (position >= m_largeObjects.count) return;
  void* object = m_largeObjects.items[position];
  // The last entry fills the gap, so order is not kept: removing position 0 from A, B, C leaves C,
  // B.
  m_largeObjects.items[position] = m_largeObjects.items[m_largeObjects.count - 1];
  m_largeObjects.count -= 1;
  LargeObjectHeader* header = largeHeaderOf(object);
  size_t pages = header->flagWord >> kLargePageCountShift;
  for (size_t page = 0; page < pages; ++page) {
    setPageKind(reinterpret_cast<char*>(header) + page * PageArena::kPageSize, PageKind::kNotCollected);
  }
  m_pagesHeld -= pages;
  m_blocksInUse -= 1;
  PageArena::freePages(header, pages);
}

// ---------------------------------------------------------------------------
// Block lookup
// ---------------------------------------------------------------------------
bool Collector::resolveBlock(uintptr_t address, BlockRef& ref) const {
  PageKind kind = pageKindOf(reinterpret_cast<const void*>(address));
  if (kind == PageKind::kNotCollected) return false;
  if (kind == PageKind::kSmallBlocks) {
    CollectedPageHeader* page = smallPageOf(reinterpret_cast<const void*>(address));
    // Rejects pages of other collectors and addresses inside the page header.
    if (page->collector != this || address < page->firstBlock) return false;
    uint32_t index = smallBlockIndex(page, address);
    // Catches the unused tail after the last block.
    if (index >= page->blockCount) return false;
    uint8_t state = smallBlockState(page, index);
    if ((state >> kBlockTypeShift) == static_cast<uint8_t>(BlockType::kFree)) return false;
    ref.page = page;
    ref.large = nullptr;
    ref.index = index;
    // Interior addresses round down to their block: with 32-byte blocks, firstBlock + 70 has index
    // 2 and starts at firstBlock + 64.
    ref.start = reinterpret_cast<void*>(page->firstBlock + size_t{index} * page->blockSize);
    return true;
  }
  const uintptr_t pageStart = largeObjectFirstPage(reinterpret_cast<const void*>(address));
  auto* header = reinterpret_cast<LargeObjectHeader*>(pageStart);
  if (pageKindOf(header) != PageKind::kLargeFirst || header->collector != this) return false;
  if (((header->flagWord & kBlockStateMask) >> kBlockTypeShift) == static_cast<uint8_t>(BlockType::kFree)) {
    return false;
  }
  ref.page = nullptr;
  ref.large = header;
  ref.index = 0;
  ref.start = reinterpret_cast<char*>(header) + kLargeObjectOffset;
  return true;
}

void Collector::noteCountedObject(const CountedObject* object) {
  BlockRef ref;
  bool found = resolveBlock(reinterpret_cast<uintptr_t>(object), ref);
  assert(found && ref.start == static_cast<const void*>(object) && "a counted object starts its block");
  if (!found) return;
  // markCountedRoots passes over pages without this flag, so a counted object on an unflagged page
  // would not be found as a root.
  if (ref.page != nullptr && m_disabledGuard != DisabledGuard::kCountedPageFlag) ref.page->holdsCountedObjects = 1;
  // Only the type changes. Keeping the mark bit matters during a cycle, where losing it would make
  // a marked object look unreachable.
  ref.setState(static_cast<uint8_t>((ref.state() & kBlockMarkBit) |
                                    (static_cast<uint8_t>(BlockType::kCountedObject) << kBlockTypeShift)));
}
