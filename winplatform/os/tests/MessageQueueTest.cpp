// Tests of the message queue: priorities, posting across threads and to
// destroyed windows, window timers, translation and nested modal loops.
#include "winplatform/os/MessageQueue.h"

#include <atomic>
#include <thread>

#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/PeriodicTimer.h"
#include "winplatform/os/tests/WindowTestSupport.h"

namespace {

class MessageQueueTest : public WindowSystemTest {};

// Lies above kMsgUser, apart from the system's own messages, so counting it counts only what a
// test posted.
constexpr uint32_t kPrivate = kMsgUser + 1;

TEST_F(MessageQueueTest, PostedComeBeforeInputAndPaintAndQuitWaitsForPosted) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  take();
  // The paint and the key are requested before any post and still come out last: the kind of
  // message decides, not its time of arrival.
  invalidateRect(window, nullptr, false);
  backend().pressKey('A');
  ASSERT_TRUE(postMessage(window, kPrivate, 1, 0));
  ASSERT_TRUE(postMessage(window, kPrivate, 2, 0));
  postQuitMessage(3);
  // Posted after the quit request and still delivered before it, since a quit waits until no
  // posted message is left.
  ASSERT_TRUE(postMessage(window, kPrivate, 4, 0));
  std::vector<uintptr_t> privates;
  WindowMessage message;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(getMessage(&message));
    EXPECT_EQ(message.message, kPrivate);
    privates.push_back(message.first);
  }
  EXPECT_EQ(privates, (std::vector<uintptr_t>{1, 2, 4}));
  // False means that the quit was taken. This also uses it up, so the next call returns true with
  // the key.
  EXPECT_FALSE(getMessage(&message));
  EXPECT_EQ(message.message, kMsgQuit);
  EXPECT_EQ(quitCode(), 3);
  // The input and the paint are still there for a loop that goes on.
  ASSERT_TRUE(getMessage(&message));
  EXPECT_EQ(message.message, kMsgKeyDown);
  ASSERT_TRUE(getMessage(&message));
  EXPECT_EQ(message.message, kMsgPaint);
}

TEST_F(MessageQueueTest, InputThenPaintThenTimerWhenNothingIsPosted) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  // Key messages go to the window that has the focus.
  setFocusWindow(window);
  ASSERT_TRUE(setWindowTimer(window, 5, 10));
  // The timer falls due while nothing is dispatched.
  WindowMessage message;
  uint64_t start = backend().virtualMilliseconds();
  // Twenty virtual milliseconds cover two periods of the 10 ms timer, so it has been running by
  // the time the three kinds are compared.
  while (backend().virtualMilliseconds() < start + 20) {
    ASSERT_TRUE(getMessage(&message));
    dispatchMessage(message);
  }
  take();
  invalidateRect(window, nullptr, false);
  backend().pressKey('B');
  std::vector<uint32_t> order;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(getMessage(&message));
    order.push_back(message.message);
    dispatchMessage(message);
  }
  EXPECT_EQ(order, (std::vector<uint32_t>{kMsgKeyDown, kMsgPaint, kMsgTimer}));
}

TEST_F(MessageQueueTest, PostingToAGoneWindowFailsAndADestroyedWindowLosesItsPostedMessages) {
  Window* keep = makeWindow();
  Window* doomed = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  take();
  EXPECT_FALSE(postMessage(nullptr, kPrivate, 0, 0));
  ASSERT_TRUE(postMessage(doomed, kPrivate, 1, 0));
  ASSERT_TRUE(postMessage(keep, kPrivate, 2, 0));
  // The window is destroyed with both a message and a timer outstanding; neither may be delivered
  // afterwards.
  ASSERT_TRUE(setWindowTimer(doomed, 1, 10));
  destroyWindow(doomed);
  EXPECT_FALSE(isWindow(doomed));
  EXPECT_FALSE(postMessage(doomed, kPrivate, 3, 0));
  EXPECT_FALSE(setWindowTimer(doomed, 1, 10));
  // Ten periods of the destroyed window's timer, more than enough for it to fire if it had
  // survived.
  backend().advanceTime(100);
  std::vector<RecordedMessage> privates = take(kPrivate);
  ASSERT_EQ(privates.size(), 1u);
  EXPECT_EQ(privates[0].window, keep);
  EXPECT_EQ(privates[0].first, 2u);
}

TEST_F(MessageQueueTest, ANewWindowNeverTakesTheAddressOfOneJustDestroyed) {
  // A thread that still holds the old window's address must not reach the
  // new window with its post.
  Window* old = makeWindow();
  destroyWindow(old);
  // An allocator may reuse a freed block at once or a little later, so a single new window could
  // differ from the old one by chance.
  for (int i = 0; i < 20; ++i) {
    Window* fresh = makeWindow();
    EXPECT_NE(fresh, old);
    // The old address must stay dead even while another window is alive.
    EXPECT_FALSE(postMessage(old, kPrivate, 0, 0));
    destroyWindow(fresh);
  }
}

TEST_F(MessageQueueTest, AnotherThreadsPostWakesABlockedGetMessage) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  std::atomic<bool> posted{false};
  std::thread poster([&] {
    // A real pause, meant to let the main thread block in getMessage first. The outcome does not
    // depend on it: a post that comes early is simply found in the queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    posted = postMessage(window, kPrivate, 42, -1);
  });
  WindowMessage message;
  ASSERT_TRUE(getMessage(&message));
  // After the join posted holds its final value, and the thread no longer uses the locals it
  // captured by reference.
  poster.join();
  EXPECT_TRUE(posted);
  EXPECT_EQ(message.window, window);
  EXPECT_EQ(message.message, kPrivate);
  EXPECT_EQ(message.first, 42u);
  EXPECT_EQ(message.second, -1);
}

TEST_F(MessageQueueTest, WindowTimersFireOnePeriodAfterSettingAndAfterPostedMessages) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  take();
  ASSERT_TRUE(setWindowTimer(window, 3, 400));
  // One millisecond short of the period gives nothing, and the next one fires the timer, so
  // setting a timer sends no message at once.
  backend().advanceTime(399);
  EXPECT_TRUE(take(kMsgTimer).empty());
  backend().advanceTime(1);
  std::vector<RecordedMessage> timers = take(kMsgTimer);
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].first, 3u);

  // A posted message is taken before a due timer.
  ASSERT_TRUE(setWindowTimer(window, 1, 10));
  std::vector<BackendEvent> none;
  // Moves the virtual clock by 10 ms without taking any message, so timer 1 is already due when
  // the private message is posted.
  backend().waitEvents(none, 10);
  ASSERT_TRUE(postMessage(window, kPrivate, 0, 0));
  WindowMessage message;
  ASSERT_TRUE(getMessage(&message));
  EXPECT_EQ(message.message, kPrivate);
  ASSERT_TRUE(getMessage(&message));
  EXPECT_EQ(message.message, kMsgTimer);

  EXPECT_TRUE(killWindowTimer(window, 1));
  EXPECT_TRUE(killWindowTimer(window, 3));
  // The timer is already gone, so a second kill reports failure.
  EXPECT_FALSE(killWindowTimer(window, 3));
  backend().advanceTime(1000);
  EXPECT_TRUE(take(kMsgTimer).empty());
}

TEST_F(MessageQueueTest, DueTimersCollapseIntoOneMessagePerTimer) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  ASSERT_TRUE(setWindowTimer(window, 1, 10));
  ASSERT_TRUE(setWindowTimer(window, 2, 25));
  // Let 100 ms pass without taking any message: each timer is due once.
  WindowMessage message;
  while (peekMessage(&message, PeekMode::kRemove)) dispatchMessage(message);
  take();
  std::vector<BackendEvent> none;
  // The 10 ms timer elapses ten times and the 25 ms timer four times, yet one message from each is
  // expected.
  backend().waitEvents(none, 100);
  std::vector<uintptr_t> ids;
  while (peekMessage(&message, PeekMode::kRemove)) {
    if (message.message == kMsgTimer) ids.push_back(message.first);
  }
  // The order between two due timers is left open; only the set of ids counts.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<uintptr_t>{1, 2}));
}

TEST_F(MessageQueueTest, TranslateMakesCharactersOfControlKeys) {
  struct Case {
    int32_t key;
    bool control;
    uintptr_t character;  // 0: none
  };
  // Control with a letter gives its place in the alphabet, A as 1 and Z as 26, and changes
  // Backspace from 8 to 0x7F and Enter from 13 to 10. A plain letter, an arrow or a digit with
  // Control makes no character here.
  const Case cases[] = {
      {'A', true, 1},          {'Z', true, 26},          {'A', false, 0},       {kVkBack, false, 8},
      {kVkBack, true, 0x7F},   {kVkTab, false, 9},       {kVkReturn, false, 13}, {kVkReturn, true, 10},
      {kVkEscape, false, 27},  {kVkLeft, true, 0},       {'5', true, 0},
  };
  Window* window = makeWindow();
  setFocusWindow(window);
  ASSERT_TRUE(pumpPendingMessages());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " control " << c.control);
    if (c.control) backend().pressKey(kVkLeftControl);
    backend().pressKey(c.key);
    // Pumped while the keys are still down, so the key message is translated with Control held.
    ASSERT_TRUE(pumpPendingMessages());
    backend().releaseKey(c.key);
    if (c.control) backend().releaseKey(kVkLeftControl);
    ASSERT_TRUE(pumpPendingMessages());
    std::vector<RecordedMessage> characters = take(kMsgChar);
    if (c.character == 0) {
      EXPECT_TRUE(characters.empty());
    } else {
      ASSERT_EQ(characters.size(), 1u);
      EXPECT_EQ(characters[0].first, c.character);
    }
  }
}

struct NestedLoops {
  // Never set to true, so the outer modal loop can end only through the quit.
  bool outerModalDone = false;
  bool innerModalDone = false;
  bool outerModalReturned = false;
  int32_t depthSeen = 0;
};

// Lets the handler, a lambda without captures, reach the state of the running test. It must be set
// before message 1 is dispatched.
NestedLoops* nested = nullptr;

// The condition given to runModalLoop: the loop ends once the bool behind the pointer is true.
bool flagSet(void* flag) { return *static_cast<bool*>(flag); }

TEST_F(MessageQueueTest, ModalLoopsNestAndPassAQuitOnToTheLoopOutside) {
  NestedLoops state;
  nested = &state;
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  // Message 1 opens a modal loop, and message 2 another inside it; message
  // 3 ends the inner loop and asks to quit, which ends the other one too.
  answer(kPrivate, [](WindowSystemTest&, Window* window, uint32_t, uintptr_t first, intptr_t) -> intptr_t {
    if (first == 1) {
      // Posted before the loop is entered, because runModalLoop does not return until the loop
      // ends, and it is this loop that has to dispatch message 2.
      EXPECT_TRUE(postMessage(window, kPrivate, 2, 0));
      runModalLoop(flagSet, &nested->outerModalDone);
      nested->outerModalReturned = true;
    } else if (first == 2) {
      EXPECT_TRUE(postMessage(window, kPrivate, 3, 0));
      runModalLoop(flagSet, &nested->innerModalDone);
    } else if (first == 3) {
      nested->depthSeen = modalLoopDepth();
      // Ends the inner loop by its own flag, while the quit posted next is left for the loops
      // outside it.
      nested->innerModalDone = true;
      postQuitMessage(9);
    }
    return 0;
  });
  ASSERT_TRUE(postMessage(window, kPrivate, 1, 0));
  WindowMessage message;
  while (getMessage(&message)) dispatchMessage(message);
  EXPECT_EQ(state.depthSeen, 2);
  // The outer loop returned although its flag is still false, so the quit ended it. The getMessage
  // loop above stopped as well, which shows that the quit was passed on to it.
  EXPECT_TRUE(state.outerModalReturned);
  EXPECT_FALSE(state.outerModalDone);
  EXPECT_EQ(quitCode(), 9);
  EXPECT_EQ(modalLoopDepth(), 0);
  nested = nullptr;
}

TEST_F(MessageQueueTest, SendCallsTheProcedureAtOnceAndAnswersZeroForAGoneWindow) {
  Window* window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  take();
  answer(kPrivate, [](WindowSystemTest&, Window*, uint32_t, uintptr_t first, intptr_t) -> intptr_t {
    return static_cast<intptr_t>(first * 2);
  });
  // The handler doubles its first parameter, and the 42 comes back directly, without any message
  // being pumped.
  EXPECT_EQ(sendMessage(window, kPrivate, 21, 0), 42);
  EXPECT_EQ(take(kPrivate).size(), 1u);
  destroyWindow(window);
  EXPECT_EQ(sendMessage(window, kPrivate, 21, 0), 0);
  EXPECT_TRUE(take(kPrivate).empty());
}

// The frame clock's pattern: a periodic timer that posts a tick only while
// none is waiting.
struct TickSource {
  Window* window = nullptr;
  // True from the post of a tick until someone handles it and sets it back.
  std::atomic<bool> tickPosted{false};
  // Counts every call of the timer, including those that post nothing.
  std::atomic<int32_t> callbacks{0};
};

void postTickOnce(uint32_t, void* user) {
  auto* source = static_cast<TickSource*>(user);
  ++source->callbacks;
  // exchange reads and sets the flag in one step, so two callbacks cannot both find it clear and
  // post.
  if (source->tickPosted.exchange(true)) return;
  // If the post fails, no tick is waiting; leaving the flag set would block all later ticks.
  if (!postMessage(source->window, kPrivate, 1, 0)) source->tickPosted = false;
}

int32_t countQueued(uint32_t number) {
  // Takes every ready message, counting those of one number.
  int32_t count = 0;
  WindowMessage message;
  // Messages are removed but not dispatched, so no handler runs for them.
  while (peekMessage(&message, PeekMode::kRemove)) {
    if (message.message == number) ++count;
  }
  return count;
}

TEST_F(MessageQueueTest, OnePendingTickUnderTheVirtualClock) {
  TickSource source;
  source.window = makeWindow();
  ASSERT_TRUE(pumpPendingMessages());
  uint32_t timer = startPeriodicTimer(2, 1, postTickOnce, &source);
  ASSERT_NE(timer, 0u);
  // Time passes while nothing is dispatched: many periods, one tick waiting.
  std::vector<BackendEvent> none;
  backend().waitEvents(none, 50);
  // A period of 2 ms gives 25 calls in 50 ms. The first one posts, and the other 24 find the flag
  // set.
  EXPECT_EQ(source.callbacks.load(), 25);
  EXPECT_EQ(countQueued(kPrivate), 1);
  // countQueued took the tick without dispatching it, so the flag is cleared by hand.
  source.tickPosted = false;

  // Dispatched as time passes, every period gives a tick.
  static TickSource* ticks = nullptr;
  // The static pointer gives the captureless handler access to source.
  ticks = &source;
  answer(kPrivate, [](WindowSystemTest&, Window*, uint32_t, uintptr_t, intptr_t) -> intptr_t {
    ticks->tickPosted = false;
    return 0;
  });
  take();
  // 20 ms hold ten periods, and since the handler clears the flag after each tick, each period can
  // post again.
  backend().advanceTime(20);
  EXPECT_EQ(take(kPrivate).size(), 10u);
  // Must come before source goes out of scope, as the callback holds its address.
  killPeriodicTimer(timer);
  backend().advanceTime(20);
  EXPECT_TRUE(take(kPrivate).empty());
  ticks = nullptr;
}

}  // namespace
