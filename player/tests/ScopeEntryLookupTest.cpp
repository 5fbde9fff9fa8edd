// Variable lookups along a function's scope chain where an entry is a
// clip's face: a name the face holds no slot of is still the clip's to
// answer (its children by instance name).
#include <gtest/gtest.h>

#include <string>

#include "player/tests/ClipOpcodeTestSupport.h"
#include "player/tests/PlayerCoreFixture.h"
#include "runtime/interpreter/InterpreterState.h"

using namespace clipopcodes;

namespace {

using Guard = InterpreterState::DisabledGuard;

// Clip a defines f(), which reads a's child inner by name and returns it;
// a then calls f and keeps the answer on the root. The name is none of f's
// locals nor a slot of a's face, so the lookup passes f's local object and
// reaches a's face, whose clip answers. With the lookup-hooks flag ignored
// the face's miss is taken as final and the read finds nothing (undefined,
// which version 6 converts to the empty text).
TEST(ScopeEntryLookup, AClipsFaceAnswersNamesItHoldsNoSlotOf) {
  struct Case {
    int version;
    Guard guard;
    const char* answer;
  } cases[] = {
      {8, Guard::kNone, "_layer0.a.inner"},
      {6, Guard::kNone, "_layer0.a.inner"},
      {8, Guard::kLookupHooksFlag, "undefined"},
      {6, Guard::kLookupHooksFlag, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message() << "version " << test.version << (test.guard == Guard::kNone ? "" : ", guard off"));
    PlayedMovie p(squaresMovie(test.version, {{"a", 1, 0, 0, 0x10000, kHolder}}), test.version);
    DisplayNode* node = childNamed(*p.player, p.movie->displayNode(), "a");
    ASSERT_NE(node, nullptr);
    MovieInstance* clip = node->ownTimeline();
    ASSERT_NE(clip, nullptr);
    BytecodeAssembler body;
    body.pushString("inner").op(Op::kGetVariable).op(Op::kReturn);
    BytecodeAssembler code;
    code.defineFunction("f", {}, body);
    code.pushString("/:got").callFunction("f", {}).op(Op::kSetVariable);
    p.state().disabledGuard = test.guard;
    runOn(p, *clip, code);
    p.state().disabledGuard = Guard::kNone;
    EXPECT_EQ(member(*p.player, p.movie->scriptObject(), "got"), test.answer);
  }
}

}  // namespace
