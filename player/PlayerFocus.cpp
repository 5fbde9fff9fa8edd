// Keyboard focus, tab order and key dispatch.
#include "player/Player.h"

// Placeholders until keyboard input lands.
bool Player::keyPress(const KeyEvent&, int32_t* out) {
  if (out != nullptr) *out = 0;
  return false;
}
bool Player::navigateByKey(const KeyEvent&, int32_t*) { return false; }
void Player::tabNavigate(bool, int32_t* out) {
  if (out != nullptr) *out = 0;
}
void Player::moveFocusInDirection(int32_t) {}
void Player::pressFocusedButton() {}
Player::TabOrderEntry* Player::buildTabOrder(int32_t* count) {
  *count = 0;
  return nullptr;
}
int32_t Player::collectFocusables(DisplayNode*, bool*) { return 0; }
bool Player::isFocusable(DisplayNode&, int32_t* tabIndex) {
  *tabIndex = -1;
  return false;
}
void Player::setFocusTarget(DisplayNode* node) { m_keys.focusTarget = node; }
void Player::setKeyboardFocus(DisplayNode*, int32_t, bool) {}
void Player::focusTextField(DisplayNode* node) { m_keys.focusedText = node; }
void Player::setFocusObject(DisplayNode* node) { m_keys.focusObject = node; }
void Player::releaseKeyboardButton() {}
void Player::windowFocusChanged(bool) {}
void Player::suspendFocus() {}
void Player::resumeFocus() {}
bool Player::findFocusableWithBounds(const IntRect&, TabOrderEntry*) { return false; }
void Player::forgetFocusNode(DisplayNode& node) {
  KeyFocusState& keys = m_keys;
  if (keys.focusedText == &node) keys.focusedText = nullptr;
  if (keys.focusObject == &node) keys.focusObject = nullptr;
  if (keys.focusTarget == &node) keys.focusTarget = nullptr;
  if (keys.focusRecord.node == &node) keys.focusRecord = FocusRecord();
  if (keys.savedFocusRecord.node == &node) keys.savedFocusRecord = FocusRecord();
  if (keys.suspendedFocus == &node) keys.suspendedFocus = nullptr;
}
