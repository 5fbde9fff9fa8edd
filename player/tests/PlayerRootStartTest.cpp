// The root start and the host's entry points: a movie fed through the
// stream loader plays by the player's own operations, its first frame at
// once; the frames loaded, the time limit and the version questions.
#include <gtest/gtest.h>

#include "player/tests/PlayerCoreFixture.h"

// A movie of three frames fed in small chunks: the root starts as soon as
// its first frame is in, which starts the frame timer, tells the host the
// frame size and runs the first frame's actions; the host's frame steps run
// the later frames' actions. No test code runs an action.
TEST(PlayerCore, AStreamedMoviePlaysByThePlayersEntryPoints) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  player->initial = "greeting=hello";
  MovieBuilder builder(8);  // 12 frames a second: 83 ms a frame
  builder.doAction(setVariable("trail", "0"));
  builder.showFrame();
  builder.doAction(appendTo("trail", "1"));
  builder.showFrame();
  builder.doAction(appendTo("trail", "2"));
  builder.showFrame();
  const ByteVector bytes = builder.build(MovieCompression::kPlain);
  MovieInstance* root = player->rootMovie();
  ASSERT_NE(root, nullptr);
  // Everything but the last two frames.
  HostStream stream{root, 0, false, 0};
  const int32_t firstPart = static_cast<int32_t>(bytes.size()) - 20;
  for (int32_t at = 0; at < firstPart; at += 7) {
    onHostStreamData(stream, bytes.data() + at, at + 7 <= firstPart ? 7 : firstPart - at);
  }
  EXPECT_TRUE(player->started());
  ScriptObject* face = root->scriptObject();
  EXPECT_EQ(member(*player, face, "trail"), "0");
  EXPECT_EQ(member(*player, face, "greeting"), "hello");
  EXPECT_EQ(player->releases, 1);
  ASSERT_EQ(player->timerPeriods, std::vector<int32_t>{8});
  EXPECT_EQ(player->idlePeriod, 400);
  EXPECT_TRUE(player->frameTimerRunning());
  EXPECT_EQ(player->frameWidth, 550);
  EXPECT_EQ(player->frameHeight, 400);
  EXPECT_GE(player->redraws, 1);
  onHostStreamData(stream, bytes.data() + firstPart, static_cast<int32_t>(bytes.size()) - firstPart);
  onStreamDone(player, stream);
  EXPECT_TRUE(root->isLoadCompleted());
  // The host's step command.
  player->gotoRootFrame(1);
  EXPECT_EQ(member(*player, face, "trail"), "01");
  player->gotoRootFrame(2);
  EXPECT_EQ(member(*player, face, "trail"), "012");
  EXPECT_EQ(player->paints, 2);
  // The version text sits in the root's clip object, out of enumeration's
  // way only by its name.
  EXPECT_EQ(member(*player, face, PlayerNames::kVersionTextName), PlayerNames::kVersionText);
  delete player;
}

// A first frame with two action blocks runs both in file order in one
// run; the blocks behind the first show-frame tag wait for their frame.
TEST(PlayerCore, FirstFrameActionsRunUpToTheFirstShowFrame) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  MovieBuilder builder(8);
  builder.doAction(appendTo("order", "a"));
  builder.doAction(appendTo("order", "b"));
  builder.showFrame();
  builder.doAction(appendTo("order", "c"));
  builder.showFrame();
  ScriptObject* face = player->rootMovie()->scriptObject();
  ASSERT_TRUE(face->putString(player->intern("order"), ""));
  feed(*player, *player->rootMovie(), builder.build(), 1000);
  EXPECT_EQ(member(*player, face, "order"), "ab");
  // runFirstFrameActions on its own: the blocks run again, once each.
  player->runFirstFrameActions(*player->rootMovie());
  EXPECT_EQ(member(*player, face, "order"), "abab");
  delete player;
}

// The frames a movie has loaded are the movie's own count: code that waits
// for a frame not yet in skips its block until the frame is there.
TEST(PlayerCore, WaitingForAFrameSeesTheFramesLoaded) {
  auto waitFor = [](const char* name) {
    BytecodeAssembler code;
    code.op(Op::kWaitForFrame, {3, 0, 2}).push({Item::string(name), Item::string("yes")}).op(Op::kSetVariable).end();
    return toBytes(code);
  };
  MovieBuilder builder(8);
  builder.doAction(waitFor("early"));
  builder.showFrame();
  builder.doAction(waitFor("late"));
  for (int frame = 1; frame < 4; ++frame) builder.showFrame();
  const ByteVector bytes = builder.build();
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  MovieInstance* root = player->rootMovie();
  HostStream stream{root, 0, false, 0};
  const int32_t part = static_cast<int32_t>(bytes.size()) - 6;
  onHostStreamData(stream, bytes.data(), part);
  ASSERT_TRUE(player->started());
  EXPECT_LT(root->framesLoaded(), 4);
  EXPECT_EQ(member(*player, root->scriptObject(), "early"), "(none)");
  onHostStreamData(stream, bytes.data() + part, static_cast<int32_t>(bytes.size()) - part);
  onStreamDone(player, stream);
  player->gotoRootFrame(1);
  EXPECT_EQ(member(*player, root->scriptObject(), "late"), "yes");
  delete player;
}

// A script past the time limit asks the player's host whether to stop: "go
// on" lets it run for another limit, "stop" ends every script.
TEST(PlayerCore, ARunawayScriptAsksTheHostWhetherToStop) {
  RacingClock clock;
  setClockSource(&clock);
  BytecodeAssembler code;
  const BytecodeAssembler::Label top = code.newLabel();
  code.bind(top).jump(top).end();
  MovieBuilder builder(8);
  builder.doAction(toBytes(code));
  builder.doAction(setVariable("after", "ran"));
  builder.showFrame();
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  player->answers = {0, 0, 1};
  feed(*player, *player->rootMovie(), builder.build(), 4096);
  setClockSource(nullptr);
  EXPECT_EQ(player->questions, 3);
  EXPECT_TRUE(player->scriptAborted());
  EXPECT_EQ(member(*player, player->rootMovie()->scriptObject(), "after"), "(none)");
  delete player;
}

// The root and parent registers of a function hold the clips its frame
// target answers to as root and parent.
TEST(PlayerCore, TheRootAndParentRegistersHoldTheTargetsRootAndParent) {
  BytecodeAssembler body;
  body.pushString("rootWho").pushRegister(1).pushString("who").op(Op::kGetMember).op(Op::kSetVariable);
  body.pushString("parentWho").pushRegister(2).pushString("who").op(Op::kGetMember).op(Op::kSetVariable);
  BytecodeAssembler inner;
  inner.defineFunction2("f", 3, kFunctionRootInRegister | kFunctionParentInRegister, {}, body);
  inner.callFunction("f", {}).op(Op::kPop).end();
  TimelineBuilder innerSprite;
  innerSprite.doAction(toBytes(inner));
  innerSprite.showFrame();
  innerSprite.end();
  TimelineBuilder outerSprite;
  outerSprite.doAction(setVariable("who", "outer"));
  outerSprite.placeObject(11, 1, Matrix2D());
  outerSprite.showFrame();
  outerSprite.end();
  MovieBuilder builder(8);
  builder.defineSprite(11, innerSprite);
  builder.defineSprite(10, outerSprite);
  builder.doAction(setVariable("who", "root"));
  builder.placeObject(10, 1, Matrix2D());
  builder.showFrame();
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  feed(*player, *player->rootMovie(), builder.build(), 4096);
  DisplayNode* outer = player->rootMovie()->displayNode()->firstChild.get();
  ASSERT_NE(outer, nullptr);
  DisplayNode* innerNode = outer->firstChild.get();
  ASSERT_NE(innerNode, nullptr);
  ScriptObject* face = innerNode->ownTimeline()->scriptObject();
  EXPECT_EQ(member(*player, face, "rootWho"), "root");
  EXPECT_EQ(member(*player, face, "parentWho"), "outer");
  delete player;
}

// Version 8 rules apply when the running frame is of version 8 or later,
// else when the root movie is; the running version outside a frame is the
// root movie's.
TEST(PlayerCore, TheVersion8ContextFollowsTheFrameThenTheRoot) {
  struct Case {
    int rootVersion;
    int frameVersion;  // 0: no frame runs
    bool expected;
  };
  for (const Case& c : {Case{7, 0, false}, Case{8, 0, true}, Case{7, 8, true}, Case{8, 6, false}}) {
    WatchedHost* player = makePlayer();
    ASSERT_NE(player, nullptr);
    MovieBuilder builder(c.rootVersion);
    builder.showFrame();
    feed(*player, *player->rootMovie(), builder.build(), 64);
    // Outside a frame code runs by the root movie's version.
    EXPECT_EQ(player->runningVersion(), c.rootVersion);
    player->setCallFrameVersion(c.frameVersion);
    EXPECT_EQ(player->isVersion8Context(), c.expected) << c.rootVersion << " " << c.frameVersion;
    player->setCallFrameVersion(0);
    delete player;
  }
}
