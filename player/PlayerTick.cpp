// Player: the tick of the frame clock, in its order: the gates, the
// services between frames, the frames due and what follows them, and the
// later revision's end-of-tick flush.
#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/MovieInstanceList.h"
#include "player/Player.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/Revision.h"
#include "runtime/values/FpuControlGuard.h"
#include "winplatform/os/Clock.h"

namespace {

// The millisecond clock with its top bit cleared, as every frame time is.
int64_t maskedClockMs() { return multimediaTimeMs() & 0x7FFFFFFFu; }

// In the later revision counted objects that lost their last reference
// wait on the collector's zero-count list; every tick frees them as it
// ends, whichever way it returns.
class EndOfTickFlush {
 public:
  explicit EndOfTickFlush(Collector& collector) : m_collector(collector) {}
  ~EndOfTickFlush() {
    if (isLaterRevision()) (void)m_collector.flushZeroCountList();
  }
  EndOfTickFlush(const EndOfTickFlush&) = delete;
  EndOfTickFlush& operator=(const EndOfTickFlush&) = delete;

 private:
  Collector& m_collector;
};

// One step of collection work per tick: torture mode makes the tick's
// start, where no script runs, a full collection like every safe point.
void collectorStep(Collector& collector) {
  if (collector.tortureMode() == TortureMode::kOn) {
    collector.safePoint();
    return;
  }
  (void)collector.step(Collector::kDefaultStepWords);
}

}  // namespace

bool Player::frameDue(int64_t now) const {
  // The frame time lies at most one interval ahead of the clock; further
  // ahead the masked clock has wrapped, and waiting for it would stop the
  // movie for weeks.
  return now >= m_nextFrameTime || m_nextFrameTime - now > frameInterval();
}

void Player::tick() {
  // A tick that comes while script runs (a question the script's host
  // call asks in a loop of its own) must leave everything as the run sees
  // it: no collection, no frame, no flush of objects the run still holds.
  if (interpreterDepth() > 0 || askingHost()) return;
  if (isLaterRevision() && m_fatalError) {
    if (!m_fatalErrorHandled) runFatalErrorStep();
    return;
  }
  EndOfTickFlush flush(collector());
  collectorStep(collector());
  if (checkAbort()) return;
  if (m_paused) return;
  if (m_securityFollowUp.exchange(false)) (void)securityQuestion(0, nullptr, 0);
  FpuControlGuard fpu(isLaterRevision() ? FpuInstall::kNone : FpuInstall::kEngineControl);
  if (askingHost() || !started() || interpreterDepth() > 0) return;

  const int64_t now = maskedClockMs();
  const bool redraw = m_tickServices->pollMediaAndNetwork(*this);
  if (redraw && !frameDue(now)) requestRedraw();
  m_tickServices->pollLocalChannelsAndTransfers(*this);

  const StreamSync sync = syncStreamSound(now);
  if (sync.timeline != nullptr && sync.frames <= 0) {
    // The timeline waits for its sound.
    runActionsIfVersion6();
    return;
  }
  if (sync.timeline == nullptr && !frameDue(now)) {
    m_tickServices->serviceTimersBetweenFrames(*this);
    deliverSoundCompletions();
    runActionsIfVersion6();
    return;
  }

  runActionsIfVersion6();
  m_nextFrameTime = now + frameInterval();
  for (int32_t frame = 0; frame < sync.frames; ++frame) {
    // A step that finds no memory for its walk leaves the timelines where
    // they are; the rest of the frame still runs.
    (void)stepTimelines(sync.timeline);
    finishClockFrame();
  }

  m_tickServices->serviceSharedDataAndRemoteCalls(*this);
  runUrlRequests(false);
  m_tickServices->startPendingPolicyLoads(*this);
  flushBoundEditableTexts();
  m_tickServices->endPendingPrintJob(*this);
  if (dragStartPending()) {
    updateDrag(mousePoint());
    clearDragStartPending();
  }
  // Rollovers follow the clips that moved under a pointer that stayed;
  // until the first mouse event there is no pointer state to refresh.
  if (mouseButtons() >= 0) (void)dispatchMouse(mousePoint(), mouseButtons(), false);
  requestRedraw();
  if (m_autoQuality) adaptQuality(now);
}

void Player::finishClockFrame() {
  StageView* view = stage();
  const bool hasTimelines = view != nullptr && view->hasDisplayList();
  if (m_refreshClipObjects) {
    m_refreshClipObjects = false;
    if (hasTimelines) {
      MovieInstanceList::Node* cursor = view->displayList().timelines().head();
      while (MovieInstance* timeline = MovieInstanceList::step(&cursor)) {
        if (ClipScriptObject* face = timeline->scriptObject()) face->refreshEventHandlerMask();
      }
    }
  }
  m_tickServices->serviceTimersOnFrame(*this);
  deliverSoundCompletions();
  // What the frame queued late runs before what it queued in order.
  if (hasTimelines) {
    ActionQueue* late = view->actionQueue(StageQueue::kLate);
    ActionQueue* normal = view->actionQueue(StageQueue::kNormal);
    if (late != nullptr && normal != nullptr) normal->prepend(*late);
  }
  runQueuedActions();
}

void Player::adaptQuality(int64_t tickStart) {
  // A switch waits for enough frames to judge by, and for the layout the
  // last switch made to have been seen a while.
  constexpr int32_t kLeastFramesCounted = 5;
  constexpr int32_t kLeastTicksBetweenSwitches = 11;
  constexpr int32_t kLowQuality = 0;
  constexpr int32_t kMediumQuality = 1;
  constexpr int32_t kHighQuality = 2;
  const int64_t elapsed = maskedClockMs() - tickStart;
  m_qualityMeter.countFrame(static_cast<int32_t>(elapsed < INT32_MAX ? elapsed : INT32_MAX), frameInterval());
  if (m_qualityMeter.frames() >= kLeastFramesCounted && m_ticksSinceQualitySwitch >= kLeastTicksBetweenSwitches) {
    int32_t quality = m_quality;
    if (m_quality == kHighQuality && m_qualityMeter.mostlyLate()) {
      quality = kLowQuality;
    } else if ((m_quality == kLowQuality || m_quality == kMediumQuality) && m_qualityMeter.mostlyEarly()) {
      quality = kHighQuality;
    }
    if (quality != m_quality) {
      m_quality = quality;
      m_ticksSinceQualitySwitch = 0;
      updateLayout(LayoutRedraw::kNow);
    }
  }
  if (m_ticksSinceQualitySwitch < INT32_MAX) ++m_ticksSinceQualitySwitch;
}

// What a newly set fatal error does once: the frame clock and every sound
// of the player stop, so that nothing of the broken movie runs on; what
// the stage shows stays.
void Player::runFatalErrorStep() {
  m_fatalErrorHandled = true;
  stopPlayback();
}
