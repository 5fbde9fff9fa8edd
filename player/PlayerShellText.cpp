// Player: what a window host's caret timer and input method tell the
// focused text field.
#include "movie/display/TextFieldInput.h"
#include "player/Player.h"

void Player::toggleCaret() {
  DisplayNode* field = focusedText();
  if (field == nullptr || !textFieldInput().hasField(*field)) return;
  textFieldInput().toggleCaret(*field);
}

void Player::setCompositionActive(bool active) {
  m_compositionActive = active;
  DisplayNode* field = focusedText();
  if (field == nullptr || !textFieldInput().hasField(*field)) return;
  textFieldInput().setComposing(*field, active);
}
