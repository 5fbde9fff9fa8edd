// The stage's button tracking: one tracked button and its state, moved by
// the node under the pointer and whether the pointer's button is pressed.
#include "movie/display/StageView.h"

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"

namespace {

// ORDER: transition index (see StageButtonEvents.cpp).
enum Transition : int32_t {
  kEnter = 0,
  kLeave = 1,
  kPress = 2,
  kRelease = 3,
  kDragOff = 4,
  kDragBack = 5,
  kReleaseOutside = 6,
  kMenuEnter = 7,
  kMenuLeave = 8,
};

}  // namespace

uint32_t StageView::buttonTrackingState() const {
  if (!hasDisplayList()) return kButtonIdle;
  const DisplayNode* tracked = m_displayList->trackedButton();
  if (tracked == nullptr || m_displayList->focusNode() != tracked) return kButtonIdle;
  return m_displayList->trackedState();
}

bool StageView::trackButton(DisplayNode* node, bool pressed) {
  if (!hasDisplayList()) return false;
  DisplayList& list = *m_displayList;
  bool anyStep = false;
  // A second round serves the node entered when the first left a button.
  for (int round = 0; round < 2; ++round) {
    DisplayNode* tracked = list.trackedButton();
    // The tracked button is the stage's focus node; one whose focus was
    // taken away (hiding it does) is tracked no more.
    if (tracked != nullptr && list.focusNode() != tracked) tracked = nullptr;
    if (tracked == nullptr) list.forgetTrackedButton();
    list.setEventNode(node);
    const uint32_t state = tracked != nullptr ? list.trackedState() : static_cast<uint32_t>(kButtonIdle);
    // The button a step acts on, the state it leads to (which is also the
    // state it shows) and the transition it runs; none when the event
    // changes nothing.
    DisplayNode* subject = nullptr;
    uint32_t next = state;
    int32_t transition = -1;
    switch (state) {
      case kButtonIdle:
        if (node == nullptr) break;
        if (!pressed) {
          subject = node, next = kButtonOver, transition = kEnter;
        } else if (node->tracksAsMenu()) {
          subject = node, next = kButtonDown, transition = kMenuEnter;
        }
        break;
      case kButtonOver:
        if (node != tracked) {
          subject = tracked, next = kButtonIdle, transition = kLeave;
        } else if (pressed) {
          subject = tracked, next = kButtonDown, transition = kPress;
        }
        break;
      case kButtonDown:
        if (node == tracked) {
          if (!pressed) subject = tracked, next = kButtonOver, transition = kRelease;
        } else if (tracked->tracksAsMenu()) {
          subject = tracked, next = kButtonIdle, transition = kMenuLeave;
        } else {
          subject = tracked, next = kButtonPressedOutside, transition = kDragOff;
        }
        break;
      case kButtonPressedOutside:
        if (node == tracked) {
          subject = tracked, next = kButtonDown, transition = kDragBack;
        } else if (!pressed) {
          subject = tracked, next = kButtonIdle, transition = kReleaseOutside;
        }
        break;
      default:
        break;
    }
    if (subject == nullptr) return anyStep;
    if (subject->isEnabledForInput()) {
      setButtonState(*subject, next, false);
      sendButtonEvent(*subject, transition);
    } else {
      // A disabled button falls back to idle without an event; the step
      // still counts, so the pointer's and the keyboard's followers (the
      // cursor, the focus highlight) see the button reached.
      next = kButtonIdle;
      setButtonState(*subject, kButtonIdle, false);
    }
    anyStep = true;
    // The events may have removed the button; it is tracked no more then.
    if (next == kButtonIdle || (subject != list.trackedButton() && subject != node) ||
        (subject == node && list.eventNode() == nullptr)) {
      list.forgetTrackedButton();
    } else {
      list.rememberTrackedButton(*subject, next);
    }
    // Follow-up: the node under the pointer, unless it went or is disabled,
    // gets its own step when the step above left nothing tracked.
    if (list.eventNode() == nullptr || (node != nullptr && !node->isEnabledForInput())) node = nullptr;
    if (list.trackedButton() != nullptr || node == nullptr) return anyStep;
  }
  return anyStep;
}
