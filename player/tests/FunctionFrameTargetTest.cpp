// The clip a function's frame runs for: the first clip on the chain the
// function saved, whoever calls it.
#include <gtest/gtest.h>

#include <string>

#include "player/PlayerDisplayPropertySupport.h"
#include "player/tests/ClipOpcodeTestSupport.h"
#include "player/tests/PlayerCoreFixture.h"
#include "runtime/interpreter/InterpreterState.h"

using namespace clipopcodes;

namespace {

// The root defines where(), which answers the target path of the clip its
// frame runs for; the root and then the clip "a" (through the root's
// path) call it and keep the answers on the root. Both calls run for the
// root, whose face heads the function's chain. With the guard off the
// frame keeps to the caller's clip, and a's call answers a's path.
TEST(FunctionFrameTarget, AFunctionRunsForTheClipOfTheChainItSavedWhoeverCallsIt) {
  using Guard = InterpreterState::DisabledGuard;
  struct Case {
    int version;
    Guard guard;
    const char* fromRoot;
    const char* fromClip;
  } cases[] = {{8, Guard::kNone, "/", "/"}, {6, Guard::kNone, "/", "/"}, {8, Guard::kChainWithoutClip, "/", "/a"}};
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "version " << test.version << (test.guard == Guard::kNone ? "" : ", guard off"));
    PlayedMovie p(squaresMovie(test.version, {{"a", 1}}), test.version);
    p.state().disabledGuard = test.guard;
    DisplayNode* node = childNamed(*p.player, p.movie->displayNode(), "a");
    ASSERT_NE(node, nullptr);
    MovieInstance* clip = node->ownTimeline();
    ASSERT_NE(clip, nullptr);
    BytecodeAssembler body;
    body.push({Item::string(""), Item::integer(DisplayPropertyIndex::kTargetPath)}).op(Op::kGetProperty).op(Op::kReturn);
    BytecodeAssembler define;
    define.defineFunction("where", {}, body);
    runOn(p, *p.movie, define);
    BytecodeAssembler fromRoot;
    fromRoot.pushString("/:fromRoot").callFunction("where", {}).op(Op::kSetVariable);
    runOn(p, *p.movie, fromRoot);
    BytecodeAssembler fromClip;
    fromClip.pushString("/:fromClip").callFunction("/:where", {}).op(Op::kSetVariable);
    runOn(p, *clip, fromClip);
    EXPECT_EQ(member(*p.player, p.movie->scriptObject(), "fromRoot"), test.fromRoot);
    EXPECT_EQ(member(*p.player, p.movie->scriptObject(), "fromClip"), test.fromClip);
    p.state().disabledGuard = Guard::kNone;
  }
}

}  // namespace
