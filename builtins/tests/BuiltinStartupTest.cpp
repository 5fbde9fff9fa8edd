// The built-in class movie at start-up: every registered name reaches its
// handler with its method number, behind its version gate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "builtins/ArrayNatives.h"
#include "builtins/BooleanNatives.h"
#include "builtins/BuiltinRegistryEntries.h"
#include "builtins/GlobalConversionNatives.h"
#include "builtins/MathNatives.h"
#include "builtins/NativeFunctions.h"
#include "builtins/NumberNatives.h"
#include "builtins/ObjectNatives.h"
#include "builtins/StringNatives.h"
#include "builtins/tests/BuiltinTestSupport.h"
#include "runtime/interpreter/ActionInterpreterRun.h"

namespace {

// Compares what the movie installed with the registry entry that describes it. The helpers report
// through the where text, which names the entry, since one test walks the whole registry.
class BuiltinStartupTest : public BuiltinFixture {
 protected:
  // Checks that value is a native function of the class's handler and number.
  void expectNative(ScriptValue value, const BuiltinRegistryEntry& entry, intptr_t number, const std::string& where) {
    // The assertion guards the cast below. Being fatal inside a helper, it leaves only the helper,
    // and the calling test goes on.
    ASSERT_TRUE(value.isObject()) << where;
    auto* function = static_cast<ScriptObject*>(value.countedObject());
    // The methods of a class share one handler, so the hook alone does not tell them apart; the
    // number in nativeData does.
    EXPECT_EQ(function->extra().nativeHook, nativeClassHandler(static_cast<uint32_t>(entry.classId))) << where;
    EXPECT_EQ(function->extra().nativeData, number) << where;
    EXPECT_TRUE(function->isCallable()) << where;
  }
  // The attribute of a version gate.
  static uint16_t gateAttribute(int32_t since) {
    // A since value without a case of its own means that no hiding attribute is expected on the
    // slot.
    switch (since) {
      case 6: return kAttributeHiddenBelow6;
      case 7: return kAttributeHiddenBelow7;
      case 8: return kAttributeHiddenBelow8;
      default: return 0;
    }
  }
  // The name is hidden from every version below its gate and seen from it on.
  void expectGate(ScriptObject* holder, const BuiltinRegistryEntry& entry, const std::string& where) {
    PropertySlot* slot = member(holder, entry.name);
    ASSERT_NE(slot, nullptr) << where;
    // The mask leaves just the version bits, so other attributes of the slot do not affect the
    // comparison.
    EXPECT_EQ(slot->attributes() & kVersionHiddenMask, gateAttribute(entry.since)) << where;
    // This checks the effect of the attribute as well as its bits. A name with gate 7 must be
    // missed at 5 and 6 and found at 7 and 8; an ungated one must be found at all four.
    for (int version = 5; version <= 8; ++version) {
      ScriptValue found;
      const bool seen = lookUpProperty(*player, holder, player->intern(entry.name), version, &found, nullptr);
      EXPECT_EQ(seen, version >= entry.since) << where << " at version " << version;
    }
  }
};

TEST_F(BuiltinStartupTest, EveryRegisteredNameReachesItsHandlerAndNumber) {
  ASSERT_GT(builtinRegistryEntryCount, 0u);
  for (size_t index = 0; index < builtinRegistryEntryCount; ++index) {
    const BuiltinRegistryEntry& entry = builtinRegistryEntries[index];
    const std::string where = std::string(entry.owner) + "." + entry.name;
    // An entry with an empty owner belongs to the global object itself. For the others the owner
    // is a class looked up there by name.
    ScriptObject* owner = entry.owner[0] != '\0' ? globalClass(entry.owner) : global;
    ASSERT_NE(owner, nullptr) << where;
    switch (entry.kind) {
      case BuiltinEntryKind::kConstructor: {
        expectNative(objectValue(owner), entry, entry.number, where);
        // The gate of a class sits on the global object's slot that holds it, not on the class
        // object.
        expectGate(global, entry, where);
        ScriptObject* prototype = prototypeOf(owner);
        ASSERT_NE(prototype, nullptr) << where;
        // The prototype must lead back to the very same class object, not to an equal one.
        EXPECT_EQ(objectIn(member(prototype, "constructor")), owner) << where;
        break;
      }
      case BuiltinEntryKind::kStatic:
      case BuiltinEntryKind::kFunction:
        // Statics and functions share this branch because owner is already the right holder for
        // both: the class object or the global object.
        ASSERT_NE(member(owner, entry.name), nullptr) << where;
        expectNative(member(owner, entry.name)->value(), entry, entry.number, where);
        expectGate(owner, entry, where);
        break;
      // Methods are installed on the prototype, where instances find them, so both the value and
      // the gate are looked up there and not on the class.
      case BuiltinEntryKind::kMethod:
        ASSERT_NE(prototypeOf(owner), nullptr) << where;
        ASSERT_NE(member(prototypeOf(owner), entry.name), nullptr) << where;
        expectNative(member(prototypeOf(owner), entry.name)->value(), entry, entry.number, where);
        expectGate(prototypeOf(owner), entry, where);
        break;
      case BuiltinEntryKind::kProperty: {
        ASSERT_NE(prototypeOf(owner), nullptr) << where;
        // A property is reached through a getter and a setter kept in a watch record, so there is
        // no function in its slot to compare.
        WatchRecord* record = prototypeOf(owner)->findWatchRecord(player->intern(entry.name));
        ASSERT_NE(record, nullptr) << where;
        expectNative(record->getter(), entry, entry.number, where);
        // One entry describes both accessors: the setter takes the number after the getter's, so a
        // getter numbered 4 would have setter 5.
        expectNative(record->setter(), entry, entry.number + 1, where);
        expectGate(prototypeOf(owner), entry, where);
        break;
      }
      case BuiltinEntryKind::kConstant:
        ASSERT_NE(member(owner, entry.name), nullptr) << where;
        // NaN is unequal to itself, so the plain comparison below would fail for a constant that
        // is correctly NaN.
        if (std::isnan(entry.value)) {
          EXPECT_TRUE(std::isnan(player->toNumber(member(owner, entry.name)->value()))) << where;
        } else {
          EXPECT_EQ(player->toNumber(member(owner, entry.name)->value()), entry.value) << where;
        }
        break;
      case BuiltinEntryKind::kScriptClass:
        // Such a class is written in script, so it is checked for a script function and a
        // prototype instead of a native handler and number.
        EXPECT_NE(owner->asScriptFunction(), nullptr) << where;
        EXPECT_NE(prototypeOf(owner), nullptr) << where;
        break;
    }
  }
}

TEST_F(BuiltinStartupTest, TheInstalledClassesLinkObjectAndFunction) {
  ScriptObject* objectClass = globalClass(BuiltinNames::kObjectClassName);
  ScriptObject* functionClass = globalClass(BuiltinNames::kFunctionClassName);
  ASSERT_NE(objectClass, nullptr);
  ASSERT_NE(functionClass, nullptr);
  // The two classes come from the same native constructor, so one set of checks serves both. It
  // includes the circular link by which the function class is an instance of itself.
  for (ScriptObject* classObject : {objectClass, functionClass}) {
    EXPECT_EQ(classObject->extra().nativeHook, &objectNatives);
    EXPECT_EQ(classObject->extra().nativeData, static_cast<intptr_t>(ObjectMethod::kConstructor));
    // Both are functions: instances of the function class.
    EXPECT_EQ(classObject->prototypeOf(), prototypeOf(functionClass));
    EXPECT_EQ(objectIn(member(prototypeOf(classObject), "constructor")), classObject);
  }
  // The chain runs from the function prototype to the object prototype and ends there with null.
  // Functions thus inherit the methods of objects, and a failed lookup comes to an end.
  EXPECT_EQ(prototypeOf(functionClass)->prototypeOf(), prototypeOf(objectClass));
  EXPECT_EQ(prototypeOf(objectClass)->prototypeOf(), nullptr);
  // The function class and the constructor maker are hidden below version 6.
  EXPECT_EQ(member(global, BuiltinNames::kFunctionClassName)->attributes() & kVersionHiddenMask,
            kAttributeHiddenBelow6);
  EXPECT_EQ(member(global, BuiltinNames::kMakeConstructorName)->attributes() & kVersionHiddenMask,
            kAttributeHiddenBelow6);
  // Unlike the constructor maker, this one must carry no version bit at all.
  EXPECT_EQ(member(global, BuiltinNames::kMakeFunctionName)->attributes() & kVersionHiddenMask, 0);
  // The self-reference is gone once the movie ran.
  EXPECT_EQ(member(global, BuiltinNames::kGlobalSelfName), nullptr);
}

TEST_F(BuiltinStartupTest, ScriptsCallTheRegisteredMethods) {
  BytecodeAssembler code;
  // trace(typeof Object.prototype.hasOwnProperty, Object.registerClass("x", null))
  code.pushString("Object").op(ActionOpcode::kGetVariable).pushString("prototype").op(ActionOpcode::kGetMember);
  // Each member read replaces the object and name on the stack with the value found, so typeof
  // sees the method itself.
  code.pushString("hasOwnProperty").op(ActionOpcode::kGetMember).op(ActionOpcode::kTypeOf);
  traceTop(code);
  // var o = new Object(); o.a = 1; trace(o.hasOwnProperty("a"), o.hasOwnProperty("b"))
  code.pushString("o").push({Item::integer(0), Item::string("Object")}).op(ActionOpcode::kNewObject);
  // The name "o" was pushed before the object was built and still lies beneath it, which is the
  // order the assignment takes them in.
  code.op(ActionOpcode::kSetVariable);
  code.pushString("o").op(ActionOpcode::kGetVariable).push({Item::string("a"), Item::integer(1)});
  code.op(ActionOpcode::kSetMember);
  for (const char* name : {"a", "b"}) {
    // Reading the variable replaces only the name "o" on top of the stack. The argument and its
    // count stay below, ready for the method call.
    code.push({Item::string(name), Item::integer(1), Item::string("o")}).op(ActionOpcode::kGetVariable);
    code.pushString("hasOwnProperty").op(ActionOpcode::kCallMethod);
    traceTop(code);
  }
  // A rectangle of the script class keeps its fields.
  code.push({Item::integer(4), Item::integer(3), Item::integer(2), Item::integer(1), Item::integer(4),
             Item::string("Rectangle")})
      .op(ActionOpcode::kNewObject);
  // The new rectangle is still on the stack. Its arguments were pushed last to first, so the
  // constructor gets 1, 2, 3, 4 and the width is the third, 3.
  code.pushString("width").op(ActionOpcode::kGetMember);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "function|true|false|3");
}

TEST_F(BuiltinStartupTest, TheInterpretersArraysGetTheArrayClassPrototype) {
  ScriptObject* arrayClass = globalClass(BuiltinNames::kArrayClassName);
  ASSERT_NE(arrayClass, nullptr);
  ScriptObject* prototype = prototypeOf(arrayClass);
  ASSERT_NE(prototype, nullptr);
  // Literals are built by the interpreter and not by the class constructor, so the player must
  // hold this same prototype for them to have the class's methods.
  EXPECT_EQ(player->arrayPrototype(), prototype);
  BytecodeAssembler code;
  // made = [2, 1]; trace(made.push(3), made.sort(), made.join("+"))
  code.push({Item::string("made"), Item::integer(1), Item::integer(2), Item::integer(2)});
  // The topmost 2 is the element count. The elements are then taken from the top down, 2 and then
  // 1, which makes [2, 1].
  code.op(ActionOpcode::kInitArray).op(ActionOpcode::kSetVariable);
  emitCall(code, "$made", "push", {"#3"});
  traceTop(code);
  // The sort changes the array in place and also returns it. The trace therefore shows 1,2,3, and
  // the join after it sees the sorted elements.
  emitCall(code, "$made", "sort", {});
  traceTop(code);
  emitCall(code, "$made", "join", {"'+"});
  traceTop(code);
  // An array literal's methods are the ones the class's instances have.
  code.push({Item::integer(0), Item::integer(0)}).op(ActionOpcode::kInitArray);
  code.pushString("reverse").op(ActionOpcode::kGetMember);
  code.push({Item::integer(0), Item::string("Array")}).op(ActionOpcode::kNewObject);
  // The method read from the literal still lies below, so the strict comparison tells whether both
  // arrays reach one and the same function object.
  code.pushString("reverse").op(ActionOpcode::kGetMember).op(ActionOpcode::kStrictEquals);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "3|1,2,3|1+2+3|true");
  // The variable was set by the script and is read back from the target, to check the object's
  // kind and prototype directly besides its traced behaviour.
  ScriptObject* array = objectIn(member(target, "made"));
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->kind(), ObjectKind::kArray);
  EXPECT_EQ(array->prototypeOf(), prototype);
}

// Each handler's method numbers, from its header: every number up to the
// last one is registered exactly once, except the ones the handler leaves
// without a name.
TEST_F(BuiltinStartupTest, EveryMethodNumberOfTheHandlersIsRegisteredOnce) {
  // last is inclusive. Numbers in unnamed must have no entry, and the others up to last must have
  // exactly one.
  struct HandlerNumbers {
    int32_t classId;
    intptr_t last;
    std::vector<intptr_t> unnamed;
  };
  std::vector<intptr_t> conversionGap;
  // The conversion handler's numbers form two groups, and the second begins at kTextFunctionBase.
  // The numbers between the groups belong to no method, so they are collected as expected gaps.
  for (intptr_t number = static_cast<intptr_t>(GlobalConversionMethod::kNumberText) + 1; number < kTextFunctionBase;
       ++number) {
    conversionGap.push_back(number);
  }
  conversionGap.push_back(static_cast<intptr_t>(GlobalConversionMethod::kUnused));
  const HandlerNumbers handlers[] = {
      {kNumberClassId, static_cast<intptr_t>(NumberMethod::kConstructor), {}},
      {kBooleanClassId, static_cast<intptr_t>(BooleanMethod::kConstructor), {}},
      {kMathClassId, static_cast<intptr_t>(MathMethod::kIsFinite), {}},
      {kGlobalConversionClassId, static_cast<intptr_t>(GlobalConversionMethod::kMarkupEscape), conversionGap},
      {kStringClassId, static_cast<intptr_t>(StringMethod::kFromCharCode), {}},
      {kArrayClassId, static_cast<intptr_t>(ArrayMethod::kSortByFields), {}},
  };
  for (const HandlerNumbers& handler : handlers) {
    for (intptr_t number = 0; number <= handler.last; ++number) {
      int registered = 0;
      for (size_t index = 0; index < builtinRegistryEntryCount; ++index) {
        const BuiltinRegistryEntry& entry = builtinRegistryEntries[index];
        // Constants are left out because they are checked by value and not by a method number. The
        // class is compared too, since each handler starts again from 0.
        if (entry.kind != BuiltinEntryKind::kConstant && entry.classId == handler.classId && entry.number == number) {
          registered += 1;
        }
      }
      const bool named = std::find(handler.unnamed.begin(), handler.unnamed.end(), number) == handler.unnamed.end();
      // Zero entries for a named number mean a missing method and two mean a duplicate. An entry
      // on a number listed as unnamed fails as well, so the list has to follow the registry.
      EXPECT_EQ(registered, named ? 1 : 0) << "class " << handler.classId << " method " << number;
    }
  }
}

// The player copies the plain bytes rather than inflate the compressed
// ones: both must be the same movie.
TEST(BuiltinMovieTest, ThePlainBytesAreTheCompressedOnesInflated) {
  const BuiltinMovieBytes bytes = builtinMovieBytes();
  ASSERT_NE(bytes.inflated, nullptr);
  const std::vector<uint8_t> movie = inflatedBuiltinMovie();
  // A failed inflate returns an empty vector, which this catches. The equal sizes also keep the
  // comparison below within both buffers.
  ASSERT_EQ(movie.size(), bytes.inflatedSize);
  EXPECT_TRUE(std::equal(movie.begin(), movie.end(), bytes.inflated));
}

TEST(BuiltinMovieTest, TheMovieIsOnePlainFrameOfActions) {
  const BuiltinMovieBytes bytes = builtinMovieBytes();
  ASSERT_NE(bytes.data, nullptr);
  EXPECT_LT(bytes.size, bytes.inflatedSize);
  const std::vector<uint8_t> movie = inflatedBuiltinMovie();
  ASSERT_EQ(movie.size(), bytes.inflatedSize);
  EXPECT_EQ(std::string(movie.begin(), movie.begin() + 3), "PMV");
  EXPECT_EQ(movie[3], 8);
  // The length is stored low byte first. The top byte is widened before the shift, because moved
  // up by 24 bits it could reach the sign bit of an int.
  const uint32_t length = movie[4] | (movie[5] << 8) | (movie[6] << 16) | (static_cast<uint32_t>(movie[7]) << 24);
  EXPECT_EQ(length, movie.size());
  // The rectangle holds a 5-bit field width and four fields of that width, rounded up to whole
  // bytes. A width of 15 gives 5 + 60 = 65 bits, so 9 bytes.
  const size_t rectBytes = (5 + 4 * static_cast<size_t>(movie[8] >> 3) + 7) / 8;
  // The rectangle starts at byte 8 and is followed by two bytes of frame rate, which are skipped
  // to reach the frame count.
  EXPECT_EQ(movie[8 + rectBytes + 2] | (movie[8 + rectBytes + 3] << 8), 1);  // one frame
  ASSERT_EQ(firstFrameActions(movie).size(), 1u);
  // The movie ends with a shown frame and the end tag.
  const uint8_t ending[] = {kShowFrameTagCode << 6, 0, 0, 0};
  // A tag header is its code shifted left by 6 plus its length, low byte first. Show frame is
  // therefore 64, 0 and the end tag 0, 0.
  EXPECT_TRUE(std::equal(std::begin(ending), std::end(ending), movie.end() - 4));
}

}  // namespace
