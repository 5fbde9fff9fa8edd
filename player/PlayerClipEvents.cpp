// Player: the broadcast of input events to the clips of its stage.
#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/MovieInstanceList.h"
#include "net/SecurityContext.h"
#include "player/Player.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"

namespace {

// The pointer and key events that the privacy panel keeps from movies.
constexpr uint32_t kPrivateInputEvents = ClipEvent::kPointerMove | ClipEvent::kPointerDown | ClipEvent::kPointerUp |
                                         ClipEvent::kKeyDown | ClipEvent::kKeyUp;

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
  // The input events queue handlers and change no frame, so the list
  // stays as it is during the walk.
  MovieInstanceList::Node* cursor = stage->displayList().timelines().head();
  while (MovieInstance* clip = MovieInstanceList::step(&cursor)) {
    if (filtered && !runsPrivileged(*clip)) continue;
    queued = clip->clipEvents().dispatch(*clip, event) || queued;
  }
  if (run == RunHandlers::kNow && queued) ActionInterpreter::run(*state, NestedRun::kRefused);
  return queued;
}
