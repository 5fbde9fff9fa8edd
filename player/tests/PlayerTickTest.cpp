// The tick: the order of its passes, the streaming sound that paces a
// timeline and the timelines that wait for theirs, the lateness samples and
// catch-up frames, automatic quality, the delivery of sound completions,
// and the later revision's end-of-tick flush and fatal-error flag.
#include <gtest/gtest.h>

#include "player/ClipSoundCompletion.h"
#include "player/tests/ClipEventTestSupport.h"
#include "player/tests/TickTestSupport.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/CountedObject.h"
#include "runtime/memory/Revision.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"
#include "sound/SoundStreamState.h"
#include "sound/tests/TestCompletions.h"

using namespace ticktest;

namespace {

// Raw samples, 44 kHz, 16-bit stereo: a block of 1,470 samples plays 33 ms.
constexpr uint8_t kStreamFormat = 0x0F;
constexpr uint32_t kBlockSamples = 1470;

// Plays a streaming sound for the timeline (its channel held by the
// timeline's stream state and the mixer) with its sound at the given block.
MixerChannel* attachStream(Player& player, MovieInstance& timeline, int32_t block) {
  SoundStreamState* stream = timeline.soundStreamState();
  EXPECT_NE(stream, nullptr);
  stream->source.format = kStreamFormat;
  stream->source.sampleCount = kBlockSamples;
  MixerChannel* channel = MixerChannel::create(&timeline);
  EXPECT_NE(channel, nullptr);
  stream->attachChannel(channel);
  channel->setSound(&stream->source, nullptr);
  channel->setStreamTimeline(&timeline);
  channel->setPlayedFrames(static_cast<int32_t>(kBlockSamples) * block);
  EXPECT_TRUE(player.host().mixer()->startChannel(channel, 8));
  channel->release();
  return channel;
}

// Moves the clock to the next frame's time.
void toNextFrame(ManualClock& clock, const Player& player) {
  if (player.nextFrameTime() > clock.nowMs()) clock.advance(player.nextFrameTime() - clock.nowMs());
}

TEST(PlayerTick, AFrameTickRunsItsPassesInOrder) {
  ManualClock clock;
  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  LoggedServices services;
  player->setTickServices(&services);
  playRoot(*player, emptyFrames(8, 10));
  const int32_t redraws = player->redraws;
  player->tick();
  EXPECT_EQ(services.take(), "media channels timers-frame shared policy print");
  EXPECT_EQ(player->redraws, redraws + 1);
  // The pointer's own refresh (the player's mouse dispatch) is no service
  // pass; it asks for no redraw of its own.
  player->setMousePoint({3, 4});
  player->setMouseButtons(1);
  toNextFrame(clock, *player);
  player->tick();
  EXPECT_EQ(services.take(), "media channels timers-frame shared policy print");
  EXPECT_EQ(player->redraws, redraws + 2);
  EXPECT_EQ(player->mouseButtons(), 1);
  // A media object that wants a redraw between frames gets one at once;
  // on a frame the tick's own request serves it.
  services.mediaWantsRedraw = true;
  clock.advance(10);
  player->tick();
  EXPECT_EQ(player->redraws, redraws + 3);
  toNextFrame(clock, *player);
  player->tick();
  EXPECT_EQ(player->redraws, redraws + 4);
  delete player;
}

// A timeline with a streaming sound follows the sound's block: ahead by
// three blocks, one tick steps it three frames; level with it or behind,
// the tick steps nothing at all and runs no frame pass. The sound paces
// the timeline whether the frame time has come or not; without a sound
// output the clock paces it.
TEST(PlayerTick, AStreamingSoundPacesItsTimeline) {
  struct Row {
    int version;
    bool soundOutput;
    int32_t blocksAhead;
    int64_t msBeforeFrameTime;
    int32_t stepped;
    const char* passes;
  } rows[] = {
      {8, true, 3, 0, 3, "media channels timers-frame timers-frame timers-frame shared policy print"},
      {8, true, 1, 40, 1, "media channels timers-frame shared policy print"},
      {8, true, 0, 0, 0, "media channels"},
      {8, true, -2, 0, 0, "media channels"},
      {5, true, 3, 0, 3, "media channels timers-frame timers-frame timers-frame shared policy print"},
      {5, true, -2, 0, 0, "media channels"},
      {8, false, 3, 0, 1, "media channels timers-frame shared policy print"},
      {8, false, 3, 40, 0, "media channels timers-between"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.version << " output " << row.soundOutput << " ahead " << row.blocksAhead
                                    << " early " << row.msBeforeFrameTime);
    ManualClock clock;
    TickHost* player = makeTickHost(row.version);
    ASSERT_NE(player, nullptr);
    LoggedServices services;
    player->setTickServices(&services);
    playRoot(*player, emptyFrames(row.version, 40));
    MovieInstance* root = player->rootMovie();
    // The clock first takes the root to frame 4.
    for (int i = 0; i < 4; ++i) {
      toNextFrame(clock, *player);
      player->tick();
    }
    ASSERT_EQ(root->currentFrame(), 4);
    player->soundOutput = row.soundOutput;
    (void)attachStream(*player, *root, root->currentFrame() + row.blocksAhead);
    toNextFrame(clock, *player);
    clock.advance(-row.msBeforeFrameTime);
    const int64_t due = player->nextFrameTime();
    (void)services.take();
    player->tick();
    EXPECT_EQ(root->currentFrame(), 4 + row.stepped);
    EXPECT_EQ(services.take(), row.passes);
    // A tick that stepped sets the next frame an interval from now.
    EXPECT_EQ(player->nextFrameTime(), row.stepped > 0 ? clock.nowMs() + 83 : due);
    delete player;
  }
}

// From version 6 each synced tick leaves its lateness (negative: early) as
// a sample; below 6 none is taken.
TEST(PlayerTick, SyncedTicksFromVersion6SampleTheirLateness) {
  for (int version : {5, 6}) {
    SCOPED_TRACE(version);
    ManualClock clock;
    TickHost* player = makeTickHost(version);
    ASSERT_NE(player, nullptr);
    playRoot(*player, emptyFrames(version, 40));
    player->tick();
    player->soundOutput = true;
    MovieInstance* root = player->rootMovie();
    (void)attachStream(*player, *root, root->currentFrame() + 1);
    clock.advance(43);
    player->tick();
    EXPECT_EQ(root->currentFrame(), 2);
    EXPECT_EQ(player->frameLateness().nextIndex(), version >= 6 ? 1 : 0);
    EXPECT_EQ(player->frameLateness().sample(0), version >= 6 ? -40 : 0);
    delete player;
  }
}

// The catch-up frames of the lateness samples: the average leaves out the
// largest (at least 0) and must lie strictly between 10 and 1000 ms; then
// a frame and a half plus the average, in stream blocks, is added. An
// average outside that range clears the samples when one was late.
TEST(PlayerTick, LatenessSamplesGiveCatchUpFramesOrAreCleared) {
  struct Row {
    int32_t samples[5];
    int32_t blockMs;
    int32_t frames;
    bool cleared;
  } rows[] = {
      {{5, 12, 30, 400, 15}, 33, 4, false},  // largest 400, average 15: (83 + 41 + 15) / 33
      {{5, 12, 30, 400, 15}, 0, 0, false},   // a block of under a millisecond adds nothing
      {{0, 0, 0, 0, 40}, 33, 0, true},       // average 0
      {{11, 11, 11, 11, 11}, 33, 4, false},  // average 11: (83 + 41 + 11) / 33
      {{10, 10, 10, 10, 10}, 33, 0, true},   // average 10 is on time
      {{999, 999, 999, 999, 999}, 33, 34, false},
      {{1000, 1000, 1000, 1000, 1000}, 33, 0, true},  // average 1000: the clock jumped
      {{-30, -30, -30, -30, -30}, 33, 0, false},       // early ticks: nothing late to clear
      {{-30, -30, -30, -30, 5}, 33, 0, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.samples[0] << "," << row.samples[4] << " block " << row.blockMs);
    FrameLateness lateness;
    for (int32_t sample : row.samples) lateness.addSample(sample);
    EXPECT_EQ(lateness.nextIndex(), 0);
    EXPECT_EQ(lateness.catchUpFrames(83, row.blockMs), row.frames);
    for (int32_t i = 0; i < FrameLateness::kSampleCount; ++i) {
      EXPECT_EQ(lateness.sample(i), row.cleared ? 0 : row.samples[i]) << i;
    }
  }
}

// A timeline that plays a streaming sound of its own, and is not the
// synced one, steps only once its sound has reached its frame, or when
// its stream lets it move on. The synced timeline is the first on the
// stage's list with a playing stream: the clip, placed after the root.
TEST(PlayerTick, AnotherStreamingTimelineWaitsForItsOwnSound) {
  struct Row {
    int32_t rootBlock;  // relative to the root's frame
    bool moveOn;
    int32_t rootStepped;
  } rows[] = {{-1, false, 0}, {-1, true, 1}, {0, false, 1}, {2, false, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.rootBlock << " move on " << row.moveOn);
    ManualClock clock;
    TickHost* player = makeTickHost(8);
    ASSERT_NE(player, nullptr);
    MovieBuilder builder(8);
    TimelineBuilder sprite;
    for (int i = 0; i < 20; ++i) sprite.showFrame();
    sprite.end();
    builder.defineSprite(clipevents::kSprite, sprite);
    builder.placeObject2(Placement::of(clipevents::kSprite, 1, "clip"));
    for (int i = 0; i < 20; ++i) builder.showFrame();
    playRoot(*player, builder.build());
    MovieInstance* root = player->rootMovie();
    player->tick();
    MovieInstanceList& timelines = player->stage()->displayList().timelines();
    MovieInstance* clip = timelines.head()->instance;
    ASSERT_NE(clip, root);
    ASSERT_EQ(clip->definingMovie(), root);
    player->soundOutput = true;
    (void)attachStream(*player, *clip, clip->currentFrame() + 1);
    (void)attachStream(*player, *root, root->currentFrame() + row.rootBlock);
    root->existingSoundStream()->setMoveOn(row.moveOn);
    const int32_t rootFrame = root->currentFrame();
    const int32_t clipFrame = clip->currentFrame();
    toNextFrame(clock, *player);
    player->tick();
    EXPECT_EQ(clip->currentFrame(), clipFrame + 1);
    EXPECT_EQ(root->currentFrame(), rootFrame + row.rootStepped);
    delete player;
  }
}

TEST(PlayerTick, QualityMeterCountsLateAndEarlyFrames) {
  struct Row {
    int32_t elapsed;
    int32_t interval;
    int32_t late;
    int32_t early;
  } rows[] = {{84, 83, 1, 0}, {83, 83, 0, 0}, {21, 83, 0, 0}, {20, 83, 0, 0}, {19, 83, 0, 1},
              {0, 83, 0, 1},  {2, 1, 1, 0},   {1, 1, 0, 0},   {0, 1, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.elapsed << " of " << row.interval);
    QualityMeter meter;
    meter.countFrame(row.elapsed, row.interval);
    EXPECT_EQ(meter.lateFrames(), row.late);
    EXPECT_EQ(meter.earlyFrames(), row.early);
    EXPECT_EQ(meter.frames(), 1);
  }
}

// Automatic quality, frame by frame: a late frame's tick takes longer than
// a frame (its frame pass holds the clock 100 ms), an early one no time.
TEST(PlayerTick, AutomaticQualitySwitchesAtItsThresholds) {
  struct Row {
    const char* name;
    int32_t quality;  // before the first tick
    bool automatic;
    const char* frames;  // 'L' late, 'E' early, 'M' neither
    const char* qualities;  // after each tick
  } rows[] = {
      // Five frames, two late: 2 x 3 > 5 drops to low. Eleven frame ticks
      // later early frames bring high back (the counts keep the drop's).
      {"drop and rise", 2, true, "LELEEEEEEEEEEEEEE", "22220000000000022"},
      {"one late in five stays", 2, true, "LEEEEEE", "2222222"},
      {"late frames wait for five", 2, true, "LLLLE", "22220"},
      {"medium rises", 1, true, "EEEEE", "11112"},
      {"neither late nor early", 1, true, "MMMMMM", "111111"},
      {"fixed quality", 2, false, "LLLLLL", "222222"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ManualClock clock;
    TickHost* player = makeTickHost(8);
    ASSERT_NE(player, nullptr);
    LoggedServices services;
    player->setTickServices(&services);
    playRoot(*player, emptyFrames(8, 40));
    player->setQuality(row.quality);
    player->setAutoQuality(row.automatic);
    char kind = 'E';
    services.hook = [&](const std::string& pass) {
      if (pass != "timers-frame") return;
      if (kind == 'L') clock.advance(100);
      if (kind == 'M') clock.advance(40);
    };
    std::string qualities;
    for (const char* frame = row.frames; *frame != 0; ++frame) {
      kind = *frame;
      toNextFrame(clock, *player);
      player->tick();
      qualities += static_cast<char>('0' + player->quality());
    }
    EXPECT_EQ(qualities, row.qualities);
    EXPECT_EQ(player->autoQuality(), row.automatic);
    delete player;
  }
}

// A finished sound's notice reaches the clip that started it through its
// completion method, on the next frame; a clip that went meanwhile is not
// called, and notices of other kinds are only deleted.
TEST(PlayerTick, SoundCompletionsCallTheClipsThatStartedTheSounds) {
  for (bool removed : {false, true}) {
    SCOPED_TRACE(removed);
    ManualClock clock;
    TickHost* player = makeTickHost(8);
    ASSERT_NE(player, nullptr);
    MovieBuilder builder(8);
    BytecodeAssembler body;
    body.pushString("/:done").pushString("/:done").op(Op::kGetVariable).pushString("s").op(Op::kStringConcat);
    body.op(Op::kSetVariable);
    BytecodeAssembler method;
    method.defineFunction(PlayerNames::kSoundDoneMethodName, {}, body).end();
    TimelineBuilder sprite;
    sprite.doAction(toBytes(method));
    for (int i = 0; i < 5; ++i) sprite.showFrame();
    sprite.end();
    builder.defineSprite(clipevents::kSprite, sprite);
    builder.placeObject2(Placement::of(clipevents::kSprite, 1, "clip"));
    builder.doAction(setVariable("done", ""));
    for (int i = 0; i < 5; ++i) builder.showFrame();
    playRoot(*player, builder.build());
    MovieInstance* root = player->rootMovie();
    MovieInstance* clip = player->stage()->displayList().timelines().head()->instance;
    ASSERT_NE(clip, root);
    ASSERT_NE(clip->scriptObject(), nullptr);
    MixerChannel* channel = MixerChannel::create(clip);
    ASSERT_NE(channel, nullptr);
    channel->setCompletion(ClipSoundCompletion::create(*clip->scriptObject()), &player->soundCompletions());
    ASSERT_TRUE(player->host().mixer()->startChannel(channel, 8));
    channel->release();
    std::vector<int32_t> deleted;
    player->queueSoundCompletion(new TestCompletion(3, &deleted));
    // The sound ends: the mixer reaps the channel, its notice joins the queue.
    channel->stop();
    EXPECT_EQ(player->soundCompletions().count(), 2);
    if (removed) player->removeClipOrLevel(*clip);
    player->tick();
    EXPECT_EQ(member(*player, root->scriptObject(), "done"), removed ? "" : "s");
    EXPECT_EQ(deleted, std::vector<int32_t>{3});
    EXPECT_EQ(player->soundCompletions().count(), 0);
    delete player;
  }
}

// A counted object that reports when it is destroyed.
class Watched final : public CountedObject {
 public:
  explicit Watched(bool* destroyed) : m_destroyed(destroyed) {}
  ~Watched() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

// In the later revision an object whose last counted reference goes during
// a tick lives to the tick's end, and goes then. The base revision has no
// such flush: the object waits for the collector to find it unreachable.
TEST(PlayerTick, TheLaterRevisionFreesUnreferencedObjectsAtTheTicksEnd) {
  const struct Row {
    EngineRevision revision;
    bool destroyedByTheTick;
  } rows[] = {{EngineRevision::kBase, false}, {EngineRevision::kLater, true}};
  for (const Row& row : rows) {
    if (row.revision != engineRevision()) continue;
    bool destroyed = false;
    {
      ManualClock clock;
      TickHost* player = makeTickHost(8);
      ASSERT_NE(player, nullptr);
      LoggedServices services;
      player->setTickServices(&services);
      playRoot(*player, emptyFrames(8, 10));
      Watched* object = new (player->collector()) Watched(&destroyed);
      ASSERT_NE(object, nullptr);
      object->addReference();
      // A tick while it is referenced keeps it.
      player->tick();
      EXPECT_FALSE(destroyed);
      bool aliveLaterInTheTick = false;
      services.hook = [&](const std::string& pass) {
        if (pass == "timers-frame") object->release();
        if (pass == "print") aliveLaterInTheTick = !destroyed;
      };
      toNextFrame(clock, *player);
      player->tick();
      EXPECT_TRUE(aliveLaterInTheTick);
      EXPECT_EQ(destroyed, row.destroyedByTheTick);
      services.hook = nullptr;
      delete player;
    }
    EXPECT_TRUE(destroyed);
  }
}

// What script holds survives every end-of-tick flush: each frame links a
// new object into a chain of arrays held by a root variable, and drops the
// object it made the frame before; no object is left listed after a tick.
TEST(PlayerTick, WhatScriptHoldsSurvivesTheEndOfTickFlush) {
  ManualClock clock;
  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  BytecodeAssembler frame;
  frame.pushString("list").pushString("list").op(Op::kGetVariable);
  frame.pushString("v").pushString("k").pushInteger(1).op(Op::kInitObject);
  frame.pushInteger(2).op(Op::kInitArray).op(Op::kSetVariable);
  frame.pushString("dropped").pushString("w").pushString("x").pushInteger(1).op(Op::kInitObject);
  frame.op(Op::kSetVariable).end();
  const ByteVector code = toBytes(frame);
  MovieBuilder builder(8);
  for (int i = 0; i < 25; ++i) {
    if (i < 20) builder.doAction(code);
    builder.showFrame();
  }
  playRoot(*player, builder.build());
  for (int i = 0; i < 20; ++i) {
    toNextFrame(clock, *player);
    player->tick();
    EXPECT_EQ(player->collector().zeroCountList().size(), 0u);
  }
  EXPECT_EQ(player->rootMovie()->currentFrame(), 20);
  const std::string text = member(*player, player->rootMovie()->scriptObject(), "list");
  int32_t objects = 0;
  for (size_t at = text.find("[object"); at != std::string::npos; at = text.find("[object", at + 1)) ++objects;
  EXPECT_EQ(objects, 20) << text;
  delete player;
}

// In the later revision a fatal error stops the player: the first tick
// that finds it stops the frame clock, and every tick returns at once. The
// base revision has no such flag.
TEST(PlayerTick, AFatalErrorStopsTheLaterRevisionsPlayer) {
  ManualClock clock;
  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  LoggedServices services;
  player->setTickServices(&services);
  playRoot(*player, emptyFrames(8, 10));
  player->setFatalError();
  player->tick();
  toNextFrame(clock, *player);
  player->tick();
  if (isLaterRevision()) {
    EXPECT_EQ(player->timerStops, 1);
    EXPECT_EQ(services.take(), "");
    EXPECT_EQ(player->rootMovie()->currentFrame(), 0);
  } else {
    EXPECT_EQ(player->timerStops, 0);
    EXPECT_EQ(player->rootMovie()->currentFrame(), 2);
  }
  delete player;
}

}  // namespace
