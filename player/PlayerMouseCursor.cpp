// Player: the cursor for where the pointer is, and hiding it.
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "player/Player.h"

int32_t Player::cursorKind() {
  DisplayNode* tracked = trackedNode();
  int32_t kind = m_input.cursorKind;
  if (m_input.cursorHidden && !m_privacyPanelShown) {
    kind = kCursorHidden;
  } else if (tracked == nullptr) {
    kind = m_viewRect.isEmpty() ? kCursorArrow : kCursorPan;
  } else if ((tracked->definition != nullptr && tracked->definition->kind == DefinitionKind::kButton) ||
             tracked->actsAsButton()) {
    kind = tracked->booleanMember(inputMemberName(InputMember::kHandCursor), true) ? kCursorHand : kCursorArrow;
  }
  // Over text the pointer shows what the text offers, hidden or not.
  const StageView* view = stage();
  if (view != nullptr) {
    if (view->textPointer() == 1) kind = kCursorHand;
    if (view->textPointer() == 2) kind = kCursorText;
  }
  m_input.cursorKind = kind;
  return kind;
}

bool Player::setCursorVisible(bool visible) {
  const bool was = !m_input.cursorHidden;
  m_input.cursorHidden = !visible;
  setCursor(cursorKind());
  return was;
}
