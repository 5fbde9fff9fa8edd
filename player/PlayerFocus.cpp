// Player: the keyboard focus (text fields and buttons), the focus handlers
// and listeners, and the focus highlight that keyboard focus shows.
#include "builtins/RootedValues.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/DisplayNodeExtras.h"
#include "movie/display/StageView.h"
#include "movie/display/TextFieldInput.h"
#include "movie/definitions/DefinitionRecord.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/PlayerFocusGuard.h"
#include "player/PlayerNames.h"
#include "render/Rasterizer.h"
#include "runtime/memory/Revision.h"
#include "runtime/values/Numeric.h"

namespace {

bool isKind(const DisplayNode& node, DefinitionKind kind) { return node.kindCode() == static_cast<uint8_t>(kind); }

// The script object of the node's own clip, or null.
ScriptObject* faceOf(const DisplayNode* node) {
  MovieInstance* clip = node != nullptr ? node->ownTimeline() : nullptr;
  return clip != nullptr ? clip->scriptObject() : nullptr;
}

// A null node gives a default rectangle, which is what the focus record holds when nothing has the
// focus.
IntRect interactiveBoundsOf(const DisplayNode* node) {
  IntRect bounds;
  if (node != nullptr) node->interactiveStageBounds(&bounds, false);
  return bounds;
}

// The pointer on the rasterizer's grid, where the focus rectangles are.
IntPoint pointerOnGrid(const Player& player, const StageView& view) {
  // Without a rasterizer the grid is the pixel grid. With a factor of 4, the pointer (10, 20)
  // becomes (40, 80).
  const int32_t factor = view.rasterizer() != nullptr ? view.rasterizer()->aaFactor : 1;
  IntPoint point = player.mousePoint();
  point.x = wrappingMul32(point.x, factor);
  point.y = wrappingMul32(point.y, factor);
  return point;
}

// The running security contexts are set aside while the focus handlers are
// told: each handler runs under its own object's scope, never under the
// code that happened to move the focus.
class RunningContextCleared {
 public:
  explicit RunningContextCleared(ScriptContext& context)
      : m_context(context),
        m_current(context.currentSecurityContext()),
        m_override(context.currentOverrideContext()) {
    context.setCurrentSecurityContext(nullptr);
    context.setCurrentOverrideContext(nullptr);
  }
  // Restoring in the destructor covers every way out of setFocusObject, including its early return
  // when the focus does not change.
  ~RunningContextCleared() {
    m_context.setCurrentSecurityContext(m_current);
    m_context.setCurrentOverrideContext(m_override);
  }
  // A copy would restore the contexts a second time, possibly after others had been set.
  RunningContextCleared(const RunningContextCleared&) = delete;
  RunningContextCleared& operator=(const RunningContextCleared&) = delete;

 private:
  ScriptContext& m_context;
  SecurityContext* m_current;
  SecurityContext* m_override;
};

}  // namespace

// ---------------------------------------------------------------------------
// The highlight

bool Player::showsFocusHighlight(const DisplayNode& node) const {
  // A negative value follows the stage's setting, zero turns the highlight off for this node and a
  // positive one turns it on. Without a stage a negative value counts as off.
  const int8_t own = node.extras->focusHighlight;
  const StageView* view = stage();
  return own < 0 ? view != nullptr && view->highlightOn() : own != 0;
}

void Player::moveStageFocusRect(DisplayNode* node) {
  StageView* view = stage();
  if (view == nullptr) return;
  // The old rectangle is invalidated before it is replaced, as its position is not kept anywhere
  // else here and the old outline would stay on screen.
  if (!view->focusRect().isEmpty()) view->invalidateRect(view->focusRect());
  if (node != nullptr && showsFocusHighlight(*node)) {
    view->setFocusRect(interactiveBoundsOf(node));
    view->invalidateFocusHighlight(node);
  } else {
    view->setFocusRect(IntRect());
  }
}

// ---------------------------------------------------------------------------
// Moving the focus

void Player::setFocusTarget(DisplayNode* node) {
  KeyFocusState& keys = m_keys;
  // The release below runs queued actions, which may remove the node. forgetFocusNode then empties
  // the guard, so the code after it reads target.node() and not the raw pointer.
  FocusGuard target(*this, node);
  releaseKeyboardButton(ReleaseRedraw::kAsked);
  if (DisplayNode* field = keys.focusedText) {
    textFieldInput().selectRange(*field, 0, 0);
    field->invalidate();
    // Cleared even when the same field is focused again: setKeyboardFocus then does not return
    // early, and the field's whole text is selected anew.
    keys.focusedText = nullptr;
  }
  // Set before any handler runs, because setFocusObject compares it before and after the
  // focus-lost handler to see whether that handler took the focus away.
  keys.focusTarget = target.node();
  if (keys.focusTarget != nullptr) setKeyboardFocus(keys.focusTarget, 0, true);
  // Reads focusTarget again instead of using node, since handlers run by setKeyboardFocus may have
  // moved the focus or removed the node.
  keys.focusRecord.node = keys.focusTarget;
  keys.focusRecord.bounds = interactiveBoundsOf(keys.focusTarget);
  // For a text field, focusTextField has normally told the handlers already and this call returns
  // at once. For other nodes, and for null, the handlers are told here.
  setFocusObject(keys.focusTarget);
  setMouseButtons(-1);
}

void Player::setKeyboardFocus(DisplayNode* node, int32_t buttons, bool redraw) {
  KeyFocusState& keys = m_keys;
  StageView* view = stage();
  if (view == nullptr) return;
  TextFieldInput& text = textFieldInput();
  if (node != nullptr && isKind(*node, DefinitionKind::kEditText)) {
    // A field that already has the focus keeps its selection.
    if (keys.focusedText == node) return;
    if (DisplayNode* old = keys.focusedText) {
      text.selectRange(*old, 0, 0);
      old->invalidate();
    }
    focusTextField(node);
    // The focus handlers may have moved the focus on or removed the field.
    DisplayNode* field = keys.focusedText;
    if (field == nullptr) return;
    text.selectRange(*field, 0, text.textLength(*field));
    field->invalidate();
    if (IntRect::containsPoint(keys.focusRecord.bounds, pointerOnGrid(*this, *view))) view->setTextPointer(2);
    return;
  }
  FocusGuard held(*this, node);
  view->setTextPointer(0);
  // The field loses the focus only if no selection is in progress in it, so selecting text may run
  // out over other nodes. The field is deselected before setFocusObject, whose handlers may remove
  // it.
  if (buttons == 1 && keys.focusedText != nullptr && !text.isSelecting(*keys.focusedText)) {
    DisplayNode* field = keys.focusedText;
    text.selectRange(*field, 0, 0);
    field->invalidate();
    setFocusObject(nullptr);
    keys.focusedText = nullptr;
    keys.focusRecord = FocusRecord();
    // A node that went while the handlers ran is not tracked.
    if (node != nullptr && held.node() == nullptr) return;
  }
  // A null node goes on, so that tracking can let go of the current button.
  if (node != nullptr && !isKind(*node, DefinitionKind::kButton) && !node->isSpriteLike()) return;
  if (!view->hasDisplayList()) return;
  DisplayList& list = view->displayList();
  if (view->trackButton(node, buttons != 0)) {
    // The highlight goes around the node the keyboard focused, also when
    // tracking let go of it (a disabled button keeps the focus).
    list.setFocusNode(node != nullptr ? node : list.trackedButton());
    // Must come before runQueuedActions, whose actions may remove the node; after them only the
    // stage's focus rectangle is read, which forgetFocusNode empties.
    moveStageFocusRect(node);
    runQueuedActions();
    if (redraw) requestRedraw();
    if (IntRect::containsPoint(view->focusRect(), pointerOnGrid(*this, *view))) setCursor(cursorKind());
  }
  setMouseButtons(buttons);
}

void Player::focusTextField(DisplayNode* node) {
  KeyFocusState& keys = m_keys;
  if (node == keys.focusedText) return;
  // The handlers run before focusedText is set. If they remove the field, the guard yields null,
  // and focusedText and the record end up empty, which setKeyboardFocus checks for.
  FocusGuard field(*this, node);
  setFocusObject(node);
  keys.focusedText = field.node();
  keys.focusRecord.node = keys.focusedText;
  keys.focusRecord.bounds = interactiveBoundsOf(keys.focusedText);
}

void Player::setFocusObject(DisplayNode* node) {
  KeyFocusState& keys = m_keys;
  RunningContextCleared cleared(*this);
  if (node == keys.focusObject) return;
  FocusGuard next(*this, node);
  FocusGuard old(*this, keys.focusObject);
  // Remembered so that a target that was null from the start is not mistaken for one the handler
  // cleared.
  const bool hadTarget = keys.focusTarget != nullptr;
  LocalRoots<2> arguments;
  if (ScriptObject* oldFace = faceOf(old.node())) {
    ScriptObject* newFace = faceOf(next.node());
    arguments.set(0, newFace != nullptr ? clipReferenceValue(*newFace) : ScriptValue::null());
    const ScriptValue argument = arguments.get(0);
    callNotifyMethod(*oldFace, PlayerNames::kFocusLostMethodName, &argument, 1);
  }
  // The old node's handler took the focus away: nothing gains it.
  if (hadTarget && keys.focusTarget == nullptr) next.drop();
  keys.focusObject = next.node();
  if (ScriptObject* newFace = faceOf(keys.focusObject)) {
    // Looked up again because the focus-lost handler may have removed the old node; the new one is
    // then told null.
    ScriptObject* oldFace = faceOf(old.node());
    arguments.set(0, oldFace != nullptr ? clipReferenceValue(*oldFace) : ScriptValue::null());
    const ScriptValue argument = arguments.get(0);
    callNotifyMethod(*newFace, PlayerNames::kFocusGainedMethodName, &argument, 1);
  }
  ScriptObject* oldFace = faceOf(old.node());
  ScriptObject* newFace = faceOf(next.node());
  arguments.set(0, oldFace != nullptr ? clipReferenceValue(*oldFace) : ScriptValue::null());
  arguments.set(1, newFace != nullptr ? clipReferenceValue(*newFace) : ScriptValue::null());
  // The old object comes first, then the new one, with null for either that is gone. kSkip makes
  // the call reach unprivileged domains even while the privacy panel is shown.
  const ScriptValue pair[2] = {arguments.get(0), arguments.get(1)};
  (void)callOnDomainGlobals(PlayerNames::kFocusListenersName, PlayerNames::kFocusChangedMethodName, pair, 2,
                            PrivacyCheck::kSkip);
}

void Player::releaseKeyboardButton(ReleaseRedraw redraw) {
  StageView* view = stage();
  if (view != nullptr) view->setTextPointer(0);
  if (view != nullptr && view->hasDisplayList() && view->trackButton(nullptr, false)) {
    DisplayList& list = view->displayList();
    list.setFocusNode(list.trackedButton());
    moveStageFocusRect(nullptr);
    runQueuedActions();
    // Earlier revisions always redraw. Later ones do so only when asked, as setFocusTarget does
    // and moveFocusInDirection does not.
    if (!isLaterRevision() || redraw == ReleaseRedraw::kAsked) requestRedraw();
  }
  setMouseButtons(0);
}

// ---------------------------------------------------------------------------
// The window's focus and the settings panel

void Player::windowFocusChanged(bool gained) {
  if (gained) return;
  // Comes first because setFocusTarget clears focusedText.
  if (DisplayNode* field = m_keys.focusedText) textFieldInput().clearCompositionMark(*field);
  setFocusTarget(nullptr);
}

void Player::suspendFocus() {
  KeyFocusState& keys = m_keys;
  // A second call would otherwise overwrite the remembered focus with the null left by the first.
  if (keys.focusSuspended) return;
  // Stored before the focus is cleared, which empties focusObject. If a handler removes the node
  // meanwhile, forgetFocusNode clears this pointer as well.
  keys.suspendedFocus = keys.focusObject;
  setFocusTarget(nullptr);
  keys.focusSuspended = true;
}

void Player::resumeFocus() {
  KeyFocusState& keys = m_keys;
  if (!keys.focusSuspended) return;
  // The walk must see every level again before the old focus comes back.
  keys.focusSuspended = false;
  DisplayNode* node = keys.suspendedFocus;
  keys.suspendedFocus = nullptr;
  setFocusTarget(node);
}

// Only drops pointers and runs no handlers, so it can be called in the middle of a focus change.
void Player::forgetFocusNode(DisplayNode& node) {
  KeyFocusState& keys = m_keys;
  if (keys.focusedText == &node) keys.focusedText = nullptr;
  if (keys.focusObject == &node) keys.focusObject = nullptr;
  if (keys.focusTarget == &node) keys.focusTarget = nullptr;
  if (keys.focusRecord.node == &node) {
    keys.focusRecord = FocusRecord();
    // The highlight drawn around the node goes with it.
    StageView* view = stage();
    if (view != nullptr && !view->focusRect().isEmpty()) {
      view->invalidateRect(view->focusRect());
      view->setFocusRect(IntRect());
    }
  }
  if (keys.savedFocusRecord.node == &node) keys.savedFocusRecord = FocusRecord();
  if (keys.suspendedFocus == &node) keys.suspendedFocus = nullptr;
  for (FocusRecord& candidate : keys.directionCandidates) {
    if (candidate.node == &node) candidate = FocusRecord();
  }
  // The slot is emptied, not closed up, so that indexes into the list stay valid;
  // moveFocusInDirection skips null entries.
  for (int32_t i = 0; i < keys.focusableCount; ++i) {
    if (keys.focusables[i] == &node) keys.focusables[i] = nullptr;
  }
  // Guards stay linked and merely read null from now on, which is how the functions holding them
  // learn that their node went.
  for (FocusNodeGuard* guard = keys.guards; guard != nullptr; guard = guard->next) {
    if (guard->node == &node) guard->node = nullptr;
  }
}
