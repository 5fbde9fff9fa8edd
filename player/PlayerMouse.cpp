// Mouse input: the host's pointer messages, button tracking, panning and the cursor.
#include "player/Player.h"

// Placeholders until mouse input lands.
void Player::mouseDown(int32_t, int32_t) {}
void Player::mouseUp(int32_t, int32_t) {}
void Player::mouseMove(int32_t, int32_t, bool) {}
bool Player::mouseWheel(int32_t, int32_t, int32_t) { return false; }
int32_t Player::dispatchMouse(const IntPoint&, int32_t buttons, bool) { return buttons; }
void Player::mouseCaptureLost(bool) {}
int32_t Player::cursorKind() { return m_input.cursorKind; }
bool Player::setCursorVisible(bool visible) {
  const bool was = !m_input.cursorHidden;
  m_input.cursorHidden = !visible;
  return was;
}
void Player::notifyTextPointer(DisplayNode*, const IntPoint&) {}
void Player::forgetMouseNode(DisplayNode& node) {
  if (m_input.nodeUnderMouse == &node) m_input.nodeUnderMouse = nullptr;
}
