// The slot form of calls by name, looked at from every side a program can
// look from: computed names, paths, stores of names no function declares,
// callees that get the local object as their this, natives that read or
// write the caller's variables, getters and conversions that run script or
// natives, exceptions, recursion, collections in the middle of a call,
// frames kept from one function's call for another's, odd parameter lists
// and odd argument counts. Each program runs on a fresh player with the
// functions under test in the slot form, in the slot form with the
// collector collecting at every safe point, and with the full binding (the
// same bodies, each followed by an instruction no call reaches that keeps
// the slot form away): all three must trace the same lines, which are also
// written down. A run with the build guard off shows which programs need
// the build to see what the full binding gives.
#include "tests/support/InterpreterTestSupport.h"

#include <functional>
#include <string>
#include <vector>

#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/memory/Collector.h"
#include "runtime/text/AtomTable.h"

namespace {

using Op = ActionOpcode;
using Guard = InterpreterState::DisabledGuard;

enum class Mode : uint8_t { kSlotForm, kSlotFormCollecting, kFullBinding, kGuardOff };

std::string textOf(ScriptContext& player, ScriptValue value) {
  char* text = player.valueToCString(value);
  std::string out = text != nullptr ? text : "";
  freeMemory(text);
  return out;
}

// A value's text for the natives below, which must run no script: objects
// show their kind only.
std::string plainTextOf(ScriptContext& player, ScriptValue value) {
  const ScriptValue unwrapped = value.unwrapped();
  if (unwrapped.isObject()) {
    auto* object = static_cast<ScriptObject*>(unwrapped.countedObject());
    return object->isCallable() ? "function" : "object";
  }
  return textOf(player, unwrapped);
}

class SlotFormViewsFixture : public InterpreterFixture {
 public:
  void SetUp() override {
    InterpreterFixture::SetUp();
    ScriptObject* global = state->globalObject();
    ASSERT_NE(player->defineNativeMethod(*global, "peek", &SlotFormViewsFixture::peekHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "poke", &SlotFormViewsFixture::pokeHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "keys", &SlotFormViewsFixture::keysHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "getter", &SlotFormViewsFixture::getterHook, 0), nullptr);
  }

  // peek(name, ...): for every function frame on the list, top first, the
  // value a lookup of each name by the frame's own chain finds; frames are
  // parted by spaces, names by commas.
  static void peekHook(NativeCall& call) {
    InterpreterState& state = *current()->state;
    // Called with no names (as a getter is): a and b.
    ScriptValue names[2] = {call.player->intern("a"), call.player->intern("b")};
    const int32_t count = call.argumentCount > 0 ? call.argumentCount : 2;
    const ScriptValue* given = call.argumentCount > 0 ? call.arguments : names;
    std::string line;
    for (CallFrame* frame = state.topFrame(); frame != nullptr; frame = frame->next.get()) {
      if (!frame->isFunctionContext()) continue;
      if (!line.empty()) line += ' ';
      for (int32_t index = 0; index < count; ++index) {
        const ScriptValue name = call.player->toAtom(given[index]);
        ScriptValue value;
        (void)lookUpVariable(state, frame, nullptr, name, frame->version, &value, nullptr);
        if (index > 0) line += ',';
        line += plainTextOf(*call.player, value);
      }
    }
    current()->traced.push_back("peek " + line);
  }
  // poke(name, value): the store by name a native makes for its caller.
  static void pokeHook(NativeCall& call) {
    if (call.argumentCount < 2) return;
    InterpreterState& state = *current()->state;
    assignVariable(state, state.topFrame(), current()->target, call.player->toAtom(call.arguments[0]), 8,
                   call.arguments[1]);
  }
  // keys(object): its own slots in order, key=value, hidden ones too; an
  // accessor shows as such.
  static void keysHook(NativeCall& call) {
    std::string line;
    const ScriptValue value = call.argumentCount > 0 ? call.arguments[0].unwrapped() : ScriptValue::undefined();
    ScriptObject* object = value.isObject() ? static_cast<ScriptObject*>(value.countedObject()) : nullptr;
    for (uint32_t index = 0; object != nullptr && index < object->slotCount(); ++index) {
      const PropertySlot& slot = object->slots()[index];
      ScriptString* atom = slot.keyAtom();
      if (atom == nullptr) continue;
      if (!line.empty()) line += ',';
      line += textOf(*call.player, ScriptValue::fromPointer(atom, ValueTag::kAtom)) + '=';
      line += slot.hasWatchRecord() ? "accessor" : plainTextOf(*call.player, slot.value());
    }
    current()->traced.push_back("keys " + line);
  }

  // getter(object, name, function): function becomes the getter (and the
  // setter) of object's name.
  static void getterHook(NativeCall& call) {
    if (call.argumentCount < 3 || !call.arguments[0].unwrapped().isObject()) return;
    auto* object = static_cast<ScriptObject*>(call.arguments[0].unwrapped().countedObject());
    (void)object->addGetterSetter(call.player->toAtom(call.arguments[1]), call.arguments[2], call.arguments[2], 0);
  }

  // A fresh player and interpreter state for each run: no frame, object or
  // decoded read kept by one run reaches the next.
  void restart() {
    TearDown();
    traced.clear();
    SetUp();
  }
};

// The program of one case: the functions under test go through define(),
// which gives them the body of the run's mode.
class Program {
 public:
  explicit Program(Mode mode) : m_mode(mode) {}
  BytecodeAssembler code;
  void define(const char* name, const std::vector<const char*>& parameters, const BytecodeAssembler& body) {
    m_subjects.emplace_back(name);
    if (m_mode != Mode::kFullBinding) {
      code.defineFunction(name, parameters, body);
      return;
    }
    BytecodeAssembler full = body;
    full.push({Item::undefined()}).op(Op::kReturn).pushString("unreached").op(Op::kDeleteVariable);
    code.defineFunction(name, parameters, full);
  }
  // A register-form function whose parameters are all kept by name.
  void define2(const char* name, uint16_t flags, const std::vector<const char*>& parameters,
               const BytecodeAssembler& body) {
    m_subjects.emplace_back(name);
    BytecodeAssembler chosen = body;
    if (m_mode == Mode::kFullBinding) {
      chosen.push({Item::undefined()}).op(Op::kReturn).pushString("unreached").op(Op::kDeleteVariable);
    }
    // The assembler takes its parameters as a list it copies.
    switch (parameters.size()) {
      case 1:
        code.defineFunction2(name, 4, flags, {{0, parameters[0]}}, chosen);
        break;
      case 2:
        code.defineFunction2(name, 4, flags, {{0, parameters[0]}, {0, parameters[1]}}, chosen);
        break;
      default:
        code.defineFunction2(name, 4, flags, {}, chosen);
        break;
    }
  }
  const std::vector<std::string>& subjects() const { return m_subjects; }

 private:
  Mode m_mode;
  std::vector<std::string> m_subjects;
};

BytecodeAssembler& getVariable(BytecodeAssembler& code, const char* name) {
  return code.pushString(name).op(Op::kGetVariable);
}
// trace(left + right as a variable name): a name made at run time, a
// string rather than the atom a push gives.
BytecodeAssembler& traceComputed(BytecodeAssembler& code, const char* left, const char* right) {
  code.push({Item::string(left), Item::string(right)}).op(Op::kAdd2).op(Op::kGetVariable);
  return traceTop(code);
}
// trace(typeof variable)
BytecodeAssembler& traceTypeOf(BytecodeAssembler& code, const char* name) {
  getVariable(code, name).op(Op::kTypeOf);
  return traceTop(code);
}
// trace(object.member), the object by name.
BytecodeAssembler& traceMember(BytecodeAssembler& code, const char* object, const char* member) {
  getVariable(code, object).pushString(member).op(Op::kGetMember);
  return traceTop(code);
}
BytecodeAssembler& setVariable(BytecodeAssembler& code, const char* name, Item value) {
  return code.push({Item::string(name), value}).op(Op::kSetVariable);
}
// Calls name by name with the arguments and drops the result.
BytecodeAssembler& call(BytecodeAssembler& code, const char* name, const std::vector<Item>& arguments) {
  return code.callFunction(name, arguments).op(Op::kPop);
}
// Calls object.method (the object by name) and drops the result.
BytecodeAssembler& callMethod(BytecodeAssembler& code, const char* object, const char* method,
                              const std::vector<Item>& arguments) {
  for (auto item = arguments.rbegin(); item != arguments.rend(); ++item) code.push({*item});
  code.pushInteger(static_cast<int32_t>(arguments.size()));
  getVariable(code, object).pushString(method).op(Op::kCallMethod);
  return code.op(Op::kPop);
}
// peek(names...)
BytecodeAssembler& peek(BytecodeAssembler& code, const std::vector<const char*>& names) {
  std::vector<Item> items;
  for (const char* name : names) items.push_back(Item::string(name));
  return call(code, "peek", items);
}
// keys(variable)
BytecodeAssembler& keysOf(BytecodeAssembler& code, const char* name) {
  getVariable(code, name).pushInteger(1).pushString("keys").op(Op::kCallFunction);
  return code.op(Op::kPop);
}
// The body of show(): the local object it is called on, as its this, seen
// from inside: its keys, then reads of its members, then a store into it.
BytecodeAssembler showBody() {
  BytecodeAssembler body;
  keysOf(body, "this");
  traceMember(body, "this", "a");
  traceMember(body, "this", "b");
  getVariable(body, "this").pushString("arguments").op(Op::kGetMember).pushString("length").op(Op::kGetMember);
  traceTop(body);
  getVariable(body, "this").pushString("this").op(Op::kGetMember).op(Op::kTypeOf);
  traceTop(body);
  getVariable(body, "this").push({Item::string("added"), Item::string("by show")}).op(Op::kSetMember);
  getVariable(body, "this").push({Item::string("a"), Item::string("show's a")}).op(Op::kSetMember);
  keysOf(body, "this");
  return body;
}

struct Case {
  const char* what;
  std::function<void(Program&)> program;
  const char* trace;
  // Whether the run with the build guard off traces something else.
  bool guardShows;
  int version = 8;
};

// The program every case starts with: a global a and g, a variable t of
// the target, show() and a counter of runs.
void prelude(BytecodeAssembler& code) {
  setVariable(code, "a", Item::string("global a"));
  setVariable(code, "g", Item::string("global g"));
  setVariable(code, "t", Item::string("target t"));
  code.defineFunction("show", {}, showBody());
}

std::vector<Case> viewCases() {
  std::vector<Case> cases;
  cases.push_back({"names made at run time",
                   [](Program& p) {
                     BytecodeAssembler body;
                     traceComputed(body, "", "a");
                     traceComputed(body, "b", "");
                     traceComputed(body, "", "g");
                     traceComputed(body, "", "t");
                     body.push({Item::string("argu"), Item::string("ments")}).op(Op::kAdd2).op(Op::kGetVariable);
                     body.pushString("length").op(Op::kGetMember);
                     traceTop(body);
                     body.push({Item::string("th"), Item::string("is")}).op(Op::kAdd2).op(Op::kGetVariable);
                     body.op(Op::kTypeOf);
                     traceTop(body);
                     body.push({Item::string("su"), Item::string("per")}).op(Op::kAdd2).op(Op::kGetVariable);
                     body.op(Op::kTypeOf);
                     traceTop(body);
                     traceComputed(body, "", "a");
                     p.define("f", {"a", "b"}, body);
                     call(p.code, "f", {Item::integer(1), Item::integer(2), Item::integer(3)});
                   },
                   "1|2|global g|target t|3|object|object|1", true});
  cases.push_back({"names with path characters",
                   [](Program& p) {
                     BytecodeAssembler body;
                     traceVariable(body, "a.x");
                     traceVariable(body, "b.x");
                     traceVariable(body, "this.t");
                     traceVariable(body, "arguments.length");
                     traceVariable(body, "a");
                     p.define("f", {"a", "b"}, body);
                     p.code.push({Item::string("x"), Item::string("a's x"), Item::integer(1)}).op(Op::kInitObject);
                     p.code.push({Item::integer(1), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                   },
                   "a's x|undefined|target t|undefined|[object Object]", false});
  cases.push_back({"stores of names the function does not declare",
                   [](Program& p) {
                     BytecodeAssembler body;
                     setVariable(body, "n", Item::string("new n"));
                     setVariable(body, "g", Item::string("g from f"));
                     setVariable(body, "t", Item::string("t from f"));
                     getVariable(body, "a").pushString("x").op(Op::kSetVariable);
                     traceVariable(body, "n");
                     traceVariable(body, "a");
                     p.define("f", {"a"}, body);
                     call(p.code, "f", {Item::string("a name")});
                     traceVariable(p.code, "n");
                     traceVariable(p.code, "g");
                     traceVariable(p.code, "t");
                     traceVariable(p.code, "a name");
                     traceVariable(p.code, "a");
                   },
                   "new n|a name|new n|g from f|t from f|x|global a", false});
  cases.push_back({"a parameter called by name, with the local object as its this",
                   [](Program& p) {
                     BytecodeAssembler body;
                     setVariable(body, "b", Item::string("b stored"));
                     call(body, "a", {});
                     traceVariable(body, "a");
                     traceVariable(body, "added");
                     p.define("f", {"a", "b", "c"}, body);
                     p.code.push({Item::string("extra"), Item::integer(9), Item::string("two"), Item::string("show")});
                     p.code.op(Op::kGetVariable);
                     p.code.push({Item::integer(4), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                   },
                   "keys a=function,b=b stored,c=9,this=object,super=object|[object Function]|b stored|undefined|object|"
                   "keys a=show's a,b=b stored,c=9,this=object,super=object,added=by show|show's a|by show",
                   false});
  cases.push_back({"natives reading and writing the caller's variables",
                   [](Program& p) {
                     BytecodeAssembler inner;
                     peek(inner, {"a", "b", "c"});
                     call(inner, "poke", {Item::string("c"), Item::string("poked c")});
                     call(inner, "poke", {Item::string("p"), Item::string("poked p")});
                     traceVariable(inner, "c");
                     traceVariable(inner, "p");
                     p.define("inner", {"c"}, inner);
                     BytecodeAssembler outer;
                     call(outer, "inner", {Item::string("c of inner")});
                     peek(outer, {"a", "b", "c", "p"});
                     p.define("outer", {"a", "b"}, outer);
                     call(p.code, "outer", {Item::integer(1), Item::integer(2)});
                   },
                   "peek global a,undefined,c of inner 1,2,undefined|poked c|poked p|peek 1,2,undefined,poked p", true});
  cases.push_back({"a native getter reached by a member read",
                   [](Program& p) {
                     BytecodeAssembler body;
                     traceMember(body, "b", "p");
                     traceVariable(body, "a");
                     p.define("f", {"a", "b"}, body);
                     // o with a getter p that is the peek native itself.
                     p.code.pushString("o").pushInteger(0).op(Op::kInitObject).op(Op::kSetVariable);
                     p.code.pushString("peek").op(Op::kGetVariable).pushString("p");
                     getVariable(p.code, "o").push({Item::integer(3), Item::string("getter")});
                     p.code.op(Op::kCallFunction).op(Op::kPop);
                     getVariable(p.code, "o").pushInteger(1);
                     p.code.push({Item::integer(2), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                   },
                   "peek 1,object|undefined|1", true});
  cases.push_back({"conversions that run script looking back",
                   [](Program& p) {
                     // valueOf() { peek("a", "b"); return inner(5) }
                     BytecodeAssembler valueOf;
                     peek(valueOf, {"a", "b"});
                     valueOf.push({Item::integer(5), Item::integer(1), Item::string("inner")});
                     valueOf.op(Op::kCallFunction).op(Op::kReturn);
                     p.code.defineFunction("valueOf", {}, valueOf);
                     // inner(c) { trace(c); peek("c", "a") ; return c }
                     BytecodeAssembler inner;
                     traceVariable(inner, "c");
                     peek(inner, {"c", "a"});
                     getVariable(inner, "c").op(Op::kReturn);
                     p.define("inner", {"c"}, inner);
                     // f(a, b) { trace(a * 2 + b); trace("s" + a) }
                     BytecodeAssembler body;
                     getVariable(body, "a").pushInteger(2).op(Op::kMultiply);
                     getVariable(body, "b").op(Op::kAdd2);
                     traceTop(body);
                     body.pushString("s");
                     getVariable(body, "a").op(Op::kAdd2);
                     traceTop(body);
                     p.define("f", {"a", "b"}, body);
                     p.code.push({Item::integer(10)});
                     p.code.push({Item::string("valueOf"), Item::string("valueOf")}).op(Op::kGetVariable);
                     p.code.push({Item::integer(1)}).op(Op::kInitObject);
                     p.code.push({Item::integer(2), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                   },
                   "peek global a,undefined object,10|5|peek 5,global a undefined,global a undefined,object|20|"
                   "peek global a,undefined object,10|5|peek 5,global a undefined,global a undefined,object|s5",
                   true});
  cases.push_back({"an exception thrown through two frames and caught by the caller",
                   [](Program& p) {
                     BytecodeAssembler thrower;
                     getVariable(thrower, "b").pushString("!").op(Op::kAdd2).op(Op::kThrow);
                     p.define("thrower", {"b"}, thrower);
                     BytecodeAssembler middle;
                     traceVariable(middle, "a");
                     call(middle, "thrower", {Item::string("thrown")});
                     traceVariable(middle, "a");
                     p.define("middle", {"a"}, middle);
                     const Label tryEnd = p.code.newLabel();
                     const Label catchEnd = p.code.newLabel();
                     p.code.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
                     call(p.code, "middle", {Item::string("first")});
                     p.code.jump(catchEnd);
                     p.code.bind(tryEnd);
                     traceVariable(p.code, "e");
                     p.code.bind(catchEnd);
                     // The frames the throw left are taken again.
                     call(p.code, "middle", {Item::string("second")});
                   },
                   "first|thrown!|second", false});
  cases.push_back({"recursion where the deepest frame builds every shallower one",
                   [](Program& p) {
                     // f(n, s) { if (n > 0) f(n - 1, s) else arguments; trace(n); n = n * 10; peek("n") }
                     BytecodeAssembler body;
                     const Label deepest = body.newLabel();
                     const Label after = body.newLabel();
                     getVariable(body, "n").pushInteger(0).op(Op::kGreater).op(Op::kNot).branchIfTrue(deepest);
                     getVariable(body, "s");
                     getVariable(body, "n").pushInteger(1).op(Op::kSubtract);
                     body.push({Item::integer(2), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                     body.jump(after);
                     body.bind(deepest);
                     getVariable(body, "arguments").op(Op::kPop);
                     body.bind(after);
                     traceVariable(body, "n");
                     getVariable(body, "n").pushInteger(10).op(Op::kMultiply);
                     body.pushString("n").op(Op::kSwap).op(Op::kSetVariable);
                     traceVariable(body, "n");
                     p.define("f", {"n", "s"}, body);
                     call(p.code, "f", {Item::integer(3), Item::string("s")});
                   },
                   "0|0|1|10|2|20|3|30", false});
  cases.push_back({"recursion where a native deep down builds every frame",
                   [](Program& p) {
                     BytecodeAssembler body;
                     const Label deepest = body.newLabel();
                     const Label after = body.newLabel();
                     getVariable(body, "n").pushInteger(0).op(Op::kGreater).op(Op::kNot).branchIfTrue(deepest);
                     getVariable(body, "n").pushInteger(1).op(Op::kSubtract);
                     body.push({Item::integer(1), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                     body.jump(after);
                     body.bind(deepest);
                     peek(body, {"n"});
                     body.bind(after);
                     traceVariable(body, "n");
                     p.define("f", {"n"}, body);
                     call(p.code, "f", {Item::integer(3)});
                   },
                   "peek 0 1 2 3|0|1|2|3", true});
  cases.push_back({"a constructor call and a method call",
                   [](Program& p) {
                     // C(a) { this.x = a; trace(typeof super) }
                     BytecodeAssembler constructor;
                     getVariable(constructor, "this").pushString("x");
                     getVariable(constructor, "a").op(Op::kSetMember);
                     traceTypeOf(constructor, "super");
                     p.define("C", {"a"}, constructor);
                     // m(a) { trace(this.x + a) }
                     BytecodeAssembler method;
                     getVariable(method, "this").pushString("x").op(Op::kGetMember);
                     getVariable(method, "a").op(Op::kAdd2);
                     traceTop(method);
                     p.define("m", {"a"}, method);
                     p.code.pushString("made");
                     p.code.push({Item::string("made"), Item::integer(1), Item::string("C")}).op(Op::kNewObject);
                     p.code.op(Op::kSetVariable);
                     getVariable(p.code, "made").pushString("m");
                     getVariable(p.code, "m").op(Op::kSetMember);
                     callMethod(p.code, "made", "m", {Item::string(" and m")});
                     callMethod(p.code, "made", "m", {Item::string(" again")});
                     traceMember(p.code, "made", "x");
                   },
                   "object|made and m|made again|made", false});
  return cases;
}

TEST_F(SlotFormViewsFixture, EveryViewOfTheLocalObjectMatchesTheFullBinding) {
  for (const Case& test : viewCases()) {
    SCOPED_TRACE(test.what);
    std::string traces[4];
    for (const Mode mode : {Mode::kFullBinding, Mode::kSlotForm, Mode::kSlotFormCollecting, Mode::kGuardOff}) {
      restart();
      Program program(mode);
      prelude(program.code);
      test.program(program);
      if (mode == Mode::kSlotFormCollecting) player->collector().setTortureMode(TortureMode::kOn);
      if (mode == Mode::kGuardOff) state->disabledGuard = Guard::kSlotLocalsBuild;
      run(program.code, test.version);
      player->collector().setTortureMode(TortureMode::kOff);
      state->disabledGuard = Guard::kNone;
      traces[static_cast<int>(mode)] = traceText();
      for (const std::string& name : program.subjects()) {
        auto* function = static_cast<ScriptFunction*>(objectOfValue(definedFunction(name.c_str())));
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ((function->callSteps() & ScriptFunction::kStepSlotLocals) != 0, mode != Mode::kFullBinding)
            << name;
      }
    }
    const std::string& reference = traces[static_cast<int>(Mode::kFullBinding)];
    EXPECT_EQ(reference, test.trace);
    EXPECT_EQ(traces[static_cast<int>(Mode::kSlotForm)], reference);
    EXPECT_EQ(traces[static_cast<int>(Mode::kSlotFormCollecting)], reference);
    EXPECT_EQ(traces[static_cast<int>(Mode::kGuardOff)] != reference, test.guardShows)
        << traces[static_cast<int>(Mode::kGuardOff)];
  }
}

}  // namespace
