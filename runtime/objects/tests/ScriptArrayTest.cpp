// Arrays: length growth on index puts, deletion on shrink, negative and
// non-numeric lengths by version, huge lengths, push, pop and shifts.
#include "runtime/objects/ScriptArray.h"

#include "tests/support/ObjectTestSupport.h"

namespace {

class ScriptArrayTest : public ObjectFixture {
 protected:
  ScriptObject* arrayOf(std::initializer_list<int> values) {
    ScriptObject* array = newArray();
    for (int value : values) EXPECT_NE(array->pushElement(number(value), 0), nullptr);
    return array;
  }
  // "v0,v1,..." with "u" for undefined and "-" for a missing element.
  std::string elements(ScriptObject* array) {
    std::string out;
    for (int index = 0; index < array->lengthValue(); ++index) {
      if (index > 0) out += ',';
      PropertySlot* slot = array->findSlotExact(player->internIndex(index));
      if (slot == nullptr) {
        out += '-';
      } else if (slot->value().isUndefined()) {
        out += 'u';
      } else {
        out += std::to_string(player->toInteger(slot->value()));
      }
    }
    return out;
  }
};

TEST_F(ScriptArrayTest, PutsAtOrPastTheLengthRaiseItAndShorterLengthsDelete) {
  ScriptObject* array = arrayOf({10, 11, 12});
  EXPECT_TRUE(array->findSlotExact(player->lengthName())->hasAttribute(kAttributeDontEnum | kAttributeDontDelete));
  ASSERT_NE(array->put(player->internIndex(5), number(15), 0), nullptr);
  EXPECT_EQ(array->lengthValue(), 6);
  EXPECT_EQ(elements(array), "10,11,12,-,-,15");
  ASSERT_NE(array->put(player->lengthName(), number(2), 0), nullptr);
  EXPECT_EQ(elements(array), "10,11");
  EXPECT_EQ(array->findSlotExact(player->internIndex(5)), nullptr);
  array->setLength(5, ScriptObject::LengthCreation::kExisting);
  EXPECT_EQ(array->lengthValue(), 5);
  EXPECT_EQ(elements(array), "10,11,-,-,-");  // no elements are made
  array->setLength(-3, ScriptObject::LengthCreation::kExisting);
  EXPECT_EQ(array->lengthValue(), -3);
  EXPECT_EQ(nameList(array), "");
  ScriptObject* plain = newObject();
  plain->setLength(4, ScriptObject::LengthCreation::kExisting);
  EXPECT_EQ(plain->findSlotExact(player->lengthName()), nullptr);
}

TEST_F(ScriptArrayTest, NamesStartingWithDigitsRaiseTheLengthOnlyBelowVersion7) {
  struct Case {
    int version;
    int length;
  };
  for (const Case& row : {Case{6, 4}, Case{7, 0}}) {
    setVersion(row.version);
    ScriptObject* array = newArray();
    ASSERT_NE(array->put(name("3abc"), number(1), 0), nullptr);
    EXPECT_EQ(array->lengthValue(), row.length) << row.version;
  }
}

TEST_F(ScriptArrayTest, AHugeLengthNeitherHangsNorExhaustsMemory) {
  ScriptObject* array = arrayOf({1, 2, 3});
  ASSERT_NE(array->put(player->internIndex(1999999999), number(9), 0), nullptr);
  EXPECT_EQ(array->lengthValue(), 2000000000);
  // Shrinking across two billion positions deletes the elements that exist.
  ASSERT_NE(array->put(player->lengthName(), number(1), 0), nullptr);
  EXPECT_EQ(array->lengthValue(), 1);
  EXPECT_EQ(nameList(array), "0");
  ASSERT_NE(array->put(player->lengthName(), number(2e9), 0), nullptr);
  array->shiftElements(-1);  // moves the one element there is
  EXPECT_EQ(array->lengthValue(), 1999999999);
  EXPECT_EQ(nameList(array), "");
  array->shiftElements(kMaxShiftFill + 1);  // a fill past the bound is refused
  EXPECT_EQ(array->lengthValue(), 1999999999);
  ScriptObject* big = player->newArray(4000000000u);
  ASSERT_NE(big, nullptr);
  hold(big);
  EXPECT_EQ(big->slotCapacity(), kMaxInitialArrayCapacity);
}

TEST_F(ScriptArrayTest, ShiftsMoveElementsBothWays) {
  ScriptObject* array = arrayOf({1, 2, 3});
  array->shiftElements(-1);
  EXPECT_EQ(elements(array), "2,3");
  array->shiftElements(2);
  EXPECT_EQ(elements(array), "u,u,2,3");
}

TEST_F(ScriptArrayTest, PopAndPushOnArraysAndPlainObjects) {
  ScriptObject* array = arrayOf({4, 5});
  ScriptValue out = ScriptValue::null();
  array->popElement(&out);
  EXPECT_EQ(player->toInteger(out), 5);
  EXPECT_EQ(elements(array), "4");
  ScriptObject* empty = newArray();
  ScriptValue untouched = ScriptValue::null();
  empty->popElement(&untouched);
  EXPECT_TRUE(untouched.isNull());
  EXPECT_EQ(empty->lengthValue(), 0);
  ScriptObject* plain = newObject();
  ASSERT_NE(plain->put(player->lengthName(), number(3), 0), nullptr);
  (void)plain->pushElement(number(7), 0);
  EXPECT_EQ(plain->lengthValue(), 4);
  EXPECT_EQ(player->toInteger(valueOf(plain, "3")), 7);
}

int g_lengthWatchCalls = 0;
void doubleLength(NativeCall& call) {
  ++g_lengthWatchCalls;
  call.result = call.player->numberValue(2 * call.player->toNumber(call.arguments[2]));
}

TEST_F(ScriptArrayTest, ALengthWatchIsCalledButCannotChangeSetLength) {
  ScriptObject* array = arrayOf({1, 2, 3, 4});
  ASSERT_TRUE(array->watch(player->lengthName(), objectValue(nativeFunction(doubleLength)), ScriptValue::undefined(),
                           NameComparison::kExact));
  g_lengthWatchCalls = 0;
  array->setLength(2, ScriptObject::LengthCreation::kExisting);
  EXPECT_EQ(g_lengthWatchCalls, 1);
  EXPECT_EQ(array->lengthValue(), 2);
  // A put of the length name stores the watch's result afterwards.
  ASSERT_NE(array->put(player->lengthName(), number(1), 0), nullptr);
  EXPECT_EQ(array->lengthValue(), 2);
}

}  // namespace

// Reserving room moves the live slots once, closing the gaps of deleted
// ones in order; the elements appended afterwards are found by the index,
// and a reservation that cannot be had leaves the object as it was.
TEST_F(ScriptArrayTest, ReservedRoomKeepsOrderAndLookups) {
  ScriptObject* array = arrayOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  ASSERT_TRUE(array->deleteProperty(player->internIndex(3)));
  const std::string before = nameList(array);
  ASSERT_TRUE(array->reserveSlots(5000));
  EXPECT_GE(array->slotCapacity(), 5000u + 10u);
  EXPECT_EQ(nameList(array), before);
  const uint32_t capacity = array->slotCapacity();
  for (int value = 10; value < 5000; ++value) ASSERT_NE(array->pushElement(number(value), 0), nullptr);
  EXPECT_EQ(array->slotCapacity(), capacity);  // no move while filling
  EXPECT_EQ(array->lengthValue(), 5000);
  for (int index : {0, 2, 4, 9, 10, 2500, 4999}) {
    PropertySlot* slot = array->findSlotExact(player->internIndex(index));
    ASSERT_NE(slot, nullptr) << index;
    EXPECT_EQ(player->toInteger(slot->value()), index);
  }
  EXPECT_EQ(array->findSlotExact(player->internIndex(3)), nullptr);
  EXPECT_TRUE(array->reserveSlots(0));
  EXPECT_FALSE(array->reserveSlots(UINT32_MAX));
  EXPECT_EQ(array->slotCapacity(), capacity);
  EXPECT_EQ(array->lengthValue(), 5000);
  // An object indexed from the start and mostly emptied since: its index
  // follows the moved slots though the room asked for is small.
  ScriptObject* shrunk = player->newScriptObject(12);
  hold(shrunk);
  for (int index = 0; index < 12; ++index) ASSERT_NE(shrunk->put(player->internIndex(index), number(index), 0), nullptr);
  for (int index = 0; index < 9; ++index) ASSERT_TRUE(shrunk->deleteProperty(player->internIndex(index)));
  ASSERT_TRUE(shrunk->reserveSlots(4));
  EXPECT_EQ(shrunk->slotCapacity(), 7u);
  for (int index : {9, 10, 11}) {
    PropertySlot* slot = shrunk->findSlotExact(player->internIndex(index));
    ASSERT_NE(slot, nullptr) << index;
    EXPECT_EQ(player->toInteger(slot->value()), index);
  }
  EXPECT_EQ(shrunk->findSlotExact(player->internIndex(0)), nullptr);
}
