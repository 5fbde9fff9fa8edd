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
#include "tests/support/TestSecurityContexts.h"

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

struct Case;

class SlotFormViewsFixture : public InterpreterFixture {
 public:
  // Runs every case in each mode and compares the traces.
  void runCases(const std::vector<Case>& cases);
  // Queues code for a target object of its own, made for it.
  void queueForOtherTarget(const std::vector<uint8_t>& code, int version) {
    ScriptObject* other = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(other, nullptr);
    held[1].assignObject(other);
    (void)other->put(player->intern("t"), player->intern("other t"), 0);
    (void)other->put(player->intern("u"), player->intern("other u"), 0);
    codes.push_back(code);
    auto* record = new (player->collector()) ActionRecord();
    record->setCode(codes.back().data(), static_cast<int32_t>(codes.back().size()), -1);
    record->setTargetObject(other);
    record->setVersion(version);
    ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
  }
  void SetUp() override {
    InterpreterFixture::SetUp();
    ScriptObject* global = state->globalObject();
    ASSERT_NE(player->defineNativeMethod(*global, "peek", &SlotFormViewsFixture::peekHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "peekOwed", &SlotFormViewsFixture::peekOwedHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "poke", &SlotFormViewsFixture::pokeHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "keys", &SlotFormViewsFixture::keysHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "getter", &SlotFormViewsFixture::getterHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "share", &SlotFormViewsFixture::shareHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "startCycle", &SlotFormViewsFixture::startCycleHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "finishCycle", &SlotFormViewsFixture::finishCycleHook, 0), nullptr);
  }
  // startCycle(): a collection cycle starts and marks a little, and stays
  // under way while the script goes on; finishCycle() ends it.
  static void startCycleHook(NativeCall& call) {
    Collector& collector = call.player->collector();
    if (!collector.isCollecting()) (void)collector.step(0);
    (void)collector.step(8);
  }
  static void finishCycleHook(NativeCall& call) { call.player->collector().collect(); }
  // share(name, value): the global object takes the value under name.
  static void shareHook(NativeCall& call) {
    if (call.argumentCount < 2) return;
    (void)current()->state->globalObject()->put(call.player->toAtom(call.arguments[0]), call.arguments[1], 0);
  }

  // peek(name, ...): for every function frame on the list, top first, the
  // value a lookup of each name by the frame's own chain finds; frames are
  // parted by spaces, names by commas.
  static void peekHook(NativeCall& call) {
    // Called with no names (as a getter is): a and b.
    ScriptValue names[2] = {call.player->intern("a"), call.player->intern("b")};
    if (call.argumentCount > 0) {
      peekNames(call, call.arguments, call.argumentCount);
    } else {
      peekNames(call, names, 2);
    }
  }
  // The same for this, super and arguments, whatever it is passed.
  static void peekOwedHook(NativeCall& call) {
    ScriptValue names[3] = {call.player->intern("this"), call.player->intern("super"),
                            call.player->intern("arguments")};
    peekNames(call, names, 3);
  }
  static void peekNames(NativeCall& call, const ScriptValue* given, int32_t count) {
    InterpreterState& state = *current()->state;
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
  // An action queued after code's, run for another target object, which
  // holds t as "other t" and u as "other u".
  BytecodeAssembler otherTarget;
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
  // The last function defined is found on the target under name.
  void alias(const char* name) { m_subjects.back() = name; }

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
  // What every run traces; null where only the match is tested.
  const char* trace;
  // Whether the run with the build guard off traces something else.
  bool guardShows;
  int version = 8;
  // Whether the functions under test take the slot form (their parameter
  // lists allow it).
  bool slotForm = true;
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
  cases.push_back({"a parameter stored, then read by natives from a callee",
                   [](Program& p) {
                     BytecodeAssembler inner;
                     peek(inner, {"a", "b"});
                     p.define("inner", {"b"}, inner);
                     BytecodeAssembler body;
                     setVariable(body, "a", Item::string("stored a"));
                     call(body, "inner", {Item::string("inner b")});
                     peek(body, {"a", "b"});
                     traceVariable(body, "a");
                     p.define("f", {"a", "b"}, body);
                     call(p.code, "f", {Item::string("argument a"), Item::string("argument b")});
                   },
                   "peek global a,inner b stored a,argument b|peek stored a,argument b|stored a", true});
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
  cases.push_back({"a script getter and setter that take the slot form themselves",
                   [](Program& p) {
                     // gs(v) { trace(v); peek("v", "a"); return "got" }
                     BytecodeAssembler accessor;
                     traceVariable(accessor, "v");
                     peek(accessor, {"v", "a"});
                     accessor.pushString("got").op(Op::kReturn);
                     p.define("gs", {"v"}, accessor);
                     // f(a, holder) { trace(holder.p); holder.p = a; trace(a) }
                     BytecodeAssembler body;
                     traceMember(body, "holder", "p");
                     getVariable(body, "holder").pushString("p");
                     getVariable(body, "a").op(Op::kSetMember);
                     traceVariable(body, "a");
                     p.define("f", {"a", "holder"}, body);
                     p.code.pushString("o").pushInteger(0).op(Op::kInitObject).op(Op::kSetVariable);
                     p.code.pushString("gs").op(Op::kGetVariable).pushString("p");
                     getVariable(p.code, "o").push({Item::integer(3), Item::string("getter")});
                     p.code.op(Op::kCallFunction).op(Op::kPop);
                     getVariable(p.code, "o").pushString("stored");
                     p.code.push({Item::integer(2), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                   },
                   "undefined|peek undefined,global a undefined,stored|got|stored|peek stored,global a undefined,stored|stored",
                   true});
  cases.push_back({"the arguments array after a parameter is written",
                   [](Program& p) {
                     BytecodeAssembler body;
                     setVariable(body, "a", Item::string("written"));
                     getVariable(body, "arguments").pushInteger(0).op(Op::kGetMember);
                     traceTop(body);
                     getVariable(body, "arguments").pushInteger(1).op(Op::kGetMember);
                     traceTop(body);
                     traceVariable(body, "a");
                     p.define("f", {"a"}, body);
                     call(p.code, "f", {Item::string("first"), Item::string("second")});
                   },
                   "first|second|written", false});
  // A jump into a push's operand runs its bytes as instructions, which the
  // scan of the body never reads as such: here a local definition of a
  // (and a delete of a) followed by a read of a and a return.
  const struct {
    const char* what;
    std::vector<uint8_t> hidden;  // the instructions inside the operand
    std::vector<Item> pushed;      // what they find on the stack
    const char* trace;
  } hiddenCases[] = {
      {"a local definition hidden in an operand",
       {codeByte(Op::kDefineLocal), codeByte(Op::kGetVariable), codeByte(Op::kReturn)},
       {Item::string("a"), Item::string("a"), Item::string("defined a")},
       "defined a"},
      {"a delete hidden in an operand",
       {codeByte(Op::kDeleteVariable), codeByte(Op::kPop), codeByte(Op::kGetVariable), codeByte(Op::kReturn)},
       {Item::string("a"), Item::string("a")},
       "global a"},
  };
  for (const auto& hidden : hiddenCases) {
    const std::vector<uint8_t> bytes = hidden.hidden;
    const std::vector<Item> pushed = hidden.pushed;
    cases.push_back({hidden.what,
                     [bytes, pushed](Program& p) {
                       BytecodeAssembler body;
                       for (const Item& item : pushed) body.push({item});
                       const Label inside = body.newLabel();
                       body.jump(inside);
                       // push "Q<hidden>": the hidden bytes hold no zero.
                       const auto length = static_cast<uint8_t>(2 + bytes.size() + 1);
                       body.bytes({codeByte(Op::kPush), length, 0, codeByte(PushItemType::kString), 'Q'});
                       body.bind(inside);
                       body.bytes(bytes);
                       body.bytes({0});
                       p.define("f", {"a"}, body);
                       p.code.push({Item::string("argument a"), Item::integer(1), Item::string("f")});
                       p.code.op(Op::kCallFunction);
                       traceTop(p.code);
                     },
                     hidden.trace, false});
  }
  cases.push_back({"a native getter looking up this, super and arguments from frames that owe them",
                   [](Program& p) {
                     // inner(c, holder) { trace(holder.p); trace(typeof this) }, from f(a, holder).
                     BytecodeAssembler inner;
                     traceMember(inner, "holder", "p");
                     traceTypeOf(inner, "this");
                     traceMember(inner, "holder", "p");
                     p.define("inner", {"c", "holder"}, inner);
                     BytecodeAssembler body;
                     getVariable(body, "holder").pushString("inner c");
                     body.push({Item::integer(2), Item::string("inner")}).op(Op::kCallFunction).op(Op::kPop);
                     traceMember(body, "holder", "p");
                     p.define("f", {"a", "holder"}, body);
                     p.code.pushString("o").pushInteger(0).op(Op::kInitObject).op(Op::kSetVariable);
                     p.code.pushString("peekOwed").op(Op::kGetVariable).pushString("p");
                     getVariable(p.code, "o").push({Item::integer(3), Item::string("getter")});
                     p.code.op(Op::kCallFunction).op(Op::kPop);
                     getVariable(p.code, "o").pushString("f a");
                     p.code.push({Item::integer(2), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                   },
                   // A frame below the top is given no owed entry: the lookup there goes on
                   // past its object, as the full binding's does.
                   "peek object,object,object object,undefined,object|undefined|object|"
                   "peek object,object,object object,undefined,object|undefined|peek object,object,object|undefined",
                   false});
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

// f(parameters...) { trace each parameter by name; trace(arguments.length);
// trace(g); trace(t) }, called with the arguments.
Case parameterCase(const char* what, std::vector<const char*> parameters, std::vector<Item> arguments,
                   const char* trace, bool slotForm) {
  return {what,
          [parameters, arguments](Program& p) {
            BytecodeAssembler body;
            for (const char* name : parameters) traceVariable(body, name);
            getVariable(body, "arguments").pushString("length").op(Op::kGetMember);
            traceTop(body);
            traceVariable(body, "g");
            traceVariable(body, "t");
            p.define("f", parameters, body);
            call(p.code, "f", arguments);
          },
          trace, false, 8, slotForm};
}

std::vector<Case> parameterCases() {
  const std::vector<Item> three = {Item::integer(1), Item::integer(2), Item::integer(3)};
  std::vector<Case> cases = {
      parameterCase("a repeated name", {"a", "a"}, three, "2|2|3|global g|target t", false),
      parameterCase("names told apart by case alone", {"A", "a"}, three, "1|2|3|global g|target t", false),
      parameterCase("an empty name", {"", "b"}, three, "undefined|2|3|global g|target t", false),
      parameterCase("a name with a dot", {"a.b", "c"}, three, "undefined|2|3|global g|target t", false),
      parameterCase("a name with a colon", {"a:b"}, three, "undefined|3|global g|target t", false),
      parameterCase("a name with a slash", {"a/b"}, three, "undefined|3|global g|target t", false),
      parameterCase("the function's own name", {"f"}, three, "1|3|global g|target t", true),
      parameterCase("arguments", {"arguments"}, three, "1|undefined|global g|target t", false),
      parameterCase("this", {"this"}, three, "1|3|global g|target t", false),
      parameterCase("a name of the global object", {"g"}, three, "1|3|1|target t", true),
      parameterCase("a name of the target", {"t"}, three, "1|3|global g|1", true),
      parameterCase("names of members every object has", {"toString", "valueOf"}, three,
                    "1|2|3|global g|target t", true),
      parameterCase("undefined and NaN as names", {"undefined", "NaN"}, {Item::string("u"), Item::string("n")},
                    "u|n|2|global g|target t", true),
      parameterCase("a name with a space", {"a b"}, three, "1|3|global g|target t", true),
      parameterCase("more parameters than arguments", {"a", "b", "c", "d", "e"}, {Item::integer(1)},
                    "1|undefined|undefined|undefined|undefined|1|global g|target t", true),
      parameterCase("no arguments", {"a", "b"}, {}, "undefined|undefined|0|global g|target t", true),
  };
  // Argument counts a call takes from the stack: below zero or not a
  // number, none; a fraction, its whole part; past what the stack holds,
  // what it holds (the values the caller pushed before among them).
  const struct {
    const char* what;
    Item count;
    const char* trace;
  } counts[] = {
      {"a count below zero", Item::integer(-1), "undefined|undefined|0|1|2"},
      {"a count that is no number", Item::string("x"), "undefined|undefined|0|1|2"},
      {"a count given as text", Item::string("2"), "1|2|2|below 2|below 1"},
      {"a fractional count", Item::number(2.9), "1|2|2|below 2|below 1"},
      {"a count past the stack", Item::number(1e10), "1|2|4||"},
  };
  for (const auto& count : counts) {
    const Item countItem = count.count;
    cases.push_back({count.what,
                     [countItem](Program& p) {
                       BytecodeAssembler body;
                       traceVariable(body, "a");
                       traceVariable(body, "b");
                       getVariable(body, "arguments").pushString("length").op(Op::kGetMember);
                       traceTop(body);
                       p.define("f", {"a", "b"}, body);
                       p.code.push({Item::string("below 1"), Item::string("below 2"), Item::integer(2),
                                    Item::integer(1), countItem, Item::string("f")});
                       p.code.op(Op::kCallFunction).op(Op::kPop);
                       // What the call left of the caller's values.
                       traceTop(p.code);
                       traceTop(p.code);
                     },
                     count.trace, false});
  }
  return cases;
}

// A long body: a loop of 12,000 passes, each making a text, so that the
// run's collections come in the middle of the call.
void emitAllocatingLoop(BytecodeAssembler& body) {
  const Label top = body.newLabel();
  body.pushInteger(0).storeRegister(0).op(Op::kPop);
  body.bind(top);
  body.push({Item::string("garbage "), Item::reg(0)}).op(Op::kAdd2).op(Op::kPop);
  body.pushRegister(0).op(Op::kIncrement).storeRegister(0);
  body.pushInteger(12000).op(Op::kLess2).branchIfTrue(top);
}

// What the recursion of 70 below traces: the deepest frame's peek sees
// n, and an object as this, from every frame (each looks up this by its own
// chain), then every tenth frame traces n on the way back; then the same
// for 3.
const char* deepRecursionTrace() {
  static const std::string trace = [] {
    std::string text = "peek";
    for (int n = 0; n <= 70; ++n) text += " " + std::to_string(n) + ",object";
    text += "|0|10|20|30|40|50|60|70|peek 0,object 1,object 2,object 3,object|0";
    return text;
  }();
  return trace.c_str();
}

std::vector<Case> callSequenceCases() {
  std::vector<Case> cases;
  cases.push_back({"one kept frame for calls of different functions, in both forms",
                   [](Program& p) {
                     BytecodeAssembler f;
                     traceVariable(f, "a");
                     traceVariable(f, "b");
                     p.define("f", {"a", "b"}, f);
                     // g(b, a) { trace(a); this; trace(b) }: built half-way.
                     BytecodeAssembler g;
                     traceVariable(g, "a");
                     getVariable(g, "this").op(Op::kPop);
                     traceVariable(g, "b");
                     p.define("g", {"b", "a"}, g);
                     // h(a, b) { var x = a; trace(x, b) }: always the full binding.
                     BytecodeAssembler h;
                     h.pushString("x");
                     getVariable(h, "a").op(Op::kDefineLocal);
                     traceVariable(h, "x");
                     traceVariable(h, "b");
                     p.code.defineFunction("h", {"a", "b"}, h);
                     // k(a) { a = a + 1; trace(a); keys through show }
                     BytecodeAssembler k;
                     getVariable(k, "a").pushInteger(1).op(Op::kAdd2);
                     k.pushString("a").op(Op::kSwap).op(Op::kSetVariable);
                     traceVariable(k, "a");
                     p.define("k", {"a"}, k);
                     // m(a, b) and n(a), register forms with every parameter kept by name;
                     // n takes no this, arguments or super.
                     BytecodeAssembler m;
                     traceVariable(m, "a");
                     traceVariable(m, "b");
                     getVariable(m, "arguments").pushString("length").op(Op::kGetMember);
                     traceTop(m);
                     p.define2("m", 0, {"a", "b"}, m);
                     BytecodeAssembler n;
                     traceVariable(n, "a");
                     traceTypeOf(n, "arguments");
                     traceTypeOf(n, "this");
                     p.define2("n", 0x2A, {"a"}, n);
                     call(p.code, "f", {Item::integer(1), Item::integer(2)});
                     call(p.code, "g", {Item::integer(3), Item::integer(4)});
                     call(p.code, "h", {Item::integer(5), Item::integer(6)});
                     call(p.code, "f", {Item::integer(7)});
                     call(p.code, "k", {Item::integer(8)});
                     call(p.code, "m", {Item::integer(9), Item::integer(10)});
                     call(p.code, "n", {Item::integer(11)});
                     call(p.code, "f", {Item::integer(12), Item::integer(13)});
                     call(p.code, "g", {Item::integer(14)});
                     call(p.code, "h", {Item::integer(15)});
                     call(p.code, "m", {Item::integer(16)});
                     call(p.code, "n", {});
                     call(p.code, "k", {});
                     call(p.code, "g", {Item::integer(17), Item::integer(18)});
                   },
                   "1|2|4|3|5|6|7|undefined|9|9|10|2|11|undefined|object|12|13|undefined|14|15|undefined|16|undefined|1|"
                   "undefined|undefined|object|NaN|18|17",
                   false});
  cases.push_back({"collections in the middle of calls whose arguments nothing else holds",
                   [](Program& p) {
                     // f(a, b, c) { loop; trace(a); trace(b.x); c() }
                     BytecodeAssembler f;
                     emitAllocatingLoop(f);
                     traceVariable(f, "a");
                     traceMember(f, "b", "x");
                     call(f, "c", {});
                     traceVariable(f, "a");
                     p.define("f", {"a", "b", "c"}, f);
                     // inner(a) { loop; trace(a) }, called from within f's loop's callee.
                     for (int round = 0; round < 2; ++round) {
                       p.code.pushString("show").op(Op::kGetVariable);
                       p.code.push({Item::string("x"), Item::string("fresh "), Item::integer(round)}).op(Op::kAdd2);
                       p.code.pushInteger(1).op(Op::kInitObject);
                       p.code.push({Item::string("a "), Item::integer(round)}).op(Op::kAdd2);
                       p.code.push({Item::integer(3), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                     }
                   },
                   "a 0|fresh 0|keys a=a 0,b=object,c=function,this=object,super=object|a 0|[object Object]|undefined|"
                   "object|keys a=show's a,b=object,c=function,this=object,super=object,added=by show|show's a|"
                   "a 1|fresh 1|keys a=a 1,b=object,c=function,this=object,super=object|a 1|[object Object]|undefined|"
                   "object|keys a=show's a,b=object,c=function,this=object,super=object,added=by show|show's a",
                   true});
  cases.push_back({"a recursion deeper than the frames kept, every seventh frame built",
                   [](Program& p) {
                     // f(n) { if (n % 7 == 0) this; if (n > 0) f(n - 1) else peek("n", "this");
                     //        if (n % 10 == 0) trace(n) }, called for 70, then for 3.
                     BytecodeAssembler body;
                     const Label notSeventh = body.newLabel();
                     const Label deepest = body.newLabel();
                     const Label after = body.newLabel();
                     const Label end = body.newLabel();
                     getVariable(body, "n").pushInteger(7).op(Op::kModulo).pushInteger(0).op(Op::kEquals2);
                     body.op(Op::kNot).branchIfTrue(notSeventh);
                     getVariable(body, "this").op(Op::kPop);
                     body.bind(notSeventh);
                     getVariable(body, "n").pushInteger(0).op(Op::kGreater).op(Op::kNot).branchIfTrue(deepest);
                     getVariable(body, "n").pushInteger(1).op(Op::kSubtract);
                     body.push({Item::integer(1), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                     body.jump(after);
                     body.bind(deepest);
                     peek(body, {"n", "this"});
                     body.bind(after);
                     getVariable(body, "n").pushInteger(10).op(Op::kModulo).pushInteger(0).op(Op::kEquals2);
                     body.op(Op::kNot).branchIfTrue(end);
                     traceVariable(body, "n");
                     body.bind(end);
                     p.define("f", {"n"}, body);
                     call(p.code, "f", {Item::integer(70)});
                     call(p.code, "f", {Item::integer(3)});
                   },
                   deepRecursionTrace(), true});
  cases.push_back({"a recursion stopped at the depth limit",
                   [](Program& p) {
                     // f(n) { if (n % 100 == 0) trace(n); f(n + 1) } runs until the limit
                     // stops the script.
                     BytecodeAssembler body;
                     const Label skip = body.newLabel();
                     getVariable(body, "n").pushInteger(100).op(Op::kModulo).pushInteger(0).op(Op::kEquals2);
                     body.op(Op::kNot).branchIfTrue(skip);
                     traceVariable(body, "n");
                     body.bind(skip);
                     getVariable(body, "n").pushInteger(1).op(Op::kAdd2);
                     body.push({Item::integer(1), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                     traceVariable(body, "n");
                     p.define("f", {"n"}, body);
                     call(p.code, "f", {Item::integer(0)});
                   },
                   "0|100|200", false});
  cases.push_back({"calls bound and built while a collection cycle is under way",
                   [](Program& p) {
                     // f(a, b) { g(); trace(a); trace(b.x); this; finishCycle(); trace(a); trace(b.x) }
                     BytecodeAssembler f;
                     call(f, "g", {});
                     traceVariable(f, "a");
                     traceMember(f, "b", "x");
                     getVariable(f, "this").op(Op::kPop);
                     call(f, "finishCycle", {});
                     traceVariable(f, "a");
                     traceMember(f, "b", "x");
                     p.define("f", {"a", "b"}, f);
                     // g() { startCycle(); garbage }
                     BytecodeAssembler g;
                     call(g, "startCycle", {});
                     for (int round = 0; round < 20; ++round) g.pushInteger(0).op(Op::kInitObject).op(Op::kPop);
                     p.code.defineFunction("g", {}, g);
                     for (int round = 0; round < 3; ++round) {
                       call(p.code, "startCycle", {});
                       p.code.push({Item::string("x"), Item::string("fresh x "), Item::integer(round)}).op(Op::kAdd2);
                       p.code.pushInteger(1).op(Op::kInitObject);
                       p.code.push({Item::string("fresh a "), Item::integer(round)}).op(Op::kAdd2);
                       p.code.push({Item::integer(2), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
                     }
                   },
                   "fresh a 0|fresh x 0|fresh a 0|fresh x 0|fresh a 1|fresh x 1|fresh a 1|fresh x 1|"
                   "fresh a 2|fresh x 2|fresh a 2|fresh x 2",
                   false});
  // The timeline's chain holds its local object, its target and the global
  // object: with 12 blocks around the definition the saved chain has room
  // for one link more, the local object's; with 13 it has none, and the
  // call takes the full binding, whose local object then stays off the
  // chain (what that gives is the full binding's matter, not written here).
  for (const int depth : {12, 13}) {
    cases.push_back({depth == 12 ? "a function defined inside 12 with blocks" : "a function defined inside 13 with blocks",
                     [depth](Program& p) {
                       BytecodeAssembler f;
                       traceVariable(f, "a");
                       traceVariable(f, "v1");
                       traceVariable(f, depth == 12 ? "v12" : "v13");
                       traceVariable(f, "t");
                       traceVariable(f, "g");
                       std::vector<Label> ends;
                       for (int level = 1; level <= depth; ++level) {
                         const std::string name = "v" + std::to_string(level);
                         p.code.push({Item::string(name.c_str()), Item::integer(level), Item::integer(1)});
                         p.code.op(Op::kInitObject);
                         ends.push_back(p.code.newLabel());
                         p.code.with(ends.back());
                       }
                       // Defined on the innermost object; the target takes it as f.
                       p.define("inner", {"a"}, f);
                       p.alias("f");
                       p.code.pushString("f");
                       getVariable(p.code, "inner").op(Op::kSetVariable);
                       for (auto end = ends.rbegin(); end != ends.rend(); ++end) p.code.bind(*end);
                       call(p.code, "f", {Item::string("a")});
                     },
                     depth == 12 ? "a|undefined|undefined|target t|global g" : nullptr, false});
  }
  cases.push_back({"a call from another target's code",
                   [](Program& p) {
                     BytecodeAssembler f;
                     traceVariable(f, "a");
                     traceVariable(f, "t");
                     traceVariable(f, "u");
                     p.define("f", {"a"}, f);
                     p.code.pushString("f").op(Op::kGetVariable).pushString("shared");
                     p.code.push({Item::integer(2), Item::string("share")}).op(Op::kCallFunction).op(Op::kPop);
                     call(p.code, "f", {Item::string("own")});
                     call(p.otherTarget, "shared", {Item::string("other")});
                   },
                   // The target of the code that calls stands in for the one the chain holds.
                   "own|target t|undefined|other|other t|other u", false});
  cases.push_back({"version 7",
                   [](Program& p) {
                     BytecodeAssembler f;
                     traceVariable(f, "a");
                     traceVariable(f, "A");
                     traceComputed(f, "", "a");
                     p.define("f", {"a"}, f);
                     call(p.code, "f", {Item::string("seven")});
                   },
                   "seven|undefined|seven", true, 7});
  return cases;
}

TEST_F(SlotFormViewsFixture, OddParameterListsAndArgumentCountsMatchTheFullBinding) { runCases(parameterCases()); }

TEST_F(SlotFormViewsFixture, KeptFramesLongCallsAndOtherChainsMatchTheFullBinding) {
  runCases(callSequenceCases());
}

// Contexts that outlive every player a test makes, made once the test
// main has chosen the revision.
TestSecurityContexts& testContexts() {
  static TestSecurityContexts contexts;
  return contexts;
}

// A function defined by code of one security context and called by code
// of another: the call's local object takes the caller's contexts, and
// the body, which runs under its definition's, reads it by the general
// read and its access test, built first in the slot form.
TEST_F(SlotFormViewsFixture, ACallFromAnotherSecurityContextMatchesTheFullBinding) {
  SecurityContext* ownAllowing = testContexts().make(8, OtherOwners::kGranted);
  SecurityContext* otherAllowing = testContexts().make(8, OtherOwners::kGranted);
  SecurityContext* ownRefusing = testContexts().make(8, OtherOwners::kRefused);
  SecurityContext* otherRefusing = testContexts().make(8, OtherOwners::kRefused);
  ASSERT_TRUE(ownAllowing != nullptr && otherAllowing != nullptr && ownRefusing != nullptr && otherRefusing != nullptr);
  const struct {
    const char* what;
    SecurityContext* own;
    SecurityContext* other;
    const char* trace;
  } policies[] = {
      {"access allowed", ownAllowing, otherAllowing, "argument a|argument a|object|argument a|set by b"},
      {"access refused", ownRefusing, otherRefusing, "argument a|argument a|object|argument a"},
  };
  for (const auto& policy : policies) {
    SCOPED_TRACE(policy.what);
    std::string traces[3];
    for (const Mode mode : {Mode::kFullBinding, Mode::kSlotForm, Mode::kSlotFormCollecting}) {
      restart();
      ASSERT_NE(tracingGlobalOf(policy.own), nullptr);
      ASSERT_NE(tracingGlobalOf(policy.other), nullptr);
      Program program(mode);
      BytecodeAssembler body;
      traceVariable(body, "a");
      traceComputed(body, "", "a");
      traceTypeOf(body, "this");
      call(body, "b", {});
      traceVariable(body, "a");
      program.define("f", {"a", "b"}, body);
      target->setSecurityContext(policy.own);
      queueAction(program.code.finish(), 8);
      state->queue(StageQueue::kNormal).front()->setSecurityContext(policy.own);
      if (mode == Mode::kSlotFormCollecting) player->collector().setTortureMode(TortureMode::kOn);
      ActionInterpreter::run(*state, NestedRun::kRefused);
      // The other context's code: its own b, which shows its this, and the
      // call of f, which its target holds.
      ScriptObject* other = player->newScriptObject(ScriptObject::kMinimumCapacity);
      ASSERT_NE(other, nullptr);
      held[1].assignObject(other);
      other->setSecurityContext(policy.other);
      (void)other->put(player->intern("f"), definedFunction("f"), 0);
      BytecodeAssembler show;
      traceMember(show, "this", "a");
      getVariable(show, "this").push({Item::string("a"), Item::string("set by b")}).op(Op::kSetMember);
      BytecodeAssembler code;
      code.defineFunction("show", {}, show);
      code.pushString("show").op(Op::kGetVariable).pushString("argument a");
      code.push({Item::integer(2), Item::string("f")}).op(Op::kCallFunction).op(Op::kPop);
      codes.push_back(code.finish());
      auto* record = new (player->collector()) ActionRecord();
      record->setCode(codes.back().data(), static_cast<int32_t>(codes.back().size()), -1);
      record->setTargetObject(other);
      record->setVersion(8);
      record->setSecurityContext(policy.other);
      ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
      ActionInterpreter::run(*state, NestedRun::kRefused);
      player->collector().setTortureMode(TortureMode::kOff);
      traces[static_cast<int>(mode)] = traceText();
      auto* function = static_cast<ScriptFunction*>(objectOfValue(definedFunction("f")));
      ASSERT_NE(function, nullptr);
      EXPECT_EQ((function->callSteps() & ScriptFunction::kStepSlotLocals) != 0, mode != Mode::kFullBinding);
    }
    EXPECT_EQ(traces[static_cast<int>(Mode::kSlotForm)], traces[static_cast<int>(Mode::kFullBinding)]);
    EXPECT_EQ(traces[static_cast<int>(Mode::kSlotFormCollecting)], traces[static_cast<int>(Mode::kFullBinding)]);
    EXPECT_EQ(traces[static_cast<int>(Mode::kFullBinding)], policy.trace);
  }
}

void SlotFormViewsFixture::runCases(const std::vector<Case>& cases) {
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    std::string traces[4];
    for (const Mode mode : {Mode::kFullBinding, Mode::kSlotForm, Mode::kSlotFormCollecting, Mode::kGuardOff}) {
      restart();
      Program program(mode);
      prelude(program.code);
      test.program(program);
      if (mode == Mode::kSlotFormCollecting) player->collector().setTortureMode(TortureMode::kOn);
      if (mode == Mode::kGuardOff) state->disabledGuard = Guard::kSlotLocalsBuild;
      queueAction(program.code.finish(), test.version);
      if (program.otherTarget.size() > 0) queueForOtherTarget(program.otherTarget.finish(), test.version);
      ActionInterpreter::run(*state, NestedRun::kRefused);
      player->collector().setTortureMode(TortureMode::kOff);
      state->disabledGuard = Guard::kNone;
      traces[static_cast<int>(mode)] = traceText();
      for (const std::string& name : program.subjects()) {
        auto* function = static_cast<ScriptFunction*>(objectOfValue(definedFunction(name.c_str())));
        ASSERT_NE(function, nullptr) << name;
        EXPECT_EQ((function->callSteps() & ScriptFunction::kStepSlotLocals) != 0,
                  test.slotForm && mode != Mode::kFullBinding)
            << name;
      }
    }
    const std::string& reference = traces[static_cast<int>(Mode::kFullBinding)];
    if (test.trace != nullptr) EXPECT_EQ(reference, test.trace);
    EXPECT_EQ(traces[static_cast<int>(Mode::kSlotForm)], reference);
    EXPECT_EQ(traces[static_cast<int>(Mode::kSlotFormCollecting)], reference);
    EXPECT_EQ(traces[static_cast<int>(Mode::kGuardOff)] != reference, test.guardShows)
        << traces[static_cast<int>(Mode::kGuardOff)];
  }
}

TEST_F(SlotFormViewsFixture, EveryViewOfTheLocalObjectMatchesTheFullBinding) { runCases(viewCases()); }

}  // namespace
