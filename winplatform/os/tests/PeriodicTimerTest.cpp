// Tests of periodic timers on the virtual clock and on the real clock.
#include "winplatform/os/PeriodicTimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "winplatform/os/Clock.h"
#include "winplatform/os/HeadlessBackend.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

struct Calls {
  std::atomic<int32_t> count{0};
  std::atomic<uint32_t> lastId{0};
  std::mutex lock;
  std::vector<uint32_t> times;  // multimedia time of each call
};

void record(uint32_t id, void* user) {
  auto* calls = static_cast<Calls*>(user);
  std::lock_guard<std::mutex> hold(calls->lock);
  calls->times.push_back(multimediaTimeMs());
  calls->lastId = id;
  ++calls->count;
}

TEST(PeriodicTimerTest, VirtualTimersFireOnTheirPeriodsAsTimePasses) {
  HeadlessBackend backend(HeadlessPacing::kVirtual);
  Calls fast;
  Calls slow;
  uint32_t start = multimediaTimeMs();
  uint32_t fastId = startPeriodicTimer(10, 5, record, &fast);
  uint32_t slowId = startPeriodicTimer(25, 12, record, &slow);
  ASSERT_NE(fastId, 0u);
  ASSERT_NE(slowId, 0u);
  EXPECT_NE(fastId, slowId);
  backend.advanceTime(9);
  EXPECT_EQ(fast.count.load(), 0);
  backend.advanceTime(91);
  EXPECT_EQ(fast.count.load(), 10);
  EXPECT_EQ(slow.count.load(), 4);
  EXPECT_EQ(fast.lastId.load(), fastId);
  // Each call happens at its own moment of virtual time.
  EXPECT_EQ(fast.times.front() - start, 10u);
  EXPECT_EQ(fast.times.back() - start, 100u);
  EXPECT_EQ(slow.times[1] - start, 50u);
  killPeriodicTimer(fastId);
  backend.advanceTime(100);
  EXPECT_EQ(fast.count.load(), 10);
  EXPECT_EQ(slow.count.load(), 8);
  killPeriodicTimer(slowId);
}

TEST(PeriodicTimerTest, CreationFailsWhenForcedOrWhenThePeriodIsOutOfRange) {
  HeadlessBackend backend(HeadlessPacing::kVirtual);
  Calls calls;
  backend.failPeriodicTimers(true);
  EXPECT_EQ(startPeriodicTimer(10, 5, record, &calls), 0u);
  backend.failPeriodicTimers(false);
  EXPECT_EQ(startPeriodicTimer(0, 0, record, &calls), 0u);
  EXPECT_EQ(startPeriodicTimer(kPeriodicTimerMaximumPeriod + 1, 0, record, &calls), 0u);
  EXPECT_EQ(startPeriodicTimer(10, 5, nullptr, &calls), 0u);
  uint32_t id = startPeriodicTimer(periodicTimerMinimumPeriod(), 0, record, &calls);
  EXPECT_NE(id, 0u);
  killPeriodicTimer(id);
  killPeriodicTimer(id);  // a second kill is harmless
}

TEST(PeriodicTimerTest, RealTimersCallBackOnTheirOwnThreadUntilKilled) {
  HeadlessBackend backend(HeadlessPacing::kRealTime);
  struct ThreadCalls {
    std::atomic<int32_t> count{0};
    std::atomic<bool> otherThread{true};
    std::thread::id uiThread = std::this_thread::get_id();
  } calls;
  uint32_t id = startPeriodicTimer(
      5, 2,
      [](uint32_t, void* user) {
        auto* calls = static_cast<ThreadCalls*>(user);
        if (std::this_thread::get_id() == calls->uiThread) calls->otherThread = false;
        ++calls->count;
      },
      &calls);
  ASSERT_NE(id, 0u);
  auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while (calls.count.load() < 5 && SteadyClock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  killPeriodicTimer(id);
  int32_t afterKill = calls.count.load();
  EXPECT_GE(afterKill, 5);
  EXPECT_TRUE(calls.otherThread.load());
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(calls.count.load(), afterKill);
}

TEST(PeriodicTimerTest, ARealTimerGoesOnAfterACallbackThatOverranItsPeriods) {
  HeadlessBackend backend(HeadlessPacing::kRealTime);
  struct SlowCalls {
    std::atomic<int32_t> count{0};
    std::mutex lock;
    std::vector<SteadyClock::time_point> starts;
  } calls;
  constexpr int32_t kPeriodMs = 5;
  uint32_t id = startPeriodicTimer(
      kPeriodMs, 1,
      [](uint32_t, void* user) {
        auto* calls = static_cast<SlowCalls*>(user);
        {
          std::lock_guard<std::mutex> hold(calls->lock);
          calls->starts.push_back(SteadyClock::now());
        }
        // The first call overruns eight periods.
        if (calls->count++ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(8 * kPeriodMs));
      },
      &calls);
  ASSERT_NE(id, 0u);
  auto deadline = SteadyClock::now() + std::chrono::seconds(5);
  while (calls.count.load() < 4 && SteadyClock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  killPeriodicTimer(id);
  std::lock_guard<std::mutex> hold(calls.lock);
  ASSERT_GE(calls.starts.size(), 4u);
}

// The step the timer thread takes after each callback: on time it moves one
// period on; late, it skips to the first period still ahead instead of
// making up the missed ones back to back.
TEST(PeriodicTimerTest, ALateCallbackSkipsToTheFirstPeriodStillAhead) {
  struct Case {
    int64_t deadline, now, period, next;
  };
  const Case cases[] = {
      {100, 101, 10, 110},  // returned early in its period
      {100, 109, 10, 110},  // returned just before the next period
      {100, 110, 10, 120},  // exactly at the next period: that one is missed
      {100, 141, 10, 150},  // four periods late
      {100, 100, 10, 110},
      {0, 8'000'000'000, 5'000'000, 8'005'000'000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nextPeriodicDeadline(c.deadline, c.now, c.period), c.next) << c.deadline << " " << c.now;
  }
}

}  // namespace
