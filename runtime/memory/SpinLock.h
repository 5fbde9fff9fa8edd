// The spin locks of the allocator's size classes: one word, 0 free, 1 held.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

using SpinLockWord = std::atomic<uint32_t>;

// Swaps the word from 0 to 1; while it was not 0, gives up the rest of the
// time slice and tries again. The lock is held only for a few pointer
// updates (or one page fetch), so yielding beats sleeping.
inline void acquireSpinLock(SpinLockWord& word) {
  uint32_t expected = 0;
  while (!word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed)) {
    expected = 0;
    std::this_thread::yield();
  }
}

inline void releaseSpinLock(SpinLockWord& word) { word.exchange(0, std::memory_order_release); }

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
