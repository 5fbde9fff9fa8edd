// The player core: a movie fed through the stream loader plays by the
// player's own entry points, levels come and go, each security domain has
// its globals, and a player taken down with everything in flight leaves
// nothing behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/interpreter/ScriptFunction.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/MovieGlobals.h"
#include "winplatform/os/Clock.h"

namespace {

using Op = ActionOpcode;
using Item = BytecodeAssembler::Item;

ByteVector toBytes(const BytecodeAssembler& code) {
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

// name = text
ByteVector setVariable(const char* name, const char* text) {
  BytecodeAssembler code;
  code.pushString(name).pushString(text).op(Op::kSetVariable).end();
  return toBytes(code);
}

// name = name + text
ByteVector appendTo(const char* name, const char* text) {
  BytecodeAssembler code;
  code.pushString(name).pushString(name).op(Op::kGetVariable);
  code.pushString(text).op(Op::kStringConcat).op(Op::kSetVariable).end();
  return toBytes(code);
}

// The text of a member of object, or "(none)".
std::string member(Player& player, ScriptObject* object, const char* name) {
  if (object == nullptr) return "(no object)";
  PropertySlot* slot = object->findPropertyByCString(name);
  if (slot == nullptr) return "(none)";
  char* text = player.valueToCString(slot->value());
  std::string out = text;
  freeMemory(text);
  return out;
}

// A player whose host operations a test watches: the platform's part.
class WatchedHost final : public Player {
 public:
  explicit WatchedHost(HostContext& host) : Player(host) {}
  bool startTimer(int32_t period, int32_t idle) override {
    timerPeriods.push_back(period);
    idlePeriod = idle;
    return true;
  }
  void stopTimer() override { ++timerStops; }
  void requestRedraw() override { ++redraws; }
  void updateNow() override { ++paints; }
  void rootFrameSize(int32_t width, int32_t height) override {
    frameWidth = width;
    frameHeight = height;
  }
  const char* initialVariables() override { return initial; }
  void releaseInitialVariables() override {
    initial = nullptr;
    ++releases;
  }
  int askStopScript() override {
    const int answer = questions < static_cast<int32_t>(answers.size()) ? answers[questions] : 1;
    ++questions;
    return answer;
  }

  std::vector<int32_t> timerPeriods;
  int32_t idlePeriod = 0;
  int32_t timerStops = 0;
  int32_t redraws = 0;
  int32_t paints = 0;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;
  const char* initial = nullptr;
  int32_t releases = 0;
  std::vector<int> answers;
  int32_t questions = 0;
};

// A clock that moves 20 seconds at every reading.
class RacingClock final : public ClockSource {
 public:
  uint64_t monotonicNanoseconds() override { return m_now += 20'000'000'000ull; }
  int64_t systemFileTime() override { return kUnixEpochFileTime; }

 private:
  uint64_t m_now = 0;
};

WatchedHost* makePlayer() { return Player::createHosted<WatchedHost>(HostContext::process(), 8); }

// Feeds a movie to an instance through the host stream, in chunks of the
// given size, and ends the stream.
void feed(Player& player, MovieInstance& movie, const ByteVector& bytes, size_t chunk, const char* url = nullptr) {
  if (url != nullptr) ASSERT_TRUE(movie.url().setText(url));
  HostStream stream{&movie, 0, false, 0};
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    const size_t size = at + chunk <= bytes.size() ? chunk : bytes.size() - at;
    onHostStreamData(stream, bytes.data() + at, static_cast<int32_t>(size));
  }
  onStreamDone(&player, stream);
}

int32_t levelCount(const Player& player) {
  int32_t count = 0;
  for (MovieInstance* movie = player.rootMovie(); movie != nullptr; movie = movie->nextLevel()) ++count;
  return count;
}

}  // namespace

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

// Levels: made on demand behind the root, reused when loaded again,
// reserved numbers refused unless allowed; unloading one leaves the
// others; a new movie at level 0 takes everything down first.
TEST(PlayerCore, LevelsComeAndGo) {
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  MovieBuilder builder(8);
  builder.doAction(setVariable("who", "root"));
  builder.showFrame();
  const ByteVector movie = builder.build();
  // Level 0 of an empty player is the root as it is.
  EXPECT_EQ(player->prepareLevel(0, LevelContents::kEmpty, ReservedLevels::kRefused), player->rootMovie());
  EXPECT_EQ(player->timerStops, 0);
  feed(*player, *player->rootMovie(), movie, 64);
  ASSERT_TRUE(player->started());

  MovieInstance* one = player->prepareLevel(1, LevelContents::kEmpty, ReservedLevels::kRefused);
  MovieInstance* two = player->prepareLevel(2, LevelContents::kEmpty, ReservedLevels::kRefused);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(two, nullptr);
  feed(*player, *one, movie, 64);
  feed(*player, *two, movie, 64);
  EXPECT_EQ(player->findLevel(1), one);
  EXPECT_EQ(player->findLevel(2), two);
  EXPECT_EQ(levelCount(*player), 3);
  EXPECT_EQ(member(*player, one->scriptObject(), PlayerNames::kVersionTextName), PlayerNames::kVersionText);

  // Loading level 2 again empties and reuses its instance.
  EXPECT_NE(two->data(), nullptr);
  EXPECT_EQ(player->prepareLevel(2, LevelContents::kEmpty, ReservedLevels::kRefused), two);
  EXPECT_EQ(two->data(), nullptr);
  EXPECT_EQ(levelCount(*player), 3);
  // Kept contents stay.
  EXPECT_EQ(player->prepareLevel(1, LevelContents::kKeep, ReservedLevels::kRefused), one);
  EXPECT_NE(one->data(), nullptr);

  struct Reserved {
    int32_t level;
    ReservedLevels reserved;
    bool made;
  };
  for (const Reserved& c : {Reserved{MovieInstance::kFirstPlayerLevel, ReservedLevels::kRefused, false},
                            Reserved{MovieInstance::kFirstPlayerLevel, ReservedLevels::kAllowed, true},
                            Reserved{-1, ReservedLevels::kAllowed, false}}) {
    EXPECT_EQ(player->prepareLevel(c.level, LevelContents::kEmpty, c.reserved) != nullptr, c.made) << c.level;
  }
  EXPECT_EQ(levelCount(*player), 4);
  player->unloadLevel(MovieInstance::kFirstPlayerLevel);

  // A level no movie has: nothing changes.
  player->unloadLevel(7);
  EXPECT_EQ(levelCount(*player), 3);
  player->unloadLevel(1);
  EXPECT_EQ(player->findLevel(1), nullptr);
  EXPECT_EQ(player->findLevel(2), two);
  EXPECT_EQ(levelCount(*player), 2);

  // Removing the level's clip unloads the level.
  ASSERT_EQ(two->seekFrame(0, SeekMode::kRebuild), TagResult::kWait);
  feed(*player, *two, movie, 64);
  ASSERT_EQ(two->seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
  ASSERT_NE(two->displayNode(), nullptr);
  player->removeClipOrLevel(*two);
  EXPECT_EQ(player->findLevel(2), nullptr);

  // A movie at level 0 over a loaded root: everything goes first.
  MovieInstance* three = player->prepareLevel(3, LevelContents::kEmpty, ReservedLevels::kRefused);
  ASSERT_NE(three, nullptr);
  feed(*player, *three, movie, 64);
  ASSERT_EQ(three->seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
  DisplayNode* stageRoot = player->stage()->rootNode();
  ASSERT_NE(stageRoot->firstChild.get(), nullptr);
  ASSERT_NE(stageRoot->firstChild->nextSibling.get(), nullptr);
  MovieInstance* import = player->newImportTarget(player->nextImportNumber());
  ASSERT_NE(import, nullptr);
  EXPECT_EQ(player->findImportTarget(import->level()), import);
  EXPECT_EQ(player->prepareLevel(0, LevelContents::kEmpty, ReservedLevels::kRefused), player->rootMovie());
  EXPECT_FALSE(player->started());
  EXPECT_EQ(player->timerStops, 1);
  EXPECT_FALSE(player->frameTimerRunning());
  EXPECT_EQ(levelCount(*player), 1);
  EXPECT_EQ(stageRoot->firstChild.get(), nullptr);
  EXPECT_EQ(player->importTargets(), nullptr);
  EXPECT_EQ(player->rootMovie()->data(), nullptr);
  EXPECT_EQ(member(*player, player->rootMovie()->scriptObject(), "who"), "(none)");
  // The root plays again.
  feed(*player, *player->rootMovie(), movie, 64);
  EXPECT_TRUE(player->started());
  EXPECT_EQ(member(*player, player->rootMovie()->scriptObject(), "who"), "root");
  delete player;
}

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
  code.pushString(PlayerNames::kGlobalSelfName).op(Op::kGetVariable).pushString("builtIn").pushString("yes");
  code.op(Op::kSetMember);
  // A plain store goes to the frame's own scope, not into the globals.
  code.pushString("scratch").pushString("local").op(Op::kSetVariable).end();
  MovieBuilder builder(8);
  builder.doAction(toBytes(code));
  builder.showFrame();
  BytecodeAssembler late;
  late.pushString(PlayerNames::kGlobalSelfName).op(Op::kGetVariable).pushString("late").pushString("yes");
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
    EXPECT_EQ(global->findPropertyByCString(PlayerNames::kGlobalSelfName), nullptr);
    EXPECT_EQ(member(*player, global, "NaN"), "NaN");
    EXPECT_EQ(member(*player, global, "Infinity"), "Infinity");
    for (uint32_t index = 0; index < global->slotCount(); ++index) {
      const PropertySlot& slot = global->slots()[index];
      if (!slot.isEmpty()) EXPECT_TRUE(slot.hasAttribute(kAttributeDontEnum));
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

// A player taken down with levels, sprites, import targets, queued actions
// and script objects in flight frees every block it took.
TEST(PlayerCore, TeardownWithEverythingInFlightLeavesNothingBehind) {
  auto playAndTearDown = [] {
    WatchedHost* player = makePlayer();
    ASSERT_NE(player, nullptr);
    TimelineBuilder sprite;
    sprite.doAction(appendTo("count", "x"));
    sprite.showFrame();
    sprite.showFrame();
    sprite.end();
    MovieBuilder builder(8);
    builder.defineSprite(10, sprite);
    BytecodeAssembler code;
    code.defineFunction("later", {}, BytecodeAssembler().pushString("ran").pushString("yes").op(Op::kSetVariable));
    code.pushString("_globalScope").op(Op::kGetVariable).pushString("kept").pushString("value").op(Op::kSetMember);
    code.end();
    builder.doAction(toBytes(code));
    builder.placeObject(10, 1, Matrix2D());
    builder.showFrame();
    builder.doAction(setVariable("second", "frame"));
    builder.showFrame();
    const ByteVector bytes = builder.build(MovieCompression::kZlib);
    // The root is fed all but its last bytes: its load is still running.
    HostStream stream{player->rootMovie(), 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()) - 3);
    MovieInstance* level = player->prepareLevel(1, LevelContents::kEmpty, ReservedLevels::kRefused);
    ASSERT_NE(level, nullptr);
    feed(*player, *level, bytes, 33);
    ASSERT_EQ(level->seekFrame(0, SeekMode::kRebuild), TagResult::kDone);
    ASSERT_NE(player->newImportTarget(player->nextImportNumber()), nullptr);
    // Actions queued and never run.
    player->rootMovie()->gotoFrame(1);
    delete player;
  };
  EXPECT_TRUE(leavesNothingBehind(playAndTearDown));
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

// A movie loaded into a clip takes the clip's place: the same parent,
// depth, name and transform; the old clip goes. The instance plays the
// loaded movie, and everything goes with the player.
TEST(PlayerCore, AMovieLoadedIntoAClipTakesItsPlace) {
  auto loadIntoClip = [] {
    TimelineBuilder sprite;
    sprite.showFrame();
    sprite.end();
    MovieBuilder builder(8);
    builder.defineSprite(10, sprite);
    Placement placement;
    placement.depth = 3;
    placement.id = 10;
    placement.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 200, 400);
    placement.name = "slot";
    builder.placeObject2(placement);
    builder.showFrame();
    WatchedHost* player = makePlayer();
    ASSERT_NE(player, nullptr);
    feed(*player, *player->rootMovie(), builder.build(), 4096);
    DisplayNode* rootNode = player->rootMovie()->displayNode();
    ASSERT_NE(rootNode, nullptr);
    DisplayNode* old = rootNode->firstChild.get();
    ASSERT_NE(old, nullptr);
    MovieInstance* clip = old->ownTimeline();
    ASSERT_NE(clip, nullptr);
    const Matrix2D matrix = old->matrix;

    MovieInstance* movie = player->replaceClipWithLoadTarget(*clip);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(player->clipMovies(), movie);
    DisplayNode* node = movie->displayNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(rootNode->firstChild.get(), node);
    EXPECT_EQ(node->nextSibling.get(), nullptr);
    EXPECT_EQ(node->depth, 3);
    EXPECT_EQ(node->ownTimeline(), movie);
    EXPECT_EQ(node->name.value(), player->intern("slot"));
    EXPECT_EQ(node->matrix.tx, 200);
    EXPECT_EQ(node->matrix.ty, matrix.ty);
    // The loaded movie arrives through the stream loader into the clip.
    MovieBuilder loaded(8);
    loaded.showFrame();
    loaded.showFrame();
    feed(*player, *movie, loaded.build(), 16);
    EXPECT_TRUE(movie->isLoadCompleted());
    EXPECT_TRUE(movie->loadEventFired());
    // A clip without a node cannot be replaced.
    MovieInstance* level = player->prepareLevel(4, LevelContents::kEmpty, ReservedLevels::kRefused);
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(player->replaceClipWithLoadTarget(*level), nullptr);
    delete player;
  };
  EXPECT_TRUE(leavesNothingBehind(loadIntoClip));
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

// The timing statistics go to a text file of six lines in the directory.
TEST(PlayerCore, TimingStatisticsWriteSixLines) {
  char directory[] = "/tmp/pmv-timing-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  WatchedHost* player = makePlayer();
  ASSERT_NE(player, nullptr);
  ASSERT_TRUE(player->writeTimingStatistics(directory));
  EXPECT_FALSE(player->writeTimingStatistics("/nonexistent/directory"));
  delete player;
  const std::string path = std::string(directory) + "/" + PlayerNames::kTimingFileName;
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  int32_t lines = 0;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) lines += c == '\n';
  std::fclose(file);
  EXPECT_EQ(lines, 6);
  std::remove(path.c_str());
  rmdir(directory);
}

// Version 8 rules apply when the running frame is of version 8 or later,
// else when the root movie is.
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
    player->setCallFrameVersion(c.frameVersion);
    EXPECT_EQ(player->isVersion8Context(), c.expected) << c.rootVersion << " " << c.frameVersion;
    player->setCallFrameVersion(0);
    delete player;
  }
}
