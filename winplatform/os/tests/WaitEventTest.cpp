// Tests of the auto-reset wait event and of sleeping.
#include "winplatform/os/WaitEvent.h"

#include "winplatform/os/Sleep.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops fractions of a millisecond, so a result of 55 means at least 55 full milliseconds
// passed.
int64_t millisecondsSince(Clock::time_point begin) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
}

TEST(WaitEventTest, StartsNotSignalledAndTimesOut) {
  WaitEvent event;
  EXPECT_EQ(event.wait(0), kWaitTimedOut);
  auto begin = Clock::now();
  EXPECT_EQ(event.wait(60), kWaitTimedOut);
  // Five milliseconds of slack below the 60 asked for allow for a slightly early wake-up.
  EXPECT_GE(millisecondsSince(begin), 55);
}

TEST(WaitEventTest, WaitTakesThePendingSignal) {
  struct Case {
    const char* name;
    int signals;
  };
  const Case cases[] = {
      {"one signal", 1},
      // Signals do not add up: the second finds the event already set.
      {"two signals", 2},
  };
  for (const Case& c : cases) {
    WaitEvent event;
    for (int i = 0; i < c.signals; ++i) {
      event.signal();
    }
    EXPECT_EQ(event.wait(0), kWaitSignalled) << c.name;
    EXPECT_EQ(event.wait(0), kWaitTimedOut) << c.name;
  }
}

TEST(WaitEventTest, SignalReleasesABlockedWait) {
  WaitEvent event;
  uint32_t result = kWaitFailed;
  std::thread waiter([&] { result = event.wait(kWaitForever); });
  // This gives the waiter time to block, but the result does not depend on it: a signal that comes
  // first stays pending and the wait then takes it.
  sleepMs(20);
  event.signal();
  waiter.join();
  EXPECT_EQ(result, kWaitSignalled);
  // The released waiter used up the signal, so none is left.
  EXPECT_EQ(event.wait(0), kWaitTimedOut);
}

TEST(WaitEventTest, OneSignalReleasesExactlyOneOfTwoWaiters) {
  WaitEvent event;
  uint32_t results[2] = {kWaitFailed, kWaitFailed};
  // The limit lets the thread that gets no signal return, so both joins finish. Each thread writes
  // only its own slot, read after the joins.
  std::thread first([&] { results[0] = event.wait(1500); });
  std::thread second([&] { results[1] = event.wait(1500); });
  sleepMs(50);
  event.signal();
  first.join();
  second.join();
  int released = 0;
  int timedOut = 0;
  for (uint32_t result : results) {
    released += result == kWaitSignalled ? 1 : 0;
    timedOut += result == kWaitTimedOut ? 1 : 0;
  }
  EXPECT_EQ(released, 1);
  EXPECT_EQ(timedOut, 1);
}

TEST(WaitEventTest, CloseFailsBlockedAndLaterWaits) {
  WaitEvent event;
  // Starts as the opposite of the expected result, so the check passes only if the wait itself
  // stored kWaitFailed.
  uint32_t result = kWaitSignalled;
  std::thread waiter([&] { result = event.wait(kWaitForever); });
  sleepMs(20);
  event.close();
  waiter.join();
  EXPECT_EQ(result, kWaitFailed);

  // Closing is final: a later signal does not revive the event, and a second close changes
  // nothing.
  event.signal();
  EXPECT_EQ(event.wait(0), kWaitFailed);
  event.close();
  EXPECT_EQ(event.wait(1000), kWaitFailed);
}

TEST(SleepTest, SleepsAtLeastTheTimeAsked) {
  for (uint32_t ms : {0u, 1u, 30u}) {
    auto begin = Clock::now();
    sleepMs(ms);
    EXPECT_GE(millisecondsSince(begin), static_cast<int64_t>(ms)) << ms;
  }
}

}  // namespace
