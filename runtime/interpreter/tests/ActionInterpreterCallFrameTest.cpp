// Function frames as the body sees them: the this and super entries of the
// local object whenever and however they are read, frames that later calls
// use again, and the chain in front of a function without a local object.
#include "tests/support/InterpreterTestSupport.h"

#include "runtime/memory/Collector.h"
#include "runtime/interpreter/ScriptFunction.h"

namespace {

using Op = ActionOpcode;

// obj = {tag: "T"}
void defineTaggedObject(BytecodeAssembler& code) {
  code.push({Item::string("obj"), Item::string("tag"), Item::string("T"), Item::integer(1)}).op(Op::kInitObject);
  code.op(Op::kSetVariable);
}

// obj.<name> = the function of body
void defineMethod(BytecodeAssembler& code, const char* name, const std::vector<const char*>& parameters,
                  const BytecodeAssembler& body) {
  code.pushString("obj").op(Op::kGetVariable).pushString(name);
  code.defineFunction("", parameters, body).op(Op::kSetMember);
}

// obj.<name>(arguments), the result left on the stack
void callMethod(BytecodeAssembler& code, const char* name, const std::vector<Item>& arguments) {
  for (auto item = arguments.rbegin(); item != arguments.rend(); ++item) code.push({*item});
  code.pushInteger(static_cast<int32_t>(arguments.size()));
  code.pushString("obj").op(Op::kGetVariable).pushString(name).op(Op::kCallMethod);
}

// A method reads this or super, after the body or a parameter used the same
// name, in either case rule: every read shows what storing both entries at
// the call would have shown.
TEST_F(InterpreterFixture, ThisAndSuperReadAsIfStoredAtTheCall) {
  struct Case {
    const char* what;
    int version;
    std::vector<const char*> parameters;
    const char* expected;
  } cases[] = {
      {"this", 8, {}, "T"},
      {"parameter named this", 8, {"this"}, "9"},
      {"local named this", 8, {}, "5"},
      {"other case of this", 6, {}, "T"},
      {"other case of this", 7, {}, "undefined"},
      {"super", 8, {}, "object"},
      {"parameter named super", 8, {"super"}, "object"},
      {"local named super", 8, {}, "4"},
      {"super below version 6", 5, {}, "undefined"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.what) + " v" + std::to_string(test.version));
    traced.clear();
    const std::string what = test.what;
    BytecodeAssembler body;
    if (what == "this") {
      body.pushString("this").op(Op::kGetVariable).pushString("tag").op(Op::kGetMember);
    } else if (what == "parameter named this") {
      body.pushString("this").op(Op::kGetVariable);
    } else if (what == "local named this") {
      body.push({Item::string("this"), Item::integer(5)}).op(Op::kDefineLocal);
      body.pushString("this").op(Op::kGetVariable);
    } else if (what == "other case of this") {
      body.pushString("THIS").op(Op::kGetVariable).pushString("tag").op(Op::kGetMember);
    } else if (what == "local named super") {
      body.push({Item::string("super"), Item::integer(4)}).op(Op::kDefineLocal);
      body.pushString("super").op(Op::kGetVariable);
    } else {
      body.pushString("super").op(Op::kGetVariable).op(Op::kTypeOf);
    }
    body.op(Op::kReturn);
    BytecodeAssembler code;
    defineTaggedObject(code);
    defineMethod(code, "f", test.parameters, body);
    callMethod(code, "f", {Item::integer(9)});
    traceTop(code);
    run(code, test.version);
    EXPECT_EQ(traceText(), test.expected);
    EXPECT_EQ(state->pendingLocalFrames, 0);
  }
}

// The local object reaches script as a value when a function found on it
// is called (its this is the local object), or when a function defined in
// the call keeps the chain and reads the entries after the call is over.
TEST_F(InterpreterFixture, LocalObjectSeenFromOutsideHoldsThisAndSuper) {
  struct Case {
    const char* what;
    const char* expected;
  } cases[] = {{"called through a parameter", "T|object"}, {"closure after the call", "T|object"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    BytecodeAssembler code;
    defineTaggedObject(code);
    if (std::string(test.what) == "called through a parameter") {
      // function id() { return this; }  obj.f = function (h) { return h().this.tag; }
      BytecodeAssembler id;
      id.pushString("this").op(Op::kGetVariable).op(Op::kReturn);
      code.defineFunction("id", {}, id);
      BytecodeAssembler readThis;
      readThis.push({Item::integer(0), Item::string("h")}).op(Op::kCallFunction);
      readThis.pushString("this").op(Op::kGetMember).pushString("tag").op(Op::kGetMember).op(Op::kReturn);
      defineMethod(code, "f", {"h"}, readThis);
      BytecodeAssembler readSuper;
      readSuper.push({Item::integer(0), Item::string("h")}).op(Op::kCallFunction);
      readSuper.pushString("super").op(Op::kGetMember).op(Op::kTypeOf).op(Op::kReturn);
      defineMethod(code, "g", {"h"}, readSuper);
      for (const char* method : {"f", "g"}) {
        code.pushString("id").op(Op::kGetVariable).pushInteger(1);
        code.pushString("obj").op(Op::kGetVariable).pushString(method).op(Op::kCallMethod);
        traceTop(code);
      }
    } else {
      // obj.maker = function () { return function (x) { return this.tag; }; }, the inner function
      // without this or super entries of its own, so that the lookup reaches the maker's.
      const uint16_t flags = kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper;
      BytecodeAssembler readThis;
      readThis.pushString("this").op(Op::kGetVariable).pushString("tag").op(Op::kGetMember).op(Op::kReturn);
      BytecodeAssembler makeThis;
      makeThis.defineFunction2("", 1, flags, {{0, "x"}}, readThis).op(Op::kReturn);
      defineMethod(code, "makeThis", {}, makeThis);
      BytecodeAssembler readSuper;
      readSuper.pushString("super").op(Op::kGetVariable).op(Op::kTypeOf).op(Op::kReturn);
      BytecodeAssembler makeSuper;
      makeSuper.defineFunction2("", 1, flags, {{0, "x"}}, readSuper).op(Op::kReturn);
      defineMethod(code, "makeSuper", {}, makeSuper);
      for (const char* maker : {"makeThis", "makeSuper"}) {
        code.pushString("inner");
        callMethod(code, maker, {});
        code.op(Op::kSetVariable);
        code.callFunction("inner", {});
        traceTop(code);
      }
    }
    run(code);
    EXPECT_EQ(traceText(), test.expected);
    EXPECT_EQ(state->pendingLocalFrames, 0);
  }
}

int thisSetterCalls = 0;

// A local object given a prototype link by the body takes its this entry
// as it would have at the call, before the link: an accessor for the this
// name on the new prototype sees no store.
TEST_F(InterpreterFixture, PrototypeLinkOnTheLocalObjectComesAfterItsThisEntry) {
  thisSetterCalls = 0;
  ScriptObject* prototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* getter = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* setter = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_TRUE(prototype != nullptr && getter != nullptr && setter != nullptr);
  getter->setNativeHook([](NativeCall& call) { call.result = ScriptValue::undefined(); });
  setter->setNativeHook([](NativeCall&) { thisSetterCalls += 1; });
  ASSERT_TRUE(prototype->addGetterSetter(player->intern("this"), objectValue(getter), objectValue(setter), 0));
  ASSERT_NE(target->put(player->intern("P"), objectValue(prototype), 0), nullptr);
  // obj.f = function () { var __proto__ = P; return this.tag; }
  BytecodeAssembler body;
  body.pushString("__proto__").pushString("P").op(Op::kGetVariable).op(Op::kDefineLocal);
  body.pushString("this").op(Op::kGetVariable).pushString("tag").op(Op::kGetMember).op(Op::kReturn);
  BytecodeAssembler code;
  defineTaggedObject(code);
  defineMethod(code, "f", {}, body);
  callMethod(code, "f", {});
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "T");
  EXPECT_EQ(thisSetterCalls, 0);
}

int finalisedObjects = 0;

// Frames that later calls use again keep nothing of the call that ended:
// an object passed as this and as an argument (into the argument array,
// the local object or a register) dies once the script lets it go.
TEST_F(InterpreterFixture, EndedCallsKeepNoReferenceToTheirValues) {
  for (const bool registers : {false, true}) {
    SCOPED_TRACE(registers ? "registers" : "variables");
    finalisedObjects = 0;
    ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(object, nullptr);
    object->setNativeFinalizer([](ScriptObject&, intptr_t) { finalisedObjects += 1; });
    const ScriptValue name = player->intern("obj");
    ASSERT_NE(target->put(name, objectValue(object), 0), nullptr);
    BytecodeAssembler body;
    BytecodeAssembler code;
    if (registers) {
      body.pushRegister(2).op(Op::kReturn);
      code.pushString("obj").op(Op::kGetVariable).pushString("f");
      code.defineFunction2("", 3, kFunctionThisInRegister | kFunctionNoArguments | kFunctionNoSuper, {{2, "p"}}, body);
      code.op(Op::kSetMember);
    } else {
      body.pushString("p").op(Op::kGetVariable).op(Op::kReturn);
      defineMethod(code, "f", {"p"}, body);
    }
    callMethod(code, "f", {Item::string("marker")});
    code.op(Op::kPop);
    code.pushString("obj").op(Op::kGetVariable);
    code.pushInteger(1).pushString("obj").op(Op::kGetVariable).pushString("f").op(Op::kCallMethod).op(Op::kPop);
    run(code);
    ASSERT_TRUE(target->deleteProperty(name));
    player->collector().collect();
    EXPECT_EQ(finalisedObjects, 1);
  }
}

// A local object that script still holds after its call (as this of a
// call made through a local, or through a function defined in the call)
// keeps its variables while later calls run.
TEST_F(InterpreterFixture, LocalObjectThatScriptHoldsOutlivesItsCall) {
  for (const bool closure : {false, true}) {
    SCOPED_TRACE(closure ? "closure" : "this of a call");
    traced.clear();
    BytecodeAssembler keep;
    keep.push({Item::string("v"), Item::integer(7)}).op(Op::kDefineLocal);
    BytecodeAssembler code;
    if (closure) {
      // function keep() { var v = 7; saved = function () { return v; }; }
      BytecodeAssembler reader;
      reader.pushString("v").op(Op::kGetVariable).op(Op::kReturn);
      keep.pushString("saved").defineFunction("", {}, reader).op(Op::kSetVariable);
      code.defineFunction("keep", {}, keep);
    } else {
      // function id() { return this; }  function keep(h) { var v = 7; saved = h(); }
      BytecodeAssembler id;
      id.pushString("this").op(Op::kGetVariable).op(Op::kReturn);
      code.defineFunction("id", {}, id);
      keep.pushString("saved").push({Item::integer(0), Item::string("h")}).op(Op::kCallFunction);
      keep.op(Op::kSetVariable);
      code.defineFunction("keep", {"h"}, keep);
    }
    BytecodeAssembler other;
    other.push({Item::string("w"), Item::integer(8)}).op(Op::kDefineLocal);
    code.defineFunction("other", {"x"}, other);
    code.pushString("id").op(Op::kGetVariable).pushInteger(1).pushString("keep").op(Op::kCallFunction).op(Op::kPop);
    code.callFunction("other", {Item::integer(1)}).op(Op::kPop);
    if (closure) {
      code.callFunction("saved", {});
    } else {
      code.pushString("saved").op(Op::kGetVariable).pushString("v").op(Op::kGetMember);
    }
    traceTop(code);
    run(code);
    EXPECT_EQ(traceText(), "7");
  }
}

// A frame used again starts with an empty register file, whatever the
// call before it left there.
TEST_F(InterpreterFixture, RegistersStartUndefinedInAFrameUsedAgain) {
  const uint16_t flags = kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper;
  BytecodeAssembler writer;
  writer.pushInteger(5).storeRegister(3).op(Op::kPop);
  BytecodeAssembler reader;
  reader.pushRegister(3).op(Op::kReturn);
  BytecodeAssembler code;
  code.defineFunction2("writer", 4, flags, {}, writer);
  code.defineFunction2("reader", 4, flags, {}, reader);
  code.callFunction("writer", {}).op(Op::kPop);
  code.callFunction("reader", {});
  traceTop(code);
  code.callFunction("writer", {}).op(Op::kPop);
  code.callFunction("reader", {});
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "undefined|undefined");
}

// A function without a local object, defined and called inside a with
// block, reads the with object on every call: its calls never trim the
// chain it saved.
TEST_F(InterpreterFixture, FunctionWithoutLocalsReadsTheWithObjectItWasDefinedUnder) {
  BytecodeAssembler body;
  body.pushString("tag").op(Op::kGetVariable).op(Op::kReturn);
  BytecodeAssembler code;
  defineTaggedObject(code);
  const Label blockEnd = code.newLabel();
  code.pushString("obj").op(Op::kGetVariable).with(blockEnd);
  code.defineFunction2("g", 1, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {}, body);
  for (int call = 0; call < 2; ++call) {
    code.callFunction("g", {});
    traceTop(code);
  }
  code.bind(blockEnd);
  run(code);
  EXPECT_EQ(traceText(), "T|T");
}

}  // namespace
