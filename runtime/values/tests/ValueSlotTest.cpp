// Value-slot operations: their reference-count effects in both revisions, indirect cells, string assignments and the value-store barrier.
#include "runtime/values/ValueSlot.h"

#include <string>

#include <gtest/gtest.h>

#include "runtime/text/AtomTable.h"
#include "runtime/text/ByteString.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/values/IndirectCell.h"
#include "runtime/memory/Revision.h"
#include "runtime/text/ScriptString.h"
#include "runtime/text/ScriptStringRef.h"
#include "runtime/values/ScriptValue.h"
#include "tests/support/CollectorFixture.h"

namespace {

class TestObject : public CountedObject {};

// A collected object with one value field, as script objects hold them.
class Holder : public CountedObject {
 public:
  ValueSlot slot;
};

// References a count word records, in either revision's encoding.
int references(const CountedObject* object) {
  if (isLaterRevision()) return static_cast<int>(object->countWord() & CountedObject::kLaterCountMask) - 1;
  return static_cast<int>(object->countWord() & CountedObject::kBaseCountMask);
}

// Marks a cell count the base revision never keeps: the count word stays 0.
constexpr int kUncounted = -100;
constexpr int kNoCell = -200;

enum class Scenario {
  kAssignObjectTwice,
  kAssignSlotToItself,
  kAssignSameObjectFromAnotherSlot,
  kAttachTag,
  kInitFromCell,
  kClearCell,
  kReleaseCountedCell,
  kAttachTagInObject,
  kUntagInObject,
  kStoreValueInsideCell,
  kClearSlotOfTaggedUndefined,
  kCellSetValueUnwraps,
};

struct Outcome {
  ScriptValue slot;            // the word the scenario's slot ends with
  IndirectCell* cell = nullptr;  // the cell the scenario made, if any
};

class ValueSlotTest : public CollectorFixture {
 protected:
  // A holder kept by a reference of its own, so flushes and collections keep it.
  Holder* makeHolder() {
    Holder* holder = new (collector()) Holder();
    EXPECT_NE(holder, nullptr);
    holder->addReference();
    return holder;
  }

  Outcome run(Scenario scenario, TestObject* object);
};

Outcome ValueSlotTest::run(Scenario scenario, TestObject* object) {
  Outcome outcome;
  ScriptValue slot;
  switch (scenario) {
    case Scenario::kAssignObjectTwice:
      slot.assignObject(object);
      slot.assignObject(object);
      break;
    case Scenario::kAssignSlotToItself:
      slot.assignObject(object);
      slot.assign(slot);
      break;
    case Scenario::kAssignSameObjectFromAnotherSlot: {
      ScriptValue other;
      slot.assignObject(object);
      other.initFrom(slot);
      slot.assign(other);
      break;
    }
    case Scenario::kAttachTag:
    case Scenario::kInitFromCell:
    case Scenario::kClearCell:
    case Scenario::kReleaseCountedCell: {
      slot.assignObject(object);
      EXPECT_TRUE(slot.attachTag(collector(), makeAtom()));
      outcome.cell = slot.indirectCell();
      if (scenario == Scenario::kInitFromCell) {
        ScriptValue copy;
        copy.initFrom(slot);
        slot = copy;
      } else if (scenario == Scenario::kClearCell) {
        slot.clear();
      } else if (scenario == Scenario::kReleaseCountedCell) {
        slot.releaseCounted();
      }
      break;
    }
    case Scenario::kAttachTagInObject:
    case Scenario::kUntagInObject:
    case Scenario::kStoreValueInsideCell: {
      Holder* holder = makeHolder();
      ScriptValue value;
      value.setObject(object);
      holder->slot.store(value);
      EXPECT_TRUE(holder->slot.attachTagInObject(collector(), makeAtom()));
      outcome.cell = holder->slot.value().indirectCell();
      if (scenario == Scenario::kUntagInObject) {
        EXPECT_TRUE(holder->slot.attachTagInObject(collector(), ScriptValue::undefined()));
        // The dropped cell still counts its value until the flush frees it.
        if (isLaterRevision()) {
          collector().flushZeroCountList();
          outcome.cell = nullptr;
        }
      } else if (scenario == Scenario::kStoreValueInsideCell) {
        holder->slot.store(value);
      }
      slot = holder->slot.value();
      break;
    }
    case Scenario::kClearSlotOfTaggedUndefined: {
      Holder* holder = makeHolder();
      EXPECT_TRUE(holder->slot.attachTagInObject(collector(), makeAtom()));
      outcome.cell = holder->slot.value().indirectCell();
      holder->slot.clearSlot();
      slot = holder->slot.value();
      break;
    }
    case Scenario::kCellSetValueUnwraps: {
      IndirectCell* cell = IndirectCell::create(collector());
      EXPECT_NE(cell, nullptr);
      ScriptValue value;
      value.setObject(object);
      cell->setValue(value);
      slot = cell->value();
      break;
    }
  }
  outcome.slot = slot;
  return outcome;
}

TEST_F(ValueSlotTest, SlotOperationsCountAsEachRevisionDoes) {
  struct Row {
    EngineRevision revision;
    const char* name;
    Scenario scenario;
    int objectReferences;
    int cellReferences;
    ValueTag slotTag;
    // References held inside collected memory (the holder and the cells are
    // collected; the scenario's plain slot is a local).
    uint32_t objectInternal;
    uint32_t cellInternal;
  };
  constexpr EngineRevision kBase = EngineRevision::kBase;
  constexpr EngineRevision kLater = EngineRevision::kLater;
  const Row rows[] = {
      {kBase, "assign object twice", Scenario::kAssignObjectTwice, 1, kNoCell, ValueTag::kObject, 0, 0},
      {kLater, "assign object twice", Scenario::kAssignObjectTwice, 1, kNoCell, ValueTag::kObject, 0, 0},
      {kBase, "assign slot to itself", Scenario::kAssignSlotToItself, 1, kNoCell, ValueTag::kObject, 0, 0},
      {kLater, "assign slot to itself", Scenario::kAssignSlotToItself, 1, kNoCell, ValueTag::kObject, 0, 0},
      {kBase, "assign same object", Scenario::kAssignSameObjectFromAnotherSlot, 2, kNoCell, ValueTag::kObject, 0, 0},
      {kLater, "assign same object", Scenario::kAssignSameObjectFromAnotherSlot, 2, kNoCell, ValueTag::kObject, 0, 0},
      // Base: the slot keeps its reference and the cell adds one. Later: the
      // cell holds the object's reference and the slot holds the cell's.
      // Either way the cell's reference is internal, the slot's is not.
      {kBase, "attach tag", Scenario::kAttachTag, 2, kUncounted, ValueTag::kIndirectCell, 1, 0},
      {kLater, "attach tag", Scenario::kAttachTag, 1, 1, ValueTag::kIndirectCell, 1, 0},
      // Base: an object inside a cell is copied out unwrapped with a
      // reference. Later: the copy counts the cell.
      {kBase, "init from cell", Scenario::kInitFromCell, 3, kUncounted, ValueTag::kObject, 1, 0},
      {kLater, "init from cell", Scenario::kInitFromCell, 1, 2, ValueTag::kIndirectCell, 1, 0},
      // Base: clearing releases the object inside the cell, the reference
      // the cell took. Later: the cell, which still holds the object.
      {kBase, "clear cell", Scenario::kClearCell, 1, kUncounted, ValueTag::kSpecial, 0, 0},
      {kLater, "clear cell", Scenario::kClearCell, 1, 0, ValueTag::kSpecial, 1, 0},
      {kLater, "release counted cell", Scenario::kReleaseCountedCell, 1, 0, ValueTag::kSpecial, 1, 0},
      {kBase, "attach tag in object", Scenario::kAttachTagInObject, 1, kUncounted, ValueTag::kIndirectCell, 1, 0},
      {kLater, "attach tag in object", Scenario::kAttachTagInObject, 1, 1, ValueTag::kIndirectCell, 1, 1},
      {kBase, "untag in object", Scenario::kUntagInObject, 1, kUncounted, ValueTag::kObject, 1, 0},
      {kLater, "untag in object", Scenario::kUntagInObject, 1, kNoCell, ValueTag::kObject, 1, 0},
      // Storing the value that the slot's cell already holds: the base
      // revision stores it (unwrapped); the later one sees no change.
      {kBase, "store value inside cell", Scenario::kStoreValueInsideCell, 1, kUncounted, ValueTag::kObject, 1, 0},
      {kLater, "store value inside cell", Scenario::kStoreValueInsideCell, 1, 1, ValueTag::kIndirectCell, 1, 1},
      {kBase, "clear slot of tagged undefined", Scenario::kClearSlotOfTaggedUndefined, 0, kUncounted,
       ValueTag::kInteger, 0, 0},
      {kLater, "clear slot of tagged undefined", Scenario::kClearSlotOfTaggedUndefined, 0, 0, ValueTag::kInteger, 0,
       0},
      {kBase, "cell set value", Scenario::kCellSetValueUnwraps, 1, kNoCell, ValueTag::kObject, 1, 0},
      {kLater, "cell set value", Scenario::kCellSetValueUnwraps, 1, kNoCell, ValueTag::kObject, 1, 0},
  };
  for (const Row& row : rows) {
    if (row.revision != engineRevision()) continue;
    SCOPED_TRACE(row.name);
    TestObject* object = new (collector()) TestObject();
    ASSERT_NE(object, nullptr);
    const Outcome outcome = run(row.scenario, object);
    EXPECT_EQ(references(object), row.objectReferences);
    EXPECT_EQ(outcome.slot.tag(), row.slotTag);
    if (row.cellReferences == kNoCell) {
      EXPECT_EQ(outcome.cell, nullptr);
    } else if (row.cellReferences == kUncounted) {
      ASSERT_NE(outcome.cell, nullptr);
      EXPECT_EQ(outcome.cell->countWord(), 0u);
    } else {
      ASSERT_NE(outcome.cell, nullptr);
      EXPECT_EQ(references(outcome.cell), row.cellReferences);
      EXPECT_EQ(outcome.cell->internalReferences(), row.cellInternal);
    }
    EXPECT_EQ(object->internalReferences(), row.objectInternal);
    if (outcome.slot.tag() == ValueTag::kIndirectCell || outcome.slot.tag() == ValueTag::kObject) {
      EXPECT_EQ(outcome.slot.objectPointer(), object);
    }
    // No scenario lets a count pass through zero on its way.
    if (!isLaterRevision()) {
      EXPECT_EQ(object->countWord() & CountedObject::kHandedOverBit, 0u);
    }
  }
  if (!isLaterRevision()) {
    EXPECT_EQ(collector().zeroCountHandovers(), 0u);
  }
}

TEST_F(ValueSlotTest, ClearHandsTheLastReferenceOver) {
  TestObject* object = new (collector()) TestObject();
  ASSERT_NE(object, nullptr);
  ScriptValue slot;
  slot.assignObject(object);
  slot.clear();
  EXPECT_TRUE(slot.isUndefined());
  EXPECT_EQ(references(object), 0);
  if (isLaterRevision()) {
    EXPECT_TRUE(object->isListed());
  } else {
    EXPECT_NE(object->countWord() & CountedObject::kHandedOverBit, 0u);
    EXPECT_EQ(collector().zeroCountHandovers(), 1u);
  }
}

TEST_F(ValueSlotTest, TheInternalTallyFollowsTheWordThroughUncountedMoves) {
  // As a property array moves its slots: the reference moves between two
  // collected slots, then out to a holder outside collected memory.
  TestObject* object = new (collector()) TestObject();
  ASSERT_NE(object, nullptr);
  Holder* first = makeHolder();
  Holder* second = makeHolder();
  ScriptValue value;
  value.setObject(object);
  first->slot.store(value);
  EXPECT_EQ(object->internalReferences(), 1u);
  EXPECT_FALSE(object->holdsExternalReference());
  second->slot.storeUncounted(first->slot.value());
  first->slot.storeUncounted(ScriptValue::undefined());
  EXPECT_EQ(references(object), 1);
  EXPECT_EQ(object->internalReferences(), 1u);
  ScriptValue outside = second->slot.value();
  second->slot.storeUncounted(ScriptValue::undefined());
  EXPECT_EQ(object->internalReferences(), 0u);
  EXPECT_TRUE(object->holdsExternalReference()) << "held from outside now";
  collector().collect();
  EXPECT_TRUE(collector().isLive(object));
  outside.clear();
  EXPECT_EQ(references(object), 0);
  EXPECT_EQ(object->internalReferences(), 0u);
}

TEST_F(ValueSlotTest, UntaggingAValueOutsideCollectedMemoryMakesItsReferenceExternal) {
  // The tagged value's reference lies in the cell (collected memory); once
  // the plain slot takes the value itself, the reference is held outside.
  TestObject* object = new (collector()) TestObject();
  ASSERT_NE(object, nullptr);
  ScriptValue slot;
  slot.assignObject(object);
  ASSERT_TRUE(slot.attachTag(collector(), makeAtom()));
  ASSERT_TRUE(slot.attachTag(collector(), ScriptValue::null()));
  ASSERT_EQ(slot.tag(), ValueTag::kObject);
  collector().flushZeroCountList();  // later revision: the dropped cell goes and releases the object
  EXPECT_EQ(object->internalReferences(), 0u);
  EXPECT_TRUE(object->holdsExternalReference());
  collector().collect();
  EXPECT_TRUE(collector().isLive(object));
}

TEST_F(ValueSlotTest, ASlotInAnotherCollectorsMemoryHoldsFromOutside) {
  // Each collector scans only its own objects, so a slot in another
  // collector's object must keep this collector's object as a root.
  Collector* other = Collector::create(nullptr);
  ASSERT_NE(other, nullptr);
  Holder* foreign = new (*other) Holder();
  ASSERT_NE(foreign, nullptr);
  TestObject* object = new (collector()) TestObject();
  ASSERT_NE(object, nullptr);
  ScriptValue value;
  value.setObject(object);
  foreign->slot.store(value);
  EXPECT_EQ(object->internalReferences(), 0u);
  EXPECT_TRUE(object->holdsExternalReference());
  collector().collect();
  EXPECT_TRUE(collector().isLive(object));
  foreign->slot.clear();
  delete other;
}

TEST_F(ValueSlotTest, AttachTagKeepsTheValueAndCarriesTheTag) {
  const ScriptValue atom = makeAtom();
  ScriptValue slot = ScriptValue::smallInteger(42);
  ASSERT_TRUE(slot.attachTag(collector(), atom));
  EXPECT_EQ(slot.tag(), ValueTag::kIndirectCell);
  EXPECT_EQ(slot.cellTag(), atom);
  EXPECT_EQ(slot.smallIntegerValue(), 42);

  // Retagging a cell wraps its value, never the cell itself.
  const ScriptValue secondAtom = makeAtom();
  ASSERT_TRUE(slot.attachTag(collector(), secondAtom));
  EXPECT_EQ(slot.cellTag(), secondAtom);
  EXPECT_EQ(slot.indirectCell()->value(), ScriptValue::smallInteger(42));

  // A tag that is not an atom drops the cell; on a plain value it does nothing.
  ASSERT_TRUE(slot.attachTag(collector(), ScriptValue::null()));
  EXPECT_EQ(slot, ScriptValue::smallInteger(42));
  ASSERT_TRUE(slot.attachTag(collector(), ScriptValue::null()));
  EXPECT_EQ(slot, ScriptValue::smallInteger(42));
}

TEST_F(ValueSlotTest, ZeroCountFlushFreesADroppedCellAndReleasesItsValue) {
  if (!isLaterRevision()) GTEST_SKIP() << "cells are counted only in the later revision";
  TestObject* object = new (collector()) TestObject();
  ASSERT_NE(object, nullptr);
  object->addReference();  // the test's own reference keeps the object
  Holder* holder = makeHolder();
  ScriptValue value;
  value.setObject(object);
  holder->slot.store(value);
  ASSERT_TRUE(holder->slot.attachTagInObject(collector(), makeAtom()));
  EXPECT_EQ(references(object), 2);  // the test's and the cell's

  // A cell held by a slot survives the flush.
  collector().flushZeroCountList();
  EXPECT_TRUE(holder->slot.value().isObject());
  EXPECT_EQ(references(object), 2);

  holder->slot.clear();
  EXPECT_EQ(collector().flushZeroCountList(), 1u);  // the cell
  EXPECT_EQ(references(object), 1);
}

TEST_F(ValueSlotTest, ValuePairStoresOnlyChangedValues) {
  TestObject* object = new (collector()) TestObject();
  ASSERT_NE(object, nullptr);
  ScriptValue value;
  value.setObject(object);

  ValuePair pair(value, ScriptValue::smallInteger(2));
  EXPECT_EQ(references(object), 1);
  EXPECT_TRUE(pair.words[2].value().isUndefined());
  EXPECT_TRUE(pair.words[3].value().isUndefined());
  pair.set(value, value);
  EXPECT_EQ(references(object), 3);
  pair.set(value, value);  // the same values again: no store, no count
  EXPECT_EQ(references(object), 3);
  EXPECT_FALSE(pair.clearAndTestUndefined());
  EXPECT_EQ(references(object), 1);
  EXPECT_TRUE(pair.words[3].value().isUndefined());

  ValuePair empty(ScriptValue::undefined(), ScriptValue::undefined());
  EXPECT_TRUE(empty.clearAndTestUndefined());
  pair.words[0].clear();
  EXPECT_EQ(references(object), 0);
}

// ---------------------------------------------------------------------------
// The write barrier of value stores
// ---------------------------------------------------------------------------

class ValueBarrierTest : public ValueSlotTest {
 protected:
  // Starts a marking phase that is still running after the step: every
  // referenced holder is a root, marked at the start, and each step(1)
  // scans only one of them.
  void startMarking() {
    for (Holder*& filler : m_fillers) filler = makeHolder();
    ASSERT_FALSE(collector().step(1));
    ASSERT_TRUE(collector().isMarking());
  }

 private:
  Holder* m_fillers[4] = {};
};

TEST_F(ValueBarrierTest, StoreIntoAMarkedHolderRecordsTheValue) {
  Holder* marked = makeHolder();
  Holder* unmarked = new (collector()) Holder();  // no reference: not a root
  ASSERT_NE(unmarked, nullptr);
  const ScriptValue first = numberValue(collector(), 0.5);
  const ScriptValue second = numberValue(collector(), 1.5);
  const ScriptValue third = numberValue(collector(), 2.5);
  startMarking();
  ASSERT_TRUE(Collector::isMarked(marked));
  ASSERT_FALSE(Collector::isMarked(unmarked));
  ASSERT_FALSE(Collector::isMarked(first.objectPointer()));

  unmarked->slot.store(first);
  EXPECT_FALSE(Collector::isMarked(first.objectPointer()));
  marked->slot.store(first);
  EXPECT_TRUE(Collector::isMarked(first.objectPointer()));
  marked->slot.storeUncounted(second);
  EXPECT_TRUE(Collector::isMarked(second.objectPointer()));

  // A tagged value: the cell and, through it, the value survive the cycle.
  ScriptValue tagged = third;
  ASSERT_TRUE(tagged.attachTag(collector(), makeAtom()));
  marked->slot.store(tagged);
  collector().collect();
  ASSERT_NE(marked->slot.value().indirectCell(), nullptr);
  EXPECT_TRUE(collector().isLive(marked->slot.value().indirectCell()));
  EXPECT_TRUE(collector().isLive(marked->slot.value().objectPointer()));
  EXPECT_EQ(marked->slot.value().numberValue(), 2.5);
}

TEST_F(ValueBarrierTest, NonPointerWordsRecordNothing) {
  Holder* marked = makeHolder();
  startMarking();
  ASSERT_TRUE(Collector::isMarked(marked));
  const ScriptValue words[] = {ScriptValue::smallInteger(ScriptValue::kSmallIntegerMax), ScriptValue::smallInteger(-1),
                               ScriptValue::boolean(true), ScriptValue::null(), ScriptValue::undefined()};
  for (const ScriptValue word : words) {
    marked->slot.store(word);
    EXPECT_EQ(marked->slot.value(), word);
  }
  marked->slot.clear();
  EXPECT_TRUE(marked->slot.value().isUndefined());
}

// ---------------------------------------------------------------------------
// String values in slots
// ---------------------------------------------------------------------------

class StringSlotTest : public ValueBarrierTest {
 protected:
  void SetUp() override {
    ValueBarrierTest::SetUp();
    m_atoms = AtomTable::create(collector(), &StringSlotTest::readVersion, &m_runningVersion);
    ASSERT_NE(m_atoms, nullptr);
  }
  void TearDown() override {
    delete m_atoms;  // before the collector: it unregisters its sweeper there
    ValueBarrierTest::TearDown();
  }

  static int readVersion(const void* context) { return *static_cast<const int*>(context); }
  AtomTable& atoms() { return *m_atoms; }

 private:
  int m_runningVersion = 6;
  AtomTable* m_atoms = nullptr;
};

enum class StringAssignment { kText, kByteString, kString };

TEST_F(StringSlotTest, StringAssignmentsReleaseTheOldValueAndTreatNullTextByVersion) {
  constexpr const char16_t* kUndefined = nullptr;
  struct Row {
    const char* name;
    StringAssignment operation;
    const char* text;
    int movieVersion;
    const char16_t* units;  // kUndefined: the slot ends undefined
  } rows[] = {
      {"text", StringAssignment::kText, "caf\xC3\xA9", 6, u"caf\u00e9"},
      {"text", StringAssignment::kText, "old", 5, u"old"},
      {"null text", StringAssignment::kText, nullptr, 4, kUndefined},
      {"null text", StringAssignment::kText, nullptr, 5, kUndefined},
      {"null text", StringAssignment::kText, nullptr, 6, u""},
      {"null text", StringAssignment::kText, nullptr, 7, u""},
      {"empty text", StringAssignment::kText, "", 5, u""},
      {"byte string", StringAssignment::kByteString, "na\xC3\xAFve", 6, u"na\u00efve"},
      {"unset byte string", StringAssignment::kByteString, nullptr, 5, u""},
      {"string", StringAssignment::kString, "made", 6, u"made"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " in version " + std::to_string(row.movieVersion));
    TestObject* object = new (collector()) TestObject();
    ASSERT_NE(object, nullptr);
    ScriptValue slot;
    slot.assignObject(object);
    ASSERT_EQ(references(object), 1);
    switch (row.operation) {
      case StringAssignment::kText:
        slot.assignText(atoms(), row.text, row.movieVersion);
        break;
      case StringAssignment::kByteString: {
        ByteString bytes;
        if (row.text != nullptr) {
          ASSERT_TRUE(bytes.assign(row.text));
        }
        slot.assignStringFromByteString(atoms(), bytes, row.movieVersion);
        break;
      }
      case StringAssignment::kString:
        slot.assignString(ScriptStringRef::fromText(atoms(), row.text, row.movieVersion));
        break;
    }
    EXPECT_EQ(references(object), 0) << "the slot gave up the object it held";
    if (row.units == kUndefined) {
      EXPECT_TRUE(slot.isUndefined());
      continue;
    }
    ASSERT_EQ(slot.tag(), ValueTag::kString);
    EXPECT_EQ(std::u16string(slot.stringChars()), row.units);
    if (row.units[0] == 0) {
      EXPECT_EQ(slot.stringRef().get(), &atoms().emptyString());
    }
  }
}

TEST_F(StringSlotTest, AStringStoredIntoAMarkedHolderSurvivesTheCycle) {
  Holder* marked = makeHolder();
  ScriptValue string;
  string.setText(atoms(), "stored while marking", 6);
  ScriptValue tagged;
  tagged.setText(atoms(), "tagged", 6);
  ASSERT_TRUE(tagged.attachTag(collector(), atoms().internBytes("a tag only the cell holds", 6)));
  startMarking();
  ASSERT_TRUE(Collector::isMarked(marked));
  ASSERT_FALSE(Collector::isMarked(string.objectPointer()));

  // The strings are held only by locals the collector does not scan; the
  // barrier is what keeps them once the holder has them.
  marked->slot.store(string);
  EXPECT_TRUE(Collector::isMarked(string.objectPointer()));
  Holder* second = makeHolder();
  second->slot.store(tagged);
  collector().collect();
  EXPECT_TRUE(collector().isLive(marked->slot.value().objectPointer()));
  EXPECT_EQ(std::u16string(marked->slot.value().stringChars()), u"stored while marking");
  EXPECT_EQ(std::u16string(second->slot.value().stringChars()), u"tagged");
  EXPECT_TRUE(second->slot.value().cellTag().isNonEmptyAtom());
  EXPECT_EQ(std::u16string(second->slot.value().cellTag().stringChars()), u"a tag only the cell holds");
}

}  // namespace
