// Shared set-up of the interpreter tests of every layer: a player, the
// interpreter state, an injected clock and host answers, a target object and
// a trace native.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <deque>
#include <vector>

#include "tests/support/TestPlayer.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionInterpreterRun.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/MovieGlobals.h"

using Item = BytecodeAssembler::Item;
using Label = BytecodeAssembler::Label;

// A clock that moves only when told (or by a fixed step per reading), and
// scripted answers to the time-limit question.
class TestHost : public InterpreterHost {
 public:
  uint32_t tickCount() override {
    now += stepPerReading;
    return now;
  }
  int askStopScript() override {
    questions += 1;
    return answer;
  }
  int32_t framesLoaded(const MovieInstance* target) override {
    (void)target;
    return framesLoadedCount;
  }
  uint32_t now = 1000;
  uint32_t stepPerReading = 0;
  int answer = 0;
  int questions = 0;
  int32_t framesLoadedCount = kAllFramesLoaded;
};

class InterpreterFixture : public testing::Test {
 public:
  void SetUp() override {
    player = Player::create(8);
    ASSERT_NE(player, nullptr);
    state = InterpreterState::create(*player);
    ASSERT_NE(state, nullptr);
    state->setHost(&host);
    root.setRange(held, sizeof held);
    target = player->newScriptObject(ScriptObject::kMinimumCapacity);
    ASSERT_NE(target, nullptr);
    held[0].assignObject(target);
    ScriptObject* global = state->globalObject();
    ASSERT_NE(global, nullptr);
    current() = this;
    ASSERT_NE(player->defineNativeMethod(*global, "trace", &InterpreterFixture::traceHook, 0), nullptr);
  }
  void TearDown() override {
    for (ScriptValue& value : held) value.clear();
    root.unregister();
    delete state;
    delete player;
    current() = nullptr;
  }
  // Each security domain has a global object of its own: the one that code
  // running under context sees, with the trace native in it.
  ScriptObject* tracingGlobalOf(SecurityContext* context) {
    ScriptObject* global = globalOfContext(*player, context);
    if (global != nullptr && global->findPropertyByCString("trace") == nullptr) {
      (void)player->defineNativeMethod(*global, "trace", &InterpreterFixture::traceHook, 0);
    }
    return global;
  }

  static InterpreterFixture*& current() {
    static InterpreterFixture* fixture = nullptr;
    return fixture;
  }
  // The trace native: records the text of every argument it is passed.
  static void traceHook(NativeCall& call) {
    std::string line;
    for (int32_t index = 0; index < call.argumentCount; ++index) {
      char* text = call.player->valueToCString(call.arguments[index]);
      if (index > 0) line += ' ';
      line += text;
      freeMemory(text);
    }
    current()->traced.push_back(line);
  }

  // Queues one action of the code on the normal queue.
  void queueAction(const std::vector<uint8_t>& code, int version = 8, int32_t limit = -1) {
    codes.push_back(code);
    auto* record = new (player->collector()) ActionRecord();
    record->setCode(codes.back().data(), static_cast<int32_t>(codes.back().size()), limit);
    record->setTargetObject(target);
    record->setVersion(version);
    ASSERT_TRUE(state->queue(StageQueue::kNormal).append(record));
  }
  // Runs one action as the tick would.
  void run(const BytecodeAssembler& code, int version = 8) {
    queueAction(code.finish(), version);
    ActionInterpreter::run(*state, NestedRun::kRefused);
  }
  void runBytes(const std::vector<uint8_t>& code, int version = 8, int32_t limit = -1) {
    queueAction(code, version, limit);
    ActionInterpreter::run(*state, NestedRun::kRefused);
  }
  // Runs a timeline action that defines function name, which returns text.
  void defineReturning(const char* name, const char* text) {
    BytecodeAssembler body;
    body.pushString(text).op(ActionOpcode::kReturn);
    BytecodeAssembler define;
    define.defineFunction(name, {}, body);
    run(define);
  }
  // The function that a timeline action defined under name on the target.
  ScriptValue definedFunction(const char* name) {
    PropertySlot* slot = target->findPropertyByCString(name);
    EXPECT_NE(slot, nullptr);
    return slot != nullptr ? slot->value() : ScriptValue::undefined();
  }
  // The number in the target's variable name, or -1 when it has none.
  double targetNumber(const char* name) {
    PropertySlot* slot = target->findPropertyByCString(name);
    return slot != nullptr ? player->toNumber(slot->value()) : -1;
  }
  std::string traceText() const {
    std::string out;
    for (const std::string& line : traced) {
      if (!out.empty()) out += '|';
      out += line;
    }
    return out;
  }

  Player* player = nullptr;
  InterpreterState* state = nullptr;
  TestHost host;
  ScriptObject* target = nullptr;
  ScriptValue held[8];
  GcRoot root;
  std::vector<std::string> traced;
  std::deque<std::vector<uint8_t>> codes;  // a deque keeps earlier codes in place
};

// A kept frame after one call: the state's next frame is pushed, its local
// object linked in front of chain, popped, then taken again as the next
// call's frame and pushed. Gives the frame and, in local, the first call's
// local object; null when either frame or the object could not be had.
inline CallFrame* keptFrameAfterOneCall(InterpreterState& state, Collector& collector, ScopeLink* chain,
                                        ScriptObject*& local) {
  CallFrame* frame = state.newCallFrame();
  if (frame == nullptr) return nullptr;
  state.pushCallFrame(frame);
  bool keysKept = false;
  local = frame->localScopeObjectForBinding(&keysKept);
  if (local == nullptr) return nullptr;
  frame->setChain(frame->makeLocalLink(collector, local, chain));
  state.popCallFrame();
  if (state.newCallFrame() != frame) return nullptr;
  state.pushCallFrame(frame);
  return frame;
}

// A value holding the object (the setObject rules apply).
inline ScriptValue objectValue(ScriptObject* object) {
  ScriptValue value;
  value.setObject(object);
  return value;
}

// Emits a call of trace with the value on top of the stack, dropping the result.
inline BytecodeAssembler& traceTop(BytecodeAssembler& code) {
  return code.push({Item::integer(1), Item::string("trace")}).op(ActionOpcode::kCallFunction).op(ActionOpcode::kPop);
}
// Emits: while the top value is not undefined, trace it; then drop the
// undefined end marker.
inline void traceUntilUndefined(BytecodeAssembler& code) {
  const BytecodeAssembler::Label loop = code.newLabel();
  const BytecodeAssembler::Label done = code.newLabel();
  code.bind(loop);
  code.op(ActionOpcode::kPushDuplicate).push({Item::undefined()}).op(ActionOpcode::kStrictEquals);
  code.branchIfTrue(done);
  traceTop(code);
  code.jump(loop);
  code.bind(done);
  code.op(ActionOpcode::kPop);
}
// Emits trace(variable).
inline BytecodeAssembler& traceVariable(BytecodeAssembler& code, const char* name) {
  code.pushString(name).op(ActionOpcode::kGetVariable);
  return traceTop(code);
}

// A loop of 33,000 rounds of six instructions (register 0 counts up to
// 33,000), then trace(register 0): a little over three times 65,536
// instructions, so the time check comes three times in one run.
inline BytecodeAssembler countingLoop() {
  BytecodeAssembler code;
  const BytecodeAssembler::Label top = code.newLabel();
  const BytecodeAssembler::Label done = code.newLabel();
  code.pushInteger(0).storeRegister(0).op(ActionOpcode::kPop);
  code.bind(top);
  code.pushRegister(0).op(ActionOpcode::kIncrement).storeRegister(0).op(ActionOpcode::kPop);
  code.push({Item::reg(0), Item::integer(33000)}).op(ActionOpcode::kEquals2).branchIfTrue(done);
  code.jump(top);
  code.bind(done);
  code.callFunction("trace", {Item::reg(0)}).op(ActionOpcode::kPop);
  return code;
}
