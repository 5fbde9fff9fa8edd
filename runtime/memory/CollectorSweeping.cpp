// Sweeping: weak tables, finalisation of unreachable objects, freeing, and
// the count hand-overs that feed it.
//
// A sweep runs in three passes once marking is complete. Weak sweepers and
// weak links drop what is about to die. Then every unreachable GcObject is
// finalised (its virtual destructor runs, once), while all dead storage is
// still intact, so destructors may read other dying objects. Only then is
// unreachable storage given back and the marks of survivors cleared, which
// leaves every mark clear for the next cycle.
#include <cassert>
#include <cstring>

#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcObject.h"

void Collector::sweep() {
  assert(!m_marking);
  m_phase = Phase::kSweeping;
  runWeakSweepers();
  clearDeadWeakLinks();
  finaliseUnreachable();
  freeUnreachable();
  m_phase = Phase::kIdle;
  m_completedCycles += 1;
  m_blocksAtRest = m_blocksInUse;
}

// ---------------------------------------------------------------------------
// Finalisation
// ---------------------------------------------------------------------------
namespace {
uint8_t finalisedState() { return static_cast<uint8_t>(static_cast<uint8_t>(BlockType::kFinalised) << kBlockTypeShift); }
}  // namespace

// Destructors may allocate (new blocks are born marked and are skipped), free
// blocks (the storage waits for the free pass) and add pages (at the head of
// their class list, behind this walk); no page is given back meanwhile.
void Collector::finaliseUnreachable() {
  for (size_t classIndex = 0; classIndex < kSizeClassCount; ++classIndex) {
    for (CollectedPageHeader* page = m_pages[classIndex]; page != nullptr; page = page->next) {
      for (uint32_t index = 0; index < page->blockCount; ++index) {
        uint8_t state = smallBlockState(page, index);
        if ((state & kBlockMarkBit) != 0 || !blockTypeIsObject(static_cast<BlockType>(state >> kBlockTypeShift))) continue;
        setSmallBlockState(page, index, finalisedState());
        auto* object = reinterpret_cast<GcObject*>(page->firstBlock + size_t{index} * page->blockSize);
        object->~GcObject();
      }
    }
  }
  size_t largeCount = m_largeObjects.count;
  for (size_t position = 0; position < largeCount; ++position) {
    void* start = m_largeObjects.items[position];
    LargeObjectHeader* header = largeHeaderOf(start);
    uint8_t state = static_cast<uint8_t>(header->flagWord & kBlockStateMask);
    if ((state & kBlockMarkBit) != 0 || !blockTypeIsObject(static_cast<BlockType>(state >> kBlockTypeShift))) continue;
    header->flagWord = (header->flagWord & ~uintptr_t{kBlockStateMask}) | finalisedState();
    static_cast<GcObject*>(start)->~GcObject();
  }
}

bool Collector::holdsMarkedBlock(const CollectedPageHeader* page) {
  for (uint32_t index = 0; index < page->blockCount; ++index) {
    if ((smallBlockState(page, index) & kBlockMarkBit) != 0) return true;
  }
  return false;
}

// The test releaseSmallPageUnlessLast makes after the page's blocks were
// freed, made before: freeing puts a page that had no room at the head of
// the list of pages with room.
bool Collector::wouldBeOnlyAvailablePage(const CollectedPageHeader* page) const {
  const CollectedPageHeader* first = m_available[page->sizeClassIndex];
  if (page->isAvailable) return first == page && page->nextAvailable == nullptr;
  return first == nullptr;
}

void Collector::freeUnreachable() {
  for (size_t classIndex = 0; classIndex < kSizeClassCount; ++classIndex) {
    CollectedPageHeader* page = m_pages[classIndex];
    while (page != nullptr) {
      CollectedPageHeader* next = page->next;
      // A page with no survivor goes back whole (the loops that make a
      // number cell per pass leave most pages so), unless it would be the
      // only page of its class with room, which the freeing below keeps.
      if (!holdsMarkedBlock(page) && !wouldBeOnlyAvailablePage(page)) {
        releaseSmallPage(page);
        page = next;
        continue;
      }
      for (uint32_t index = 0; index < page->blockCount; ++index) {
        uint8_t state = smallBlockState(page, index);
        if ((state >> kBlockTypeShift) == static_cast<uint8_t>(BlockType::kFree)) continue;
        if ((state & kBlockMarkBit) != 0) {
          setSmallBlockState(page, index, static_cast<uint8_t>(state & ~kBlockMarkBit));
        } else {
          freeSmallBlock(page, index);
        }
      }
      if (page->blocksInUse == 0) releaseSmallPageUnlessLast(page);
      page = next;
    }
  }
  for (size_t position = 0; position < m_largeObjects.count;) {
    LargeObjectHeader* header = largeHeaderOf(m_largeObjects.items[position]);
    if ((header->flagWord & kBlockMarkBit) != 0) {
      header->flagWord &= ~uintptr_t{kBlockMarkBit};
      ++position;
    } else {
      releaseLargeObject(position);
    }
  }
}

// ---------------------------------------------------------------------------
// Weak sweepers
// ---------------------------------------------------------------------------
bool Collector::addWeakSweeper(WeakSweeper sweeper, void* context) {
  if (m_sweeperCount == m_sweeperCapacity) {
    size_t capacity = m_sweeperCapacity == 0 ? 8 : m_sweeperCapacity * 2;
    auto* grown = static_cast<SweeperEntry*>(allocMemory(capacity * sizeof(SweeperEntry)));
    if (grown == nullptr) return false;
    if (m_sweeperCount > 0) std::memcpy(grown, m_sweepers, m_sweeperCount * sizeof(SweeperEntry));
    freeMemory(m_sweepers);
    m_sweepers = grown;
    m_sweeperCapacity = capacity;
  }
  m_sweepers[m_sweeperCount++] = SweeperEntry{sweeper, context};
  return true;
}

void Collector::removeWeakSweeper(WeakSweeper sweeper, void* context) {
  for (size_t position = 0; position < m_sweeperCount; ++position) {
    if (m_sweepers[position].sweeper == sweeper && m_sweepers[position].context == context) {
      std::memmove(m_sweepers + position, m_sweepers + position + 1,
                   (m_sweeperCount - position - 1) * sizeof(SweeperEntry));
      m_sweeperCount -= 1;
      return;
    }
  }
}

void Collector::runWeakSweepers() {
  // A sweeper may remove itself: the next entry then moves into its place.
  size_t position = 0;
  while (position < m_sweeperCount) {
    SweeperEntry entry = m_sweepers[position];
    entry.sweeper(entry.context, *this);
    if (position < m_sweeperCount && m_sweepers[position].sweeper == entry.sweeper &&
        m_sweepers[position].context == entry.context) {
      ++position;
    }
  }
}

bool Collector::isLive(const void* objectStart) const {
  BlockRef ref;
  if (!resolveBlock(reinterpret_cast<uintptr_t>(objectStart), ref)) return false;
  if (ref.type() == BlockType::kFinalised) return false;
  return m_phase == Phase::kSweeping ? ref.isMarked() : true;
}

bool Collector::isDyingInSweep(const void* objectStart) const {
  if (m_phase != Phase::kSweeping) return false;
  BlockRef ref;
  if (!resolveBlock(reinterpret_cast<uintptr_t>(objectStart), ref)) return false;
  return ref.type() == BlockType::kFinalised || !ref.isMarked();
}

// ---------------------------------------------------------------------------
// Count hand-overs
// ---------------------------------------------------------------------------
void Collector::takeZeroCount(CountedObject* object) {
  // Value stacks, frames and host code hold objects without counting them,
  // so a count of zero proves nothing: the object stays where it is, and the
  // next collection frees it if nothing reaches it.
  assert(owning(object) == this);
  (void)object;
  m_zeroCountHandovers += 1;
}

void Collector::removeFromZeroCountList(CountedObject* object) { m_zeroCountList.remove(object); }

size_t Collector::flushZeroCountList() { return m_zeroCountList.flush(); }
