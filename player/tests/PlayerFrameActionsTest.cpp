// A movie fed to a player's stage runs its frame actions on its clips'
// script objects through the player's own interpreter.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "movie/timeline/ActionRequests.h"
#include "runtime/interpreter/ActionQueue.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/display/DisplayNode.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/PropertySlot.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/MovieGlobals.h"

namespace {

constexpr uint16_t kClip = 10;

ByteVector toBytes(BytecodeAssembler& code) {
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

// name = value
ByteVector setVariable(const char* name, const char* value) {
  BytecodeAssembler code;
  code.pushString(name).pushString(value).op(ActionOpcode::kSetVariable).end();
  return toBytes(code);
}

// trail = trail + text
ByteVector appendToTrail(const char* text) {
  BytecodeAssembler code;
  code.pushString("trail").pushString("trail").op(ActionOpcode::kGetVariable);
  code.pushString(text).op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable).end();
  return toBytes(code);
}

// The text of a variable of object, or "(none)".
std::string variable(Player& player, ScriptObject* object, const char* name) {
  if (object == nullptr) return "(no object)";
  PropertySlot* slot = object->findPropertyByCString(name);
  if (slot == nullptr) return "(none)";
  char* text = player.valueToCString(slot->value());
  std::string out = text;
  freeMemory(text);
  return out;
}

// Defines a sprite of one empty frame and places it at depth 1.
void placeEmptySprite(MovieBuilder& builder) {
  TimelineBuilder sprite;
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClip, sprite);
  builder.placeObject(kClip, 1, Matrix2D());
}

// Nothing but a player, its stage and the stream loader: no interpreter,
// host or script objects of the test's own.
struct PlayedMovie {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  ByteVector bytes;

  explicit PlayedMovie(const MovieBuilder& builder) {
    bytes = builder.build();
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    EXPECT_NE(movie, nullptr);
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  }
  ~PlayedMovie() {
    delete movie;
    stage.reset();
    delete player;
  }
  // One tick: the queued actions run, then every timeline moves on.
  void tick() {
    ActionInterpreter::run(*player->interpreterState(), NestedRun::kRefused);
    movie->advanceFrame(1, AdvanceMode::kIfPlaying);
  }
};

TEST(PlayerFrameActions, TheStageRunsOnThePlayersOwnInterpreter) {
  MovieBuilder builder(8);
  builder.showFrame();
  PlayedMovie p(builder);
  InterpreterState* state = p.player->interpreterState();
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(p.stage->interpreter(), state);
  EXPECT_EQ(state->stage(), p.stage.get());
  ASSERT_NE(p.movie->scriptObject(), nullptr);
  EXPECT_NE(p.movie->scriptObject()->securityContext(), nullptr);
  // The interpreter outlives the stage and forgets it when the stage goes.
  delete p.movie;
  p.movie = nullptr;
  p.stage.reset();
  EXPECT_EQ(state->stage(), nullptr);
}

TEST(PlayerFrameActions, FrameActionsSetVariablesOnTheRootClipOverSeveralFrames) {
  MovieBuilder builder(8);
  builder.doAction(setVariable("trail", ""));
  builder.doAction(appendToTrail("0"));
  builder.showFrame();
  builder.doAction(appendToTrail("1"));
  builder.showFrame();
  builder.doAction(appendToTrail("2"));
  builder.doAction(setVariable("last", "two"));
  builder.showFrame();
  builder.showFrame();
  PlayedMovie p(builder);
  ScriptObject* root = p.movie->scriptObject();
  ASSERT_NE(root, nullptr);
  const char* const trails[] = {"0", "01", "012", "012"};
  for (const char* expected : trails) {
    p.tick();
    p.player->collector().collect();
    EXPECT_EQ(variable(*p.player, root, "trail"), expected);
  }
  EXPECT_EQ(variable(*p.player, root, "last"), "two");
  // The loop back to frame 0 runs its actions again.
  p.tick();
  EXPECT_EQ(variable(*p.player, root, "trail"), "0");
}

TEST(PlayerFrameActions, ASpritesActionsSetVariablesOnItsOwnScriptObject) {
  MovieBuilder builder(8);
  TimelineBuilder sprite;
  sprite.doAction(setVariable("who", "sprite"));
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClip, sprite);
  builder.placeObject(kClip, 1, Matrix2D());
  builder.doAction(setVariable("who", "root"));
  builder.showFrame();
  PlayedMovie p(builder);
  p.tick();
  DisplayNode* spriteNode = p.movie->displayNode()->firstChild.get();
  ASSERT_NE(spriteNode, nullptr);
  ASSERT_NE(spriteNode->ownTimeline(), nullptr);
  EXPECT_EQ(variable(*p.player, spriteNode->ownTimeline()->scriptObject(), "who"), "sprite");
  EXPECT_EQ(variable(*p.player, p.movie->scriptObject(), "who"), "root");
}

TEST(PlayerFrameActions, RunFrameActionsRunsAnotherFramesActionsNowWithoutMovingTheTimeline) {
  MovieBuilder builder(8);
  builder.showFrame();
  builder.showFrame();
  builder.doAction(setVariable("first", "a"));
  builder.doAction(setVariable("second", "b"));
  builder.showFrame();
  PlayedMovie p(builder);
  ASSERT_EQ(p.movie->currentFrame(), 0);
  EXPECT_EQ(MovieInstance::runFrameActions(p.movie, 2), 1);
  EXPECT_EQ(p.movie->currentFrame(), 0);
  EXPECT_EQ(variable(*p.player, p.movie->scriptObject(), "first"), "a");
  EXPECT_EQ(variable(*p.player, p.movie->scriptObject(), "second"), "b");
  EXPECT_TRUE(p.stage->actionQueue(StageQueue::kNormal)->isEmpty());
}

// A backward seek replays the timeline, and the merge keeps the sprite
// that is placed again: the same node, the same script object, and what a
// script stored on it.
TEST(PlayerFrameActions, ABackwardSeekKeepsASpritesVariables) {
  MovieBuilder builder(8);
  placeEmptySprite(builder);
  for (int frame = 0; frame < 4; ++frame) builder.showFrame();
  PlayedMovie p(builder);
  for (int frame = 0; frame < 3; ++frame) p.tick();
  ASSERT_EQ(p.movie->currentFrame(), 3);
  DisplayNode* node = p.movie->displayNode()->firstChild.get();
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->ownTimeline(), nullptr);
  ScriptObject* object = node->ownTimeline()->scriptObject();
  ASSERT_NE(object, nullptr);
  ASSERT_NE(object->put(p.player->intern("mark"), ScriptValue::smallInteger(7), 0), nullptr);

  p.movie->gotoFrame(1);
  p.player->collector().collect();
  EXPECT_EQ(p.movie->currentFrame(), 1);
  ASSERT_EQ(p.movie->displayNode()->firstChild.get(), node);
  ASSERT_NE(node->ownTimeline(), nullptr);
  EXPECT_EQ(node->ownTimeline()->scriptObject(), object);
  EXPECT_EQ(variable(*p.player, object, "mark"), "7");
}

// A construction request (an init record without code) makes the sprite's
// script object an instance of the default clip class before the frame's
// actions run; a request for a clip of another kind changes nothing.
TEST(PlayerFrameActions, AConstructionRequestGivesASpriteTheDefaultClipClass) {
  MovieBuilder builder(8);
  placeEmptySprite(builder);
  builder.showFrame();
  builder.showFrame();
  PlayedMovie p(builder);
  p.tick();
  DisplayNode* node = p.movie->displayNode()->firstChild.get();
  ASSERT_NE(node, nullptr);
  MovieInstance* clip = node->ownTimeline();
  ASSERT_NE(clip, nullptr);
  ScriptObject* face = clip->scriptObject();
  ASSERT_NE(face, nullptr);

  // The class: an object with a prototype that holds a marker.
  InterpreterState& state = *p.player->interpreterState();
  // The clip's class is looked up in the global object of its movie's domain.
  ScriptObject* global = globalOfUrlLessMovies(*p.player);
  ASSERT_NE(global, nullptr);
  ScriptObject* classObject = p.player->newScriptObject(ScriptObject::kMinimumCapacity);
  ScriptObject* prototype = p.player->newScriptObject(ScriptObject::kMinimumCapacity);
  ASSERT_NE(classObject, nullptr);
  ASSERT_NE(prototype, nullptr);
  ASSERT_NE(prototype->put(p.player->intern("marker"), ScriptValue::smallInteger(7), 0), nullptr);
  ScriptValue value;
  value.setObject(prototype);
  ASSERT_NE(classObject->put(p.player->intern("prototype"), value, 0), nullptr);
  value.setObject(classObject);
  ASSERT_NE(global->put(p.player->clipClassName(), value, 0), nullptr);

  ActionRequest request;
  request.target = clip;
  request.targetObject = face;
  ASSERT_TRUE(enqueueAction(state.queue(StageQueue::kInit), p.player, request));
  ActionInterpreter::run(state, NestedRun::kRefused);
  EXPECT_TRUE(state.queue(StageQueue::kInit).isEmpty());
  EXPECT_EQ(face->prototypeOf(), prototype);
  EXPECT_EQ(variable(*p.player, face->prototypeOf(), "marker"), "7");
  // The root movie is no sprite: its face keeps its prototype.
  ScriptObject* rootFace = p.movie->scriptObject();
  ScriptObject* rootPrototype = rootFace->prototypeOf();
  request.target = p.movie;
  request.targetObject = rootFace;
  ASSERT_TRUE(enqueueAction(state.queue(StageQueue::kInit), p.player, request));
  ActionInterpreter::run(state, NestedRun::kRefused);
  EXPECT_EQ(rootFace->prototypeOf(), rootPrototype);
}

}  // namespace
