// Object opcodes on values that are not objects: enumeration (0x55, 0x46)
// and inheritance (0x69) wrap numbers, strings and booleans in their class
// objects; the member delete (0x3A) takes its version from the target clip,
// or the root movie, not from the running code.
#include <gtest/gtest.h>

#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

// Global classes for the three primitive kinds: each constructor traces
// "wrap" and gives the wrapper an enumerable member named after its kind.
class WrappingFixture : public InterpreterFixture {
 public:
  void SetUp() override {
    InterpreterFixture::SetUp();
    ScriptObject* global = state->globalObject();
    ASSERT_NE(global, nullptr);
    for (const char* kind : {"Number", "String", "Boolean"}) {
      BytecodeAssembler constructor;
      constructor.callFunction("trace", {Item::string("wrap")}).op(Op::kPop);
      constructor.pushString("this").op(Op::kGetVariable).pushString(kind).pushInteger(1).op(Op::kSetMember);
      run(BytecodeAssembler().defineFunction(kind, {"value"}, constructor));
      ASSERT_NE(global->put(player->intern(kind), definedFunction(kind), 0), nullptr);
    }
    traced.clear();
  }
};

TEST_F(WrappingFixture, EnumerationWrapsPrimitivesInTheirClassObjects) {
  struct Case {
    Item value;
    const char* trace;
  } cases[] = {
      {Item::integer(5), "wrap|Number"},   {Item::number(1.5), "wrap|Number"}, {Item::string("s"), "wrap|String"},
      {Item::boolean(true), "wrap|Boolean"}, {Item::undefined(), ""},          {Item::null(), ""},
  };
  for (Op opcode : {Op::kEnumerateObject, Op::kEnumerateVariable}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "opcode " << static_cast<int>(opcode) << ", " << c.trace);
      traced.clear();
      BytecodeAssembler code;
      if (opcode == Op::kEnumerateObject) {
        code.push({c.value}).op(opcode);
      } else {
        code.pushString("v").push({c.value}).op(Op::kSetVariable).pushString("v").op(opcode);
      }
      traceUntilUndefined(code);
      run(code);
      EXPECT_EQ(traceText(), c.trace);
    }
  }
}

// The subclass C gets a new prototype whenever both values have objects:
// a primitive superclass or subclass is wrapped first.
TEST_F(WrappingFixture, InheritanceWrapsPrimitivesInTheirClassObjects) {
  struct Case {
    const char* what;
    Item subclass;
    bool subclassIsVariable;  // the item names a class variable
    Item superclass;
    bool superclassIsVariable;
    const char* trace;  // the wrappers made, then whether C's prototype was replaced
  } cases[] = {
      {"class from class", Item::string("C"), true, Item::string("D"), true, "true"},
      {"class from number", Item::string("C"), true, Item::integer(5), false, "wrap|true"},
      {"class from string", Item::string("C"), true, Item::string("text"), false, "wrap|true"},
      {"class from undefined", Item::string("C"), true, Item::undefined(), false, "false"},
      {"number from class", Item::integer(5), false, Item::string("D"), true, "wrap|false"},
  };
  BytecodeAssembler empty;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    run(BytecodeAssembler().defineFunction("C", {}, empty).defineFunction("D", {}, empty));
    traced.clear();
    BytecodeAssembler code;
    code.pushString("old").pushString("C").op(Op::kGetVariable).pushString("prototype").op(Op::kGetMember);
    code.op(Op::kSetVariable);
    code.push({c.subclass});
    if (c.subclassIsVariable) code.op(Op::kGetVariable);
    code.push({c.superclass});
    if (c.superclassIsVariable) code.op(Op::kGetVariable);
    code.op(Op::kExtends);
    code.pushString("C").op(Op::kGetVariable).pushString("prototype").op(Op::kGetMember);
    code.pushString("old").op(Op::kGetVariable).op(Op::kStrictEquals).op(Op::kNot);
    traceTop(code);
    run(code);
    EXPECT_EQ(traceText(), c.trace);
  }
}

// The member delete of a missing object deletes the variable instead when
// the target's movie (here the root movie: the target is no clip) is below
// version 7, whatever the version of the running code.
TEST_F(InterpreterFixture, DeleteOfAMissingObjectFollowsTheTargetsMovieVersion) {
  struct Case {
    int codeVersion;
    int rootVersion;
    const char* trace;  // the delete's result, then the variable
  } cases[] = {
      {6, 8, "false|1"}, {8, 8, "false|1"}, {8, 6, "true|undefined"}, {6, 6, "true|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.codeVersion << ", root " << c.rootVersion);
    traced.clear();
    player->setRootMovieVersion(c.rootVersion);
    BytecodeAssembler code;
    code.push({Item::string("v"), Item::integer(1)}).op(Op::kSetVariable);
    code.push({Item::undefined(), Item::string("v")}).op(Op::kDeleteMember);
    traceTop(code);
    traceVariable(code, "v");
    run(code, c.codeVersion);
    EXPECT_EQ(traceText(), c.trace);
  }
  player->setRootMovieVersion(8);
}

}  // namespace
