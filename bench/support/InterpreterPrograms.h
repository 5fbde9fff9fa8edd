// The interpreter benchmarks' shared half: an engine with a player, an
// interpreter state and a target object, and the bytecode of the measured
// programs with the results they must give.
#pragma once

#include <cstdint>
#include <vector>

#include "player/Player.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/PageArena.h"
#include "runtime/objects/ScriptObject.h"
#include "tests/support/BytecodeAssembler.h"

namespace interpreter_programs {

using Item = BytecodeAssembler::Item;
using Label = BytecodeAssembler::Label;
using Op = ActionOpcode;

// Runs hand-assembled bytecode programs on a live interpreter and reads their answers back. An
// Engine owns a player and the interpreter state made from it, and keeps one target object
// reachable across runs. run queues the code with that object as its target, and variable reads
// what a program stored under a name such as result. The program builders return finished byte
// vectors, and the constants after them pair arguments with expected results. resetPeakHeap has to
// come before the measured run, because peakHeapBytes subtracts the pages held at that moment.
class Engine {
 public:
  Engine() {
    m_player = Player::create(8);
    m_state = InterpreterState::create(*m_player);
    m_state->noTimeLimit = true;
    // The root is registered by address, so an Engine must stay where it was built.
    m_root.setRange(&m_held, sizeof m_held);
    m_target = m_player->newScriptObject(ScriptObject::kMinimumCapacity);
    m_held.assignObject(m_target);
  }
  ~Engine() {
    // The held value and the root go while the player's collector still exists, and the state goes
    // before the player it was created from.
    m_held.clear();
    m_root.unregister();
    delete m_state;
    delete m_player;
  }
  void run(const std::vector<uint8_t>& code) {
    auto* record = new (m_player->collector()) ActionRecord();
    record->setCode(code.data(), static_cast<int32_t>(code.size()), -1);
    record->setTargetObject(m_target);
    (void)m_state->queue(StageQueue::kNormal).append(record);
    ActionInterpreter::run(*m_state, NestedRun::kRefused);
  }
  // Starts the collector's peak count from the pages it holds now.
  void resetPeakHeap() { m_player->collector().resetPeakPagesHeld(); m_pagesAtReset = m_player->collector().pagesHeld(); }
  // The most collected bytes held at once above those held at the reset.
  double peakHeapBytes() const {
    const size_t peak = m_player->collector().peakPagesHeld();
    // The comparison keeps the unsigned subtraction from wrapping. A peak of 12 pages with 9 at
    // the reset counts as 3 pages.
    return static_cast<double>(peak > m_pagesAtReset ? peak - m_pagesAtReset : 0) * PageArena::kPageSize;
  }
  double variable(const char* name) {
    PropertySlot* slot = m_target->findPropertyByCString(name);
    // No expected result below is negative, so -1 for a missing name cannot pass as a right
    // answer.
    return slot != nullptr ? m_player->toNumber(slot->value()) : -1;
  }

 private:
  Player* m_player = nullptr;
  InterpreterState* m_state = nullptr;
  ScriptObject* m_target = nullptr;
  ScriptValue m_held;
  GcRoot m_root;
  size_t m_pagesAtReset = 0;
};

inline std::vector<uint8_t> fibProgram(bool registers, int n) {
  BytecodeAssembler body;
  const Label recurse = body.newLabel();
  // The register form finds n in register 1, where defineFunction2 below binds it. The other form
  // pushes the name and needs kGetVariable to turn it into the value.
  const Item argument = registers ? Item::reg(1) : Item::string("n");
  auto pushArgument = [&]() {
    body.push({argument});
    if (!registers) body.op(Op::kGetVariable);
  };
  pushArgument();
  // The branch is taken when n < 2 is false, so 0 and 1 return themselves and 2 upwards recurse.
  body.pushInteger(2).op(Op::kLess2).op(Op::kNot).branchIfTrue(recurse);
  pushArgument();
  body.op(Op::kReturn).bind(recurse);
  pushArgument();
  // The first call's result stays on the stack beneath the second call's operands until kAdd2
  // takes both.
  body.pushInteger(1).op(Op::kSubtract).push({Item::integer(1), Item::string("fib")}).op(Op::kCallFunction);
  pushArgument();
  body.pushInteger(2).op(Op::kSubtract).push({Item::integer(1), Item::string("fib")}).op(Op::kCallFunction);
  body.op(Op::kAdd2).op(Op::kReturn);
  BytecodeAssembler code;
  if (registers) {
    code.defineFunction2("fib", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}}, body);
  } else {
    code.defineFunction("fib", {"n"}, body);
  }
  // The name is pushed before the call, so kSetVariable finds it under the returned value.
  code.pushString("result").callFunction("fib", {Item::integer(n)}).op(Op::kSetVariable);
  return code.finish();
}

// r0 = 0; r1 = 0; while (r0 != count) { r1 = r1 + r0; r0 = r0 + 1 } result = r1
inline std::vector<uint8_t> loopProgram(int count) {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  const Label done = code.newLabel();
  code.pushInteger(0).storeRegister(0).op(Op::kPop).pushInteger(0).storeRegister(1).op(Op::kPop);
  // The test is for equality, so count must not be negative: r0 only climbs from 0. A count of 3
  // takes r1 through 0, 1 and 3.
  code.bind(top).push({Item::reg(0), Item::integer(count)}).op(Op::kEquals2).branchIfTrue(done);
  // storeRegister leaves its value on the stack. Without the kPop the stack would grow on each
  // pass.
  code.push({Item::reg(1), Item::reg(0)}).op(Op::kAdd2).storeRegister(1).op(Op::kPop);
  code.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
  code.bind(done).pushString("result").pushRegister(1).op(Op::kSetVariable);
  return code.finish();
}

// r2 = {x: 3, y: 2, z: 1}; r0 = 0; r1 = 0;
// while (r0 != count) { r1 = r1 + r2.x; r0 = r0 + 1 } result = r1
inline std::vector<uint8_t> memberReadProgram(int count) {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  const Label done = code.newLabel();
  code.push({Item::string("x"), Item::integer(3), Item::string("y"), Item::integer(2), Item::string("z"),
             Item::integer(1), Item::integer(3)});
  code.op(Op::kInitObject).storeRegister(2).op(Op::kPop);
  code.pushInteger(0).storeRegister(0).op(Op::kPop).pushInteger(0).storeRegister(1).op(Op::kPop);
  code.bind(top).push({Item::reg(0), Item::integer(count)}).op(Op::kEquals2).branchIfTrue(done);
  // r1 waits under the object and the name while kGetMember replaces those two with 3.
  code.push({Item::reg(1), Item::reg(2), Item::string("x")}).op(Op::kGetMember).op(Op::kAdd2);
  code.storeRegister(1).op(Op::kPop);
  code.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
  code.bind(done).pushString("result").pushRegister(1).op(Op::kSetVariable);
  return code.finish();
}

constexpr int kFibArgument = 25;
constexpr double kFibResult = 75025;
// The sum for this count is 49,999,995,000,000, too large for 32 bits, so kLoopResult converts to
// double before it multiplies.
constexpr int kLoopCount = 10000000;
// The sum of 0 .. kLoopCount - 1, exact in a double.
constexpr double kLoopResult = static_cast<double>(kLoopCount) * (kLoopCount - 1) / 2;
constexpr int kMemberReadCount = 10000000;
// The factor 3.0 is the x stored by memberReadProgram; the two must change together.
constexpr double kMemberReadResult = 3.0 * kMemberReadCount;

}  // namespace interpreter_programs
