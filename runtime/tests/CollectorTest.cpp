// Collection cycles: roots, conservative scanning, incremental steps,
// finalisation, weak sweepers and weak links, torture mode and teardown.
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/Collector.h"
#include "runtime/CountedObject.h"
#include "runtime/GcField.h"
#include "runtime/GcObject.h"
#include "runtime/GcRoot.h"
#include "runtime/WeakLink.h"

namespace {

// A live Probe holds this value and its destructor sets the field to 0, so reading it back shows
// that an object was neither finalised nor overwritten.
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

// The same counting for a reference-counted object. Its child field shows whether a counted holder
// also keeps what it points to.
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
  // The words are already zero when the range is set, because default member initialisers run
  // before the constructor body.
  RootSlots() { setRange(words, sizeof words); }
  // The tag is OR-ed into the low bits of the address, and the write is a plain store without a
  // barrier.
  void put(size_t index, const void* pointer, uintptr_t tag = 0) {
    words[index] = reinterpret_cast<uintptr_t>(pointer) | tag;
  }
  uintptr_t words[8] = {};
};

// Each test gets its own collector and counter. Roots and weak links declared in a test body are
// destroyed before TearDown deletes the collector.
class CollectorTest : public testing::Test {
 protected:
  void SetUp() override {
    m_collector = Collector::create(nullptr);
    // A fatal failure here makes gtest skip the test body, so the tests use m_collector without a
    // null check.
    ASSERT_NE(m_collector, nullptr);
  }
  void TearDown() override { delete m_collector; }
  // The returned probe has no root. A local pointer to it does not keep it alive, so a test must
  // store it in a RootSlots or in a reachable object before collecting if it is to survive.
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
  // One earlier finalisation plus the chain of three gives 4. The further collect must leave the
  // count there.
  EXPECT_EQ(m_finalised, 4);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 4);
  EXPECT_EQ(m_collector->blocksInUse(), 0u);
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
  // Only notAPointer dies: its address appears in the roots just in shifted form, which does not
  // lead back to it.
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
  // The leaf block is live itself, but the pointer inside it is not followed, so fromLeaf dies
  // while the same store into the scanned block keeps its target.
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
  // step returns true once the cycle is complete, so the counter holds the unfinished steps only.
  // At 4 words a probe the chain is 804 words, about 50 steps of 16. The upper bound stops a cycle
  // that makes no progress.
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
  // The mark is gone once the cycle ends. Nothing roots born, so the next collect finalises it,
  // while the rooted probe stays.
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
  // The store into the marked holder must mark its target at once. The holder will not be scanned
  // again and the carrier's pointer is cut before it is read, so no other path would lead to
  // hidden in this cycle.
  EXPECT_TRUE(Collector::isMarked(hidden));
  while (!m_collector->step(4)) {
  }
  EXPECT_EQ(m_finalised, 0);  // the carrier was grey when it was cut off
  EXPECT_EQ(hidden->canary, kCanary);
  m_collector->collect();
  // The carrier is now unreachable and is the one finalised. hidden stays reachable through the
  // holder in slot 1.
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
  // step(0) scanned nothing, so moved is still white when its only heap reference goes. Only
  // another look at the roots before sweeping can find it in slot 1.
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
  // 3000 words at 64 a step need about 47 steps for the array alone. Scanning it whole in one step
  // would stay far below 40.
  EXPECT_GT(steps, 40);
  EXPECT_EQ(m_finalised, 0);
  for (size_t i = 0; i < kSlots; i += 100) EXPECT_EQ(static_cast<Probe*>(array[i])->canary, kCanary);
}

TEST_F(CollectorTest, FreeingAGreyLargeObjectDuringMarkingIsSafe) {
  RootSlots roots;
  auto* array = static_cast<void**>(m_collector->allocateArray(2000, sizeof(void*), 3, 3));
  ASSERT_NE(array, nullptr);
  roots.put(0, array);
  // The probe hangs on the last slot, which a step of 8 words does not reach.
  storePointerWithBarrier(&array[1999], newProbe());
  ASSERT_FALSE(m_collector->step(0));
  ASSERT_FALSE(m_collector->step(8));  // partly scanned
  roots.put(0, nullptr);
  // The root is cleared first, so that no root still names the block once it is freed. The
  // remaining steps must not go on scanning it.
  m_collector->freeBlock(array);
  while (!m_collector->step(8)) {
  }
  // The probe dies in the running cycle, which shows that its slot was not read after the array
  // was freed.
  EXPECT_EQ(m_finalised, 1);
}

TEST_F(CollectorTest, CountedReferencesAreRoots) {
  int counted = 0;
  auto* object = new (*m_collector) CountedProbe(&counted);
  ASSERT_NE(object, nullptr);
  object->child = newProbe();
  object->addReference();
  // No root range exists in this test: the counted reference alone keeps the object, and through
  // it the child.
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
  // The sweeper reads its entries without a check, which works only because it runs before
  // anything is freed. After the first collect entries[0] dangles, so the sweeper has to be
  // removed before the second one.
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
  // Dropping is not freeing: the link still reads its unrooted target until a collection frees it,
  // and does not keep it alive.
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
  // The link in the dead block must be unlinked by the collector itself. Otherwise setting
  // survivor on the same target, or the next collection, could run through freed memory.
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
  // The peer's own destructor sets its canary to 0, so seeing kCanary here requires that the
  // reader is finalised before its peer.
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
  // The two are the peer and the probe behind it. The reader does not count itself, and the probe
  // made in its destructor survives this collection and dies in the next, giving 3.
  EXPECT_EQ(m_finalised, 2);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(m_collector->isLive(fresh));
  m_collector->collect();
  EXPECT_EQ(m_finalised, 3);
}

TEST_F(CollectorTest, TortureModeCollectsAtEverySafePoint) {
  // The mode is set explicitly, since a new collector takes the process-wide default.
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
  // Changing the default affects later collectors only, so tortured keeps kOn. It also leaves kOff
  // for the tests that follow.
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
  // collect first finishes the running cycle, which born survives because it was made marked, and
  // then runs a complete new one, which frees it.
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
  // The rooted probe, the unrooted one and the counted object with a reference outstanding share
  // one counter. Neither a root nor a count holds anything back at teardown.
  EXPECT_EQ(finalised, 3);
  // The link outlives the collector, so it has to be emptied before its target's memory goes away.
  EXPECT_EQ(link.get(), nullptr);
  EXPECT_LT(PageArena::pagesInUse(), pagesBefore);
}

}  // namespace
