// A call frame kept for a later call and the clip its last call ran for.
#include <gtest/gtest.h>

#include "player/tests/ClipEventTestSupport.h"
#include "player/tests/TickTestSupport.h"
#include "runtime/interpreter/CallFrame.h"
#include "runtime/interpreter/InterpreterState.h"

using namespace ticktest;

namespace {

// A kept frame's record keeps the clip of its last call for the next call
// only while the frame list stays up: once the root's frame action (which
// calls a function twice, the second call reusing the first one's frame)
// is over, the kept frame names no clip, so it holds none through the
// collections between ticks. With the guard off it keeps the root.
TEST(KeptCallFrameClip, KeptFrameLetsGoOfItsLastClipWhenTheRunEnds) {
  struct Case {
    InterpreterState::DisabledGuard guard;
    bool released;
  } cases[] = {{InterpreterState::DisabledGuard::kNone, true},
               {InterpreterState::DisabledGuard::kKeptFrameTargets, false}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.released ? "guard on" : "guard off");
    TickHost* player = makeTickHost(8);
    ASSERT_NE(player, nullptr);
    InterpreterState* state = player->interpreterState();
    ASSERT_NE(state, nullptr);
    state->disabledGuard = test.guard;
    BytecodeAssembler body;
    body.pushString("/:calls").pushString("/:calls").op(ActionOpcode::kGetVariable).pushString("c");
    body.op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable);
    body.pushInteger(1).op(ActionOpcode::kReturn);
    BytecodeAssembler code;
    code.pushString("calls").pushString("").op(ActionOpcode::kSetVariable);
    code.defineFunction("f", {}, body);
    code.callFunction("f", {}).op(ActionOpcode::kPop);
    code.callFunction("f", {}).op(ActionOpcode::kPop).end();
    MovieBuilder builder(8);
    builder.doAction(clipevents::toBytes(code));
    builder.showFrame();
    playRoot(*player, builder.build());
    MovieInstance* root = player->rootMovie();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(member(*player, root->scriptObject(), "calls"), "cc");
    // The frame the calls ran in waits on the state's free stack; the next
    // call would take it.
    CallFrame* kept = state->newCallFrame();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->callRecord().target() == nullptr, test.released);
    if (!test.released) {
      EXPECT_EQ(kept->callRecord().target(), root);
    }
    delete kept;
    state->disabledGuard = InterpreterState::DisabledGuard::kNone;
    delete player;
  }
}

}  // namespace
