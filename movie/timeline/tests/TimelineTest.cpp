// Timelines: advancing, seeking forward and backward with the silent
// replay, labels, frame actions and the frames-loaded cap.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movie/display/ChildList.h"
#include "movie/display/DisplayList.h"
#include "movie/timeline/MovieInstance.h"
#include "tests/support/TestPlayer.h"
#include "movie/display/StageView.h"
#include "movie/timeline/StreamLoader.h"
#include "movie/script/ClipScriptObject.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/objects/NativeMembers.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/objects/ScriptObject.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"
#include "sound/SoundStreamState.h"
#include "tests/support/BytecodeAssembler.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MovieBuilder.h"

namespace {

constexpr uint16_t kSoundId = 5;
constexpr uint16_t kShapeId = 1;

// trail = trail + "<frame>|": the action block of a frame.
ByteVector appendFrame(uint16_t frame) {
  const std::string text = std::to_string(frame) + "|";
  BytecodeAssembler code;
  code.pushString("trail").pushString("trail").op(ActionOpcode::kGetVariable);
  code.pushString(text.c_str()).op(ActionOpcode::kStringConcat).op(ActionOpcode::kSetVariable).end();
  const std::vector<uint8_t> bytes = code.finish();
  return ByteVector(bytes.begin(), bytes.end());
}

// Ten frames; frame n places a shape at depth n + 1, runs one action block
// that appends n to the trail variable and starts a sound; frames 0, 3 and
// 7 carry labels.
ByteVector tenFrameMovie() {
  MovieBuilder builder;
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(0xFF0000FF));
  shape.rectangle({0, 100, 0, 100});
  builder.defineShape(2, kShapeId, shape);
  RecordWriter sound;
  sound.u16(kSoundId);
  sound.u8(0x3E);
  sound.u32(1);
  sound.u16(0);
  builder.tag(14, sound);
  for (uint16_t frame = 0; frame < 10; ++frame) {
    if (frame == 0) builder.frameLabel("Intro");
    if (frame == 3) builder.frameLabel("middle");
    if (frame == 7) builder.frameLabel("End");
    builder.placeObject(kShapeId, static_cast<uint16_t>(frame + 1), Matrix2D{});
    builder.doAction(appendFrame(frame));
    builder.startSound(kSoundId, SoundInfoRecord{});
    builder.showFrame();
  }
  return builder.build();
}

// A stage with a player, so the place tags reach the display list.
struct Fixture {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = MovieInstance::createMovie(stage.get(), player, 0);
  explicit Fixture(const ByteVector& bytes, int32_t deliver = -1) {
    HostStream stream{movie, 0, false, 0};
    onHostStreamData(stream, bytes.data(), deliver < 0 ? static_cast<int32_t>(bytes.size()) : deliver);
  }
  ~Fixture() {
    delete movie;
    stage.reset();
    delete player;
  }
  // The depths under the movie's node, front to back.
  std::vector<int32_t> depths() const {
    std::vector<int32_t> out;
    for (const DisplayNode* n = movie->displayNode()->firstChild; n != nullptr; n = n->nextSibling) {
      out.push_back(n->depth);
    }
    return out;
  }
  std::string label() const { return movie->currentLabel() != nullptr ? movie->currentLabel() : "-"; }
  // Runs what the stage's queues hold and returns the frames whose action
  // blocks ran since the last call.
  std::string takeTrail() {
    ActionInterpreter::run(*player->interpreterState(), NestedRun::kRefused);
    ScriptObject* face = movie->scriptObject();
    PropertySlot* slot = face->findPropertyByCString("trail");
    std::string out;
    if (slot != nullptr) {
      char* text = player->valueToCString(slot->value());
      out = text;
      freeMemory(text);
    }
    EXPECT_TRUE(face->putStringByCString("trail", ""));
    return out;
  }
  // Channels in the mixer: each start-sound tag acted on adds one.
  int32_t channels() const { return movie->mixer() != nullptr ? movie->mixer()->channelCount() : 0; }
};

// An enter-frame handler method that counts its calls in the clip's
// "frames" variable.
void countFrame(NativeCall& call) {
  PropertySlot* slot = call.thisObject->findPropertyByCString("frames");
  const double count = slot != nullptr ? slot->value().numberValue() : 0;
  (void)call.thisObject->putNumberByCString("frames", count + 1);
  call.result = ScriptValue::undefined();
}

TEST(Timeline, AdvanceGivesTheFrameAndLabelSequenceAndLoops) {
  Fixture f(tenFrameMovie());
  MovieInstance& movie = *f.movie;
  ASSERT_EQ(movie.currentFrame(), 0);
  // Every advance sends the enter-frame event, which runs the handler.
  ScriptObject* face = movie.scriptObject();
  ASSERT_NE(face, nullptr);
  ScriptObject* handler = f.player->newScriptObject(4);
  ASSERT_NE(handler, nullptr);
  handler->setNativeHook(countFrame);
  ScriptValue handlerValue;
  handlerValue.setObject(handler);
  ASSERT_NE(face->put(f.player->clipEventHandlerName(1), handlerValue, 0), nullptr);
  std::vector<std::string> seen{std::to_string(movie.currentFrame()) + f.label()};
  for (int tick = 0; tick < 11; ++tick) {
    movie.advanceFrame(1, AdvanceMode::kIfPlaying);
    seen.push_back(std::to_string(movie.currentFrame()) + f.label());
    ActionInterpreter::run(*f.player->interpreterState(), NestedRun::kRefused);
  }
  const std::vector<std::string> expected = {"0Intro", "1Intro", "2Intro", "3middle", "4middle", "5middle",
                                             "6middle", "7End", "8End", "9End", "0Intro", "1Intro"};
  EXPECT_EQ(seen, expected);
  PropertySlot* frames = face->findPropertyByCString("frames");
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->value().numberValue(), 11);
}

TEST(Timeline, NonLoopingTimelineStopsOnItsLastFrameAndRewindsOnPlay) {
  Fixture f(tenFrameMovie());
  MovieInstance& movie = *f.movie;
  movie.clearFlags(TimelineFlag::kLoop);
  for (int tick = 0; tick < 15; ++tick) movie.advanceFrame(1, AdvanceMode::kIfPlaying);
  EXPECT_EQ(movie.currentFrame(), 9);
  EXPECT_FALSE(movie.hasFlag(TimelineFlag::kPlaying));
  movie.startPlaying(Rewind::kAtEnd);
  EXPECT_EQ(movie.currentFrame(), 0);
  EXPECT_TRUE(movie.hasFlag(TimelineFlag::kPlaying));
  EXPECT_TRUE(movie.hasFlag(TimelineFlag::kPlayingMirror));
}

TEST(Timeline, SeeksForwardAndBackwardReplaySilently) {
  Fixture f(tenFrameMovie());
  MovieInstance& movie = *f.movie;
  ASSERT_NE(movie.displayNode(), nullptr);
  struct Step {
    int32_t target;
    std::string label;
  };
  // From frame 0: forward to 5 replays 1..4 silently (their placements
  // still reach the display list), back to 2 replays 0..1, then to 9.
  for (const Step& step : {Step{5, "middle"}, Step{2, "Intro"}, Step{9, "End"}}) {
    SCOPED_TRACE(step.target);
    (void)f.takeTrail();
    const int32_t channelsBefore = f.channels();
    const DisplayNode* first = movie.displayNode()->firstChild;
    movie.gotoFrame(step.target);
    EXPECT_EQ(movie.currentFrame(), step.target);
    EXPECT_EQ(f.label(), step.label);
    EXPECT_FALSE(movie.hasFlag(TimelineFlag::kSilentReplay));
    // Frame n placed depth n + 1: every frame up to the target has placed.
    std::vector<int32_t> expected;
    for (int32_t depth = 1; depth <= step.target + 1; ++depth) expected.push_back(depth);
    EXPECT_EQ(f.depths(), expected);
    // The backward seek rebuilt the list and kept the unmoved shapes.
    EXPECT_EQ(movie.displayNode()->firstChild.get(), first);
    EXPECT_FALSE(f.stage->displayList().isRebuilding());
    // Only the target frame's action and sound get through.
    EXPECT_EQ(f.takeTrail(), std::to_string(step.target) + "|");
    EXPECT_EQ(f.channels() - channelsBefore, 1);
  }
  movie.gotoFrame(3);
  EXPECT_EQ(f.depths(), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_FALSE(movie.hasFlag(TimelineFlag::kPlaying));
}

TEST(Timeline, LabelsAndFrameActions) {
  Fixture f(tenFrameMovie());
  MovieInstance& movie = *f.movie;
  EXPECT_EQ(movie.findFrameLabel("MIDDLE", 0), 3);
  EXPECT_EQ(movie.findFrameLabel("intro", 1), -1);
  EXPECT_EQ(movie.findFrameLabel("end", 4), 7);
  EXPECT_EQ(movie.findFrameLabel("nowhere", 0), -1);
  (void)f.takeTrail();
  // From outside any script the frame's actions run at once.
  EXPECT_EQ(MovieInstance::runFrameActions(&movie, 3), 1);
  EXPECT_EQ(f.takeTrail(), "3|");
  EXPECT_EQ(movie.currentFrame(), 0);
  EXPECT_EQ(MovieInstance::runFrameActions(&movie, 40), 0);
}

TEST(Timeline, AdvanceStopsAtTheFramesLoaded) {
  const ByteVector bytes = tenFrameMovie();
  // About half the movie: some frames in, the rest still to come.
  Fixture f(bytes, static_cast<int32_t>(bytes.size()) / 2);
  MovieInstance& movie = *f.movie;
  const int32_t loaded = movie.framesLoaded();
  ASSERT_GT(loaded, 0);
  ASSERT_LT(loaded, 9);
  for (int tick = 0; tick < 12; ++tick) movie.advanceFrame(1, AdvanceMode::kIfPlaying);
  EXPECT_EQ(movie.currentFrame(), loaded - 1);
  EXPECT_TRUE(movie.hasFlag(TimelineFlag::kPlaying));
}

TEST(Timeline, SpriteTimelineReadsItsOwnTags) {
  MovieBuilder builder;
  TimelineBuilder sprite;
  sprite.frameLabel("a");
  sprite.showFrame();
  sprite.frameLabel("b");
  sprite.showFrame();
  builder.defineSprite(9, sprite);
  builder.showFrame();
  Fixture f(builder.build());
  const DefinitionRecord* definition = f.movie->findDefinition(9);
  ASSERT_NE(definition, nullptr);
  MovieInstance* timeline = MovieInstance::createSprite(*f.movie, *definition, 1);
  ASSERT_NE(timeline, nullptr);
  EXPECT_EQ(timeline->frameCount(), 2);
  EXPECT_EQ(timeline->version(), 8);
  EXPECT_EQ(timeline->seekFrame(1, SeekMode::kRebuild), 0);
  EXPECT_STREQ(timeline->currentLabel(), "b");
  EXPECT_EQ(timeline->runToFrame(5), TagResult::kEnded);
  delete timeline;
}

// While a channel plays the timeline's stream, start-sound tags are not
// acted on; going to a frame stops the channel and lets go of it.
TEST(Timeline, AttachedStreamChannelHoldsStartSoundsBackUntilStopped) {
  Fixture f(tenFrameMovie());
  MovieInstance& movie = *f.movie;
  EXPECT_EQ(movie.existingSoundStream(), nullptr);
  EXPECT_FALSE(movie.hasStreamChannel());
  SoundStreamState* stream = movie.soundStreamState();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(movie.soundStreamState(), stream);
  MixerChannel* channel = MixerChannel::create(&movie);
  ASSERT_NE(channel, nullptr);
  channel->retain();  // the test's own look at the channel after the stop
  stream->attachChannel(channel);
  channel->release();  // the set-up reference
  stream->setMode(1);
  ASSERT_TRUE(movie.hasStreamChannel());
  EXPECT_EQ(channel->references(), 2);

  (void)f.takeTrail();
  int32_t channelsBefore = f.channels();
  movie.advanceFrame(1, AdvanceMode::kIfPlaying);
  EXPECT_EQ(f.channels(), channelsBefore);
  EXPECT_EQ(f.takeTrail(), "1|");

  movie.gotoFrame(4);
  EXPECT_FALSE(movie.hasStreamChannel());
  EXPECT_TRUE(channel->isStopped());
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_EQ(channel->references(), 1);
  EXPECT_EQ(stream->mode(), 0);
  channel->release();

  movie.startPlaying(Rewind::kNo);
  channelsBefore = f.channels();
  movie.advanceFrame(1, AdvanceMode::kIfPlaying);
  EXPECT_EQ(f.channels() - channelsBefore, 1);
}

// The data buffer outlives the movie's release while the interpreter runs,
// and while another use of it remains; it is freed when both have ended.
TEST(Timeline, DataBufferWaitsForTheInterpreterAndForItsSharedUses) {
  const ByteVector bytes = tenFrameMovie();
  for (const bool shared : {false, true}) {
    for (const bool interpreterRuns : {false, true}) {
      LeakCheckScope scope;
      {
        Fixture f(bytes);
        MovieInstance& movie = *f.movie;
        SharedMovieData share;
        if (shared) {
          ASSERT_TRUE(movie.shareData(&share));
        }
        EXPECT_EQ(movie.dataUseCount(), shared ? 2 : 0);
        const uint8_t* data = movie.data();
        if (interpreterRuns) f.stage->runState().enterInterpreter();
        movie.releaseContents();
        EXPECT_EQ(movie.data(), nullptr);
        EXPECT_EQ(movie.dataUseCount(), 0);
        // Queued actions and labels point into the buffer: still readable.
        if (shared || interpreterRuns) {
          EXPECT_EQ(data[0], 'P');
        }
        EXPECT_EQ(f.stage->runState().deferredFrees().isEmpty(), shared || !interpreterRuns);
        if (interpreterRuns) f.stage->runState().leaveInterpreter();
        EXPECT_TRUE(f.stage->runState().deferredFrees().isEmpty());
        if (shared) {
          EXPECT_EQ(share.data[0], 'P');
          EXPECT_EQ(*share.useCount, 1);
          if (interpreterRuns) f.stage->runState().enterInterpreter();
          MovieInstance::dropSharedData(share);
          EXPECT_EQ(share.data, nullptr);
          EXPECT_EQ(f.stage->runState().deferredFrees().isEmpty(), !interpreterRuns);
          if (interpreterRuns) f.stage->runState().leaveInterpreter();
        }
      }
      EXPECT_TRUE(scope.leftNothing()) << shared << interpreterRuns;
    }
  }
}

// A sprite's timeline takes its version from the movie that shows its
// node's parent; unattached, it reports 8.
TEST(Timeline, VersionOfAnAttachedTimeline) {
  struct Case {
    int version;
    int32_t attached;
    bool above7;
  };
  for (const Case& c : {Case{5, 0, false}, Case{6, 6, false}, Case{8, 8, true}}) {
    MovieBuilder builder(c.version);
    TimelineBuilder sprite;
    sprite.showFrame();
    builder.defineSprite(9, sprite);
    builder.placeObject(9, 1, Matrix2D{});
    builder.showFrame();
    Fixture f(builder.build());
    const DisplayNode* node = ChildList::childAtDepth(*f.movie->displayNode(), 1);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->timeline, nullptr);
    EXPECT_EQ(node->timeline->version(), c.attached) << c.version;
    EXPECT_EQ(node->timeline->versionAbove7InChain(), c.above7) << c.version;

    MovieInstance* loose = MovieInstance::createSprite(*f.movie, *f.movie->findDefinition(9), 1);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->version(), 8);
    EXPECT_FALSE(loose->versionAbove7InChain());
    delete loose;
  }
}

}  // namespace
