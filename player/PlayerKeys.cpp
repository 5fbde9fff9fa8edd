// Player: the host's key messages: key-down and key-up events with their
// listeners, and the key press that reaches key handlers, key conditions,
// keyboard navigation and the focused text field in that order.
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/ButtonRecords.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/timeline/ActionRequests.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/PlayerNames.h"
#include "runtime/interpreter/InterpreterState.h"

namespace {

// The key code a button's condition word carries in bits 9 to 15.
constexpr int32_t kConditionKeyShift = 9;
// Seven bits, applied after the shift: the word 0x1A00 shifted right by 9 gives key code 13.
constexpr uint16_t kConditionKeyMask = 0x7F;

}  // namespace

// Runs before the handlers are called, so that a script asking for the last key sees the current
// one. The motion passed in replaces the event's own down value.
void Player::storeLastKey(const KeyEvent& event, KeyMotion motion) {
  KeyFocusState& keys = m_keys;
  keys.lastKey = event;
  keys.lastKey.down = static_cast<uint8_t>(motion);
  DisplayNode* field = keys.focusedText;
  MovieInstance* timeline = field != nullptr ? field->timeline : nullptr;
  ScriptObject* face = timeline != nullptr ? timeline->scriptObject() : nullptr;
  // Without a focused field whose timeline has a script object, the context that came with the
  // event stays.
  if (face != nullptr) keys.lastKey.context = face->securityContext();
}

// Clip handlers run before the listener objects, and both find the key already stored.
void Player::keyDown(const KeyEvent& event) {
  if (checkAbort()) return;
  storeLastKey(event, KeyMotion::kPress);
  m_keys.dispatching = 1;
  (void)broadcastClipEvent(ClipEvent::kKeyDown, RunHandlers::kNow);
  // The flag covers the clip broadcast only; it is down again before the listeners are called.
  m_keys.dispatching &= ~1u;
  (void)callOnDomainGlobals(PlayerNames::kKeyListenersName, PlayerNames::kKeyDownMethodName, nullptr, 0,
                            PrivacyCheck::kCheck);
}

// Same order as keyDown, but the dispatching flag is not raised for a release.
void Player::keyUp(const KeyEvent& event) {
  if (checkAbort()) return;
  storeLastKey(event, KeyMotion::kRelease);
  (void)broadcastClipEvent(ClipEvent::kKeyUp, RunHandlers::kNow);
  (void)callOnDomainGlobals(PlayerNames::kKeyListenersName, PlayerNames::kKeyUpMethodName, nullptr, 0,
                            PrivacyCheck::kCheck);
}

// Returns true at the first taker, and the later stages then never see the key. out is zeroed
// first, so it is defined on every return; only navigation is handed it to fill.
bool Player::keyPress(const KeyEvent& event, int32_t* out) {
  if (out != nullptr) *out = 0;
  if (checkAbort()) return false;
  bool explicitOrder = false;
  const int32_t count = collectStageFocusables(&explicitOrder);
  for (int32_t i = 0; i < count; ++i) {
    DisplayNode* node = m_keys.focusables[i];
    // If the second and fifth focusable both want the key, only the second gets it, since the loop
    // returns there.
    if (node != nullptr && runKeyHandlersOf(*node, event)) {
      // The button's actions may only have been queued so far; running them now lets the redraw
      // show their effect.
      runQueuedActions();
      requestRedraw();
      return true;
    }
  }
  // A key that navigation uses is not typed into the focused field.
  if (navigateByKey(event, out)) return true;
  return textFieldKeyPress(event);
}

// A clip acting as a button is asked through its clip events, a defined button through its
// condition records. Other nodes, and buttons of another tag form, let the key pass on.
bool Player::runKeyHandlersOf(DisplayNode& node, const KeyEvent& event) {
  if (node.actsAsButton()) {
    MovieInstance* clip = node.ownTimeline();
    // Such a node without a timeline refuses the key here and is not tried as a defined button.
    if (clip == nullptr) return false;
    ClipEventDispatch how;
    how.keyCode = event.code;
    return clip->clipEvents().dispatch(*clip, ClipEvent::kKeyPress, how);
  }
  if (node.kindCode() != static_cast<uint8_t>(DefinitionKind::kButton) || node.definition == nullptr ||
      node.definition->tagCode != kButtonTagSecondForm) {
    return false;
  }
  return runButtonKeyConditions(node, event.code);
}

bool Player::runButtonKeyConditions(DisplayNode& button, int32_t keyCode) {
  // Condition words carry seven bits of key code: no other code can match.
  if (keyCode <= 0 || keyCode > kConditionKeyMask) return false;
  StageView* view = stage();
  MovieInstance* timeline = button.timeline;
  ActionQueue* queue = view != nullptr ? view->actionQueue(StageQueue::kNormal) : nullptr;
  // Without a queue or timeline the key is not claimed, so it can still reach the next focusable.
  if (queue == nullptr || timeline == nullptr) return false;
  const ButtonRecordReader records(*button.definition);
  ButtonConditionReader conditions(records);
  ButtonCondition condition;
  while (conditions.next(&condition)) {
    // A condition without a key holds 0 in these bits; the range test above keeps code 0 from
    // matching it.
    if (((condition.conditions >> kConditionKeyShift) & kConditionKeyMask) != keyCode) continue;
    ActionRequest request;
    // The request points into the movie's data rather than holding a copy, so that data must stay
    // in place until the queue has run.
    request.code = records.movieData() + condition.actionsPosition;
    request.available = condition.actionsLength;
    request.target = timeline;
    request.targetObject = timeline->scriptObject();
    // A refused record still counts as the key's use: the button claimed it.
    (void)enqueueAction(*queue, this, request);
    return true;
  }
  return false;
}
