// What the player answers the built-in classes: the redraw request flag,
// the registered class names of each security context, and the services
// it has not.
#include <gtest/gtest.h>

#include "builtins/NativeHost.h"
#include "player/tests/PlayerCoreFixture.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/text/AtomMap.h"

namespace {

// A movie whose first frame runs code.
ByteVector movieRunning(const BytecodeAssembler& code) {
  MovieBuilder builder(8);
  builder.doAction(toBytes(code));
  builder.showFrame();
  return builder.build();
}

bool registered(Player& player, SecurityContext* context, const char* name) {
  SecurityScope scope(&player, context);
  AtomMap* table = player.classAliasTable();
  void* found = nullptr;
  return table != nullptr && table->find(player.intern(name), player.activeNameComparison(), &found);
}

}  // namespace

// The redraw native only sets the flag; the player asks its host once,
// when it takes the flag after the run.
TEST(PlayerNativeHost, TheRedrawNativeSetsTheFlagThePlayerTakesOnce) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_EQ(nativeHostOf(*player), static_cast<NativeHost*>(player));
  BytecodeAssembler code;
  code.pushInteger(0).pushString("requestRedraw").op(Op::kCallFunction).op(Op::kPop).end();
  feed(*player, *player->rootMovie(), movieRunning(code), 1000, "http://a.example/redraw.pmv");
  EXPECT_TRUE(player->redrawRequested());
  const int32_t before = player->redraws;
  player->redrawIfRequested();
  player->redrawIfRequested();
  EXPECT_EQ(player->redraws, before + 1);
  EXPECT_FALSE(player->redrawRequested());
  delete player;
}

// A class registered through the object class lands in the table of the
// registering movie's security context, the one clip construction reads;
// a movie of another domain does not see it, and code without a context
// has no table.
TEST(PlayerNativeHost, RegisteredClassNamesBelongToTheirSecurityContext) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  BytecodeAssembler code;
  // Object.registerClass("Thing", Object)
  code.pushString("Object").op(Op::kGetVariable).pushString("Thing").pushInteger(2);
  code.pushString("Object").op(Op::kGetVariable).pushString("registerClass").op(Op::kCallMethod);
  code.pushString("done").op(Op::kSwap).op(Op::kSetVariable).end();
  feed(*player, *player->rootMovie(), movieRunning(code), 1000, "http://a.example/first.pmv");
  SecurityContext* first = player->rootMovie()->securityContext();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(member(*player, player->rootMovie()->scriptObject(), "done"), "true");
  EXPECT_TRUE(registered(*player, first, "Thing"));
  {
    SecurityScope scope(player, first);
    EXPECT_NE(player->registeredClipClass(player->intern("Thing")), nullptr);
  }
  MovieInstance* root = player->prepareLevel(0, LevelContents::kEmpty, ReservedLevels::kRefused);
  ASSERT_EQ(root, player->rootMovie());
  BytecodeAssembler nothing;
  nothing.end();
  feed(*player, *root, movieRunning(nothing), 1000, "http://b.example/second.pmv");
  SecurityContext* second = root->securityContext();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_FALSE(registered(*player, second, "Thing"));
  EXPECT_TRUE(registered(*player, first, "Thing"));
  EXPECT_EQ(player->classAliasTable(), nullptr);
  delete player;
}

// The markup parser reads with the player's entities: a script's tokens
// carry decoded names and values.
TEST(PlayerNativeHost, TheMarkupParserDecodesThePlayersEntities) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  BytecodeAssembler code;
  // tokens = {}; result = parseMarkup("<a b='&lt;&amp;'/>&gt;", tokens, true)
  code.pushString("tokens").pushInteger(0).op(Op::kInitObject).op(Op::kSetVariable);
  code.pushString("result").push({BytecodeAssembler::Item::boolean(true)}).pushString("tokens").op(Op::kGetVariable);
  code.pushString("<a b='&lt;&amp;'/>&gt;").pushInteger(3).pushString("parseMarkup").op(Op::kCallFunction);
  code.op(Op::kSetVariable);
  // first = tokens[0].attributes.b; second = tokens[1].text
  code.pushString("first").pushString("tokens").op(Op::kGetVariable).pushInteger(0).op(Op::kGetMember);
  code.pushString("attributes").op(Op::kGetMember).pushString("b").op(Op::kGetMember).op(Op::kSetVariable);
  code.pushString("second").pushString("tokens").op(Op::kGetVariable).pushInteger(1).op(Op::kGetMember);
  code.pushString("text").op(Op::kGetMember).op(Op::kSetVariable).end();
  feed(*player, *player->rootMovie(), movieRunning(code), 1000, "http://a.example/markup.pmv");
  ScriptObject* root = player->rootMovie()->scriptObject();
  EXPECT_EQ(member(*player, root, "result"), "0");
  EXPECT_EQ(member(*player, root, "first"), "<&");
  EXPECT_EQ(member(*player, root, "second"), ">");
  EXPECT_FALSE(player->systemCodePageSwitch());
  delete player;
}

// The services the player has none of answer as refusals.
TEST(PlayerNativeHost, ServicesThePlayerHasNotAreRefused) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  NativeHost& host = *player;
  char* url = reinterpret_cast<char*>(1);
  EXPECT_EQ(host.hostPageContext(HostPageForm::kPrimary, &url), HostPageStatus::kNoPage);
  EXPECT_EQ(url, nullptr);
  EXPECT_EQ(host.newLoopbackRequest(), nullptr);
  EXPECT_EQ(host.loopbackPorts().count(), 0);
  host.copyTextToClipboard("text", 8);
  delete player;
}
