// Script functions and calls: recursion and closures with both definition
// forms, constructors, prototypes, super calls, interfaces and typeof.
#include "tests/support/InterpreterTestSupport.h"

#include <string>
#include <vector>

#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "tests/support/TestSecurityContexts.h"

namespace {

using Op = ActionOpcode;

// function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
BytecodeAssembler fibBody() {
  BytecodeAssembler body;
  const Label recurse = body.newLabel();
  body.pushString("n").op(Op::kGetVariable).pushInteger(2).op(Op::kLess2).op(Op::kNot).branchIfTrue(recurse);
  body.pushString("n").op(Op::kGetVariable).op(Op::kReturn);
  body.bind(recurse);
  body.pushString("n").op(Op::kGetVariable).pushInteger(1).op(Op::kSubtract);
  body.push({Item::integer(1), Item::string("fib")}).op(Op::kCallFunction);
  body.pushString("n").op(Op::kGetVariable).pushInteger(2).op(Op::kSubtract);
  body.push({Item::integer(1), Item::string("fib")}).op(Op::kCallFunction);
  body.op(Op::kAdd2).op(Op::kReturn);
  return body;
}

// The same with n in register 1 and no this, arguments or super.
BytecodeAssembler fibRegisterBody() {
  BytecodeAssembler body;
  const Label recurse = body.newLabel();
  body.push({Item::reg(1), Item::integer(2)}).op(Op::kLess2).op(Op::kNot).branchIfTrue(recurse);
  body.pushRegister(1).op(Op::kReturn);
  body.bind(recurse);
  body.push({Item::reg(1), Item::integer(1)}).op(Op::kSubtract);
  body.push({Item::integer(1), Item::string("fib2")}).op(Op::kCallFunction);
  body.push({Item::reg(1), Item::integer(2)}).op(Op::kSubtract);
  body.push({Item::integer(1), Item::string("fib2")}).op(Op::kCallFunction);
  body.op(Op::kAdd2).op(Op::kReturn);
  return body;
}

TEST_F(InterpreterFixture, RecursiveFibonacciWithBothDefinitionForms) {
  BytecodeAssembler code;
  code.defineFunction("fib", {"n"}, fibBody());
  code.defineFunction2("fib2", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}},
                       fibRegisterBody());
  code.callFunction("fib", {Item::integer(20)});
  traceTop(code);
  code.callFunction("fib2", {Item::integer(20)});
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "6765|6765");
  EXPECT_EQ(state->frameCount(), 0);
  EXPECT_EQ(state->valueStack().top(), 0);
}

TEST_F(InterpreterFixture, ClosuresKeepTheirDefiningLocals) {
  // function makeCounter() { var count = 0; return function () { count = count + 1; return count; }; }
  BytecodeAssembler inner;
  inner.push({Item::string("count"), Item::string("count")}).op(Op::kGetVariable).pushInteger(1).op(Op::kAdd2);
  inner.op(Op::kSetVariable).pushString("count").op(Op::kGetVariable).op(Op::kReturn);
  BytecodeAssembler maker;
  maker.push({Item::string("count"), Item::integer(0)}).op(Op::kDefineLocal);
  maker.defineFunction("", {}, inner).op(Op::kReturn);
  BytecodeAssembler code;
  code.defineFunction("makeCounter", {}, maker);
  code.pushString("a").callFunction("makeCounter", {}).op(Op::kSetVariable);
  code.pushString("b").callFunction("makeCounter", {}).op(Op::kSetVariable);
  for (const char* counter : {"a", "a", "b", "a"}) {
    code.callFunction(counter, {});
    traceTop(code);
  }
  // count is a local of each makeCounter call, not a variable of the clip.
  traceVariable(code, "count");
  run(code);
  EXPECT_EQ(traceText(), "1|2|1|3|undefined");
}

TEST_F(InterpreterFixture, FunctionDefinedInsideAFunctionIsALocalOfThatCall) {
  BytecodeAssembler helperBody;
  helperBody.pushInteger(7).op(Op::kReturn);
  BytecodeAssembler outer;
  outer.defineFunction("helper", {}, helperBody);
  outer.callFunction("helper", {}).op(Op::kReturn);
  BytecodeAssembler code;
  code.defineFunction("outer", {}, outer);
  code.callFunction("outer", {});
  traceTop(code);
  code.pushString("helper").op(Op::kGetVariable).op(Op::kTypeOf);
  traceTop(code);
  code.pushString("outer").op(Op::kGetVariable).op(Op::kTypeOf);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "7|undefined|function");
}

TEST_F(InterpreterFixture, MissingFunctionLeavesUndefinedAndConsumesArguments) {
  BytecodeAssembler code;
  code.pushInteger(99);
  code.callFunction("nothing", {Item::integer(1), Item::integer(2), Item::integer(3)});
  traceTop(code);
  traceTop(code);
  // A method call on undefined pops the count, the arguments, object and name.
  code.push({Item::integer(1), Item::integer(2), Item::integer(3), Item::integer(3), Item::undefined(),
             Item::string("m")})
      .op(Op::kCallMethod);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "undefined|99|undefined");
  EXPECT_EQ(state->valueStack().top(), 0);
}

// A function's body remembers where its calls by name found their
// functions along its saved chain; a later call finds what a walk of the
// chain would find after each change a script could make between calls:
// an entry nearer than the found one takes the name, the found entry's
// value changes, the name goes, or goes and comes back at another slot;
// and, for a caller that binds by name, its own local object (in front of
// its chain) takes the name. The caller binds by name or in registers only
// (nothing in front of its chain). With the stamp's guard off, the
// remembered function is still called after a nearer entry took the name.
TEST_F(InterpreterFixture, ACallByNameFindsWhatTheWalkFindsAfterEachChange) {
  using Guard = InterpreterState::DisabledGuard;
  enum class Change : uint8_t { kNearerEntry, kNewValue, kGone, kBackElsewhere, kCallerLocal };
  struct Case {
    const char* what;
    Change change;
    Guard guard;
    const char* expected;
  } cases[] = {
      {"a nearer entry takes the name", Change::kNearerEntry, Guard::kNone, "target"},
      {"the found slot takes another function", Change::kNewValue, Guard::kNone, "other"},
      {"the name goes", Change::kGone, Guard::kNone, "undefined"},
      {"the name goes and comes back at another slot", Change::kBackElsewhere, Guard::kNone, "other"},
      {"the caller's local object takes the name", Change::kCallerLocal, Guard::kNone, "other"},
      {"a nearer entry takes the name, guard off", Change::kNearerEntry, Guard::kRememberedLookupStamp, "global"},
  };
  defineReturning("fromGlobal", "global");
  defineReturning("fromTarget", "target");
  defineReturning("fromOther", "other");
  const ScriptValue fromGlobal = definedFunction("fromGlobal");
  const ScriptValue fromTarget = definedFunction("fromTarget");
  const ScriptValue fromOther = definedFunction("fromOther");
  ScriptObject* global = state->globalObject();
  ASSERT_NE(global, nullptr);
  const ScriptValue f = player->intern("f");
  for (const bool registers : {false, true}) {
    for (const Case& test : cases) {
      if (registers && test.change == Change::kCallerLocal) continue;
      const std::string what = std::string(test.what) + (registers ? ", registers" : ", by name");
      (void)target->deleteProperty(f);
      // A store into a key the target holds already moves no stamp.
      ASSERT_NE(target->put(player->intern("useLocal"), ScriptValue::boolean(false), 0), nullptr);
      ASSERT_NE(global->put(f, fromGlobal, 0), nullptr);
      // function g(n) { if (useLocal) var f = fromOther; return f(); }
      // called twice, the second time from what the first remembered.
      BytecodeAssembler body;
      const Label call = body.newLabel();
      body.pushString("useLocal").op(Op::kGetVariable).op(Op::kNot).branchIfTrue(call);
      body.pushString("f").pushString("fromOther").op(Op::kGetVariable).op(Op::kDefineLocal);
      body.bind(call).callFunction("f", {}).op(Op::kReturn);
      BytecodeAssembler define;
      if (registers) {
        define.defineFunction2("g", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}}, body);
      } else {
        define.defineFunction("g", {"n"}, body);
      }
      for (int call = 0; call < 2; ++call) {
        define.callFunction("g", {Item::integer(call)});
        traceTop(define);
      }
      traced.clear();
      run(define);
      EXPECT_EQ(traceText(), "global|global") << what;
      switch (test.change) {
        case Change::kNearerEntry:
          ASSERT_NE(target->put(f, fromTarget, 0), nullptr);
          break;
        case Change::kNewValue:
          ASSERT_NE(global->put(f, fromOther, 0), nullptr);
          break;
        case Change::kGone:
          ASSERT_TRUE(global->deleteProperty(f));
          break;
        case Change::kBackElsewhere:
          ASSERT_TRUE(global->deleteProperty(f));
          ASSERT_NE(global->put(player->intern("before"), fromGlobal, 0), nullptr);
          ASSERT_NE(global->put(f, fromOther, 0), nullptr);
          break;
        case Change::kCallerLocal:
          ASSERT_NE(target->put(player->intern("useLocal"), ScriptValue::boolean(true), 0), nullptr);
          break;
      }
      state->disabledGuard = test.guard;
      BytecodeAssembler again;
      again.callFunction("g", {Item::integer(2)});
      traceTop(again);
      traced.clear();
      run(again);
      state->disabledGuard = Guard::kNone;
      EXPECT_EQ(traceText(), test.expected) << what;
    }
  }
}

// A call by name of the caller's own parameter calls the argument of each
// call, never a function an earlier call found on the chain under that
// name: for a body that keeps its parameters in its frame's slots and for
// one that binds them into its local object. A parameter whose name
// differs only in case leaves the call to the chain's function.
TEST_F(InterpreterFixture, ACallByNameOfAParameterCallsEachCallsArgument) {
  defineReturning("fromGlobal", "global");
  defineReturning("fromTarget", "target");
  defineReturning("fromOther", "other");
  ASSERT_NE(state->globalObject()->put(player->intern("f"), definedFunction("fromGlobal"), 0), nullptr);
  struct Case {
    const char* what;
    const char* parameter;
    bool definesLocal;
    const char* expected;
  } cases[] = {
      {"slots", "f", false, "target|other|undefined|target"},
      {"local object", "f", true, "target|other|undefined|target"},
      {"another case", "F", false, "global|global|global|global"},
  };
  for (const Case& test : cases) {
    BytecodeAssembler body;
    if (test.definesLocal) body.push({Item::string("x"), Item::integer(1)}).op(Op::kDefineLocal);
    body.callFunction("f", {}).op(Op::kReturn);
    BytecodeAssembler code;
    code.defineFunction("g", {test.parameter}, body);
    for (const char* argument : std::initializer_list<const char*>{"fromTarget", "fromOther", nullptr, "fromTarget"}) {
      if (argument != nullptr) {
        code.pushString(argument).op(Op::kGetVariable).pushInteger(1).pushString("g").op(Op::kCallFunction);
      } else {
        code.callFunction("g", {});
      }
      traceTop(code);
    }
    traced.clear();
    run(code);
    EXPECT_EQ(traceText(), test.expected) << test.what;
  }
}

// An argument count that is no small integer (a text, a double, a
// fraction) is taken as a number, truncated: on a call at the top level
// and on one that a function body's kept instructions run, for functions
// that bind by name and in registers alike.
TEST_F(InterpreterFixture, ACallConvertsAnArgumentCountThatIsNoSmallInteger) {
  const std::vector<Item> counts = {Item::string("2"), Item::number(2.0), Item::number(2.75), Item::floatNumber(2.5f)};
  BytecodeAssembler difference;
  difference.pushString("a").op(Op::kGetVariable).pushString("b").op(Op::kGetVariable).op(Op::kSubtract);
  difference.op(Op::kReturn);
  BytecodeAssembler registerDifference;
  registerDifference.push({Item::reg(1), Item::reg(2)}).op(Op::kSubtract).op(Op::kReturn);
  BytecodeAssembler code;
  code.defineFunction("byName", {"a", "b"}, difference);
  code.defineFunction2("inRegisters", 3, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper,
                       {{1, "a"}, {2, "b"}}, registerDifference);
  std::string expected;
  for (const char* callee : {"byName", "inRegisters"}) {
    for (const Item& count : counts) {
      // Argument 0 (a) is the value pushed last.
      code.push({Item::integer(5), Item::integer(7), count, Item::string(callee)}).op(Op::kCallFunction);
      traceTop(code);
      BytecodeAssembler caller;
      caller.push({Item::integer(5), Item::integer(7), count, Item::string(callee)}).op(Op::kCallFunction);
      caller.op(Op::kReturn);
      code.defineFunction("caller", {}, caller);
      for (int call = 0; call < 3; ++call) {
        code.callFunction("caller", {});
        traceTop(code);
      }
      expected += expected.empty() ? "2|2|2|2" : "|2|2|2|2";
    }
  }
  run(code);
  EXPECT_EQ(traceText(), expected);
  EXPECT_EQ(state->frameCount(), 0);
  EXPECT_EQ(state->valueStack().top(), 0);
}

// function Point(x) { this.x = x; }  Point.prototype.get = function () { return this.x; }
void definePoint(BytecodeAssembler& code) {
  BytecodeAssembler constructor;
  constructor.pushString("this").op(Op::kGetVariable).pushString("x");
  constructor.pushString("x").op(Op::kGetVariable).op(Op::kSetMember);
  // A constructor's own return value is dropped: the new object is the result.
  constructor.pushInteger(123).op(Op::kReturn);
  BytecodeAssembler getter;
  getter.pushString("this").op(Op::kGetVariable).pushString("x").op(Op::kGetMember).op(Op::kReturn);
  code.defineFunction("Point", {"x"}, constructor);
  code.pushString("Point").op(Op::kGetVariable).pushString("prototype").op(Op::kGetMember);
  code.pushString("get").defineFunction("", {}, getter).op(Op::kSetMember);
}

TEST_F(InterpreterFixture, ConstructorsAndPrototypeMethods) {
  BytecodeAssembler code;
  definePoint(code);
  code.pushString("p").push({Item::integer(5), Item::integer(1), Item::string("Point")}).op(Op::kNewObject);
  code.op(Op::kSetVariable);
  code.push({Item::integer(0), Item::string("p")}).op(Op::kGetVariable).pushString("get").op(Op::kCallMethod);
  traceTop(code);
  code.pushString("p").op(Op::kGetVariable).pushString("Point").op(Op::kGetVariable).op(Op::kInstanceOf);
  traceTop(code);
  code.pushString("p").op(Op::kGetVariable).pushString("x").op(Op::kGetMember);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "5|true|5");
}

// A and B, B extends A; B's constructor calls super(v * 2) and B's describe
// calls super.describe().
void defineClasses(BytecodeAssembler& code) {
  BytecodeAssembler constructorA;
  constructorA.pushString("this").op(Op::kGetVariable).pushString("v").pushString("v").op(Op::kGetVariable);
  constructorA.op(Op::kSetMember);
  BytecodeAssembler describeA;
  describeA.pushString("A").pushString("this").op(Op::kGetVariable).pushString("v").op(Op::kGetMember);
  describeA.op(Op::kAdd2).op(Op::kReturn);
  BytecodeAssembler constructorB;
  constructorB.pushString("v").op(Op::kGetVariable).pushInteger(2).op(Op::kMultiply).pushInteger(1);
  constructorB.pushString("super").op(Op::kGetVariable).push({Item::undefined()}).op(Op::kCallMethod).op(Op::kPop);
  BytecodeAssembler describeB;
  describeB.pushString("B").pushInteger(0).pushString("super").op(Op::kGetVariable).pushString("describe");
  describeB.op(Op::kCallMethod).op(Op::kAdd2).op(Op::kReturn);
  code.defineFunction("A", {"v"}, constructorA);
  code.pushString("A").op(Op::kGetVariable).pushString("prototype").op(Op::kGetMember);
  code.pushString("describe").defineFunction("", {}, describeA).op(Op::kSetMember);
  code.defineFunction("B", {"v"}, constructorB);
  code.pushString("B").op(Op::kGetVariable).pushString("A").op(Op::kGetVariable).op(Op::kExtends);
  code.pushString("B").op(Op::kGetVariable).pushString("prototype").op(Op::kGetMember);
  code.pushString("describe").defineFunction("", {}, describeB).op(Op::kSetMember);
}

TEST_F(InterpreterFixture, SuperConstructorAndSuperMethodCalls) {
  BytecodeAssembler code;
  defineClasses(code);
  code.pushString("b").push({Item::integer(5), Item::integer(1), Item::string("B")}).op(Op::kNewObject);
  code.op(Op::kSetVariable);
  code.pushString("b").op(Op::kGetVariable).pushString("v").op(Op::kGetMember);
  traceTop(code);
  code.push({Item::integer(0), Item::string("b")}).op(Op::kGetVariable).pushString("describe").op(Op::kCallMethod);
  traceTop(code);
  for (const char* className : {"A", "B"}) {
    code.pushString("b").op(Op::kGetVariable).pushString(className).op(Op::kGetVariable).op(Op::kInstanceOf);
    traceTop(code);
  }
  run(code);
  EXPECT_EQ(traceText(), "10|BA10|true|true");
}

TEST_F(InterpreterFixture, InstanceOfFollowsDeclaredInterfaces) {
  BytecodeAssembler empty;
  BytecodeAssembler code;
  code.defineFunction("Shape", {}, empty).defineFunction("Drawable", {}, empty).defineFunction("C", {}, empty);
  // C implements Drawable: interfaces, their count, then the class.
  code.pushString("Drawable").op(Op::kGetVariable).pushInteger(1).pushString("C").op(Op::kGetVariable);
  code.op(Op::kDeclareInterfaces);
  code.pushString("c").push({Item::integer(0), Item::string("C")}).op(Op::kNewObject).op(Op::kSetVariable);
  for (const char* className : {"C", "Drawable", "Shape"}) {
    code.pushString("c").op(Op::kGetVariable).pushString(className).op(Op::kGetVariable).op(Op::kInstanceOf);
    traceTop(code);
  }
  // A cast gives the object for an instance and null otherwise.
  code.pushString("Drawable").op(Op::kGetVariable).pushString("c").op(Op::kGetVariable).op(Op::kCastObject);
  code.op(Op::kTypeOf);
  traceTop(code);
  code.pushString("Shape").op(Op::kGetVariable).pushString("c").op(Op::kGetVariable).op(Op::kCastObject);
  traceTop(code);
  // A class without a prototype still consumes its interface values.
  code.pushInteger(77).push({Item::integer(1), Item::integer(1), Item::undefined()}).op(Op::kDeclareInterfaces);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "true|true|false|object|null|77");
}

TEST_F(InterpreterFixture, TypeOfNamesEveryType) {
  BytecodeAssembler empty;
  BytecodeAssembler code;
  code.defineFunction("f", {}, empty);
  code.pushInteger(1).op(Op::kTypeOf);
  traceTop(code);
  code.push({Item::number(1.5)}).op(Op::kTypeOf);
  traceTop(code);
  for (const Item& item : {Item::string("s"), Item::boolean(false), Item::null(), Item::undefined()}) {
    code.push({item}).op(Op::kTypeOf);
    traceTop(code);
  }
  code.push({Item::integer(0)}).op(Op::kInitObject).op(Op::kTypeOf);
  traceTop(code);
  code.pushString("f").op(Op::kGetVariable).op(Op::kTypeOf);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "number|number|string|boolean|null|undefined|object|function");
}

TEST_F(InterpreterFixture, ArraysObjectsAndEnumeration) {
  BytecodeAssembler code;
  // [1, 2, 3]: the first popped value is element 0.
  code.push({Item::integer(3), Item::integer(2), Item::integer(1), Item::integer(3)}).op(Op::kInitArray);
  code.pushString("length").op(Op::kGetMember);
  traceTop(code);
  // { a: 1, b: 2 } enumerated: names come back until the undefined marker.
  code.push({Item::string("a"), Item::integer(1), Item::string("b"), Item::integer(2), Item::integer(2)});
  code.op(Op::kInitObject).op(Op::kEnumerateObject);
  traceTop(code);
  traceTop(code);
  traceTop(code);
  // A negative count pushes undefined and pops nothing else.
  code.pushInteger(55).pushInteger(-1).op(Op::kInitArray);
  traceTop(code);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "3|a|b|undefined|undefined|55");
}

TEST_F(InterpreterFixture, VersionTwoRegistersTakeThisAndArgumentsInFlagOrder) {
  // Flags this-in-register and arguments-in-register, register count 4:
  // register 1 this, register 2 the arguments, the parameter in register 3.
  BytecodeAssembler body;
  body.push({Item::reg(1)}).op(Op::kTypeOf);
  traceTop(body);
  body.push({Item::reg(2)}).pushString("length").op(Op::kGetMember);
  traceTop(body);
  body.pushRegister(3);
  traceTop(body);
  BytecodeAssembler code;
  code.defineFunction2("f", 4, kFunctionThisInRegister | kFunctionArgumentsInRegister, {{3, "p"}}, body);
  code.callFunction("f", {Item::string("first"), Item::string("second")}).op(Op::kPop);
  run(code);
  EXPECT_EQ(traceText(), "object|2|first");
}

TEST_F(InterpreterFixture, ParametersBeyondTheArgumentsAreUndefined) {
  BytecodeAssembler body;
  traceVariable(body, "a");
  traceVariable(body, "b");
  BytecodeAssembler code;
  code.defineFunction("f", {"a", "b"}, body);
  code.callFunction("f", {Item::integer(4)}).op(Op::kPop);
  run(code);
  EXPECT_EQ(traceText(), "4|undefined");
}

// What a call binds follows from the definition's form and flags and from
// the version of the code that defined it: this and super by name or in
// registers, the arguments object by name or in a register, the preloaded
// registers in flag order, and the parameters by name or in registers,
// with and without parameters. Each case's body traces the types of this,
// super and arguments read by name (a frame without its own this entry
// finds the name further along its chain; below version 6 an undefined
// value traces as an empty text), the first parameter p, and registers 1
// to 3 when it has them; the call passes the argument 7 and a text.
TEST_F(InterpreterFixture, ACallBindsWhatItsDefinitionAndVersionAsk) {
  constexpr uint32_t kNone = 0;
  struct Case {
    const char* what;
    bool version2;
    uint32_t flags;
    int registers;  // 0: the body reads no register
    std::vector<std::pair<uint8_t, const char*>> parameters;
    int version;
    const char* trace;
  } cases[] = {
      {"plain, no parameters, version 8", false, kNone, 0, {}, 8, "object|object|object 2|undefined"},
      {"plain, a parameter, version 8", false, kNone, 0, {{0, "p"}}, 8, "object|object|object 2|7"},
      {"plain, a parameter, version 6", false, kNone, 0, {{0, "p"}}, 6, "object|object|object 2|7"},
      {"plain, no parameters, version 5", false, kNone, 0, {}, 5, "object|undefined|object 2|"},
      {"plain, a parameter, version 5", false, kNone, 0, {{0, "p"}}, 5, "object|undefined|object 2|7"},
      {"register form, nothing suppressed", true, kNone, 4, {{0, "p"}}, 8,
       "object|object|object 2|7|undefined|undefined|undefined"},
      {"register form, all suppressed", true, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, 4,
       {{1, "p"}}, 8, "object|undefined|undefined undefined|undefined|number|undefined|undefined"},
      {"register form, all suppressed, version 5", true, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper,
       4, {{1, "p"}}, 5, "undefined|undefined|undefined ||number|undefined|undefined"},
      {"register form, no parameters, all suppressed", true,
       kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, 4, {}, 8,
       "object|undefined|undefined undefined|undefined|undefined|undefined|undefined"},
      {"this, arguments and super in registers", true,
       kFunctionThisInRegister | kFunctionArgumentsInRegister | kFunctionSuperInRegister, 5, {{4, "p"}}, 8,
       "object|undefined|undefined undefined|undefined|object|object|object"},
      {"this, arguments and super in registers, version 5", true,
       kFunctionThisInRegister | kFunctionArgumentsInRegister | kFunctionSuperInRegister, 5, {{4, "p"}}, 5,
       "undefined|undefined|undefined ||object|object|undefined"},
      {"super suppressed, global in a register", true, kFunctionNoSuper | kFunctionGlobalInRegister, 4, {{0, "p"}},
       8, "object|undefined|object 2|7|object|undefined|undefined"},
      {"this suppressed, a parameter by name and one in a register", true, kFunctionNoThis, 4,
       {{0, "p"}, {2, "q"}}, 8, "object|object|object 2|7|undefined|string|undefined"},
  };
  for (const Case& test : cases) {
    traced.clear();
    BytecodeAssembler body;
    for (const char* name : {"this", "super"}) {
      body.pushString(name).op(Op::kGetVariable).op(Op::kTypeOf);
      traceTop(body);
    }
    // typeof arguments, and its length (traced in that order).
    body.pushString("arguments").op(Op::kGetVariable).pushString("length").op(Op::kGetMember);
    body.pushString("arguments").op(Op::kGetVariable).op(Op::kTypeOf);
    body.push({Item::integer(2), Item::string("trace")}).op(Op::kCallFunction).op(Op::kPop);
    body.pushString("p").op(Op::kGetVariable);
    traceTop(body);
    for (int index = 1; index < test.registers && index <= 3; ++index) {
      body.pushRegister(index).op(Op::kTypeOf);
      traceTop(body);
    }
    BytecodeAssembler code;
    std::vector<const char*> names;
    for (const auto& parameter : test.parameters) names.push_back(parameter.second);
    if (test.version2) {
      const auto registers = static_cast<uint8_t>(test.registers);
      const auto flags = static_cast<uint16_t>(test.flags);
      const auto& given = test.parameters;
      if (given.empty()) {
        code.defineFunction2("f", registers, flags, {}, body);
      } else if (given.size() == 1) {
        code.defineFunction2("f", registers, flags, {{given[0].first, given[0].second}}, body);
      } else {
        code.defineFunction2("f", registers, flags, {{given[0].first, given[0].second}, {given[1].first, given[1].second}},
                             body);
      }
    } else {
      code.defineFunction("f", names, body);
    }
    code.callFunction("f", {Item::integer(7), Item::string("text")}).op(Op::kPop);
    run(code, test.version);
    EXPECT_EQ(traceText(), test.trace) << test.what;
  }
  EXPECT_EQ(state->frameCount(), 0);
}

// A function whose defining code had no version runs each call under the
// version of the code that calls it, however it was called before: super
// is there from version 6 on. The calls alternate between versions 5 and
// 8, twice over, so that each finds the function prepared for the other.
TEST_F(InterpreterFixture, AFunctionWithoutADefiningVersionTakesEachCallersVersion) {
  BytecodeAssembler body;
  body.pushString("super").op(Op::kGetVariable).op(Op::kTypeOf).op(Op::kReturn);
  BytecodeAssembler define;
  define.defineFunction("f", {}, body);
  run(define, 0);
  for (int version : {5, 8, 5, 8}) {
    BytecodeAssembler code;
    code.callFunction("f", {});
    traceTop(code);
    run(code, version);
  }
  EXPECT_EQ(traceText(), "undefined|object|undefined|object");
}

// Parameters go into a fresh local object without the general put only
// when no two of them share a name: a later parameter of the same name
// (in any case before version 7) takes the one slot, as a put gives it.
// With the guard off the repeated name gets a second slot and reads find
// the first.
TEST_F(InterpreterFixture, ARepeatedParameterNameHoldsTheLastArgument) {
  struct Case {
    const char* what;
    std::vector<const char*> parameters;
    int version;
    InterpreterState::DisabledGuard guard;
    const char* trace;
  } cases[] = {
      {"distinct", {"a", "b", "c"}, 8, InterpreterState::DisabledGuard::kNone, "1|2|3"},
      {"repeated", {"a", "b", "a"}, 8, InterpreterState::DisabledGuard::kNone, "3|2|3"},
      {"another case, version 8", {"a", "b", "A"}, 8, InterpreterState::DisabledGuard::kNone, "1|2|3"},
      {"another case, version 6", {"a", "b", "A"}, 6, InterpreterState::DisabledGuard::kNone, "3|2|3"},
      {"repeated, guard off", {"a", "b", "a"}, 8, InterpreterState::DisabledGuard::kParameterAppend, "1|2|1"},
  };
  for (const Case& test : cases) {
    traced.clear();
    state->disabledGuard = test.guard;
    BytecodeAssembler body;
    traceVariable(body, "a");
    traceVariable(body, "b");
    traceVariable(body, test.parameters[2]);
    BytecodeAssembler code;
    code.defineFunction("f", test.parameters, body);
    code.callFunction("f", {Item::integer(1), Item::integer(2), Item::integer(3)}).op(Op::kPop);
    run(code, test.version);
    EXPECT_EQ(traceText(), test.trace) << test.what;
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// A call frame kept from one call to the next keeps its local object's
// parameter keys, values let go, and the next call stores only the values
// when it binds the same names in the same order. Each case makes two
// calls through the one kept frame; the second must see exactly its own
// parameters: a missing argument reads undefined (not the last call's), a
// name it does not take reads the global, swapped names read their own
// arguments, and a deleted parameter or a local variable left by the first
// call is gone. With the guard off the names are not compared and the
// swapped case reads the other parameter's argument.
TEST_F(InterpreterFixture, AKeptLocalObjectServesOnlyTheSameParameterNames) {
  using Guard = InterpreterState::DisabledGuard;
  struct Case {
    const char* what;
    const char* second;  // the function of the second call; the first is f(1, 2)
    std::vector<Item> arguments;
    Guard guard;
    const char* trace;
  } cases[] = {
      {"the same function", "f", {Item::integer(3), Item::integer(4)}, Guard::kNone, "1|2|3|4"},
      {"fewer arguments", "f", {Item::integer(3)}, Guard::kNone, "1|2|3|undefined"},
      {"swapped names", "swapped", {Item::integer(3), Item::integer(4)}, Guard::kNone, "1|2|4|3"},
      {"fewer names", "single", {Item::integer(5)}, Guard::kNone, "1|2|5|global"},
      {"a deleted parameter", "deleting", {Item::integer(6), Item::integer(7)}, Guard::kNone,
       "1|2|global|7|1|2"},
      {"a local variable", "local", {Item::integer(8), Item::integer(9)}, Guard::kNone, "1|2|x|8|9|1|2"},
      {"swapped names, guard off", "swapped", {Item::integer(3), Item::integer(4)}, Guard::kKeptParameterKeys,
       "1|2|3|4"},
  };
  for (const Case& test : cases) {
    traced.clear();
    state->disabledGuard = test.guard;
    BytecodeAssembler traceBoth;
    traceVariable(traceBoth, "a");
    traceVariable(traceBoth, "b");
    BytecodeAssembler swappedBody;
    traceVariable(swappedBody, "a");
    traceVariable(swappedBody, "b");
    BytecodeAssembler singleBody;
    traceVariable(singleBody, "a");
    traceVariable(singleBody, "b");
    // delete a, then the names; the next call of f finds neither slot left.
    BytecodeAssembler deletingBody;
    deletingBody.pushString("a").op(Op::kDeleteVariable).op(Op::kPop);
    traceVariable(deletingBody, "a");
    traceVariable(deletingBody, "b");
    // var x = "x" beside the parameters.
    BytecodeAssembler localBody;
    localBody.pushString("x").pushString("x").op(Op::kDefineLocal);
    traceVariable(localBody, "x");
    traceVariable(localBody, "a");
    traceVariable(localBody, "b");
    BytecodeAssembler code;
    code.pushString("a").pushString("global").op(Op::kSetVariable);
    code.pushString("b").pushString("global").op(Op::kSetVariable);
    code.defineFunction("f", {"a", "b"}, traceBoth);
    code.defineFunction("swapped", {"b", "a"}, swappedBody);
    code.defineFunction("single", {"a"}, singleBody);
    code.defineFunction("deleting", {"a", "b"}, deletingBody);
    code.defineFunction("local", {"a", "b"}, localBody);
    code.callFunction("f", {Item::integer(1), Item::integer(2)}).op(Op::kPop);
    code.callFunction(test.second, test.arguments).op(Op::kPop);
    if (std::string(test.second) == "deleting" || std::string(test.second) == "local") {
      code.callFunction("f", {Item::integer(1), Item::integer(2)}).op(Op::kPop);
    }
    run(code);
    EXPECT_EQ(traceText(), test.trace) << test.what;
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// The register form keeps by name only its parameters without a register:
// a kept local object serves its next call when it holds exactly those
// keys, in order. Each case makes two calls through the one kept frame,
// the first of f(a, b) by name; the second must see exactly its own
// parameters, the ones in registers too, while a name it keeps in a
// register reads the global.
TEST_F(InterpreterFixture, AKeptLocalObjectServesTheRegisterFormByTheNamesItKeeps) {
  struct Case {
    const char* what;
    const char* second;
    const char* trace;
  } cases[] = {
      {"the same function twice", "mixed", "1|2|global|3|4|global"},
      {"after the plain form", "plainThenMixed", "1|2|3|4|global"},
      {"two names kept", "bothNamed", "1|2|3|4|5"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    // Register 1 holds the parameter a, b is kept by name; a reads the global.
    BytecodeAssembler mixedBody;
    mixedBody.push({Item::reg(1)});
    traceTop(mixedBody);
    traceVariable(mixedBody, "b");
    traceVariable(mixedBody, "a");
    BytecodeAssembler plainBody;
    traceVariable(plainBody, "a");
    traceVariable(plainBody, "b");
    // Register 1 holds the parameter r; a and b are kept by name.
    BytecodeAssembler bothBody;
    traceVariable(bothBody, "a");
    traceVariable(bothBody, "b");
    bothBody.push({Item::reg(1)});
    traceTop(bothBody);
    BytecodeAssembler code;
    code.pushString("a").pushString("global").op(Op::kSetVariable);
    code.defineFunction2("mixed", 2, 0, {{1, "a"}, {0, "b"}}, mixedBody);
    code.defineFunction("f", {"a", "b"}, plainBody);
    code.defineFunction2("both", 2, 0, {{0, "a"}, {0, "b"}, {1, "r"}}, bothBody);
    const std::string second = test.second;
    if (second == "mixed") {
      code.callFunction("mixed", {Item::integer(1), Item::integer(2)}).op(Op::kPop);
      code.callFunction("mixed", {Item::integer(3), Item::integer(4)}).op(Op::kPop);
    } else if (second == "plainThenMixed") {
      code.callFunction("f", {Item::integer(1), Item::integer(2)}).op(Op::kPop);
      code.callFunction("mixed", {Item::integer(3), Item::integer(4)}).op(Op::kPop);
    } else {
      code.callFunction("f", {Item::integer(1), Item::integer(2)}).op(Op::kPop);
      code.callFunction("both", {Item::integer(3), Item::integer(4), Item::integer(5)}).op(Op::kPop);
    }
    run(code);
    EXPECT_EQ(traceText(), test.trace);
  }
}

// A call whose kept local object holds its parameters' keys binds their
// values alone when its function keeps every parameter by name and
// preloads no register. Each case makes two calls through the one kept
// frame, the first f(1, 2); the second must see its own parameters, its
// arguments object, its this and the registers it fills. With the guard
// off the short binding also serves a function that keeps a parameter in a
// register or preloads this, and those registers stay undefined.
TEST_F(InterpreterFixture, AKeptLocalObjectsShortBindingServesOnlyNamedParameters) {
  using Guard = InterpreterState::DisabledGuard;
  struct Case {
    const char* what;
    const char* second;
    Guard guard;
    const char* trace;
  } cases[] = {
      {"the same names", "g", Guard::kNone, "1|2|3|4|3|object"},
      {"a parameter in a register", "mixed", Guard::kNone, "1|2|3|4|5"},
      {"this in a register", "preloading", Guard::kNone, "1|2|3|4|object"},
      {"the same names, guard off", "g", Guard::kKeptNamesBindingShape, "1|2|3|4|3|object"},
      {"a parameter in a register, guard off", "mixed", Guard::kKeptNamesBindingShape, "1|2|3|4|undefined"},
      {"this in a register, guard off", "preloading", Guard::kKeptNamesBindingShape, "1|2|3|4|undefined"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    state->disabledGuard = test.guard;
    BytecodeAssembler plainBody;
    traceVariable(plainBody, "a");
    traceVariable(plainBody, "b");
    // The same names, then the arguments' count and this, which a lookup
    // gives the local object (so f does not read them: its keys would not
    // be kept).
    BytecodeAssembler namesBody;
    traceVariable(namesBody, "a");
    traceVariable(namesBody, "b");
    namesBody.pushString("arguments").op(Op::kGetVariable).pushString("length").op(Op::kGetMember);
    traceTop(namesBody);
    namesBody.pushString("this").op(Op::kGetVariable).op(Op::kTypeOf);
    traceTop(namesBody);
    // a and b by name, r in register 2.
    BytecodeAssembler mixedBody;
    traceVariable(mixedBody, "a");
    traceVariable(mixedBody, "b");
    mixedBody.push({Item::reg(2)});
    traceTop(mixedBody);
    // a and b by name, this in register 1.
    BytecodeAssembler preloadingBody;
    traceVariable(preloadingBody, "a");
    traceVariable(preloadingBody, "b");
    preloadingBody.push({Item::reg(1)}).op(Op::kTypeOf);
    traceTop(preloadingBody);
    BytecodeAssembler code;
    code.defineFunction("f", {"a", "b"}, plainBody);
    code.defineFunction("g", {"a", "b"}, namesBody);
    code.defineFunction2("mixed", 3, 0, {{0, "a"}, {0, "b"}, {2, "r"}}, mixedBody);
    code.defineFunction2("preloading", 2, kFunctionThisInRegister, {{0, "a"}, {0, "b"}}, preloadingBody);
    code.callFunction("f", {Item::integer(1), Item::integer(2)}).op(Op::kPop);
    code.callFunction(test.second, {Item::integer(3), Item::integer(4), Item::integer(5)}).op(Op::kPop);
    run(code);
    EXPECT_EQ(traceText(), test.trace);
  }
  state->disabledGuard = Guard::kNone;
}

// Calls keep up to eight arguments in place and allocate room for more; both
// sides of that line must deliver every argument in order.
TEST_F(InterpreterFixture, ArgumentsOnBothSidesOfTheInlineLimitArriveInOrder) {
  for (int count : {1, 8, 9, 12}) {
    SCOPED_TRACE(count);
    traced.clear();
    std::vector<Item> arguments;
    std::vector<std::string> names;
    std::string expected;
    for (int index = 0; index < count; ++index) {
      arguments.push_back(Item::integer(index + 1));
      names.push_back("p" + std::to_string(index));
      expected += (index > 0 ? " " : "") + std::to_string(index + 1);
    }
    std::vector<const char*> parameters;
    for (const std::string& name : names) parameters.push_back(name.c_str());
    // last(p0, ..., pn) returns its last parameter.
    BytecodeAssembler body;
    body.pushString(names.back().c_str()).op(Op::kGetVariable).op(Op::kReturn);
    BytecodeAssembler code;
    code.defineFunction("last", parameters, body);
    code.callFunction("trace", arguments).op(Op::kPop);
    code.callFunction("last", arguments);
    traceTop(code);
    run(code);
    EXPECT_EQ(traceText(), expected + "|" + std::to_string(count));
    EXPECT_EQ(state->valueStack().top(), 0);
  }
}

// The arguments name of a plain function reads an arguments object made on
// first use: the arguments in order, the callee and the caller; a store
// under the name replaces it for the rest of the call.
TEST_F(InterpreterFixture, ArgumentsObjectIsMadeWhenReadAndReplacedWhenWritten) {
  BytecodeAssembler counted;
  counted.pushString("arguments").op(Op::kGetVariable).pushString("length").op(Op::kGetMember);
  counted.pushString(":").op(Op::kAdd2);
  counted.pushString("arguments").op(Op::kGetVariable).pushInteger(1).op(Op::kGetMember).op(Op::kAdd2);
  counted.op(Op::kReturn);
  BytecodeAssembler callee;
  callee.pushString("arguments").op(Op::kGetVariable).pushString("callee").op(Op::kGetMember);
  callee.pushString("who").op(Op::kGetVariable).op(Op::kStrictEquals);
  callee.pushString("arguments").op(Op::kGetVariable).pushString("caller").op(Op::kGetMember).op(Op::kTypeOf);
  callee.op(Op::kAdd2).op(Op::kReturn);
  BytecodeAssembler replaced;
  replaced.pushString("arguments").pushInteger(7).op(Op::kSetVariable);
  replaced.pushString("arguments").op(Op::kGetVariable).op(Op::kReturn);
  BytecodeAssembler code;
  code.defineFunction("counted", {"a", "b"}, counted);
  code.defineFunction("who", {}, callee);
  code.defineFunction("replaced", {}, replaced);
  code.callFunction("counted", {Item::integer(3), Item::integer(4), Item::integer(5)});
  traceTop(code);
  code.callFunction("who", {});
  traceTop(code);
  code.callFunction("replaced", {Item::integer(1)});
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "3:4|truenull|7");
  EXPECT_EQ(state->valueStack().top(), 0);
}

// The arguments accessor is installed on first use of the name, so what a
// function does to the name before that must come out as if it had been
// there from the start: a parameter or a local of that name replaces the
// object, and below version 7 any case of the name reaches it. With the
// guard off the parameter's binding skips that first use, and the body
// reads the arguments object in place of the parameter.
TEST_F(InterpreterFixture, ArgumentsNameBehavesAsIfTheAccessorWereThereFromTheStart) {
  using Guard = InterpreterState::DisabledGuard;
  struct Case {
    const char* what;
    int version;
    const char* expected;
    Guard guard;
  } cases[] = {{"parameter", 8, "9", Guard::kNone},
               {"local", 8, "5", Guard::kNone},
               {"other case", 6, "2", Guard::kNone},
               {"other case", 7, "undefined", Guard::kNone},
               {"parameter", 8, "9,8", Guard::kParameterLookupPreparation}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    state->disabledGuard = test.guard;
    BytecodeAssembler body;
    BytecodeAssembler code;
    if (std::string(test.what) == "parameter") {
      body.pushString("arguments").op(Op::kGetVariable).op(Op::kReturn);
      code.defineFunction("f", {"arguments"}, body);
      code.callFunction("f", {Item::integer(9), Item::integer(8)});
    } else if (std::string(test.what) == "local") {
      body.pushString("arguments").pushInteger(5).op(Op::kDefineLocal);
      body.pushString("arguments").op(Op::kGetVariable).op(Op::kReturn);
      code.defineFunction("f", {}, body);
      code.callFunction("f", {Item::integer(1)});
    } else {
      body.pushString("ARGUMENTS").op(Op::kGetVariable).pushString("length").op(Op::kGetMember).op(Op::kReturn);
      code.defineFunction("f", {}, body);
      code.callFunction("f", {Item::integer(1), Item::integer(2)});
    }
    traceTop(code);
    run(code, test.version);
    EXPECT_EQ(traceText(), test.expected);
    EXPECT_EQ(state->pendingArgumentsFrames, 0);
  }
  state->disabledGuard = Guard::kNone;
}

}  // namespace

namespace {

// Enumerating an object of thousands of properties whose prototype shares
// half its names pushes every name once (names compare by the version's
// case rule), and takes time in proportion to the names.
TEST_F(InterpreterFixture, EnumerationOfManyPropertiesPushesEachNameOnce) {
  struct Row {
    int version;
    int32_t expected;
  } rows[] = {{6, 5000 + 100}, {8, 5000 + 100 + 2500}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ScriptObject* prototype = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_TRUE(object != nullptr && prototype != nullptr);
    char name[32];
    for (int32_t index = 0; index < 5000; ++index) {
      std::snprintf(name, sizeof name, "p%d", index);
      ASSERT_NE(object->put(player->intern(name), ScriptValue::smallInteger(index), 0), nullptr);
    }
    // The same names in another case: the same names below version 7 only.
    for (int32_t index = 0; index < 2500; ++index) {
      std::snprintf(name, sizeof name, "P%d", index);
      ASSERT_NE(prototype->put(player->intern(name), ScriptValue::smallInteger(index), 0), nullptr);
    }
    for (int32_t index = 0; index < 100; ++index) {
      std::snprintf(name, sizeof name, "q%d", index);
      ASSERT_NE(prototype->put(player->intern(name), ScriptValue::smallInteger(index), 0), nullptr);
    }
    ASSERT_TRUE(object->setPrototypeLink(objectValue(prototype), 0));
    ASSERT_NE(target->put(player->intern("many"), objectValue(object), 0), nullptr);
    // The names are popped and counted down to the undefined marker.
    BytecodeAssembler code;
    const BytecodeAssembler::Label next = code.newLabel();
    const BytecodeAssembler::Label done = code.newLabel();
    code.pushString("many").op(Op::kEnumerateVariable);
    code.pushInteger(0).storeRegister(0).op(Op::kPop);
    code.bind(next).op(Op::kPushDuplicate).push({Item::undefined()}).op(Op::kEquals2).branchIfTrue(done);
    code.op(Op::kPop).pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(next);
    code.bind(done).op(Op::kPop).pushRegister(0);
    traceTop(code);
    traced.clear();
    run(code, row.version);
    EXPECT_EQ(traceText(), std::to_string(row.expected));
  }
}

// A call frame is used again once its call ended. A call that returned
// leaves the body record queued, where it stays; a body that ran to its
// end took the record off, and the next call puts it back. With the guard
// off the queue is kept as it is and the second call runs nothing.
TEST_F(InterpreterFixture, AReusedCallFrameRunsItsBodyAfterABodyThatRanToItsEnd) {
  struct Case {
    const char* what;
    bool returns;
    InterpreterState::DisabledGuard guard;
    const char* trace;
  } cases[] = {
      {"body returns", true, InterpreterState::DisabledGuard::kNone, "ran|ran|ran"},
      {"body runs to its end", false, InterpreterState::DisabledGuard::kNone, "ran|ran|ran"},
      {"body runs to its end, guard off", false, InterpreterState::DisabledGuard::kReusedFrameRecord, "ran"},
  };
  for (const Case& test : cases) {
    traced.clear();
    state->disabledGuard = test.guard;
    BytecodeAssembler body;
    traceTop(body.pushString("ran"));
    if (test.returns) body.pushInteger(0).op(Op::kReturn);
    BytecodeAssembler code;
    code.defineFunction("f", {}, body);
    for (int call = 0; call < 3; ++call) code.callFunction("f", {}).op(Op::kPop);
    run(code);
    EXPECT_EQ(traceText(), test.trace) << test.what;
    EXPECT_EQ(state->valueStack().top(), 0) << test.what;
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

}  // namespace

// The this of a call is a value like any other: an object that the running
// security context may not reach is undefined there, and only an object it
// may reach (of no clip) keeps the plain object word. Each case calls the
// same function with the same this object, once under the object's own
// context and once under another owner's, twice over so that the second
// call of each goes through the frame kept from the first. With the guard
// off the refused object shows as an object.
TEST(CallThisValue, IsUndefinedWhereTheRunningContextIsRefusedTheObject) {
  TestSecurityContexts contexts;  // released after the player below
  SecurityContext* own = contexts.make(8, OtherOwners::kRefused);
  SecurityContext* other = contexts.make(8, OtherOwners::kRefused);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  struct Case {
    const char* what;
    InterpreterState::DisabledGuard guard;
    const char* types;
  } cases[] = {
      {"guarded", InterpreterState::DisabledGuard::kNone, "object object undefined undefined"},
      {"guard off", InterpreterState::DisabledGuard::kObjectTagTest, "object object object object"},
  };
  for (const Case& test : cases) {
    Player* player = Player::create(8);
    ASSERT_NE(player, nullptr);
    InterpreterState* state = InterpreterState::create(*player);
    ASSERT_NE(state, nullptr);
    state->disabledGuard = test.guard;
    ScriptValue function;
    GcRoot root;
    root.setRange(&function, sizeof function);
    ScriptObject* self = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(self, nullptr);
    self->setSecurityContext(own);
    self->addReference();
    // function (this in register 1) { return typeof this; }
    BytecodeAssembler body;
    body.pushRegister(1).op(Op::kTypeOf).op(Op::kReturn);
    BytecodeAssembler code;
    code.defineFunction2("", 2, kFunctionThisInRegister | kFunctionNoArguments | kFunctionNoSuper, {}, body);
    const std::vector<uint8_t> bytes = code.finish();
    auto* record = new (player->collector()) ActionRecord();
    record->setCode(bytes.data(), static_cast<int32_t>(bytes.size()), -1);
    ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
    // The definition runs as a timeline action and leaves the function on the stack.
    state->noTimeLimit = true;
    ActionInterpreter::run(*state, NestedRun::kAllowed);
    ASSERT_GT(state->valueStack().top(), 0);
    function.assign(state->pop());
    ASSERT_TRUE(function.isObject());
    std::string types;
    for (SecurityContext* running : {own, own, other, other}) {
      SecurityScope scope(player, running);
      CallRequest request;
      request.function = function;
      request.object = self;
      const int32_t base = state->valueStack().top();
      ActionInterpreter::callAndRun(*state, request);
      ASSERT_EQ(state->valueStack().top(), base + 1);
      char* text = player->valueToCString(state->pop());
      if (!types.empty()) types += ' ';
      types += text;
      freeMemory(text);
    }
    EXPECT_EQ(types, test.types) << test.what;
    self->release();
    function.clear();
    root.unregister();
    delete state;
    delete player;
  }
}
