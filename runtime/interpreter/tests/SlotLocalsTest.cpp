// Calls by name whose body cannot see its local object keep their
// parameters in the frame and build the object only when something that
// could see it runs: whatever sees it must find what the full binding
// would have given it.
#include "tests/support/InterpreterTestSupport.h"

#include <functional>
#include <string>
#include <vector>

#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/memory/Collector.h"
#include "runtime/text/AtomTable.h"

namespace {

using Op = ActionOpcode;
using Label = BytecodeAssembler::Label;
using Guard = InterpreterState::DisabledGuard;

class SlotLocalsFixture : public InterpreterFixture {
 public:
  void SetUp() override {
    InterpreterFixture::SetUp();
    ScriptObject* global = state->globalObject();
    ASSERT_NE(player->defineNativeMethod(*global, "peek", &SlotLocalsFixture::peekHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "locals", &SlotLocalsFixture::localsHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "form", &SlotLocalsFixture::formHook, 0), nullptr);
  }

  static std::string textOf(ScriptContext& player, ScriptValue value) {
    char* text = player.valueToCString(value);
    std::string out = text;
    freeMemory(text);
    return out;
  }
  // Traces what a lookup of a finds from every function frame on the
  // list, top first, each by its own chain.
  static void peekHook(NativeCall& call) {
    InterpreterState& state = *current()->state;
    const ScriptValue name = call.player->atoms().internBytes("a", 8);
    std::string line;
    for (CallFrame* frame = state.topFrame(); frame != nullptr; frame = frame->next.get()) {
      if (!frame->isFunctionContext()) continue;
      ScriptValue value;
      (void)lookUpVariable(state, frame, nullptr, name, 8, &value, nullptr);
      if (!line.empty()) line += ' ';
      line += textOf(*call.player, value);
    }
    current()->traced.push_back(line);
  }
  // Traces the keys of the top function frame's local object, in order.
  static void localsHook(NativeCall& call) {
    InterpreterState& state = *current()->state;
    CallFrame* frame = state.topFrame();
    while (frame != nullptr && !frame->isFunctionContext()) frame = frame->next.get();
    ScriptObject* local = frame != nullptr ? frame->localObjectIfAny() : nullptr;
    std::string line;
    for (uint32_t index = 0; local != nullptr && index < local->slotCount(); ++index) {
      ScriptString* atom = local->slots()[index].keyAtom();
      if (atom == nullptr) continue;
      if (!line.empty()) line += ',';
      line += textOf(*call.player, ScriptValue::fromPointer(atom, ValueTag::kAtom));
    }
    current()->traced.push_back(line);
  }
  // Traces, for every function frame top first, whether it still keeps its
  // parameters in the slot form.
  static void formHook(NativeCall& call) {
    (void)call;
    std::string line;
    for (CallFrame* frame = current()->state->topFrame(); frame != nullptr; frame = frame->next.get()) {
      if (!frame->isFunctionContext()) continue;
      if (!line.empty()) line += ' ';
      line += frame->hasSlotLocals() ? "slots" : "object";
    }
    current()->traced.push_back(line);
  }
};

// A body that takes the full binding: the same body, then an instruction
// that no call reaches but that keeps the slot form away.
BytecodeAssembler withFullBinding(const BytecodeAssembler& body) {
  BytecodeAssembler full = body;
  full.push({Item::undefined()}).op(Op::kReturn).op(Op::kDefineLocal);
  return full;
}

void callNamed(BytecodeAssembler& code, const char* name, int32_t count) {
  code.push({Item::integer(count), Item::string(name)}).op(Op::kCallFunction).op(Op::kPop);
}

// function h(a, b) { trace(a); trace(b) }, called after every case: a kept
// frame left by any of them binds a later call afresh.
BytecodeAssembler tracingBody() {
  BytecodeAssembler body;
  traceVariable(body, "a");
  traceVariable(body, "b");
  return body;
}

// Every way a body of the slot form can have its local object seen, each
// run once with the slot form and once with the full binding of the same
// body: both must give the trace of the full binding, which writes the
// parameters, the owed this and arguments entries and the keys' order into
// the object. peek() traces a's value from every function frame; locals()
// the keys of the calling frame's object.
TEST_F(SlotLocalsFixture, EveryWayOfSeeingTheLocalObjectFindsWhatTheFullBindingGives) {
  struct Case {
    const char* what;
    std::function<void(BytecodeAssembler&)> body;
    // Pushes the arguments of f and calls it.
    std::function<void(BytecodeAssembler&)> call;
    const char* trace;
  };
  const auto callWith = [](std::vector<Item> arguments) {
    return [arguments](BytecodeAssembler& code) { code.callFunction("f", arguments).op(Op::kPop); };
  };
  const Case cases[] = {
      {"the parameters read", [](BytecodeAssembler& body) { body = tracingBody(); },
       callWith({Item::integer(1), Item::integer(2)}), "1|2|7|8"},
      {"an argument missing", [](BytecodeAssembler& body) { body = tracingBody(); }, callWith({Item::integer(1)}),
       "1|undefined|7|8"},
      {"more arguments than parameters",
       [](BytecodeAssembler& body) {
         body.pushString("arguments").op(Op::kGetVariable).pushString("length").op(Op::kGetMember);
         traceTop(body);
         traceVariable(body, "b");
       },
       callWith({Item::integer(1), Item::integer(2), Item::integer(3)}), "3|2|7|8"},
      {"a parameter written",
       [](BytecodeAssembler& body) {
         body.pushString("a").pushInteger(5).op(Op::kSetVariable);
         traceVariable(body, "a");
         traceVariable(body, "b");
         callNamed(body, "locals", 0);
       },
       callWith({Item::integer(1), Item::integer(2)}), "5|2|a,b|7|8"},
      {"a name no parameter holds",
       [](BytecodeAssembler& body) {
         traceVariable(body, "g");
         traceVariable(body, "a");
       },
       callWith({Item::integer(1), Item::integer(2)}), "global|1|7|8"},
      {"arguments, then this",
       [](BytecodeAssembler& body) {
         body.pushString("arguments").op(Op::kGetVariable).pushInteger(1).op(Op::kGetMember);
         traceTop(body);
         callNamed(body, "locals", 0);
         body.pushString("this").op(Op::kGetVariable).op(Op::kTypeOf);
         traceTop(body);
         callNamed(body, "locals", 0);
         traceVariable(body, "a");
       },
       callWith({Item::integer(1), Item::integer(2)}), "2|a,b,arguments,this,super|object|a,b,arguments,this,super|1|7|8"},
      {"a native that reads the caller's variables",
       [](BytecodeAssembler& body) {
         callNamed(body, "peek", 0);
         callNamed(body, "locals", 0);
       },
       callWith({Item::integer(1), Item::integer(2)}), "1|a,b|7|8"},
      {"script reached through a conversion",
       [](BytecodeAssembler& body) {
         // b - 0 calls b's valueOf, v, which peeks from its own frame and f's.
         body.pushString("b").op(Op::kGetVariable).pushInteger(0).op(Op::kSubtract).op(Op::kPop);
         traceVariable(body, "a");
       },
       [](BytecodeAssembler& code) {
         code.pushString("valueOf").pushString("v").op(Op::kGetVariable).pushInteger(1).op(Op::kInitObject);
         code.pushInteger(1).pushInteger(2).pushString("f").op(Op::kCallFunction).op(Op::kPop);
       },
       "ga 1|1|7|8"},
      {"an exception thrown to the caller",
       [](BytecodeAssembler& body) {
         traceVariable(body, "a");
         body.pushString("b").op(Op::kGetVariable).op(Op::kThrow);
       },
       [](BytecodeAssembler& code) {
         const Label tryEnd = code.newLabel();
         const Label catchEnd = code.newLabel();
         code.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
         code.callFunction("f", {Item::integer(1), Item::string("thrown")}).op(Op::kPop);
         code.jump(catchEnd);
         code.bind(tryEnd);
         traceVariable(code, "e");
         code.bind(catchEnd);
       },
       "1|thrown|7|8"},
      {"deep recursion, one frame built in the middle",
       [](BytecodeAssembler& body) {
         // if (a == 2) this; if (a < 1) { peek(); return } f(a - 1)
         const Label notTwo = body.newLabel();
         const Label recurse = body.newLabel();
         body.pushString("a").op(Op::kGetVariable).pushInteger(2).op(Op::kEquals2).op(Op::kNot);
         body.branchIfTrue(notTwo);
         body.pushString("this").op(Op::kGetVariable).op(Op::kPop);
         body.bind(notTwo);
         body.pushString("a").op(Op::kGetVariable).pushInteger(1).op(Op::kLess2).op(Op::kNot);
         body.branchIfTrue(recurse);
         callNamed(body, "peek", 0);
         body.push({Item::undefined()}).op(Op::kReturn);
         body.bind(recurse);
         body.pushString("a").op(Op::kGetVariable).pushInteger(1).op(Op::kSubtract);
         callNamed(body, "f", 1);
       },
       callWith({Item::integer(4)}), "0 1 2 3 4|7|8"},
      {"the collector running during the call",
       [](BytecodeAssembler& body) {
         // Each concatenation allocates: a collection in torture mode.
         body.pushString("b").op(Op::kGetVariable).pushString("x").op(Op::kStringConcat).op(Op::kPop);
         body.pushString("b").op(Op::kGetVariable).pushString("y").op(Op::kStringConcat).op(Op::kPop);
         traceVariable(body, "a");
       },
       [](BytecodeAssembler& code) {
         // Arguments that nothing but the call holds.
         code.pushString("b").pushString("c").op(Op::kStringConcat);
         code.pushString("a").pushString("d").op(Op::kStringConcat);
         code.pushInteger(2).pushString("f").op(Op::kCallFunction).op(Op::kPop);
       },
       "ad|7|8"},
  };
  for (const Case& test : cases) {
    for (const bool slotForm : {true, false}) {
      SCOPED_TRACE(std::string(test.what) + (slotForm ? ", slot form" : ", full binding"));
      traced.clear();
      BytecodeAssembler body;
      test.body(body);
      BytecodeAssembler valueOf;
      valueOf.push({Item::integer(0), Item::string("peek")}).op(Op::kCallFunction).op(Op::kPop);
      valueOf.pushInteger(0).op(Op::kReturn);
      BytecodeAssembler code;
      code.pushString("g").pushString("global").op(Op::kSetVariable);
      code.pushString("a").pushString("ga").op(Op::kSetVariable);
      code.defineFunction("f", {"a", "b"}, slotForm ? body : withFullBinding(body));
      code.defineFunction("h", {"a", "b"}, tracingBody());
      code.defineFunction("v", {}, valueOf);
      const bool torture = std::string(test.what) == "the collector running during the call";
      if (torture) player->collector().setTortureMode(TortureMode::kOn);
      test.call(code);
      code.callFunction("h", {Item::integer(7), Item::integer(8)}).op(Op::kPop);
      run(code);
      player->collector().setTortureMode(TortureMode::kOff);
      EXPECT_EQ(traceText(), test.trace);
      auto* f = static_cast<ScriptFunction*>(objectOfValue(definedFunction("f")));
      ASSERT_NE(f, nullptr);
      EXPECT_EQ((f->callSteps() & ScriptFunction::kStepSlotLocals) != 0, slotForm);
    }
  }
}

// A native call builds the local object of every frame in the slot form
// first, and a lookup by name from such a frame builds it unless the
// unbuilt object would miss the name. With the guard off neither does, and
// a native peeking at a from each frame of a recursion finds the global a:
// the frames were in the slot form, which the full binding never is.
TEST_F(SlotLocalsFixture, NativesAndLookupsBuildTheLocalObjectsOfFramesInTheSlotForm) {
  struct Case {
    const char* what;
    Guard guard;
    bool slotForm;
    const char* trace;
  } cases[] = {
      {"slot form", Guard::kNone, true, "0 1 2 3|object object object object"},
      {"full binding", Guard::kNone, false, "0 1 2 3|object object object object"},
      {"slot form, guard off", Guard::kSlotLocalsBuild, true, "ga ga ga ga|slots slots slots slots"},
      {"full binding, guard off", Guard::kSlotLocalsBuild, false, "0 1 2 3|object object object object"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    state->disabledGuard = test.guard;
    // function f(a) { if (a < 1) { peek(); form(); return } f(a - 1) }
    BytecodeAssembler body;
    const Label recurse = body.newLabel();
    body.pushString("a").op(Op::kGetVariable).pushInteger(1).op(Op::kLess2).op(Op::kNot).branchIfTrue(recurse);
    callNamed(body, "peek", 0);
    callNamed(body, "form", 0);
    body.push({Item::undefined()}).op(Op::kReturn);
    body.bind(recurse);
    body.pushString("a").op(Op::kGetVariable).pushInteger(1).op(Op::kSubtract);
    callNamed(body, "f", 1);
    BytecodeAssembler code;
    code.pushString("a").pushString("ga").op(Op::kSetVariable);
    code.defineFunction("f", {"a"}, test.slotForm ? body : withFullBinding(body));
    code.callFunction("f", {Item::integer(3)}).op(Op::kPop);
    run(code);
    EXPECT_EQ(traceText(), test.trace);
  }
  state->disabledGuard = Guard::kNone;
}

// A call in the slot form on a kept frame takes the short binding only when
// the frame already holds the function's own chain: a frame that last ran
// another function holds that function's chain, which the call replaces.
// Here f runs once, then outer, whose inner g sees outer's local x, and
// then f again, on a frame that outer's call or g's left. With the guard
// off the short binding keeps whatever chain the frame holds, and f's
// second call finds outer's x where the global one is f's.
TEST_F(SlotLocalsFixture, TheShortBindingOfAKeptFrameTakesTheFunctionsOwnChain) {
  struct Case {
    const char* what;
    Guard guard;
    const char* trace;
  } cases[] = {
      {"guarded", Guard::kNone, "global|closure|global"},
      {"guard off", Guard::kSlotFrameKeptFields, "global|closure|closure"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    traced.clear();
    state->disabledGuard = test.guard;
    // function f(a) { trace(x); return }: a body that returns leaves its
    // frame's chain as it is (one that runs to its end clears it).
    BytecodeAssembler body;
    traceVariable(body, "x");
    body.push({Item::undefined()}).op(Op::kReturn);
    // function outer() { var x = "closure"; function g(a) { trace(x); return } g(1); return }
    BytecodeAssembler inner;
    traceVariable(inner, "x");
    inner.push({Item::undefined()}).op(Op::kReturn);
    BytecodeAssembler outer;
    outer.pushString("x").pushString("closure").op(Op::kDefineLocal);
    outer.defineFunction("g", {"a"}, inner);
    outer.callFunction("g", {Item::integer(1)}).op(Op::kPop);
    outer.push({Item::undefined()}).op(Op::kReturn);
    // function calls() { f(1); outer(); f(2) }: the kept frames keep what
    // their calls left while a frame stays on the list.
    BytecodeAssembler calls;
    calls.callFunction("f", {Item::integer(1)}).op(Op::kPop);
    calls.callFunction("outer", {}).op(Op::kPop);
    calls.callFunction("f", {Item::integer(2)}).op(Op::kPop);
    BytecodeAssembler code;
    code.pushString("x").pushString("global").op(Op::kSetVariable);
    code.defineFunction("f", {"a"}, body);
    code.defineFunction("outer", {}, outer);
    code.defineFunction("calls", {}, calls);
    code.callFunction("calls", {}).op(Op::kPop);
    run(code);
    EXPECT_EQ(traceText(), test.trace);
    auto* f = static_cast<ScriptFunction*>(objectOfValue(definedFunction("f")));
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->callSteps() & ScriptFunction::kStepSlotLocals, 0u);
  }
  state->disabledGuard = Guard::kNone;
}

// Which functions take the slot form: one whose every parameter is kept by
// name, read under the exact comparison of version 7 on, none named with a
// path character, and whose body has nothing that could see the local
// object but reads, stores and call lookups by name.
TEST_F(SlotLocalsFixture, OnlyBodiesThatCannotSeeTheirLocalObjectTakeTheSlotForm) {
  struct Case {
    const char* what;
    std::vector<const char*> parameters;
    std::function<void(BytecodeAssembler&)> body;
    int version;
    bool slotForm;
  };
  const auto reads = [](BytecodeAssembler& body) { traceVariable(body, "a"); };
  const Case cases[] = {
      {"reads, arithmetic and calls", {"a"}, reads, 8, true},
      {"version 7", {"a"}, reads, 7, true},
      {"version 6, names ignoring case", {"a"}, reads, 6, false},
      {"no parameter", {}, reads, 8, false},
      {"a path character in a name", {"a.b"}, reads, 8, false},
      {"a reserved name", {"this"}, reads, 8, false},
      {"a local defined",
       {"a"},
       [](BytecodeAssembler& body) { body.pushString("x").pushInteger(1).op(Op::kDefineLocal); },
       8,
       false},
      {"a function defined",
       {"a"},
       [](BytecodeAssembler& body) {
         BytecodeAssembler inner;
         inner.pushInteger(1).op(Op::kReturn);
         body.defineFunction("inner", {}, inner);
       },
       8,
       false},
      {"a with block",
       {"a"},
       [](BytecodeAssembler& body) {
         const Label end = body.newLabel();
         body.pushString("a").op(Op::kGetVariable).with(end);
         body.bind(end);
       },
       8,
       false},
      {"a delete",
       {"a"},
       [](BytecodeAssembler& body) { body.pushString("a").op(Op::kDeleteVariable).op(Op::kPop); },
       8,
       false},
      {"an enumeration",
       {"a"},
       [](BytecodeAssembler& body) { body.pushString("a").op(Op::kEnumerateVariable); },
       8,
       false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    BytecodeAssembler body;
    test.body(body);
    BytecodeAssembler code;
    code.defineFunction("f", test.parameters, body);
    code.callFunction("f", {Item::integer(1)}).op(Op::kPop);
    run(code, test.version);
    auto* f = static_cast<ScriptFunction*>(objectOfValue(definedFunction("f")));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ((f->callSteps() & ScriptFunction::kStepSlotLocals) != 0, test.slotForm);
  }
}

}  // namespace
