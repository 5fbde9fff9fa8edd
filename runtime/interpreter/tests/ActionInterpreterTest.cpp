// The interpreter loop and the value opcodes: loops, arithmetic, text, the
// comparison shortcut, fused opcodes, the skip counter and the limits.
#include "tests/support/InterpreterTestSupport.h"

#include "runtime/values/FpuControlGuard.h"

namespace {

using Op = ActionOpcode;

TEST_F(InterpreterFixture, EmptyActionAndEndOpcodeDoNothing) {
  runBytes({0x00});
  runBytes({});
  EXPECT_TRUE(traced.empty());
  EXPECT_EQ(state->frameCount(), 0);
  EXPECT_EQ(player->interpreterDepth(), 0);
}

TEST_F(InterpreterFixture, LoopWithVariablesSumsOneToHundred) {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  const Label done = code.newLabel();
  code.push({Item::string("sum"), Item::integer(0)}).op(Op::kSetVariable);
  code.push({Item::string("i"), Item::integer(1)}).op(Op::kSetVariable);
  code.bind(top);
  // while (!(100 < i))
  code.push({Item::integer(100), Item::string("i")}).op(Op::kGetVariable).op(Op::kLess2).branchIfTrue(done);
  code.push({Item::string("sum"), Item::string("sum")}).op(Op::kGetVariable);
  code.pushString("i").op(Op::kGetVariable).op(Op::kAdd2).op(Op::kSetVariable);
  code.push({Item::string("i"), Item::string("i")}).op(Op::kGetVariable).op(Op::kIncrement).op(Op::kSetVariable);
  code.jump(top);
  code.bind(done);
  traceVariable(code, "sum");
  run(code);
  EXPECT_EQ(traceText(), "5050");
  // A timeline variable lands on the target, not on the global object.
  EXPECT_NE(target->findPropertyByCString("sum"), nullptr);
  EXPECT_EQ(state->globalObject()->findPropertyByCString("sum"), nullptr);
}

TEST_F(InterpreterFixture, PushItemsOfEveryType) {
  BytecodeAssembler code;
  code.push({Item::number(1.5)});
  traceTop(code);
  // The double written low word first is a different number.
  code.bytes({codeByte(Op::kPush), 9, 0, codeByte(PushItemType::kDouble), 0, 0, 0, 0, 0, 0, 0xF8, 0x3F});
  traceTop(code);
  code.push({Item::floatNumber(0.25f), Item::null(), Item::undefined(), Item::boolean(true), Item::integer(-7)});
  for (int index = 0; index < 5; ++index) traceTop(code);
  // Type 10 and above push nothing.
  code.bytes({codeByte(Op::kPush), 2, 0, 12, 3});
  traceTop(code);
  run(code);
  ASSERT_EQ(traced.size(), 8u);
  EXPECT_EQ(traced[0], "1.5");
  EXPECT_NE(traced[1], "1.5");
  traced.erase(traced.begin() + 1);
  EXPECT_EQ(traceText(), "1.5|-7|true|undefined|null|0.25|undefined");
}

TEST_F(InterpreterFixture, ArithmeticAndTextOpcodes) {
  struct Case {
    std::vector<Item> items;
    Op opcode;
    int version;
    const char* expected;
  } cases[] = {
      {{Item::integer(7), Item::integer(2)}, Op::kSubtract, 8, "5"},
      {{Item::integer(1), Item::string("2")}, Op::kAdd2, 8, "12"},
      {{Item::integer(1), Item::integer(2)}, Op::kAdd2, 8, "3"},
      {{Item::integer(1), Item::integer(0)}, Op::kDivide, 5, "Infinity"},
      {{Item::integer(1), Item::integer(0)}, Op::kDivide, 4, "#DIVISION ERROR"},
      {{Item::integer(7), Item::integer(3)}, Op::kModulo, 8, "1"},
      {{Item::integer(-1), Item::integer(0)}, Op::kShiftRightUnsigned, 8, "-1"},
      {{Item::integer(-16), Item::integer(2)}, Op::kShiftRight, 8, "-4"},
      {{Item::integer(6), Item::integer(3)}, Op::kBitXor, 8, "5"},
      {{Item::string("ab"), Item::string("cd")}, Op::kStringConcat, 8, "abcd"},
      {{Item::string("hello")}, Op::kStringLength, 8, "5"},
      {{Item::string("A")}, Op::kCharToCode, 8, "65"},
      {{Item::integer(66)}, Op::kCodeToChar, 8, "B"},
      {{Item::number(3.7)}, Op::kToInteger, 8, "3"},
  };
  // The result goes to a variable of the target: a legacy frame sees no
  // global functions to report it with.
  for (const Case& test : cases) {
    BytecodeAssembler code;
    for (const Item& item : test.items) code.push({item});
    code.op(test.opcode).pushString("result").op(Op::kSwap).op(Op::kSetVariable);
    run(code, test.version);
    PropertySlot* slot = target->findPropertyByCString("result");
    ASSERT_NE(slot, nullptr);
    char* text = player->valueToCString(slot->value());
    EXPECT_STREQ(text, test.expected) << "opcode " << static_cast<int>(test.opcode);
    freeMemory(text);
  }
}

TEST_F(InterpreterFixture, SubstringClampsItsStartFromVersion6) {
  BytecodeAssembler code;
  code.push({Item::string("abc"), Item::integer(0), Item::integer(2)}).op(Op::kSubstring);
  traceTop(code);
  run(code, 6);
  EXPECT_EQ(traceText(), "ab");
}

TEST_F(InterpreterFixture, IncrementLeavesTheSmallIntegerRange) {
  BytecodeAssembler code;
  code.pushInteger((1 << 28) - 1).op(Op::kIncrement);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "268435456");
}

// ---------------------------------------------------------------------------
// Comparison shortcut and fused opcodes
// ---------------------------------------------------------------------------

// less(1, 2) followed by the given bytes, then trace("no") and trace("yes")
// at the branch target.
std::string branchOutcome(InterpreterFixture& fixture, Item left, Item right, int nots) {
  BytecodeAssembler code;
  const Label yes = code.newLabel();
  code.push({left, right}).op(Op::kNumericLess);
  for (int index = 0; index < nots; ++index) code.op(Op::kNot);
  code.branchIfTrue(yes);
  code.callFunction("trace", {Item::string("no")}).op(Op::kPop);
  code.end();
  code.bind(yes);
  code.callFunction("trace", {Item::string("yes")}).op(Op::kPop);
  fixture.traced.clear();
  fixture.run(code);
  return fixture.traceText();
}

TEST_F(InterpreterFixture, ComparisonShortcutFoldsNotAndBranch) {
  EXPECT_EQ(branchOutcome(*this, Item::integer(1), Item::integer(2), 0), "yes");   // 1 < 2
  EXPECT_EQ(branchOutcome(*this, Item::integer(1), Item::integer(2), 1), "no");    // !(1 < 2)
  EXPECT_EQ(branchOutcome(*this, Item::integer(1), Item::integer(2), 2), "yes");   // !!(1 < 2)
  EXPECT_EQ(branchOutcome(*this, Item::integer(2), Item::integer(1), 1), "yes");
  EXPECT_EQ(state->valueStack().top(), 0);
}

TEST_F(InterpreterFixture, ComparisonWithoutBranchPushesItsResult) {
  BytecodeAssembler code;
  code.push({Item::integer(1), Item::integer(2)}).op(Op::kLess2);
  traceTop(code);
  // One not and no branch: the not runs as an instruction of its own.
  code.push({Item::integer(1), Item::integer(2)}).op(Op::kLess2).op(Op::kNot);
  traceTop(code);
  // An undefined result is pushed; the following not and branch run normally.
  const Label taken = code.newLabel();
  code.push({Item::number(__builtin_nan("")), Item::integer(2)}).op(Op::kLess2);
  code.op(Op::kNot).branchIfTrue(taken).callFunction("trace", {Item::string("not taken")}).op(Op::kPop).end();
  code.bind(taken).callFunction("trace", {Item::string("taken")}).op(Op::kPop);
  run(code);
  EXPECT_EQ(traceText(), "true|false|taken");
}

TEST_F(InterpreterFixture, StoreRegisterFusesWithAFollowingPop) {
  BytecodeAssembler code;
  code.pushInteger(5).storeRegister(1).op(Op::kPop);
  // The pop was fused: the stack is empty again, so this pushes undefined.
  code.op(Op::kPushDuplicate);
  traceTop(code);
  code.pushRegister(1);
  traceTop(code);
  // Without a pop the value stays on the stack.
  code.pushInteger(9).storeRegister(2);
  traceTop(code);
  code.pushRegister(2);
  traceTop(code);
  // Register numbers beyond the four local registers are ignored.
  code.pushInteger(3).storeRegister(4).op(Op::kPop).pushRegister(4);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "undefined|5|9|9|undefined");
}

TEST_F(InterpreterFixture, WaitForFrameSkipsInstructionsNotBytes) {
  host.framesLoadedCount = 2;
  BytecodeAssembler code;
  code.op(Op::kWaitForFrame, {5, 0, 2});
  code.callFunction("trace", {Item::string("skipped")});  // three instructions: two pushes and the call
  code.op(Op::kPop);
  code.callFunction("trace", {Item::string("ran")}).op(Op::kPop);
  run(code);
  // The two pushes of the first call were skipped, so its call opcode ran
  // with whatever the stack held (nothing): a call of undefined.
  EXPECT_EQ(traceText(), "ran");
  traced.clear();
  host.framesLoadedCount = InterpreterHost::kAllFramesLoaded;
  run(code);
  EXPECT_EQ(traceText(), "skipped|ran");
}

TEST_F(InterpreterFixture, UnknownOpcodesAreSkippedByTheirLength) {
  BytecodeAssembler code;
  // 0x90 has no handler: its three operand bytes (push opcodes) are skipped too;
  // so is 0x02, a single byte without one.
  code.bytes({0x90, 3, 0, codeByte(Op::kPush), codeByte(Op::kPush), codeByte(Op::kPush), 0x02});
  code.callFunction("trace", {Item::string("ok")}).op(Op::kPop);
  run(code);
  EXPECT_EQ(traceText(), "ok");
}

// ---------------------------------------------------------------------------
// Limits
// ---------------------------------------------------------------------------

TEST_F(InterpreterFixture, TimeLimitAsksTheHostOncePerLimit) {
  // Every reading of the clock moves it 20 ms past a 15 ms limit: each of
  // the three checks finds the limit passed and asks; going on restarts it.
  player->setTimeLimit(15);
  host.stepPerReading = 20;
  host.answer = 0;
  run(countingLoop());
  EXPECT_EQ(traceText(), "33000");
  EXPECT_EQ(host.questions, 3);
  EXPECT_FALSE(player->scriptAborted());
  // A clock that stays inside the limit is read at the checks but never asks.
  traced.clear();
  host.questions = 0;
  host.stepPerReading = 1;
  player->setTimeLimit(PlayerRunState::kDefaultTimeLimitMs);
  run(countingLoop());
  EXPECT_EQ(traceText(), "33000");
  EXPECT_EQ(host.questions, 0);
  // The host context's setting takes precedence over the movie's limit.
  host.stepPerReading = 20;
  state->hostScriptTimeout = 15;
  run(countingLoop());
  EXPECT_EQ(host.questions, 3);
}

TEST_F(InterpreterFixture, LongConcatenationsRunTheTimeCheckNext) {
  // Every reading of the clock passes the limit, so every check asks. A
  // handful of instructions never reach the 65,536th; a concatenation of
  // 65,536 units or more brings the check forward to the next instruction,
  // whichever of the two concatenating opcodes made it.
  struct Case {
    Op opcode;
    size_t halfLength;
    int questions;
  };
  const Case cases[] = {
      {Op::kAdd2, 32768, 1},         {Op::kStringConcat, 32768, 1},
      {Op::kAdd2, 32767, 0},         {Op::kStringConcat, 32767, 0},
  };
  player->setTimeLimit(15);
  host.stepPerReading = 20;
  host.answer = 0;
  for (const Case& c : cases) {
    const std::string half(c.halfLength, 'x');
    BytecodeAssembler code;
    code.pushString(half.c_str()).pushString(half.c_str()).op(c.opcode).op(Op::kPop);
    host.questions = 0;
    run(code);
    EXPECT_EQ(host.questions, c.questions) << static_cast<int>(c.opcode) << " " << c.halfLength;
    EXPECT_FALSE(player->scriptAborted());
  }
}

TEST_F(InterpreterFixture, ManyJoinsJustShortOfLongRunTheTimeCheckToo) {
  // Each join copies fewer than 65,536 units, but together they pass it:
  // the check comes after the join that does, not 65,536 instructions on.
  struct Case {
    Op opcode;
    size_t length;
    int joins;
    int questions;
  };
  const Case cases[] = {
      {Op::kAdd2, 30000, 2, 0},         {Op::kStringConcat, 30000, 2, 0},
      {Op::kAdd2, 30000, 3, 1},         {Op::kStringConcat, 30000, 3, 1},
      {Op::kAdd2, 30000, 7, 2},         {Op::kStringConcat, 30000, 7, 2},
  };
  player->setTimeLimit(15);
  host.stepPerReading = 20;
  host.answer = 0;
  for (const Case& c : cases) {
    const std::string text(c.length - 1, 'x');
    BytecodeAssembler code;
    for (int i = 0; i < c.joins; ++i) code.pushString(text.c_str()).pushString("y").op(c.opcode).op(Op::kPop);
    host.questions = 0;
    run(code);
    EXPECT_EQ(host.questions, c.questions) << static_cast<int>(c.opcode) << " x" << c.joins;
    EXPECT_FALSE(player->scriptAborted());
  }
}

TEST_F(InterpreterFixture, BigLiteralsRunTheTimeCheckToo) {
  // A literal of missing values stores as many elements or members as its
  // count; the one that passes 65,536 in a row brings the check forward.
  struct Case {
    Op opcode;
    int32_t count;
    int literals;
    int questions;
  };
  const Case cases[] = {
      {Op::kInitArray, 40000, 1, 0},  {Op::kInitArray, 40000, 2, 1},
      {Op::kInitObject, 30000, 2, 0}, {Op::kInitObject, 30000, 3, 1},
  };
  player->setTimeLimit(15);
  host.stepPerReading = 20;
  host.answer = 0;
  for (const Case& c : cases) {
    BytecodeAssembler code;
    for (int i = 0; i < c.literals; ++i) code.push({Item::integer(c.count)}).op(c.opcode).op(Op::kPop);
    host.questions = 0;
    run(code);
    EXPECT_EQ(host.questions, c.questions) << static_cast<int>(c.opcode) << " x" << c.literals;
  }
}

TEST_F(InterpreterFixture, StopAnswerAbortsAndClosesTheQueues) {
  player->setTimeLimit(0);
  host.stepPerReading = 1;
  host.answer = 1;
  BytecodeAssembler code;
  const Label top = code.newLabel();
  code.bind(top).jump(top);
  run(code);
  EXPECT_EQ(host.questions, 1);
  EXPECT_TRUE(player->scriptAborted());
  EXPECT_TRUE(state->queue(StageQueue::kNormal).isClosed());
  EXPECT_EQ(state->frameCount(), 0);
  EXPECT_FALSE(state->queue(StageQueue::kNormal).append(new (player->collector()) ActionRecord()));
}

TEST_F(InterpreterFixture, RunawayRecursionReachesTheCallDepthLimit) {
  BytecodeAssembler body;
  body.callFunction("down", {}).op(Op::kPop);
  BytecodeAssembler code;
  code.defineFunction("down", {}, body);
  code.callFunction("down", {}).op(Op::kPop);
  code.callFunction("trace", {Item::string("after")}).op(Op::kPop);
  run(code);
  EXPECT_TRUE(player->scriptAborted());
  EXPECT_EQ(traceText(), "");
  EXPECT_EQ(state->frameCount(), 0);
  EXPECT_EQ(state->valueStack().top(), 0);
  EXPECT_TRUE(state->queue(StageQueue::kInit).isClosed());
}

// A native that calls the script function again(), which calls it back:
// every level adds a native call and a nested run.
void nestingHook(NativeCall& call) {
  InterpreterFixture& fixture = *InterpreterFixture::current();
  fixture.traced.push_back("n");
  CallRequest request;
  request.name = call.player->intern("again");
  ActionInterpreter::callAndRun(*fixture.state, request);
  (void)fixture.state->pop();
}

TEST_F(InterpreterFixture, NestedRunsSetTheAbortFlagAt256) {
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "nest", nestingHook, 0), nullptr);
  player->setRecursionLimit(100000);  // the nesting limit must be the one that stops this
  BytecodeAssembler again;
  again.callFunction("nest", {}).op(Op::kPop);
  BytecodeAssembler code;
  code.defineFunction("again", {}, again);
  code.callFunction("nest", {}).op(Op::kPop);
  run(code);
  EXPECT_TRUE(player->scriptAborted());
  // Each level raises the nesting twice (the native call and its run).
  EXPECT_EQ(traced.size(), 128u);
  EXPECT_EQ(player->interpreterDepth(), 0);
  EXPECT_EQ(state->frameCount(), 0);
  EXPECT_TRUE(state->queue(StageQueue::kNormal).isClosed());
}

// A native that hands the player a block to free once no run needs it, and
// traces whether the block was kept back.
void releasingHook(NativeCall& call) {
  ScriptRunState& runState = call.player->scriptRunState();
  void* block = allocMemory(16);
  if (block == nullptr) return;
  runState.releaseWhenIdle(block);
  InterpreterFixture::current()->traced.push_back(runState.deferredFrees().isEmpty() ? "freed" : "held");
}

TEST_F(InterpreterFixture, BlocksReleasedDuringARunWaitForItsEnd) {
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "release", releasingHook, 0), nullptr);
  BytecodeAssembler code;
  code.callFunction("release", {}).op(Op::kPop);
  run(code);
  EXPECT_EQ(traceText(), "held");
  // The run's end flushed the list.
  EXPECT_TRUE(player->runState().deferredFrees().isEmpty());
  EXPECT_EQ(player->interpreterDepth(), 0);
}

TEST_F(InterpreterFixture, ObjectsOnlyOnTheValueStackSurviveTheLastPop) {
  BytecodeAssembler code;
  code.push({Item::string("x"), Item::integer(42), Item::integer(1)}).op(Op::kInitObject);
  queueAction(code.finish());
  // An allowed nested run from outside keeps the value stack after the
  // last frame goes; the collection at that pop must keep the object.
  ActionInterpreter::run(*state, NestedRun::kAllowed);
  ASSERT_EQ(state->frameCount(), 0);
  ASSERT_EQ(state->valueStack().top(), 1);
  player->collector().collect();
  ScriptObject* object = objectOfValue(state->valueStack().itemAt(0));
  ASSERT_NE(object, nullptr);
  PropertySlot* slot = object->findPropertyByCString("x");
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->value().unwrapped(), ScriptValue::smallInteger(42));
  state->cutValueStack(0);
}

TEST(FpuControlGuardTest, InstallsAndRestoresBothControlWords) {
  const uint32_t callerMxcsr = FpuControlGuard::currentMxcsr();
  const uint16_t callerX87 = FpuControlGuard::currentX87ControlWord();
  // A caller with round-toward-zero and a lower x87 precision.
  FpuControlGuard::load((callerMxcsr & ~0x6000u) | 0x6000u, static_cast<uint16_t>((callerX87 & ~0x0F00u) | 0x0C00u));
  const uint32_t changedMxcsr = FpuControlGuard::currentMxcsr();
  const uint16_t changedX87 = FpuControlGuard::currentX87ControlWord();
  {
    FpuControlGuard guard;
    EXPECT_EQ(FpuControlGuard::currentMxcsr() & 0xFFC0u, FpuControlGuard::kEngineMxcsr);
    EXPECT_EQ(FpuControlGuard::currentX87ControlWord() & 0x1F3Fu, FpuControlGuard::kEngineX87ControlWord & 0x1F3Fu);
    volatile double one = 1.0;
    const double third = one / 3.0;
    EXPECT_EQ(third, 1.0 / 3.0);
  }
  EXPECT_EQ(FpuControlGuard::currentMxcsr() & 0xFFC0u, changedMxcsr & 0xFFC0u);
  EXPECT_EQ(FpuControlGuard::currentX87ControlWord() & 0x1F3Fu, changedX87 & 0x1F3Fu);
  FpuControlGuard::load(callerMxcsr, callerX87);
}

TEST(ActionDisassemblerTest, NamesOpcodesAndStopsAtTheEnd) {
  const uint8_t code[] = {codeByte(Op::kPush), 2, 0, codeByte(PushItemType::kInteger), 1, codeByte(Op::kAdd),
                          codeByte(Op::kJump), 9};
  char line[96];
  EXPECT_EQ(ActionInterpreter::disassembleInstruction(code, sizeof code, 0, line, sizeof line), 5);
  EXPECT_NE(std::string(line).find("Push [2] 07 01"), std::string::npos);
  EXPECT_EQ(ActionInterpreter::disassembleInstruction(code, sizeof code, 5, line, sizeof line), 6);
  EXPECT_NE(std::string(line).find("Add"), std::string::npos);
  EXPECT_EQ(ActionInterpreter::disassembleInstruction(code, sizeof code, 6, line, sizeof line), 8);
  EXPECT_NE(std::string(line).find("cut length"), std::string::npos);
}

}  // namespace
