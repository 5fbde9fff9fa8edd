// Collection cycles: roots, conservative scanning, incremental steps,
// finalisation, weak sweepers and weak links, torture mode, teardown and
// the making of the page-kind map.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/memory/CollectedPage.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/GcRef.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/values/IndirectCell.h"
#include "runtime/memory/Memory.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/values/ValueSlot.h"
#include "runtime/values/ValueStack.h"
#include "runtime/memory/WeakLink.h"

namespace {

constexpr uint64_t kCanary = 0x5AFE5AFE12345678;

// A collected object that counts its finalisations.
class Probe : public GcObject {
 public:
  explicit Probe(int* finalised) : m_finalised(finalised) {}
  ~Probe() override {
    EXPECT_EQ(canary, kCanary) << "finalised twice or corrupted";
    canary = 0;
    ++*m_finalised;
  }
  uint64_t canary = kCanary;
  GcField<Probe> next;
  GcField<Probe> other;

 private:
  int* m_finalised;
};

class CountedProbe : public CountedObject {
 public:
  explicit CountedProbe(int* finalised) : m_finalised(finalised) {}
  ~CountedProbe() override { ++*m_finalised; }
  GcField<GcObject> child;

 private:
  int* m_finalised;
};

// A root range of eight words.
struct RootSlots : GcRoot {
  RootSlots() { setRange(words, sizeof words); }
  void put(size_t index, const void* pointer, uintptr_t tag = 0) {
    words[index] = reinterpret_cast<uintptr_t>(pointer) | tag;
  }
  uintptr_t words[8] = {};
};

class CollectorTest : public testing::Test {
 protected:
  void SetUp() override {
    m_collector = Collector::create(nullptr);
    ASSERT_NE(m_collector, nullptr);
  }
  void TearDown() override { delete m_collector; }
  Probe* newProbe() {
    Probe* probe = new (*m_collector) Probe(&m_finalised);
    EXPECT_NE(probe, nullptr);
    return probe;
  }
  Collector* m_collector = nullptr;
  int m_finalised = 0;
};

TEST_F(CollectorTest, RootedAndReachableObjectsSurviveAndTheRestIsFinalisedOnce) {
  RootSlots roots;
  Probe* head = newProbe();
  head->next = newProbe();
  head->next->next = newProbe();
  newProbe();  // garbage
  roots.put(0, head);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1);
  EXPECT_EQ(head->next->next->canary, kCanary);
  roots.put(0, nullptr);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 4);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 4);
  EXPECT_EQ(m_collector->blocksInUse(), 0u);
}

// The sweep gives a page without survivors back whole; a page that holds
// one survivor stays, with the survivor intact, and so does one emptied
// page of the class to allocate from.
TEST_F(CollectorTest, PagesWithoutSurvivorsGoBackAndAPageWithOneStays) {
  constexpr int kBlocks = 1000;  // about four pages of 16-byte blocks
  RootSlots roots;
  const size_t pagesBefore = m_collector->pagesHeld();
  uint64_t* survivor = nullptr;
  for (int index = 0; index < kBlocks; ++index) {
    auto* block = static_cast<uint64_t*>(m_collector->allocate(16, 0, 3));
    ASSERT_NE(block, nullptr);
    *block = static_cast<uint64_t>(index);
    if (index == kBlocks / 2) survivor = block;
  }
  ASSERT_GE(m_collector->pagesHeld(), pagesBefore + 3);
  roots.put(0, survivor);
  m_collector->collect();
  EXPECT_EQ(Collector::owning(survivor), m_collector);
  EXPECT_TRUE(m_collector->isLive(survivor));
  EXPECT_EQ(*survivor, static_cast<uint64_t>(kBlocks / 2));
  EXPECT_EQ(m_collector->blocksInUse(), 1u);
  EXPECT_LE(m_collector->pagesHeld(), pagesBefore + 2);
  roots.put(0, nullptr);
  m_collector->collect();
  EXPECT_EQ(m_collector->blocksInUse(), 0u);
  EXPECT_LE(m_collector->pagesHeld(), pagesBefore + 1);
}

TEST_F(CollectorTest, ValueWordsAndInteriorPointersKeepTheirTargets) {
  RootSlots roots;
  Probe* tagged = newProbe();
  Probe* interior = newProbe();
  Probe* notAPointer = newProbe();
  roots.put(0, tagged, 6);                             // a value word with tag 6
  roots.words[1] = reinterpret_cast<uintptr_t>(&interior->canary);  // an interior address
  roots.words[2] = 7;                                  // small words are never pointers
  roots.words[3] = (reinterpret_cast<uintptr_t>(notAPointer) << 3) ^ 0x1;  // shifted: points elsewhere
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1);
  EXPECT_EQ(tagged->canary, kCanary);
  EXPECT_EQ(interior->canary, kCanary);
}

TEST_F(CollectorTest, LeafBlocksAreNotScannedButScannedBlocksAre) {
  RootSlots roots;
  auto* leaf = static_cast<void**>(m_collector->allocate(16, 0, 3));
  auto* scanned = static_cast<void**>(m_collector->allocate(16, kAllocationScanned, 4));
  ASSERT_TRUE(leaf && scanned);
  Probe* fromLeaf = newProbe();
  Probe* fromScanned = newProbe();
  storePointerWithBarrier(&leaf[0], fromLeaf);
  storePointerWithBarrier(&scanned[0], fromScanned);
  roots.put(0, leaf);
  roots.put(1, scanned);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1);
  EXPECT_TRUE(m_collector->isLive(fromScanned));
  EXPECT_TRUE(m_collector->isLive(leaf));
}

TEST_F(CollectorTest, StepsHonourTheirBudgetAndCompleteTheCycle) {
  RootSlots roots;
  Probe* head = newProbe();
  Probe* tail = head;
  for (int i = 0; i < 200; ++i) {
    tail->next = newProbe();
    tail = tail->next;
  }
  roots.put(0, head);
  newProbe();  // garbage
  int steps = 0;
  while (!m_collector->step(16)) {
    ++steps;
    ASSERT_TRUE(m_collector->isMarking());
    ASSERT_LT(steps, 10000);
  }
  // A step scans about 16 words, a probe is 4 to 6 words: the chain of 201 needs dozens of steps.
  EXPECT_GT(steps, 30);
  EXPECT_FALSE(m_collector->isMarking());
  EXPECT_EQ(m_finalised, 1);
  EXPECT_EQ(m_collector->completedCycles(), 1u);
  EXPECT_EQ(tail->canary, kCanary);
}

TEST_F(CollectorTest, ObjectsMadeDuringMarkingSurviveThatCycleOnly) {
  RootSlots roots;
  roots.put(0, newProbe());
  ASSERT_FALSE(m_collector->step(0));  // marking begins; roots are grey
  Probe* born = newProbe();
  EXPECT_TRUE(Collector::isMarked(born));
  while (!m_collector->step(Collector::kDefaultStepWords)) {
  }
  EXPECT_EQ(m_finalised, 0);
  EXPECT_FALSE(Collector::isMarked(born));
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1);
}

TEST_F(CollectorTest, StoreIntoAScannedHolderDuringMarkingKeepsTheTarget) {
  RootSlots roots;
  Probe* holder = newProbe();
  Probe* hidden = newProbe();
  Probe* carrier = newProbe();
  carrier->next = hidden;
  roots.put(0, carrier);
  roots.put(1, holder);
  ASSERT_FALSE(m_collector->step(0));  // holder and carrier are grey, hidden is white
  ASSERT_FALSE(m_collector->step(1));  // the grey stack is last in, first out: the holder is now black
  ASSERT_TRUE(Collector::isMarked(holder));
  ASSERT_FALSE(Collector::isMarked(hidden));
  // Move hidden from the unscanned carrier to the marked holder, then cut the carrier off.
  holder->other = hidden;
  carrier->next = nullptr;
  roots.put(0, nullptr);
  EXPECT_TRUE(Collector::isMarked(hidden));
  while (!m_collector->step(4)) {
  }
  EXPECT_EQ(m_finalised, 0);  // the carrier was grey when it was cut off
  EXPECT_EQ(hidden->canary, kCanary);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1);
  EXPECT_EQ(hidden->canary, kCanary);
}

TEST_F(CollectorTest, RootsChangedDuringMarkingAreRescannedAtTheEnd) {
  RootSlots roots;
  Probe* holder = newProbe();
  Probe* moved = newProbe();
  holder->next = moved;
  roots.put(0, holder);
  ASSERT_FALSE(m_collector->step(0));
  // Roots are not barriered: the object moves from a grey holder into a root.
  roots.put(1, moved);
  holder->next = nullptr;
  while (!m_collector->step(1)) {
  }
  EXPECT_EQ(m_finalised, 0);
  EXPECT_EQ(moved->canary, kCanary);
}

TEST_F(CollectorTest, LargeObjectsAreScannedInPiecesAcrossSteps) {
  RootSlots roots;
  constexpr size_t kSlots = 3000;
  auto* array = static_cast<void**>(m_collector->allocateArray(kSlots, sizeof(void*), 3, 3));
  ASSERT_NE(array, nullptr);
  roots.put(0, array);
  for (size_t i = 0; i < kSlots; i += 100) storePointerWithBarrier(&array[i], newProbe());
  int steps = 0;
  while (!m_collector->step(64)) ++steps;
  EXPECT_GT(steps, 40);
  EXPECT_EQ(m_finalised, 0);
  for (size_t i = 0; i < kSlots; i += 100) EXPECT_EQ(static_cast<Probe*>(array[i])->canary, kCanary);
}

TEST_F(CollectorTest, FreeingAGreyLargeObjectDuringMarkingIsSafe) {
  RootSlots roots;
  auto* array = static_cast<void**>(m_collector->allocateArray(2000, sizeof(void*), 3, 3));
  ASSERT_NE(array, nullptr);
  roots.put(0, array);
  storePointerWithBarrier(&array[1999], newProbe());
  ASSERT_FALSE(m_collector->step(0));
  ASSERT_FALSE(m_collector->step(8));  // partly scanned
  roots.put(0, nullptr);
  m_collector->freeBlock(array);
  while (!m_collector->step(8)) {
  }
  EXPECT_EQ(m_finalised, 1);
}

TEST_F(CollectorTest, CountedReferencesAreRoots) {
  int counted = 0;
  auto* object = new (*m_collector) CountedProbe(&counted);
  ASSERT_NE(object, nullptr);
  object->child = newProbe();
  object->addReference();
  m_collector->collect();
  EXPECT_EQ(counted, 0);
  EXPECT_EQ(m_finalised, 0);
  object->release();  // base: handed over, not freed; later: listed, not freed
  EXPECT_EQ(counted, 0);
  m_collector->collect();
  EXPECT_EQ(counted, 1);
  EXPECT_EQ(m_finalised, 1);
  EXPECT_EQ(m_collector->zeroCountList().size(), 0u);
}

// The walk for counted roots passes over pages where no counted object was
// made. A counted object held only from outside is a root whichever page it
// shares: alone, among plain objects of its size, on a page that went back
// and came again, and beside a cycle's worth of double cells. With the
// pages left unflagged the walk misses it.
TEST_F(CollectorTest, ACountedObjectHeldFromOutsideIsARootOnEveryPage) {
  struct Row {
    const char* name;
    int plainNeighbours;       // plain objects of the same size made before it
    bool pageRecycled;         // its class's pages emptied and given back first
    Collector::DisabledGuard guard;
    bool survives;
  };
  const Row rows[] = {
      {"alone", 0, false, Collector::DisabledGuard::kNone, true},
      {"after plain objects", 40, false, Collector::DisabledGuard::kNone, true},
      {"on a page taken again", 0, true, Collector::DisabledGuard::kNone, true},
      {"unflagged page", 0, false, Collector::DisabledGuard::kCountedPageFlag, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Collector* collector = Collector::create(nullptr);
    ASSERT_NE(collector, nullptr);
    collector->setDisabledGuard(row.guard);
    int finalised = 0;
    if (row.pageRecycled) {
      for (int i = 0; i < 300; ++i) (void)new (*collector) CountedProbe(&finalised);
      collector->collect();
      finalised = 0;
    }
    // Plain objects of the counted probe's size, so that it lands among them.
    struct SameSize : GcObject {
      char bytes[sizeof(CountedProbe) - sizeof(GcObject)] = {};
    };
    RootSlots roots;
    for (int i = 0; i < row.plainNeighbours; ++i) roots.put(i % 8, new (*collector) SameSize());
    for (int i = 0; i < 100; ++i) (void)collector->allocate(16, 0, 0);
    auto* counted = new (*collector) CountedProbe(&finalised);
    ASSERT_NE(counted, nullptr);
    counted->addReference();
    collector->collect();
    EXPECT_EQ(finalised, row.survives ? 0 : 1);
    if (row.survives) counted->release();
    delete collector;
  }
}

TEST_F(CollectorTest, WeakSweepersSeeTheVerdictBeforeAnythingIsFreed) {
  RootSlots roots;
  struct Table {
    Probe* entries[2];
    bool live[2];
    uint64_t canaries[2];
    int runs = 0;
  } table{};
  table.entries[0] = newProbe();
  table.entries[1] = newProbe();
  roots.put(0, table.entries[1]);
  auto sweeper = [](void* context, Collector& collector) {
    auto* t = static_cast<Table*>(context);
    ++t->runs;
    for (int i = 0; i < 2; ++i) {
      t->live[i] = collector.isLive(t->entries[i]);
      t->canaries[i] = t->entries[i]->canary;  // dead entries are still intact here
    }
  };
  ASSERT_TRUE(m_collector->addWeakSweeper(sweeper, &table));
  m_collector->collect();
  EXPECT_EQ(table.runs, 1);
  EXPECT_FALSE(table.live[0]);
  EXPECT_TRUE(table.live[1]);
  EXPECT_EQ(table.canaries[0], kCanary);
  EXPECT_EQ(m_finalised, 1);
  m_collector->removeWeakSweeper(sweeper, &table);
  m_collector->collect();
  EXPECT_EQ(table.runs, 1);
}

TEST_F(CollectorTest, WeakLinksReadNullOnceTheirTargetIsFreed) {
  RootSlots roots;
  Probe* kept = newProbe();
  Probe* dropped = newProbe();
  Probe* deleted = newProbe();
  auto* freedBlock = m_collector->allocate(32, 0, 3);
  roots.put(0, kept);
  WeakLink toKept, toDropped, toDeleted, toFreed;
  toKept.set(kept);
  toDropped.set(dropped);
  toDeleted.set(deleted);
  toFreed.set(freedBlock);
  delete deleted;
  m_collector->freeBlock(freedBlock);
  EXPECT_EQ(toDeleted.get(), nullptr);
  EXPECT_EQ(toFreed.get(), nullptr);
  EXPECT_EQ(toDropped.get(), dropped);
  m_collector->collect();
  EXPECT_EQ(toDropped.get(), nullptr);
  EXPECT_EQ(toKept.get(), kept);
  int local = 0;
  toKept.set(&local);  // not a collected object: the link stays empty
  EXPECT_EQ(toKept.get(), nullptr);
}

TEST_F(CollectorTest, WeakLinksInsideDyingBlocksLeaveTheList) {
  RootSlots roots;
  Probe* target = newProbe();
  roots.put(0, target);
  void* raw = m_collector->allocate(sizeof(WeakLink), kAllocationScanned, 4);
  ASSERT_NE(raw, nullptr);
  auto* link = new (raw) WeakLink;
  link->set(target);
  m_collector->collect();  // the raw block dies without a destructor
  WeakLink survivor;
  survivor.set(target);
  m_collector->collect();
  EXPECT_EQ(survivor.get(), target);
}

// Reads its peer and makes a new object from its destructor.
struct Reader : GcObject {
  Reader(Collector* c, uint64_t* seen, int* finalised, Probe** fresh)
      : collector(c), seen(seen), finalised(finalised), fresh(fresh) {}
  ~Reader() override {
    *seen = peer->canary;
    *fresh = new (*collector) Probe(finalised);
  }
  Collector* collector;
  uint64_t* seen;
  int* finalised;
  Probe** fresh;
  GcField<Probe> peer;
};

TEST_F(CollectorTest, DestructorsMayReadOtherDyingObjectsAndAllocate) {
  uint64_t seen = 0;
  Probe* fresh = nullptr;
  auto* reader = new (*m_collector) Reader(m_collector, &seen, &m_finalised, &fresh);
  ASSERT_NE(reader, nullptr);
  reader->peer = newProbe();
  reader->peer->next = newProbe();
  m_collector->collect();
  EXPECT_EQ(seen, kCanary);
  EXPECT_EQ(m_finalised, 2);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(m_collector->isLive(fresh));
  m_collector->collect();
  EXPECT_EQ(m_finalised, 3);
}

TEST_F(CollectorTest, TortureModeCollectsAtEverySafePoint) {
  m_collector->setTortureMode(TortureMode::kOff);
  newProbe();
  m_collector->safePoint();
  EXPECT_EQ(m_finalised, 0);
  m_collector->setTortureMode(TortureMode::kOn);
  m_collector->safePoint();
  EXPECT_EQ(m_finalised, 1);
  EXPECT_EQ(m_collector->completedCycles(), 1u);
}

TEST(CollectorTortureTest, NewCollectorsStartInTheDefaultMode) {
  Collector::setDefaultTortureMode(TortureMode::kOn);
  Collector* tortured = Collector::create(nullptr);
  Collector::setDefaultTortureMode(TortureMode::kOff);
  Collector* plain = Collector::create(nullptr);
  ASSERT_TRUE(tortured && plain);
  EXPECT_EQ(tortured->tortureMode(), TortureMode::kOn);
  EXPECT_EQ(plain->tortureMode(), TortureMode::kOff);
  delete tortured;
  delete plain;
}

TEST_F(CollectorTest, CollectFinishesAMarkingPhaseInProgress) {
  RootSlots roots;
  roots.put(0, newProbe());
  ASSERT_FALSE(m_collector->step(0));
  Probe* born = newProbe();  // black in the running cycle, garbage for the next
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1);
  EXPECT_FALSE(m_collector->isLive(born));
  EXPECT_EQ(m_collector->completedCycles(), 2u);
}

TEST(CollectorTeardownTest, DestroyingTheCollectorFinalisesEverything) {
  int finalised = 0;
  Collector* collector = Collector::create(nullptr);
  ASSERT_NE(collector, nullptr);
  RootSlots roots;
  Probe* rooted = new (*collector) Probe(&finalised);
  roots.put(0, rooted);
  new (*collector) Probe(&finalised);
  auto* counted = new (*collector) CountedProbe(&finalised);
  counted->addReference();
  ASSERT_NE(collector->allocate(5 * PageArena::kPageSize, 1, 3), nullptr);
  WeakLink link;
  link.set(rooted);
  size_t pagesBefore = PageArena::pagesInUse();
  delete collector;
  EXPECT_EQ(finalised, 3);
  EXPECT_EQ(link.get(), nullptr);
  EXPECT_LT(PageArena::pagesInUse(), pagesBefore);
}

// ---------------------------------------------------------------------------
// Counted objects that hold each other through value slots
// ---------------------------------------------------------------------------

// A counted object with two value slots and, optionally, a collected value
// array: the ways script objects hold their properties. Its destructor gives
// every slot up, as script objects do.
class SlotProbe : public CountedObject {
 public:
  explicit SlotProbe(int* finalised) : m_finalised(finalised) {}
  ~SlotProbe() override {
    for (ValueSlot& slot : slots) slot.clearSlot();
    for (size_t i = 0; i < valueCount; ++i) values.get()[i].clearSlot();
    ++*m_finalised;
  }
  ValueSlot slots[2];
  GcField<ValueSlot> values;
  size_t valueCount = 0;

 private:
  int* m_finalised;
};

ScriptValue objectValue(CountedObject* object) {
  ScriptValue value;
  value.setObject(object);
  return value;
}

class CountedCycleTest : public CollectorTest {
 protected:
  SlotProbe* newSlotProbe() {
    auto* probe = new (*m_collector) SlotProbe(&m_finalised);
    EXPECT_NE(probe, nullptr);
    return probe;
  }
  // Two objects that hold each other: first.slots[0] -> second.slots[0] -> first.
  void link(SlotProbe* first, SlotProbe* second) {
    first->slots[0].store(objectValue(second));
    second->slots[0].store(objectValue(first));
  }
  ScriptValue makeAtom() {
    void* block = m_collector->allocate(16, 0, 3);
    EXPECT_NE(block, nullptr);
    return ScriptValue::fromPointer(block, ValueTag::kAtom);
  }
};

TEST_F(CountedCycleTest, AnUnreachableCycleThroughValueSlotsIsFinalised) {
  SlotProbe* first = newSlotProbe();
  SlotProbe* second = newSlotProbe();
  link(first, second);
  for (SlotProbe* probe : {first, second}) {
    EXPECT_EQ(probe->countedReferences(), 1u);
    EXPECT_EQ(probe->internalReferences(), 1u);
    EXPECT_FALSE(probe->holdsExternalReference());
  }
  // The later revision's flush frees only objects without references.
  EXPECT_EQ(m_collector->flushZeroCountList(), 0u);
  EXPECT_EQ(m_finalised, 0);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 2);
  EXPECT_EQ(m_collector->blocksInUse(), 0u);
}

TEST_F(CountedCycleTest, ACycleHeldByAGcRefOutsideCollectedMemorySurvives) {
  SlotProbe* first = newSlotProbe();
  SlotProbe* second = newSlotProbe();
  link(first, second);
  GcRef<SlotProbe> holder;  // a counted holder in an engine record, not in collected memory
  holder.assign(second);
  EXPECT_TRUE(second->holdsExternalReference());
  EXPECT_FALSE(first->holdsExternalReference());
  m_collector->collect();
  m_collector->collect();
  EXPECT_EQ(m_collector->flushZeroCountList(), 0u);
  EXPECT_EQ(m_finalised, 0);
  EXPECT_EQ(first->slots[0].value().objectPointer(), second);
  EXPECT_EQ(second->slots[0].value().objectPointer(), first);
  holder.release();
  m_collector->collect();
  EXPECT_EQ(m_finalised, 2);
}

TEST_F(CountedCycleTest, AFunctionAndItsPrototypeLiveWhileARootHoldsOneOfThem) {
  // function.prototype lives in the function's value array; the prototype's
  // constructor slot carries an atom tag, so it holds the function through
  // an indirect cell.
  SlotProbe* function = newSlotProbe();
  SlotProbe* prototype = newSlotProbe();
  ValueSlot* properties = ValueStack::allocateValueArray(*m_collector, 4);
  ASSERT_NE(properties, nullptr);
  function->values = properties;
  function->valueCount = 4;
  properties[2].store(objectValue(prototype));
  prototype->slots[1].store(objectValue(function));
  ASSERT_TRUE(prototype->slots[1].attachTagInObject(*m_collector, makeAtom()));
  ASSERT_NE(prototype->slots[1].value().indirectCell(), nullptr);
  EXPECT_FALSE(function->holdsExternalReference());
  EXPECT_FALSE(prototype->holdsExternalReference());

  RootSlots roots;  // a value stack holding the function, uncounted
  roots.put(0, function, 6);
  for (int tick = 0; tick < 3; ++tick) {
    EXPECT_EQ(m_collector->flushZeroCountList(), 0u);
    m_collector->collect();
  }
  EXPECT_EQ(m_finalised, 0);
  EXPECT_EQ(prototype->slots[1].value().objectPointer(), function);
  EXPECT_EQ(properties[2].value().objectPointer(), prototype);

  roots.put(0, nullptr);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 2);
  EXPECT_EQ(m_collector->blocksInUse(), 0u) << "the value array, the cell and its atom go too";
}

TEST_F(CountedCycleTest, ObjectsDyingTogetherReleaseTheirSlotsInAnyOrder) {
  // A ring of dying objects, each also holding a survivor that an outside
  // holder keeps. The sweep finalises them in address order; the ring runs
  // with and against that order. Dying peers are never touched, and the
  // survivor's count and tally fall together.
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "ring against address order" : "ring in address order");
    m_finalised = 0;
    SlotProbe* survivor = newSlotProbe();
    GcRef<SlotProbe> holder;
    holder.assign(survivor);
    constexpr int kRing = 5;
    SlotProbe* ring[kRing];
    for (SlotProbe*& member : ring) member = newSlotProbe();
    for (int i = 0; i < kRing; ++i) {
      int next = reversed ? (i + kRing - 1) % kRing : (i + 1) % kRing;
      ring[i]->slots[0].store(objectValue(ring[next]));
      ring[i]->slots[1].store(objectValue(survivor));
    }
    EXPECT_EQ(survivor->countedReferences(), 1u + kRing);
    EXPECT_EQ(survivor->internalReferences(), static_cast<uint32_t>(kRing));
    m_collector->collect();
    EXPECT_EQ(m_finalised, kRing);
    ASSERT_TRUE(m_collector->isLive(survivor));
    EXPECT_EQ(survivor->countedReferences(), 1u);
    EXPECT_EQ(survivor->internalReferences(), 0u);
    holder.assign(nullptr);
    m_collector->collect();
    EXPECT_EQ(m_finalised, kRing + 1);
    EXPECT_EQ(m_collector->blocksInUse(), 0u);
  }
}

TEST_F(CountedCycleTest, ATaggedSlotOfADyingObjectReleasesItsSurvivor) {
  // The slot holds the survivor through an indirect cell that dies with the
  // slot's object. Base revision: the slot's reference is on the survivor
  // and is released through the dying cell; later revision: the dying cell
  // releases its value itself. Either way nothing is left counted.
  SlotProbe* survivor = newSlotProbe();
  GcRef<SlotProbe> holder;
  holder.assign(survivor);
  for (int round = 0; round < 3; ++round) {
    SlotProbe* dying = newSlotProbe();
    dying->slots[0].store(objectValue(survivor));
    ASSERT_TRUE(dying->slots[0].attachTagInObject(*m_collector, makeAtom()));
  }
  EXPECT_EQ(survivor->countedReferences(), 4u);
  EXPECT_EQ(survivor->internalReferences(), 3u);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 3);
  ASSERT_TRUE(m_collector->isLive(survivor));
  EXPECT_EQ(survivor->countedReferences(), 1u);
  EXPECT_EQ(survivor->internalReferences(), 0u);
  holder.assign(nullptr);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 4);
  EXPECT_EQ(m_collector->blocksInUse(), 0u);
}

TEST_F(CountedCycleTest, AnObjectMovedBetweenSlotsDuringMarkingIsKeptByTheBarrier) {
  // The object is held only inside collected memory, so it is no root: it
  // moves from a grey carrier's slot into a scanned holder's slot.
  RootSlots roots;
  SlotProbe* holder = newSlotProbe();
  SlotProbe* carrier = newSlotProbe();
  SlotProbe* moved = newSlotProbe();
  carrier->slots[0].store(objectValue(moved));
  roots.put(0, carrier, 6);
  roots.put(1, holder, 6);
  ASSERT_FALSE(m_collector->step(0));
  ASSERT_FALSE(m_collector->step(1));  // the grey stack is last in, first out: the holder is scanned
  ASSERT_TRUE(Collector::isMarked(holder));
  ASSERT_FALSE(Collector::isMarked(moved));
  holder->slots[0].store(objectValue(moved));
  carrier->slots[0].clear();
  roots.put(0, nullptr);
  EXPECT_FALSE(moved->holdsExternalReference());
  while (!m_collector->step(4)) {
  }
  EXPECT_EQ(m_finalised, 0);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1) << "the carrier";
  EXPECT_TRUE(m_collector->isLive(moved));
  holder->slots[0].clear();
  m_collector->collect();
  EXPECT_EQ(m_finalised, 2);
}

TEST_F(CountedCycleTest, AnObjectThatGainsAnOutsideHolderDuringMarkingIsARootAtTheEnd) {
  // White and held only by a slot when marking starts; during marking an
  // outside holder takes it and the slot lets go. Only the final root scan,
  // which reads the counts again, can find it.
  RootSlots roots;
  SlotProbe* carrier = newSlotProbe();
  SlotProbe* object = newSlotProbe();
  carrier->slots[0].store(objectValue(object));
  roots.put(0, carrier, 6);
  ASSERT_FALSE(m_collector->step(0));
  ASSERT_FALSE(Collector::isMarked(object));
  GcRef<SlotProbe> outside;
  outside.assign(object);
  carrier->slots[0].clear();
  roots.put(0, nullptr);
  while (!m_collector->step(1)) {
  }
  EXPECT_EQ(m_finalised, 0);
  EXPECT_TRUE(m_collector->isLive(object));
  outside.assign(nullptr);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 2);
}

// The first collector of a process makes the process-wide page-kind map.
// When memory fails at that moment the create fails, and a later create
// must be able to make the map then. The map is made once per process, so
// the check runs in a child of its own: a threadsafe death test runs this
// program again for this test alone, where no collector exists yet.
TEST(PageKindMapTest, ACreateThatFailsBeforeTheMapExistsIsRetriedByTheNext) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const page_kind_detail::PageKindMap& map = page_kind_detail::g_pageKindMap;
        int failures = 0;
        if (map.byteSpan != 0) failures |= 1;  // some collector came first: nothing to see
        // The map's memory is the first allocation a first create makes.
        setAllocationFailureCountdown(1);
        Collector* refused = Collector::create(nullptr);
        if (refused != nullptr || allocationFailureCountdown() != 0 || map.byteSpan != 0) failures |= 2;
        setAllocationFailureCountdown(0);
        Collector* collector = Collector::create(nullptr);
        if (collector == nullptr || map.byteSpan == 0) failures |= 4;
        if (collector != nullptr) {
          void* block = collector->allocate(32, kAllocationScanned, 3);
          if (block == nullptr || Collector::owning(block) != collector) failures |= 8;
        }
        delete refused;
        delete collector;
        std::fprintf(stderr, "failures %d\n", failures);
        std::exit(failures);
      },
      testing::ExitedWithCode(0), "failures 0");
}

}  // namespace
