// Tests of the size classes' spin lock: every way of waiting excludes, and
// a release wakes a waiter asleep on the word.
#include "runtime/memory/SpinLock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Threads add to a plain counter under the lock, reading and writing it in
// two steps so that any overlap loses an addition. Sleeping at the first
// miss sends most waiters through the kernel, so the marked word and the
// releases that wake are exercised as much as the spinning.
TEST(SpinLockTest, EveryWaitExcludesTheOtherThreads) {
  constexpr int kThreads = 4;
  constexpr int kAdditions = 200000;
  for (SpinLockWait wait : {SpinLockWait::kSpinThenSleep, SpinLockWait::kSleepAtOnce, SpinLockWait::kYieldAtOnce}) {
    SpinLockWord word{0};
    volatile uint64_t counter = 0;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread) {
      threads.emplace_back([&] {
        for (int i = 0; i < kAdditions; ++i) {
          acquireSpinLock(word, wait);
          uint64_t value = counter;
          counter = value + 1;
          releaseSpinLock(word);
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter, uint64_t{kThreads} * kAdditions) << static_cast<int>(wait);
    EXPECT_EQ(word.load(), kSpinLockFree) << static_cast<int>(wait);
  }
}

// A waiter that marked the word and fell asleep without a time limit comes
// back only if the release wakes it. Were the release to give back a marked
// word with the plain store of the unmarked case, the waiter would sleep on;
// the bound below is only how long the test waits before calling that lost.
TEST(SpinLockTest, AReleaseWakesAWaiterAsleepOnTheWord) {
  SpinLockWord word{0};
  acquireSpinLock(word);
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    while (word.exchange(kSpinLockHeldWithSleepers, std::memory_order_acquire) != kSpinLockFree) {
      sleepOnSpinLock(word, kSpinLockHeldWithSleepers, SpinLockSleep::kUntilWoken);
    }
    acquired.store(true);
    releaseSpinLock(word);
  });
  while (word.load() != kSpinLockHeldWithSleepers) std::this_thread::yield();
  // Time for the waiter to get from its mark into the kernel: a release that
  // came before would find the word changed and pass even without a wake.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired.load());
  releaseSpinLock(word);
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!acquired.load() && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(acquired.load()) << "the release left its waiter asleep";
  while (!acquired.load()) wakeSpinLockSleeper(word);
  waiter.join();
  EXPECT_EQ(word.load(), kSpinLockFree);
}

}  // namespace
