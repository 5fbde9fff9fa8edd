// The script globals: one global object per security domain, built once
// with the built-in class movie.
#include <gtest/gtest.h>

#include "builtins/BuiltinNames.h"
#include "player/tests/PlayerCoreFixture.h"

// Each security domain gets a global object of its own: what the movie of
// one domain stores there the movie of another never sees, and the globals
// outlive the movies that made them.
TEST(PlayerCore, TheGlobalsOfTwoSecurityDomainsStayApart) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  auto movieFor = [](const char* who) {
    BytecodeAssembler code;
    // seen = _globalScope.who; _globalScope.who = who
    code.pushString("seen").pushString("_globalScope").op(Op::kGetVariable).pushString("who").op(Op::kGetMember);
    code.op(Op::kSetVariable);
    code.pushString("_globalScope").op(Op::kGetVariable).pushString("who").pushString(who).op(Op::kSetMember).end();
    MovieBuilder builder(8);
    builder.doAction(toBytes(code));
    builder.showFrame();
    return builder.build();
  };
  feed(*player, *player->rootMovie(), movieFor("a"), 50, "http://a.example/first.pmv");
  SecurityContext* first = player->rootMovie()->securityContext();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(member(*player, player->rootMovie()->scriptObject(), "seen"), "undefined");
  // The second movie replaces the first at level 0.
  MovieInstance* root = player->prepareLevel(0, LevelContents::kEmpty, ReservedLevels::kRefused);
  ASSERT_EQ(root, player->rootMovie());
  feed(*player, *root, movieFor("b"), 50, "http://b.example/second.pmv");
  SecurityContext* second = root->securityContext();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);
  EXPECT_EQ(member(*player, root->scriptObject(), "seen"), "undefined");
  EXPECT_EQ(member(*player, globalOfContext(*player, first), "who"), "a");
  EXPECT_EQ(member(*player, globalOfContext(*player, second), "who"), "b");
  EXPECT_EQ(player->globalsCount(), 2);
  // A third movie of the first domain sees the first one's globals.
  root = player->prepareLevel(0, LevelContents::kEmpty, ReservedLevels::kRefused);
  feed(*player, *root, movieFor("c"), 50, "http://a.example/third.pmv");
  EXPECT_EQ(member(*player, root->scriptObject(), "seen"), "a");
  EXPECT_EQ(player->globalsCount(), 2);
  delete player;
}

// The built-in class movie runs its first frame once, with the global
// object under construction named by its self-reference; afterwards that
// name is gone and nothing the globals hold shows in enumeration. A movie
// that does not inflate leaves the globals without it.
TEST(PlayerCore, TheBuiltInClassMovieBuildsTheGlobalsOnce) {
  BytecodeAssembler code;
  code.pushString(BuiltinNames::kGlobalSelfName).op(Op::kGetVariable).pushString("builtIn").pushString("yes");
  code.op(Op::kSetMember);
  // A plain store goes to the frame's own scope, not into the globals.
  code.pushString("scratch").pushString("local").op(Op::kSetVariable).end();
  MovieBuilder builder(8);
  builder.doAction(toBytes(code));
  builder.showFrame();
  BytecodeAssembler late;
  late.pushString(BuiltinNames::kGlobalSelfName).op(Op::kGetVariable).pushString("late").pushString("yes");
  late.op(Op::kSetMember).end();
  builder.doAction(toBytes(late));
  builder.showFrame();
  const ByteVector plain = builder.build();
  const ByteVector packed = deflateBytes(plain.data(), static_cast<int32_t>(plain.size()));
  const uint8_t garbage[] = {1, 2, 3, 4, 5, 6, 7, 8};

  struct Case {
    const char* name;
    BuiltinMovieBytes bytes;
    const char* builtIn;
  };
  const Case cases[] = {
      {"inflates", {packed.data(), packed.size(), plain.size()}, "yes"},
      {"wrong length", {packed.data(), packed.size(), plain.size() + 1}, "(none)"},
      {"not compressed", {garbage, sizeof garbage, plain.size()}, "(none)"},
      {"none", {}, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedHost* player = makePlayer();
    ASSERT_NE(player, nullptr);
    player->setBuiltinMovie(c.bytes);
    ScriptObject* global = player->globalObjectOfRunningContext();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(player->globalObjectOfRunningContext(), global);
    EXPECT_EQ(player->globalsCount(), 1);
    EXPECT_FALSE(player->isBuildingGlobals());
    EXPECT_EQ(member(*player, global, "builtIn"), c.builtIn);
    EXPECT_EQ(member(*player, global, "late"), "(none)");
    EXPECT_EQ(member(*player, global, "scratch"), "(none)");
    EXPECT_EQ(global->findPropertyByCString(BuiltinNames::kGlobalSelfName), nullptr);
    EXPECT_EQ(member(*player, global, "NaN"), "NaN");
    EXPECT_EQ(member(*player, global, "Infinity"), "Infinity");
    for (uint32_t index = 0; index < global->slotCount(); ++index) {
      const PropertySlot& slot = global->slots()[index];
      if (!slot.isEmpty()) {
        EXPECT_TRUE(slot.hasAttribute(kAttributeDontEnum));
      }
    }
    // The hidden instance went with the construction.
    DisplayNode* stageRoot = player->stage()->rootNode();
    for (DisplayNode* child = stageRoot->firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
      EXPECT_NE(child->depth, MovieInstance::kSettingsLevel);
    }
    delete player;
  }
}

// A malformed tag among the first frame's tags stops the walk and sets the
// player's abort flag; the blocks before it run.
TEST(PlayerCore, AMalformedTagInTheFirstFrameSetsTheAbortFlag) {
  MovieBuilder builder(8);
  builder.doAction(setVariable("before", "ran"));
  // A long tag header whose length reads as negative.
  builder.rawBytes(ByteVector{0x3F, 0x03, 0xFF, 0xFF, 0xFF, 0xFF});
  const ByteVector plain = builder.build(MovieCompression::kPlain, EndTag::kOmit);
  const ByteVector packed = deflateBytes(plain.data(), static_cast<int32_t>(plain.size()));
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  player->setBuiltinMovie({packed.data(), packed.size(), plain.size()});
  ASSERT_NE(player->globalObjectOfRunningContext(), nullptr);
  EXPECT_TRUE(player->aborted());
  delete player;
}
