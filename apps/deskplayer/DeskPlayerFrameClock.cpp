// DeskPlayerApp: the host side of the frame clock: a periodic timer whose
// thread posts one tick at a time to the view window, window timer 1 when
// no periodic timer can be had, and the caret timer beside it.
#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerWindowIds.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/PeriodicTimer.h"

bool DeskPlayerApp::startFrameTimer(int32_t periodMs, int32_t slowPeriodMs) {
  // Ticks go to the view window: without one no clock runs, and no timer
  // is left behind that nothing would stop.
  if (m_viewWindow == nullptr) return false;
  if (m_mmTimer != 0) stopFrameTimer();
  const uint32_t period = periodMs > 0 ? static_cast<uint32_t>(periodMs) : 1u;
  const uint32_t slowPeriod = slowPeriodMs > 0 ? static_cast<uint32_t>(slowPeriodMs) : 1u;
  const bool caretTimerSet = setWindowTimer(m_viewWindow, kCaretWindowTimerId, slowPeriod);
  m_mmTimer = 0;
  m_tickWindow.store(m_viewWindow);
  m_mmTimer = startPeriodicTimer(period, period / 2, &DeskPlayerApp::frameTimerCallback, this);
  if (m_mmTimer != 0) return caretTimerSet;
  m_tickWindow.store(nullptr);
  return setWindowTimer(m_viewWindow, kFrameWindowTimerId, period);
}

void DeskPlayerApp::stopFrameTimer() {
  (void)killWindowTimer(m_viewWindow, kCaretWindowTimerId);
  if (m_mmTimer != 0) {
    killPeriodicTimer(m_mmTimer);
    m_mmTimer = 0;
    m_tickWindow.store(nullptr);
  } else {
    (void)killWindowTimer(m_viewWindow, kFrameWindowTimerId);
  }
}

// The timer's thread only posts: the tick itself runs on the window's
// thread when the message arrives. While a tick waits no other is posted,
// so a slow frame never piles ticks up behind it.
void DeskPlayerApp::frameTimerCallback(uint32_t, void* user) {
  DeskPlayerApp* app = static_cast<DeskPlayerApp*>(user);
  if (app->m_tickPosted.exchange(true)) return;
  // A window that went away takes no tick; the next period tries again
  // rather than waiting for a tick that will never run.
  if (!postMessage(app->m_tickWindow.load(), kMsgFrameTick, kFrameWindowTimerId, 0)) app->m_tickPosted.store(false);
}
