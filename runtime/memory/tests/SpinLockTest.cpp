// Tests of the size classes' spin lock: both ways of waiting exclude.
#include "runtime/memory/SpinLock.h"

#include <cstdint>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Threads add to a plain counter under the lock, reading and writing it in
// two steps so that any overlap loses an addition.
TEST(SpinLockTest, EveryWaitExcludesTheOtherThreads) {
  constexpr int kThreads = 4;
  constexpr int kAdditions = 200000;
  for (SpinLockWait wait : {SpinLockWait::kSpinThenYield, SpinLockWait::kYieldAtOnce}) {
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
    EXPECT_EQ(counter, uint64_t{kThreads} * kAdditions);
    EXPECT_EQ(word.load(), 0u);
  }
}

}  // namespace
