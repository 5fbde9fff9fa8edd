// Count words of both revisions, the zero-count list and its flush, and the
// counted holders.
#include <algorithm>
#include <cstdint>
#include <functional>

#include <gtest/gtest.h>

#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/GcRef.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Revision.h"
#include "runtime/memory/ZeroCountList.h"

namespace {

// Test object that holds at most one other object through `held` and reports its destruction
// through a counter outside collected memory.
class Counted : public CountedObject {
 public:
  explicit Counted(int* finalised) : m_finalised(finalised) {}
  ~Counted() override {
    // Giving up the reference here is what drives the cascades: destroying one object may leave
    // the next one unreferenced while the flush is still running.
    held.reset();
    ++*m_finalised;
  }
  CountedRef held;

 private:
  // Points into the fixture, which outlives the collector, so a destructor run as late as TearDown
  // still has a valid counter to write to.
  int* m_finalised;
};

// Each test gets a fresh collector, so handover totals, list sizes and the finalised counter start
// at zero and can be compared with absolute numbers.
class CountedObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    m_collector = Collector::create(nullptr);
    ASSERT_NE(m_collector, nullptr);
  }
  // Objects still alive at this point are finalised by the collector's destructor, so tests need
  // not free what they create.
  void TearDown() override { delete m_collector; }
  // The returned pointer holds no reference. In the later revision the new object is therefore on
  // the zero-count list at once, and a flush would free it unless the test adds a reference first.
  Counted* newCounted() {
    Counted* object = new (*m_collector) Counted(&m_finalised);
    EXPECT_NE(object, nullptr);
    return object;
  }
  // Tables carry rows for both revisions; this picks out the ones that don't apply to the running
  // engine.
  static bool skipRow(EngineRevision revision) { return revision != engineRevision(); }
  Collector* m_collector = nullptr;
  int m_finalised = 0;
};

constexpr uint32_t kPin = CountedObject::kPinnedBit;
constexpr uint32_t kTop = 1u << 31;  // handed over (base) or listed (later)

// The base word counts references directly, while the later word starts at 1, so n references read
// n + 1. In the base revision 0xFFFF references still fit and the next one pins. In the later
// revision 253 references read 254, and the 254th brings the count to 0xFF and pins.
TEST_F(CountedObjectTest, CountWordAfterAddsThenReleases) {
  struct Row {
    EngineRevision revision;
    uint32_t adds;
    uint32_t releases;
    uint32_t expectedWord;
    size_t expectedHandovers;
  } rows[] = {
      {EngineRevision::kBase, 0, 0, 0, 0},
      {EngineRevision::kBase, 1, 0, 1, 0},
      {EngineRevision::kBase, 0xFFFE, 0, 0xFFFE, 0},
      {EngineRevision::kBase, 0xFFFF, 0, 0xFFFF, 0},
      {EngineRevision::kBase, 0x10000, 0, 0xFFFF | kPin, 0},
      {EngineRevision::kBase, 0x10000, 0x10000, 0xFFFF | kPin, 0},  // releases never change a pinned word
      {EngineRevision::kBase, 1, 1, kTop, 1},                       // handed over, bit 31 set
      {EngineRevision::kBase, 3, 3, kTop, 1},
      {EngineRevision::kLater, 0, 0, 1 | kTop, 0},   // made unreferenced and listed
      {EngineRevision::kLater, 1, 0, 2, 0},          // referenced: off the list
      {EngineRevision::kLater, 253, 0, 254, 0},
      {EngineRevision::kLater, 254, 0, 0xFF | kPin, 0},    // 254 references pin
      {EngineRevision::kLater, 254, 254, 0xFF | kPin, 0},  // and releases change nothing
      {EngineRevision::kLater, 1, 1, 1 | kTop, 0},         // back to unreferenced: listed again
      {EngineRevision::kLater, 0, 3, 1 | kTop, 0},         // releasing an unreferenced object does nothing
  };
  // Every row runs with references held outside collected memory and again
  // with references held inside it, whose tally shares the word: the count
  // rules must not see the difference.
  const void* inside = m_collector->allocate(16, kAllocationScanned, 4);
  ASSERT_NE(inside, nullptr);
  // Only the address of a holder matters: a stack variable lies outside every collector's memory.
  int outside = 0;
  for (const void* holder : {static_cast<const void*>(&outside), inside}) {
    for (const Row& row : rows) {
      if (skipRow(row.revision)) continue;
      SCOPED_TRACE(testing::Message() << "adds " << row.adds << " releases " << row.releases
                                      << (holder == inside ? " inside" : " outside"));
      // The handover total runs on over the whole life of the collector, so each row checks only
      // what it added itself.
      size_t handoversBefore = m_collector->zeroCountHandovers();
      Counted* object = newCounted();
      for (uint32_t i = 0; i < row.adds; ++i) object->addReferenceFrom(holder);
      for (uint32_t i = 0; i < row.releases; ++i) object->releaseFrom(holder);
      EXPECT_EQ(object->countWord(), row.expectedWord);
      EXPECT_EQ(m_collector->zeroCountHandovers() - handoversBefore, row.expectedHandovers);
      // Bit 31 means list membership in the later revision only. In the base revision it marks a
      // handover, and the list must not contain the object even when the bit is set.
      EXPECT_EQ(m_collector->zeroCountList().contains(object), isLaterRevision() && (row.expectedWord & kTop) != 0);
      // With all references inside, the tally follows the count until it reaches kTallyMax and
      // stops there, which the 0xFFFE row needs. Pinned objects are left out because their count
      // no longer tells how many references exist.
      if (holder == inside && !object->isPinned()) {
        EXPECT_EQ(object->internalReferences(), std::min(object->countedReferences(), CountedObject::kTallyMax));
      } else if (holder != inside) {
        EXPECT_EQ(object->internalReferences(), 0u);
      }
    }
  }
  EXPECT_EQ(m_finalised, 0) << "counting alone frees nothing";
}

// An object is a root when some of its references are not accounted for by the tally. With one
// outside and three inside holders the count is 4 and the tally 3, so it is a root; once the
// outside holder goes, both are 3 and it no longer is.
TEST_F(CountedObjectTest, ARootIsAnObjectHeldFromOutsideCollectedMemoryOrPinned) {
  const void* inside = m_collector->allocate(16, kAllocationScanned, 4);
  Collector* other = Collector::create(nullptr);
  ASSERT_TRUE(inside && other);
  const void* otherCollector = other->allocate(16, kAllocationScanned, 4);
  ASSERT_NE(otherCollector, nullptr);
  int outside = 0;
  struct Row {
    EngineRevision revision;  // kBase rows run in both revisions unless revisionOnly
    bool revisionOnly;
    const char* name;
    uint32_t outsideReferences;
    uint32_t insideReferences;
    uint32_t otherCollectorReferences;
    bool expectedRoot;
  } rows[] = {
      {EngineRevision::kBase, false, "no reference", 0, 0, 0, false},
      {EngineRevision::kBase, false, "one outside holder", 1, 0, 0, true},
      {EngineRevision::kBase, false, "held only inside collected memory", 0, 3, 0, false},
      {EngineRevision::kBase, false, "inside and outside", 1, 3, 0, true},
      // Another collector does not scan this one's objects for it.
      {EngineRevision::kBase, false, "held by another collector's memory", 0, 0, 1, true},
      // Base revision only: the tally saturates before the count pins, and
      // from then on the object stays a root while it holds any reference.
      {EngineRevision::kBase, true, "saturated tally", 0, CountedObject::kTallyMax + 5, 0, true},
      // Later revision: 254 references pin, inside or not.
      {EngineRevision::kLater, true, "pinned by inside references", 0, 254, 0, true},
  };
  for (const Row& row : rows) {
    if (row.revisionOnly && skipRow(row.revision)) continue;
    SCOPED_TRACE(row.name);
    Counted* object = newCounted();
    for (uint32_t i = 0; i < row.outsideReferences; ++i) object->addReferenceFrom(&outside);
    for (uint32_t i = 0; i < row.insideReferences; ++i) object->addReferenceFrom(inside);
    for (uint32_t i = 0; i < row.otherCollectorReferences; ++i) object->addReferenceFrom(otherCollector);
    EXPECT_EQ(object->holdsExternalReference(), row.expectedRoot);
    // Addition binds tighter than the comparison, so this asks whether the row added any reference
    // at all.
    EXPECT_EQ(object->holdsCountedReference(), row.outsideReferences + row.insideReferences +
                                                       row.otherCollectorReferences > 0);
    // The outside holders go: what is left is held only inside, unless the
    // tally saturated or the count pinned.
    for (uint32_t i = 0; i < row.outsideReferences; ++i) object->releaseFrom(&outside);
    // In these two states the count and tally can no longer prove that all holders are inside, so
    // the object has to stay a root although its outside holders are gone.
    const bool stuck = object->isPinned() || object->internalReferences() == CountedObject::kTallyMax;
    // References from the other collector are not released above, so they too keep the object a
    // root.
    EXPECT_EQ(object->holdsExternalReference(), stuck || row.otherCollectorReferences > 0);
  }
  // Deleted only after the loop, since its block serves as a holder address in the rows.
  delete other;
}

TEST_F(CountedObjectTest, ASaturatedTallyStaysAndReleasingEverythingStillEndsTheRoot) {
  if (isLaterRevision()) GTEST_SKIP() << "the later revision pins long before the tally saturates";
  const void* inside = m_collector->allocate(16, kAllocationScanned, 4);
  ASSERT_NE(inside, nullptr);
  Counted* object = newCounted();
  // Two references more than the tally can record, so count and tally drift apart and stay apart.
  const uint32_t references = CountedObject::kTallyMax + 2;
  for (uint32_t i = 0; i < references; ++i) object->addReferenceFrom(inside);
  EXPECT_EQ(object->internalReferences(), CountedObject::kTallyMax);
  // One release fewer than there were adds: the last reference remains, with the count at 1 and
  // the tally still at its maximum. The object therefore counts as a root although its only holder
  // is inside.
  for (uint32_t i = 0; i + 1 < references; ++i) object->releaseFrom(inside);
  EXPECT_EQ(object->internalReferences(), CountedObject::kTallyMax) << "saturated for good";
  EXPECT_EQ(object->countWord(), 1u);
  EXPECT_TRUE(object->holdsExternalReference());
  object->releaseFrom(inside);
  EXPECT_EQ(object->countWord(), kTop) << "handed over as without a tally";
  EXPECT_FALSE(object->holdsExternalReference());
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1);
}

TEST_F(CountedObjectTest, ReferencesHeldInsideCollectedMemoryStillKeepAnObjectOffTheZeroCountList) {
  if (!isLaterRevision()) GTEST_SKIP() << "later revision rule";
  // Two objects holding each other through collected memory: the flush
  // frees only objects without references, so it leaves them to tracing.
  auto* pair = static_cast<const char*>(m_collector->allocate(32, kAllocationScanned, 4));
  ASSERT_NE(pair, nullptr);
  Counted* first = newCounted();
  Counted* second = newCounted();
  first->addReferenceFrom(pair);
  // An address in the middle of the block counts as inside collected memory just as its start
  // does.
  second->addReferenceFrom(pair + 8);
  EXPECT_FALSE(first->isListed());
  EXPECT_EQ(m_collector->flushZeroCountList(), 0u);
  EXPECT_EQ(m_finalised, 0);
  // Both objects hold a count, but it is fully covered by the tally, so neither is a root and
  // tracing frees them.
  m_collector->collect();  // nothing reaches the block that holds them
  EXPECT_EQ(m_finalised, 2);
}

// The first drop to zero sets bit 31 and hands the object over. The bit survives the next add and
// release, so the second drop finds it set and the total stays at 1.
TEST_F(CountedObjectTest, BaseRevisionHandsAnObjectOverOnlyOnce) {
  if (isLaterRevision()) GTEST_SKIP() << "base revision rule";
  Counted* object = newCounted();
  object->addReference();
  object->release();
  EXPECT_EQ(m_collector->zeroCountHandovers(), 1u);
  object->addReference();
  object->release();
  EXPECT_EQ(m_collector->zeroCountHandovers(), 1u);
  EXPECT_EQ(object->countWord(), kTop);
  // Handed over is not freed: a root still keeps it, the collection decides.
  struct Root : GcRoot {
    uintptr_t word;
  } root;
  // The root word carries tag 6 in its low bits, as value words do, and must still keep the object
  // alive.
  root.word = reinterpret_cast<uintptr_t>(object) | 6;
  root.setRange(&root.word, sizeof root.word);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 0);
  // Roots are read afresh by each collection, so clearing the word is enough to let the object go.
  root.word = 0;
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1);
}

TEST_F(CountedObjectTest, FlushFreesWhatIsStillUnreferenced) {
  struct Row {
    EngineRevision revision;
    const char* scenario;
    // Runs between the object's creation and the flush, and so decides the state in which the
    // flush finds it.
    std::function<void(Collector&, Counted*)> during;
    size_t expectedFreed;
    // Looked at only in rows that free nothing, because the object no longer exists in the others.
    bool expectedListedAfter;
  } rows[] = {
      {EngineRevision::kBase, "never referenced: no list in this revision", [](Collector&, Counted*) {}, 0, false},
      {EngineRevision::kLater, "never referenced", [](Collector&, Counted*) {}, 1, false},
      {EngineRevision::kLater, "dropped and taken again before the flush",
       [](Collector&, Counted* o) {
         // The word goes from 1 with the list bit to 2, back to 1 with the list bit, and to 2
         // again, so the object is off the list when the flush comes.
         o->addReference();
         o->release();
         o->addReference();
       },
       0, false},
      {EngineRevision::kLater, "dropped for good", [](Collector&, Counted* o) {
         o->addReference();
         o->release();
       },
       1, false},
      {EngineRevision::kLater, "pinned by 254 references, then all released",
       [](Collector&, Counted* o) {
         // Starting from 1, the 254th add reaches 0xFF and pins. The releases below then change
         // nothing, so the object never returns to the list.
         for (int i = 0; i < 254; ++i) o->addReference();
         for (int i = 0; i < 254; ++i) o->release();
       },
       0, false},
      {EngineRevision::kLater, "taken off the list (made by version-8 content)",
       [](Collector& c, Counted* o) { c.removeFromZeroCountList(o); }, 0, false},
  };
  for (const Row& row : rows) {
    if (skipRow(row.revision)) continue;
    SCOPED_TRACE(row.scenario);
    // The rows share one counter and one collector. Survivors of earlier rows hold a count or a
    // pin, so they add nothing to the numbers of later rows.
    m_finalised = 0;
    Counted* object = newCounted();
    row.during(*m_collector, object);
    EXPECT_EQ(m_collector->flushZeroCountList(), row.expectedFreed);
    EXPECT_EQ(static_cast<size_t>(m_finalised), row.expectedFreed);
    if (row.expectedFreed == 0) {
      EXPECT_EQ(object->isListed(), row.expectedListedAfter);
      EXPECT_TRUE(m_collector->isLive(object));
    }
    if (row.expectedFreed == 0) {
      // Tracing keeps exactly the objects that still hold a count (or a pin).
      bool kept = object->holdsCountedReference();
      m_collector->collect();
      EXPECT_EQ(m_collector->isLive(object), kept);
    }
  }
}

TEST_F(CountedObjectTest, UnlistedUnreferencedObjectsAreLeftToTracing) {
  if (!isLaterRevision()) GTEST_SKIP() << "later revision rule";
  Counted* object = newCounted();
  m_collector->removeFromZeroCountList(object);
  // Still the word of an unreferenced object, but without the list bit: being unreferenced and
  // being listed are separate states, and the flush acts only on the second.
  EXPECT_EQ(object->countWord(), 1u);
  EXPECT_EQ(m_collector->flushZeroCountList(), 0u);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 1);
}

TEST_F(CountedObjectTest, TracingFreesListedObjectsAndTheyLeaveTheList) {
  if (!isLaterRevision()) GTEST_SKIP() << "later revision rule";
  newCounted();
  newCounted();
  EXPECT_EQ(m_collector->zeroCountList().size(), 2u);
  m_collector->collect();
  EXPECT_EQ(m_finalised, 2);
  // An entry left behind would make the following flush touch an object that tracing has already
  // destroyed.
  EXPECT_EQ(m_collector->zeroCountList().size(), 0u);
  EXPECT_EQ(m_collector->flushZeroCountList(), 0u);
}

TEST_F(CountedObjectTest, FlushSurvivesCascadesOfReleases) {
  if (!isLaterRevision()) GTEST_SKIP() << "later revision rule";
  // A chain a -> b -> c held by counted references: freeing a releases b,
  // which lists it during the flush, and so on.
  Counted* a = newCounted();
  Counted* b = newCounted();
  Counted* c = newCounted();
  a->held.assign(b);
  b->held.assign(c);
  // All three were listed when created; being assigned to a holder took b and c off again, which
  // leaves a.
  EXPECT_EQ(m_collector->zeroCountList().size(), 1u);
  // The flush has to go on until the list is empty, not just through the entries it started with:
  // it begins with a alone, yet b and c join while it runs and are counted in the result.
  EXPECT_EQ(m_collector->flushZeroCountList(), 3u);
  EXPECT_EQ(m_finalised, 3);
  EXPECT_EQ(m_collector->zeroCountList().size(), 0u);
  EXPECT_EQ(m_collector->blocksInUse(), 0u);
}

// An object may be queued for marking when the flush frees it, and the marker must not follow that
// stale entry once the cycle continues.
TEST_F(CountedObjectTest, FlushDuringMarkingFreesGreyObjectsSafely) {
  if (!isLaterRevision()) GTEST_SKIP() << "later revision rule";
  Counted* first = newCounted();
  Counted* second = newCounted();
  first->addReference();
  second->addReference();
  first->held.assign(second);
  // A false result means the cycle is still running; the call has marked the roots and not yet
  // finished the cycle.
  ASSERT_FALSE(m_collector->step(0));  // both are counted roots: grey
  ASSERT_TRUE(Collector::isMarked(first));
  first->release();
  // This leaves second with the reference held by first, so it is not listed yet and becomes free
  // only when first is destroyed.
  second->release();
  EXPECT_EQ(m_collector->flushZeroCountList(), 2u);  // first, then second through the cascade
  Counted* replacement = newCounted();  // may reuse a freed block while marking runs
  replacement->addReference();
  // Small steps carry the running cycle to its end, past whatever was queued for the two freed
  // objects. The replacement must come through alive, and the finalised counter must stay at 2.
  while (!m_collector->step(2)) {
  }
  EXPECT_EQ(m_finalised, 2);
  EXPECT_TRUE(m_collector->isLive(replacement));
}

// Takes and drops a reference to itself while being destroyed.
class SelfReferencing : public CountedObject {
 public:
  explicit SelfReferencing(int* finalised) : m_finalised(finalised) {}
  ~SelfReferencing() override {
    // If this pair were counted, the release would bring the count back to zero and list the dying
    // object again, and it would be destroyed a second time.
    addReference();
    release();
    ++*m_finalised;
  }

 private:
  int* m_finalised;
};

TEST_F(CountedObjectTest, AnObjectBeingFlushedIsNoLongerCounted) {
  if (!isLaterRevision()) GTEST_SKIP() << "later revision rule";
  ASSERT_NE(new (*m_collector) SelfReferencing(&m_finalised), nullptr);
  EXPECT_EQ(m_collector->flushZeroCountList(), 1u);
  EXPECT_EQ(m_finalised, 1);
  // Nothing is left to free, which shows that the destructor did not put its own object back on
  // the list.
  EXPECT_EQ(m_collector->flushZeroCountList(), 0u);
}

TEST_F(CountedObjectTest, CountedRefTreatsZeroAndOneAsNone) {
  Counted* first = newCounted();
  Counted* second = newCounted();
  // The word of an unreferenced object differs by revision: 0 in the base, 1 with the list bit in
  // the later one.
  uint32_t idle = first->countWord();
  CountedRef ref;
  EXPECT_EQ(ref.get(), nullptr);
  ref.assign(first);
  EXPECT_EQ(ref.get(), first);
  EXPECT_NE(first->countWord(), idle);
  ref.assign(second);
  // Only the count bits are compared. In the base revision the release has set bit 31, so the
  // whole word no longer equals the idle one.
  EXPECT_EQ(first->countWord() & 0xFFFF, idle & 0xFFFF);
  ref.reset();
  EXPECT_EQ(ref.get(), nullptr);
  ref.reset();  // nothing held: nothing released
  ref.assign(nullptr);
  EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(CountedObjectTest, GcRefReleaseKeepsOrClearsTheHolderByRevision) {
  struct Row {
    EngineRevision revision;
    bool holderKeepsPointer;
  } rows[] = {{EngineRevision::kBase, true}, {EngineRevision::kLater, false}};
  for (const Row& row : rows) {
    if (skipRow(row.revision)) continue;
    Counted* object = newCounted();
    Counted* other = newCounted();
    GcRef<Counted> ref;
    EXPECT_EQ(ref.assign(object), object);
    EXPECT_TRUE(object->holdsCountedReference());
    // Assigning a new target gives up the reference to the old one, so the count moves from one
    // object to the other.
    ref.assign(other);
    EXPECT_FALSE(object->holdsCountedReference());
    EXPECT_TRUE(other->holdsCountedReference());
    ref.release();
    EXPECT_FALSE(other->holdsCountedReference());
    // In the base revision a non-null get() after release() is no sign that a reference is still
    // held: the pointer stays while the count is already given up.
    EXPECT_EQ(ref.get() == other, row.holderKeepsPointer);
  }
}

TEST_F(CountedObjectTest, CountedNodeReleasesItsNextLinkWhenDestroyed) {
  auto* node = new (*m_collector) CountedNode;
  Counted* next = newCounted();
  ASSERT_NE(node, nullptr);
  node->next.assign(next);
  EXPECT_TRUE(next->holdsCountedReference());
  // Destroys the node directly, without a flush or a collection, so the lost reference can come
  // only from its destructor. The object it linked to stays allocated and can still be examined.
  delete node;
  EXPECT_FALSE(next->holdsCountedReference());
}

}  // namespace
