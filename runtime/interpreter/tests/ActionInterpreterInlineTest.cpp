// The inline instruction loop: push item lists that mix inline and decoded
// items or end in a cut item, run undecoded and decoded, truth tests, stack
// growth, the instruction counter, the comparison shortcut at the end of
// the code, member reads through the slot hints, variable reads in
// function frames, the action's limit, which the loop keeps to, the number
// cells that sums stored back into their register reuse, the reads one run
// of the loop keeps and the instructions it decodes and fuses.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/InterpreterTestSupport.h"
#include "runtime/interpreter/ScriptFunction.h"

namespace {

using Op = ActionOpcode;

// Emits what emit emits, run once and entered by two jumps back, so that
// the inline loop runs it from its decoded entries.
void emitEnteredByAJumpBack(BytecodeAssembler& code, const std::function<void(BytecodeAssembler&)>& emit) {
  const Label start = code.newLabel();
  const Label first = code.newLabel();
  const Label second = code.newLabel();
  const Label done = code.newLabel();
  code.jump(second).bind(start);
  emit(code);
  code.jump(done).bind(first).jump(start).bind(second).jump(first).bind(done);
}

// Whether the inline loop runs the code undecoded or from decoded entries.
enum class Loop : uint8_t { kUndecoded, kDecoded };

// Pushes the sentinel "s", then the raw push operand, then traces the top
// three values, top first (a trace of the empty stack is an empty line).
std::string pushedValues(InterpreterFixture& fixture, const std::vector<uint8_t>& operand, Loop loop) {
  fixture.traced.clear();
  auto emit = [&](BytecodeAssembler& code) {
    code.pushString("s").op(Op::kPush, operand);
    for (int value = 0; value < 3; ++value) traceTop(code);
  };
  BytecodeAssembler code;
  if (loop == Loop::kDecoded) {
    emitEnteredByAJumpBack(code, emit);
  } else {
    emit(code);
  }
  fixture.run(code);
  return fixture.traceText();
}

TEST_F(InterpreterFixture, PushListsMixInlineAndDecodedItemsAndEndAtACutItem) {
  struct Case {
    const char* what;
    std::vector<uint8_t> operand;
    const char* expected;
  } cases[] = {
      {"constants", {2, 3, 5, 1}, "true|undefined|null"},
      {"ignored type between integers", {7, 7, 0, 0, 0, 12, 7, 8, 0, 0, 0}, "8|7|s"},
      {"float between integers", {7, 1, 0, 0, 0, 1, 0x00, 0x00, 0xC0, 0x3F, 7, 2, 0, 0, 0}, "2|1.5|1"},
      {"large integer", {7, 0, 0, 0, 0x40}, "1073741824|s|"},
      {"text between registers", {4, 9, 0, 'h', 'i', 0, 4, 9}, "undefined|hi|undefined"},
      {"integer cut to three bytes", {7, 7, 0, 0, 0, 7, 1, 2, 3}, "7|s|"},
      {"register without its byte", {7, 7, 0, 0, 0, 4}, "7|s|"},
      {"boolean without its byte", {7, 7, 0, 0, 0, 5}, "7|s|"},
      {"pool index cut", {7, 7, 0, 0, 0, 9, 1}, "7|s|"},
      {"text without terminator", {7, 7, 0, 0, 0, 0, 'a', 'b'}, "7|s|"},
      {"four integers", {7, 1, 0, 0, 0, 7, 2, 0, 0, 0, 7, 3, 0, 0, 0, 7, 4, 0, 0, 0}, "4|3|2"},
      {"text then a double", {0, 't', 0, 6, 0x00, 0x00, 0xF8, 0x3F, 0, 0, 0, 0}, "1.5|t|s"},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(pushedValues(*this, test.operand, Loop::kUndecoded), test.expected) << test.what;
    EXPECT_EQ(pushedValues(*this, test.operand, Loop::kDecoded), test.expected) << test.what << ", decoded";
  }
}

// Every condition, as branch-if-true and not see it: plain words are
// tested inline, the others convert.
TEST_F(InterpreterFixture, BranchAndNotAgreeOnTheTruthOfEveryKindOfValue) {
  struct Case {
    const char* what;
    std::vector<Item> condition;  // empty: nothing pushed
    bool truth;
  } cases[] = {
      {"empty stack", {}, false},
      {"undefined", {Item::undefined()}, false},
      {"null", {Item::null()}, false},
      {"false", {Item::boolean(false)}, false},
      {"true", {Item::boolean(true)}, true},
      {"zero", {Item::integer(0)}, false},
      {"negative integer", {Item::integer(-3)}, true},
      {"fraction", {Item::number(0.25)}, true},
      {"not a number", {Item::number(__builtin_nan(""))}, false},
      {"empty string", {Item::string("")}, false},
      {"text", {Item::string("a")}, true},
  };
  for (const Case& test : cases) {
    traced.clear();
    BytecodeAssembler code;
    const Label taken = code.newLabel();
    const Label done = code.newLabel();
    for (const Item& item : test.condition) code.push({item});
    code.branchIfTrue(taken).callFunction("trace", {Item::string("no")}).op(Op::kPop).jump(done);
    code.bind(taken).callFunction("trace", {Item::string("yes")}).op(Op::kPop).bind(done);
    for (const Item& item : test.condition) code.push({item});
    code.op(Op::kNot);
    traceTop(code);
    run(code);
    EXPECT_EQ(traceText(), test.truth ? "yes|false" : "no|true") << test.what;
  }
}

// More items than the stack has room for take the full cycle, which grows it.
TEST_F(InterpreterFixture, PushBeyondTheStackRoomGrowsIt) {
  constexpr int kCount = 300;
  std::vector<uint8_t> operand;
  for (int value = 0; value < kCount; ++value) {
    operand.push_back(7);
    for (int shift = 0; shift < 32; shift += 8) operand.push_back(static_cast<uint8_t>(value >> shift));
  }
  BytecodeAssembler code;
  code.op(Op::kPush, operand);
  for (int add = 1; add < kCount; ++add) code.op(Op::kAdd2);
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), std::to_string(kCount * (kCount - 1) / 2));
  EXPECT_EQ(state->valueStack().top(), 0);
}

// The counter moves by one per instruction run, whichever loop runs it: a
// fused pop and a folded not and branch are part of their instruction.
TEST_F(InterpreterFixture, InstructionCounterCountsEveryInstructionOnce) {
  BytecodeAssembler code;
  const Label over = code.newLabel();
  code.pushInteger(1).storeRegister(0).op(Op::kPop);                                            // 2
  code.push({Item::reg(0), Item::integer(2)}).op(Op::kLess2).op(Op::kNot).branchIfTrue(over);  // 2
  code.pushString("v").pushRegister(0).op(Op::kSetVariable);                                    // 3
  code.bind(over).pushInteger(4).op(Op::kIncrement).op(Op::kPop);                               // 3
  const uint16_t before = state->instructionCounter;
  run(code);
  EXPECT_EQ(static_cast<uint16_t>(state->instructionCounter - before), 10);
  EXPECT_EQ(targetNumber("v"), 1);
}

// Decoded, a push fused with the sum, step or compare after it counts as
// all of them, as the same loop does undecoded: 4 to start, 9 a pass for 5
// passes, 2 for the compare that ends it and 3 for the store of v; the
// four jumps that bring the decoded loop in and out count too. The same
// loop with each two-item push split in two (a group of two pushes), and
// with the sum stored and then stored again and popped (no store-and-pop
// fuses into it), counts its extra instructions.
TEST_F(InterpreterFixture, FusedPushesCountEachOfTheirInstructions) {
  struct Variant {
    const char* what;
    bool splitPushes;
    bool storedApart;
    int perPass;
    int finalCompare;
  } variants[] = {
      {"one push a group", false, false, 9, 2},
      {"two pushes a group", true, false, 11, 3},
      {"sums stored apart", false, true, 10, 2},
      {"two pushes a group, sums stored apart", true, true, 12, 3},
  };
  for (const Variant& variant : variants) {
    auto pushTwo = [&variant](BytecodeAssembler& body, const Item& first, const Item& second) {
      if (variant.splitPushes) {
        body.push({first}).push({second});
      } else {
        body.push({first, second});
      }
    };
    auto emit = [&](BytecodeAssembler& body) {
      const Label top = body.newLabel();
      const Label done = body.newLabel();
      body.pushInteger(0).storeRegister(0).op(Op::kPop).pushInteger(0).storeRegister(1).op(Op::kPop);
      body.bind(top);
      pushTwo(body, Item::reg(0), Item::integer(5));
      body.op(Op::kEquals2).branchIfTrue(done);
      pushTwo(body, Item::reg(1), Item::reg(0));
      body.op(Op::kAdd2).storeRegister(1);
      if (variant.storedApart) body.storeRegister(2);
      body.op(Op::kPop);
      body.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
      body.bind(done).pushString("v").pushRegister(1).op(Op::kSetVariable);
    };
    for (bool decoded : {false, true}) {
      SCOPED_TRACE(std::string(variant.what) + (decoded ? ", decoded" : ", undecoded"));
      BytecodeAssembler code;
      if (decoded) {
        emitEnteredByAJumpBack(code, emit);
      } else {
        emit(code);
      }
      const uint16_t before = state->instructionCounter;
      run(code);
      EXPECT_EQ(static_cast<uint16_t>(state->instructionCounter - before),
                4 + 5 * variant.perPass + variant.finalCompare + 3 + (decoded ? 4 : 0));
      EXPECT_EQ(targetNumber("v"), 10);
    }
  }
}

// The counting loop with its pushes in groups of two: register 0 steps by
// a sum of two pushes, and a compare of two pushes branches back, seven
// instructions a pass for 33,000 passes; then it traces register 0.
BytecodeAssembler countingLoopOfPushPairs() {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  code.pushInteger(0).storeRegister(0).op(Op::kPop);
  code.bind(top);
  code.pushRegister(0).pushInteger(1).op(Op::kAdd2).storeRegister(0).op(Op::kPop);
  code.pushRegister(0).pushInteger(33000).op(Op::kEquals2).op(Op::kNot).branchIfTrue(top);
  code.callFunction("trace", {Item::reg(0)}).op(Op::kPop);
  return code;
}

// The time check comes at the counter's wrap even where the wrap falls
// inside a fused push: the push then runs alone. The counting loop of
// 33,000 passes runs about 198,000 instructions (its form with push pairs,
// 231,000), so whichever of the first six it starts the counter six short
// of its wrap, it passes four wraps, and each check finds the 15 ms limit
// passed. With the guard off a fused push steps over the wrap and the
// checks after it are missed.
TEST_F(InterpreterFixture, TheTimeCheckComesAtTheWrapWhereverItFallsInAFusedPush) {
  for (const BytecodeAssembler& code : {countingLoop(), countingLoopOfPushPairs()}) {
    player->setTimeLimit(15);
    host.stepPerReading = 20;
    host.answer = 0;
    struct Case {
      const char* what;
      InterpreterState::DisabledGuard guard;
      bool everyStartChecksFourTimes;
    } cases[] = {
        {"guarded", InterpreterState::DisabledGuard::kNone, true},
        {"guard off", InterpreterState::DisabledGuard::kFusedCounterRoom, false},
    };
    for (const Case& test : cases) {
      state->disabledGuard = test.guard;
      bool everyStart = true;
      for (int32_t shortOfTheWrap = 1; shortOfTheWrap <= 6; ++shortOfTheWrap) {
        traced.clear();
        host.questions = 0;
        state->instructionCounter = static_cast<uint16_t>(65536 - shortOfTheWrap);
        run(code);
        EXPECT_EQ(traceText(), "33000") << test.what;
        everyStart = everyStart && host.questions == 4;
      }
      EXPECT_EQ(everyStart, test.everyStartChecksFourTimes) << test.what;
    }
    state->disabledGuard = InterpreterState::DisabledGuard::kNone;
  }
}

// A comparison whose branch is cut off by the end of the action pushes its
// result; a single not before it then runs as an instruction.
TEST_F(InterpreterFixture, ComparisonShortcutNeedsTheWholeBranch) {
  struct Case {
    int nots;
    const char* expected;
  } cases[] = {{0, "true"}, {1, "false"}, {2, "true"}};
  for (const Case& test : cases) {
    traced.clear();
    BytecodeAssembler comparison;
    comparison.push({Item::integer(1), Item::integer(2)}).op(Op::kLess2);
    for (int not_ = 0; not_ < test.nots; ++not_) comparison.op(Op::kNot);
    comparison.bytes({codeByte(Op::kBranchIfTrue), 2, 0, 0});
    // The next action of the same run sees what the first one left.
    queueAction(comparison.finish());
    BytecodeAssembler next;
    traceTop(next);
    queueAction(next.finish());
    ActionInterpreter::run(*state, NestedRun::kRefused);
    EXPECT_EQ(traceText(), test.expected) << test.nots << " nots";
  }
}

// Objects that hold the same names at different slots, read in turn, and a
// slot that went away: a slot hint never gives another slot's value.
TEST_F(InterpreterFixture, MemberReadsFollowEachObjectsOwnSlots) {
  ScriptObject* first = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* second = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  held[1].assignObject(first);
  held[2].assignObject(second);
  (void)first->put(player->intern("x"), ScriptValue::smallInteger(1), 0);
  (void)first->put(player->intern("y"), ScriptValue::smallInteger(2), 0);
  (void)second->put(player->intern("y"), ScriptValue::smallInteger(20), 0);
  (void)second->put(player->intern("x"), ScriptValue::smallInteger(10), 0);
  (void)target->put(player->intern("a"), objectValue(first), 0);
  (void)target->put(player->intern("b"), objectValue(second), 0);
  auto readMembers = [&](const char* object, std::initializer_list<const char*> names, BytecodeAssembler& code) {
    for (const char* name : names) {
      code.pushString(object).op(Op::kGetVariable).pushString(name).op(Op::kGetMember);
      traceTop(code);
    }
  };
  BytecodeAssembler code;
  readMembers("a", {"x", "y"}, code);
  readMembers("b", {"x", "y"}, code);
  readMembers("a", {"x", "y"}, code);
  run(code);
  EXPECT_EQ(traceText(), "1|2|10|20|1|2");

  traced.clear();
  ASSERT_TRUE(second->deleteProperty(player->intern("x")));
  BytecodeAssembler after;
  readMembers("b", {"x", "y"}, after);
  readMembers("a", {"x"}, after);
  run(after);
  EXPECT_EQ(traceText(), "undefined|20|1");
}

// Below version 7 names match without case; from 7 exactly.
TEST_F(InterpreterFixture, MemberReadsMatchNamesByTheVersionsCaseRule) {
  ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(object, nullptr);
  held[1].assignObject(object);
  (void)object->put(player->intern("Score"), ScriptValue::smallInteger(7), 0);
  (void)target->put(player->intern("o"), objectValue(object), 0);
  struct Case {
    int version;
    const char* expected;
  } cases[] = {{6, "7|7"}, {7, "7|undefined"}, {8, "7|undefined"}};
  for (const Case& test : cases) {
    traced.clear();
    BytecodeAssembler code;
    for (const char* name : {"Score", "score"}) {
      code.pushString("o").op(Op::kGetVariable).pushString(name).op(Op::kGetMember);
      traceTop(code);
    }
    run(code, test.version);
    EXPECT_EQ(traceText(), test.expected) << "version " << test.version;
  }
}

// A function's variable reads, whether the plain scope read answers them or
// the full lookup does: parameters and locals, names further up the chain
// and on the global object, misses, an accessor, the this and arguments
// entries a frame is owed, dot paths, a local that comes to shadow a
// name, and a name stored after a miss. Each name is read twice, so the
// second read meets the state the first one left.
TEST_F(InterpreterFixture, FunctionVariableReadsAgreeWithTheFullLookup) {
  defineReturning("readAcc", "got");
  ScriptObject* inner = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(inner, nullptr);
  held[1].assignObject(inner);
  (void)inner->put(player->intern("x"), ScriptValue::smallInteger(5), 0);
  (void)target->put(player->intern("o"), objectValue(inner), 0);
  ASSERT_TRUE(target->putString(player->intern("t"), "target"));
  ASSERT_TRUE(target->putString(player->intern("shadowed"), "target"));
  ASSERT_TRUE(target->addGetterSetter(player->intern("acc"), definedFunction("readAcc"), ScriptValue::null(), 0));
  ScriptObject* global = state->globalObject();
  ASSERT_NE(global, nullptr);
  ASSERT_TRUE(global->putString(player->intern("g"), "global"));

  auto readTwice = [](BytecodeAssembler& body, const char* name) {
    for (int read = 0; read < 2; ++read) {
      body.pushString(name).op(Op::kGetVariable);
      traceTop(body);
    }
  };
  BytecodeAssembler body;
  for (const char* name : {"n", "t", "g", "missing", "acc", "o.x", "shadowed", "late"}) readTwice(body, name);
  body.pushString("this").op(Op::kGetVariable).pushString("t").op(Op::kGetMember);
  traceTop(body);
  body.pushString("arguments").op(Op::kGetVariable).pushString("length").op(Op::kGetMember);
  traceTop(body);
  body.push({Item::string("shadowed"), Item::string("local")}).op(Op::kDefineLocal);
  body.pushString("late").pushInteger(3).op(Op::kSetVariable);
  readTwice(body, "shadowed");
  readTwice(body, "late");
  BytecodeAssembler code;
  code.defineFunction("f", {"n"}, body);
  code.callFunction("f", {Item::integer(7)}).op(Op::kPop);
  run(code);
  EXPECT_EQ(traceText(),
            "7|7|target|target|global|global|undefined|undefined|got|got|5|5|target|target|undefined|undefined|"
            "target|1|local|local|3|3");
  EXPECT_EQ(state->valueStack().top(), 0);
}

// A function body is cut by its code size from the code around it: the
// inline loop stops at that limit as the full cycle does. With the guard
// off it runs the increment that lies past the limit.
TEST_F(InterpreterFixture, TheInlineLoopStopsAtTheActionsLimit) {
  const std::vector<uint8_t> code = {codeByte(ActionOpcode::kPush), 5, 0, codeByte(PushItemType::kInteger), 5, 0, 0,
                                     0, codeByte(ActionOpcode::kIncrement), codeByte(ActionOpcode::kEnd)};
  constexpr int32_t kLimit = 8;  // the push alone
  struct Case {
    const char* what;
    InterpreterState::DisabledGuard guard;
    int32_t top;
  } cases[] = {
      {"guarded", InterpreterState::DisabledGuard::kNone, 5},
      {"guard off", InterpreterState::DisabledGuard::kInlineActionEnd, 6},
  };
  for (const Case& test : cases) {
    state->disabledGuard = test.guard;
    queueAction(code, 8, kLimit);
    // A run that allows nesting leaves its values on the stack.
    ActionInterpreter::run(*state, NestedRun::kAllowed);
    ASSERT_EQ(state->valueStack().top(), 1) << test.what;
    EXPECT_EQ(player->toNumber(state->valueStack().items()[0]), test.top) << test.what;
    state->cutValueStack(0);
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// A sum stored back into the register whose number cell the loop made
// overwrites that cell only while the register and the operand are its
// holders: a copy in another register, one left deeper on the stack and
// one stored in a variable keep the old number. With the guard off the
// copies in the registers and on the stack see the new one. Each case runs
// undecoded and decoded, where the push, the sum and the store run fused.
TEST_F(InterpreterFixture, ASumOverwritesItsRegistersNumberCellOnlyWhenNothingElseHoldsIt) {
  constexpr int32_t kLargest = ScriptValue::kSmallIntegerMax;
  const std::string made = std::to_string(2 * static_cast<int64_t>(kLargest));
  const std::string next = std::to_string(2 * static_cast<int64_t>(kLargest) + 1);
  // r0 = the largest small integer; r1 = r0 + r0, a number cell the loop makes.
  auto makeCell = [](BytecodeAssembler& code) {
    code.pushInteger(kLargest).storeRegister(0).op(Op::kPop);
    code.push({Item::reg(0), Item::reg(0)}).op(Op::kAdd2).storeRegister(1).op(Op::kPop);
  };
  // r1 = r1 + 1, stored back with the pop.
  auto addOne = [](BytecodeAssembler& code) {
    code.push({Item::reg(1), Item::integer(1)}).op(Op::kAdd2).storeRegister(1).op(Op::kPop);
  };
  using Build = void (*)(BytecodeAssembler&);
  struct Case {
    const char* what;
    Build copy;   // makes the copy, after the cell
    Build trace;  // traces the copy, then r1 is traced
    InterpreterState::DisabledGuard guard;
    std::string expected;
  } cases[] = {
      {"no copy", [](BytecodeAssembler&) {}, [](BytecodeAssembler&) {}, InterpreterState::DisabledGuard::kNone, next},
      {"copy in a register", [](BytecodeAssembler& code) { code.pushRegister(1).storeRegister(2).op(Op::kPop); },
       [](BytecodeAssembler& code) { traceTop(code.pushRegister(2)); }, InterpreterState::DisabledGuard::kNone,
       made + "|" + next},
      {"copy on the stack", [](BytecodeAssembler& code) { code.pushRegister(1); },
       [](BytecodeAssembler& code) { traceTop(code); }, InterpreterState::DisabledGuard::kNone, made + "|" + next},
      {"copy in a variable", [](BytecodeAssembler& code) { code.pushString("v").pushRegister(1).op(Op::kSetVariable); },
       [](BytecodeAssembler& code) { traceVariable(code, "v"); }, InterpreterState::DisabledGuard::kNone,
       made + "|" + next},
      {"copy in a register, guard off",
       [](BytecodeAssembler& code) { code.pushRegister(1).storeRegister(2).op(Op::kPop); },
       [](BytecodeAssembler& code) { traceTop(code.pushRegister(2)); },
       InterpreterState::DisabledGuard::kMadeCellHolders, next + "|" + next},
      {"copy on the stack, guard off", [](BytecodeAssembler& code) { code.pushRegister(1); },
       [](BytecodeAssembler& code) { traceTop(code); }, InterpreterState::DisabledGuard::kMadeCellHolders,
       next + "|" + next},
  };
  for (const Case& test : cases) {
    for (bool decoded : {false, true}) {
      traced.clear();
      state->disabledGuard = test.guard;
      auto emit = [&](BytecodeAssembler& code) {
        makeCell(code);
        test.copy(code);
        addOne(code);
        test.trace(code);
        traceTop(code.pushRegister(1));
      };
      BytecodeAssembler code;
      if (decoded) {
        emitEnteredByAJumpBack(code, emit);
      } else {
        emit(code);
      }
      run(code);
      EXPECT_EQ(traceText(), test.expected) << test.what << (decoded ? ", decoded" : "");
      EXPECT_EQ(state->valueStack().top(), 0) << test.what << (decoded ? ", decoded" : "");
    }
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// A running total past the small integers, kept in one cell over the
// passes of a loop: each pass adds a number cell (as the first operand)
// and the counter (as the second) in two sums stored back.
TEST_F(InterpreterFixture, ARunningTotalInOneCellStaysExact) {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  const Label done = code.newLabel();
  code.pushInteger(ScriptValue::kSmallIntegerMax).storeRegister(1).op(Op::kPop);
  code.pushNumber(0.5).storeRegister(3).op(Op::kPop);
  code.pushInteger(0).storeRegister(0).op(Op::kPop);
  code.bind(top).push({Item::reg(0), Item::integer(6)}).op(Op::kEquals2).branchIfTrue(done);
  code.push({Item::reg(3), Item::reg(1)}).op(Op::kAdd2).storeRegister(1).op(Op::kPop);
  code.push({Item::reg(1), Item::reg(0)}).op(Op::kAdd2).storeRegister(1).op(Op::kPop);
  code.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop).jump(top);
  code.bind(done);
  traceTop(code.pushRegister(1));
  traceTop(code.pushRegister(3));
  run(code);
  // 268435455 + 6 * 0.5 + (0 + 1 + ... + 5); the added cell keeps its 0.5.
  EXPECT_EQ(traceText(), "268435473|0.5");
}

// One run of the inline loop reads a member, a variable and a pushed text
// once and keeps what it read; a store (which the full cycle runs, ending
// that run) is seen by the next read. With the guard off the loop keeps
// its reads from one run to the next and gives the old values.
TEST_F(InterpreterFixture, TheInlineLoopsKeptReadsEndWithTheLoop) {
  ScriptObject* object = player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(object, nullptr);
  held[1].assignObject(object);
  struct Case {
    const char* what;
    InterpreterState::DisabledGuard guard;
    const char* trace;
  } cases[] = {
      {"guarded", InterpreterState::DisabledGuard::kNone, "1|1|1|1|2|2"},
      {"guard off", InterpreterState::DisabledGuard::kInlineReadsKept, "1|1|1|1|1|1"},
  };
  for (const Case& test : cases) {
    traced.clear();
    state->disabledGuard = test.guard;
    (void)object->put(player->intern("x"), ScriptValue::smallInteger(1), 0);
    (void)target->put(player->intern("o"), objectValue(object), 0);
    (void)target->put(player->intern("v"), ScriptValue::smallInteger(1), 0);
    // In a function, whose variable reads the loop runs: r0 = o; o.x and
    // v read into r1 and r2 and traced, twice; both stored again; read and
    // traced once more.
    BytecodeAssembler body;
    body.pushString("o").op(Op::kGetVariable).storeRegister(0).op(Op::kPop);
    auto readBoth = [](BytecodeAssembler& reads) {
      reads.push({Item::reg(0), Item::string("x")}).op(Op::kGetMember).storeRegister(1).op(Op::kPop);
      reads.pushString("v").op(Op::kGetVariable).storeRegister(2).op(Op::kPop);
      traceTop(reads.pushRegister(1));
      traceTop(reads.pushRegister(2));
    };
    readBoth(body);
    readBoth(body);
    body.push({Item::reg(0), Item::string("x"), Item::integer(2)}).op(Op::kSetMember);
    body.push({Item::string("v"), Item::integer(2)}).op(Op::kSetVariable);
    readBoth(body);
    BytecodeAssembler code;
    code.defineFunction2("f", 4, 0, {}, body);
    code.callFunction("f", {}).op(Op::kPop);
    run(code);
    EXPECT_EQ(traceText(), test.trace) << test.what;
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// From its second jump back, a run of the inline loop decodes each
// instruction it meets once and keeps it by position until the run ends.
// The next run, here another action's code with other operands at the same
// positions (a push item, a register, a pool entry), decodes them again;
// with the guard off every run of the loop keeps the epoch of the one
// before, and the second action runs what the first one decoded.
TEST_F(InterpreterFixture, TheInlineLoopsDecodedInstructionsEndWithTheLoop) {
  auto pushInteger = [](int value) {
    BytecodeAssembler code;
    emitEnteredByAJumpBack(code, [value](BytecodeAssembler& body) { traceTop(body.push({Item::integer(value)})); });
    return code;
  };
  auto pushRegister = [](int number) {
    BytecodeAssembler code;
    code.pushInteger(10).storeRegister(0).op(Op::kPop).pushInteger(11).storeRegister(1).op(Op::kPop);
    emitEnteredByAJumpBack(code, [number](BytecodeAssembler& body) { traceTop(body.push({Item::reg(number)})); });
    return code;
  };
  auto pushPoolEntry = [](const char* first) {
    BytecodeAssembler code;
    code.constantPool({first, "b"});
    emitEnteredByAJumpBack(code, [](BytecodeAssembler& body) { traceTop(body.push({Item::constant(0)})); });
    return code;
  };
  // An action whose loop decodes only positions far past the cases' code,
  // for a fresh epoch that both actions share when the guard is off.
  BytecodeAssembler freshEpoch;
  const Label far = freshEpoch.newLabel();
  freshEpoch.jump(far).op(Op::kPush, std::vector<uint8_t>(200, codeByte(PushItemType::kUndefined))).bind(far);
  emitEnteredByAJumpBack(freshEpoch, [](BytecodeAssembler&) {});
  struct Case {
    const char* what;
    BytecodeAssembler first;
    BytecodeAssembler second;
    InterpreterState::DisabledGuard guard;
    const char* trace;
  } cases[] = {
      {"integer", pushInteger(1), pushInteger(2), InterpreterState::DisabledGuard::kNone, "1|2"},
      {"register", pushRegister(0), pushRegister(1), InterpreterState::DisabledGuard::kNone, "10|11"},
      {"pool entry", pushPoolEntry("a"), pushPoolEntry("c"), InterpreterState::DisabledGuard::kNone, "a|c"},
      {"integer, guard off", pushInteger(1), pushInteger(2),
       InterpreterState::DisabledGuard::kDecodedInstructionsKept, "1|1"},
      {"register, guard off", pushRegister(0), pushRegister(1),
       InterpreterState::DisabledGuard::kDecodedInstructionsKept, "10|10"},
      {"pool entry, guard off", pushPoolEntry("a"), pushPoolEntry("c"),
       InterpreterState::DisabledGuard::kDecodedInstructionsKept, "a|a"},
  };
  // With the guard off the second action pushes the first one's atom:
  // it stays held, so that a collection between the two cannot free it.
  held[2].assign(player->intern("a"));
  for (const Case& test : cases) {
    state->disabledGuard = InterpreterState::DisabledGuard::kNone;
    run(freshEpoch);
    traced.clear();
    state->disabledGuard = test.guard;
    run(test.first);
    run(test.second);
    EXPECT_EQ(traceText(), test.trace) << test.what;
  }
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// A decoded sum, difference or product of the two values on the stack's
// top gives what the instruction gives undecoded, for small integers at the
// edges of their range and for every other kind of operand under both case
// rules' versions. The operands come in one list with a third value below
// them, so that no push fuses into the instruction. With the guard off a
// sum takes the words of a text and an integer for two integers.
TEST_F(InterpreterFixture, DecodedArithmeticOnTheStacksTopAgreesWithTheUndecodedInstruction) {
  constexpr int32_t kMax = ScriptValue::kSmallIntegerMax;
  constexpr int32_t kMin = ScriptValue::kSmallIntegerMin;
  struct Operands {
    const char* what;
    Item below;
    Item top;
  } operands[] = {
      {"small integers", Item::integer(40), Item::integer(2)},
      {"past the largest", Item::integer(kMax), Item::integer(1)},
      {"past the smallest", Item::integer(kMin), Item::integer(-1)},
      {"to zero", Item::integer(-3), Item::integer(-3)},
      {"negative zero product", Item::integer(0), Item::integer(-5)},
      {"integer and double", Item::integer(2), Item::number(0.5)},
      {"not a number", Item::number(__builtin_nan("")), Item::integer(1)},
      {"text below", Item::string("1"), Item::integer(2)},
      {"text on top", Item::integer(1), Item::string("2")},
      {"undefined", Item::undefined(), Item::integer(1)},
      {"boolean", Item::boolean(true), Item::integer(1)},
  };
  auto runOnce = [&](const Operands& test, Op opcode, int version, bool decoded) {
    traced.clear();
    auto emit = [&](BytecodeAssembler& code) {
      code.push({Item::string("s"), test.below, test.top}).op(opcode);
      traceTop(code);
      traceTop(code);
    };
    BytecodeAssembler code;
    if (decoded) {
      emitEnteredByAJumpBack(code, emit);
    } else {
      emit(code);
    }
    run(code, version);
    EXPECT_EQ(state->valueStack().top(), 0);
    return traceText();
  };
  for (const Op opcode : {Op::kAdd, Op::kAdd2, Op::kSubtract, Op::kMultiply}) {
    for (const Operands& test : operands) {
      for (const int version : {6, 8}) {
        SCOPED_TRACE(std::string(test.what) + ", opcode " + std::to_string(static_cast<int>(opcode)) + ", version " +
                     std::to_string(version));
        EXPECT_EQ(runOnce(test, opcode, version, true), runOnce(test, opcode, version, false));
      }
    }
  }
  EXPECT_EQ(runOnce(operands[0], Op::kAdd2, 8, true), "42|s");
  EXPECT_EQ(runOnce(operands[1], Op::kAdd2, 8, true), "268435456|s");
  EXPECT_EQ(runOnce(operands[2], Op::kAdd2, 8, true), "-268435457|s");
  EXPECT_EQ(runOnce(operands[7], Op::kAdd2, 8, true), "12|s");
  state->disabledGuard = InterpreterState::DisabledGuard::kStackIntegerSumTags;
  EXPECT_NE(runOnce(operands[7], Op::kAdd2, 8, true), "12|s");
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// Defines f(n) with the body, by name or with n in register 1, and runs
// trace(f(argument)) three times: the first call runs the body undecoded
// (the call in it makes the kept table), the later ones from the kept
// entries. Gives each call's trace and instruction count.
enum class Parameter : uint8_t { kByName, kRegister };
using Emitter = std::function<void(BytecodeAssembler&)>;
struct ThreeCalls {
  std::string traces[3];
  int counts[3] = {};
};
ThreeCalls threeCalls(InterpreterFixture& fixture, Parameter parameter, const BytecodeAssembler& body,
                      const Emitter& pushArgument) {
  BytecodeAssembler define;
  if (parameter == Parameter::kByName) {
    define.defineFunction("f", {"n"}, body);
  } else {
    define.defineFunction2("f", 2, kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper, {{1, "n"}}, body);
  }
  fixture.run(define);
  BytecodeAssembler call;
  pushArgument(call);
  call.push({Item::integer(1), Item::string("f")}).op(Op::kCallFunction);
  traceTop(call);
  ThreeCalls calls;
  for (int time = 0; time < 3; ++time) {
    fixture.traced.clear();
    const uint16_t before = fixture.state->instructionCounter;
    fixture.run(call);
    calls.counts[time] = static_cast<uint16_t>(fixture.state->instructionCounter - before);
    calls.traces[time] = fixture.traceText();
  }
  EXPECT_EQ(fixture.state->valueStack().top(), 0);
  return calls;
}
// threeCalls, where each call must trace what the first one traced and
// count as many instructions. Gives the three traces.
std::string expectEveryCallAsTheFirst(InterpreterFixture& fixture, Parameter parameter, const BytecodeAssembler& body,
                                      const Emitter& pushArgument) {
  const ThreeCalls calls = threeCalls(fixture, parameter, body, pushArgument);
  std::string all;
  for (int time = 0; time < 3; ++time) {
    EXPECT_EQ(calls.traces[time], calls.traces[0]) << "call " << time;
    EXPECT_EQ(calls.counts[time], calls.counts[0]) << "call " << time;
    all += (time > 0 ? "|" : "") + calls.traces[time];
  }
  return all;
}
std::string expectEveryCallAsTheFirst(InterpreterFixture& fixture, Parameter parameter, const BytecodeAssembler& body,
                                      const Item& value) {
  return expectEveryCallAsTheFirst(fixture, parameter, body, [&](BytecodeAssembler& code) { code.push({value}); });
}

// The operands the bodies below take: an integer, one whose sums leave the
// small integers (a new number cell), a fraction, a text, undefined.
const Item kParameterValues[] = {Item::integer(5), Item::integer(ScriptValue::kSmallIntegerMax), Item::number(0.5),
                                 Item::string("3"), Item::undefined()};

// The three forms of a body whose push of n and 1, its arithmetic and the
// push of a call's count and name after it (here trace's) run as one kept
// entry: n read by name, from a register pushed with the 1, or from a
// register pushed alone. In the fourth form a second such call follows,
// whose entry decodes before its push has run (its text's atom not yet
// kept) and decodes again, fused, at the next call.
TEST_F(InterpreterFixture, AFunctionsFusedArithmeticAndCallPushAgreeWithItsFirstRun) {
  enum class Form : uint8_t { kByName, kOnePush, kTwoPushes, kTwoCalls };
  for (const Form form : {Form::kByName, Form::kOnePush, Form::kTwoPushes, Form::kTwoCalls}) {
    for (const Op opcode : {Op::kAdd, Op::kAdd2, Op::kSubtract, Op::kMultiply}) {
      BytecodeAssembler body;
      if (form == Form::kByName) {
        body.pushString("n").op(Op::kGetVariable).pushInteger(1);
      } else if (form == Form::kOnePush) {
        body.push({Item::reg(1), Item::integer(1)});
      } else {
        body.pushRegister(1).pushInteger(1);
      }
      body.op(opcode);
      traceTop(body);
      if (form == Form::kTwoCalls) {
        body.push({Item::reg(1), Item::integer(2)}).op(opcode);
        body.push({Item::integer(1), Item::string("trace")}).op(Op::kCallFunction).op(Op::kPop);
      }
      for (const Item& value : kParameterValues) {
        SCOPED_TRACE("form " + std::to_string(static_cast<int>(form)) + ", opcode " +
                     std::to_string(static_cast<int>(opcode)) + ", value type " +
                     std::to_string(static_cast<int>(value.type)));
        (void)expectEveryCallAsTheFirst(*this, form == Form::kByName ? Parameter::kByName : Parameter::kRegister,
                                        body, value);
      }
    }
  }
  // A few results stated: 5 - 1, the largest small integer plus 1, "3" + 1.
  auto tracedBy = [&](Op opcode, const Item& value) {
    BytecodeAssembler body;
    body.push({Item::reg(1), Item::integer(1)}).op(opcode);
    traceTop(body);
    traced.clear();
    (void)expectEveryCallAsTheFirst(*this, Parameter::kRegister, body, value);
    return traceText();
  };
  EXPECT_EQ(tracedBy(Op::kSubtract, Item::integer(5)), "4|undefined");
  EXPECT_EQ(tracedBy(Op::kAdd2, Item::integer(ScriptValue::kSmallIntegerMax)), "268435456|undefined");
  EXPECT_EQ(tracedBy(Op::kAdd2, Item::string("3")), "31|undefined");
  EXPECT_EQ(tracedBy(Op::kAdd, Item::string("3")), "4|undefined");
}

// The arguments the bodies of the constant forms below take: small
// integers at the edges of their range, numbers that are not small
// integers, a text, undefined, and an object whose valueOf traces "v" and
// gives 7 (the fixture's variable o, made by withValueOf).
struct Argument {
  const char* what;
  Emitter push;
};
std::vector<Argument> constantFormArguments() {
  std::vector<Argument> arguments;
  for (const auto& [what, item] : std::initializer_list<std::pair<const char*, Item>>{
           {"5", Item::integer(5)},
           {"0", Item::integer(0)},
           {"the largest small integer", Item::integer(ScriptValue::kSmallIntegerMax)},
           {"the smallest small integer", Item::integer(ScriptValue::kSmallIntegerMin)},
           {"a fraction", Item::number(0.5)},
           {"negative zero", Item::number(-0.0)},
           {"a text", Item::string("10")},
           {"undefined", Item::undefined()}}) {
    arguments.push_back({what, [item = item](BytecodeAssembler& code) { code.push({item}); }});
  }
  arguments.push_back({"an object", [](BytecodeAssembler& code) { code.pushString("o").op(Op::kGetVariable); }});
  return arguments;
}
void withValueOf(InterpreterFixture& fixture) {
  BytecodeAssembler valueOf;
  valueOf.callFunction("trace", {Item::string("v")}).op(Op::kPop).pushInteger(7).op(Op::kReturn);
  BytecodeAssembler define;
  define.defineFunction("seven", {}, valueOf);
  fixture.run(define);
  ScriptObject* object = fixture.player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(object, nullptr);
  fixture.held[1].assignObject(object);
  ASSERT_NE(object->put(fixture.player->valueMethodName(), fixture.definedFunction("seven"), 0), nullptr);
  ASSERT_NE(fixture.target->put(fixture.player->intern("o"), objectValue(object), 0), nullptr);
}
const int32_t kEdgeConstants[] = {1, -1, 0, ScriptValue::kSmallIntegerMax, ScriptValue::kSmallIntegerMin};

// The push of the parameter n (by name, in one push with a constant, or
// pushed alone before it), then of the constant.
enum class VariableForm : uint8_t { kByName, kOnePush, kTwoPushes };
void pushVariableAndConstant(BytecodeAssembler& body, VariableForm form, int32_t constant) {
  if (form == VariableForm::kByName) {
    body.pushString("n").op(Op::kGetVariable).pushInteger(constant);
  } else if (form == VariableForm::kOnePush) {
    body.push({Item::reg(1), Item::integer(constant)});
  } else {
    body.pushRegister(1).pushInteger(constant);
  }
}
std::string formName(VariableForm form, int opcode, int32_t constant, const char* argument) {
  return "form " + std::to_string(static_cast<int>(form)) + ", opcode " + std::to_string(opcode) + ", constant " +
         std::to_string(constant) + ", argument " + argument;
}

// n plus or minus a constant, then the count and name of the call that
// takes the result (trace), or of a push of two words that are popped, as
// one kept entry: every kind of argument, constants at the edges, gives in
// the kept entries what the first run gives. A few results stated; with
// the guard off undefined - 1 gives -1, undefined taken for 0.
TEST_F(InterpreterFixture, AVariablePlusOrMinusAConstantAgreesWithItsFirstRun) {
  withValueOf(*this);
  const std::vector<Argument> arguments = constantFormArguments();
  auto bodyOf = [](VariableForm form, Op opcode, int32_t constant, bool callFollows) {
    BytecodeAssembler body;
    pushVariableAndConstant(body, form, constant);
    body.op(opcode);
    if (!callFollows) body.push({Item::integer(7), Item::null()}).op(Op::kPop).op(Op::kPop);
    traceTop(body);
    return body;
  };
  for (const VariableForm form : {VariableForm::kByName, VariableForm::kOnePush, VariableForm::kTwoPushes}) {
    const Parameter parameter = form == VariableForm::kByName ? Parameter::kByName : Parameter::kRegister;
    for (const Op opcode : {Op::kAdd, Op::kAdd2, Op::kSubtract, Op::kMultiply}) {
      for (const int32_t constant : kEdgeConstants) {
        for (const Argument& argument : arguments) {
          for (const bool callFollows : {true, false}) {
            SCOPED_TRACE(formName(form, static_cast<int>(opcode), constant, argument.what) +
                         (callFollows ? ", call follows" : ", words popped"));
            (void)expectEveryCallAsTheFirst(*this, parameter, bodyOf(form, opcode, constant, callFollows),
                                            argument.push);
          }
        }
      }
    }
  }
  auto traced = [&](VariableForm form, Op opcode, int32_t constant, const Argument& argument) {
    const Parameter parameter = form == VariableForm::kByName ? Parameter::kByName : Parameter::kRegister;
    const ThreeCalls calls = threeCalls(*this, parameter, bodyOf(form, opcode, constant, true), argument.push);
    return calls.traces[0] + "|" + calls.traces[1] + "|" + calls.traces[2];
  };
  constexpr int32_t kMin = ScriptValue::kSmallIntegerMin;
  EXPECT_EQ(traced(VariableForm::kOnePush, Op::kSubtract, 1, arguments[0]), "4|undefined|4|undefined|4|undefined");
  EXPECT_EQ(traced(VariableForm::kByName, Op::kAdd2, 1, arguments[2]),
            "268435456|undefined|268435456|undefined|268435456|undefined");
  EXPECT_EQ(traced(VariableForm::kTwoPushes, Op::kSubtract, kMin, arguments[1]),
            "268435456|undefined|268435456|undefined|268435456|undefined");
  EXPECT_EQ(traced(VariableForm::kOnePush, Op::kSubtract, 1, arguments[3]),
            "-268435457|undefined|-268435457|undefined|-268435457|undefined");
  EXPECT_EQ(traced(VariableForm::kOnePush, Op::kAdd2, 1, arguments[6]), "101|undefined|101|undefined|101|undefined");
  EXPECT_EQ(traced(VariableForm::kByName, Op::kSubtract, 1, arguments[8]),
            "v|6|undefined|v|6|undefined|v|6|undefined");
  EXPECT_EQ(traced(VariableForm::kOnePush, Op::kSubtract, 1, arguments[7]), "NaN|undefined|NaN|undefined|NaN|undefined");
  state->disabledGuard = InterpreterState::DisabledGuard::kConstantOperandTags;
  EXPECT_EQ(traced(VariableForm::kOnePush, Op::kSubtract, 1, arguments[7]), "NaN|undefined|-1|undefined|-1|undefined");
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// n compared with a constant (less than, greater than; equals, which the
// general form keeps), the result through none, one or two nots into a
// branch: every kind of argument, constants at the edges, takes in the
// kept entries the branch the first run takes, under both versions' rules.
// Past the branch not taken the body traces "no", returns n (pushed as
// the compare pushed it: the form whose return runs from the compare's
// entry) or returns 9. A few stated; with the guard off the text "10" is
// taken for 0, less than 2, and returned as 0.
TEST_F(InterpreterFixture, AVariableComparedWithAConstantBranchesAsItsFirstRun) {
  withValueOf(*this);
  const std::vector<Argument> arguments = constantFormArguments();
  enum class NotTaken : uint8_t { kTraces, kReturnsTheVariable, kReturnsAConstant };
  auto bodyOf = [](VariableForm form, Op opcode, int nots, int32_t constant, NotTaken notTaken) {
    BytecodeAssembler body;
    const Label taken = body.newLabel();
    const Label done = body.newLabel();
    pushVariableAndConstant(body, form, constant);
    body.op(opcode);
    for (int not_ = 0; not_ < nots; ++not_) body.op(Op::kNot);
    body.branchIfTrue(taken);
    if (notTaken == NotTaken::kTraces) {
      body.callFunction("trace", {Item::string("no")}).op(Op::kPop);
    } else if (notTaken == NotTaken::kReturnsAConstant) {
      body.pushInteger(9).op(Op::kReturn);
    } else if (form == VariableForm::kByName) {
      body.pushString("n").op(Op::kGetVariable).op(Op::kReturn);
    } else {
      body.pushRegister(1).op(Op::kReturn);
    }
    body.jump(done).bind(taken);
    body.callFunction("trace", {Item::string("yes")}).op(Op::kPop).bind(done);
    return body;
  };
  for (const VariableForm form : {VariableForm::kByName, VariableForm::kOnePush, VariableForm::kTwoPushes}) {
    const Parameter parameter = form == VariableForm::kByName ? Parameter::kByName : Parameter::kRegister;
    for (const Op opcode : {Op::kLess2, Op::kNumericLess, Op::kGreater, Op::kEquals2}) {
      for (int nots = 0; nots <= 2; ++nots) {
        for (const int32_t constant : {2, ScriptValue::kSmallIntegerMax, ScriptValue::kSmallIntegerMin}) {
          for (const NotTaken notTaken : {NotTaken::kTraces, NotTaken::kReturnsTheVariable, NotTaken::kReturnsAConstant}) {
            for (const Argument& argument : arguments) {
              SCOPED_TRACE(formName(form, static_cast<int>(opcode), constant, argument.what) + ", nots " +
                           std::to_string(nots) + ", not taken " + std::to_string(static_cast<int>(notTaken)));
              (void)expectEveryCallAsTheFirst(*this, parameter, bodyOf(form, opcode, nots, constant, notTaken),
                                              argument.push);
            }
          }
        }
      }
    }
  }
  auto branchesTo = [&](VariableForm form, Op opcode, int32_t constant, const Item& value, NotTaken notTaken) {
    const Parameter parameter = form == VariableForm::kByName ? Parameter::kByName : Parameter::kRegister;
    const ThreeCalls calls = threeCalls(*this, parameter, bodyOf(form, opcode, 0, constant, notTaken),
                                        [&](BytecodeAssembler& code) { code.push({value}); });
    return calls.traces[0] + "|" + calls.traces[1] + "|" + calls.traces[2];
  };
  auto branches = [&](VariableForm form, Op opcode, int32_t constant, const Item& value) {
    return branchesTo(form, opcode, constant, value, NotTaken::kTraces);
  };
  constexpr int32_t kMax = ScriptValue::kSmallIntegerMax;
  EXPECT_EQ(branches(VariableForm::kOnePush, Op::kLess2, 2, Item::integer(1)), "yes|undefined|yes|undefined|yes|undefined");
  EXPECT_EQ(branches(VariableForm::kByName, Op::kLess2, 2, Item::integer(2)), "no|undefined|no|undefined|no|undefined");
  EXPECT_EQ(branches(VariableForm::kTwoPushes, Op::kGreater, kMax, Item::integer(kMax)),
            "no|undefined|no|undefined|no|undefined");
  EXPECT_EQ(branches(VariableForm::kOnePush, Op::kGreater, 2, Item::integer(3)), "yes|undefined|yes|undefined|yes|undefined");
  EXPECT_EQ(branches(VariableForm::kOnePush, Op::kLess2, 2, Item::string("10")), "no|undefined|no|undefined|no|undefined");
  EXPECT_EQ(branchesTo(VariableForm::kByName, Op::kGreater, 2, Item::integer(-4), NotTaken::kReturnsTheVariable),
            "-4|-4|-4");
  EXPECT_EQ(branchesTo(VariableForm::kTwoPushes, Op::kGreater, 2, Item::string("10"), NotTaken::kReturnsTheVariable),
            "yes|undefined|yes|undefined|yes|undefined");
  EXPECT_EQ(branchesTo(VariableForm::kOnePush, Op::kLess2, 2, Item::string("10"), NotTaken::kReturnsTheVariable),
            "10|10|10");
  state->disabledGuard = InterpreterState::DisabledGuard::kConstantOperandTags;
  EXPECT_EQ(branches(VariableForm::kOnePush, Op::kLess2, 2, Item::string("10")), "no|undefined|yes|undefined|yes|undefined");
  EXPECT_EQ(branchesTo(VariableForm::kOnePush, Op::kGreater, 2, Item::string("10"), NotTaken::kReturnsTheVariable),
            "yes|undefined|0|0");
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// n below a constant (in one push with a third value, popped before the
// arithmetic, so that no push fuses into it), their sum, difference or
// product, and the return after it, which run as one kept entry: every
// kind of argument, constants at the edges, returns in the kept entries
// what the first run returns. A few results stated; with the guard off an
// addition takes the text "1" for 0.
TEST_F(InterpreterFixture, AFunctionsArithmeticBeforeItsReturnAgreesWithItsFirstRun) {
  withValueOf(*this);
  const std::vector<Argument> arguments = constantFormArguments();
  auto bodyOf = [](Op opcode, int32_t constant) {
    BytecodeAssembler body;
    body.push({Item::reg(1), Item::integer(constant), Item::null()}).op(Op::kPop).op(opcode).op(Op::kReturn);
    return body;
  };
  for (const Op opcode : {Op::kAdd, Op::kAdd2, Op::kSubtract, Op::kMultiply}) {
    for (const int32_t constant : kEdgeConstants) {
      for (const Argument& argument : arguments) {
        SCOPED_TRACE(formName(VariableForm::kOnePush, static_cast<int>(opcode), constant, argument.what));
        (void)expectEveryCallAsTheFirst(*this, Parameter::kRegister, bodyOf(opcode, constant), argument.push);
      }
    }
  }
  auto returned = [&](Op opcode, int32_t constant, const Item& value) {
    const ThreeCalls calls = threeCalls(*this, Parameter::kRegister, bodyOf(opcode, constant),
                                        [&](BytecodeAssembler& code) { code.push({value}); });
    return calls.traces[0] + "|" + calls.traces[1] + "|" + calls.traces[2];
  };
  constexpr int32_t kMax = ScriptValue::kSmallIntegerMax;
  constexpr int32_t kMin = ScriptValue::kSmallIntegerMin;
  EXPECT_EQ(returned(Op::kAdd2, 1, Item::integer(41)), "42|42|42");
  EXPECT_EQ(returned(Op::kAdd, -1, Item::integer(-41)), "-42|-42|-42");
  EXPECT_EQ(returned(Op::kAdd2, 1, Item::integer(kMax)), "268435456|268435456|268435456");
  EXPECT_EQ(returned(Op::kAdd2, kMin, Item::integer(-1)), "-268435457|-268435457|-268435457");
  EXPECT_EQ(returned(Op::kSubtract, 1, Item::integer(kMin)), "-268435457|-268435457|-268435457");
  EXPECT_EQ(returned(Op::kAdd2, 2, Item::string("1")), "12|12|12");
  EXPECT_EQ(returned(Op::kAdd, 2, Item::string("1")), "3|3|3");
  state->disabledGuard = InterpreterState::DisabledGuard::kStackIntegerSumTags;
  EXPECT_EQ(returned(Op::kAdd2, 2, Item::string("1")), "12|2|2");
  state->disabledGuard = InterpreterState::DisabledGuard::kNone;
}

// The call after a fused arithmetic and push of its words runs from the
// same entry; where the words are popped instead, the pops run. With the
// guard off the entry takes whatever follows the words for a call, and the
// decoded calls run the pop as the call case would (as a return).
TEST_F(InterpreterFixture, OnlyACallAfterAFusedArithmeticsWordsRunsFromItsEntry) {
  BytecodeAssembler body;
  body.push({Item::reg(1), Item::reg(1)}).op(Op::kSubtract).push({Item::integer(1), Item::string("trace")});
  body.op(Op::kPop).op(Op::kPop).op(Op::kReturn);
  auto calls = [&](InterpreterState::DisabledGuard guard) {
    state->disabledGuard = guard;
    const ThreeCalls three = threeCalls(*this, Parameter::kRegister, body, [](BytecodeAssembler& code) {
      code.pushInteger(5);
    });
    state->disabledGuard = InterpreterState::DisabledGuard::kNone;
    return three.traces[0] + "|" + three.traces[1] + "|" + three.traces[2];
  };
  EXPECT_EQ(calls(InterpreterState::DisabledGuard::kNone), "0|0|0");
  EXPECT_EQ(calls(InterpreterState::DisabledGuard::kFusedCallFollows), "0|trace|trace");
}

// A body's last instruction before its return runs the return without a
// dispatch of its own in a kept table: a push of a register, a push of a
// constant, a read by name, a sum of the stack's top two values
// (n + n + 2 from one push of n, n and 2) and a product.
TEST_F(InterpreterFixture, AFunctionsInstructionBeforeItsReturnAgreesWithItsFirstRun) {
  struct Form {
    const char* what;
    Parameter parameter;
    void (*emit)(BytecodeAssembler& body);
  } forms[] = {
      {"register", Parameter::kRegister, [](BytecodeAssembler& body) { body.pushRegister(1); }},
      {"constant", Parameter::kRegister, [](BytecodeAssembler& body) { body.pushInteger(9); }},
      {"by name", Parameter::kByName, [](BytecodeAssembler& body) { body.pushString("n").op(Op::kGetVariable); }},
      {"sum", Parameter::kRegister,
       [](BytecodeAssembler& body) { body.push({Item::reg(1), Item::reg(1), Item::integer(2)}).op(Op::kAdd2).op(Op::kAdd2); }},
      {"difference", Parameter::kRegister,
       [](BytecodeAssembler& body) { body.push({Item::reg(1), Item::reg(1), Item::integer(2)}).op(Op::kAdd2).op(Op::kSubtract); }},
      {"product", Parameter::kRegister,
       [](BytecodeAssembler& body) { body.push({Item::reg(1), Item::reg(1), Item::integer(2)}).op(Op::kAdd2).op(Op::kMultiply); }},
  };
  for (const Form& form : forms) {
    BytecodeAssembler body;
    // A call first, so that the body's first run makes its kept table.
    body.callFunction("trace", {Item::string("in")}).op(Op::kPop);
    form.emit(body);
    body.op(Op::kReturn);
    for (const Item& value : kParameterValues) {
      SCOPED_TRACE(std::string(form.what) + ", value type " + std::to_string(static_cast<int>(value.type)));
      (void)expectEveryCallAsTheFirst(*this, form.parameter, body, value);
    }
  }
  traced.clear();
  BytecodeAssembler sum;
  sum.callFunction("trace", {Item::string("in")}).op(Op::kPop);
  forms[3].emit(sum);
  sum.op(Op::kReturn);
  EXPECT_EQ(expectEveryCallAsTheFirst(*this, Parameter::kRegister, sum, Item::integer(5)), "in|12|in|12|in|12");
  EXPECT_EQ(expectEveryCallAsTheFirst(*this, Parameter::kRegister, sum, Item::string("3")), "in|332|in|332|in|332");
}

// The time check comes at the counter's wrap where it falls inside a
// function body's fused arithmetic and push of a small integer and a word:
// f counts r1 up to 33,000 by r1 + 1, pushing 7 and null after each sum
// and popping them, about 264,000 instructions, then traces r1; in the
// second form the sum's words are those of a call of a native that does
// nothing, and a less than ends the loop. In the third f traces fib(22),
// whose body in registers compares n with 2, returns n or pushes n - 1 and
// n - 2 for its calls, and returns their sum: 57,313 calls, about 500,000
// instructions. Its first call makes the kept tables; started one to six
// instructions short of the wrap, every later call is asked as often.
// With the guard off a fused entry steps over a wrap for some start and
// that call is asked less often.
TEST_F(InterpreterFixture, TheTimeCheckComesAtTheWrapInsideAFusedArithmeticAndPush) {
  constexpr uint16_t kFlags = kFunctionNoThis | kFunctionNoArguments | kFunctionNoSuper;
  BytecodeAssembler popped;
  const Label poppedTop = popped.newLabel();
  popped.pushInteger(0).storeRegister(1).op(Op::kPop).bind(poppedTop);
  popped.push({Item::reg(1), Item::integer(1)}).op(Op::kAdd2).push({Item::integer(7), Item::null()});
  popped.op(Op::kPop).op(Op::kPop).storeRegister(1).op(Op::kPop);
  popped.push({Item::reg(1), Item::integer(33000)}).op(Op::kEquals2).op(Op::kNot).branchIfTrue(poppedTop);
  popped.callFunction("trace", {Item::reg(1)}).op(Op::kPop);
  BytecodeAssembler called;
  const Label calledTop = called.newLabel();
  called.pushInteger(0).storeRegister(1).op(Op::kPop).bind(calledTop);
  called.push({Item::reg(1), Item::integer(1)}).op(Op::kAdd2).push({Item::integer(0), Item::string("nothing")});
  called.op(Op::kCallFunction).op(Op::kPop).storeRegister(1).op(Op::kPop);
  called.push({Item::reg(1), Item::integer(33000)}).op(Op::kLess2).branchIfTrue(calledTop);
  called.callFunction("trace", {Item::reg(1)}).op(Op::kPop);
  ASSERT_NE(player->defineNativeMethod(*state->globalObject(), "nothing", [](NativeCall&) {}, 0), nullptr);
  BytecodeAssembler fib;
  const Label recurse = fib.newLabel();
  fib.pushRegister(1).pushInteger(2).op(Op::kLess2).op(Op::kNot).branchIfTrue(recurse);
  fib.pushRegister(1).op(Op::kReturn).bind(recurse);
  for (const int32_t step : {1, 2}) {
    fib.push({Item::reg(1), Item::integer(step)}).op(Op::kSubtract).push({Item::integer(1), Item::string("fib")});
    fib.op(Op::kCallFunction);
  }
  fib.op(Op::kAdd2).op(Op::kReturn);
  BytecodeAssembler tracedFib;
  tracedFib.callFunction("fib", {Item::integer(22)});
  traceTop(tracedFib);
  struct Form {
    const char* what;
    const BytecodeAssembler* body;
    const char* traced;
  } forms[] = {{"words popped", &popped, "33000"},
               {"words for a call", &called, "33000"},
               {"fib", &tracedFib, "17711"}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    BytecodeAssembler define;
    define.defineFunction2("f", 2, kFlags, {}, *form.body).defineFunction2("fib", 2, kFlags, {{1, "n"}}, fib);
    run(define);
    BytecodeAssembler call;
    call.callFunction("f", {}).op(Op::kPop);
    traced.clear();
    run(call);
    EXPECT_EQ(traceText(), form.traced);
    player->setTimeLimit(15);
    host.stepPerReading = 20;
    host.answer = 0;
    auto questionsByStart = [&](InterpreterState::DisabledGuard guard) {
      state->disabledGuard = guard;
      std::vector<int> questions;
      for (int32_t shortOfTheWrap = 1; shortOfTheWrap <= 6; ++shortOfTheWrap) {
        traced.clear();
        host.questions = 0;
        state->instructionCounter = static_cast<uint16_t>(65536 - shortOfTheWrap);
        run(call);
        EXPECT_EQ(traceText(), form.traced);
        questions.push_back(host.questions);
      }
      state->disabledGuard = InterpreterState::DisabledGuard::kNone;
      return questions;
    };
    const std::vector<int> guarded = questionsByStart(InterpreterState::DisabledGuard::kNone);
    EXPECT_GE(guarded[0], 4);
    EXPECT_EQ(guarded, std::vector<int>(6, guarded[0]));
    EXPECT_NE(questionsByStart(InterpreterState::DisabledGuard::kFusedCounterRoom), guarded);
  }
}

}  // namespace
