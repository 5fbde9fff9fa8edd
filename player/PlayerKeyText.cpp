// Player: a key press the focused text field takes, and what a change of
// its text sets off (its variable, its change handler, its change event).
#include <cstring>

#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/display/TextFieldInput.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ActionRequests.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/PlayerFocusGuard.h"
#include "player/PlayerNames.h"
#include "runtime/interpreter/ActionInterpreter.h"
#include "runtime/interpreter/InterpreterState.h"
#include "runtime/memory/Memory.h"

namespace {

// The special event id of a text field's change handler call.
constexpr int32_t kTextChangedEventId = 19;

// Two null texts count as equal, while null against an empty string counts as a change.
bool sameText(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return std::strcmp(a, b) == 0;
}

}  // namespace

// Returns true once a text field has focus, even if the field had no use for the key; false means
// only that no field was focused.
bool Player::textFieldKeyPress(const KeyEvent& event) {
  DisplayNode* field = m_keys.focusedText;
  if (field == nullptr) return false;
  TextFieldInput& text = textFieldInput();
  // Handling the key or its change handlers can take the field away, so later steps go through
  // held.node() and test it for null.
  FocusGuard held(*this, field);
  char* before = text.textSnapshot(*field);
  if (text.handleKey(*field, event) && held.node() != nullptr) {
    char* after = text.textSnapshot(*held.node());
    // The texts decide, not the key: replacing a selected "a" by typing "a" is handled but sets
    // off nothing.
    if (!sameText(before, after)) textFieldChanged(*held.node(), after);
    freeMemory(after);
  }
  freeMemory(before);
  if (held.node() != nullptr) held.node()->invalidate();
  return true;
}

// Works in a fixed order: the variable is stored first so that the handler reads the new text,
// then the handler runs, and last the event is queued if the field is still there.
void Player::textFieldChanged(DisplayNode& changed, const char* text) {
  FocusGuard field(*this, &changed);
  const char* variable = textFieldInput().variableName(changed);
  DisplayNode* parent = changed.parent.get();
  // The variable and handler are looked up from the parent's timeline; a field without a parent
  // uses the timeline it belongs to.
  MovieInstance* scope = parent != nullptr ? parent->timeline : changed.timeline;
  if (variable != nullptr && text != nullptr) {
    setVariableFromCString(scope, variable, text);
    const size_t length = std::strlen(variable);
    const size_t suffix = std::strlen(PlayerNames::kChangeHandlerSuffix);
    auto* handler = static_cast<char*>(allocMemory(length + suffix + 1));
    if (handler != nullptr) {
      std::memcpy(handler, variable, length);
      // For the variable "score" the suffix lands at offset 5, over no terminator; copying suffix
      // + 1 bytes brings the closing zero along.
      std::memcpy(handler + length, PlayerNames::kChangeHandlerSuffix, suffix + 1);
      int32_t frame = -1;
      // The handler name is first tried as a frame whose actions run; only when that yields
      // nothing is it called as a method of the scope's object.
      MovieInstance* clip = resolveFrameSpec(handler, scope, &frame);
      if (clip != nullptr && MovieInstance::runFrameActions(clip, frame) != 0) {
        runQueuedActions();
      } else if (scope != nullptr && scope->scriptObject() != nullptr && interpreterState() != nullptr) {
        InterpreterState& state = *interpreterState();
        const int32_t base = state.valueStack().top();
        if (callMethodByCString(*scope->scriptObject(), handler, 0)) ActionInterpreter::run(state, NestedRun::kAllowed);
        // Cutting back to the saved top drops whatever the call left on the value stack, also when
        // no method was found.
        state.cutValueStack(base);
      }
      freeMemory(handler);
    }
  }
  // The handlers may have removed the field.
  if (field.node() == nullptr) return;
  MovieInstance* own = field.node()->ownTimeline();
  ClipScriptObject* face = own != nullptr ? own->scriptObject() : nullptr;
  StageView* view = stage();
  ActionQueue* queue = view != nullptr ? view->actionQueue(StageQueue::kNormal) : nullptr;
  // The event is queued only while the script object still belongs to this clip.
  if (face != nullptr && face->attachedClip() == own && queue != nullptr) {
    ActionRequest request;
    request.target = own;
    request.targetObject = face;
    request.specialId = kTextChangedEventId;
    (void)enqueueAction(*queue, this, request);
  }
}
