// An auto-reset wait event: one signal releases exactly one wait.
#include "winplatform/os/WaitEvent.h"

#include <chrono>

void WaitEvent::close() {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (m_closed) {
    return;
  }
  m_closed = true;
  m_signalled = false;
  m_changed.notify_all();
}

void WaitEvent::signal() {
  std::lock_guard<std::mutex> hold(m_mutex);
  if (m_closed) {
    return;
  }
  m_signalled = true;
  // One waiter is enough: it takes the signal, so waking more would only
  // send the others back to sleep.
  m_changed.notify_one();
}

uint32_t WaitEvent::wait(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> hold(m_mutex);
  auto ready = [this] { return m_signalled || m_closed; };
  if (timeoutMs == kWaitForever) {
    m_changed.wait(hold, ready);
  } else if (!m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs), ready)) {
    return kWaitTimedOut;
  }
  if (m_closed) {
    return kWaitFailed;
  }
  m_signalled = false;
  return kWaitSignalled;
}
