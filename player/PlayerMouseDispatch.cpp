// Player: the common pointer dispatch: the node under the pointer, text
// fields, button tracking and what follows a transition.
#include <cstdint>
#include <limits>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/display/TextFieldInput.h"
#include "movie/render/RenderTarget.h"
#include "player/Player.h"

namespace {

// A node without a definition is never a text field.
bool isTextField(const DisplayNode& node) {
  return node.definition != nullptr && node.definition->kind == DefinitionKind::kEditText;
}

// Multiplies in 64 bits and clamps: 600,000,000 pixels at a factor of 4 would be 2,400,000,000 and
// becomes 2,147,483,647 instead of wrapping to a negative position.
int32_t toGrid(int32_t pixels, int32_t factor) {
  const int64_t scaled = static_cast<int64_t>(pixels) * factor;
  if (scaled > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (scaled < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(scaled);
}

// Whether the window point, on the rasterizer's grid, lies on the stage
// surface.
bool onStageSurface(const StageView& view, const IntPoint& point) {
  const RenderSurface* surface = view.surface();
  // With nothing to draw on, no point is on the stage.
  if (surface == nullptr || surface->bounds.isEmpty()) return false;
  const int32_t factor = view.viewFactor();
  return IntRect::containsPoint(surface->bounds, {toGrid(point.x, factor), toGrid(point.y, factor)});
}

}  // namespace

// Null both when no button is tracked and when there is no display list to ask.
DisplayNode* Player::trackedNode() const {
  StageView* view = stage();
  return view != nullptr && view->hasDisplayList() ? view->displayList().trackedButton() : nullptr;
}

// Converts a copy, so the caller keeps its window point for later steps.
IntPoint Player::windowToNodePoint(const DisplayNode& node, const IntPoint& point) {
  IntPoint local = point;
  stageToNodePoint(node, &local, StageSpace::kWindow);
  return local;
}

// Handles text or the loss of text focus first, then button tracking, then records the pointer
// state. The result is the button count, or 0 when an older movie's pointer is off the stage.
int32_t Player::dispatchMouse(const IntPoint& point, int32_t buttons, bool redraw) {
  StageView* view = stage();
  const bool hasList = view != nullptr && view->hasDisplayList();
  DisplayNode* node = hasList ? view->interactiveHitTest(point, false) : nullptr;
  m_input.nodeUnderMouse = node;
  DisplayNode* tracked = node;
  if (node != nullptr && isTextField(*node)) {
    pointerOverTextField(*node, point, buttons);
    // A text field takes no part in button tracking.
    tracked = nullptr;
  } else {
    // Away from text the cursor choice falls back to the tracked button or the plain arrow.
    if (view != nullptr) view->setTextPointer(0);
    if (buttons == 1) dropTextFocusOnPress();
  }
  // Called over text too, with null, so that a button the pointer has just left can make its
  // transition.
  if (hasList && view->trackButton(tracked, buttons == 1)) afterTrackingChange(redraw, buttons == 1);
  // Before version 6 a pointer off the stage is stored as -1 buttons and its position is not
  // recorded here; tracking has already been done by then.
  if (runningVersion() < 6 && (view == nullptr || !onStageSurface(*view, point))) {
    m_mouseButtons = -1;
    return 0;
  }
  m_mouseButtons = buttons;
  m_mousePoint = point;
  return buttons;
}

// A press on an inline object only moves the focus. Another press also captures the mouse and is
// sent to the field, unless a selection is already under way.
void Player::pointerOverTextField(DisplayNode& field, const IntPoint& point, int32_t buttons) {
  TextFieldInput& text = textFieldInput();
  const IntPoint local = windowToNodePoint(field, point);
  DisplayNode* inlineObject = text.inlineObjectAt(field, local);
  if (buttons == 0) {
    releaseMouse();
  } else if (buttons == 1 && inlineObject != nullptr) {
    focusTextField(&field);
  } else if (buttons == 1 && !(m_keys.focusedText != nullptr && text.isSelecting(*m_keys.focusedText))) {
    captureMouse();
    if (&field != m_keys.focusedText) {
      if (DisplayNode* old = m_keys.focusedText) {
        // The old field's selection is collapsed and redrawn before focus moves, so no two fields
        // show one.
        text.selectRange(*old, 0, 0);
        old->invalidate();
      }
      focusTextField(&field);
    }
    // The focused field is read again and the point converted for it, since the focus change
    // decides who receives the press.
    if (DisplayNode* focused = m_keys.focusedText) focused->sendPointerToText(windowToNodePoint(*focused, point), true);
  }
  // Read back by cursorKind: 2 gives the text cursor, 1 the hand, 0 no override. A link wins even
  // in a field that cannot be selected.
  int32_t over = 2;
  if (text.linkAt(field, local)) {
    over = 1;
  } else if (inlineObject != nullptr || (text.fieldFlags(field) & TextFieldFlag::kNotSelectable) != 0) {
    over = 0;
  }
  if (StageView* view = stage()) view->setTextPointer(over);
}

void Player::dropTextFocusOnPress() {
  DisplayNode* focused = m_keys.focusedText;
  TextFieldInput& text = textFieldInput();
  // A selection in progress keeps its focus, even when the press lands elsewhere.
  if (focused == nullptr || text.isSelecting(*focused)) return;
  text.selectRange(*focused, 0, 0);
  focused->invalidate();
  setFocusObject(nullptr);
  m_keys.focusedText = nullptr;
  m_keys.focusRecord = FocusRecord();
}

void Player::afterTrackingChange(bool redraw, bool pressed) {
  StageView* view = stage();
  if (view == nullptr) return;
  if (m_keys.focusRecord.node != nullptr) {
    // The highlight is invalidated while the record still names its node; the record is then saved
    // and emptied.
    view->invalidateFocusHighlight(m_keys.focusRecord.node);
    m_keys.savedFocusRecord = m_keys.focusRecord;
    m_keys.focusRecord = FocusRecord();
  }
  if (!view->focusRect().isEmpty()) {
    // Must precede the reset, which loses the area to repaint.
    view->invalidateRect(view->focusRect());
    view->setFocusRect(IntRect());
  }
  // Scripts run before the cursor and capture are settled, because they may change which button is
  // tracked.
  runQueuedActions();
  runUrlRequests(false);
  if (redraw) requestRedraw();
  setCursor(cursorKind());
  if (trackedNode() != nullptr && pressed) {
    // Capture lasts only while a button is both tracked and pressed.
    captureMouse();
  } else {
    releaseMouse();
  }
}

// Visits the node and everything below it, but not its siblings. For A holding B and D, with C
// inside B, the order is A, B, C, D.
void Player::notifyTextPointer(DisplayNode* node, const IntPoint& point) {
  if (node == nullptr) return;
  TextFieldInput& text = textFieldInput();
  // Depth first without recursion: nesting may be deep.
  DisplayNode* at = node;
  while (at != nullptr) {
    if (text.hasField(*at)) text.pointerMoved(*at, windowToNodePoint(*at, point));
    if (at->firstChild != nullptr) {
      at = at->firstChild;
      continue;
    }
    while (at != nullptr && at != node && at->nextSibling == nullptr) at = at->parent;
    // Climbing back to the start node means that its whole subtree has been visited.
    if (at == nullptr || at == node) break;
    at = at->nextSibling;
  }
}

// The input state keeps a plain pointer, so it is cleared if it names this node; any other node
// stays recorded.
void Player::forgetMouseNode(DisplayNode& node) {
  if (m_input.nodeUnderMouse == &node) m_input.nodeUnderMouse = nullptr;
}
