// Player: the host's pointer messages (press, release, move, lost capture).
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/display/TextFieldInput.h"
#include "movie/host/HostContext.h"
#include "movie/timeline/ClipEventList.h"
#include "player/Player.h"
#include "player/PlayerNames.h"

namespace {

// Accepts null, because callers pass the focused field, which may not exist.
bool selecting(TextFieldInput& text, const DisplayNode* field) { return field != nullptr && text.isSelecting(*field); }

// An empty rectangle holds no point, so an empty client area counts as being outside.
bool inside(const IntRect& rect, IntPoint point) { return !rect.isEmpty() && IntRect::containsPoint(rect, point); }

}  // namespace

// Script listeners are told first and get no arguments; the point serves only the walk over the
// text fields that follows.
void Player::notifyPointerListeners(const char* method, const IntPoint& point) {
  (void)callOnDomainGlobals(PlayerNames::kPointerListenerName, method, nullptr, 0, PrivacyCheck::kCheck);
  StageView* view = stage();
  if (view != nullptr && view->hasDisplayList()) notifyTextPointer(view->rootNode(), point);
}

// The button state is recorded even when the player has not started or input is blocked. Otherwise
// clip handlers come first, then listeners, then button and text dispatch.
void Player::mouseDown(int32_t x, int32_t y) {
  if (checkAbort()) return;
  const IntPoint point{x, y};
  m_input.buttonDown = true;
  // Set before the press is handed on, so that a text field told of it
  // takes it as a press rather than a release.
  host().setMouseButtonDown(true);
  if (!started() || m_input.inputBlocked) return;
  (void)broadcastClipEvent(ClipEvent::kPointerDown, RunHandlers::kNow);
  notifyPointerListeners(PlayerNames::kPointerDownMethodName, point);
  (void)dispatchMouse(point, 1, true);
  // A press that a button or a text selection has taken must not start a pan as well.
  if (trackedNode() != nullptr || selecting(textFieldInput(), m_keys.focusedText)) return;
  // Only a non-empty view rectangle leaves something to pan.
  if (!m_viewRect.isEmpty()) {
    m_input.panStart = point;
    m_input.panning = true;
    captureMouse();
  } else {
    releaseMouse();
  }
}

void Player::mouseUp(int32_t x, int32_t y) {
  if (checkAbort()) return;
  const IntPoint point{x, y};
  m_input.buttonDown = false;
  // Cleared before the release is handed on (see mouseDown).
  host().setMouseButtonDown(false);
  if (!started() || m_input.inputBlocked) return;
  (void)broadcastClipEvent(ClipEvent::kPointerUp, RunHandlers::kNow);
  notifyPointerListeners(PlayerNames::kPointerUpMethodName, point);
  // The drag is brought to the release point before the hit test below, which then sees its final
  // position.
  if (m_drag.node != nullptr) updateDrag(point);

  StageView* view = stage();
  // Refreshed here because the text and pan branches return without reaching dispatchMouse, which
  // would otherwise set it.
  if (view != nullptr) m_input.nodeUnderMouse = view->interactiveHitTest(point, false);
  TextFieldInput& text = textFieldInput();
  if (DisplayNode* focused = m_keys.focusedText) {
    const IntPoint local = windowToNodePoint(*focused, point);
    // A selection may end outside its field, so the focused field gets the release wherever the
    // pointer is; button tracking is then skipped.
    if (text.linkAt(*focused, local) || text.isSelecting(*focused)) {
      focused->sendPointerToText(local, true);
      // The press over the field took the capture; with the button up
      // nothing may keep it.
      releaseMouse();
      return;
    }
  }
  // The release that ends a pan is no click and is not dispatched to what lies beneath.
  if (m_input.panning) {
    m_input.panning = false;
    releaseMouse();
    return;
  }
  (void)dispatchMouse(point, 0, true);
  releaseMouse();
}

void Player::mouseMove(int32_t x, int32_t y, bool force) {
  if (checkAbort()) return;
  const IntPoint point{x, y};
  // A repeated position is dropped unless forced, so handlers do not run again for a pointer that
  // stands still.
  if ((point == m_mousePoint && !force) || !started() || m_input.inputBlocked) return;
  m_mousePoint = point;
  const bool inClient = inside(clientRect(), point);
  // From version 6 on, clips also hear moves outside the client area while a button is held; older
  // movies hear only those inside. Listeners are told in both cases.
  if ((runningVersion() > 5 && m_mouseButtons > 0) || inClient) {
    (void)broadcastClipEvent(ClipEvent::kPointerMove, RunHandlers::kNow);
  }
  notifyPointerListeners(PlayerNames::kPointerMoveMethodName, point);
  if (inClient && m_drag.node != nullptr) updateDrag(point);
  // While text is being selected the move belongs to that field alone: no button tracking and no
  // panning.
  if (DisplayNode* focused = m_keys.focusedText; selecting(textFieldInput(), focused)) {
    focused->sendPointerToText(windowToNodePoint(*focused, point), false);
    return;
  }
  if (!m_input.panning) {
    (void)dispatchMouse(point, m_input.buttonDown ? 1 : 0, true);
    return;
  }
  panTo(point);
}

void Player::mouseCaptureLost(bool leftWindow) {
  m_input.panning = false;
  if (leftWindow) {
    // Not above zero, so mouseMove does not take it for a held button.
    m_mouseButtons = -1;
    StageView* view = stage();
    // Tracking no node lets the current button see the pointer leave; only if that changed
    // something are the focus rectangle cleared and the queued actions run.
    if (view != nullptr && view->hasDisplayList() && view->trackButton(nullptr, false)) {
      if (!view->focusRect().isEmpty()) {
        view->invalidateRect(view->focusRect());
        view->setFocusRect(IntRect());
      }
      runQueuedActions();
      requestRedraw();
    }
  } else {
    m_mouseButtons = 0;
  }
  // Comes last, as the pan flag and the tracked button may just have changed.
  setCursor(cursorKind());
}
