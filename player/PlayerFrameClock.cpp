// Player: the frame clock (the host's frame timer, its start at playback
// and its stop), the abort step and the questions the tick asks first.
#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/MovieInstanceList.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/interpreter/InterpreterState.h"
#include "sound/AudioMixer.h"
#include "sound/SoundStreamState.h"
#include "winplatform/os/Clock.h"

namespace {

// The idle timer's period beside the frame timer (ms).
constexpr int32_t kIdleTimerMs = 400;
// The frame timer ticks ten times a frame, so that a frame starts at most
// a tenth of its interval late.
constexpr int32_t kTicksPerFrame = 10;

}  // namespace

int32_t Player::frameInterval() const {
  const MovieInstance* root = rootMovie();
  const int32_t interval = root != nullptr ? root->frameIntervalMs() : 0;
  return interval > 0 ? interval : 1;
}

bool Player::startFrameTimer() {
  if (!started()) return false;
  m_nextFrameTime = 0;
  int32_t period = frameInterval() / kTicksPerFrame;
  if (period < 1) period = 1;
  return startTimer(period, kIdleTimerMs);
}

void Player::startPlaybackClock() {
  if (m_timerRunning) return;
  if (!startFrameTimer()) return;
  m_timerRunning = true;
  m_nextFrameTime = static_cast<int32_t>(multimediaTimeMs() & 0x7FFFFFFFu);
}

// The loader's hook when the root movie starts: the host learns the frame
// size, and the clock starts.
void Player::startFrameClock(MovieInstance& root) {
  rootFrameSize(root.frameWidthInPixels(), root.frameHeightInPixels());
  startPlaybackClock();
}

void Player::stopPlayback() {
  if (!m_timerRunning) return;
  stopTimer();
  m_timerRunning = false;
  StageView* view = stage();
  if (view == nullptr || !view->hasDisplayList()) return;
  // The mixer is the process's: only this player's streams fall silent.
  AudioMixer* audio = host().mixer();
  MovieInstanceList::Node* cursor = view->displayList().timelines().head();
  while (MovieInstance* timeline = MovieInstanceList::step(&cursor)) {
    if (!timeline->hasStreamChannel()) continue;
    timeline->stopSoundStream();
    if (audio != nullptr) audio->stopMovieSounds(timeline, nullptr);
  }
}

bool Player::checkAbort() {
  if (!aborted()) return false;
  runHostCommand(PlayerNames::kQuitCommandName, nullptr);
  clearAll();
  return aborted();
}

void Player::runHostCommand(const char*, const char*) {}

bool Player::askingHost() const {
  const InterpreterState* state = interpreterState();
  return state != nullptr && state->hostQuestion;
}

bool Player::hasSoundOutput() {
  const AudioMixer* audio = host().mixer();
  return audio != nullptr && audio->isDeviceOpen();
}

void Player::runActionsIfVersion6() {
  if (runningVersion() >= 6) runQueuedActions();
}
