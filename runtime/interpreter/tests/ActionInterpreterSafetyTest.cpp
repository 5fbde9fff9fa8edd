// Malformed bytecode: truncated operands, unterminated texts, branches out
// of the action and huge counts end the action or are refused, nothing more.
#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

// Runs the bytes as one action, then a second action that traces "next":
// the malformed one must end cleanly and leave the queue running.
std::string runThenNext(InterpreterFixture& fixture, const std::vector<uint8_t>& bytes, int32_t limit = -1) {
  fixture.traced.clear();
  // The malformed bytes get a buffer of their own, exactly as long as they
  // are, so a read past them is caught by the sanitizers.
  fixture.queueAction(bytes, 8, limit);
  BytecodeAssembler next;
  next.callFunction("trace", {Item::string("next")}).op(Op::kPop);
  fixture.queueAction(next.finish());
  ActionInterpreter::run(*fixture.state, NestedRun::kRefused);
  EXPECT_EQ(fixture.state->frameCount(), 0);
  EXPECT_FALSE(fixture.player->scriptAborted());
  return fixture.traceText();
}

std::vector<uint8_t> withTrace(BytecodeAssembler code) {
  code.callFunction("trace", {Item::string("ran")}).op(Op::kPop);
  return code.finish();
}

TEST_F(InterpreterFixture, TruncatedOperandsEndTheActionOrAreIgnored) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* expected;
  } cases[] = {
      {"length field cut off", {codeByte(Op::kPush), 0x05}, "next"},
      {"operand longer than the code",
       {codeByte(Op::kPush), 0x40, 0x00, codeByte(PushItemType::kInteger), 0x01},
       "next"},
      {"double cut short",
       withTrace(BytecodeAssembler().bytes({codeByte(Op::kPush), 4, 0, codeByte(PushItemType::kDouble), 0, 0, 0})),
       "ran|next"},
      {"register item without its byte",
       withTrace(BytecodeAssembler().bytes({codeByte(Op::kPush), 1, 0, codeByte(PushItemType::kRegister)})),
       "ran|next"},
      {"store register without operand", withTrace(BytecodeAssembler().bytes({codeByte(Op::kStoreRegister), 0, 0})),
       "ran|next"},
      {"jump with one byte", withTrace(BytecodeAssembler().bytes({codeByte(Op::kJump), 1, 0, 0x7F})), "ran|next"},
      {"try with a short operand", withTrace(BytecodeAssembler().bytes({codeByte(Op::kTry), 3, 0, 1, 9, 9})),
       "ran|next"},
      {"wait for frame without skip count",
       withTrace(BytecodeAssembler().bytes({codeByte(Op::kWaitForFrame), 2, 0, 1, 0})), "ran|next"},
      {"with without size", withTrace(BytecodeAssembler().pushInteger(1).bytes({codeByte(Op::kWith), 0, 0})),
       "ran|next"},
  };
  for (const Case& test : cases) EXPECT_EQ(runThenNext(*this, test.bytes), test.expected) << test.what;
}

TEST_F(InterpreterFixture, UnterminatedTextsAreNeverReadPast) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* expected;
  } cases[] = {
      // The item list ends at the unterminated text; the action goes on.
      {"push text",
       withTrace(BytecodeAssembler().bytes({codeByte(Op::kPush), 3, 0, codeByte(PushItemType::kString), 'a', 'b'})),
       "ran|next"},
      {"constant pool text",
       withTrace(BytecodeAssembler().bytes({codeByte(Op::kConstantPool), 5, 0, 2, 0, 'a', 0, 'b'})), "ran|next"},
      {"function name", withTrace(BytecodeAssembler().bytes({codeByte(Op::kDefineFunction), 3, 0, 'f', 'g', 'h'})),
       "ran|next"},
      {"parameter name",
       withTrace(BytecodeAssembler().bytes({codeByte(Op::kDefineFunction), 6, 0, 'f', 0, 1, 0, 'p', 'q'})), "ran|next"},
      {"catch name", withTrace(BytecodeAssembler().bytes({codeByte(Op::kTry), 9, 0, 1, 0, 0, 0, 0, 0, 0, 'e', 'x'})),
       "ran|next"},
  };
  for (const Case& test : cases) EXPECT_EQ(runThenNext(*this, test.bytes), test.expected) << test.what;
}

TEST_F(InterpreterFixture, ConstantPoolEntriesAfterACutTextAreUndefined) {
  BytecodeAssembler code;
  // Count 3, but only "a" ends inside the operand.
  code.bytes({codeByte(Op::kConstantPool), 6, 0, 3, 0, 'a', 0, 'b', 'c'});
  code.push({Item::constant(0)});
  traceTop(code);
  code.push({Item::constant(1)});
  traceTop(code);
  code.push({Item::constant(200)});
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "a|undefined|undefined");
}

TEST_F(InterpreterFixture, PushOfAConstantWithoutAPoolPushesNothing) {
  BytecodeAssembler code;
  code.pushString("bottom").push({Item::constant(0)});
  traceTop(code);
  code.constantPool({});
  code.push({Item::constant(0)});
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "bottom|undefined");
}

TEST_F(InterpreterFixture, BranchesOutsideTheActionEndIt) {
  for (int32_t offset : {-200, -9, 30000}) {
    BytecodeAssembler code;
    code.bytes(
        {codeByte(Op::kJump), 2, 0, static_cast<uint8_t>(offset & 0xFF), static_cast<uint8_t>((offset >> 8) & 0xFF)});
    EXPECT_EQ(runThenNext(*this, withTrace(code)), "next") << offset;
  }
  // A branch folded into a comparison, with the same out-of-range target.
  BytecodeAssembler folded;
  folded.push({Item::integer(1), Item::integer(2)})
      .op(Op::kLess2)
      .bytes({codeByte(Op::kBranchIfTrue), 2, 0, 0x00, 0x80});
  EXPECT_EQ(runThenNext(*this, withTrace(folded)), "next");
}

TEST_F(InterpreterFixture, RecordLimitStopsTheActionEarly) {
  const std::vector<uint8_t> code = withTrace(BytecodeAssembler());
  // The first push is 11 bytes long: a limit of 5 cuts it, so nothing runs.
  EXPECT_EQ(runThenNext(*this, code, 5), "next");
  EXPECT_EQ(runThenNext(*this, code, static_cast<int32_t>(code.size())), "ran|next");
}

TEST_F(InterpreterFixture, HugeCountsFromTheStackAreRefused) {
  struct Case {
    const char* what;
    Op opcode;
  } cases[] = {{"array", Op::kInitArray}, {"object", Op::kInitObject}};
  for (const Case& test : cases) {
    BytecodeAssembler code;
    code.push({Item::integer(1), Item::number(2147483647.0)}).op(test.opcode).op(Op::kTypeOf);
    traceTop(code);
    EXPECT_EQ(runThenNext(*this, withTrace(code)), "undefined|ran|next") << test.what;
  }
  // Calls, interfaces: the count is cut to the values that are there.
  BytecodeAssembler calls;
  calls.push({Item::string("x"), Item::number(1e9), Item::string("trace")}).op(Op::kCallFunction).op(Op::kPop);
  calls.push({Item::number(1e9), Item::undefined(), Item::string("m")}).op(Op::kCallMethod).op(Op::kPop);
  calls.push({Item::number(1e9), Item::undefined()}).op(Op::kDeclareInterfaces);
  EXPECT_EQ(runThenNext(*this, withTrace(calls)), "x|ran|next");
}

TEST_F(InterpreterFixture, FunctionBodyLongerThanTheCodeIsCut) {
  // A definition whose code size claims 0x1000 bytes that are not there,
  // with one stray operand byte after the code size.
  BytecodeAssembler code;
  code.bytes({codeByte(Op::kDefineFunction), 7, 0, 'f', 0, 0, 0, 0x00, 0x10, 0x00});
  code.callFunction("trace", {Item::string("inside")});
  const std::vector<uint8_t> bytes = code.finish();
  EXPECT_EQ(runThenNext(*this, bytes), "next");
  // The function exists, and calling it runs only the bytes that were there.
  BytecodeAssembler call;
  call.callFunction("f", {}).op(Op::kPop);
  EXPECT_EQ(runThenNext(*this, call.finish()), "inside|next");
}

}  // namespace
