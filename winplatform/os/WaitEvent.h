// An auto-reset wait event: one signal releases exactly one wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The results of WaitEvent::wait, the values the system's wait returns.
inline constexpr uint32_t kWaitSignalled = 0;
inline constexpr uint32_t kWaitTimedOut = 0x102;
inline constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

// A time-out that never ends.
inline constexpr uint32_t kWaitForever = 0xFFFFFFFF;

// Created not signalled. A signal with no thread waiting stays pending until
// the next wait takes it; signals do not add up, so two signals before a
// wait release one wait only. Closing wakes every waiter with kWaitFailed
// and makes later signals do nothing and later waits fail at once.
class WaitEvent {
 public:
  WaitEvent() = default;
  ~WaitEvent() { close(); }
  WaitEvent(const WaitEvent&) = delete;
  WaitEvent& operator=(const WaitEvent&) = delete;

  void close();
  void signal();

  // Waits until the event is signalled (and resets it: the wait takes the
  // signal) or timeoutMs milliseconds have passed. kWaitForever waits
  // without a time-out; 0 only tests the event.
  [[nodiscard]] uint32_t wait(uint32_t timeoutMs);

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_signalled = false;
  bool m_closed = false;
};
