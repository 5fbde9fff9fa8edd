// Player: starting and stopping playback, the root frame, the offscreen
// buffer, the version and context questions, what the loader asks of the
// player and the timing statistics file.
#include <cstdio>
#include <cstring>

#include "movie/display/DisplayNode.h"
#include "movie/host/HostContext.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "render/PixelBuffer.h"
#include "runtime/context/SecurityScope.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Collector.h"

namespace {

int32_t chainLength(const MovieInstance* first) {
  int32_t count = 0;
  for (const MovieInstance* movie = first; movie != nullptr; movie = movie->nextLevel()) ++count;
  return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Playback

void Player::runQueuedActions() {
  // Inside a run the loop that runs drains the queues itself.
  InterpreterState* state = interpreterState();
  if (state == nullptr || interpreterDepth() > 0) return;
  ActionInterpreter::run(*state, NestedRun::kRefused);
}

void Player::gotoRootFrame(int32_t frame) {
  MovieInstance* root = rootMovie();
  if (root == nullptr || frame < 0) return;
  root->gotoFrame(frame);
  if (interpreterDepth() > 0) return;
  runQueuedActions();
  updateNow();
}

void Player::setDisplayBuffer(PixelBuffer* buffer) {
  if (buffer == m_displayBuffer) return;
  // The stage draws into the player's buffer; it must never keep one that goes.
  if (StageView* view = stage()) view->attachPixelBuffer(buffer);
  delete m_displayBuffer;
  m_displayBuffer = buffer;
}

void Player::discardDisplayBuffer() {
  setDisplayBuffer(nullptr);
  requestRedraw();
}

// ---------------------------------------------------------------------------
// Versions and contexts

bool Player::isVersion8Context() const {
  if (hasCallFrame()) return runningVersion() > 7;
  const MovieInstance* root = rootMovie();
  return root != nullptr && root->versionAbove7InChain();
}

void Player::setRunningContext(SecurityContext* context) {
  if (context != currentSecurityContext()) setCurrentSecurityContext(context);
}

void Player::setEffectiveContext(SecurityContext* context) {
  if (context != m_effectiveContext) m_effectiveContext = context;
}

// ---------------------------------------------------------------------------
// What the loader asks

int32_t Player::framesLoadedOf(const MovieInstance* target) {
  const MovieInstance* movie = target != nullptr ? target->definingMovie() : rootMovie();
  if (movie == nullptr) return kAllFramesLoaded;
  return movie->framesLoaded();
}

void Player::setTimelineVariable(MovieInstance& timeline, const char* name, const char* value) {
  if (timeline.scriptObject() == nullptr) return;
  // The loader sets them outside any script; they are stored as the
  // timeline's own code would store them, under its security context.
  SecurityScope scope(this, timeline.scriptObject()->securityContext());
  setVariableFromCString(&timeline, name, value);
}

void Player::selectHighQualityIfAutomatic() {
  if (m_autoQuality) m_quality = 2;
}

// The pointer is the host's; a player without a window has none.
void Player::refreshPointerPosition() {}

// Text fields with inline objects belong to the text layer, which sizes
// them itself from the movie's frame.
void Player::sizeInlineObject(MovieInstance&, int32_t, int32_t) {}

// ---------------------------------------------------------------------------
// Timing statistics

bool Player::writeTimingStatistics(const char* directory) {
  char path[1024];
  const char* folder = directory != nullptr ? directory : ".";
  if (std::snprintf(path, sizeof path, "%s/%s", folder, PlayerNames::kTimingFileName) >= static_cast<int>(sizeof path)) {
    return false;
  }
  std::FILE* file = std::fopen(path, "w");
  if (file == nullptr) return false;
  const Collector& gc = collector();
  const bool written =
      std::fprintf(file, "collector: incremental\n") > 0 &&
      std::fprintf(file, "blocks in use: %zu\n", gc.blocksInUse()) > 0 &&
      std::fprintf(file, "pages held: %zu\n", gc.pagesHeld()) > 0 &&
      std::fprintf(file, "levels: %d\n", chainLength(rootMovie())) > 0 &&
      std::fprintf(file, "import targets: %d\n", chainLength(m_importTargets)) > 0 &&
      std::fprintf(file, "global objects: %d\n", m_globals.count) > 0;
  const bool closed = std::fclose(file) == 0;
  return written && closed;
}
