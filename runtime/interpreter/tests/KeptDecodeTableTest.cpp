// The decoded instructions a function keeps from one call to the next:
// every call gives what the first gave, a run in another context (another
// constant pool, another movie version) decodes again, the atoms the
// entries push outlive every other holder, and code that jumps into an
// operand runs as it would without the table.
#include <string>
#include <vector>

#include "runtime/interpreter/ScriptFunction.h"
#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

constexpr uint16_t kNoObjects = kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper;

// The trace of every call, one text per line, repeated calls times.
std::string repeated(const std::string& once, int calls) {
  std::string all;
  for (int call = 0; call < calls; ++call) all += (all.empty() ? "" : "|") + once;
  return all;
}

// A body that runs from its start, resumes after each call it makes and
// loops, pushing registers, integers, texts and pool entries (alone, in
// lists and in pairs of pushes), storing, comparing, adding, multiplying
// and branching: each call traces the same values, the
// later ones from the kept entries (the positions after a call are met
// with the action resumed past the bytes that ran).
TEST_F(InterpreterFixture, EveryCallOfAKeptBodyGivesWhatTheFirstGave) {
  BytecodeAssembler body;
  const Label top = body.newLabel();
  const Label done = body.newLabel();
  body.constantPool({"pooled", "other"});
  body.pushInteger(0).storeRegister(1).op(Op::kPop);
  body.bind(top).pushRegister(1).pushInteger(3).op(Op::kLess2).op(Op::kNot).branchIfTrue(done);
  body.push({Item::reg(1), Item::string("text")}).op(Op::kPop);
  traceTop(body);
  body.push({Item::constant(0)});
  traceTop(body);
  body.pushRegister(1).pushInteger(100).op(Op::kMultiply);
  traceTop(body);
  body.pushRegister(1).pushRegister(2).op(Op::kAdd2).storeRegister(2).op(Op::kPop);
  body.pushRegister(1).op(Op::kIncrement).storeRegister(1).op(Op::kPop).jump(top);
  body.bind(done).pushRegister(2).op(Op::kReturn);
  BytecodeAssembler code;
  code.defineFunction2("f", 3, kNoObjects, {{2, "start"}}, body);
  constexpr int kCalls = 4;
  for (int call = 0; call < kCalls; ++call) {
    code.callFunction("f", {Item::integer(10 * call)});
    traceTop(code);
  }
  run(code);
  std::string expected;
  for (int call = 0; call < kCalls; ++call) {
    if (!expected.empty()) expected += "|";
    expected += "0|pooled|0|1|pooled|100|2|pooled|200|" + std::to_string(10 * call + 3);
  }
  EXPECT_EQ(traceText(), expected);
}

// The function defined in code of one pool, whose body pushes pool entry 0,
// then sets a pool of its own and pushes entry 0 again at the same position
// (a second pass). Each call starts under the defining pool. With the
// guard off the second call's first pass pushes what the first call's
// second pass decoded.
BytecodeAssembler poolCase() {
  BytecodeAssembler body;
  const Label top = body.newLabel();
  const Label done = body.newLabel();
  body.bind(top).push({Item::constant(0)});
  traceTop(body);
  body.constantPool({"second"});
  body.pushRegister(1).branchIfTrue(done);
  body.push({Item::boolean(true)}).storeRegister(1).op(Op::kPop).jump(top);
  body.bind(done);
  BytecodeAssembler code;
  code.constantPool({"first"});
  code.defineFunction2("f", 2, kNoObjects, {}, body);
  for (int call = 0; call < 3; ++call) code.callFunction("f", {}).op(Op::kPop);
  return code;
}

// The function f without a version of its own whose body returns the text.
ScriptFunction* versionlessTextFunction(InterpreterFixture& fixture, const char* text) {
  BytecodeAssembler body;
  body.pushString(text).op(Op::kReturn);
  const std::vector<uint8_t> bodyBytes = body.finish();
  std::vector<uint8_t> definition = {0, 0, static_cast<uint8_t>(bodyBytes.size()), 0};
  const int32_t bodyOffset = static_cast<int32_t>(definition.size());
  definition.insert(definition.end(), bodyBytes.begin(), bodyBytes.end());
  ScriptFunction* function = ScriptFunction::create(*fixture.player);
  EXPECT_NE(function, nullptr);
  if (function == nullptr) return nullptr;
  fixture.held[3].assignObject(function);
  EXPECT_TRUE(function->setDefinition(definition.data(), static_cast<int32_t>(definition.size()), bodyOffset, 0,
                                      nullptr, nullptr, 0, nullptr, FunctionDefinitionReader::Form::kPlain));
  (void)fixture.target->put(fixture.player->intern("f"), objectValue(function), 0);
  return function;
}

// The version whose reading of kVersionText the target's variable holds:
// version 8 reads four units, version 5 five.
constexpr const char* kVersionText = "caf\xC3\xA9";
std::string readingOf(InterpreterFixture& fixture, const char* name) {
  PropertySlot* slot = fixture.target->findPropertyByCString(name);
  const ScriptValue result = slot != nullptr ? slot->value() : ScriptValue::undefined();
  int32_t units = -1;
  if (result.isString() && result.stringChars() != nullptr) {
    units = 0;
    while (result.stringChars()[units] != 0) ++units;
  }
  return units == 4 ? "8" : units == 5 ? "5" : "?";
}

// A function without a version of its own runs as the calling code's
// version, which reads a pushed text's bytes by its own rule (UTF-8 from
// version 6, bytes of the system code page below): the same body called
// from code of version 8 three times and then of version 5 gives the text
// of each reading, told here by the version whose reading it is. With the
// guard off the version-5 call pushes the version-8 atom.
std::string versionCase(InterpreterFixture& fixture) {
  if (versionlessTextFunction(fixture, kVersionText) == nullptr) return "";
  BytecodeAssembler call;
  call.pushString("result").callFunction("f", {}).op(Op::kSetVariable);
  std::string readings;
  for (int version : {8, 8, 8, 5}) {
    fixture.run(call, version);
    readings += (readings.empty() ? "" : "|") + readingOf(fixture, "result");
  }
  return readings;
}

TEST_F(InterpreterFixture, AKeptBodyDecodesAgainInAnotherContext) {
  struct Case {
    const char* what;
    InterpreterState::DisabledGuard guard;
    std::string pool;
    const char* versions;
  } cases[] = {
      {"guarded", InterpreterState::DisabledGuard::kNone, repeated("first|second", 3), "8|8|8|5"},
      {"guard off", InterpreterState::DisabledGuard::kKeptDecodeContext,
       "first|second|" + repeated("second|second", 2), "8|8|8|8"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    state->disabledGuard = test.guard;
    traced.clear();
    run(poolCase());
    EXPECT_EQ(traceText(), test.pool);
    EXPECT_EQ(versionCase(*this), test.versions);
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// f(set) { if (set) <a pool of its own>; trace(<pool entry 0>); }, defined
// in code of one pool, and g() { f(true); f(false); } called three times:
// from its second run g runs on its kept instructions and makes its calls
// of f there, going on in f's kept instructions when they serve. Each call
// of f starts under the defining pool, so f(false) traces that pool's
// entry; the calls of f(true) decode the push again under f's own pool,
// and the next f(false) must not take f's table as it stands.
BytecodeAssembler calleePoolCase() {
  BytecodeAssembler f;
  const Label pushed = f.newLabel();
  f.pushRegister(1).op(Op::kNot).branchIfTrue(pushed);
  f.constantPool({"second"});
  f.bind(pushed).push({Item::constant(0)});
  traceTop(f);
  BytecodeAssembler g;
  g.callFunction("f", {Item::boolean(true)}).op(Op::kPop).callFunction("f", {Item::boolean(false)}).op(Op::kPop);
  BytecodeAssembler code;
  code.constantPool({"first"});
  code.defineFunction2("f", 2, kNoObjects, {{1, "set"}}, f);
  code.defineFunction2("g", 1, kNoObjects, {}, g);
  for (int call = 0; call < 3; ++call) code.callFunction("g", {}).op(Op::kPop);
  return code;
}

// The function without a version of its own of versionCase, called twice
// from the body of g() { first = f(); second = f(); }, which code of
// version 8 defines as g8 and code of version 5 as g5; then g8 and g5
// are called in turn, three times each. From their second runs both run
// their calls of f in their kept instructions, and may go on in f's there,
// which the call before left decoded under the other version.
std::string calleeVersionCase(InterpreterFixture& fixture) {
  if (versionlessTextFunction(fixture, kVersionText) == nullptr) return "";
  BytecodeAssembler g;
  g.pushString("first").callFunction("f", {}).op(Op::kSetVariable);
  g.pushString("second").callFunction("f", {}).op(Op::kSetVariable);
  BytecodeAssembler define8;
  define8.defineFunction("g8", {}, g);
  fixture.run(define8, 8);
  BytecodeAssembler define5;
  define5.defineFunction("g5", {}, g);
  fixture.run(define5, 5);
  std::string readings;
  for (int round = 0; round < 3; ++round) {
    for (int version : {8, 5}) {
      BytecodeAssembler call;
      call.callFunction(version == 8 ? "g8" : "g5", {}).op(Op::kPop);
      fixture.run(call, version);
      readings += (readings.empty() ? "" : "|") + readingOf(fixture, "first") + readingOf(fixture, "second");
    }
  }
  return readings;
}

// With the guard off a call that goes on in its callee's kept instructions
// takes them whatever context they were decoded in: each f(false) pushes
// what the f(true) before it decoded, and once g5 has run, g8's calls push
// the version-5 atom.
TEST_F(InterpreterFixture, ACalleeThatTheLoopGoesOnInDecodesAgainInAnotherContext) {
  struct Case {
    const char* what;
    InterpreterState::DisabledGuard guard;
    std::string pool;
    const char* versions;
  } cases[] = {
      {"guarded", InterpreterState::DisabledGuard::kNone, repeated("second|first", 3), "88|55|88|55|88|55"},
      {"guard off", InterpreterState::DisabledGuard::kCalleeKeptContext, repeated("second|second", 3),
       "88|55|55|55|55|55"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    state->disabledGuard = test.guard;
    traced.clear();
    run(calleePoolCase());
    EXPECT_EQ(traceText(), test.pool);
    EXPECT_EQ(state->frameCount(), 0);
    EXPECT_EQ(state->valueStack().top(), 0);
    EXPECT_EQ(calleeVersionCase(*this), test.versions);
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// f(mode): mode 0 traces pool entry 0, calls itself through call with
// mode 1 and goes on to the shared tail; mode 1 sets a pool of its own and
// takes the tail at once. The tail traces entry 0 again. From the second
// call of f(0) both runs take f's kept instructions: the run under the
// other pool decodes the tail again, and the outer run, back from the
// native call, must not go on in the table as that run left it (nor leave
// its own decodings in it for the next run under the other pool).
TEST_F(InterpreterFixture, ARunBackFromANativeThatRanItsOwnFunctionElsewhereDecodesAgain) {
  BytecodeAssembler f;
  const Label outer = f.newLabel();
  const Label tail = f.newLabel();
  f.pushRegister(1).op(Op::kNot).branchIfTrue(outer);
  f.constantPool({"second"});
  f.jump(tail);
  f.bind(outer).push({Item::constant(0)});
  traceTop(f);
  f.push({Item::integer(1), Item::null(), Item::integer(2), Item::string("f")}).op(Op::kGetVariable);
  f.pushString("call").op(Op::kCallMethod).op(Op::kPop);
  f.bind(tail).push({Item::constant(0)});
  traceTop(f);
  BytecodeAssembler code;
  code.constantPool({"first"});
  code.defineFunction2("f", 2, kNoObjects, {{1, "mode"}}, f);
  for (int call = 0; call < 3; ++call) code.callFunction("f", {Item::integer(0)}).op(Op::kPop);
  struct Case {
    const char* what;
    InterpreterState::DisabledGuard guard;
    std::string traces;
  } cases[] = {
      {"guarded", InterpreterState::DisabledGuard::kNone, repeated("first|second|first", 3)},
      // With the guard off the outer run pushes what the inner one decoded.
      {"guard off", InterpreterState::DisabledGuard::kNativeCallKeptTable, repeated("first|second|second", 3)},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    state->disabledGuard = test.guard;
    traced.clear();
    run(code);
    EXPECT_EQ(traceText(), test.traces);
    EXPECT_EQ(state->frameCount(), 0);
    EXPECT_EQ(state->valueStack().top(), 0);
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// Forty texts pushed one after another take the pushed-text table's
// sixteen entries in turn, so that only the kept entries hold most of
// their atoms between calls; every call, with collections between, traces
// them all.
TEST_F(InterpreterFixture, AtomsThatOnlyKeptEntriesHoldStayTheirTexts) {
  constexpr int kTexts = 40;
  BytecodeAssembler body;
  std::vector<std::string> texts;
  for (int index = 0; index < kTexts; ++index) texts.push_back("kept text number " + std::to_string(index));
  for (const std::string& text : texts) body.pushString(text.c_str());
  for (int index = 0; index < kTexts; ++index) traceTop(body);
  BytecodeAssembler code;
  code.defineFunction2("f", 1, kNoObjects, {}, body);
  run(code);
  std::string once;
  for (int index = kTexts - 1; index >= 0; --index) once += (once.empty() ? "" : "|") + texts[index];
  for (int call = 0; call < 4; ++call) {
    traced.clear();
    BytecodeAssembler calling;
    calling.callFunction("f", {}).op(Op::kPop);
    run(calling);
    player->collector().collect();
    EXPECT_EQ(traceText(), once) << "call " << call;
  }
}

// A jump into a push's operand, whose bytes then run as nots: positions
// that reading the body from its start never meets. With more of them
// than the kept table has spare entries, the full cycle runs the rest;
// every call gives the same truth.
TEST_F(InterpreterFixture, JumpsIntoAnOperandRunAsWithoutAKeptTable) {
  for (int nots : {3, 12, 13}) {
    SCOPED_TRACE(nots);
    traced.clear();
    BytecodeAssembler body;
    const Label hidden = body.newLabel();
    body.push({Item::boolean(false)});
    body.jump(hidden);
    // A push of null whose later bytes, unknown item types to the push,
    // are nots when run.
    body.bytes({codeByte(Op::kPush), static_cast<uint8_t>(nots + 1), 0, codeByte(PushItemType::kNull)});
    body.bind(hidden);
    body.bytes(std::vector<uint8_t>(static_cast<size_t>(nots), codeByte(Op::kNot)));
    traceTop(body);
    BytecodeAssembler code;
    code.defineFunction2("g", 1, kNoObjects, {}, body);
    for (int call = 0; call < 4; ++call) code.callFunction("g", {}).op(Op::kPop);
    run(code);
    EXPECT_EQ(traceText(), repeated(nots % 2 != 0 ? "true" : "false", 4));
  }
}

}  // namespace
