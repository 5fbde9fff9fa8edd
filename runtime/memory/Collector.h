// The incremental mark collector: collected pages, allocation, marking,
// sweeping, weak links and the write barrier.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/memory/CollectedPage.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/Revision.h"
#include "runtime/memory/WeakLinkIndex.h"
#include "runtime/memory/ZeroCountList.h"

class CountedObject;
class GcObject;
class ScriptContext;
class WeakLink;

// Whether safePoint runs a full collection (a debug mode that shakes out
// objects that are held neither by a root nor by a counted reference).
enum class TortureMode : uint8_t { kOff, kOn };

// Allocation flags: bit 0 set means the block holds pointers or value words
// and is scanned; clear means a leaf that is never scanned (double cells use
// flags 0). The other bits and the kind (0-15) are accepted for the callers'
// bookkeeping and do not change the block: equal arguments always give the
// same kind of block.
// How freeing a block finds the weak links it clears: through the block-start
// indexes, or by walking every link (the indexes' fallback and a test peer).
enum class WeakLinkLookup : uint8_t { kIndexed, kWalk };

inline constexpr uint32_t kAllocationScanned = 1;
inline constexpr uint32_t kMaxBlockKind = 15;

class Collector : public EngineObject {
 public:
  // Collection work per incremental step when the caller has no better
  // figure: 16K words (128 KB scanned) keeps a step well under a millisecond
  // while a heap of a few megabytes is still marked within a few ticks.
  static constexpr size_t kDefaultStepWords = 16384;

  using WeakSweeper = void (*)(void* context, Collector& collector);

  // Null when the collector or the page-kind map cannot be made. owner may be
  // null (tests).
  [[nodiscard]] static Collector* create(ScriptContext* owner);
  // Finalises every object still held, then gives back every page.
  ~Collector();
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // Collector of a collected address; null for any other address. The
  // first word of the address's page names it, except on the continuation
  // pages of a large object, whose collector is named by the object's first page.
  static Collector* owning(const void* address) {
    PageKind kind = pageKindOf(address);
    if (kind == PageKind::kNotCollected) return nullptr;
    if (kind == PageKind::kLargeContinuation) return owningLargeObject(address);
    return *reinterpret_cast<Collector* const*>(reinterpret_cast<uintptr_t>(address) & ~kPageOffsetMask);
  }

  bool isMarking() const { return m_marking; }

  // For tests: a switched-off guard. kMarkingNotCounted leaves this
  // collector's marking out of the count the barrier's early exit reads,
  // so stores skip the barrier while it marks (a test shows the loss).
  // kCountedPageFlag leaves the pages of new counted objects unflagged, so
  // the root walk passes them over (a test shows the counted root lost).
  enum class DisabledGuard : uint8_t { kNone, kMarkingNotCounted, kCountedPageFlag };
  void setDisabledGuard(DisabledGuard guard) { m_disabledGuard = guard; }
  ScriptContext* ownerContext() const { return m_owner; }

  // --- Allocation -------------------------------------------------------
  // Zero-filled storage for a GcObject subclass; null on failure.
  [[nodiscard]] void* newObject(size_t size);
  [[nodiscard]] static void* newObjectNear(size_t size, const GcObject& near);
  // Storage of a destroyed GcObject goes back (the destructor has run).
  void deleteObject(GcObject* object);
  // A collected block of size bytes (zero-filled); null on failure. See the
  // allocation flags above.
  [[nodiscard]] void* allocate(size_t size, uint32_t flags, uint32_t kind);
  // A zero-filled leaf block of up to kSmallLeafSize bytes (the double
  // cells that arithmetic makes by the million): the free-list pop is inline
  // while the page keeps a free block after the one taken; everything else
  // goes through allocateSmall. Null on failure.
  static constexpr size_t kSmallLeafSize = 16;
  [[nodiscard]] void* allocateSmallLeaf() {
    const size_t classIndex = sizeClassIndexFor(kSmallLeafSize);
    CollectedPageHeader* page = m_available[classIndex];
    void* block = page != nullptr ? page->freeList : nullptr;
    void* next = nullptr;
    if (block != nullptr) std::memcpy(&next, block, sizeof next);
    if (next == nullptr) return allocateSmall(classIndex, BlockType::kLeaf);
    page->freeList = next;
    collected_page_detail::unpoison(block, kSmallLeafSize);
    std::memset(block, 0, kSmallLeafSize);
    setSmallBlockState(page, smallBlockIndex(page, reinterpret_cast<uintptr_t>(block)), newBlockState(BlockType::kLeaf));
    page->blocksInUse += 1;
    m_blocksInUse += 1;
    return block;
  }
  // count * elementSize bytes; null on overflow or failure.
  [[nodiscard]] void* allocateArray(size_t count, size_t elementSize, uint32_t flags, uint32_t kind);
  // Gives back a block of allocate or allocateArray; null is ignored.
  void freeBlock(void* block);
  // Marks a GcObject's block as a counted object (CountedObject's
  // constructor calls it), so the collector reads its count word for the
  // root test (CountedObject::holdsExternalReference).
  void noteCountedObject(const CountedObject* object);

  // --- Layout queries (no side effects) -----------------------------------
  // Start of the object that holds an interior address: by the page-kind
  // map, a small block by multiply and shift, a large object at its first
  // page + 16; an address outside collected pages is returned as it is.
  static void* findObjectStart(const void* interior);
  // Mark of an object start.
  static bool isMarked(const void* objectStart);
  // The address lies inside an allocated block of this collector whose
  // words the marking scans (a finalised object counts: its storage stays
  // intact until the sweep gives it back).
  bool isScannedAddress(const void* address) const;

  // --- Write barrier -----------------------------------------------------
  // While marking: storing a pointer to an unmarked object into a marked
  // holder records the target. storedWord may be a value word (its low three
  // bits are a tag and are ignored).
  static void writeBarrier(const void* holderStart, uintptr_t storedWord) {
    Collector* collector = owning(holderStart);
    if (collector == nullptr || !collector->m_marking) return;
    const void* pointer = reinterpret_cast<const void*>(storedWord & ~uintptr_t{7});
    if (pointer == nullptr) return;
    if (isMarked(holderStart) && collector->needsRecording(pointer)) collector->recordStore(holderStart, pointer);
  }
  // The pointer is one of this collector's objects and not yet marked.
  bool needsRecording(const void* pointer) const;
  // Marks the target of a barriered store and queues it for scanning.
  void recordStore(const void* holderStart, const void* pointer);
  // Whether any collector is marking now: without one no barrier acts.
  static bool anyCollectorMarking() { return s_markingCollectors.load(std::memory_order_relaxed) != 0; }
  // The collector of a slot when that collector is marking, else null.
  // While no collector of the process marks, the answer is null without
  // finding the slot's collector: on a big object that lookup reads the
  // page-kind map back to the object's first page.
  static Collector* markingCollectorOf(const void* slot) {
    if (!anyCollectorMarking()) return nullptr;
    Collector* collector = owning(slot);
    return collector != nullptr && collector->m_marking ? collector : nullptr;
  }
  // The later revision's pointer store: every pointer store into collected
  // memory whose value changes comes here; the marking test is inside.
  static void storePointer(void* slot, void* pointer);

  // --- Counting -----------------------------------------------------------
  // Base revision: object's count reached zero. The object is not freed here
  // (uncounted references may still reach it); it is a candidate that the
  // next collection frees if nothing reaches it.
  void takeZeroCount(CountedObject* object);
  size_t zeroCountHandovers() const { return m_zeroCountHandovers; }
  // Later revision.
  ZeroCountList& zeroCountList() { return m_zeroCountList; }
  void removeFromZeroCountList(CountedObject* object);
  size_t flushZeroCountList();

  // --- Collection ----------------------------------------------------------
  // Finishes a marking phase in progress, then runs one complete cycle.
  void collect();
  // The first half of the destructor, for an owner whose structures the
  // finalisers may still read (the atom table): every object is finalised
  // now, reachable or not, and weak links lose their targets first; the
  // storage stays until the destructor gives back every page. No marking
  // runs: at the end of a collector nothing survives, so a last cycle
  // would only sort the objects into two groups finalised the same way.
  void finaliseEverything();
  // One incremental step of about workUnits words of marking work; starts a
  // cycle when none runs (the root scan that starts a cycle is not counted
  // against the budget, so step(0) only starts one). When no grey object is
  // left, the step also rescans the roots, finishes marking and sweeps, all
  // at once. True when this step completed a cycle.
  bool step(size_t workUnits);
  // A point where the mutator holds no collected pointer outside roots and
  // counted references: a full collection in torture mode, else nothing.
  void safePoint() {
    if (m_tortureMode == TortureMode::kOn) collect();
  }
  void setTortureMode(TortureMode mode) { m_tortureMode = mode; }
  // The mode that collectors made from now on start in (a test main sets it
  // so that every collector of a test program collects at its safe points).
  static void setDefaultTortureMode(TortureMode mode);
  TortureMode tortureMode() const { return m_tortureMode; }
  size_t completedCycles() const { return m_completedCycles; }
  // Blocks in use when the heap was last at rest: at the end of the last
  // cycle's sweep, or where the owner said so (noteHeapAtRest: a heap just
  // built of objects that all stay, such as the globals). The growth since
  // then is the garbage a new cycle could find.
  size_t blocksAtRest() const { return m_blocksAtRest; }
  void noteHeapAtRest() { m_blocksAtRest = m_blocksInUse; }

  // --- Scope entry stamp ----------------------------------------------------
  // A count that moves whenever an object of this collector that is marked
  // as a remembered scope entry (ScriptObject::kFlagScopeEntry) takes a new
  // key, a lookup hook or another security context: a variable lookup
  // remembered under one count finds the same slot while the count stays.
  uint64_t scopeEntryStamp() const { return m_scopeEntryStamp; }
  void advanceScopeEntryStamp() { m_scopeEntryStamp += 1; }
  bool isCollecting() const { return m_phase != Phase::kIdle; }

  // --- Weak tables and links ----------------------------------------------
  // A sweeper runs after marking and before anything is freed; it asks
  // isLive and drops its dead entries. False when the list cannot grow.
  [[nodiscard]] bool addWeakSweeper(WeakSweeper sweeper, void* context);
  void removeWeakSweeper(WeakSweeper sweeper, void* context);
  // Inside a sweeper: the object survives this collection. Elsewhere: the
  // block is allocated and not yet finalised.
  bool isLive(const void* objectStart) const;
  // During a sweep: the block is one that this sweep finalises or frees; its
  // storage stays intact until the sweep's free pass.
  bool isDyingInSweep(const void* objectStart) const;
  void clearWeakLink(WeakLink* link);
  // kWalk drops the indexes; kIndexed builds them from the registered links
  // and is false when that fails (the walk stays). A failed growth of an index
  // falls back to the walk by itself, and the next collection builds it again.
  [[nodiscard]] bool setWeakLinkLookup(WeakLinkLookup lookup);
  WeakLinkLookup weakLinkLookup() const {
    return m_weakIndexState == WeakIndexState::kInUse ? WeakLinkLookup::kIndexed : WeakLinkLookup::kWalk;
  }
  size_t weakLinkCount() const { return m_weakLinkCount; }

  // --- Statistics -----------------------------------------------------------
  size_t blocksInUse() const { return m_blocksInUse; }
  size_t pagesHeld() const { return m_pagesHeld; }
  // The most pages held at once since creation or the last reset, which
  // starts the count again from the pages held now.
  size_t peakPagesHeld() const { return m_peakPagesHeld; }
  void resetPeakPagesHeld() { m_peakPagesHeld = m_pagesHeld; }

 private:
  friend class WeakLink;
  enum class Phase : uint8_t { kIdle, kMarking, kSweeping };
  // kLost: an index could not grow; the walk serves until a collection rebuilds them.
  enum class WeakIndexState : uint8_t { kInUse, kOff, kLost };

  static Collector* owningLargeObject(const void* address);
  // A block found from an address: a small block (page and index) or a large object.
  struct BlockRef {
    void* start;
    CollectedPageHeader* page;  // null for a large object
    LargeObjectHeader* large;   // null for a small block
    uint32_t index;
    uint8_t state() const {
      return page != nullptr ? smallBlockState(page, index) : static_cast<uint8_t>(large->flagWord & kBlockStateMask);
    }
    void setState(uint8_t state) {
      if (page != nullptr) {
        setSmallBlockState(page, index, state);
      } else {
        large->flagWord = (large->flagWord & ~uintptr_t{kBlockStateMask}) | state;
      }
    }
    BlockType type() const { return static_cast<BlockType>(state() >> kBlockTypeShift); }
    bool isMarked() const { return (state() & kBlockMarkBit) != 0; }
    size_t byteCount() const {
      if (page != nullptr) return page->blockSize;
      return (large->flagWord >> kLargePageCountShift) * PageArena::kPageSize - kLargeObjectOffset;
    }
  };

  explicit Collector(ScriptContext* owner);
  // Allocation and pages (CollectorAllocation.cpp).
  void* allocateBlock(size_t size, BlockType type);
  // Blocks made while a collection runs are born marked (black): they hold
  // nothing yet, and every later store into them passes the barrier.
  uint8_t newBlockState(BlockType type) const {
    uint8_t state = static_cast<uint8_t>(static_cast<uint8_t>(type) << kBlockTypeShift);
    if (m_phase != Phase::kIdle) state |= kBlockMarkBit;
    return state;
  }
  void* allocateSmall(size_t classIndex, BlockType type);
  void* allocateLarge(size_t size, BlockType type);
  [[nodiscard]] bool reserveLargeObjectSlot();
  CollectedPageHeader* addSmallPage(size_t classIndex);
  void releaseSmallPage(CollectedPageHeader* page);
  void releaseSmallPageUnlessLast(CollectedPageHeader* page);
  size_t largeObjectPosition(const void* objectStart) const;
  void releaseLargeObject(size_t position);
  void freeSmallBlock(CollectedPageHeader* page, uint32_t index);
  void makeAvailable(CollectedPageHeader* page);
  void makeUnavailable(CollectedPageHeader* page);
  void releaseEverything();
  // Finds the allocated block of this collector that holds address.
  [[nodiscard]] bool resolveBlock(uintptr_t address, BlockRef& ref) const;
  // Calls visit(ref) for every allocated block; the second form passes
  // over the small pages for which takesPage(page) is false.
  template <typename Visit>
  void forEachBlock(Visit&& visit);
  template <typename TakesPage, typename Visit>
  void forEachBlock(TakesPage&& takesPage, Visit&& visit);
  // Marking (CollectorMarking.cpp).
  void startCycle();
  bool markStep(size_t workUnits);
  void finishMarking();
  void markRoots();
  void markCountedRoots();
  void markWord(uintptr_t word);
  void scanRange(const void* start, size_t byteCount);
  void pushGrey(void* start);
  void rescanMarkedAfterOverflow();
  void forgetGrey(const void* objectStart, size_t byteCount);
  void clearAllMarks();
  // Sweeping (CollectorSweeping.cpp).
  void sweep();
  void runWeakSweepers();
  void finaliseUnreachable();
  void freeUnreachable();
  static bool holdsMarkedBlock(const CollectedPageHeader* page);
  bool wouldBeOnlyAvailablePage(const CollectedPageHeader* page) const;
  // Weak links (CollectorWeak.cpp).
  void linkWeak(WeakLink* link);
  void unlinkWeak(WeakLink* link);
  void clearDeadWeakLinks();
  void clearAllWeakLinks();
  void forgetWeakLinksInside(const void* start, size_t byteCount);
  void forgetWeakLinksByIndex(const void* start);
  void forgetWeakLinksByWalk(const void* start, size_t byteCount);
  [[nodiscard]] bool indexWeak(WeakLink* link);
  void unindexWeak(WeakLink* link);
  [[nodiscard]] bool rebuildWeakIndexes();
  void dropWeakIndexes(WeakIndexState state);
  // Start of this collector's block that holds the link, or null when the
  // link lies elsewhere.
  const void* weakLinkHolder(const WeakLink* link) const;
  using WeakChainField = uintptr_t WeakLink::*;
  static WeakLink* weakLinkAt(uintptr_t disguised);
  [[nodiscard]] static bool pushOnWeakChain(WeakLinkIndex& index, const void* key, WeakLink* link,
                                            WeakChainField next, WeakChainField previous);
  static void takeOffWeakChain(WeakLinkIndex& index, const void* key, WeakLink* link, WeakChainField next,
                               WeakChainField previous);

  // A growable array of addresses in engine memory; push fails instead of throwing.
  struct AddressArray {
    void** items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    [[nodiscard]] bool push(void* item);
    void release();
  };
  struct SweeperEntry {
    WeakSweeper sweeper;
    void* context;
  };

  // Sets m_marking and keeps s_markingCollectors in step with it.
  void setMarking(bool marking);

  // Collectors of the process whose m_marking is set. A collector's own
  // thread changes its share and its own stores read it, so relaxed order
  // suffices.
  static std::atomic<size_t> s_markingCollectors;

  bool m_marking = false;                  // the marking-active flag the barrier reads
  bool m_markingCounted = false;           // this collector's marking is in s_markingCollectors
  DisabledGuard m_disabledGuard = DisabledGuard::kNone;
  ScriptContext* m_owner;
  page_kind_detail::PageKindMap* m_pageKinds;
  Phase m_phase = Phase::kIdle;
  TortureMode m_tortureMode = TortureMode::kOff;
  bool m_greyOverflow = false;             // a grey push failed: rescan marked objects at the end
  CollectedPageHeader* m_pages[kSizeClassCount] = {};
  CollectedPageHeader* m_available[kSizeClassCount] = {};
  AddressArray m_largeObjects;             // starts of large objects
  AddressArray m_grey;                     // marked objects not yet scanned
  uintptr_t m_scanCursor = 0;              // partly scanned large object: next word
  uintptr_t m_scanEnd = 0;
  SweeperEntry* m_sweepers = nullptr;
  size_t m_sweeperCount = 0;
  size_t m_sweeperCapacity = 0;
  uintptr_t m_weakLinks = 0;               // disguised head of the weak-link list
  size_t m_weakLinkCount = 0;
  WeakLinkIndex m_weakByTarget;            // target's block start -> first link to it
  WeakLinkIndex m_weakByHolder;            // holding block's start -> first link inside it
  WeakIndexState m_weakIndexState = WeakIndexState::kInUse;
  ZeroCountList m_zeroCountList;
  size_t m_zeroCountHandovers = 0;         // base revision: objects handed over since creation
  size_t m_completedCycles = 0;
  size_t m_blocksAtRest = 0;
  size_t m_blocksWhenAllFinalised = SIZE_MAX;  // blocks in use as finaliseEverything ended
  uint64_t m_scopeEntryStamp = 0;
  size_t m_blocksInUse = 0;
  size_t m_pagesHeld = 0;
  size_t m_peakPagesHeld = 0;
};

// The store of null into a pointer slot. Both revisions' barriers shade
// only the pointer stored, never the one it replaces, so that clearing a
// slot needs none: it is the plain store in either.
inline void clearPointerSlot(void* slot) {
  void* const none = nullptr;
  std::memcpy(slot, &none, sizeof none);
}

// Barrier then plain store of a pointer into a slot. Slots outside collected
// pages get the plain store only. In the later revision an unchanged value
// is not stored at all and a change goes through Collector::storePointer
// when its barrier can act (a non-null pointer while a collector marks); the
// others are its plain store, made here.
inline void storePointerWithBarrier(void* slot, void* pointer) {
  if (isLaterRevision()) {
    void* old;
    std::memcpy(&old, slot, sizeof old);
    if (old == pointer) return;
    if (pointer != nullptr && Collector::anyCollectorMarking()) {
      Collector::storePointer(slot, pointer);
    } else {
      std::memcpy(slot, &pointer, sizeof pointer);
    }
    return;
  }
  if (pointer != nullptr && Collector::markingCollectorOf(slot) != nullptr) {
    Collector::writeBarrier(Collector::findObjectStart(slot), reinterpret_cast<uintptr_t>(pointer));
  }
  std::memcpy(slot, &pointer, sizeof pointer);
}

// A collected block of headerSize + n bytes (scanned, block kind 15); null
// on overflow or failure. The collector is an argument here because this
// engine has no process-wide current player.
[[nodiscard]] void* allocCollectedBlock(Collector& collector, size_t headerSize, size_t n);

template <typename Visit>
void Collector::forEachBlock(Visit&& visit) {
  forEachBlock([](const CollectedPageHeader*) { return true; }, visit);
}

template <typename TakesPage, typename Visit>
void Collector::forEachBlock(TakesPage&& takesPage, Visit&& visit) {
  for (size_t classIndex = 0; classIndex < kSizeClassCount; ++classIndex) {
    for (CollectedPageHeader* page = m_pages[classIndex]; page != nullptr; page = page->next) {
      if (!takesPage(page)) continue;
      for (uint32_t index = 0; index < page->blockCount; ++index) {
        uint8_t state = smallBlockState(page, index);
        if ((state >> kBlockTypeShift) == static_cast<uint8_t>(BlockType::kFree)) continue;
        BlockRef ref{reinterpret_cast<void*>(page->firstBlock + size_t{index} * page->blockSize), page, nullptr, index};
        visit(ref);
      }
    }
  }
  for (size_t position = 0; position < m_largeObjects.count; ++position) {
    void* start = m_largeObjects.items[position];
    BlockRef ref{start, nullptr, largeHeaderOf(start), 0};
    visit(ref);
  }
}
