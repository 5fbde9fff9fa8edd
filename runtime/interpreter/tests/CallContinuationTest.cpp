// Calls and returns that the loop over a function body's kept decoded
// instructions goes on from, into the callee or back into the caller, with
// everything that can change on the way: the callee (or a getter, a
// setter, a watch or a conversion it runs) sets another constant pool for
// a body that its caller shares, replaces the caller's function or its
// own, or defines functions anew; the running version changes under a
// function that takes its caller's; an exception crosses kept frames; the
// time check, the recursion limit or a purge stops the script; the
// collector runs; and bodies of every length and shape make the calls,
// by name, in registers, as methods and as constructors.
//
// Each program runs on a fresh player without kept tables (the reference),
// with kept tables whose every use is checked in full, with kept tables as
// a player runs them, and so with the collector collecting at each time
// check and at natives of the program. All runs must trace the same lines,
// which are written down where they are short.
#include "tests/support/InterpreterTestSupport.h"
#include "tests/support/TestSecurityContexts.h"

#include <functional>
#include <string>
#include <vector>

#include "runtime/interpreter/KeptDecodeTable.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/memory/Collector.h"

namespace {

using Op = ActionOpcode;
using Guard = InterpreterState::DisabledGuard;

constexpr uint16_t kNoObjects = kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper;

// kNoKeptTables: the inline loop keeps nothing from one run to the next,
// so that every call and return goes through the instruction cycle.
// kKeptChecked: bodies keep their tables, but the step into a callee or
// back into a caller hands the loop none, which then checks the table in
// full before it runs it. kKept and kKeptCollecting: as a player runs.
enum class Mode : uint8_t { kNoKeptTables, kKeptChecked, kKept, kKeptCollecting };
constexpr Mode kModes[] = {Mode::kNoKeptTables, Mode::kKeptChecked, Mode::kKept, Mode::kKeptCollecting};
const char* modeName(Mode mode) {
  switch (mode) {
    case Mode::kNoKeptTables: return "no kept tables";
    case Mode::kKeptChecked: return "kept tables checked in full";
    case Mode::kKept: return "kept tables";
    default: return "kept tables, collecting";
  }
}
// kInlineActionEnd leaves every body without a kept table; any guard set
// keeps the continuation after a call or a return from taking a kept table
// without keptTableOf's full check, and kRegistrationTargetCheck is one
// that nothing here reaches (member registration of the built-in classes).
Guard guardOf(Mode mode) {
  switch (mode) {
    case Mode::kNoKeptTables: return Guard::kInlineActionEnd;
    case Mode::kKeptChecked: return Guard::kRegistrationTargetCheck;
    default: return Guard::kNone;
  }
}

// How a program's functions keep their parameters: by name, in the local
// object or its slots, or in registers 1 to 3 (with no this, arguments or
// super unless the program asks for them); and how their bodies end: with
// a return of undefined after their own code (which the loop over a kept
// body runs as a call step), or at the end of their code (which leaves it
// for the instruction cycle).
enum class Form : uint8_t { kByName, kRegisters, kByNameToTheEnd };
constexpr Form kForms[] = {Form::kByName, Form::kRegisters, Form::kByNameToTheEnd};
const char* formName(Form form) {
  switch (form) {
    case Form::kByName: return "by name";
    case Form::kRegisters: return "in registers";
    default: return "by name, to the end";
  }
}
// The body as the form ends it.
BytecodeAssembler ended(Form form, const BytecodeAssembler& body) {
  BytecodeAssembler out = body;
  if (form != Form::kByNameToTheEnd) out.push({Item::undefined()}).op(Op::kReturn);
  return out;
}

const char* const kParameterNames[] = {"p0", "p1", "p2"};

// Pushes parameter index as the form keeps it.
BytecodeAssembler& arg(BytecodeAssembler& code, Form form, int index) {
  if (form == Form::kRegisters) return code.pushRegister(static_cast<uint8_t>(index + 1));
  return code.pushString(kParameterNames[index]).op(Op::kGetVariable);
}
// Defines name, of parameters p0 to p(count - 1), with body.
void define(BytecodeAssembler& code, Form form, const char* name, int count, const BytecodeAssembler& given,
            uint16_t flags = kNoObjects) {
  const BytecodeAssembler body = ended(form, given);
  if (form != Form::kRegisters) {
    std::vector<const char*> names(kParameterNames, kParameterNames + count);
    code.defineFunction(name, names, body);
    return;
  }
  switch (count) {
    case 0: code.defineFunction2(name, 8, flags, {}, body); break;
    case 1: code.defineFunction2(name, 8, flags, {{1, "p0"}}, body); break;
    case 2: code.defineFunction2(name, 8, flags, {{1, "p0"}, {2, "p1"}}, body); break;
    default: code.defineFunction2(name, 8, flags, {{1, "p0"}, {2, "p1"}, {3, "p2"}}, body); break;
  }
}
BytecodeAssembler& getVariable(BytecodeAssembler& code, const char* name) {
  return code.pushString(name).op(Op::kGetVariable);
}
// Calls name with the arguments (each pushed by emit, last first) and
// leaves its result.
BytecodeAssembler& callWith(BytecodeAssembler& code, const char* name,
                            const std::vector<std::function<void(BytecodeAssembler&)>>& arguments) {
  for (auto emit = arguments.rbegin(); emit != arguments.rend(); ++emit) (*emit)(code);
  return code.push({Item::integer(static_cast<int32_t>(arguments.size())), Item::string(name)}).op(Op::kCallFunction);
}
// name(argument - 1), the argument a parameter.
BytecodeAssembler& callLess(BytecodeAssembler& code, Form form, const char* name, int index, int less = 1) {
  arg(code, form, index).pushInteger(less).op(Op::kSubtract);
  return code.push({Item::integer(1), Item::string(name)}).op(Op::kCallFunction);
}
// Calls name with constant arguments and drops the result.
BytecodeAssembler& call(BytecodeAssembler& code, const char* name, const std::vector<Item>& arguments) {
  return code.callFunction(name, arguments).op(Op::kPop);
}
// trace(text + value on top)
BytecodeAssembler& traceWith(BytecodeAssembler& code, const char* text) {
  code.pushString(text).op(Op::kSwap).op(Op::kAdd2);
  return traceTop(code);
}
// Branches to target when parameter index is not above value.
BytecodeAssembler& unlessAbove(BytecodeAssembler& code, Form form, int index, int value, Label target) {
  arg(code, form, index).pushInteger(value).op(Op::kGreater).op(Op::kNot);
  return code.branchIfTrue(target);
}
// Runs emit count times from the timeline (register 0 counts).
void repeat(BytecodeAssembler& code, int count, const std::function<void(BytecodeAssembler&)>& emit) {
  const Label top = code.newLabel();
  const Label done = code.newLabel();
  code.pushInteger(0).storeRegister(0).op(Op::kPop);
  code.bind(top);
  code.push({Item::reg(0), Item::integer(count)}).op(Op::kLess2).op(Op::kNot).branchIfTrue(done);
  emit(code);
  code.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop);
  code.jump(top);
  code.bind(done);
}
// The same text count times, parted by |.
std::string repeated(const std::string& once, int count) {
  std::string all;
  for (int index = 0; index < count; ++index) all += (all.empty() ? "" : "|") + once;
  return all;
}

// One program: what it builds (the timeline action's code, and code for
// another target when it has some), the trace every run gives (null where
// only the agreement is tested), and the functions on the target that the
// runs with kept tables must have made one for.
struct Program {
  BytecodeAssembler code;
  BytecodeAssembler otherTarget;
  // The action's end limit, short of its code's end; -1 for none.
  int32_t limit = -1;
};
struct Case {
  const char* what;
  std::function<void(Program&, Form)> build;
  std::string trace;  // empty: only the agreement
  std::vector<const char*> kept;
  int version = 8;
  std::vector<Form> forms = {std::begin(kForms), std::end(kForms)};
};

class CallContinuationFixture : public InterpreterFixture {
 public:
  void SetUp() override {
    InterpreterFixture::SetUp();
    ScriptObject* global = state->globalObject();
    ASSERT_NE(global, nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "collect", &CallContinuationFixture::collectHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "startCycle", &CallContinuationFixture::startCycleHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "countdown", &CallContinuationFixture::countdownHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "accessor", &CallContinuationFixture::accessorHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "watchName", &CallContinuationFixture::watchHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "purgeAction", &CallContinuationFixture::purgeHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "share", &CallContinuationFixture::shareHook, 0), nullptr);
    ASSERT_NE(player->defineNativeMethod(*global, "units", &CallContinuationFixture::unitsHook, 0), nullptr);
  }
  // units(text): traces the number of units the text holds, whatever
  // version reads it.
  static void unitsHook(NativeCall& call) {
    const ScriptValue value = call.argumentCount > 0 ? call.arguments[0].unwrapped() : ScriptValue::undefined();
    int32_t units = -1;
    if (value.isString() && value.stringChars() != nullptr) {
      units = 0;
      while (value.stringChars()[units] != 0) ++units;
    }
    current()->traced.push_back(std::to_string(units));
  }
  // share(name, value): the global object takes the value under name.
  static void shareHook(NativeCall& call) {
    if (call.argumentCount < 2) return;
    (void)current()->state->globalObject()->put(call.player->toAtom(call.arguments[0]), call.arguments[1], 0);
  }
  // collect(): a full collection now.
  static void collectHook(NativeCall& call) { call.player->collector().collect(); }
  // startCycle(): a cycle starts and marks a little, and stays under way
  // while the script goes on.
  static void startCycleHook(NativeCall& call) {
    Collector& collector = call.player->collector();
    if (!collector.isCollecting()) (void)collector.step(0);
    (void)collector.step(8);
  }
  // countdown(n): the time check comes with the n-th instruction after the
  // call (0: with the call itself); a negative n does nothing.
  static void countdownHook(NativeCall& call) {
    if (call.argumentCount < 1) return;
    const double count = call.player->toNumber(call.arguments[0]);
    if (!(count >= 0) || count > 1000) return;
    current()->state->instructionCounter = static_cast<uint16_t>(0xFFFF - static_cast<int32_t>(count));
  }
  // accessor(object, name, function): function becomes the getter and the
  // setter of object's name.
  static void accessorHook(NativeCall& call) {
    if (call.argumentCount < 3 || !call.arguments[0].unwrapped().isObject()) return;
    auto* object = static_cast<ScriptObject*>(call.arguments[0].unwrapped().countedObject());
    (void)object->addGetterSetter(call.player->toAtom(call.arguments[1]), call.arguments[2], call.arguments[2], 0);
  }
  // watchName(object, name, function): function watches object's name.
  static void watchHook(NativeCall& call) {
    if (call.argumentCount < 3 || !call.arguments[0].unwrapped().isObject()) return;
    auto* object = static_cast<ScriptObject*>(call.arguments[0].unwrapped().countedObject());
    (void)object->watch(call.player->toAtom(call.arguments[1]), call.arguments[2], ScriptValue::undefined(),
                        NameComparison::kExact);
  }
  // purgeAction(): the timeline action's record loses its code, as when
  // its movie goes away.
  static void purgeHook(NativeCall& call) {
    ActionQueue& queue = current()->state->queue(StageQueue::kNormal);
    if (!queue.isEmpty()) queue.front()->purge();
  }

  // A fresh player and state for each run.
  void restart() {
    TearDown();
    traced.clear();
    // The clock starts again, so that readings a long way apart never wrap
    // past the masked range between a run's start and its check.
    host.now = 1000;
    SetUp();
  }
  // Queues code for a target object of its own, which holds t as "other t".
  void queueForOtherTarget(const std::vector<uint8_t>& code, int version) {
    ScriptObject* other = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(other, nullptr);
    held[1].assignObject(other);
    (void)other->put(player->intern("t"), player->intern("other t"), 0);
    codes.push_back(code);
    auto* record = new (player->collector()) ActionRecord();
    record->setCode(codes.back().data(), static_cast<int32_t>(codes.back().size()), -1);
    record->setTargetObject(other);
    record->setVersion(version);
    ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
  }
  // Whether the function on the target under name keeps a table.
  bool keepsTable(const char* name) {
    PropertySlot* slot = target->findPropertyByCString(name);
    if (slot == nullptr || !slot->value().unwrapped().isObject()) return false;
    ScriptObject* object = static_cast<ScriptObject*>(slot->value().unwrapped().countedObject());
    auto* function = static_cast<ScriptFunction*>(object->asScriptFunction());
    return function != nullptr && function->keptDecodeTable() != nullptr;
  }
  // One run of the program in mode: its trace.
  std::string runOnce(const Case& test, Form form, Mode mode) {
    restart();
    (void)target->put(player->intern("t"), player->intern("target t"), 0);
    Program program;
    test.build(program, form);
    const std::vector<uint8_t> bytes = program.code.finish();
    state->disabledGuard = guardOf(mode);
    if (mode == Mode::kKeptCollecting) player->collector().setTortureMode(TortureMode::kOn);
    m_lastLimited = program.limit >= 0;
    queueAction(bytes, test.version, program.limit);
    if (program.otherTarget.size() > 0) queueForOtherTarget(program.otherTarget.finish(), test.version);
    ActionInterpreter::run(*state, NestedRun::kRefused);
    player->collector().setTortureMode(TortureMode::kOff);
    state->disabledGuard = Guard::kNone;
    for (const char* name : test.kept) EXPECT_EQ(keepsTable(name), mode != Mode::kNoKeptTables) << name;
    EXPECT_EQ(state->frameCount(), 0);
    return traceText();
  }
  void runCases(const std::vector<Case>& cases) {
    for (const Case& test : cases) {
      for (const Form form : test.forms) {
        SCOPED_TRACE(std::string(test.what) + ", " + formName(form));
        std::string reference = runOnce(test, form, Mode::kNoKeptTables);
        // Without kept tables the inline loop keeps to the code's end, not
        // to an action's end limit: the written trace stands in then.
        if (m_lastLimited) {
          ASSERT_FALSE(test.trace.empty());
          reference = test.trace;
        }
        if (!test.trace.empty()) {
          EXPECT_EQ(reference, test.trace);
        }
        for (const Mode mode : kModes) {
          if (mode == Mode::kNoKeptTables) continue;
          EXPECT_EQ(runOnce(test, form, mode), reference) << modeName(mode);
        }
      }
    }
  }

 private:
  bool m_lastLimited = false;
};

// ---------------------------------------------------------------------------
// Constant pools, versions and shared bodies
// ---------------------------------------------------------------------------

// f(n): if (n > 0) f(n - 1) else <pool "inner">; trace(pool entry 0), the
// trace at one position for every depth: the innermost call decodes it
// under its own pool, which no caller has. Defined under pool "outer".
void poolInInnermostCall(Program& p, Form form) {
  BytecodeAssembler f;
  const Label innermost = f.newLabel();
  const Label shared = f.newLabel();
  unlessAbove(f, form, 0, 0, innermost);
  callLess(f, form, "f", 0).op(Op::kPop);
  f.jump(shared);
  f.bind(innermost).constantPool({"inner"});
  f.bind(shared).push({Item::constant(0)});
  traceTop(f);
  p.code.constantPool({"outer"});
  define(p.code, form, "f", 1, f);
  repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(2)}); });
}

std::vector<Case> poolCases() {
  std::vector<Case> cases;
  cases.push_back({"a pool set in the innermost call of a recursion", poolInInnermostCall,
                   repeated("inner|outer|outer", 3), {"f"}});
  cases.push_back({"a pool set right before the recursive call",
                   [](Program& p, Form form) {
                     // f(n) { if (n == 1) { <pool "inner">; f(0) } trace(pool entry 0) }: the
                     // callee starts under the defining pool, its caller goes on under its own.
                     BytecodeAssembler f;
                     const Label shared = f.newLabel();
                     arg(f, form, 0).pushInteger(1).op(Op::kEquals2).op(Op::kNot).branchIfTrue(shared);
                     f.constantPool({"inner"});
                     call(f, "f", {Item::integer(0)});
                     f.bind(shared).push({Item::constant(0)});
                     traceTop(f);
                     p.code.constantPool({"outer"});
                     define(p.code, form, "f", 1, f);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(1)}); });
                   },
                   repeated("outer|inner", 3), {"f"}});
  cases.push_back({"a pool set by each caller after its callee returns",
                   [](Program& p, Form form) {
                     // f(n) { if (n > 0) { f(n - 1); <pool "after"> } trace(pool entry 0) }
                     BytecodeAssembler f;
                     const Label shared = f.newLabel();
                     unlessAbove(f, form, 0, 0, shared);
                     callLess(f, form, "f", 0).op(Op::kPop);
                     f.constantPool({"after"});
                     f.bind(shared).push({Item::constant(0)});
                     traceTop(f);
                     p.code.constantPool({"outer"});
                     define(p.code, form, "f", 1, f);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(2)}); });
                   },
                   repeated("outer|after|after", 3), {"f"}});
  cases.push_back({"a pool set by a callee of another function, then the caller's entries",
                   [](Program& p, Form form) {
                     // g() { <pool "g's"> trace(pool entry 0) }
                     // f(n) { trace(pool 0); g(); trace(pool 0); if (n > 0) f(n - 1); trace(pool 0) }
                     BytecodeAssembler g;
                     g.constantPool({"g's"}).push({Item::constant(0)});
                     traceTop(g);
                     BytecodeAssembler f;
                     const Label leaf = f.newLabel();
                     f.push({Item::constant(0)});
                     traceTop(f);
                     call(f, "g", {});
                     f.push({Item::constant(0)});
                     traceTop(f);
                     unlessAbove(f, form, 0, 0, leaf);
                     callLess(f, form, "f", 0).op(Op::kPop);
                     f.bind(leaf).push({Item::constant(0)});
                     traceTop(f);
                     p.code.constantPool({"outer"});
                     define(p.code, form, "g", 0, g);
                     define(p.code, form, "f", 1, f);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(1)}); });
                     // The timeline's own pool after the calls.
                     p.code.push({Item::constant(0)});
                     traceTop(p.code);
                   },
                   repeated("outer|g's|outer|outer|g's|outer|outer|outer", 3) + "|outer", {"f", "g"}});
  cases.push_back({"a pool set inside a with block around the recursive call",
                   [](Program& p, Form form) {
                     // f(n) { with ({x: n}) { if (n > 0) f(n - 1) else <pool "inner">; trace(x) }
                     //        trace(pool entry 0) }
                     BytecodeAssembler f;
                     const Label blockEnd = f.newLabel();
                     const Label innermost = f.newLabel();
                     const Label inBlock = f.newLabel();
                     f.pushString("x");
                     arg(f, form, 0).pushInteger(1).op(Op::kInitObject);
                     f.with(blockEnd);
                     unlessAbove(f, form, 0, 0, innermost);
                     callLess(f, form, "f", 0).op(Op::kPop);
                     f.jump(inBlock);
                     f.bind(innermost).constantPool({"inner"});
                     f.bind(inBlock);
                     getVariable(f, "x");
                     traceTop(f);
                     f.bind(blockEnd).push({Item::constant(0)});
                     traceTop(f);
                     p.code.constantPool({"outer"});
                     define(p.code, form, "f", 1, f);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(2)}); });
                   },
                   repeated("0|inner|1|outer|2|outer", 3), {}});
  cases.push_back({"a pool set by a getter that the caller's member read runs",
                   [](Program& p, Form form) {
                     // f(n) { if (n > 0) trace(o.p) else <pool "inner">; trace(pool entry 0); return "got" },
                     // o.p's getter calls f(0): a nested run of the same body.
                     BytecodeAssembler f;
                     const Label innermost = f.newLabel();
                     const Label shared = f.newLabel();
                     unlessAbove(f, form, 0, 0, innermost);
                     getVariable(f, "o").pushString("p").op(Op::kGetMember);
                     traceTop(f);
                     f.jump(shared);
                     f.bind(innermost).constantPool({"inner"});
                     f.bind(shared).push({Item::constant(0)});
                     traceTop(f);
                     f.pushString("got").op(Op::kReturn);
                     BytecodeAssembler getter;
                     getter.callFunction("f", {Item::integer(0)}).op(Op::kReturn);
                     p.code.constantPool({"outer"});
                     define(p.code, form, "f", 1, f);
                     p.code.pushString("o").pushInteger(0).op(Op::kInitObject).op(Op::kSetVariable);
                     p.code.defineFunction("getter", {}, getter);
                     p.code.pushString("getter").op(Op::kGetVariable).pushString("p");
                     getVariable(p.code, "o");
                     p.code.push({Item::integer(3), Item::string("accessor")}).op(Op::kCallFunction).op(Op::kPop);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(1)}); });
                   },
                   repeated("inner|got|outer", 3), {"f"}});
  cases.push_back({"a pool set by valueOf that the caller's sum runs",
                   [](Program& p, Form form) {
                     // f(n) { if (n > 0) trace(1 + o) else <pool "inner">; trace(pool entry 0); return 5 },
                     // o.valueOf calls f(0).
                     BytecodeAssembler f;
                     const Label innermost = f.newLabel();
                     const Label shared = f.newLabel();
                     unlessAbove(f, form, 0, 0, innermost);
                     f.pushInteger(1);
                     getVariable(f, "o").op(Op::kAdd2);
                     traceTop(f);
                     f.jump(shared);
                     f.bind(innermost).constantPool({"inner"});
                     f.bind(shared).push({Item::constant(0)});
                     traceTop(f);
                     f.pushInteger(5).op(Op::kReturn);
                     BytecodeAssembler valueOf;
                     valueOf.callFunction("f", {Item::integer(0)}).op(Op::kReturn);
                     p.code.constantPool({"outer"});
                     define(p.code, form, "f", 1, f);
                     p.code.pushString("o").pushString("valueOf");
                     p.code.defineFunction("", {}, valueOf);
                     p.code.pushInteger(1).op(Op::kInitObject).op(Op::kSetVariable);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(1)}); });
                   },
                   repeated("inner|6|outer", 3), {"f"}});
  cases.push_back({"a pool set by a setter and by a watch that the caller's stores run",
                   [](Program& p, Form form) {
                     // f(n) { if (n > 0) { o.s = n; o.w = n; trace(o.w) } else <pool "inner">;
                     //        trace(pool entry 0) }; o.s's setter and o.w's watch call f(0).
                     BytecodeAssembler f;
                     const Label innermost = f.newLabel();
                     const Label shared = f.newLabel();
                     unlessAbove(f, form, 0, 0, innermost);
                     getVariable(f, "o").pushString("s");
                     arg(f, form, 0).op(Op::kSetMember);
                     getVariable(f, "o").pushString("w");
                     arg(f, form, 0).op(Op::kSetMember);
                     getVariable(f, "o").pushString("w").op(Op::kGetMember);
                     traceTop(f);
                     f.jump(shared);
                     f.bind(innermost).constantPool({"inner"});
                     f.bind(shared).push({Item::constant(0)});
                     traceTop(f);
                     BytecodeAssembler setter;
                     call(setter, "f", {Item::integer(0)});
                     BytecodeAssembler watcher;  // (name, old, new): returns new + 100
                     call(watcher, "f", {Item::integer(0)});
                     getVariable(watcher, "v").pushInteger(100).op(Op::kAdd2).op(Op::kReturn);
                     p.code.constantPool({"outer"});
                     define(p.code, form, "f", 1, f);
                     p.code.pushString("o").pushInteger(0).op(Op::kInitObject).op(Op::kSetVariable);
                     p.code.defineFunction("setter", {}, setter);
                     p.code.defineFunction("watcher", {"n", "old", "v"}, watcher);
                     p.code.pushString("setter").op(Op::kGetVariable).pushString("s");
                     getVariable(p.code, "o");
                     p.code.push({Item::integer(3), Item::string("accessor")}).op(Op::kCallFunction).op(Op::kPop);
                     p.code.pushString("watcher").op(Op::kGetVariable).pushString("w");
                     getVariable(p.code, "o");
                     p.code.push({Item::integer(3), Item::string("watchName")}).op(Op::kCallFunction).op(Op::kPop);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(1)}); });
                   },
                   repeated("inner|inner|101|outer", 3), {"f"}});
  return cases;
}

TEST_F(CallContinuationFixture, PoolsSetOnTheWayMatchTheRunsWithoutKeptTables) { runCases(poolCases()); }

// ---------------------------------------------------------------------------
// Functions replaced, redefined and found anew
// ---------------------------------------------------------------------------

// A body of about count instructions that leaves nothing on the stack and
// traces text + parameter 0 at its end.
BytecodeAssembler longBody(Form form, int count, const char* text) {
  BytecodeAssembler body;
  for (int index = 0; index < count / 2; ++index) body.pushInteger(index).op(Op::kPop);
  arg(body, form, 0);
  traceWith(body, text);
  return body;
}

std::vector<Case> replacementCases() {
  std::vector<Case> cases;
  cases.push_back({"a callee that replaces its caller's function and its own",
                   [](Program& p, Form form) {
                     // f(n) { trace("f " + n); g(n); trace("f mid " + n); g(n); trace("f end " + n) }
                     // g(n) { trace("g " + n); if (n == 1) { f = f2; g = g2 } }, f2 and g2 long.
                     BytecodeAssembler f;
                     arg(f, form, 0);
                     traceWith(f, "f ");
                     callWith(f, "g", {[form](BytecodeAssembler& c) { arg(c, form, 0); }}).op(Op::kPop);
                     arg(f, form, 0);
                     traceWith(f, "f mid ");
                     callWith(f, "g", {[form](BytecodeAssembler& c) { arg(c, form, 0); }}).op(Op::kPop);
                     arg(f, form, 0);
                     traceWith(f, "f end ");
                     BytecodeAssembler g;
                     const Label keep = g.newLabel();
                     arg(g, form, 0);
                     traceWith(g, "g ");
                     arg(g, form, 0).pushInteger(1).op(Op::kEquals2).op(Op::kNot).branchIfTrue(keep);
                     g.pushString("f");
                     getVariable(g, "f2").op(Op::kSetVariable);
                     g.pushString("g");
                     getVariable(g, "g2").op(Op::kSetVariable);
                     g.bind(keep);
                     define(p.code, form, "f", 1, f);
                     define(p.code, form, "g", 1, g);
                     define(p.code, form, "f2", 1, longBody(form, 300, "f2 "));
                     define(p.code, form, "g2", 1, longBody(form, 200, "g2 "));
                     for (int n = 0; n < 4; ++n) call(p.code, "f", {Item::integer(n)});
                   },
                   "f 0|g 0|f mid 0|g 0|f end 0|f 1|g 1|f mid 1|g2 1|f end 1|f2 2|f2 3", {}});
  cases.push_back({"a function defined anew in each pass of its caller's loop",
                   [](Program& p, Form form) {
                     // f() { for (i = 0; i < 4; i++) { g = i % 2 ? function (n) { long } : function (n) { short };
                     //        trace(g(i)); trace(g(i + 10)) } }, f called twice: each pass
                     // calls a new function twice, of one of two bodies.
                     BytecodeAssembler shortBody;
                     arg(shortBody, form, 0).pushInteger(2).op(Op::kMultiply).op(Op::kReturn);
                     BytecodeAssembler longOne = longBody(form, 120, "long ");
                     arg(longOne, form, 0).pushInteger(3).op(Op::kMultiply).op(Op::kReturn);
                     BytecodeAssembler f;
                     const Label top = f.newLabel();
                     const Label done = f.newLabel();
                     const Label odd = f.newLabel();
                     const Label defined = f.newLabel();
                     f.pushString("i").pushInteger(0).op(Op::kSetVariable);
                     f.bind(top);
                     getVariable(f, "i").pushInteger(4).op(Op::kLess2).op(Op::kNot).branchIfTrue(done);
                     getVariable(f, "i").pushInteger(2).op(Op::kModulo).branchIfTrue(odd);
                     f.pushString("g");
                     define(f, form, "", 1, shortBody);
                     f.op(Op::kSetVariable).jump(defined);
                     f.bind(odd).pushString("g");
                     define(f, form, "", 1, longOne);
                     f.op(Op::kSetVariable);
                     f.bind(defined);
                     callWith(f, "g", {[](BytecodeAssembler& c) { getVariable(c, "i"); }});
                     traceTop(f);
                     callWith(f, "g", {[](BytecodeAssembler& c) {
                       getVariable(c, "i").pushInteger(10).op(Op::kAdd2);
                     }});
                     traceTop(f);
                     f.pushString("i");
                     getVariable(f, "i").op(Op::kIncrement).op(Op::kSetVariable);
                     f.jump(top);
                     f.bind(done);
                     define(p.code, form, "f", 0, f);
                     call(p.code, "f", {});
                     call(p.code, "f", {});
                   },
                   repeated("0|20|long 1|3|long 11|33|4|24|long 3|9|long 13|39", 2), {"f"}});
  cases.push_back({"a call whose count and name convert by script that replaces the callee",
                   [](Program& p, Form form) {
                     // f(n) { for 3 passes: trace(g(n)) with the count an object whose valueOf
                     //        sets g to the other of g1 and g2; then the name an object whose
                     //        toString names g1 }
                     BytecodeAssembler g1;
                     arg(g1, form, 0).pushInteger(1).op(Op::kAdd2).op(Op::kReturn);
                     BytecodeAssembler g2 = longBody(form, 60, "g2 ");
                     arg(g2, form, 0).pushInteger(2).op(Op::kAdd2).op(Op::kReturn);
                     // valueOf() { g = g == g1 ? g2 : g1; return 1 }
                     BytecodeAssembler valueOf;
                     const Label toFirst = valueOf.newLabel();
                     const Label stored = valueOf.newLabel();
                     getVariable(valueOf, "g");
                     getVariable(valueOf, "g1").op(Op::kStrictEquals).op(Op::kNot).branchIfTrue(toFirst);
                     valueOf.pushString("g");
                     getVariable(valueOf, "g2").op(Op::kSetVariable).jump(stored);
                     valueOf.bind(toFirst).pushString("g");
                     getVariable(valueOf, "g1").op(Op::kSetVariable);
                     valueOf.bind(stored).pushInteger(1).op(Op::kReturn);
                     BytecodeAssembler toText;
                     toText.pushString("g1").op(Op::kReturn);
                     BytecodeAssembler f;
                     for (int pass = 0; pass < 3; ++pass) {
                       arg(f, form, 0);
                       getVariable(f, "count").pushString("g").op(Op::kCallFunction);
                       traceTop(f);
                     }
                     arg(f, form, 0).pushInteger(1);
                     getVariable(f, "name").op(Op::kCallFunction);
                     traceTop(f);
                     define(p.code, form, "g1", 1, g1);
                     define(p.code, form, "g2", 1, g2);
                     define(p.code, form, "f", 1, f);
                     p.code.pushString("g");
                     getVariable(p.code, "g1").op(Op::kSetVariable);
                     p.code.pushString("count").pushString("valueOf");
                     p.code.defineFunction("", {}, valueOf);
                     p.code.pushInteger(1).op(Op::kInitObject).op(Op::kSetVariable);
                     p.code.pushString("name").pushString("toString");
                     p.code.defineFunction("", {}, toText);
                     p.code.pushInteger(1).op(Op::kInitObject).op(Op::kSetVariable);
                     for (int n = 0; n < 3; ++n) call(p.code, "f", {Item::integer(10 * n)});
                   },
                   "g2 0|2|1|g2 0|2|1|11|g2 10|12|11|11|g2 20|22|21|g2 20|22|21", {"f"}});
  return cases;
}

TEST_F(CallContinuationFixture, FunctionsReplacedOnTheWayMatchTheRunsWithoutKeptTables) {
  runCases(replacementCases());
}

// ---------------------------------------------------------------------------
// Exceptions, limits and purges
// ---------------------------------------------------------------------------

// thrower(n) { if (n > 0) thrower(n - 1) else throw "thrown " + depth; trace("unreached") }
// catcher(n) { try { thrower(n); trace("not thrown") } catch (e) { trace(e) } trace("after " + n);
//              return n }
void throwerAndCatcher(Program& p, Form form, const std::vector<int>& depths) {
  BytecodeAssembler thrower;
  const Label throws = thrower.newLabel();
  unlessAbove(thrower, form, 0, 0, throws);
  callLess(thrower, form, "thrower", 0).op(Op::kPop);
  thrower.pushString("unreached");
  traceTop(thrower);
  thrower.bind(throws).pushString("thrown ");
  getVariable(thrower, "depth").op(Op::kAdd2).op(Op::kThrow);
  BytecodeAssembler catcher;
  const Label tryEnd = catcher.newLabel();
  const Label catchEnd = catcher.newLabel();
  catcher.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
  callWith(catcher, "thrower", {[form](BytecodeAssembler& c) { arg(c, form, 0); }}).op(Op::kPop);
  catcher.pushString("not thrown");
  traceTop(catcher);
  catcher.jump(catchEnd);
  catcher.bind(tryEnd);
  traceVariable(catcher, "e");
  catcher.bind(catchEnd);
  arg(catcher, form, 0);
  traceWith(catcher, "after ");
  arg(catcher, form, 0).op(Op::kReturn);
  define(p.code, form, "thrower", 1, thrower);
  define(p.code, form, "catcher", 1, catcher);
  for (const int depth : depths) {
    for (int round = 0; round < 2; ++round) {
      p.code.pushString("depth").pushInteger(depth).op(Op::kSetVariable);
      p.code.callFunction("catcher", {Item::integer(depth)});
      traceTop(p.code);
    }
  }
}

std::string throwTrace(const std::vector<int>& depths) {
  std::string all;
  for (const int depth : depths) {
    const std::string d = std::to_string(depth);
    all += (all.empty() ? "" : "|") + repeated("thrown " + d + "|after " + d + "|" + d, 2);
  }
  return all;
}

// sum(n) { return n > 0 ? n + sum(n - 1) : 0 }
BytecodeAssembler sumBody(Form form) {
  BytecodeAssembler sum;
  const Label leaf = sum.newLabel();
  unlessAbove(sum, form, 0, 0, leaf);
  arg(sum, form, 0);
  callLess(sum, form, "sum", 0).op(Op::kAdd2).op(Op::kReturn);
  sum.bind(leaf).pushInteger(0).op(Op::kReturn);
  return sum;
}

std::vector<Case> limitCases() {
  std::vector<Case> cases;
  const std::vector<int> depths = {0, 1, 2, 70, 2};
  cases.push_back({"exceptions thrown through kept frames and through more than are kept",
                   [depths](Program& p, Form form) { throwerAndCatcher(p, form, depths); }, throwTrace(depths),
                   {"thrower", "catcher"}});
  cases.push_back({"an exception thrown by a getter through a call",
                   [](Program& p, Form form) {
                     // bad's getter throws; reader(n) { trace(o.bad) } from catcher as thrower.
                     BytecodeAssembler getter;
                     getter.pushString("from getter").op(Op::kThrow);
                     BytecodeAssembler reader;
                     getVariable(reader, "o").pushString("bad").op(Op::kGetMember);
                     traceTop(reader);
                     p.code.pushString("o").pushInteger(0).op(Op::kInitObject).op(Op::kSetVariable);
                     p.code.defineFunction("getter", {}, getter);
                     p.code.pushString("getter").op(Op::kGetVariable).pushString("bad");
                     getVariable(p.code, "o");
                     p.code.push({Item::integer(3), Item::string("accessor")}).op(Op::kCallFunction).op(Op::kPop);
                     define(p.code, form, "thrower", 1, reader);
                     BytecodeAssembler catcher;
                     const Label tryEnd = catcher.newLabel();
                     const Label catchEnd = catcher.newLabel();
                     catcher.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
                     call(catcher, "thrower", {Item::integer(0)});
                     catcher.jump(catchEnd);
                     catcher.bind(tryEnd);
                     traceVariable(catcher, "e");
                     catcher.bind(catchEnd);
                     catcher.pushString("after").op(Op::kReturn);
                     define(p.code, form, "catcher", 0, catcher);
                     repeat(p.code, 3, [](BytecodeAssembler& code) {
                       code.callFunction("catcher", {});
                       traceTop(code);
                     });
                   },
                   repeated("from getter|after", 3), {"catcher"}});
  cases.push_back({"recursions deeper than the frames kept",
                   [](Program& p, Form form) {
                     define(p.code, form, "sum", 1, sumBody(form));
                     for (const int n : {100, 200, 3, 200}) {
                       p.code.callFunction("sum", {Item::integer(n)});
                       traceTop(p.code);
                     }
                   },
                   "5050|20100|6|20100", {"sum"}});
  cases.push_back({"fib, whose every call but the leaves makes two",
                   [](Program& p, Form form) {
                     // fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2) }
                     BytecodeAssembler fib;
                     const Label leaf = fib.newLabel();
                     arg(fib, form, 0).pushInteger(2).op(Op::kLess2).branchIfTrue(leaf);
                     callLess(fib, form, "fib", 0, 1);
                     callLess(fib, form, "fib", 0, 2).op(Op::kAdd2).op(Op::kReturn);
                     fib.bind(leaf);
                     arg(fib, form, 0).op(Op::kReturn);
                     define(p.code, form, "fib", 1, fib);
                     p.code.callFunction("fib", {Item::integer(15)});
                     traceTop(p.code);
                     p.code.callFunction("fib", {Item::integer(16)});
                     traceTop(p.code);
                   },
                   "610|987", {"fib"}});
  cases.push_back({"a recursion stopped by the depth limit",
                   [](Program& p, Form form) {
                     define(p.code, form, "sum", 1, sumBody(form));
                     p.code.callFunction("sum", {Item::integer(20)});
                     traceTop(p.code);
                     p.code.callFunction("sum", {Item::integer(400)});
                     traceTop(p.code);
                     p.code.pushString("not reached");
                     traceTop(p.code);
                   },
                   "210", {"sum"}});
  cases.push_back({"the running action purged by a native two calls down",
                   [](Program& p, Form form) {
                     // inner() { trace("inner"); purgeAction(); trace("inner after") }
                     // outer() { trace("outer"); inner(); trace("outer after") }
                     BytecodeAssembler inner;
                     inner.pushString("inner");
                     traceTop(inner);
                     call(inner, "purgeAction", {});
                     inner.pushString("inner after");
                     traceTop(inner);
                     BytecodeAssembler outer;
                     outer.pushString("outer");
                     traceTop(outer);
                     call(outer, "inner", {});
                     outer.pushString("outer after");
                     traceTop(outer);
                     define(p.code, form, "inner", 0, inner);
                     define(p.code, form, "outer", 0, outer);
                     // Warmed by two calls that do not purge.
                     BytecodeAssembler quiet;
                     define(p.code, form, "purgeAction", 0, quiet);
                     call(p.code, "outer", {});
                     call(p.code, "outer", {});
                     p.code.pushString("purgeAction").op(Op::kDeleteVariable).op(Op::kPop);
                     call(p.code, "outer", {});
                     p.code.pushString("timeline after");
                     traceTop(p.code);
                   },
                   // The bodies run to their ends; the purged action stops.
                   repeated("outer|inner|inner after|outer after", 3), {"outer", "inner"}});
  return cases;
}

TEST_F(CallContinuationFixture, ExceptionsLimitsAndPurgesMatchTheRunsWithoutKeptTables) { runCases(limitCases()); }

// ---------------------------------------------------------------------------
// Bodies of every length and shape, and every kind of call
// ---------------------------------------------------------------------------

std::vector<Case> shapeCases() {
  std::vector<Case> cases;
  cases.push_back({"a short caller and a long callee that call each other",
                   [](Program& p, Form form) {
                     // tiny(n) { if (n > 0) big(n - 1) }: big(n) { long; if (n > 0) tiny(n - 1); trace("big " + n) }
                     BytecodeAssembler tiny;
                     const Label done = tiny.newLabel();
                     unlessAbove(tiny, form, 0, 0, done);
                     callLess(tiny, form, "big", 0).op(Op::kPop);
                     tiny.bind(done);
                     BytecodeAssembler big;
                     const Label leaf = big.newLabel();
                     for (int index = 0; index < 400; ++index) big.pushInteger(index).op(Op::kPop);
                     unlessAbove(big, form, 0, 0, leaf);
                     callLess(big, form, "tiny", 0).op(Op::kPop);
                     big.bind(leaf);
                     arg(big, form, 0);
                     traceWith(big, "big ");
                     define(p.code, form, "tiny", 1, tiny);
                     define(p.code, form, "big", 1, big);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "tiny", {Item::integer(5)}); });
                   },
                   repeated("big 0|big 2|big 4", 3), {"tiny", "big"}});
  cases.push_back({"a callee too long to keep a table, between calls of one that keeps one",
                   [](Program& p, Form form) {
                     // kept(n) { if (n > 0) huge(n - 1); trace("kept " + n) }
                     // huge(n) { 1,100 instructions; if (n > 0) kept(n - 1); trace("huge " + n) }
                     BytecodeAssembler kept;
                     const Label keptLeaf = kept.newLabel();
                     unlessAbove(kept, form, 0, 0, keptLeaf);
                     callLess(kept, form, "huge", 0).op(Op::kPop);
                     kept.bind(keptLeaf);
                     arg(kept, form, 0);
                     traceWith(kept, "kept ");
                     BytecodeAssembler huge;
                     const Label hugeLeaf = huge.newLabel();
                     for (int index = 0; index < 550; ++index) huge.pushInteger(index).op(Op::kPop);
                     unlessAbove(huge, form, 0, 0, hugeLeaf);
                     callLess(huge, form, "kept", 0).op(Op::kPop);
                     huge.bind(hugeLeaf);
                     arg(huge, form, 0);
                     traceWith(huge, "huge ");
                     define(p.code, form, "kept", 1, kept);
                     define(p.code, form, "huge", 1, huge);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "kept", {Item::integer(4)}); });
                   },
                   repeated("kept 0|huge 1|kept 2|huge 3|kept 4", 3), {"kept"}});
  cases.push_back({"a body whose last instruction is a call, and an action's",
                   [](Program& p, Form form) {
                     // last(n) { trace("last " + n); inner(n) } with no return or end after the
                     // call; inner(n) { trace("inner " + n) }; the action ends with a call too.
                     BytecodeAssembler inner;
                     arg(inner, form, 0);
                     traceWith(inner, "inner ");
                     BytecodeAssembler last;
                     arg(last, form, 0);
                     traceWith(last, "last ");
                     callWith(last, "inner", {[form](BytecodeAssembler& c) { arg(c, form, 0); }});
                     define(p.code, form, "inner", 1, inner);
                     define(p.code, form, "last", 1, last);
                     BytecodeAssembler outer;
                     for (int n = 0; n < 3; ++n) {
                       call(outer, "last", {Item::integer(n)});
                       outer.pushString("outer");
                       traceTop(outer);
                     }
                     call(outer, "last", {Item::integer(9)});
                     // The last instruction of outer's body is a call too.
                     outer.callFunction("last", {Item::integer(10)});
                     define(p.code, form, "outer", 0, outer);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "outer", {}); });
                     // The action's code ends with the call: no end byte follows.
                     p.code.callFunction("last", {Item::integer(99)});
                   },
                   repeated("last 0|inner 0|outer|last 1|inner 1|outer|last 2|inner 2|outer|last 9|inner 9|"
                            "last 10|inner 10",
                            3) +
                       "|last 99|inner 99",
                   {"outer", "last", "inner"}});
  cases.push_back({"an action whose end limit falls right after a call",
                   [](Program& p, Form form) {
                     BytecodeAssembler f;
                     arg(f, form, 0);
                     traceWith(f, "f ");
                     define(p.code, form, "f", 1, f);
                     repeat(p.code, 3, [](BytecodeAssembler& code) {
                       code.callFunction("f", {Item::reg(0)}).op(Op::kPop);
                     });
                     p.code.callFunction("f", {Item::integer(7)});
                     p.limit = p.code.size();
                     // Past the limit: never run.
                     p.code.op(Op::kPop).pushString("past the limit");
                     traceTop(p.code);
                   },
                   "f 0|f 1|f 2|f 7", {"f"}});
  cases.push_back({"branches back past a call's resumption point, and to it",
                   [](Program& p, Form form) {
                     // f(n) { k = 0; top: trace("top " + k); g(k) after: pop; k++; if (k < n) goto top;
                     //        if (k < n + 2) { k++; g(k); goto after } }, g(k) { trace("g " + k) }:
                     // after is the first call's resumption point.
                     BytecodeAssembler g;
                     arg(g, form, 0);
                     traceWith(g, "g ");
                     BytecodeAssembler f;
                     const Label top = f.newLabel();
                     const Label after = f.newLabel();
                     const Label done = f.newLabel();
                     f.pushString("k").pushInteger(0).op(Op::kSetVariable);
                     f.bind(top);
                     getVariable(f, "k");
                     traceWith(f, "top ");
                     callWith(f, "g", {[](BytecodeAssembler& c) { getVariable(c, "k"); }});
                     f.bind(after).op(Op::kPop).pushString("k");
                     getVariable(f, "k").op(Op::kIncrement).op(Op::kSetVariable);
                     getVariable(f, "k");
                     arg(f, form, 0).op(Op::kLess2).branchIfTrue(top);
                     getVariable(f, "k");
                     arg(f, form, 0).pushInteger(2).op(Op::kAdd2).op(Op::kLess2).op(Op::kNot).branchIfTrue(done);
                     f.pushString("k");
                     getVariable(f, "k").op(Op::kIncrement).op(Op::kSetVariable);
                     callWith(f, "g", {[](BytecodeAssembler& c) { getVariable(c, "k"); }});
                     f.jump(after);
                     f.bind(done);
                     define(p.code, form, "g", 1, g);
                     define(p.code, form, "f", 1, f);
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(2)}); });
                     repeat(p.code, 2, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(4)}); });
                   },
                   repeated("top 0|g 0|top 1|g 1|g 3", 3) + "|" + repeated("top 0|g 0|top 1|g 1|top 2|g 2|top 3|g 3|g 5", 2),
                   {"f", "g"}});
  cases.push_back({"methods and constructors that recurse",
                   [](Program& p, Form form) {
                     // function Node(n) { this.n = n; if (n > 0) this.child = new Node(n - 1) }
                     // Node.prototype.walk = function (d) { trace(this.n + d); if (this.child) this.child.walk(d) }
                     BytecodeAssembler node;
                     const Label leaf = node.newLabel();
                     getVariable(node, "this").pushString("n");
                     arg(node, form, 0).op(Op::kSetMember);
                     unlessAbove(node, form, 0, 0, leaf);
                     getVariable(node, "this").pushString("child");
                     arg(node, form, 0).pushInteger(1).op(Op::kSubtract);
                     node.push({Item::integer(1), Item::string("Node")}).op(Op::kNewObject).op(Op::kSetMember);
                     node.bind(leaf);
                     BytecodeAssembler walk;
                     const Label end = walk.newLabel();
                     getVariable(walk, "this").pushString("n").op(Op::kGetMember);
                     arg(walk, form, 0).op(Op::kAdd2);
                     traceTop(walk);
                     getVariable(walk, "this").pushString("child").op(Op::kGetMember).op(Op::kNot).branchIfTrue(end);
                     arg(walk, form, 0).pushInteger(1);
                     getVariable(walk, "this").pushString("child").op(Op::kGetMember);
                     walk.pushString("walk").op(Op::kCallMethod).op(Op::kPop);
                     walk.bind(end);
                     define(p.code, form, "Node", 1, node, 0);
                     getVariable(p.code, "Node").pushString("prototype").op(Op::kGetMember).pushString("walk");
                     define(p.code, form, "", 1, walk, 0);
                     p.code.op(Op::kSetMember);
                     repeat(p.code, 3, [](BytecodeAssembler& code) {
                       code.pushString("tree").pushInteger(3).pushInteger(1).pushString("Node").op(Op::kNewObject);
                       code.op(Op::kSetVariable);
                       code.pushString("x").pushInteger(1);
                       getVariable(code, "tree").pushString("walk").op(Op::kCallMethod).op(Op::kPop);
                     });
                   },
                   repeated("3x|2x|1x|0x", 3), {"Node"}});
  cases.push_back({"functions of different register counts calling each other",
                   [](Program& p, Form form) {
                     // few(n): registers 1 to 3; many(n): a register near 200 holds n * 10.
                     BytecodeAssembler few;
                     const Label fewLeaf = few.newLabel();
                     unlessAbove(few, form, 0, 0, fewLeaf);
                     callLess(few, form, "many", 0).op(Op::kPop);
                     few.bind(fewLeaf);
                     arg(few, form, 0);
                     traceWith(few, "few ");
                     BytecodeAssembler many;
                     const Label manyLeaf = many.newLabel();
                     arg(many, form, 0).pushInteger(10).op(Op::kMultiply).storeRegister(199).op(Op::kPop);
                     unlessAbove(many, form, 0, 0, manyLeaf);
                     callLess(many, form, "few", 0).op(Op::kPop);
                     many.bind(manyLeaf).pushRegister(199);
                     traceWith(many, "many ");
                     define(p.code, form, "few", 1, few);
                     if (form == Form::kRegisters) {
                       p.code.defineFunction2("many", 200, kNoObjects, {{1, "p0"}}, ended(form, many));
                     } else {
                       p.code.defineFunction2("many", 200, kNoObjects, {{0, "p0"}}, ended(form, many));
                     }
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "few", {Item::integer(4)}); });
                   },
                   repeated("few 0|many 10|few 2|many 30|few 4", 3), {"few", "many"}});
  cases.push_back({"registers past a small file, in frames kept from calls of a larger one",
                   [](Program& p, Form form) {
                     // small(n), of 2 registers, and none(n), of none, store n into register 5,
                     // past their files, and trace it (undefined); large(n), of 200, stores
                     // "large " + n there, calls both and traces its own.
                     BytecodeAssembler small;
                     arg(small, form, 0).storeRegister(5).op(Op::kPop).pushRegister(5);
                     traceWith(small, "small ");
                     BytecodeAssembler large;
                     large.pushString("large ");
                     arg(large, form, 0).op(Op::kAdd2).storeRegister(5).op(Op::kPop);
                     callWith(large, "small", {[form](BytecodeAssembler& c) { arg(c, form, 0); }}).op(Op::kPop);
                     callWith(large, "none", {[form](BytecodeAssembler& c) { arg(c, form, 0); }}).op(Op::kPop);
                     large.pushRegister(5);
                     traceTop(large);
                     const uint8_t parameterRegister = form == Form::kRegisters ? 1 : 0;
                     p.code.defineFunction2("small", 2, kNoObjects, {{parameterRegister, "p0"}}, ended(form, small));
                     BytecodeAssembler none = small;
                     p.code.defineFunction2("none", 0, kNoObjects, {{0, "p0"}}, ended(form, none));
                     p.code.defineFunction2("large", 200, kNoObjects, {{parameterRegister, "p0"}}, ended(form, large));
                     repeat(p.code, 3, [](BytecodeAssembler& code) { code.callFunction("large", {Item::reg(0)}).op(Op::kPop); });
                   },
                   "small undefined|small undefined|large 0|small undefined|small undefined|large 1|"
                   "small undefined|small undefined|large 2",
                   {"small", "large", "none"}});
  cases.push_back({"one function called from its target's code and another target's",
                   [](Program& p, Form form) {
                     // f(n) { trace(t + n); if (n > 0) f(n - 1); trace(t + n) }
                     BytecodeAssembler f;
                     const Label leaf = f.newLabel();
                     getVariable(f, "t");
                     arg(f, form, 0).op(Op::kAdd2);
                     traceTop(f);
                     unlessAbove(f, form, 0, 0, leaf);
                     callLess(f, form, "f", 0).op(Op::kPop);
                     f.bind(leaf);
                     getVariable(f, "t");
                     arg(f, form, 0).op(Op::kAdd2);
                     traceTop(f);
                     define(p.code, form, "f", 1, f);
                     call(p.code, "f", {Item::integer(1)});
                     call(p.code, "f", {Item::integer(1)});
                     // The other target finds the function as shared, on the global object.
                     getVariable(p.code, "f").pushString("shared");
                     p.code.push({Item::integer(2), Item::string("share")}).op(Op::kCallFunction).op(Op::kPop);
                     call(p.otherTarget, "shared", {Item::integer(1)});
                     call(p.otherTarget, "shared", {Item::integer(1)});
                   },
                   // The calling code's target stands in for the one the chain holds: from the
                   // other target's code, t is its t and f is found nowhere.
                   repeated("target t1|target t0|target t0|target t1", 2) + "|" + repeated("other t1", 4), {"f"}});
  cases.push_back({"collections started and finished on both sides of calls and returns",
                   [](Program& p, Form form) {
                     // g(n) { startCycle(); garbage; trace("g " + n); return {v: "made " + n} }
                     // f(n) { r = g(n); collect(); trace(r.v); if (n > 0) f(n - 1); startCycle(); trace(r.v) }
                     BytecodeAssembler g;
                     call(g, "startCycle", {});
                     for (int index = 0; index < 12; ++index) g.pushInteger(0).op(Op::kInitObject).op(Op::kPop);
                     arg(g, form, 0);
                     traceWith(g, "g ");
                     g.pushString("v").pushString("made ");
                     arg(g, form, 0).op(Op::kAdd2).pushInteger(1).op(Op::kInitObject).op(Op::kReturn);
                     BytecodeAssembler f;
                     const Label leaf = f.newLabel();
                     callWith(f, "g", {[form](BytecodeAssembler& c) { arg(c, form, 0); }}).storeRegister(5).op(Op::kPop);
                     call(f, "collect", {});
                     f.pushRegister(5).pushString("v").op(Op::kGetMember);
                     traceTop(f);
                     unlessAbove(f, form, 0, 0, leaf);
                     callLess(f, form, "f", 0).op(Op::kPop);
                     f.bind(leaf);
                     call(f, "startCycle", {});
                     f.pushRegister(5).pushString("v").op(Op::kGetMember);
                     traceTop(f);
                     if (form == Form::kRegisters) {
                       define(p.code, form, "g", 1, g);
                       define(p.code, form, "f", 1, f);
                     } else {
                       // By name, with a register file for the result.
                       p.code.defineFunction2("g", 8, kNoObjects, {{0, "p0"}}, ended(form, g));
                       p.code.defineFunction2("f", 8, kNoObjects, {{0, "p0"}}, ended(form, f));
                     }
                     repeat(p.code, 3, [](BytecodeAssembler& code) { call(code, "f", {Item::integer(2)}); });
                     call(p.code, "collect", {});
                   },
                   repeated("g 2|made 2|g 1|made 1|g 0|made 0|made 0|made 1|made 2", 3), {"f", "g"}});
  cases.push_back({"calls that end a with block and a try block, and a call in a finally with a return pending",
                   [](Program& p, Form form) {
                     // g(n) { return "g " + n }
                     // f(n) { with ({x: "with x"}) { g(n) }  trace(x);
                     //        try { trace(x); g(n) } finally { trace("finally " + n) }
                     //        try { return "from try " + n } finally { trace(g(n)) } }
                     BytecodeAssembler g;
                     g.pushString("g ");
                     arg(g, form, 0).op(Op::kAdd2).op(Op::kReturn);
                     BytecodeAssembler f;
                     const Label blockEnd = f.newLabel();
                     f.push({Item::string("x"), Item::string("with x"), Item::integer(1)}).op(Op::kInitObject);
                     f.with(blockEnd);
                     callWith(f, "g", {[form](BytecodeAssembler& c) { arg(c, form, 0); }});
                     f.bind(blockEnd);
                     f.op(Op::kPop);
                     traceVariable(f, "x");
                     const Label tryEnd = f.newLabel();
                     const Label finallyEnd = f.newLabel();
                     f.tryBlock(0x02, tryEnd, -1, finallyEnd, "e");
                     traceVariable(f, "x");
                     callWith(f, "g", {[form](BytecodeAssembler& c) { arg(c, form, 0); }});
                     f.bind(tryEnd);
                     arg(f, form, 0);
                     traceWith(f, "finally ");
                     f.bind(finallyEnd).op(Op::kPop);
                     const Label returnEnd = f.newLabel();
                     const Label returnFinallyEnd = f.newLabel();
                     f.tryBlock(0x02, returnEnd, -1, returnFinallyEnd, "e");
                     f.pushString("from try ");
                     arg(f, form, 0).op(Op::kAdd2).op(Op::kReturn);
                     f.bind(returnEnd);
                     callWith(f, "g", {[form](BytecodeAssembler& c) { arg(c, form, 0); }});
                     traceTop(f);
                     f.bind(returnFinallyEnd);
                     define(p.code, form, "g", 1, g);
                     define(p.code, form, "f", 1, f);
                     p.code.push({Item::string("x"), Item::string("target x")}).op(Op::kSetVariable);
                     repeat(p.code, 3, [](BytecodeAssembler& code) {
                       code.callFunction("f", {Item::reg(0)});
                       traceTop(code);
                     });
                   },
                   "target x|target x|finally 0|g 0|from try 0|target x|target x|finally 1|g 1|from try 1|"
                   "target x|target x|finally 2|g 2|from try 2",
                   {"f", "g"}});
  return cases;
}

TEST_F(CallContinuationFixture, BodiesOfEveryShapeMatchTheRunsWithoutKeptTables) { runCases(shapeCases()); }

// ---------------------------------------------------------------------------
// The time check at every instruction around calls and returns
// ---------------------------------------------------------------------------

// g(n) { return n + 1 }, f(n, c) { countdown(c); trace(g(n)); trace(g(g(n))); return g(n) },
// sum as above, t(n, c) { countdown(c); return sum(n) }; warmed by three
// calls that set no countdown, then f(5, c) and t(30, c) with the time
// check c instructions into each.
Case countdownCase(int count) {
  return {"the time check at a chosen instruction",
          [count](Program& p, Form form) {
            BytecodeAssembler g;
            arg(g, form, 0).pushInteger(1).op(Op::kAdd2).op(Op::kReturn);
            BytecodeAssembler f;
            callWith(f, "countdown", {[form](BytecodeAssembler& c) { arg(c, form, 1); }}).op(Op::kPop);
            callWith(f, "g", {[form](BytecodeAssembler& c) { arg(c, form, 0); }});
            traceTop(f);
            callWith(f, "g", {[form](BytecodeAssembler& c) {
              callWith(c, "g", {[form](BytecodeAssembler& d) { arg(d, form, 0); }});
            }});
            traceTop(f);
            callWith(f, "g", {[form](BytecodeAssembler& c) { arg(c, form, 0); }}).op(Op::kReturn);
            BytecodeAssembler t;
            callWith(t, "countdown", {[form](BytecodeAssembler& c) { arg(c, form, 1); }}).op(Op::kPop);
            callWith(t, "sum", {[form](BytecodeAssembler& c) { arg(c, form, 0); }}).op(Op::kReturn);
            define(p.code, form, "g", 1, g);
            define(p.code, form, "f", 2, f);
            define(p.code, form, "sum", 1, sumBody(form));
            define(p.code, form, "t", 2, t);
            for (int warm = 0; warm < 3; ++warm) {
              call(p.code, "f", {Item::integer(1), Item::integer(-1)});
              call(p.code, "t", {Item::integer(3), Item::integer(-1)});
            }
            p.code.callFunction("f", {Item::integer(5), Item::integer(count)});
            traceTop(p.code);
            p.code.callFunction("t", {Item::integer(30), Item::integer(count)});
            traceTop(p.code);
            p.code.pushString("end");
            traceTop(p.code);
          },
          "", {"f", "g", "sum", "t"}};
}

// With the host letting the script go on, every count traces what a run
// without a time check traces (and the collecting runs collect there);
// with the host stopping it, each mode stops at the same instruction.
TEST_F(CallContinuationFixture, TheTimeCheckAtEveryInstructionAroundCallsMatchesTheRunsWithoutKeptTables) {
  const std::string warm = repeated("2|3", 3) + "|";
  const std::string full = warm + "6|7|6|465|end";
  for (const bool stops : {false, true}) {
    host.stepPerReading = stops ? 1000000 : 0;
    host.answer = stops ? 1 : 0;
    for (int count = 0; count <= 48; ++count) {
      const Case test = countdownCase(count);
      for (const Form form : test.forms) {
        SCOPED_TRACE(std::string(stops ? "stopped, " : "going on, ") + std::to_string(count) +
                     ", " + formName(form));
        host.questions = 0;
        const std::string reference = runOnce(test, form, Mode::kNoKeptTables);
        const int questions = host.questions;
        if (!stops) {
          EXPECT_EQ(reference, full);
        } else {
          EXPECT_EQ(questions, 1);
          EXPECT_EQ(full.compare(0, reference.size(), reference), 0) << reference;
        }
        for (const Mode mode : kModes) {
          if (mode == Mode::kNoKeptTables) continue;
          host.questions = 0;
          EXPECT_EQ(runOnce(test, form, mode), reference) << modeName(mode);
          EXPECT_EQ(host.questions, questions) << modeName(mode);
        }
      }
    }
  }
  host.stepPerReading = 0;
  host.answer = 0;
}

// ---------------------------------------------------------------------------
// Versions and security contexts that change inside a recursion
// ---------------------------------------------------------------------------

// A function without a version of its own runs as its caller's version,
// which reads a pushed text's bytes by its own rule (UTF-8 from version 6,
// one unit a byte below): k(n) { if (n > 0) units(g(n - 1)); units(text);
// return text }, with g(n) { return k(n) } defined by code of version 5,
// so that the deepest calls of k run as version 5 and the outermost as
// version 8, each reading the text at the same position of k's body. (The
// length member would not tell: it counts by the running version.)
TEST_F(CallContinuationFixture, AVersionlessFunctionInsideARecursionOfTwoVersionsMatchesTheRunsWithoutKeptTables) {
  BytecodeAssembler body;
  const Label read = body.newLabel();
  getVariable(body, "n").pushInteger(0).op(Op::kGreater).op(Op::kNot).branchIfTrue(read);
  getVariable(body, "n").pushInteger(1).op(Op::kSubtract);
  body.push({Item::integer(1), Item::string("g")}).op(Op::kCallFunction);
  body.push({Item::integer(1), Item::string("units")}).op(Op::kCallFunction).op(Op::kPop);
  body.bind(read).pushString("caf\xC3\xA9").op(Op::kPushDuplicate);
  body.push({Item::integer(1), Item::string("units")}).op(Op::kCallFunction).op(Op::kPop);
  body.op(Op::kReturn);
  const std::vector<uint8_t> bodyBytes = body.finish();
  // The definition after its name: one parameter, n, then the code size.
  std::vector<uint8_t> definition = {1, 0, 'n', 0, static_cast<uint8_t>(bodyBytes.size()),
                                     static_cast<uint8_t>(bodyBytes.size() >> 8)};
  const int32_t bodyOffset = static_cast<int32_t>(definition.size());
  definition.insert(definition.end(), bodyBytes.begin(), bodyBytes.end());
  std::string traces[4];
  for (const Mode mode : kModes) {
    SCOPED_TRACE(modeName(mode));
    restart();
    ScriptFunction* function = ScriptFunction::create(*player);
    ASSERT_NE(function, nullptr);
    held[3].assignObject(function);
    // Its chain: the target, then the global object.
    Collector& collector = player->collector();
    ScopeLink* chain = ScopeLink::make(collector, state->globalObject(), nullptr, 0, 0);
    chain = ScopeLink::make(collector, target, chain, 0, 0);
    ASSERT_TRUE(function->setDefinition(definition.data(), static_cast<int32_t>(definition.size()), bodyOffset, 0,
                                        nullptr, nullptr, 0, chain, FunctionDefinitionReader::Form::kPlain));
    (void)target->put(player->intern("k"), objectValue(function), 0);
    state->disabledGuard = guardOf(mode);
    if (mode == Mode::kKeptCollecting) player->collector().setTortureMode(TortureMode::kOn);
    BytecodeAssembler five;
    BytecodeAssembler gBody;
    getVariable(gBody, "n").push({Item::integer(1), Item::string("k")}).op(Op::kCallFunction).op(Op::kReturn);
    five.defineFunction("g", {"n"}, gBody);
    queueAction(five.finish(), 5);
    BytecodeAssembler eight;
    for (int round = 0; round < 12; ++round) call(eight, "k", {Item::integer(2)});
    call(eight, "k", {Item::integer(0)});
    queueAction(eight.finish(), 8);
    ActionInterpreter::run(*state, NestedRun::kRefused);
    player->collector().setTortureMode(TortureMode::kOff);
    state->disabledGuard = Guard::kNone;
    EXPECT_EQ(function->keptDecodeTable() != nullptr, mode != Mode::kNoKeptTables);
    traces[static_cast<int>(mode)] = traceText();
  }
  // Each round: k(0) and k(1) as version 5, k(2) as version 8, each also
  // counting the text its callee returned.
  EXPECT_EQ(traces[0], repeated("5|5|5|5|4", 12) + "|4");
  for (const Mode mode : kModes) EXPECT_EQ(traces[static_cast<int>(mode)], traces[0]) << modeName(mode);
}

// Contexts that outlive every player a test makes.
TestSecurityContexts& testContexts() {
  static TestSecurityContexts contexts;
  return contexts;
}

// f, defined by code of one security context, and g, of another in the
// same domain, call each other: each call of g leaves the loop for the
// frame loop, which starts its body under its own context and resumes f
// under f's. Then s, of the first context, recurses down to h, whose
// native leaves the other context running on its return. whose() traces
// the context running it.
TEST_F(CallContinuationFixture, ARecursionAcrossTwoSecurityContextsMatchesTheRunsWithoutKeptTables) {
  static SecurityContext* const own = testContexts().make(8, OtherOwners::kRefused);
  static SecurityContext* const other = testContexts().make(8, OtherOwners::kRefused);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  TestSecurityContexts::shareOwner(*other, *own);
  struct Whose {
    static void hook(NativeCall& call) {
      const SecurityContext* running = call.player->currentSecurityContext();
      current()->traced.push_back(running == own ? "own" : running == other ? "other" : "neither");
    }
    // switchToOther(): the other context becomes the running one, and
    // stays so when the native returns.
    static void switchHook(NativeCall& call) { call.player->setCurrentSecurityContext(other); }
  };
  for (const Form form : kForms) {
    SCOPED_TRACE(formName(form));
    std::string traces[4];
    for (const Mode mode : kModes) {
      SCOPED_TRACE(modeName(mode));
      restart();
      ScriptObject* global = tracingGlobalOf(own);
      ASSERT_NE(global, nullptr);
      ASSERT_NE(player->defineNativeMethod(*global, "whose", &Whose::hook, 0), nullptr);
      ASSERT_NE(player->defineNativeMethod(*global, "share", &CallContinuationFixture::shareHook, 0), nullptr);
      ASSERT_NE(player->defineNativeMethod(*global, "switchToOther", &Whose::switchHook, 0), nullptr);
      state->disabledGuard = guardOf(mode);
      if (mode == Mode::kKeptCollecting) player->collector().setTortureMode(TortureMode::kOn);
      // g(n) { whose(); if (n > 0) f(n - 1); trace("g " + n) }, shared by the other context's code.
      BytecodeAssembler g;
      const Label gLeaf = g.newLabel();
      call(g, "whose", {});
      unlessAbove(g, form, 0, 0, gLeaf);
      callLess(g, form, "f", 0).op(Op::kPop);
      g.bind(gLeaf);
      arg(g, form, 0);
      traceWith(g, "g ");
      BytecodeAssembler otherCode;
      define(otherCode, form, "g", 1, g);
      getVariable(otherCode, "g").pushString("g");
      otherCode.push({Item::integer(2), Item::string("share")}).op(Op::kCallFunction).op(Op::kPop);
      // f(n) { whose(); trace(pool entry 0); if (n > 0) g(n - 1); whose(); trace("f " + n) }
      BytecodeAssembler f;
      const Label fLeaf = f.newLabel();
      call(f, "whose", {});
      f.push({Item::constant(0)});
      traceTop(f);
      unlessAbove(f, form, 0, 0, fLeaf);
      callLess(f, form, "g", 0).op(Op::kPop);
      f.bind(fLeaf);
      call(f, "whose", {});
      arg(f, form, 0);
      traceWith(f, "f ");
      BytecodeAssembler ownCode;
      ownCode.constantPool({"own pool"});
      define(ownCode, form, "f", 1, f);
      getVariable(ownCode, "f").pushString("f");
      ownCode.push({Item::integer(2), Item::string("share")}).op(Op::kCallFunction).op(Op::kPop);
      // h() { whose(); switchToOther(); whose() }
      // s(n) { if (n > 0) s(n - 1) else h(); whose(); trace("s " + n) }
      BytecodeAssembler h;
      call(h, "whose", {});
      call(h, "switchToOther", {});
      call(h, "whose", {});
      BytecodeAssembler switching;
      const Label sLeaf = switching.newLabel();
      const Label sAfter = switching.newLabel();
      unlessAbove(switching, form, 0, 0, sLeaf);
      callLess(switching, form, "s", 0).op(Op::kPop);
      switching.jump(sAfter);
      switching.bind(sLeaf);
      call(switching, "h", {});
      switching.bind(sAfter);
      call(switching, "whose", {});
      arg(switching, form, 0);
      traceWith(switching, "s ");
      define(ownCode, form, "h", 0, h);
      define(ownCode, form, "s", 1, switching);
      BytecodeAssembler calls;
      for (int round = 0; round < 3; ++round) call(calls, "f", {Item::integer(3)});
      for (int round = 0; round < 3; ++round) {
        call(calls, "s", {Item::integer(2)});
        call(calls, "whose", {});
      }
      for (const auto& [code, context] : {std::pair{&otherCode, other}, std::pair{&ownCode, own}, std::pair{&calls, own}}) {
        codes.push_back(code->finish());
        auto* record = new (player->collector()) ActionRecord();
        record->setCode(codes.back().data(), static_cast<int32_t>(codes.back().size()), -1);
        record->setTargetObject(target);
        record->setVersion(8);
        record->setSecurityContext(context);
        ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
      }
      target->setSecurityContext(own);
      ActionInterpreter::run(*state, NestedRun::kRefused);
      player->collector().setTortureMode(TortureMode::kOff);
      state->disabledGuard = Guard::kNone;
      EXPECT_EQ(state->frameCount(), 0);
      traces[static_cast<int>(mode)] = traceText();
    }
    // A context a native leaves running lasts until its caller's frame
    // ends: each caller goes on under its own.
    EXPECT_EQ(traces[0], repeated("own|own pool|other|own|own pool|other|g 0|own|f 1|g 2|own|f 3", 3) + "|" +
                             repeated("own|other|own|s 0|own|s 1|own|s 2|own", 3));
    for (const Mode mode : kModes) EXPECT_EQ(traces[static_cast<int>(mode)], traces[0]) << modeName(mode);
  }
}

// A nested run (a conversion's valueOf, from a caller's sum) whose
// function leaves another security context running, so that its callee
// starts in the frame loop, and returns through it to the nested function,
// whose own return then ends the nested run: the frame below it is the
// caller's, whose sum still waits for the value. Each round runs the
// nested function from its kept table.
TEST_F(CallContinuationFixture, AReturnFromANestedRunToTheFrameThatStartedItEndsTheNestedRun) {
  static SecurityContext* const switched = testContexts().make(8, OtherOwners::kGranted);
  ASSERT_NE(switched, nullptr);
  struct Switch {
    static void hook(NativeCall& call) { call.player->setCurrentSecurityContext(switched); }
  };
  const Case test = {
      "a nested run's return to the frame that started it",
      [](Program& p, Form form) {
        // leaf() { return 1 }
        BytecodeAssembler leaf;
        leaf.pushInteger(1).op(Op::kReturn);
        // valueOf() { switchContext(); leaf(); trace("valueOf"); return 5 }
        BytecodeAssembler valueOf;
        call(valueOf, "switchContext", {});
        call(valueOf, "leaf", {});
        valueOf.pushString("valueOf");
        traceTop(valueOf);
        valueOf.pushInteger(5).op(Op::kReturn);
        // h(n) { trace(n + o); trace("h after") }
        BytecodeAssembler h;
        arg(h, form, 0);
        getVariable(h, "o").op(Op::kAdd2);
        traceTop(h);
        h.pushString("h after");
        traceTop(h);
        define(p.code, form, "leaf", 0, leaf);
        define(p.code, form, "valueOf", 0, valueOf);
        define(p.code, form, "h", 1, h);
        p.code.pushString("o").pushString("valueOf");
        getVariable(p.code, "valueOf").pushInteger(1).op(Op::kInitObject).op(Op::kSetVariable);
        repeat(p.code, 4, [](BytecodeAssembler& code) {
          code.callFunction("h", {Item::reg(0)}).op(Op::kPop);
          // The timeline's own sum.
          code.pushRegister(0);
          getVariable(code, "o").op(Op::kAdd2);
          traceTop(code);
        });
      },
      "valueOf|5|h after|valueOf|5|valueOf|6|h after|valueOf|6|valueOf|7|h after|valueOf|7|valueOf|8|h after|valueOf|8",
      {"valueOf", "h", "leaf"}};
  for (const Form form : kForms) {
    SCOPED_TRACE(formName(form));
    std::string traces[4];
    for (const Mode mode : kModes) {
      SCOPED_TRACE(modeName(mode));
      restart();
      ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "switchContext", &Switch::hook, 0), nullptr);
      Program program;
      test.build(program, form);
      state->disabledGuard = guardOf(mode);
      if (mode == Mode::kKeptCollecting) player->collector().setTortureMode(TortureMode::kOn);
      queueAction(program.code.finish(), 8);
      ActionInterpreter::run(*state, NestedRun::kRefused);
      player->collector().setTortureMode(TortureMode::kOff);
      state->disabledGuard = Guard::kNone;
      EXPECT_EQ(state->frameCount(), 0);
      traces[static_cast<int>(mode)] = traceText();
    }
    EXPECT_EQ(traces[0], test.trace);
    for (const Mode mode : kModes) EXPECT_EQ(traces[static_cast<int>(mode)], traces[0]) << modeName(mode);
  }
}

}  // namespace
