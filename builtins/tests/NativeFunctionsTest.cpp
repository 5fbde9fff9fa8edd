// Native function objects and the registration of members from name lists.
#include <gtest/gtest.h>

#include "builtins/NativeFunctions.h"
#include "builtins/ObjectNatives.h"
#include "builtins/tests/BuiltinTestSupport.h"

namespace {

// Tests how native function objects are made and how comma-separated name lists turn into members
// of a target object. The tests build a TestCall with arguments and a method index, pass its call
// record to newNativeFunction or registerNativeMembers, and then inspect the function's hook and
// number, the target's slots or its watch records. Objects that must outlast further allocations
// are put into the fixture's held values. For the function maker the method index decides whether
// a prototype is made; for registration it chooses between methods and getter and setter pairs.
class NativeFunctionsTest : public BuiltinFixture {
 protected:
  // Gives null for a value that is no object. The cast itself is unchecked, so use it only where
  // an object value is known to be a script object.
  ScriptObject* functionIn(ScriptValue value) {
    return value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : nullptr;
  }
  // Registers list into a new object with the method index and start number.
  ScriptObject* registerList(const char* list, intptr_t method, int32_t start) {
    ScriptObject* target = player->newScriptObject(ScriptObject::kMinimumCapacity);
    // The target is held before the argument text and the functions are allocated. A second
    // registerList call replaces this reference, so finish with one target before registering the
    // next.
    held[1].assignObject(target);
    // The argument order is target, class id, name list, start number. Method index 0 registers
    // methods, 1 registers properties with accessors.
    TestCall test(player, {objectValue(target), player->numberValue(kObjectClassId), text(list),
                           player->numberValue(start)},
                  method);
    registerNativeMembers(test.call);
    return target;
  }
  ScriptValue text(const char* chars) {
    return ScriptStringRef::fromText(player->atoms(), chars, 8).asStringValue();
  }
};

TEST_F(NativeFunctionsTest, TheFunctionMakerTakesExactlyTwoArguments) {
  // Three arguments are refused just like none or one; the result stays undefined.
  for (size_t count : {0u, 1u, 3u}) {
    std::vector<ScriptValue> arguments(count, ScriptValue::smallInteger(kObjectClassId));
    TestCall test(player, arguments, 0);
    newNativeFunction(test.call);
    EXPECT_TRUE(test.call.result.isUndefined()) << count << " arguments";
  }
  // Numbers are truncated: 101.9 is class 101, "3.7" method 3.
  TestCall test(player, {player->numberValue(101.9), text("3.7")}, 0);
  newNativeFunction(test.call);
  ScriptObject* function = functionIn(test.call.result);
  ASSERT_NE(function, nullptr);
  // The class id selects the hook and the second argument becomes the number the hook is called
  // with, so 101.9 must lead to the object natives and "3.7" to 3.
  EXPECT_EQ(function->extra().nativeHook, &objectNatives);
  EXPECT_EQ(function->extra().nativeData, 3);
}

TEST_F(NativeFunctionsTest, MethodIndexOneGivesAPrototypeLinkedBackToTheFunction) {
  struct Case {
    intptr_t method;
    bool prototype;
  } cases[] = {{0, false}, {1, true}};
  for (const Case& c : cases) {
    TestCall test(player, {ScriptValue::smallInteger(kObjectClassId), ScriptValue::smallInteger(3)}, c.method);
    newNativeFunction(test.call);
    ScriptObject* function = functionIn(test.call.result);
    ASSERT_NE(function, nullptr);
    // Held because the lookups that follow still need the function after the call.
    held[2].assignObject(function);
    PropertySlot* prototypeSlot = member(function, "prototype");
    ASSERT_EQ(prototypeSlot != nullptr, c.prototype) << c.method;
    // Every native function is an instance of the function class.
    EXPECT_EQ(function->prototypeOf(), prototypeOf(globalClass(BuiltinNames::kFunctionClassName)));
    // Method index 0 makes no prototype, so there are no links left to check.
    if (!c.prototype) continue;
    ScriptObject* prototype = objectIn(prototypeSlot);
    ASSERT_NE(prototype, nullptr);
    // The two objects refer to each other: the function's prototype names the function as its
    // constructor.
    EXPECT_EQ(objectIn(member(prototype, "constructor")), function);
    EXPECT_EQ(prototype->prototypeOf(), prototypeOf(globalClass(BuiltinNames::kObjectClassName)));
    // Neither link is enumerated or deletable.
    EXPECT_EQ(prototypeSlot->attributes() & 3, 3);
    EXPECT_EQ(member(prototype, "constructor")->attributes() & 3, 3);
  }
}

TEST_F(NativeFunctionsTest, AClassIdWithoutARowLeavesTheValueAlone) {
  ScriptValue out = ScriptValue::smallInteger(7);
  // An unknown class id does not write to the output, so the 7 put there beforehand must survive.
  // Callers therefore have to initialize the value themselves.
  createNativeFunction(*player, 9999, 0, NativePrototype::kWith, &out);
  EXPECT_EQ(out, ScriptValue::smallInteger(7));
}

TEST_F(NativeFunctionsTest, MethodListsTakeConsecutiveNumbersAndVersionPrefixes) {
  // Numbers run from the start value in list order: a is 5, b is 6 and c is 7. The 7 before b is a
  // version gate, not part of the name, and does not affect the numbering.
  ScriptObject* target = registerList("a,7b,c", 0, 5);
  const struct {
    const char* name;
    intptr_t number;
    uint16_t gate;
  } expected[] = {{"a", 5, 0}, {"b", 6, kAttributeHiddenBelow7}, {"c", 7, 0}};
  for (const auto& entry : expected) {
    PropertySlot* slot = member(target, entry.name);
    ASSERT_NE(slot, nullptr) << entry.name;
    ScriptObject* function = objectIn(slot);
    ASSERT_NE(function, nullptr) << entry.name;
    EXPECT_EQ(function->extra().nativeData, entry.number) << entry.name;
    // The mask picks out the version bits, so other attributes on the slot do not disturb the
    // comparison.
    EXPECT_EQ(slot->attributes() & kVersionHiddenMask, entry.gate) << entry.name;
    // Methods registered from a list get no prototype, unlike functions made with method index 1.
    EXPECT_EQ(member(function, "prototype"), nullptr) << entry.name;
  }
  // The gate digit must be stripped before the name is stored.
  EXPECT_EQ(member(target, "7b"), nullptr);
  // Each prefix digit gives its own gate; other digits stay in the name.
  ScriptObject* gated = registerList("6six,8eight,9nine", 0, 0);
  // The digits 6 and 8 are removed and set a gate, whereas 9 is no gate and remains in the name.
  const struct {
    const char* name;
    uint16_t gate;
  } gates[] = {{"six", kAttributeHiddenBelow6}, {"eight", kAttributeHiddenBelow8}, {"9nine", 0}};
  for (const auto& entry : gates) {
    PropertySlot* slot = member(gated, entry.name);
    ASSERT_NE(slot, nullptr) << entry.name;
    EXPECT_EQ(slot->attributes() & kVersionHiddenMask, entry.gate) << entry.name;
  }
}

TEST_F(NativeFunctionsTest, PropertyListsTakeGetterSetterPairs) {
  // Each property uses two numbers, getter first: a takes 5 and 6, b takes 7 and 8, c takes 9 and
  // 10.
  ScriptObject* target = registerList("a,7b,c", 1, 5);
  const struct {
    const char* name;
    intptr_t getter;
    uint16_t gate;
  } expected[] = {{"a", 5, 0}, {"b", 7, kAttributeHiddenBelow7}, {"c", 9, 0}};
  for (const auto& entry : expected) {
    // Accessors live in a watch record found by the interned name without its prefix digit. The
    // property also has an ordinary slot, checked below, which carries the version gate.
    WatchRecord* record = target->findWatchRecord(player->intern(entry.name));
    ASSERT_NE(record, nullptr) << entry.name;
    EXPECT_EQ(functionIn(record->getter())->extra().nativeData, entry.getter) << entry.name;
    EXPECT_EQ(functionIn(record->setter())->extra().nativeData, entry.getter + 1) << entry.name;
    PropertySlot* slot = member(target, entry.name);
    ASSERT_NE(slot, nullptr) << entry.name;
    EXPECT_EQ(slot->attributes() & kVersionHiddenMask, entry.gate) << entry.name;
  }
}

// The object model stores no property under the empty name, so an empty
// name between or after commas shows only as the number it takes.
TEST_F(NativeFunctionsTest, EmptyNamesTakeTheirNumbers) {
  // In "a,,b" the empty name uses up 1, so b gets 2; as properties each name takes two, so b's
  // getter is 4. In "7,b" the digit is read as a gate with an empty name after it, which takes 0
  // and leaves 1 for b.
  const struct {
    const char* list;
    intptr_t method;
    const char* name;
    intptr_t number;
  } cases[] = {{"a,,b", 0, "b", 2}, {",b", 0, "b", 1}, {"7,b", 0, "b", 1}, {"a,,b", 1, "b", 4}};
  for (const auto& c : cases) {
    ScriptObject* target = registerList(c.list, c.method, 0);
    // Methods are read from the slot's value, accessors from the watch record.
    if (c.method == 0) {
      ASSERT_NE(member(target, c.name), nullptr) << c.list;
      EXPECT_EQ(objectIn(member(target, c.name))->extra().nativeData, c.number) << c.list;
    } else {
      WatchRecord* record = target->findWatchRecord(player->intern(c.name));
      ASSERT_NE(record, nullptr) << c.list;
      EXPECT_EQ(functionIn(record->getter())->extra().nativeData, c.number) << c.list;
    }
  }
  // A trailing comma adds nothing that can be seen.
  ScriptObject* target = registerList("a,", 0, 0);
  int32_t slots = 0;
  // Counts the slots by iteration, since a lookup could only ask for names already known.
  PropertyIterator iterator(target, PropertyIterator::Direction::kForward);
  while (iterator.next() != nullptr) ++slots;
  EXPECT_EQ(slots, 1);
}

TEST_F(NativeFunctionsTest, RegistrationEndsSilentlyOnMissingPieces) {
  ScriptObject* target = player->newScriptObject(ScriptObject::kMinimumCapacity);
  held[1].assignObject(target);
  // Too few arguments, a target that is no object, an unknown method index.
  TestCall few(player, {objectValue(target), ScriptValue::smallInteger(kObjectClassId)}, 0);
  registerNativeMembers(few.call);
  TestCall noTarget(player, {ScriptValue::undefined(), ScriptValue::smallInteger(kObjectClassId), text("x")}, 0);
  registerNativeMembers(noTarget.call);
  // Index 2 stands for neither methods nor properties.
  TestCall unknown(player, {objectValue(target), ScriptValue::smallInteger(kObjectClassId), text("x")}, 2);
  registerNativeMembers(unknown.call);
  // Of the three calls, only the last passes both this target and the name x, so this shows that
  // the unknown index registered nothing.
  EXPECT_EQ(member(target, "x"), nullptr);
  // Without a start number the list starts at 0; an unknown class id
  // registers names whose values stay undefined.
  TestCall noStart(player, {objectValue(target), ScriptValue::smallInteger(kObjectClassId), text("y")}, 0);
  registerNativeMembers(noStart.call);
  ASSERT_NE(member(target, "y"), nullptr);
  // The single name takes number 0, the default start.
  EXPECT_EQ(objectIn(member(target, "y"))->extra().nativeData, 0);
  TestCall noRow(player, {objectValue(target), ScriptValue::smallInteger(4242), text("z")}, 0);
  registerNativeMembers(noRow.call);
  ASSERT_NE(member(target, "z"), nullptr);
  // The name is registered although no function could be made, which fits createNativeFunction
  // leaving its output untouched for an unknown class id.
  EXPECT_TRUE(member(target, "z")->value().isUndefined());
}

}  // namespace
