// Player: the wheel scrolls the text field under the pointer and is told
// to the listeners.
#include <cstdint>
#include <limits>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/display/TextFieldInput.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/PlayerNames.h"

// Offers one wheel turn to two takers in order. The first is a text field: the climb starts at the
// node hit under the pointer and stops at the nearest edit-text ancestor that scrolls by wheel.
// The second, from version 6 on, is the script listener, which gets the delta and the clip under
// the pointer. It is called even when a field has scrolled, and the result is true when either of
// them took the turn.
bool Player::mouseWheel(int32_t delta, int32_t x, int32_t y) {
  if (checkAbort()) return false;
  if (!started() || m_input.inputBlocked) return false;
  const IntPoint point{x, y};
  StageView* view = stage();
  const bool hasList = view != nullptr && view->hasDisplayList();
  bool handled = false;
  TextFieldInput& text = textFieldInput();
  for (DisplayNode* at = hasList ? view->interactiveHitTest(point, false) : nullptr; at != nullptr; at = at->parent) {
    if (at->definition == nullptr || at->definition->kind != DefinitionKind::kEditText || !text.scrollsByWheel(*at)) {
      continue;
    }
    text.pushPendingChange(*at);
    // Away from the user shows earlier lines.
    text.scrollLines(*at, delta == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max() : -delta);
    at->invalidate();
    handled = true;
    break;
  }
  if (runningVersion() >= 6) {
    ScriptValue arguments[2];
    arguments[0] = numberValue(delta);
    // Stays undefined when there is no display list, nothing is hit, or the hit node's timeline
    // has no script object.
    arguments[1] = ScriptValue::undefined();
    DisplayNode* under = hasList ? view->hitTest(point) : nullptr;
    MovieInstance* clip = under != nullptr ? under->timeline : nullptr;
    if (clip != nullptr && clip->scriptObject() != nullptr) arguments[1] = clipReferenceValue(*clip->scriptObject());
    if (callOnDomainGlobals(PlayerNames::kPointerListenerName, PlayerNames::kPointerWheelMethodName, arguments, 2,
                            PrivacyCheck::kCheck)) {
      handled = true;
    }
  }
  return handled;
}
