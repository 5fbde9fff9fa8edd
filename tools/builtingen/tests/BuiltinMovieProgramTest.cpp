// The generator's registration program run through the interpreter: every
// form of the registry (constructors, statics, prototype methods and
// properties, constants, plain class objects, global functions, script
// classes, version gates) comes out wired to the native class table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "builtins/tests/BuiltinTestSupport.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "tools/builtingen/BuiltinMovie.h"
#include "tools/builtingen/BuiltinRegistry.h"

namespace {

// Rows of the engine's own table serve as the handlers: the program only
// names class ids and numbers.
constexpr const char* kRegistry = R"(
class Sample id 112 handler caseConversionNatives header builtins/UtilityNatives.h
  constructor 1
  method 0 shout since 7
  method 1 whisper
  property 4 size since 8
  property 6 weight
  static 2 helper
  constant LIMIT 1.5
  constant HUGE -inf
  constant NOTHING nan
function greet id 113 method 0 since 6
class Plain id 113 handler alwaysFalseNative header builtins/UtilityNatives.h
  static 0 no
  list
  static 9 later
  constant ANSWER 42
script Pair fields first second
)";

// The fixture turns kRegistry into a movie and runs its one action block in the player before each
// test. The tests then look up what the program left on the global object, so nothing in them sets
// up classes by hand.
class BuiltinMovieProgramTest : public BuiltinFixture {
 protected:
  void SetUp() override {
    BuiltinFixture::SetUp();
    Registry registry;
    std::string error;
    ASSERT_TRUE(readRegistry(kRegistry, "test", &registry, &error)) << error;
    ASSERT_TRUE(checkRegistry(registry, "test", &error)) << error;
    // Stored before runBytes, so that the name already resolves to the global object when the
    // program runs.
    ASSERT_NE(global->putByCString(BuiltinNames::kGlobalSelfName, objectValue(global), 0), nullptr);
    const std::vector<std::vector<uint8_t>> blocks = firstFrameActions(buildBuiltinMovie(buildBuiltinProgram(registry)));
    // The fixture runs blocks[0] alone, so a second block would be skipped unnoticed without this
    // check.
    ASSERT_EQ(blocks.size(), 1u);
    runBytes(blocks[0], kBuiltinMovieVersion);
  }
  ScriptObject* functionOf(PropertySlot* slot) { return objectIn(slot); }
  // A native function carries its method number in nativeData. The registry text numbers from 0,
  // so -1 for a member without an object cannot pass for a real number.
  intptr_t numberOf(ScriptObject* holder, const char* name) {
    ScriptObject* function = objectIn(member(holder, name));
    return function != nullptr ? function->extra().nativeData : -1;
  }
  // Masks out the attributes that have nothing to do with versions. 0 means no gate, so a missing
  // member gives 0xFFFF instead and cannot pass as an ungated one.
  uint16_t gateOf(ScriptObject* holder, const char* name) {
    PropertySlot* slot = member(holder, name);
    return slot != nullptr ? static_cast<uint16_t>(slot->attributes() & kVersionHiddenMask) : 0xFFFF;
  }
  double numberIn(ScriptObject* holder, const char* name) {
    PropertySlot* slot = member(holder, name);
    return slot != nullptr ? player->toNumber(slot->value()) : -1;
  }
};

TEST_F(BuiltinMovieProgramTest, ConstructorsGetTheirPrototypeMembersAndStatics) {
  ScriptObject* sample = globalClass("Sample");
  ASSERT_NE(sample, nullptr);
  // The hook is the handler of the whole class id; nativeData tells it which member was called,
  // here the constructor's number 1.
  EXPECT_EQ(sample->extra().nativeHook, nativeClassHandler(112));
  EXPECT_EQ(sample->extra().nativeData, 1);
  ScriptObject* prototype = prototypeOf(sample);
  ASSERT_NE(prototype, nullptr);
  EXPECT_EQ(objectIn(member(prototype, "constructor")), sample);
  EXPECT_EQ(numberOf(prototype, "shout"), 0);
  EXPECT_EQ(gateOf(prototype, "shout"), kAttributeHiddenBelow7);
  EXPECT_EQ(numberOf(prototype, "whisper"), 1);
  EXPECT_EQ(gateOf(prototype, "whisper"), 0);
  EXPECT_EQ(numberOf(sample, "helper"), 2);
  // A property line gives one number, the getter's, and the setter takes the next: size gets 4 and
  // 5, weight 6 and 7.
  const struct {
    const char* name;
    intptr_t getter;
    uint16_t gate;
  } properties[] = {{"size", 4, kAttributeHiddenBelow8}, {"weight", 6, 0}};
  for (const auto& property : properties) {
    WatchRecord* record = prototype->findWatchRecord(player->intern(property.name));
    ASSERT_NE(record, nullptr) << property.name;
    // The accessors live in the watch record, so the slot itself must hold no object.
    EXPECT_EQ(objectIn(member(prototype, property.name)), nullptr);
    EXPECT_EQ(static_cast<ScriptObject*>(record->getter().countedObject())->extra().nativeData, property.getter);
    EXPECT_EQ(static_cast<ScriptObject*>(record->setter().countedObject())->extra().nativeData, property.getter + 1);
    EXPECT_EQ(gateOf(prototype, property.name), property.gate) << property.name;
  }
  EXPECT_EQ(numberIn(sample, "LIMIT"), 1.5);
  EXPECT_EQ(numberIn(sample, "HUGE"), -INFINITY);
  // NaN compares unequal even to itself, so EXPECT_EQ cannot be used here.
  EXPECT_TRUE(std::isnan(numberIn(sample, "NOTHING")));
}

TEST_F(BuiltinMovieProgramTest, ClassesWithoutConstructorAreObjectsAndFunctionsAreGlobal) {
  ScriptObject* plain = globalClass("Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->isCallable());
  EXPECT_EQ(plain->prototypeOf(), prototypeOf(globalClass(BuiltinNames::kObjectClassName)));
  EXPECT_EQ(numberOf(plain, "no"), 0);
  // This member stands after a "list" line, which lets its number jump from 0 to 9.
  EXPECT_EQ(numberOf(plain, "later"), 9);
  EXPECT_EQ(numberIn(plain, "ANSWER"), 42);
  EXPECT_EQ(numberOf(global, "greet"), 0);
  EXPECT_EQ(gateOf(global, "greet"), kAttributeHiddenBelow6);
  ScriptObject* greet = objectIn(member(global, "greet"));
  ASSERT_NE(greet, nullptr);
  // The function borrows the handler of class id 113, although the text names it before that
  // class.
  EXPECT_EQ(greet->extra().nativeHook, nativeClassHandler(113));
}

TEST_F(BuiltinMovieProgramTest, ScriptClassesStoreTheirArguments) {
  BytecodeAssembler code;
  // The arguments land in the members named by "fields", in order: 1 in first, two in second.
  emitNew(code, "pair", "Pair", {"#1", "'two"});
  traceMember(code, "$pair", "first");
  traceMember(code, "$pair", "second");
  run(code);
  EXPECT_EQ(traceText(), "1|two");
  EXPECT_EQ(objectIn(member(target, "pair"))->prototypeOf(), prototypeOf(globalClass("Pair")));
}

}  // namespace
