// The frame clock: the timer the root's rate asks for, its single start
// and its stop, the pacing of frames under an injected clock, the ticks
// between frames, the gates that make a tick do nothing, the abort step
// and the script time limit.
#include <gtest/gtest.h>

#include "movie/timeline/ActionRequests.h"
#include "player/ClipSoundCompletion.h"
#include "player/tests/TickTestSupport.h"
#include "runtime/interpreter/ActionQueue.h"
#include "sound/AudioMixer.h"
#include "sound/MixerChannel.h"
#include "sound/SoundStreamState.h"

using namespace ticktest;
using Label = BytecodeAssembler::Label;

namespace {

TEST(PlayerFrameClock, TheTimerFollowsTheRootsRateAndStartsOnce) {
  struct Row {
    uint16_t rate;  // 8.8 frames a second
    int32_t interval;
    int32_t period;
  } rows[] = {
      {0x0C00, 83, 8},   // 12 fps
      {0x0C80, 80, 8},   // 12.5 fps
      {0x1E00, 33, 3},   // 30 fps
      {0x0100, 1000, 100},
      {0x7800, 8, 1},    // a tenth of 8 ms rounds to 0: the timer still ticks every millisecond
      {0x0000, 1, 1},    // no rate: a frame every millisecond
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rate);
    ManualClock clock;
    TickHost* player = makeTickHost(8);
    ASSERT_NE(player, nullptr);
    // A player whose root does not play starts no timer.
    EXPECT_FALSE(player->startFrameTimer());
    EXPECT_TRUE(player->timerStarts.empty());
    playRoot(*player, emptyFrames(8, 3, row.rate));
    EXPECT_EQ(player->frameInterval(), row.interval);
    ASSERT_EQ(player->timerStarts.size(), 1u);
    EXPECT_EQ(player->timerStarts[0].period, row.period);
    EXPECT_EQ(player->timerStarts[0].idle, 400);
    EXPECT_TRUE(player->frameTimerRunning());
    // The first frame is due at once.
    EXPECT_EQ(player->nextFrameTime(), clock.nowMs());
    // A running clock is not started again.
    player->startPlaybackClock();
    EXPECT_EQ(player->timerStarts.size(), 1u);
    player->stopPlayback();
    player->stopPlayback();
    EXPECT_EQ(player->timerStops, 1);
    EXPECT_FALSE(player->frameTimerRunning());
    player->startPlaybackClock();
    EXPECT_EQ(player->timerStarts.size(), 2u);
    delete player;
  }
}

TEST(PlayerFrameClock, ATimerTheHostRefusesLeavesTheClockStopped) {
  ManualClock clock;
  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  player->timerAnswer = false;
  playRoot(*player, emptyFrames(8, 3));
  EXPECT_FALSE(player->frameTimerRunning());
  EXPECT_EQ(player->nextFrameTime(), 0);
  // Nothing to stop.
  player->stopPlayback();
  EXPECT_EQ(player->timerStops, 0);
  delete player;
}

// Ticks come at the timer's period. A frame comes at the first tick at or
// after its time, and the next one is due a frame interval after that
// tick, so frames of an 83 ms interval come every 88 ms: twelve of them in
// the first second.
TEST(PlayerFrameClock, ATwelveFramesASecondMovieAdvancesTwelveFramesInItsFirstSecond) {
  ManualClock clock;
  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  playRoot(*player, emptyFrames(8, 40));
  MovieInstance* root = player->rootMovie();
  ASSERT_EQ(root->currentFrame(), 0);
  const int32_t period = player->timerStarts.at(0).period;
  std::vector<int64_t> frameTimes;
  for (int64_t elapsed = 0; elapsed < 1000; elapsed += period) {
    const int32_t before = root->currentFrame();
    player->tick();
    if (root->currentFrame() != before) frameTimes.push_back(elapsed);
    EXPECT_LE(root->currentFrame() - before, 1);
    clock.advance(period);
  }
  EXPECT_EQ(root->currentFrame(), 12);
  std::vector<int64_t> expected;
  for (int64_t at = 0; at < 1000; at += 88) expected.push_back(at);
  EXPECT_EQ(frameTimes, expected);
  delete player;
}

// A tick late by many frames still steps one frame: only a streaming sound
// makes a timeline catch up. The next frame is due an interval after it.
TEST(PlayerFrameClock, ALateTickStepsOneFrame) {
  ManualClock clock;
  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  playRoot(*player, emptyFrames(8, 40));
  player->tick();
  clock.advance(500);
  player->tick();
  EXPECT_EQ(player->rootMovie()->currentFrame(), 2);
  EXPECT_EQ(player->nextFrameTime(), clock.nowMs() + 83);
  delete player;
}

// Between frames a tick services the interval timers, delivers the sound
// completions and, from version 6, runs what is queued; it steps nothing
// and asks for no redraw.
TEST(PlayerFrameClock, ATickBeforeTheFrameOnlyServicesTimersAndCompletions) {
  struct Row {
    int version;
    const char* queuedRunsBetweenFrames;
  } rows[] = {{5, ""}, {6, "q"}, {8, "q"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version);
    ManualClock clock;
    TickHost* player = makeTickHost(row.version);
    ASSERT_NE(player, nullptr);
    LoggedServices services;
    player->setTickServices(&services);
    MovieBuilder builder(row.version);
    BytecodeAssembler done;
    done.pushString("done").pushString("done").op(Op::kGetVariable).pushString("x").op(Op::kStringConcat);
    done.op(Op::kSetVariable);
    BytecodeAssembler first;
    first.pushString("done").pushString("").op(Op::kSetVariable);
    first.pushString("queued").pushString("").op(Op::kSetVariable);
    first.defineFunction(PlayerNames::kSoundDoneMethodName, {}, done).end();
    builder.doAction(toBytes(first));
    for (int i = 0; i < 10; ++i) builder.showFrame();
    playRoot(*player, builder.build());
    MovieInstance* root = player->rootMovie();
    ScriptObject* face = root->scriptObject();
    player->tick();
    EXPECT_EQ(root->currentFrame(), 1);
    (void)services.take();
    const int32_t redraws = player->redraws;

    clock.advance(43);  // 40 ms before the next frame
    player->queueSoundCompletion(ClipSoundCompletion::create(*face));
    const ByteVector queued = appendTo("queued", "q");
    ActionRequest request;
    request.code = queued.data();
    request.available = static_cast<int32_t>(queued.size());
    request.target = root;
    request.targetObject = face;
    ASSERT_TRUE(enqueueAction(*player->stage()->actionQueue(StageQueue::kNormal), player, request));
    player->tick();
    EXPECT_EQ(services.take(), "media channels timers-between");
    EXPECT_EQ(root->currentFrame(), 1);
    EXPECT_EQ(player->redraws, redraws);
    EXPECT_EQ(member(*player, face, "done"), "x");
    EXPECT_EQ(member(*player, face, "queued"), row.queuedRunsBetweenFrames);
    EXPECT_EQ(player->soundCompletions().count(), 0);
    // The frame runs what is still queued.
    clock.advance(40);
    player->tick();
    EXPECT_EQ(root->currentFrame(), 2);
    EXPECT_EQ(member(*player, face, "queued"), "q");
    delete player;
  }
}

// A tick that comes while script runs, or while the host is asked about a
// long script, does nothing at all: not even the abort step.
TEST(PlayerFrameClock, ATickDuringAScriptRunDoesNothing) {
  ManualClock clock;
  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  LoggedServices services;
  player->setTickServices(&services);
  playRoot(*player, emptyFrames(8, 10));
  const int32_t redraws = player->redraws;
  player->setAbort();
  player->runState().enterInterpreter();
  player->tick();
  player->runState().leaveInterpreter();
  player->interpreterState()->hostQuestion = true;
  EXPECT_TRUE(player->askingHost());
  player->tick();
  player->interpreterState()->hostQuestion = false;
  EXPECT_EQ(services.take(), "");
  EXPECT_TRUE(player->commands.empty());
  EXPECT_EQ(player->rootMovie()->currentFrame(), 0);
  EXPECT_EQ(player->redraws, redraws);
  player->clearAbort();
  player->tick();
  EXPECT_EQ(player->rootMovie()->currentFrame(), 1);
  delete player;
}

// A paused player, and one whose root does not play, tick no further than
// their gates; the follow-up of a security question answered elsewhere
// still comes, once.
TEST(PlayerFrameClock, PausedAndIdlePlayersStopAtTheirGates) {
  ManualClock clock;
  TickHost* idle = makeTickHost(8);
  ASSERT_NE(idle, nullptr);
  LoggedServices services;
  idle->setTickServices(&services);
  idle->noteSecurityAnswered();
  idle->tick();
  idle->tick();
  EXPECT_EQ(idle->securityFollowUps, 1);
  EXPECT_EQ(services.take(), "");
  delete idle;

  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  player->setTickServices(&services);
  playRoot(*player, emptyFrames(8, 10));
  player->pause();
  player->noteSecurityAnswered();
  player->tick();
  EXPECT_EQ(services.take(), "");
  EXPECT_EQ(player->securityFollowUps, 0);
  EXPECT_EQ(player->rootMovie()->currentFrame(), 0);
  player->resume();
  player->tick();
  EXPECT_EQ(player->securityFollowUps, 1);
  EXPECT_EQ(player->rootMovie()->currentFrame(), 1);
  delete player;
}

// The abort flag ends the movie at the next tick: the host's quit command
// runs and everything is cleared. While the flag stays set every tick does
// the same and goes no further; a host that clears it lets the tick go on.
TEST(PlayerFrameClock, AnAbortRunsTheQuitCommandAndClearsEverything) {
  ManualClock clock;
  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  LoggedServices services;
  player->setTickServices(&services);
  EXPECT_FALSE(player->checkAbort());
  EXPECT_TRUE(player->commands.empty());
  playRoot(*player, emptyFrames(8, 10));
  player->setAbort();
  player->tick();
  EXPECT_EQ(player->commands, std::vector<std::string>{PlayerNames::kQuitCommandName});
  EXPECT_FALSE(player->started());
  EXPECT_EQ(player->rootMovie()->data(), nullptr);
  EXPECT_EQ(player->timerStops, 1);
  EXPECT_EQ(services.take(), "");
  player->tick();
  EXPECT_EQ(player->commands.size(), 2u);
  EXPECT_TRUE(player->checkAbort());

  player->onCommand = [player] { player->clearAbort(); };
  playRoot(*player, emptyFrames(8, 10));
  player->setAbort();
  EXPECT_FALSE(player->checkAbort());
  EXPECT_EQ(player->commands.size(), 4u);
  EXPECT_FALSE(player->started());
  delete player;
}

// A clock that moves 10 s at every reading, past a 15 s limit at every
// second reading: the run's start is one reading, each time check another.
class TenSecondsAReading final : public ClockSource {
 public:
  TenSecondsAReading() { setClockSource(this); }
  ~TenSecondsAReading() override { setClockSource(nullptr); }
  uint64_t monotonicNanoseconds() override { return m_now += 10'000'000'000ull; }
  int64_t systemFileTime() override { return kUnixEpochFileTime; }

 private:
  uint64_t m_now = 0;
};

// A loop of count passes, then "finished".
ByteVector longLoop(int32_t count) {
  BytecodeAssembler code;
  const Label top = code.newLabel();
  const Label done = code.newLabel();
  code.pushInteger(0).storeRegister(0).op(Op::kPop);
  code.bind(top);
  code.pushRegister(0).op(Op::kIncrement).storeRegister(0).op(Op::kPop);
  code.push({Item::reg(0), Item::integer(count)}).op(Op::kEquals2).branchIfTrue(done);
  code.jump(top);
  code.bind(done);
  code.pushString("finished").pushString("yes").op(Op::kSetVariable).end();
  return toBytes(code);
}

// The host's "go on" gives the script a whole new limit: the check after
// it finds the limit not yet passed, and only the one after that asks
// again. A loop of 60,000 passes meets five time checks; answered "go on"
// every time, the second and the fourth ask (a limit that went on from the
// old start would ask at every check from the second). "Stop" ends the
// script.
TEST(PlayerFrameClock, GoingOnAfterTheTimeLimitGivesAWholeNewLimit) {
  struct Row {
    std::vector<int> answers;
    int32_t questions;
    bool finished;
  } rows[] = {
      {{0, 0, 0, 0, 0}, 2, true},
      {{0, 1}, 2, false},
  };
  for (const Row& row : rows) {
    TenSecondsAReading clock;
    TickHost* player = makeTickHost(8);
    ASSERT_NE(player, nullptr);
    player->answers = row.answers;
    MovieBuilder builder(8);
    builder.doAction(longLoop(60'000));
    builder.showFrame();
    playRoot(*player, builder.build());
    EXPECT_EQ(player->questions, row.questions);
    EXPECT_EQ(player->scriptAborted(), !row.finished);
    EXPECT_EQ(member(*player, player->rootMovie()->scriptObject(), "finished"), row.finished ? "yes" : "(none)");
    delete player;
  }
}

// Stopping playback stops every streaming sound with the timer; timelines
// go on playing where they are (the clock no longer steps them).
TEST(PlayerFrameClock, StoppingPlaybackSilencesTheStreams) {
  ManualClock clock;
  TickHost* player = makeTickHost(8);
  ASSERT_NE(player, nullptr);
  playRoot(*player, emptyFrames(8, 10));
  MovieInstance* root = player->rootMovie();
  AudioMixer* mixer = player->host().mixer();
  ASSERT_NE(mixer, nullptr);
  SoundStreamState* stream = root->soundStreamState();
  ASSERT_NE(stream, nullptr);
  MixerChannel* channel = MixerChannel::create(root);
  ASSERT_NE(channel, nullptr);
  stream->attachChannel(channel);
  channel->setSound(&stream->source, nullptr);
  channel->setStreamTimeline(root);
  ASSERT_TRUE(mixer->startChannel(channel, 8));
  EXPECT_TRUE(channel->isPlaying());
  player->stopPlayback();
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_FALSE(root->hasStreamChannel());
  EXPECT_TRUE(root->hasFlag(TimelineFlag::kPlaying));
  channel->release();
  delete player;
}

}  // namespace
