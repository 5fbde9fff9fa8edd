// The spin locks of the allocator's size classes: one word that waiters spin
// on and, when the holder is slow, sleep on.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

using SpinLockWord = std::atomic<uint32_t>;

// The word's values: 0 free, 1 held, 2 held while a waiter may be asleep
// on it.
inline constexpr uint32_t kSpinLockFree = 0;
inline constexpr uint32_t kSpinLockHeld = 1;
inline constexpr uint32_t kSpinLockHeldWithSleepers = 2;

// A holder keeps the lock for a few pointer updates (tens of nanoseconds), or
// for one page fetch. A waiter therefore reads the word this many times,
// pausing between reads, before it concludes that the holder has been
// descheduled and goes to sleep on the word until the holder wakes it.
// Yielding at once on every miss turned each contended handoff into a
// system call; a sleeping waiter, unlike one that yields again and again,
// leaves the processors to the descheduled holder and to other work.
inline constexpr uint32_t kSpinLockSpinsBeforeSleep = 1024;
// The longest pause between two reads of a contended word, in pauses.
inline constexpr uint32_t kSpinLockLongestBackoff = 64;
// The longest sleep of one wait, in nanoseconds. A release that sees the
// word at 1 gives it back with a plain store and wakes nobody; a waiter that
// marked the word in the moment between that look and the store sleeps
// until this timeout, then looks again. Rare, and bounded.
inline constexpr long kSpinLockLongestSleepNanoseconds = 1000000;

// Lets a sibling hyperthread run while this one waits on a cache line.
inline void pauseWhileSpinning() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#endif
}

// How a waiter waits. kSpinThenSleep spins, then sleeps on the word;
// kSleepAtOnce sleeps at its first miss and kYieldAtOnce is the plain
// compare-and-yield loop; tests use them to show that every form excludes
// and that sleepers are woken.
enum class SpinLockWait : uint8_t {
  kSpinThenSleep,
  kSleepAtOnce,
  kYieldAtOnce,
};

// Whether a sleep on the word ends after the longest sleep or only when a
// release wakes it. Waiters of the lock always bound their sleep; a test
// sleeps until woken to show that a release wakes a sleeper.
enum class SpinLockSleep : uint8_t {
  kBounded,
  kUntilWoken,
};

// Sleeps while the word holds expected; returns at once when it holds
// anything else.
void sleepOnSpinLock(SpinLockWord& word, uint32_t expected, SpinLockSleep limit = SpinLockSleep::kBounded);
// Wakes one thread asleep on the word.
void wakeSpinLockSleeper(SpinLockWord& word);

// The contended path: reads the word (without writing, so the line stays
// shared while the holder runs) until it shows 0, then tries to swap again.
// After kSpinLockSpinsBeforeSleep reads it marks the word as having a
// sleeper and sleeps until a release wakes it; having once slept, it takes
// the lock with the mark set, as other sleepers may remain.
[[gnu::noinline]] inline void acquireSpinLockContended(SpinLockWord& word, SpinLockWait wait) {
  if (wait == SpinLockWait::kYieldAtOnce) {
    for (;;) {
      uint32_t expected = kSpinLockFree;
      if (word.compare_exchange_weak(expected, kSpinLockHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
        return;
      }
      std::this_thread::yield();
    }
  }
  uint32_t spins = wait == SpinLockWait::kSpinThenSleep ? 0 : kSpinLockSpinsBeforeSleep;
  uint32_t backoff = 1;
  while (spins < kSpinLockSpinsBeforeSleep) {
    if (word.load(std::memory_order_relaxed) == kSpinLockFree) {
      uint32_t expected = kSpinLockFree;
      if (word.compare_exchange_weak(expected, kSpinLockHeld, std::memory_order_acquire, std::memory_order_relaxed)) {
        return;
      }
    }
    // Waiters that read the word less often leave its line to the holder,
    // which writes beside it; the pause doubles up to a bound.
    for (uint32_t i = 0; i < backoff; ++i) pauseWhileSpinning();
    spins += backoff;
    if (backoff < kSpinLockLongestBackoff) backoff *= 2;
  }
  while (word.exchange(kSpinLockHeldWithSleepers, std::memory_order_acquire) != kSpinLockFree) {
    sleepOnSpinLock(word, kSpinLockHeldWithSleepers);
  }
}

// Swaps the word from 0 to 1; while it was not 0, waits and tries again.
inline void acquireSpinLock(SpinLockWord& word, SpinLockWait wait = SpinLockWait::kSpinThenSleep) {
  uint32_t expected = kSpinLockFree;
  if (word.compare_exchange_strong(expected, kSpinLockHeld, std::memory_order_acquire, std::memory_order_relaxed))
      [[likely]] {
    return;
  }
  acquireSpinLockContended(word, wait);
}

// Gives the word back and wakes a sleeper when one may be waiting.
[[gnu::noinline]] inline void releaseSpinLockWithSleepers(SpinLockWord& word) {
  word.store(kSpinLockFree, std::memory_order_release);
  wakeSpinLockSleeper(word);
}

// While no waiter sleeps, a plain release store: the uncontended path takes
// one locked instruction per lock, not two. A waiter that marks the word
// between the look and the store is the rare lost wake-up that the sleep's
// timeout bounds. A marked word is given back with a wake: waiters only ever
// set it to 2 again, so none of them is lost there.
inline void releaseSpinLock(SpinLockWord& word) {
  if (word.load(std::memory_order_relaxed) != kSpinLockHeld) [[unlikely]] {
    releaseSpinLockWithSleepers(word);
    return;
  }
  word.store(kSpinLockFree, std::memory_order_release);
}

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
