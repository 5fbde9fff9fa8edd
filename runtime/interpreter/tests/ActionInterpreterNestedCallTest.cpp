// Bytecode functions called from native code (a nested run outside the
// interpreter's own call path), values that handlers hold across calls that
// collect, and what every action runs under: its security context, the
// record that a call may purge.
#include <gtest/gtest.h>

#include "runtime/memory/Collector.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/text/ReservedNames.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "tests/support/InterpreterTestSupport.h"
#include "tests/support/TestSecurityContexts.h"

namespace {

using Item = BytecodeAssembler::Item;
using Op = ActionOpcode;

class NestedCallFixture : public InterpreterFixture {
 public:
  ScriptObject* newObject(int slot) {
    ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
    EXPECT_NE(object, nullptr);
    held[slot].assignObject(object);
    return object;
  }
  // Whether Player::callFunction itself hands bytecode functions to the
  // interpreter (stores, watches and conversions call through it).
  bool playerCallsReachScripts(ScriptValue function) {
    ScriptValue result;
    return player->callFunction(function, target, nullptr, 0, &result);
  }
};

// A function defined by an action runs later from native code with this and
// arguments, in both definition forms, and leaves no frame and no value
// behind; natives and values that are not functions are refused.
TEST_F(NestedCallFixture, ScriptFunctionRunsFromNativeCodeWithThisAndArguments) {
  BytecodeAssembler plainBody;
  plainBody.pushString("a").op(Op::kGetVariable).pushString("b").op(Op::kGetVariable).op(Op::kAdd2);
  plainBody.pushString("this").op(Op::kGetVariable).pushString("k").op(Op::kGetMember).op(Op::kAdd2).op(Op::kReturn);
  BytecodeAssembler registerBody;
  registerBody.pushRegister(2).pushRegister(3).op(Op::kAdd2).pushRegister(1).pushString("k").op(Op::kGetMember);
  registerBody.op(Op::kAdd2).op(Op::kReturn);
  BytecodeAssembler define;
  define.defineFunction("plain", {"a", "b"}, plainBody);
  define.defineFunction2("inRegisters", 4, kFunctionThisInRegister, {{2, "a"}, {3, "b"}}, registerBody);
  run(define);
  ScriptObject* self = newObject(1);
  ASSERT_NE(self->put(player->intern("k"), ScriptValue::smallInteger(10), 0), nullptr);
  const ScriptValue arguments[] = {ScriptValue::smallInteger(1), ScriptValue::smallInteger(2)};
  for (const char* name : {"plain", "inRegisters"}) {
    SCOPED_TRACE(name);
    ScriptValue result;
    ASSERT_TRUE(player->callScriptFunction(definedFunction(name), self, arguments, 2, &result));
    EXPECT_EQ(player->toNumber(result), 13);
    EXPECT_EQ(state->frameCount(), 0);
    EXPECT_EQ(state->valueStack().top(), 0);
  }
  ScriptValue result;
  ScriptValue trace;
  ASSERT_TRUE(lookUpProperty(*player, state->globalObject(), player->intern("trace"), 8, &trace, nullptr));
  EXPECT_FALSE(player->callScriptFunction(trace, self, nullptr, 0, &result));
  EXPECT_FALSE(player->callScriptFunction(ScriptValue::smallInteger(3), self, nullptr, 0, &result));
  EXPECT_TRUE(result.isUndefined());
}

// A call that cannot run (script not started, or stopped) leaves neither
// its frame nor its arguments: nothing of it runs at a later tick.
TEST_F(NestedCallFixture, CallThatCannotRunLeavesNoFrame) {
  BytecodeAssembler body;
  body.pushString("ran").pushInteger(1).op(Op::kSetVariable);
  BytecodeAssembler define;
  define.defineFunction("f", {}, body);
  run(define);
  const ScriptValue function = definedFunction("f");
  state->started = false;
  ScriptValue result;
  (void)player->callScriptFunction(function, target, nullptr, 0, &result);
  EXPECT_EQ(state->frameCount(), 0);
  EXPECT_EQ(state->valueStack().top(), 0);
  state->started = true;
  queueAction(BytecodeAssembler().end().finish());
  ActionInterpreter::run(*state, NestedRun::kRefused);
  EXPECT_EQ(target->findPropertyByCString("ran"), nullptr);
  player->setScriptAbort();
  EXPECT_FALSE(player->callScriptFunction(function, target, nullptr, 0, &result));
  EXPECT_EQ(state->frameCount(), 0);
}

// Stores that reach a script setter, watch callbacks and conversions that
// ask a script valueOf all go through Player::callFunction.
TEST_F(NestedCallFixture, SettersWatchesAndConversionsRunScriptFunctions) {
  BytecodeAssembler setter;
  setter.pushString("seen").pushString("v").op(Op::kGetVariable).op(Op::kSetVariable);
  BytecodeAssembler watcher;  // (name, old, new, data) -> new * 2
  watcher.pushString("n").op(Op::kGetVariable).pushInteger(2).op(Op::kMultiply).op(Op::kReturn);
  BytecodeAssembler valueOf;
  valueOf.pushInteger(7).op(Op::kReturn);
  BytecodeAssembler define;
  define.defineFunction("setX", {"v"}, setter).defineFunction("watchY", {"p", "o", "n", "d"}, watcher);
  define.defineFunction("seven", {}, valueOf);
  BytecodeAssembler getter;  // accessors always have a getter
  getter.pushInteger(0).op(Op::kReturn);
  define.defineFunction("getX", {}, getter);
  run(define);
  ASSERT_TRUE(playerCallsReachScripts(definedFunction("seven")));
  ScriptObject* object = newObject(1);
  ASSERT_TRUE(object->addGetterSetter(player->intern("x"), definedFunction("getX"), definedFunction("setX"), 0));
  (void)object->put(player->intern("x"), ScriptValue::smallInteger(5), 0);
  EXPECT_EQ(targetNumber("seen"), 5);
  ASSERT_TRUE(object->watch(player->intern("y"), definedFunction("watchY"), ScriptValue::undefined(),
                            NameComparison::kExact));
  (void)object->put(player->intern("y"), ScriptValue::smallInteger(4), 0);
  PropertySlot* y = object->findPropertyByCString("y");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(player->toNumber(y->value()), 8);
  ASSERT_NE(object->put(player->valueMethodName(), definedFunction("seven"), 0), nullptr);
  EXPECT_EQ(player->toNumber(objectValue(object)), 7);
  EXPECT_EQ(state->frameCount(), 0);
}

// The wrapper class that a method call on a number asks for collects while
// it runs; the method name popped before it (a new string that only the
// stack held) must still be there when the method is looked up.
void collectingConstructor(NativeCall& call) { call.player->collector().collect(); }
void answerHook(NativeCall& call) { call.result = ScriptValue::smallInteger(42); }

TEST_F(NestedCallFixture, PoppedValuesSurviveACollectionDuringAWrapperCall) {
  ScriptObject* global = state->globalObject();
  ScriptObject* numberClass = newObject(1);
  numberClass->setNativeHook(&collectingConstructor);
  ScriptObject* prototype = newObject(2);
  ASSERT_NE(player->defineNativeMethod(*prototype, "answer", &answerHook, 0), nullptr);
  ASSERT_NE(numberClass->put(state->names().prototypeName, objectValue(prototype), 0), nullptr);
  ASSERT_NE(global->put(player->intern("Number"), objectValue(numberClass), 0), nullptr);
  BytecodeAssembler code;
  code.pushInteger(0).pushInteger(5).pushString("ans").pushString("wer").op(Op::kAdd2).op(Op::kCallMethod);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "42");
}

// The player's object conversion wraps numbers, strings and booleans in
// their classes, constructed on the global object; undefined and null and
// a missing class give no object.
void keepArgument(NativeCall& call) {
  if (call.thisObject != nullptr && call.argumentCount > 0) {
    (void)call.thisObject->put(call.player->intern("kept"), call.arguments[0], 0);
  }
}

TEST_F(NestedCallFixture, TheObjectConversionWrapsPrimitivesInTheirClasses) {
  ScriptObject* global = state->globalObject();
  ScriptObject* numberClass = newObject(1);
  numberClass->setNativeHook(&keepArgument);
  ASSERT_NE(numberClass->put(state->names().prototypeName, objectValue(newObject(1)), 0), nullptr);
  ASSERT_NE(global->put(player->intern("Number"), objectValue(numberClass), 0), nullptr);
  ScriptValue wrapped;
  ASSERT_TRUE(player->toObjectValue(ScriptValue::smallInteger(5), &wrapped));
  ASSERT_TRUE(wrapped.isObject());
  auto* wrapper = static_cast<ScriptObject*>(wrapped.countedObject());
  PropertySlot* kept = wrapper->findPropertyByCString("kept");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(player->toNumber(kept->value()), 5);
  ScriptValue none;
  EXPECT_FALSE(player->toObjectValue(ScriptValue::undefined(), &none));
  EXPECT_FALSE(player->toObjectValue(ScriptValue::null(), &none));
  // Without a text class a text has nothing to be wrapped in.
  (void)global->deleteProperty(player->intern("String"));
  EXPECT_FALSE(player->toObjectValue(player->intern("text"), &none));
  EXPECT_EQ(state->frameCount(), 0);
}

// Each action runs under its record's security context, which is left when
// the action ends; a native runs under its function's context.
SecurityContext* g_seenContext = nullptr;
void noteContext(NativeCall& call) { g_seenContext = call.player->currentSecurityContext(); }

TEST_F(NestedCallFixture, ActionsAndNativesRunUnderTheirSecurityContexts) {
  TestSecurityContexts contexts;  // released after the player below
  SecurityContext* actionContext = contexts.make(8, OtherOwners::kGranted);
  SecurityContext* nativeContext = contexts.make(8, OtherOwners::kGranted);
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "note", &noteContext, 0), nullptr);
  // The action's domain has a global object of its own.
  ASSERT_NE(player->defineNativeMethod(*globalOfContext(*player, actionContext), "note", &noteContext, 0), nullptr);
  BytecodeAssembler code;
  code.callFunction("note", {}).op(Op::kPop);
  queueAction(code.finish());
  state->queue(StageQueue::kNormal).front()->setSecurityContext(actionContext);
  ActionInterpreter::run(*state, NestedRun::kRefused);
  EXPECT_EQ(g_seenContext, actionContext);
  EXPECT_EQ(player->currentSecurityContext(), nullptr);
  PropertySlot* slot = state->globalObject()->findPropertyByCString("note");
  ASSERT_NE(slot, nullptr);
  objectOfValue(slot->value())->setSecurityContext(nativeContext);
  run(code);
  EXPECT_EQ(g_seenContext, nativeContext);
  EXPECT_EQ(player->currentSecurityContext(), nullptr);
  delete state;
  state = nullptr;
  for (ScriptValue& value : held) value.clear();
  root.unregister();
  delete player;
  player = nullptr;
}

// A call that purges the running record (its movie went away) ends that
// action at once; the next record still runs.
void purgeRunningRecord(NativeCall& call) {
  (void)call;
  InterpreterFixture::current()->state->queue(StageQueue::kNormal).front()->purge();
}

TEST_F(NestedCallFixture, PurgedRunningRecordEndsItsAction) {
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "purge", &purgeRunningRecord, 0), nullptr);
  BytecodeAssembler first;
  first.callFunction("purge", {}).op(Op::kPop).pushString("after").pushInteger(1).op(Op::kSetVariable);
  BytecodeAssembler second;
  second.pushString("second").pushInteger(2).op(Op::kSetVariable);
  queueAction(first.finish());
  queueAction(second.finish());
  ActionInterpreter::run(*state, NestedRun::kRefused);
  EXPECT_EQ(target->findPropertyByCString("after"), nullptr);
  EXPECT_EQ(targetNumber("second"), 2);
  EXPECT_TRUE(state->queue(StageQueue::kNormal).isEmpty());
}

}  // namespace

namespace {

// A record with a special id calls the handler of that id on its target
// first, once, even when its code is interrupted by a call and resumed.
// Ids 19 and 20 go through the target's dispatch method instead: the
// handler's name is the message and the target the one argument.
int g_handlerCalls = 0;
ScriptValue g_handlerArguments[2];
void handlerHook(NativeCall& call) {
  g_handlerCalls += 1;
  for (int32_t index = 0; index < 2; ++index) {
    g_handlerArguments[index] = index < call.argumentCount ? call.arguments[index] : ScriptValue::undefined();
  }
  call.result = ScriptValue::smallInteger(9);
}
void strayHandlerHook(NativeCall& call) {
  (void)call;
  ADD_FAILURE() << "an argument event called its handler directly";
}

TEST_F(NestedCallFixture, SpecialIdsCallTheirHandlerOnceOnTheTarget) {
  BytecodeAssembler body;
  body.pushInteger(1).op(Op::kReturn);
  BytecodeAssembler define;
  define.defineFunction("f", {}, body);
  run(define);
  struct Case {
    int32_t id;
    bool throughDispatch;
  } cases[] = {{3, false}, {19, true}, {20, true}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.id);
    const ScriptValue name = player->clipEventHandlerName(test.id);
    ASSERT_TRUE(name.isAtom());
    char* text = player->valueToCString(name);
    ASSERT_NE(player->defineNativeMethod(*target, text, test.throughDispatch ? &strayHandlerHook : &handlerHook, 0),
              nullptr);
    freeMemory(text);
    if (test.throughDispatch) {
      ASSERT_NE(player->defineNativeMethod(*target, ReservedNames::kDispatchMethodName, &handlerHook, 0), nullptr);
    }
    g_handlerCalls = 0;
    BytecodeAssembler code;
    code.callFunction("f", {}).op(Op::kPop).pushString("done").pushInteger(test.id).op(Op::kSetVariable);
    queueAction(code.finish());
    state->queue(StageQueue::kNormal).front()->setSpecialId(test.id);
    ActionInterpreter::run(*state, NestedRun::kRefused);
    EXPECT_EQ(g_handlerCalls, 1);
    if (test.throughDispatch) {
      EXPECT_TRUE(atomsEqual(g_handlerArguments[0], name, NameComparison::kExact));
      EXPECT_EQ(objectOfValue(g_handlerArguments[1]), target);
    } else {
      EXPECT_TRUE(g_handlerArguments[0].isUndefined());
    }
    EXPECT_EQ(targetNumber("done"), test.id);
    EXPECT_EQ(state->valueStack().top(), 0);
  }
  for (ScriptValue& argument : g_handlerArguments) argument = ScriptValue::undefined();
}

}  // namespace
