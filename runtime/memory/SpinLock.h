// The spin locks of the allocator's size classes: one word, 0 free, 1 held.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using SpinLockWord = std::atomic<uint32_t>;

// A holder keeps the lock for a few pointer updates (tens of nanoseconds), or
// for one page fetch. A waiter therefore reads the word this many times,
// pausing between reads, before it concludes that the holder has been
// descheduled and gives up its time slice: about 2 microseconds of pauses,
// far above a normal hold and far below a time slice. Yielding at once on
// every miss turned each contended handoff into a system call.
inline constexpr uint32_t kSpinLockSpinsBeforeYield = 1024;
// The longest pause between two reads of a contended word, in pauses.
inline constexpr uint32_t kSpinLockLongestBackoff = 64;

// Lets a sibling hyperthread run while this one waits on a cache line.
inline void pauseWhileSpinning() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// Whether a waiter spins before it yields. kYieldAtOnce is the plain
// compare-and-yield loop; tests use it to show that both forms exclude.
enum class SpinLockWait : uint8_t {
  kSpinThenYield,
  kYieldAtOnce,
};

// The contended path: reads the word (without writing, so the line stays
// shared while the holder runs) until it shows 0, then tries to swap again.
// After kSpinLockSpinsBeforeYield reads it yields between tries.
[[gnu::noinline]] inline void acquireSpinLockContended(SpinLockWord& word, SpinLockWait wait) {
  uint32_t spins = wait == SpinLockWait::kSpinThenYield ? 0 : kSpinLockSpinsBeforeYield;
  uint32_t backoff = 1;
  for (;;) {
    if (word.load(std::memory_order_relaxed) == 0) {
      uint32_t expected = 0;
      if (word.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
    }
    if (spins < kSpinLockSpinsBeforeYield) {
      // Waiters that read the word less often leave its line to the holder,
      // which writes beside it; the pause doubles up to a bound.
      for (uint32_t i = 0; i < backoff; ++i) pauseWhileSpinning();
      spins += backoff;
      if (backoff < kSpinLockLongestBackoff) backoff *= 2;
    } else {
      std::this_thread::yield();
    }
  }
}

// Swaps the word from 0 to 1; while it was not 0, waits and tries again.
inline void acquireSpinLock(SpinLockWord& word, SpinLockWait wait = SpinLockWait::kSpinThenYield) {
  uint32_t expected = 0;
  if (word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) [[likely]] {
    return;
  }
  acquireSpinLockContended(word, wait);
}

// A plain release store: only the holder writes the word while it is 1, so
// no read-modify-write is needed to give it back.
inline void releaseSpinLock(SpinLockWord& word) { word.store(0, std::memory_order_release); }

// Holds a spin lock for the life of a scope.
class SpinLockGuard {
 public:
  explicit SpinLockGuard(SpinLockWord& word) : m_word(word) { acquireSpinLock(m_word); }
  ~SpinLockGuard() { releaseSpinLock(m_word); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

 private:
  SpinLockWord& m_word;
};
