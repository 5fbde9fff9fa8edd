// Incremental tri-colour marking and the write barrier.
//
// White objects are unmarked, grey ones are marked and on the grey stack,
// black ones are marked and scanned. A cycle starts by greying everything
// the roots reach (registered root ranges, scanned conservatively, and every
// counted object that is pinned or holds a reference from outside collected
// memory, see CountedObject.h). Steps then scan grey objects word by word
// within a budget. The barrier greys the target of any
// store into a marked holder; roots are not barriered, so the end of marking
// rescans them all at once and drains the stack before anything is swept.
#include <cassert>
#include <cstring>

#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcRoot.h"

// ---------------------------------------------------------------------------
// Layout queries
// ---------------------------------------------------------------------------
void* Collector::findObjectStart(const void* interior) {
  uintptr_t address = reinterpret_cast<uintptr_t>(interior);
  switch (pageKindOf(interior)) {
    case PageKind::kNotCollected:
      return const_cast<void*>(interior);
    case PageKind::kSmallBlocks: {
      const CollectedPageHeader* page = smallPageOf(interior);
      // An address inside the page header belongs to no block.
      if (address < page->firstBlock) return const_cast<void*>(interior);
      return reinterpret_cast<void*>(page->firstBlock + size_t{smallBlockIndex(page, address)} * page->blockSize);
    }
    case PageKind::kLargeFirst:
      return reinterpret_cast<void*>((address & ~kPageOffsetMask) + kLargeObjectOffset);
    case PageKind::kLargeContinuation:
      return reinterpret_cast<void*>(largeObjectFirstPage(interior) + kLargeObjectOffset);
  }
  return const_cast<void*>(interior);
}

Collector* Collector::owningLargeObject(const void* address) {
  return largeHeaderOf(findObjectStart(address))->collector;
}

bool Collector::isMarked(const void* objectStart) {
  uintptr_t start = reinterpret_cast<uintptr_t>(objectStart);
  if ((start & kPageOffsetMask) == kLargeObjectOffset) return (largeHeaderOf(objectStart)->flagWord & kBlockMarkBit) != 0;
  const CollectedPageHeader* page = smallPageOf(objectStart);
  return (smallBlockState(page, smallBlockIndex(page, start)) & kBlockMarkBit) != 0;
}

bool Collector::isScannedAddress(const void* address) const {
  BlockRef ref;
  if (!resolveBlock(reinterpret_cast<uintptr_t>(address), ref)) return false;
  return blockTypeIsScanned(ref.type()) || ref.type() == BlockType::kFinalised;
}

// ---------------------------------------------------------------------------
// Barrier
// ---------------------------------------------------------------------------
std::atomic<size_t> Collector::s_markingCollectors{0};

void Collector::setMarking(bool marking) {
  m_marking = marking;
  const bool counted = marking && m_disabledGuard != DisabledGuard::kMarkingNotCounted;
  if (counted == m_markingCounted) return;
  m_markingCounted = counted;
  if (counted) {
    s_markingCollectors.fetch_add(1, std::memory_order_relaxed);
  } else {
    s_markingCollectors.fetch_sub(1, std::memory_order_relaxed);
  }
}

bool Collector::needsRecording(const void* pointer) const {
  BlockRef ref;
  if (!resolveBlock(reinterpret_cast<uintptr_t>(pointer), ref)) return false;
  return !ref.isMarked() && ref.type() != BlockType::kFinalised;
}

void Collector::recordStore(const void* holderStart, const void* pointer) {
  (void)holderStart;
  if (!m_marking) return;
  markWord(reinterpret_cast<uintptr_t>(pointer));
}

void Collector::storePointer(void* slot, void* pointer) {
  if (pointer != nullptr && markingCollectorOf(slot) != nullptr) {
    writeBarrier(findObjectStart(slot), reinterpret_cast<uintptr_t>(pointer));
  }
  std::memcpy(slot, &pointer, sizeof pointer);
}

// ---------------------------------------------------------------------------
// Cycle control
// ---------------------------------------------------------------------------
void Collector::collect() {
  if (m_phase == Phase::kSweeping) return;  // a destructor asked during a sweep
  if (m_phase == Phase::kMarking) {
    finishMarking();
    sweep();
  }
  startCycle();
  finishMarking();
  sweep();
}

bool Collector::step(size_t workUnits) {
  if (m_phase == Phase::kSweeping) return false;
  if (m_phase == Phase::kIdle) startCycle();
  if (!markStep(workUnits)) return false;
  finishMarking();
  sweep();
  return true;
}

void Collector::startCycle() {
  assert(m_phase == Phase::kIdle);
  m_phase = Phase::kMarking;
  setMarking(true);
  m_greyOverflow = false;
  markRoots();
}

void Collector::finishMarking() {
  // Roots changed without barriers while the steps ran: take them again,
  // then finish the whole graph in one go.
  markRoots();
  while (!markStep(SIZE_MAX)) {
  }
  while (m_greyOverflow) rescanMarkedAfterOverflow();
  setMarking(false);
}

// Scans grey objects until about workUnits words were read. True when no
// grey object is left.
bool Collector::markStep(size_t workUnits) {
  size_t done = 0;
  while (done < workUnits) {
    if (m_scanCursor < m_scanEnd) {
      size_t words = (m_scanEnd - m_scanCursor) / sizeof(uintptr_t);
      if (words > workUnits - done) words = workUnits - done;
      uintptr_t from = m_scanCursor;
      m_scanCursor += words * sizeof(uintptr_t);
      scanRange(reinterpret_cast<const void*>(from), words * sizeof(uintptr_t));
      done += words;
      continue;
    }
    if (m_grey.count == 0) return true;
    void* start = m_grey.items[--m_grey.count];
    done += 1;
    BlockRef ref;
    // An entry may have been freed (and even reused) since it was pushed.
    if (!resolveBlock(reinterpret_cast<uintptr_t>(start), ref) || ref.start != start) continue;
    if (!blockTypeIsScanned(ref.type())) continue;
    if (ref.page != nullptr) {
      scanRange(start, ref.byteCount());
      done += ref.byteCount() / sizeof(uintptr_t);
    } else {
      m_scanCursor = reinterpret_cast<uintptr_t>(start);
      m_scanEnd = m_scanCursor + ref.byteCount();
    }
  }
  return m_grey.count == 0 && m_scanCursor >= m_scanEnd;
}

// ---------------------------------------------------------------------------
// Roots
// ---------------------------------------------------------------------------
void Collector::markRoots() {
  GcRoot::forEachRange(
      [](void* context, const void* start, size_t byteCount) {
        static_cast<Collector*>(context)->scanRange(start, byteCount);
      },
      this);
  markCountedRoots();
}

// References held by value slots of collected objects are found by scanning
// those objects; only a holder outside collected memory (or the pin) makes
// a counted object a root. Small pages where no counted object was ever
// made are passed over whole (double cells, strings, slot arrays).
void Collector::markCountedRoots() {
  forEachBlock([](const CollectedPageHeader* page) { return page->holdsCountedObjects != 0; },
               [this](BlockRef& ref) {
                 if (ref.type() != BlockType::kCountedObject || ref.isMarked()) return;
                 if (!static_cast<const CountedObject*>(static_cast<GcObject*>(ref.start))->holdsExternalReference()) {
                   return;
                 }
                 ref.setState(static_cast<uint8_t>(ref.state() | kBlockMarkBit));
                 pushGrey(ref.start);
               });
}

// ---------------------------------------------------------------------------
// Conservative marking
// ---------------------------------------------------------------------------
void Collector::scanRange(const void* start, size_t byteCount) {
  uintptr_t from = (reinterpret_cast<uintptr_t>(start) + 7) & ~uintptr_t{7};
  uintptr_t to = reinterpret_cast<uintptr_t>(start) + byteCount;
  for (uintptr_t at = from; at + sizeof(uintptr_t) <= to; at += sizeof(uintptr_t)) {
    uintptr_t word;
    std::memcpy(&word, reinterpret_cast<const void*>(at), sizeof word);
    markWord(word);
  }
}

// Any word may be a pointer or a value word: its low three bits are masked
// off, and it counts only when it lands inside an allocated block of ours.
void Collector::markWord(uintptr_t word) {
  if (word <= 7) return;
  BlockRef ref;
  if (!resolveBlock(word & ~uintptr_t{7}, ref)) return;
  uint8_t state = ref.state();
  if ((state & kBlockMarkBit) != 0 || ref.type() == BlockType::kFinalised) return;
  ref.setState(static_cast<uint8_t>(state | kBlockMarkBit));
  if (blockTypeIsScanned(ref.type())) pushGrey(ref.start);
}

void Collector::pushGrey(void* start) {
  if (!m_grey.push(start)) m_greyOverflow = true;
}

// The grey stack could not grow: some marked objects were never scanned.
// Scan every marked object again until a pass loses nothing.
void Collector::rescanMarkedAfterOverflow() {
  m_greyOverflow = false;
  forEachBlock([this](BlockRef& ref) {
    if (ref.isMarked() && blockTypeIsScanned(ref.type())) scanRange(ref.start, ref.byteCount());
  });
  while (!markStep(SIZE_MAX)) {
  }
}

void Collector::forgetGrey(const void* objectStart, size_t byteCount) {
  for (size_t position = 0; position < m_grey.count;) {
    if (m_grey.items[position] == objectStart) {
      m_grey.items[position] = m_grey.items[--m_grey.count];
    } else {
      ++position;
    }
  }
  uintptr_t start = reinterpret_cast<uintptr_t>(objectStart);
  if (m_scanCursor >= start && m_scanCursor < start + byteCount) m_scanCursor = m_scanEnd = 0;
}

void Collector::clearAllMarks() {
  forEachBlock([](BlockRef& ref) { ref.setState(static_cast<uint8_t>(ref.state() & ~kBlockMarkBit)); });
}
