// Member reads and variables: getters, hidden slots, the resolve handler,
// primitive wrapping and the scope list's stores.
#include <gtest/gtest.h>

#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/WatchRecord.h"
#include "tests/support/InterpreterTestSupport.h"

namespace {

using Item = BytecodeAssembler::Item;
using Op = ActionOpcode;

class MembersFixture : public InterpreterFixture {
 public:
  // A global object o (a variable of the target too, so legacy frames see it).
  ScriptObject* makeObject(const char* name) {
    ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
    EXPECT_NE(object, nullptr);
    (void)target->put(player->intern(name), objectValue(object), 0);
    return object;
  }
};

// A getter that counts its calls and reads its own property again: below
// version 7 the busy record stops the inner read at once; from 7 the
// nesting runs 64 deep first.
TEST_F(MembersFixture, GetterRunsOnReadAndIsNotReenteredPastItsLimit) {
  struct Case {
    int version;
    double calls;
  } cases[] = {{6, 1}, {7, 65}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.version);
    traced.clear();
    BytecodeAssembler getter;
    getter.pushString("calls").pushString("calls").op(Op::kGetVariable).op(Op::kIncrement).op(Op::kSetVariable);
    getter.pushString("this").op(Op::kGetVariable).pushString("x").op(Op::kGetMember).op(Op::kPop);
    getter.pushInteger(42).op(Op::kReturn);
    BytecodeAssembler define;
    define.defineFunction("readX", {}, getter).pushString("calls").pushInteger(0).op(Op::kSetVariable);
    run(define, test.version);
    ScriptObject* object = makeObject("o");
    ASSERT_TRUE(object->addGetterSetter(player->intern("x"), definedFunction("readX"), ScriptValue::null(), 0));
    BytecodeAssembler code;
    code.pushString("o").op(Op::kGetVariable).pushString("x").op(Op::kGetMember);
    traceTop(code);
    run(code, test.version);
    EXPECT_EQ(traceText(), "42");
    EXPECT_EQ(targetNumber("calls"), test.calls);
    EXPECT_EQ(state->valueStack().top(), 0);
  }
}

// A slot hidden below version 7 reads as undefined in a version-6 frame
// and as its value from version 7; the prototype walk goes on past it.
TEST_F(MembersFixture, VersionHiddenSlotsAreSkippedByTheRead) {
  struct Case {
    int version;
    const char* expected;
  } cases[] = {{6, "inherited"}, {7, "own"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.version);
    traced.clear();
    ScriptObject* object = makeObject("o");
    ScriptObject* prototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(prototype, nullptr);
    ASSERT_NE(object->setPrototypeLink(objectValue(prototype), 0), nullptr);
    ASSERT_TRUE(prototype->putString(player->intern("v"), "inherited"));
    ASSERT_TRUE(object->putString(player->intern("v"), "own"));
    PropertySlot* slot = object->findPropertyByCString("v");
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->addAttributes(player->collector(), kAttributeHiddenBelow7));
    BytecodeAssembler code;
    code.pushString("o").op(Op::kGetVariable).pushString("v").op(Op::kGetMember);
    traceTop(code);
    run(code, test.version);
    EXPECT_EQ(traceText(), test.expected);
  }
}

// A variable read through a with block over o meets o first: each shape
// of o's slot (plain, matched by the version's case rule, missing with or
// without a prototype behind, version-hidden, an accessor) gives what the
// member read gives, and a miss goes on to the target.
TEST_F(MembersFixture, VariableReadsOnAScopeEntryFollowTheMemberRead) {
  defineReturning("readV", "got");
  ASSERT_TRUE(target->putString(player->intern("v"), "target"));
  enum class Shape : uint8_t { kPlain, kUpperCase, kMissing, kInherited, kHiddenBelow7, kAccessor };
  struct Case {
    const char* what;
    Shape shape;
    int version;
    const char* expected;
  } cases[] = {
      {"plain own slot", Shape::kPlain, 8, "own"},
      {"other case below 7", Shape::kUpperCase, 6, "own"},
      {"other case from 7", Shape::kUpperCase, 7, "target"},
      {"missing without prototype", Shape::kMissing, 8, "target"},
      {"missing with the prototype's", Shape::kInherited, 8, "inherited"},
      {"hidden below 7 in 6", Shape::kHiddenBelow7, 6, "inherited"},
      {"hidden below 7 in 7", Shape::kHiddenBelow7, 7, "own"},
      {"accessor", Shape::kAccessor, 8, "got"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    ScriptObject* object = makeObject("o");
    if (test.shape == Shape::kInherited || test.shape == Shape::kHiddenBelow7) {
      ScriptObject* prototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
      ASSERT_NE(prototype, nullptr);
      ASSERT_NE(object->setPrototypeLink(objectValue(prototype), 0), nullptr);
      ASSERT_TRUE(prototype->putString(player->intern("v"), "inherited"));
    }
    if (test.shape == Shape::kPlain || test.shape == Shape::kHiddenBelow7) {
      ASSERT_TRUE(object->putString(player->intern("v"), "own"));
    }
    if (test.shape == Shape::kUpperCase) {
      ASSERT_TRUE(object->putString(player->intern("V"), "own"));
    }
    if (test.shape == Shape::kHiddenBelow7) {
      PropertySlot* slot = object->findPropertyByCString("v");
      ASSERT_NE(slot, nullptr);
      ASSERT_TRUE(slot->addAttributes(player->collector(), kAttributeHiddenBelow7));
    }
    if (test.shape == Shape::kAccessor) {
      ASSERT_TRUE(object->addGetterSetter(player->intern("v"), definedFunction("readV"), ScriptValue::null(), 0));
    }
    BytecodeAssembler code;
    const Label blockEnd = code.newLabel();
    code.pushString("o").op(Op::kGetVariable).with(blockEnd);
    traceVariable(code, "v");
    code.bind(blockEnd);
    run(code, test.version);
    EXPECT_EQ(traceText(), test.expected);
    EXPECT_EQ(state->valueStack().top(), 0);
  }
}

// The resolve handler of a prototype answers a member read that finds
// nothing, with the name as its argument; a found member never calls it.
TEST_F(MembersFixture, ResolveHandlerAnswersMissingMembers) {
  BytecodeAssembler handler;
  handler.pushString("resolved:").pushString("name").op(Op::kGetVariable).op(Op::kAdd2).op(Op::kReturn);
  BytecodeAssembler define;
  define.defineFunction("resolver", {"name"}, handler);
  run(define);
  ScriptObject* object = makeObject("o");
  ScriptObject* prototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(prototype, nullptr);
  ASSERT_NE(object->setPrototypeLink(objectValue(prototype), 0), nullptr);
  ASSERT_NE(prototype->put(player->resolverName(), definedFunction("resolver"), 0), nullptr);
  ASSERT_TRUE(object->putString(player->intern("here"), "plain"));
  BytecodeAssembler code;
  code.pushString("o").op(Op::kGetVariable).pushString("missing").op(Op::kGetMember);
  traceTop(code);
  code.pushString("o").op(Op::kGetVariable).pushString("here").op(Op::kGetMember);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "resolved:missing|plain");
  EXPECT_EQ(state->valueStack().top(), 0);
}

// Member access on a primitive goes through a wrapper that the value's
// class makes as a constructor; without the class the read is undefined.
TEST_F(MembersFixture, PrimitivesAreWrappedByTheirClassForMemberReads) {
  BytecodeAssembler constructor;
  constructor.pushString("this").op(Op::kGetVariable).pushString("wrapped");
  constructor.pushString("value").op(Op::kGetVariable).op(Op::kSetMember);
  ScriptObject* global = state->globalObject();
  ASSERT_NE(global, nullptr);
  // The class must live on the global object, where wrapping looks for it.
  run(BytecodeAssembler().defineFunction("String", {"value"}, constructor));
  ASSERT_NE(global->put(player->intern("String"), definedFunction("String"), 0), nullptr);
  BytecodeAssembler read;
  read.pushString("text").pushString("wrapped").op(Op::kGetMember);
  traceTop(read);
  read.pushInteger(5).pushString("wrapped").op(Op::kGetMember);
  traceTop(read);
  run(read);
  EXPECT_EQ(traceText(), "text|undefined");
  EXPECT_EQ(state->valueStack().top(), 0);
}

// A store without a holder goes to the entry before the global object (the
// target), even when the global object has the name; a nearer entry that
// has it, or inherits a setter for it, takes the store instead.
TEST_F(MembersFixture, VariableStoresFollowTheScopeList) {
  ScriptObject* global = state->globalObject();
  ASSERT_NE(global, nullptr);
  ASSERT_TRUE(global->putString(player->intern("shared"), "global"));
  BytecodeAssembler code;
  code.pushString("shared").pushString("target").op(Op::kSetVariable);
  code.pushString("fresh").pushInteger(1).op(Op::kSetVariable);
  run(code);
  PropertySlot* globalSlot = global->findPropertyByCString("shared");
  ASSERT_NE(globalSlot, nullptr);
  char* text = player->valueToCString(globalSlot->value());
  EXPECT_STREQ(text, "global");
  freeMemory(text);
  EXPECT_NE(target->findPropertyByCString("shared"), nullptr);
  EXPECT_NE(target->findPropertyByCString("fresh"), nullptr);
  EXPECT_EQ(global->findPropertyByCString("fresh"), nullptr);
}

// Inside a with block, the block's object takes a store when one of its
// prototypes has a setter for the name (here the trace native, which
// records the value), instead of the target getting a new variable.
TEST_F(MembersFixture, InheritedSetterTakesAVariableStore) {
  ScriptObject* global = state->globalObject();
  ASSERT_NE(global, nullptr);
  PropertySlot* traceSlot = global->findPropertyByCString("trace");
  ASSERT_NE(traceSlot, nullptr);
  ScriptObject* object = makeObject("o");
  ScriptObject* prototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(prototype, nullptr);
  ASSERT_TRUE(prototype->addGetterSetter(player->intern("watched"), traceSlot->value(), traceSlot->value(), 0));
  ASSERT_NE(object->setPrototypeLink(objectValue(prototype), 0), nullptr);
  BytecodeAssembler code;
  const BytecodeAssembler::Label end = code.newLabel();
  code.pushString("o").op(Op::kGetVariable).with(end);
  code.pushString("watched").pushInteger(9).op(Op::kSetVariable);
  code.pushString("plain").pushInteger(1).op(Op::kSetVariable);
  code.bind(end);
  run(code);
  EXPECT_EQ(traceText(), "9");
  EXPECT_EQ(target->findPropertyByCString("watched"), nullptr);
  EXPECT_NE(target->findPropertyByCString("plain"), nullptr);
  EXPECT_EQ(object->findPropertyByCString("plain"), nullptr);
}

// A version-4 timeline frame sees its clip only; from version 5 the global
// object follows it.
TEST_F(MembersFixture, LegacyFramesLookUpTheClipOnly) {
  struct Case {
    int version;
    bool seen;
  } cases[] = {{4, false}, {5, true}};
  ScriptObject* global = state->globalObject();
  ASSERT_NE(global, nullptr);
  ASSERT_TRUE(global->putString(player->intern("onlyGlobal"), "global"));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.version);
    BytecodeAssembler code;
    code.pushString("copy").pushString("onlyGlobal").op(Op::kGetVariable).op(Op::kSetVariable);
    run(code, test.version);
    PropertySlot* slot = target->findPropertyByCString("copy");
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->value().isString(), test.seen);
  }
}

// Deleting a variable removes it from the first scope entry that has it.
TEST_F(MembersFixture, DeleteVariableRemovesTheNearestHolder) {
  ScriptObject* global = state->globalObject();
  ASSERT_NE(global, nullptr);
  ASSERT_TRUE(global->putString(player->intern("both"), "global"));
  ASSERT_TRUE(target->putString(player->intern("both"), "target"));
  BytecodeAssembler code;
  code.pushString("both").op(Op::kDeleteVariable);
  traceTop(code);
  code.pushString("both").op(Op::kDeleteVariable);
  traceTop(code);
  code.pushString("both").op(Op::kDeleteVariable);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "true|true|false");
  EXPECT_EQ(target->findPropertyByCString("both"), nullptr);
  EXPECT_EQ(global->findPropertyByCString("both"), nullptr);
}

}  // namespace
