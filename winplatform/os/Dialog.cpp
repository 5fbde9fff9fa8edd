// Dialog boxes: the template registry, the dialog window and its modal
// loop with the keyboard interface of dialogs, and control text access.
#include "winplatform/os/Dialog.h"

#include <algorithm>
#include <map>
#include <utility>

#include "winplatform/os/DialogControls.h"
#include "winplatform/os/DialogRun.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/UiAutomation.h"
#include "winplatform/os/UiPainter.h"
#include "winplatform/os/UiStyle.h"
#include "winplatform/os/Window.h"

namespace {

// Runs modal dialogs on top of ordinary windows. runDialog builds a window from a template, ties
// it through openDialogs to a DialogState in its own stack frame, and pumps messages until
// endDialog marks that state as ended. dialogWindowProc offers each message to the caller's
// procedure first, while dialogKey takes the keyboard keys out of the loop before they are
// dispatched. Button clicks, Escape and close requests reach the procedure as kMsgCommand; a
// command does not end the dialog until the procedure calls endDialog.
struct DialogState {
  DialogProc procedure = nullptr;
  bool ended = false;
  intptr_t result = 0;
};

// Built on first use, so a registration made during another file's static initialisation finds a
// constructed map.
std::map<int32_t, DialogTemplate>& dialogRegistry() {
  static std::map<int32_t, DialogTemplate> registry;
  return registry;
}

// Holds pointers into the stack frames of running runDialog calls, one entry for each nested
// dialog, so an entry must be erased before its frame returns.
std::map<Window*, DialogState*>& openDialogs() {
  static std::map<Window*, DialogState*> dialogs;
  return dialogs;
}

// Null before runDialog has entered the window and after it has erased it; messages sent while the
// window is built or destroyed therefore get default handling and never reach the procedure.
DialogState* dialogState(Window* window) {
  auto found = openDialogs().find(window);
  return found == openDialogs().end() ? nullptr : found->second;
}

// Gives keys and close requests the same form as a button click. The control is null when the
// template has no control with that id.
void sendCommand(Window* dialog, int32_t id, Window* control) {
  sendMessage(dialog, kMsgCommand, static_cast<uintptr_t>(makeLongArgument(id, kButtonClicked)),
              reinterpret_cast<intptr_t>(control));
}

// What the dialog does with a message its procedure leaves alone: paint its
// face, and turn a close request into Cancel.
intptr_t dialogWindowProc(Window* dialog, uint32_t message, uintptr_t first, intptr_t second) {
  DialogState* state = dialogState(dialog);
  if (state != nullptr && state->procedure != nullptr) {
    intptr_t handled = state->procedure(dialog, message, first, second);
    // A paint message goes on to the switch even when the procedure says it handled it, so the
    // face is still filled and the paint ended.
    if (handled != 0 && message != kMsgPaint) return handled;
  }
  switch (message) {
    // Claims the erase without drawing, because painting fills the whole client area anyway.
    case kMsgEraseBackground: return 1;
    case kMsgPaint: {
      WinRect clip;
      if (beginPaint(dialog, &clip)) {
        WindowPixels pixels = windowPixels(dialog);
        uiPainter()->fillRect(pixels, clientRect(dialog), kUiFaceColour);
        endPaint(dialog);
      }
      return 0;
    }
    // Leaves the window standing, unlike defaultWindowProc, which would destroy it; the procedure
    // decides whether Cancel ends the dialog.
    case kMsgClose: sendCommand(dialog, kIdCancel, dialogItem(dialog, kIdCancel)); return 0;
    default: return defaultWindowProc(dialog, message, first, second);
  }
}

uint16_t dialogWindowClass() {
  WindowClass windowClass;
  windowClass.procedure = dialogWindowProc;
  windowClass.name = kDialogClassName;
  windowClass.backgroundRgb = kUiFaceColour;
  return findOrRegisterWindowClass(windowClass);
}

// One level of parents is enough, since the controls are created as direct children of the dialog.
bool isInDialog(Window* window, Window* dialog) {
  return window != nullptr && (window == dialog || windowParent(window) == dialog);
}

// Tab order is the order of the template's controls.
void moveFocus(Window* dialog, int32_t step) {
  int32_t count = childWindowCount(dialog);
  if (count == 0) return;
  int32_t current = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (childWindowAt(dialog, i) == focusWindow()) current = i;
  }
  // With nothing focused, the start is chosen so that the first try lands on an end: with 4
  // controls, Tab starts at 3 and tries 0, while Shift+Tab starts at 0 and tries 3.
  int32_t start = current >= 0 ? current : step > 0 ? count - 1 : 0;
  for (int32_t tried = 1; tried <= count; ++tried) {
    // The second addition of count lifts a negative remainder: start 0, step -1 and count 4 give
    // -1, then 3. The last try is the start itself, so a lone focusable control keeps the focus.
    int32_t index = ((start + step * tried) % count + count) % count;
    Window* child = childWindowAt(dialog, index);
    if (controlTakesFocus(child)) {
      setFocusWindow(child);
      return;
    }
  }
}

Window* defaultButton(Window* dialog) {
  for (int32_t i = 0; i < childWindowCount(dialog); ++i) {
    Window* child = childWindowAt(dialog, i);
    DialogControlKind kind;
    if (dialogControlKind(child, &kind) && kind == DialogControlKind::kDefaultButton) return child;
  }
  return nullptr;
}

// The keys every dialog handles before its controls see them: Tab moves the
// focus, Enter presses the focused or the default button, Escape cancels,
// Space presses the focused button. True when the key was taken.
bool dialogKey(Window* dialog, const WindowMessage& message) {
  // A key taken here skips translateMessage and dispatchMessage, so a focused control never sees
  // it.
  if (message.message != kMsgKeyDown || !isInDialog(message.window, dialog)) return false;
  Window* focused = focusWindow();
  switch (static_cast<int32_t>(message.first)) {
    case kVkTab: moveFocus(dialog, keyIsDown(kVkShift) ? -1 : 1); return true;
    case kVkEscape: sendCommand(dialog, kIdCancel, dialogItem(dialog, kIdCancel)); return true;
    case kVkReturn: {
      Window* button = dialogButtonControl(focused) ? focused : defaultButton(dialog);
      // Without a default button Enter still sends kIdOk, with a null control. A disabled button
      // sends nothing, but the key counts as taken.
      if (button == nullptr) sendCommand(dialog, kIdOk, nullptr);
      else if (windowEnabled(button)) notifyButtonClicked(button);
      return true;
    }
    case kVkSpace:
      // Away from a button, Space must go on through the loop so that an edit field can receive it
      // as a character.
      if (!dialogButtonControl(focused)) return false;
      notifyButtonClicked(focused);
      return true;
    default: return false;
  }
}

Window* firstFocusable(Window* dialog) {
  for (int32_t i = 0; i < childWindowCount(dialog); ++i) {
    if (controlTakesFocus(childWindowAt(dialog, i))) return childWindowAt(dialog, i);
  }
  return nullptr;
}

// Returns a complete dialog or null: if one control fails, the window is destroyed again. The
// state is not registered yet, so the procedure sees none of this.
Window* createDialogWindow(const DialogTemplate& dialogTemplate, Window* owner) {
  uint16_t atom = dialogWindowClass();
  if (atom == 0) return nullptr;
  Window* dialog = createWindow(atom, dialogTemplate.title.c_str(), kStylePopup | kStyleCaption | kStyleSystemMenu,
                                nullptr, owner);
  if (dialog == nullptr) return nullptr;
  // The template gives the client size, so this must come before the frame is measured for
  // centring.
  setClientSize(dialog, dialogTemplate.width, dialogTemplate.height);
  // Centred over the owner (or the screen) and kept on the screen; a
  // dialog procedure may move it on initialisation.
  WinRect frame = windowRect(dialog);
  ScreenInfo screen = screenInfo();
  WinRect over = owner != nullptr ? windowRect(owner) : WinRect{0, 0, screen.width, screen.height};
  // The outer max wins when the dialog is wider than the screen: a 900 pixel frame on an 800 pixel
  // screen has a limit of -100, and x becomes 0, keeping the left edge in view.
  int32_t x = std::max(0, std::min(over.left + (over.width() - frame.width()) / 2, screen.width - frame.width()));
  int32_t y = std::max(0, std::min(over.top + (over.height() - frame.height()) / 2, screen.height - frame.height()));
  setWindowRect(dialog, {x, y, x + frame.width(), y + frame.height()}, false);
  for (const DialogControl& control : dialogTemplate.controls) {
    if (createDialogControl(dialog, control) == nullptr) {
      destroyWindow(dialog);
      return nullptr;
    }
  }
  return dialog;
}

void runDialogLoop(Window* dialog, DialogState& state) {
  WindowMessage message;
  while (!state.ended && isWindow(dialog)) {
    // Done before waiting, so controls that the previous message enabled or disabled are redrawn.
    refreshControlStates(dialog);
    if (!getMessage(&message)) {
      // The quit request was used up by this loop; posting it again lets the loop outside the
      // dialog end too.
      postQuitMessage(quitCode());
      break;
    }
    if (dialogKey(dialog, message)) continue;
    translateMessage(message);
    dispatchMessage(message);
  }
}

}  // namespace

void registerDialogResource(int32_t id, DialogTemplate dialogTemplate) {
  dialogRegistry()[id] = std::move(dialogTemplate);
}

intptr_t dialogBox(int32_t templateId, Window* owner, DialogProc procedure, intptr_t parameter) {
  auto found = dialogRegistry().find(templateId);
  if (found == dialogRegistry().end()) return -1;
  // A copy, so a procedure that registers templates cannot pull this one away.
  DialogTemplate dialogTemplate = found->second;
  return runDialog(dialogTemplate, templateId, owner, procedure, parameter, DialogAutomation::kOffered);
}

intptr_t runDialog(const DialogTemplate& dialogTemplate, int32_t templateId, Window* owner,
                   DialogProc procedure, intptr_t parameter, DialogAutomation automation) {
  if (owner != nullptr && !isWindow(owner)) owner = nullptr;
  Window* dialog = createDialogWindow(dialogTemplate, owner);
  if (dialog == nullptr) return -1;
  DialogState state;
  state.procedure = procedure;
  // Entered before kMsgInitDialog, so the procedure can already call endDialog from there; the
  // dialog is then never shown.
  openDialogs()[dialog] = &state;
  // An owner that was already disabled, for example by an outer dialog, must stay disabled
  // afterwards.
  bool ownerWasEnabled = owner != nullptr && windowEnabled(owner);
  if (ownerWasEnabled) enableWindow(owner, false);

  Window* first = firstFocusable(dialog);
  intptr_t focusFirst = procedure != nullptr
                            ? procedure(dialog, kMsgInitDialog, reinterpret_cast<uintptr_t>(first), parameter)
                            : 1;
  if (!state.ended && isWindow(dialog)) {
    // Tested again because the procedure may have disabled the control during initialisation.
    if (focusFirst != 0 && first != nullptr && controlTakesFocus(first)) setFocusWindow(first);
    // dialogKey only takes keys sent to the dialog or its controls, so the focus must not stay
    // outside.
    if (!isInDialog(focusWindow(), dialog)) setFocusWindow(dialog);
    showWindow(dialog, kShow);
    updateWindow(dialog);
  }
  UiAutomation* hook = uiAutomation();
  // The state is checked again after the hook, which may have ended the dialog by clicking a
  // button; that result must not be replaced by kIdCancel.
  if (!state.ended && automation == DialogAutomation::kOffered && hook != nullptr &&
      hook->dialogOpened(dialog, templateId) == AutomationAnswer::kAnswered && !state.ended) {
    // An answered dialog never waits for a person.
    state.ended = true;
    state.result = kIdCancel;
  }
  runDialogLoop(dialog, state);

  // Erased before the window is destroyed, so the procedure gets no messages from the teardown.
  // The owner may have vanished during the loop, hence the isWindow tests that follow.
  openDialogs().erase(dialog);
  if (ownerWasEnabled && isWindow(owner)) enableWindow(owner, true);
  if (isWindow(dialog)) destroyWindow(dialog);
  if (owner != nullptr && isWindow(owner)) setFocusWindow(owner);
  // Zero means that a quit request or the loss of the window stopped the loop without endDialog.
  return state.ended ? state.result : 0;
}

// Only marks the state; the window lives until runDialog next tests it. A second call before then
// replaces the result.
bool endDialog(Window* dialog, intptr_t result) {
  DialogState* state = dialogState(dialog);
  if (state == nullptr) return false;
  state->ended = true;
  state->result = result;
  return true;
}

// When ids repeat, the first child in order wins.
Window* dialogItem(Window* dialog, int32_t id) {
  if (dialog == nullptr || !isWindow(dialog)) return nullptr;
  for (int32_t i = 0; i < childWindowCount(dialog); ++i) {
    Window* child = childWindowAt(dialog, i);
    if (windowId(child) == id) return child;
  }
  return nullptr;
}

int32_t dialogControlId(Window* control) { return isDialogControl(control) ? windowId(control) : 0; }

// The dialog procedure runs before this returns, so the dialog may already be marked as ended when
// the caller gets true.
bool clickDialogButton(Window* dialog, int32_t id) {
  Window* button = dialogItem(dialog, id);
  if (button == nullptr || !dialogButtonControl(button) || !windowEnabled(button)) return false;
  notifyButtonClicked(button);
  return true;
}

bool windowText(Window* window, std::string* text) {
  if (window == nullptr || !isWindow(window)) return false;
  *text = isDialogControl(window) ? controlText(window) : windowTitle(window);
  return true;
}

void setWindowText(Window* window, const char* text) {
  if (window == nullptr || !isWindow(window)) return;
  // Null text empties a control as well, since its decoding treats null as empty.
  if (isDialogControl(window)) setControlText(window, text);
  else setWindowTitle(window, text != nullptr ? text : "");
}
