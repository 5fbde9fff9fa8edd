// Exceptions: try, catch and finally blocks, throws that cross frames,
// returns through finally blocks, and with blocks.
#include "tests/support/InterpreterTestSupport.h"

namespace {

using Op = ActionOpcode;

// try { trace("try"); throw 1; trace("not reached") } catch (e) { trace(e) } trace(e)
TEST_F(InterpreterFixture, CatchBindsItsNameOnlyInsideTheCatchBlock) {
  BytecodeAssembler code;
  const Label tryEnd = code.newLabel();
  const Label catchEnd = code.newLabel();
  // Flag 0x01 declares a catch block, and the -1 stands where the end of a finally block would go.
  // The catch body is the code between tryEnd and catchEnd.
  code.tryBlock(0x01, tryEnd, catchEnd, -1, "e");
  code.callFunction("trace", {Item::string("try")}).op(Op::kPop);
  code.pushInteger(1).op(Op::kThrow);
  code.callFunction("trace", {Item::string("not reached")}).op(Op::kPop);
  // A try block that ends normally has to jump over the catch body, which follows it directly.
  // Here the throw comes first, so the jump is never taken.
  code.jump(catchEnd);
  code.bind(tryEnd);
  traceVariable(code, "e");
  code.bind(catchEnd);
  traceVariable(code, "e");
  run(code);
  EXPECT_EQ(traceText(), "try|1|undefined");
  // A caught throw must leave nothing pending: no unwinding in progress and no entry on the
  // exception stack.
  EXPECT_EQ(state->unwindState, 0);
  EXPECT_EQ(state->exceptionStack().top(), 0);
}

// Flag 0x05 is the catch flag 0x01 plus 0x04, which sends the thrown value to a register, here 3,
// so no variable name is given. The try block ends in its throw and needs no jump over the catch
// body.
TEST_F(InterpreterFixture, CatchIntoARegister) {
  BytecodeAssembler code;
  const Label tryEnd = code.newLabel();
  const Label catchEnd = code.newLabel();
  code.tryBlock(0x05, tryEnd, catchEnd, -1, nullptr, 3);
  code.pushString("caught").op(Op::kThrow);
  code.bind(tryEnd);
  code.pushRegister(3);
  traceTop(code);
  code.bind(catchEnd);
  run(code);
  EXPECT_EQ(traceText(), "caught");
}

// function f() { try { return 5 } finally { trace("finally") } }
TEST_F(InterpreterFixture, ReturnRunsTheFinallyBlockFirst) {
  BytecodeAssembler body;
  const Label tryEnd = body.newLabel();
  const Label finallyEnd = body.newLabel();
  body.tryBlock(0x02, tryEnd, -1, finallyEnd, "");
  // The return happens with the finally block still to run, so the 5 has to be kept until that
  // block is done.
  body.pushInteger(5).op(Op::kReturn);
  body.bind(tryEnd);
  body.callFunction("trace", {Item::string("finally")}).op(Op::kPop);
  body.bind(finallyEnd);
  // This stands past the end of the finally block. It would be traced if the function went on from
  // there instead of completing its pending return.
  body.callFunction("trace", {Item::string("after")}).op(Op::kPop);
  BytecodeAssembler code;
  code.defineFunction("f", {}, body);
  code.callFunction("f", {});
  traceTop(code);
  run(code);
  EXPECT_EQ(traceText(), "finally|5");
  EXPECT_EQ(state->valueStack().top(), 0);
}

// try { throw 1 } finally { throw 2 } inside f; the caller catches 2 only.
TEST_F(InterpreterFixture, ThrowInsideFinallyReplacesTheException) {
  BytecodeAssembler body;
  const Label tryEnd = body.newLabel();
  const Label finallyEnd = body.newLabel();
  body.tryBlock(0x02, tryEnd, -1, finallyEnd, "");
  body.pushInteger(1).op(Op::kThrow);
  body.bind(tryEnd);
  body.callFunction("trace", {Item::string("finally")}).op(Op::kPop);
  // The 1 is still pending when this throw leaves the finally block. The caller's catch must see
  // 2, and neither value may remain on the exception stack afterwards.
  body.pushInteger(2).op(Op::kThrow);
  body.bind(finallyEnd);
  BytecodeAssembler code;
  const Label tryEnd2 = code.newLabel();
  const Label catchEnd = code.newLabel();
  code.defineFunction("f", {}, body);
  code.tryBlock(0x01, tryEnd2, catchEnd, -1, "e");
  code.callFunction("f", {}).op(Op::kPop);
  code.jump(catchEnd);
  code.bind(tryEnd2);
  traceVariable(code, "e");
  code.bind(catchEnd);
  run(code);
  EXPECT_EQ(traceText(), "finally|2");
  EXPECT_EQ(state->exceptionStack().top(), 0);
}

// An uncaught throw in a function ends the function and the action that
// called it; the next action of the queue runs normally.
TEST_F(InterpreterFixture, UncaughtExceptionCrossesFramesAndEndsTheAction) {
  BytecodeAssembler inner;
  inner.pushString("boom").op(Op::kThrow);
  // The traces after the throw and after each call show how far the unwinding goes: a level that
  // wrongly went on would add its own text to the result.
  inner.callFunction("trace", {Item::string("inner after throw")}).op(Op::kPop);
  BytecodeAssembler outer;
  outer.callFunction("inner", {}).op(Op::kPop);
  outer.callFunction("trace", {Item::string("outer after call")}).op(Op::kPop);
  BytecodeAssembler first;
  first.defineFunction("inner", {}, inner).defineFunction("outer", {}, outer);
  first.callFunction("outer", {}).op(Op::kPop);
  first.callFunction("trace", {Item::string("action after call")}).op(Op::kPop);
  BytecodeAssembler second;
  second.callFunction("trace", {Item::string("next action")}).op(Op::kPop);
  // Both actions are queued before the run starts, so the second is already waiting while the
  // exception ends the first.
  queueAction(first.finish());
  queueAction(second.finish());
  ActionInterpreter::run(*state, NestedRun::kRefused);
  EXPECT_EQ(traceText(), "next action");
  EXPECT_EQ(state->unwindState, 0);
  EXPECT_FALSE(player->scriptAborted());
  EXPECT_EQ(state->frameCount(), 0);
}

// At the throw the stack holds "bottom" and "left over", the 1 having been taken by the throw.
// With a catch alone the stack is cut back to its height at the start of the try, so "bottom" is
// on top; with a finally block as well, "left over" stays there.
TEST_F(InterpreterFixture, CatchWithFinallyKeepsTheTryBlocksValues) {
  for (bool withFinally : {false, true}) {
    traced.clear();
    BytecodeAssembler code;
    const Label tryEnd = code.newLabel();
    const Label catchEnd = code.newLabel();
    const Label finallyEnd = code.newLabel();
    code.pushString("bottom");
    // Without the finally flag no code is emitted between catchEnd and finallyEnd, so both labels
    // mark the same place.
    code.tryBlock(withFinally ? 0x03 : 0x01, tryEnd, catchEnd, finallyEnd, "e");
    code.pushString("left over").pushInteger(1).op(Op::kThrow);
    code.bind(tryEnd);
    // This jumps to the instruction right after it, which gives the catch block a size but no
    // effect on the stack.
    code.jump(catchEnd);
    code.bind(catchEnd);
    if (withFinally) code.callFunction("trace", {Item::string("finally")}).op(Op::kPop);
    code.bind(finallyEnd);
    traceTop(code);
    run(code);
    EXPECT_EQ(traceText(), withFinally ? "finally|left over" : "bottom") << withFinally;
  }
}

TEST_F(InterpreterFixture, FinallyWithoutSizeMakesNoRecord) {
  BytecodeAssembler code;
  const Label tryEnd = code.newLabel();
  // With tryEnd as both ends, and bound at once, the try and finally blocks are both empty. The
  // throw below lies outside them and ends the action uncaught.
  code.tryBlock(0x02, tryEnd, -1, tryEnd, "");
  code.bind(tryEnd);
  code.pushInteger(1).op(Op::kThrow);
  code.callFunction("trace", {Item::string("not reached")}).op(Op::kPop);
  run(code);
  EXPECT_EQ(traceText(), "");
}

TEST_F(InterpreterFixture, WithBlockScopeEndsWithTheBlock) {
  BytecodeAssembler code;
  const Label blockEnd = code.newLabel();
  // The operands are the name, the value and the count of pairs, which make the object {k: 8} that
  // the with block takes as its scope.
  code.push({Item::string("k"), Item::integer(8), Item::integer(1)}).op(Op::kInitObject);
  code.with(blockEnd);
  traceVariable(code, "k");
  code.bind(blockEnd);
  traceVariable(code, "k");
  // with on a value that no object stands for skips the block (a number
  // would be wrapped in its class's object).
  const Label skipped = code.newLabel();
  code.push({Item::undefined()}).with(skipped);
  code.callFunction("trace", {Item::string("not reached")}).op(Op::kPop);
  code.bind(skipped);
  run(code);
  EXPECT_EQ(traceText(), "8|undefined");
}

}  // namespace
