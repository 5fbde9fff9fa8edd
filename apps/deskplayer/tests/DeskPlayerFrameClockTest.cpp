// The player window's frame clock under the headless backend's virtual
// clock: frames at the movie's rate from the periodic timer or from window
// timer 1 when no periodic timer can be had, one tick waiting at most, the
// caret timer, and the clock stopping and starting with the window.
#include <chrono>
#include <thread>

#include "apps/deskplayer/DeskPlayerWindowIds.h"
#include "apps/deskplayer/tests/DeskPlayerHarness.h"

using namespace deskplayertest;

namespace {

class DeskPlayerFrameClock : public DeskPlayerHarness {
 protected:
  // The frame ticks waiting in the queue, taken out and run.
  int32_t runWaitingTicks() {
    int32_t ticks = 0;
    WindowMessage message;
    while (peekMessage(&message, PeekMode::kRemove)) {
      if (message.message == kMsgFrameTick) ++ticks;
      (void)dispatchMessage(message);
    }
    return ticks;
  }
};

// A 12-frames-a-second movie asks for ticks every 8 ms. The first tick
// comes one period after the clock starts and plays a frame; each frame is
// due 83 ms after the tick that played the last, so it comes at the first
// tick past that: every 88 ms, twelve frames before the first second ends.
// Without periodic timers window timer 1 ticks instead, no more often than
// window timers go (every 10 ms): a frame every 90 ms.
TEST_F(DeskPlayerFrameClock, FramesComeAtTheMoviesRateFromEitherTimer) {
  const struct Row {
    bool periodicTimers;
    uint32_t tickPeriod;
    int32_t framesInASecond;
  } rows[] = {{true, 8, 12}, {false, 10, 11}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.periodicTimers ? "periodic timer" : "window timer 1");
    app->attachWindow(nullptr);
    backend->failPeriodicTimers(!row.periodicTimers);
    play(emptyMovieBytes(8, 40));
    app->attachWindow(window);
    EXPECT_EQ(app->m_mmTimer != 0, row.periodicTimers);
    MovieInstance* root = app->rootMovie();
    ASSERT_EQ(root->currentFrame(), 0);
    advance(row.tickPeriod - 1);
    EXPECT_EQ(root->currentFrame(), 0);
    advance(1);
    EXPECT_EQ(root->currentFrame(), 1);
    advance(999 - row.tickPeriod);
    EXPECT_EQ(root->currentFrame(), row.framesInASecond);
    // Ticks are the handler's own: none reaches the main window's procedure.
    EXPECT_EQ(passedCount(kMsgFrameTick), 0);
    int32_t frameTimerMessagesPassed = 0;
    for (const PassedMessage& entry : passed) {
      if (entry.message == kMsgTimer && entry.first == kFrameWindowTimerId) ++frameTimerMessagesPassed;
    }
    EXPECT_EQ(frameTimerMessagesPassed, 0);
  }
}

TEST_F(DeskPlayerFrameClock, TheStartAnswersForTheTimerThatDrivesTheTicks) {
  EXPECT_TRUE(app->startFrameTimer(8, 400));
  EXPECT_NE(app->m_mmTimer, 0u);
  app->stopFrameTimer();
  EXPECT_EQ(app->m_mmTimer, 0u);
  backend->failPeriodicTimers(true);
  EXPECT_TRUE(app->startFrameTimer(8, 400));
  EXPECT_EQ(app->m_mmTimer, 0u);
  app->stopFrameTimer();
  // Without a window no timer can be set at all.
  app->attachWindow(nullptr);
  EXPECT_FALSE(app->startFrameTimer(8, 400));
}

// However often the timer's thread fires while the window's thread is
// busy, one tick waits; once it ran the next firing posts again.
TEST_F(DeskPlayerFrameClock, OneTickWaitsAtMostWhateverThePeriod) {
  play(emptyMovieBytes(8, 40, 0x7800));
  ASSERT_EQ(runWaitingTicks(), 0);
  for (int32_t firing = 0; firing < 5; ++firing) DeskPlayerApp::frameTimerCallback(app->m_mmTimer, app);
  EXPECT_TRUE(app->m_tickPosted.load());
  EXPECT_EQ(runWaitingTicks(), 1);
  EXPECT_FALSE(app->m_tickPosted.load());
  DeskPlayerApp::frameTimerCallback(app->m_mmTimer, app);
  DeskPlayerApp::frameTimerCallback(app->m_mmTimer, app);
  EXPECT_EQ(runWaitingTicks(), 1);
  // At a period of 1 ms, virtual time brings one tick per millisecond.
  MovieInstance* root = app->rootMovie();
  const int32_t before = root->currentFrame();
  advance(80);
  EXPECT_EQ(root->currentFrame() - before, 10);
}

// A detached window takes the clock's timers with it; attaching one while
// the root plays starts them again, and no tick left behind holds them up.
TEST_F(DeskPlayerFrameClock, TheClockStopsAndStartsWithTheWindow) {
  play(emptyMovieBytes(8, 40));
  MovieInstance* root = app->rootMovie();
  advance(200);
  const int32_t frame = root->currentFrame();
  EXPECT_GT(frame, 0);
  DeskPlayerApp::frameTimerCallback(app->m_mmTimer, app);
  app->attachWindow(nullptr);
  EXPECT_FALSE(app->frameTimerRunning());
  EXPECT_FALSE(app->m_tickPosted.load());
  passed.clear();
  advance(1000);
  EXPECT_EQ(root->currentFrame(), frame);
  EXPECT_EQ(passedCount(kMsgTimer), 0);
  app->attachWindow(window);
  EXPECT_TRUE(app->frameTimerRunning());
  advance(200);
  EXPECT_GT(root->currentFrame(), frame);
}

// Window timer 3 blinks the focused field's caret every 400 ms and goes on
// to the main window's procedure.
TEST_F(DeskPlayerFrameClock, TheCaretTimerBlinksTheFocusedFieldsCaret) {
  playFieldMovie(40);
  focusField();
  (void)fields.take();
  passed.clear();
  advance(399);
  EXPECT_EQ(fields.take(), "");
  advance(1);
  EXPECT_EQ(fields.take(), "caret");
  advance(800);
  EXPECT_EQ(fields.take(), "caret caret");
  int32_t caretTimers = 0;
  for (const PassedMessage& entry : passed) {
    if (entry.message == kMsgTimer && entry.first == kCaretWindowTimerId) ++caretTimers;
  }
  EXPECT_EQ(caretTimers, 3);
}

}  // namespace

namespace {

// With real time the periodic timer fires on its own thread while the
// window's thread does something else: however many periods pass, one
// tick waits.
class DeskPlayerRealTimeClock : public DeskPlayerHarness {
 protected:
  DeskPlayerRealTimeClock() { pacing = HeadlessPacing::kRealTime; }
};

TEST_F(DeskPlayerRealTimeClock, TheTimersThreadLeavesOneTickWaiting) {
  play(emptyMovieBytes(8, 40, 0x7800));
  ASSERT_NE(app->m_mmTimer, 0u);
  for (int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Fifty periods of 1 ms pass with nothing taken from the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // What waits is taken out before any tick runs, since a tick that ran
    // lets the thread post the next. A paint is made while the window is
    // invalid, so it runs at once.
    std::vector<WindowMessage> waiting;
    WindowMessage message;
    while (peekMessage(&message, PeekMode::kRemove)) {
      if (message.message == kMsgPaint) {
        (void)dispatchMessage(message);
      } else {
        waiting.push_back(message);
      }
    }
    int32_t ticks = 0;
    for (const WindowMessage& taken : waiting) ticks += taken.message == kMsgFrameTick ? 1 : 0;
    EXPECT_EQ(ticks, 1);
    for (const WindowMessage& taken : waiting) (void)dispatchMessage(taken);
  }
  app->attachWindow(nullptr);
  EXPECT_EQ(app->m_mmTimer, 0u);
}

}  // namespace
