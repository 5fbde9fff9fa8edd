// The write barrier: which stores record their target while marking runs,
// storePointerWithBarrier on collected and other slots, and GcField.
#include <cstdint>

#include <gtest/gtest.h>

#include "runtime/memory/Collector.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Revision.h"

namespace {

// These tests run stores through the collector's write barrier at chosen points of a marking cycle
// and read the mark bits to see which targets were recorded. A zero-budget step opens a cycle with
// the rooted blocks marked and the rest unmarked, the store is made, and further steps finish the
// cycle where survival matters. The fixture shares one collector and its root words, so a holder
// counts as marked or unmarked purely by whether a root word names it when the cycle opens. The
// last tests repeat the stores across large arrays, with other collectors marking and with marking
// left out of the count.
class Holder : public GcObject {
 public:
  GcField<Holder> field;
  uintptr_t valueWord = 0;
};

// The words are zeroed by their initializer before the constructor body registers them, so the
// range holds no stray addresses when it is first seen.
struct RootSlots : GcRoot {
  RootSlots() { setRange(words, sizeof words); }
  uintptr_t words[4] = {};
};

class WriteBarrierTest : public testing::Test {
 protected:
  void SetUp() override {
    m_collector = Collector::create(nullptr);
    ASSERT_NE(m_collector, nullptr);
    m_marked = newHolder();
    m_unmarked = newHolder();
    m_target = newHolder();
    // Only this holder gets a root word. The other two stay unrooted, which is what leaves them
    // unmarked when a cycle opens.
    m_roots.words[0] = reinterpret_cast<uintptr_t>(m_marked);
  }
  void TearDown() override { delete m_collector; }
  Holder* newHolder() {
    Holder* holder = new (*m_collector) Holder;
    EXPECT_NE(holder, nullptr);
    return holder;
  }
  // Marking begins: the rooted holder is marked (grey), the others are white.
  void beginMarking() {
    // A budget of zero starts the cycle but cannot complete it, hence the false result; the loops
    // elsewhere step until true. A failed assertion here leaves only this helper, not the calling
    // test.
    ASSERT_FALSE(m_collector->step(0));
    ASSERT_TRUE(Collector::isMarked(m_marked));
    ASSERT_FALSE(Collector::isMarked(m_unmarked));
    ASSERT_FALSE(Collector::isMarked(m_target));
  }
  Collector* m_collector = nullptr;
  RootSlots m_roots;
  Holder* m_marked = nullptr;
  Holder* m_unmarked = nullptr;
  Holder* m_target = nullptr;
};

// The non-pointer words show that tag bits alone never cause a recording: 2, 10, 18 and 50 all
// have 2 in their low three bits, and (5 << 3) | 1 is 41, with 1 there. An object value is the
// address with 6 or-ed in, so a target at 0x1000 is stored as 0x1006 and the barrier must still
// mark the object at 0x1000.
TEST_F(WriteBarrierTest, RecordsOnlyPointersToUnmarkedObjectsStoredIntoMarkedHolders) {
  enum class Into { kMarked, kUnmarked };
  struct Row {
    const char* what;
    Into holder;
    // Takes the target as an argument because m_target is replaced between rows, so the word
    // cannot be computed when the table is built.
    uintptr_t (*word)(Holder* target);
    bool recorded;
  } rows[] = {
      {"small integer", Into::kMarked, [](Holder*) { return uintptr_t{(5u << 3) | 1}; }, false},
      {"undefined", Into::kMarked, [](Holder*) { return uintptr_t{2}; }, false},
      {"null value", Into::kMarked, [](Holder*) { return uintptr_t{10}; }, false},
      {"false", Into::kMarked, [](Holder*) { return uintptr_t{18}; }, false},
      {"true", Into::kMarked, [](Holder*) { return uintptr_t{50}; }, false},
      {"null pointer", Into::kMarked, [](Holder*) { return uintptr_t{0}; }, false},
      {"tag bits only", Into::kMarked, [](Holder*) { return uintptr_t{6}; }, false},
      {"object value", Into::kMarked, [](Holder* t) { return reinterpret_cast<uintptr_t>(t) | 6; }, true},
      {"plain pointer", Into::kMarked, [](Holder* t) { return reinterpret_cast<uintptr_t>(t); }, true},
      {"interior pointer", Into::kMarked, [](Holder* t) { return reinterpret_cast<uintptr_t>(&t->valueWord); }, true},
      {"object value", Into::kUnmarked, [](Holder* t) { return reinterpret_cast<uintptr_t>(t) | 6; }, false},
      {"plain pointer", Into::kUnmarked, [](Holder* t) { return reinterpret_cast<uintptr_t>(t); }, false},
  };
  beginMarking();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.what << (row.holder == Into::kMarked ? " into marked" : " into unmarked"));
    Holder* holder = row.holder == Into::kMarked ? m_marked : m_unmarked;
    Holder* target = m_target;
    Collector::writeBarrier(holder, row.word(target));
    EXPECT_EQ(Collector::isMarked(target), row.recorded);
    // A target that is already marked could not show whether the next store recorded it. Rows that
    // record nothing leave it unmarked, and the same cycle serves the next row.
    if (Collector::isMarked(target)) {
      // Finish the cycle and start over with white objects for the next row.
      while (!m_collector->step(Collector::kDefaultStepWords)) {
      }
      // The unrooted holders may not outlive the finished cycle, so both are replaced; m_marked is
      // rooted and is simply marked again.
      m_target = newHolder();
      m_unmarked = newHolder();
      beginMarking();
    }
  }
}

TEST_F(WriteBarrierTest, NothingIsRecordedWhileNoMarkingRuns) {
  EXPECT_FALSE(m_collector->isMarking());
  Collector::writeBarrier(m_marked, reinterpret_cast<uintptr_t>(m_target));
  m_marked->field = m_target;
  EXPECT_FALSE(Collector::isMarked(m_target));
  EXPECT_EQ(m_marked->field.get(), m_target);
}

TEST_F(WriteBarrierTest, NeedsRecordingOnlyForUnmarkedObjectsOfThisCollector) {
  beginMarking();
  Collector* other = Collector::create(nullptr);
  ASSERT_NE(other, nullptr);
  Holder* foreign = new (*other) Holder;
  int local = 0;
  EXPECT_TRUE(m_collector->needsRecording(m_target));
  EXPECT_TRUE(m_collector->needsRecording(&m_target->valueWord));
  EXPECT_FALSE(m_collector->needsRecording(m_marked));
  // The foreign holder is unmarked as well, so the false answer here comes from its owner and not
  // from its mark.
  EXPECT_FALSE(m_collector->needsRecording(foreign));
  EXPECT_FALSE(m_collector->needsRecording(&local));
  EXPECT_FALSE(m_collector->needsRecording(nullptr));
  delete other;
}

TEST_F(WriteBarrierTest, FieldStoresIntoMarkedHoldersRecordTheirTarget) {
  beginMarking();
  // The store into the unmarked holder has to come first: once the second store marks the target,
  // it stays marked and the first check would prove nothing.
  m_unmarked->field = m_target;
  EXPECT_FALSE(Collector::isMarked(m_target));
  m_marked->field = m_target;
  EXPECT_TRUE(Collector::isMarked(m_target));
  EXPECT_EQ(m_marked->field.get(), m_target);
  m_marked->field = nullptr;
  EXPECT_EQ(m_marked->field.get(), nullptr);
}

TEST_F(WriteBarrierTest, SlotsOutsideCollectedPagesGetAPlainStore) {
  beginMarking();
  void* local = nullptr;
  storePointerWithBarrier(&local, m_target);
  EXPECT_EQ(local, m_target);
  EXPECT_FALSE(Collector::isMarked(m_target));
  GcField<Holder> outside;  // a field in ordinary memory behaves as a pointer
  outside = m_target;
  EXPECT_EQ(outside.get(), m_target);
  EXPECT_FALSE(Collector::isMarked(m_target));
}

TEST_F(WriteBarrierTest, SlotsOnTheLaterPagesOfALargeObjectFindTheirCollector) {
  auto* array = static_cast<void**>(m_collector->allocateArray(2000, sizeof(void*), 3, 3));
  ASSERT_NE(array, nullptr);
  // Guards the premise of the test. With 8-byte pointers slot 1500 lies 12000 bytes into the
  // array, and it must fall on a page after the first for the owner lookup to be exercised.
  ASSERT_EQ(pageKindOf(&array[1500]), PageKind::kLargeContinuation);
  EXPECT_EQ(Collector::owning(&array[1500]), m_collector);
  // Rooted before marking begins, since a store into an unmarked array would record nothing.
  m_roots.words[1] = reinterpret_cast<uintptr_t>(array);
  beginMarking();
  ASSERT_TRUE(Collector::isMarked(array));
  storePointerWithBarrier(&array[1500], m_target);
  EXPECT_TRUE(Collector::isMarked(m_target));
  EXPECT_EQ(array[1500], m_target);
}

TEST_F(WriteBarrierTest, StoringTheValueASlotAlreadyHoldsDependsOnRevision) {
  struct Row {
    EngineRevision revision;
    bool barrierRuns;
  } rows[] = {{EngineRevision::kBase, true}, {EngineRevision::kLater, false}};
  // The marked holder already points at the target (stored before marking);
  // storing the same pointer again runs the barrier only in the base revision.
  m_marked->field = m_target;
  m_roots.words[1] = reinterpret_cast<uintptr_t>(m_unmarked);
  m_roots.words[0] = 0;
  m_roots.words[2] = reinterpret_cast<uintptr_t>(m_marked);
  ASSERT_FALSE(m_collector->step(0));
  // The holder's field has not been followed yet, so a mark seen after the repeated store can only
  // come from the barrier.
  ASSERT_FALSE(Collector::isMarked(m_target));
  for (const Row& row : rows) {
    // The revision is a property of the running engine, so just the row that matches it is
    // checked.
    if (row.revision != engineRevision()) continue;
    m_marked->field = m_target;
    EXPECT_EQ(Collector::isMarked(m_target), row.barrierRuns);
  }
}

// Big arrays of many page counts: a store into the first, a middle or the
// last page keeps its target alive whether it happens before a cycle or
// while one marks, with the target reached through that store only.
enum class StoreTime { kBeforeMarking, kWhileMarking };

// Returns its result through a pointer because the ASSERT macros need a void function. Losses are
// gathered in the flag instead of failing at once, so that a caller can also expect them.
void storeIntoBigArrays(Collector& collector, RootSlots& roots, StoreTime when, bool* everyTargetSurvived) {
  const size_t counts[] = {600, 1024, 1500, 2047, 2048, 4096, 5000, 16384, 100000};
  *everyTargetSurvived = true;
  for (size_t count : counts) {
    auto* array = static_cast<void**>(collector.allocateArray(count, sizeof(void*), 3, 3));
    ASSERT_NE(array, nullptr);
    roots.words[1] = reinterpret_cast<uintptr_t>(array);
    // For 2047 elements these are slots 0, 1023 and 2046.
    const size_t slots[] = {0, count / 2, count - 1};
    Holder* targets[3] = {};
    for (Holder*& target : targets) {
      target = new (collector) Holder;
      ASSERT_NE(target, nullptr);
    }
    if (when == StoreTime::kWhileMarking) {
      ASSERT_FALSE(collector.step(0));
      ASSERT_TRUE(Collector::isMarked(array));
    }
    for (size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(testing::Message() << count << " elements, slot " << slots[i]);
      EXPECT_EQ(Collector::owning(&array[slots[i]]), &collector);
      storePointerWithBarrier(&array[slots[i]], targets[i]);
      EXPECT_EQ(array[slots[i]], targets[i]);
      // Checked straight after the store: the array may still be waiting to be scanned, and that
      // scan could keep the target alive even if the barrier had done nothing.
      if (when == StoreTime::kWhileMarking && !Collector::isMarked(targets[i])) *everyTargetSurvived = false;
    }
    while (!collector.step(Collector::kDefaultStepWords)) {
    }
    for (size_t i = 0; i < 3; ++i) {
      // Asks the collector about the address without touching the target, which may have been
      // freed by now.
      if (!collector.isScannedAddress(targets[i])) *everyTargetSurvived = false;
    }
    // Drops the array and runs a whole cycle, so the next count starts with no marking under way
    // and its step(0) opens a fresh cycle.
    roots.words[1] = 0;
    while (!collector.step(Collector::kDefaultStepWords)) {
    }
  }
}

TEST_F(WriteBarrierTest, StoresIntoEveryPartOfBigArraysKeepTheirTargets) {
  for (StoreTime when : {StoreTime::kBeforeMarking, StoreTime::kWhileMarking}) {
    SCOPED_TRACE(when == StoreTime::kBeforeMarking ? "before marking" : "while marking");
    bool survived = false;
    storeIntoBigArrays(*m_collector, m_roots, when, &survived);
    EXPECT_TRUE(survived);
  }
}

TEST_F(WriteBarrierTest, ABusyCollectorElsewhereLeavesTheBarrierSound) {
  // Another collector marks at the same time: the early exit is not taken,
  // and the stores still find their own collector.
  Collector* other = Collector::create(nullptr);
  ASSERT_NE(other, nullptr);
  RootSlots otherRoots;
  otherRoots.words[0] = reinterpret_cast<uintptr_t>(new (*other) Holder);
  // This collector is not stepped again, so it stays in marking through both rounds below,
  // including the stores made while m_collector itself is idle.
  ASSERT_FALSE(other->step(0));
  for (StoreTime when : {StoreTime::kBeforeMarking, StoreTime::kWhileMarking}) {
    bool survived = false;
    storeIntoBigArrays(*m_collector, m_roots, when, &survived);
    EXPECT_TRUE(survived);
  }
  EXPECT_TRUE(other->isMarking());
  delete other;
}

TEST_F(WriteBarrierTest, UncountedMarkingLosesTheTargetsOfStoresIntoBigArrays) {
  // With this collector's marking left out of the count, the barrier's
  // early exit is taken while it marks and the stored targets are freed.
  m_collector->setDisabledGuard(Collector::DisabledGuard::kMarkingNotCounted);
  bool survived = true;
  storeIntoBigArrays(*m_collector, m_roots, StoreTime::kWhileMarking, &survived);
  // The loss shows that the survival checks above really depend on the count, since the same
  // stores keep their targets when marking is counted.
  EXPECT_FALSE(survived);
}

}  // namespace
