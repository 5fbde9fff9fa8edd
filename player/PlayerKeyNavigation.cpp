// Player: keyboard navigation: tab and shift-tab, the arrow keys, and
// Enter or space pressing the focused button.
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "player/Player.h"
#include "player/PlayerFocusGuard.h"

namespace {

// Tab and the arrows are special keys only: the same numbers as
// characters are control characters (control-R is 18, control-A 1).
bool isSpecialKey(const KeyEvent& event, int32_t number) { return event.isSpecial() && event.code == number; }

// Enter and space come as special keys or as their characters.
bool pressesButton(const KeyEvent& event) {
  return event.code == SpecialKey::kEnter || event.code == SpecialKey::kSpace;
}

// The direction an arrow key moves the focus in, or -1.
int32_t arrowDirection(const KeyEvent& event) {
  if (!event.isSpecial()) return -1;
  switch (event.code) {
    case SpecialKey::kUp: return 0;
    case SpecialKey::kDown: return 1;
    case SpecialKey::kRight: return 2;
    case SpecialKey::kLeft: return 3;
    default: return -1;
  }
}

}  // namespace

bool Player::navigateByKey(const KeyEvent& event, int32_t* out) {
  KeyFocusState& keys = m_keys;
  if ((keys.dispatching & 2) != 0) {
    // Script moved the focus while this key's down event ran: the key has
    // done its work.
    keys.dispatching = 0;
    return true;
  }
  if (isSpecialKey(event, SpecialKey::kTab)) {
    if (keys.focusRecord.node == nullptr) keys.focusRecord = keys.savedFocusRecord;
    keys.savedFocusRecord = keys.focusRecord;
    tabNavigate(event.shift != 0, out);
    return keys.focusRecord.node != nullptr;
  }
  const StageView* view = stage();
  const bool highlightShown = view != nullptr && !view->focusRect().isEmpty();
  if (keys.focusRecord.node == nullptr || keys.focusedText != nullptr || !highlightShown) return false;
  keys.savedFocusRecord = keys.focusRecord;
  const int32_t direction = arrowDirection(event);
  if (direction >= 0) {
    moveFocusInDirection(direction);
  } else if (pressesButton(event)) {
    pressFocusedButton();
    // The press may have removed the button, or moved it: the focus goes
    // on to the next node in tab order then.
    if (!findFocusableWithBounds(keys.focusRecord.bounds, nullptr)) tabNavigate(false, nullptr);
    return true;
  }
  return keys.focusRecord.node != nullptr;
}

void Player::pressFocusedButton() {
  DisplayNode* node = m_keys.focusRecord.node;
  if (node != nullptr &&
      (node->kindCode() == static_cast<uint8_t>(DefinitionKind::kButton) || node->actsAsButton())) {
    FocusGuard held(*this, node);
    setKeyboardFocus(node, 1, true);
    if (held.node() != nullptr) setKeyboardFocus(held.node(), 0, true);
  }
  setMouseButtons(-1);
}
