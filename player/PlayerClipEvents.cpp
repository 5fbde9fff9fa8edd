// Player: the broadcast of input events to the clips of its stage.
#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/MovieInstanceList.h"
#include "net/SecurityContext.h"
#include "runtime/memory/Memory.h"
#include "player/Player.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"

namespace {

// The pointer and key events that the privacy panel keeps from movies.
constexpr uint32_t kPrivateInputEvents = ClipEvent::kPointerMove | ClipEvent::kPointerDown | ClipEvent::kPointerUp |
                                         ClipEvent::kKeyDown | ClipEvent::kKeyUp;

// The handler indexes of the button-like events.
constexpr int32_t kFirstButtonIndex = 10;
constexpr int32_t kLastButtonIndex = 16;

bool runsPrivileged(const MovieInstance& clip) {
  const ClipScriptObject* face = clip.scriptObject();
  const SecurityContext* context = face != nullptr ? face->securityContext() : nullptr;
  return context != nullptr && context->isPrivileged();
}

}  // namespace

bool Player::broadcastClipEvent(uint32_t event, RunHandlers run) {
  InterpreterState* state = interpreterState();
  StageView* stage = state != nullptr ? state->stage() : nullptr;
  if (stage == nullptr || !stage->hasDisplayList()) return false;
  const bool filtered = privacyPanelShown() && (event & kPrivateInputEvents) != 0;
  bool queued = false;
  MovieInstanceList& clips = stage->displayList().timelines();
  const int32_t index = clipEventIndex(event);
  if (index < kFirstButtonIndex || index > kLastButtonIndex) {
    // These events only queue handlers, so the list stays as it is
    // during the walk.
    MovieInstanceList::Node* cursor = clips.head();
    while (MovieInstance* clip = MovieInstanceList::step(&cursor)) {
      if (filtered && !runsPrivileged(*clip)) continue;
      queued = clip->clipEvents().dispatch(*clip, event) || queued;
    }
  } else {
    // A button-like event sends each clip to a frame, which may place and
    // remove clips: the walk goes over the clips there were at its start
    // and skips those that went meanwhile.
    int32_t count = 0;
    MovieInstanceList::Node* cursor = clips.head();
    while (MovieInstanceList::step(&cursor) != nullptr) ++count;
    auto** snapshot = static_cast<MovieInstance**>(allocMemory(sizeof(MovieInstance*) * (count > 0 ? count : 1)));
    if (snapshot == nullptr) return false;
    cursor = clips.head();
    for (int32_t i = 0; i < count; ++i) snapshot[i] = MovieInstanceList::step(&cursor);
    for (int32_t i = 0; i < count; ++i) {
      MovieInstance* clip = snapshot[i];
      if (!clips.contains(clip)) continue;
      queued = clip->clipEvents().dispatch(*clip, event) || queued;
    }
    freeMemory(snapshot);
  }
  if (run == RunHandlers::kNow && queued) {
    ActionInterpreter::run(*state, NestedRun::kRefused);
    redrawIfRequested();
  }
  return queued;
}
