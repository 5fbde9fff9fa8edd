// Calls and returns that the instruction loop carries out itself: the
// callee runs under its own security context, and what goes across such a
// call (exceptions, the end of a body without a return, constructors,
// deep recursion and its limit) comes out as the frame loop gives it.
#include "tests/support/InterpreterTestSupport.h"

#include <string>

#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "tests/support/TestSecurityContexts.h"

namespace {

using Op = ActionOpcode;
using Guard = InterpreterState::DisabledGuard;

// Runs code as a timeline action under the security context (none for
// null) and takes the value it leaves on the stack.
ScriptValue runForValue(Player& player, InterpreterState& state, const std::vector<uint8_t>& bytes,
                        SecurityContext* context) {
  auto* record = new (player.collector()) ActionRecord();
  record->setCode(bytes.data(), static_cast<int32_t>(bytes.size()), -1);
  if (context != nullptr) record->setSecurityContext(context);
  EXPECT_TRUE(state.queue(StageQueue::kNormal).append(record));
  ActionInterpreter::run(state, NestedRun::kAllowed);
  EXPECT_GT(state.valueStack().top(), 0);
  return state.valueStack().top() > 0 ? state.pop() : ScriptValue::undefined();
}

}  // namespace

// A function called from another function runs under the security context
// of its own definition, as it would if the frame loop started it: the
// object it makes belongs to that context. The two contexts share a domain,
// so that either may hold the other's objects as values, and a global
// object, where the callee called by name is defined. With the guard off,
// a callee of another context runs under its caller's, and the object it
// makes is its caller's.
TEST(InlineCallContext, ACalleeOfAnotherContextRunsUnderItsOwn) {
  TestSecurityContexts contexts;  // released after the player below
  SecurityContext* callerContext = contexts.make(8, OtherOwners::kRefused);
  SecurityContext* calleeContext = contexts.make(8, OtherOwners::kRefused);
  ASSERT_NE(callerContext, nullptr);
  ASSERT_NE(calleeContext, nullptr);
  TestSecurityContexts::shareOwner(*calleeContext, *callerContext);
  struct Case {
    const char* what;
    bool sameContext;
    bool byName;  // else a method call of the callee, the caller's argument
    Guard guard;
    bool madeUnderCallee;  // false: under the caller's context
  } cases[] = {
      {"same context", true, false, Guard::kNone, true},
      {"other context", false, false, Guard::kNone, true},
      {"other context, guard off", false, false, Guard::kInlineCallContext, false},
      {"same context, by name", true, true, Guard::kNone, true},
      {"other context, by name", false, true, Guard::kNone, true},
      {"other context, by name, guard off", false, true, Guard::kInlineCallContext, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Player* player = Player::create(8);
    ASSERT_NE(player, nullptr);
    InterpreterState* state = InterpreterState::create(*player);
    ASSERT_NE(state, nullptr);
    state->noTimeLimit = true;
    state->disabledGuard = test.guard;
    ScriptValue values[3];
    GcRoot root;
    root.setRange(values, sizeof values);
    SecurityContext* innerContext = test.sameContext ? callerContext : calleeContext;
    // function () { return {}; }, a global's value for the call by name
    BytecodeAssembler innerBody;
    innerBody.pushInteger(0).op(Op::kInitObject).op(Op::kReturn);
    BytecodeAssembler inner;
    inner.defineFunction2("", 1, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {}, innerBody);
    values[0] = runForValue(*player, *state, inner.finish(), innerContext);
    if (test.byName) {
      ScriptObject* global = globalOfContext(*player, callerContext);
      ASSERT_NE(global, nullptr);
      ASSERT_NE(global->putByCString("inner", values[0], 0), nullptr);
    }
    // function (f in register 1) { return f(); }, or { return inner(); }
    BytecodeAssembler outerBody;
    if (test.byName) {
      outerBody.push({Item::integer(0), Item::string("inner")}).op(Op::kCallFunction).op(Op::kReturn);
    } else {
      outerBody.push({Item::integer(0), Item::reg(1), Item::string("")}).op(Op::kCallMethod).op(Op::kReturn);
    }
    BytecodeAssembler outer;
    outer.defineFunction2("", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "f"}}, outerBody);
    values[1] = runForValue(*player, *state, outer.finish(), callerContext);
    ASSERT_TRUE(values[0].isObject());
    ASSERT_TRUE(values[1].isObject());
    // From its second run the caller's body runs its call in the loop over
    // its kept decoded instructions, the first time in the instruction cycle.
    for (int call = 0; call < 3; ++call) {
      SCOPED_TRACE(call);
      {
        SecurityScope scope(player, callerContext);
        ASSERT_TRUE(state->push(values[0]));
        CallRequest request;
        request.function = values[1];
        request.argumentCount = 1;
        const int32_t base = state->valueStack().top() - 1;
        ActionInterpreter::callAndRun(*state, request);
        ASSERT_EQ(state->valueStack().top(), base + 1);
        values[2] = state->pop();
      }
      ASSERT_TRUE(values[2].isObject());
      auto* made = static_cast<ScriptObject*>(values[2].countedObject());
      EXPECT_EQ(made->securityContext(), test.madeUnderCallee ? innerContext : callerContext);
      EXPECT_EQ(state->frameCount(), 0);
    }
    for (ScriptValue& value : values) value.clear();
    root.unregister();
    delete state;
    delete player;
  }
}

namespace {

// One program per case, run as a timeline action, and what it traces.
struct CallCase {
  const char* what;
  void (*build)(BytecodeAssembler& code);
  const char* traced;
};

// function thrower(n) { if (n == 0) throw "deep"; return thrower(n - 1); }
// try { thrower(5) } catch (e) { trace(e) }; trace("after")
void throwAcrossCalls(BytecodeAssembler& code) {
  BytecodeAssembler body;
  const Label recurse = body.newLabel();
  body.push({Item::reg(1), Item::integer(0)}).op(Op::kEquals2).op(Op::kNot).branchIfTrue(recurse);
  body.pushString("deep").op(Op::kThrow);
  body.bind(recurse);
  body.push({Item::reg(1), Item::integer(1)}).op(Op::kSubtract);
  body.push({Item::integer(1), Item::string("thrower")}).op(Op::kCallFunction).op(Op::kReturn);
  code.defineFunction2("thrower", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}}, body);
  const Label tryEnd = code.newLabel();
  const Label catchEnd = code.newLabel();
  code.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
  code.callFunction("thrower", {Item::integer(5)}).op(Op::kPop);
  code.pushString("not reached");
  traceTop(code);
  code.jump(catchEnd);
  code.bind(tryEnd);
  code.pushString("e").op(Op::kGetVariable);
  traceTop(code);
  code.bind(catchEnd);
  code.pushString("after");
  traceTop(code);
}

// function quiet() { }  trace(typeof quiet()); trace(quiet() === undefined)
void bodyWithoutReturn(BytecodeAssembler& code) {
  BytecodeAssembler body;
  body.pushInteger(1).op(Op::kPop);
  code.defineFunction("quiet", {}, body);
  code.callFunction("quiet", {}).op(Op::kTypeOf);
  traceTop(code);
  code.callFunction("quiet", {}).push({Item::undefined()}).op(Op::kStrictEquals);
  traceTop(code);
}

// function Point(x) { this.x = x; return 5; }  function make(x) { return new Point(x); }
// trace(make(7).x)
void constructorInsideACall(BytecodeAssembler& code) {
  BytecodeAssembler constructor;
  constructor.pushString("this").op(Op::kGetVariable).pushString("x").pushString("x").op(Op::kGetVariable);
  constructor.op(Op::kSetMember).pushInteger(5).op(Op::kReturn);
  code.defineFunction("Point", {"x"}, constructor);
  BytecodeAssembler make;
  make.pushString("x").op(Op::kGetVariable).push({Item::integer(1), Item::string("Point")}).op(Op::kNewObject);
  make.op(Op::kReturn);
  code.defineFunction("make", {"x"}, make);
  code.callFunction("make", {Item::integer(7)}).pushString("x").op(Op::kGetMember);
  traceTop(code);
}

// function depth(n) { return n == 0 ? 0 : 1 + depth(n - 1); }  trace(depth(200))
// A sum over a deep recursion: every return goes back into a caller that
// still has work left on the stack.
void deepRecursion(BytecodeAssembler& code) {
  BytecodeAssembler body;
  const Label recurse = body.newLabel();
  body.push({Item::reg(1), Item::integer(0)}).op(Op::kEquals2).op(Op::kNot).branchIfTrue(recurse);
  body.pushInteger(0).op(Op::kReturn);
  body.bind(recurse);
  body.pushInteger(1);
  body.push({Item::reg(1), Item::integer(1)}).op(Op::kSubtract);
  body.push({Item::integer(1), Item::string("depth")}).op(Op::kCallFunction).op(Op::kAdd2).op(Op::kReturn);
  code.defineFunction2("depth", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}}, body);
  code.callFunction("depth", {Item::integer(200)});
  traceTop(code);
}

// function f(n) { pool = n ? ["inner"] : ["outer"]; if (n) f(0); return pool[0]; }
// trace(f(1)) three times. Each call sets a pool of its own; from the
// second run on the body runs from its kept instructions, which the inner
// call decodes under its pool: the caller it returns to, on the other
// pool, pushes its own pool's entry after the return.
void callerOnAnotherPool(BytecodeAssembler& code) {
  BytecodeAssembler body;
  const Label inner = body.newLabel();
  const Label pooled = body.newLabel();
  const Label leaf = body.newLabel();
  body.pushRegister(1).branchIfTrue(inner);
  body.constantPool({"outer"}).jump(pooled);
  body.bind(inner).constantPool({"inner"});
  body.bind(pooled).pushRegister(1).op(Op::kNot).branchIfTrue(leaf);
  body.push({Item::integer(0), Item::integer(1), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
  body.bind(leaf).push({Item::constant(0)}).op(Op::kReturn);
  code.defineFunction2("f", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}}, body);
  for (int call = 0; call < 3; ++call) {
    code.callFunction("f", {Item::integer(1)});
    traceTop(code);
  }
}

// function count() { return arguments.length; }  function pass(a, b) { return count(a, b, a); }
// trace(pass(1, 2))
void argumentsOfAnInnerCall(BytecodeAssembler& code) {
  BytecodeAssembler count;
  count.pushString("arguments").op(Op::kGetVariable).pushString("length").op(Op::kGetMember).op(Op::kReturn);
  code.defineFunction("count", {}, count);
  BytecodeAssembler pass;
  pass.pushString("a").op(Op::kGetVariable).pushString("b").op(Op::kGetVariable).pushString("a");
  pass.op(Op::kGetVariable).push({Item::integer(3), Item::string("count")}).op(Op::kCallFunction).op(Op::kReturn);
  code.defineFunction("pass", {"a", "b"}, pass);
  code.callFunction("pass", {Item::integer(1), Item::integer(2)});
  traceTop(code);
}

// function g(mode) { if (mode == 2) throw "thrown"; if (mode != 1) return mode; }
// trace(g(0)), trace(g(1)), g(2) (caught), ... twice over: one
// kept frame serves every call, each left another way than the last (a
// return, the end of the body, an exception), and each next call runs its
// whole body from its start and returns only its own value.
void oneFrameLeftEveryWay(BytecodeAssembler& code) {
  BytecodeAssembler body;
  const Label noThrow = body.newLabel();
  const Label end = body.newLabel();
  body.push({Item::reg(1), Item::integer(2)}).op(Op::kEquals2).op(Op::kNot).branchIfTrue(noThrow);
  body.pushString("thrown").op(Op::kThrow);
  body.bind(noThrow).push({Item::reg(1), Item::integer(1)}).op(Op::kEquals2).branchIfTrue(end);
  body.pushRegister(1).op(Op::kReturn);
  body.bind(end);
  code.defineFunction2("g", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "mode"}}, body);
  for (int round = 0; round < 2; ++round) {
    for (int mode : {0, 1, 2, 0, 2, 1, 0}) {
      if (mode != 2) {
        code.callFunction("g", {Item::integer(mode)});
        traceTop(code);
        continue;
      }
      const Label tryEnd = code.newLabel();
      const Label catchEnd = code.newLabel();
      code.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
      code.callFunction("g", {Item::integer(mode)}).op(Op::kPop);
      code.pushString("not reached");
      traceTop(code);
      code.jump(catchEnd);
      code.bind(tryEnd);
      code.pushString("e").op(Op::kGetVariable);
      traceTop(code);
      code.bind(catchEnd);
    }
  }
}

}  // namespace

TEST_F(InterpreterFixture, WhatCrossesACallComesOutAsTheFrameLoopGivesIt) {
  const CallCase cases[] = {
      {"an exception thrown five calls deep", &throwAcrossCalls, "deep|after"},
      {"a body without a return", &bodyWithoutReturn, "undefined|true"},
      {"a constructor called from a function", &constructorInsideACall, "7"},
      {"a deep recursion", &deepRecursion, "200"},
      {"the arguments of a call made in a call", &argumentsOfAnInnerCall, "3"},
      {"a return to a caller on another pool than its callee's", &callerOnAnotherPool, "inner|inner|inner"},
      {"one kept frame left every way in turn", &oneFrameLeftEveryWay,
       "0|undefined|thrown|0|thrown|undefined|0|0|undefined|thrown|0|thrown|undefined|0"},
  };
  for (const CallCase& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    BytecodeAssembler code;
    test.build(code);
    run(code);
    EXPECT_EQ(traceText(), test.traced);
    EXPECT_EQ(state->frameCount(), 0);
    EXPECT_EQ(state->valueStack().top(), 0);
    EXPECT_EQ(state->unwindState, 0);
  }
}

// Recursion past the player's limit stops the script at the limit's depth
// (the timeline's own frame is one of the frames it counts), however the
// calls before it went.
TEST_F(InterpreterFixture, RecursionPastTheLimitStopsTheScript) {
  BytecodeAssembler body;
  body.pushString("calls").pushString("calls").op(Op::kGetVariable).op(Op::kIncrement).op(Op::kSetVariable);
  body.push({Item::integer(0), Item::string("forever")}).op(Op::kCallFunction).op(Op::kReturn);
  BytecodeAssembler code;
  code.pushString("calls").pushInteger(0).op(Op::kSetVariable);
  code.defineFunction("forever", {}, body);
  code.callFunction("forever", {}).op(Op::kPop);
  code.pushString("ended").pushInteger(1).op(Op::kSetVariable);
  run(code);
  EXPECT_TRUE(player->scriptAborted());
  EXPECT_EQ(targetNumber("ended"), -1);
  EXPECT_EQ(targetNumber("calls"), player->recursionLimit() - 1);
  EXPECT_EQ(state->frameCount(), 0);
}

// The short return path of the loop over a body's kept instructions is a
// function's alone: a constructor's frame drops the value its body
// returns and leaves the new object. From their second runs both bodies
// below run from their kept instructions, and the constructor's return
// comes back into its caller there. With the guard off the constructor's
// return takes the short path too: the value returned stays, the object
// is lost, and the stack keeps what the call left on it.
// function Point(x) { this.x = x; return 5; }  function make(x) { return new Point(x); }
// trace(make(1).x); trace(make(2).x); trace(make(3).x)
TEST_F(InterpreterFixture, AConstructorsReturnInTheLoopLeavesItsObject) {
  struct Case {
    const char* what;
    Guard guard;
    bool objectsMade;
  } cases[] = {
      {"guard on", Guard::kNone, true},
      {"guard off", Guard::kPlainReturnFrameKind, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    state->disabledGuard = test.guard;
    BytecodeAssembler constructor;
    constructor.pushString("this").op(Op::kGetVariable).pushString("x").pushString("x").op(Op::kGetVariable);
    constructor.op(Op::kSetMember).pushInteger(5).op(Op::kReturn);
    BytecodeAssembler make;
    make.pushString("x").op(Op::kGetVariable).push({Item::integer(1), Item::string("Point")}).op(Op::kNewObject);
    make.op(Op::kReturn);
    BytecodeAssembler code;
    code.defineFunction("Point", {"x"}, constructor);
    code.defineFunction("make", {"x"}, make);
    for (int x = 1; x <= 3; ++x) {
      code.callFunction("make", {Item::integer(x)}).pushString("x").op(Op::kGetMember);
      traceTop(code);
    }
    run(code);
    state->disabledGuard = Guard::kNone;
    if (test.objectsMade) {
      EXPECT_EQ(traceText(), "1|2|3");
      EXPECT_EQ(state->valueStack().top(), 0);
    } else {
      EXPECT_NE(traceText(), "1|2|3");
    }
    EXPECT_EQ(state->frameCount(), 0);
    state->cutValueStack(0);
  }
}

namespace {

// The operands of the call in pass's body, as a case leaves them on the
// stack: the arguments, the count, the name.
struct OperandCase {
  const char* what;
  void (*operands)(BytecodeAssembler& body);
  const char* traced;
};

void nameMadeAtRunTime(BytecodeAssembler& body) {
  body.push({Item::reg(1), Item::integer(1), Item::string("i"), Item::string("d")}).op(Op::kStringConcat);
}
void countOfADouble(BytecodeAssembler& body) {
  body.push({Item::reg(1), Item::number(1.0), Item::string("id")});
}
void countInAString(BytecodeAssembler& body) {
  body.push({Item::reg(1), Item::string("1"), Item::string("id")});
}
void countPastTheStack(BytecodeAssembler& body) {
  body.push({Item::reg(1), Item::integer(5), Item::string("id")});
}
void nameWithoutACount(BytecodeAssembler& body) { body.push({Item::string("id")}); }
void nothingOnTheStack(BytecodeAssembler& body) { (void)body; }

}  // namespace

// function id(a) { return a; }  function pass(a) { return <a call of id>; }
// trace(pass(1)); trace(pass(2)); trace(pass(3))
// The call opcode takes its name and argument count as the conversions
// give them, and cuts a count to the values the stack holds (pass's frame
// starts on an empty stack), whether its caller's body runs in the
// instruction cycle (its first run) or from its kept instructions.
TEST_F(InterpreterFixture, TheCallOpcodeTakesItsOperandsAsTheConversionsGiveThem) {
  const OperandCase cases[] = {
      {"a name made at run time", &nameMadeAtRunTime, "1|2|3"},
      {"a count that is a double", &countOfADouble, "1|2|3"},
      {"a count in a string", &countInAString, "1|2|3"},
      {"a count past the values on the stack", &countPastTheStack, "1|2|3"},
      {"a name without a count", &nameWithoutACount, "undefined|undefined|undefined"},
      {"nothing on the stack", &nothingOnTheStack, "undefined|undefined|undefined"},
  };
  for (const OperandCase& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    BytecodeAssembler id;
    id.pushRegister(1).op(Op::kReturn);
    BytecodeAssembler pass;
    test.operands(pass);
    pass.op(Op::kCallFunction).op(Op::kReturn);
    BytecodeAssembler code;
    code.defineFunction2("id", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "a"}}, id);
    code.defineFunction2("pass", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "a"}}, pass);
    for (int call = 1; call <= 3; ++call) {
      code.callFunction("pass", {Item::integer(call)});
      traceTop(code);
    }
    run(code);
    EXPECT_EQ(traceText(), test.traced);
    EXPECT_EQ(state->frameCount(), 0);
    EXPECT_EQ(state->valueStack().top(), 0);
  }
}

namespace {

// A native that queues an urgent action tracing "u", as a clip's event
// would while script runs.
void queueUrgentHook(NativeCall& call) {
  InterpreterFixture& fixture = *InterpreterFixture::current();
  BytecodeAssembler urgent;
  urgent.pushString("u");
  traceTop(urgent);
  fixture.codes.push_back(urgent.finish());
  auto* record = new (call.player->collector()) ActionRecord();
  record->setCode(fixture.codes.back().data(), static_cast<int32_t>(fixture.codes.back().size()), -1);
  record->setTargetObject(fixture.target);
  EXPECT_TRUE(fixture.state->queue(StageQueue::kUrgent).append(record));
}

}  // namespace

// An urgent action queued inside a call runs as soon as the frame list's
// top takes scheduled frames again: when the call returns to a timeline
// action, before the rest of that action; when it returns to another
// function's frame, only once that one returns to the timeline. From its
// second run each function body below runs from its kept instructions,
// and its return comes back into its caller there.
// function f() { queueUrgent(); return 1; }  function g() { f(); trace("g"); return 2; }
TEST_F(InterpreterFixture, AnUrgentActionQueuedInACallRunsWhenItReturnsToATimeline) {
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "queueUrgent", queueUrgentHook, 0), nullptr);
  struct Case {
    const char* what;
    const char* called;
    const char* traced;
  } cases[] = {
      {"returned to the timeline", "f", "u|a|u|a|u|a|u|a"},
      {"returned to a function", "g", "g|u|a|g|u|a|g|u|a|g|u|a"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    BytecodeAssembler f;
    f.callFunction("queueUrgent", {}).op(Op::kPop).pushInteger(1).op(Op::kReturn);
    BytecodeAssembler g;
    g.callFunction("f", {}).op(Op::kPop).pushString("g");
    traceTop(g);
    g.pushInteger(2).op(Op::kReturn);
    BytecodeAssembler code;
    code.defineFunction2("f", 1, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {}, f);
    code.defineFunction2("g", 1, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {}, g);
    for (int call = 0; call < 4; ++call) {
      code.callFunction(test.called, {}).op(Op::kPop).pushString("a");
      traceTop(code);
    }
    run(code);
    EXPECT_EQ(traceText(), test.traced);
    EXPECT_EQ(state->frameCount(), 0);
    EXPECT_EQ(state->valueStack().top(), 0);
  }
}

// function g(k) { trace(k); }
// <loop> i = 0; do { g(i); i = i + 1; } while (i < 3); trace("end")
// A call resumes its caller after the call opcode; a branch back to
// before that point still lands in the caller's code, whether the loop
// runs in timeline code or in a function body (called twice, so that the
// second call runs from its kept instructions), and whatever form g has.
TEST_F(InterpreterFixture, ALoopRunsOnPastTheCallsInItsBody) {
  struct Case {
    const char* what;
    bool inFunction;
    bool registerForm;
  } cases[] = {
      {"timeline code, callee by name", false, false},
      {"timeline code, callee in registers", false, true},
      {"a function body, both by name", true, false},
      {"a function body, both in registers", true, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    BytecodeAssembler g;
    if (test.registerForm) {
      g.pushRegister(1);
    } else {
      g.pushString("k").op(Op::kGetVariable);
    }
    traceTop(g);
    BytecodeAssembler loop;
    const BytecodeAssembler::Label top = loop.newLabel();
    loop.pushString("i").pushInteger(0).op(Op::kSetVariable);
    loop.bind(top);
    loop.pushString("i").op(Op::kGetVariable).pushInteger(1).pushString("g").op(Op::kCallFunction).op(Op::kPop);
    loop.pushString("i").pushString("i").op(Op::kGetVariable).pushInteger(1).op(Op::kAdd2).op(Op::kSetVariable);
    loop.pushString("i").op(Op::kGetVariable).pushInteger(3).op(Op::kLess2).branchIfTrue(top);
    loop.pushString("end");
    traceTop(loop);
    BytecodeAssembler code;
    if (test.registerForm) {
      code.defineFunction2("g", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "k"}}, g);
    } else {
      code.defineFunction("g", {"k"}, g);
    }
    if (test.inFunction) {
      if (test.registerForm) {
        code.defineFunction2("f", 1, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {}, loop);
      } else {
        code.defineFunction("f", {}, loop);
      }
      code.callFunction("f", {}).op(Op::kPop).callFunction("f", {}).op(Op::kPop);
      run(code);
      EXPECT_EQ(traceText(), "0|1|2|end|0|1|2|end");
    } else {
      run(code);
      traced.clear();
      run(loop);
      EXPECT_EQ(traceText(), "0|1|2|end");
    }
    EXPECT_EQ(state->frameCount(), 0);
    EXPECT_EQ(state->valueStack().top(), 0);
  }
}
