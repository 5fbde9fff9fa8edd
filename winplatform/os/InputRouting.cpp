// Turns backend events into window messages: the window an event goes to,
// the message numbers and the packing of their arguments.
#include <algorithm>

#include "winplatform/os/Clock.h"
#include "winplatform/os/DroppedFiles.h"
#include "winplatform/os/Cursor.h"
#include "winplatform/os/InputCompositionState.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/Utf8Text.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// Where the pointer is taken to be once it has left every window.
constexpr WinPoint kPointerOutside{-32000, -32000};

// Key-message `second` bits: repeat count 1, the alt context, the previous
// key state and the transition.
constexpr intptr_t kKeyRepeatOne = 1;
constexpr intptr_t kKeyAltContext = intptr_t{1} << 29;
constexpr intptr_t kKeyWasDown = intptr_t{1} << 30;
// Shifting an intptr_t rather than an int keeps this a plain positive bit where intptr_t has 64
// bits.
constexpr intptr_t kKeyReleased = intptr_t{1} << 31;

// The composition message's `second` bit saying the cursor position changed.
constexpr intptr_t kImeCursorPosition = 0x80;

// Builds the flags from the recorded key state, not from the event. convertPointer records a
// button before calling this, so a left press carries kMouseFlagLeft in its own message and the
// matching release does not.
uintptr_t pointerFlags() {
  uintptr_t flags = 0;
  if (keyIsDown(kVkLeftButton)) flags |= kMouseFlagLeft;
  if (keyIsDown(kVkRightButton)) flags |= kMouseFlagRight;
  if (keyIsDown(kVkShift)) flags |= kMouseFlagShift;
  if (keyIsDown(kVkControl)) flags |= kMouseFlagControl;
  return flags;
}

int32_t buttonKey(PointerButton button) {
  switch (button) {
    case PointerButton::kLeft: return kVkLeftButton;
    case PointerButton::kRight: return kVkRightButton;
    case PointerButton::kMiddle: return kVkMiddleButton;
  }
  return kVkLeftButton;
}

// A window whose class entry cannot be found counts as not wanting double clicks.
bool classHasDoubleClicks(Window* window) {
  const WindowClassEntry* entry = findClassEntry(window->classAtom);
  return entry != nullptr && (entry->description.style & kClassDoubleClicks) != 0;
}

// A press in a window's menu strip goes to the menu code.
bool routeToMenuBar(const BackendEvent& event, Window* target) {
  // Only a window without a parent can have a menu strip. Once the point is inside it the result
  // is true whatever the event was, so releases, right presses and moves there never reach the
  // window as client messages.
  if (target->parent != nullptr || !menuBarRect(target).contains(event.point)) return false;
  const MenuBarHandler* handler = windowSystem().menuBar;
  if (event.kind == BackendEventKind::kButtonDown && event.button == PointerButton::kLeft &&
      windowAcceptsInput(target) && handler != nullptr && handler->click != nullptr) {
    // The handler gets the point relative to the window's corner, not its client area: with the
    // window at (100, 50), a press at (130, 60) arrives as (30, 10).
    handler->click(target, target->menu, {event.point.x - target->rect.left, event.point.y - target->rect.top});
  } else if (event.kind == BackendEventKind::kPointerMove) {
    // The caller queues no kMsgSetCursor for the strip, so the shape has to be set here directly.
    setCursorShape(CursorShape::kArrow);
  }
  return true;
}

uint32_t buttonMessage(const BackendEvent& event, Window* target) {
  bool down = event.kind == BackendEventKind::kButtonDown;
  if (event.button == PointerButton::kLeft) {
    if (!down) return kMsgLeftButtonUp;
    // In a class without the double-click style, the second press of a pair stays an ordinary
    // press.
    return event.clicks >= 2 && classHasDoubleClicks(target) ? kMsgLeftButtonDoubleClick : kMsgLeftButtonDown;
  }
  if (event.button == PointerButton::kRight) return down ? kMsgRightButtonDown : kMsgRightButtonUp;
  // The middle button has no message. Zero tells convertPointer to queue nothing, though its
  // pressed state has been recorded by then.
  return 0;
}

void convertWheel(const BackendEvent& event, Window* under, std::vector<WindowMessage>& out) {
  WindowSystem& system = windowSystem();
  // The wheel turns for the window with the focus, as keys do.
  Window* target = system.capture != nullptr ? system.capture : system.focus != nullptr ? system.focus : under;
  if (target == nullptr || !windowAcceptsInput(target)) return;
  // The cast through uint32_t stops a negative wheel delta from extending its sign into the upper
  // half of a 64-bit `first`. The position that follows stays in screen coordinates, while the
  // other pointer messages carry client coordinates.
  uintptr_t first = static_cast<uintptr_t>(static_cast<uint32_t>(
      makeLongArgument(static_cast<int32_t>(pointerFlags()), event.wheelDelta)));
  out.push_back(makeWindowMessage(target, kMsgMouseWheel, first, makeLongArgument(event.point.x, event.point.y)));
}

void convertPointer(const BackendEvent& event, std::vector<WindowMessage>& out) {
  WindowSystem& system = windowSystem();
  // The position and the button state are stored before a target is looked for, so they stay
  // current even when the event ends up producing no message.
  system.pointer = event.point;
  if (event.kind == BackendEventKind::kButtonDown || event.kind == BackendEventKind::kButtonUp) {
    system.keysDown[buttonKey(event.button)] = event.kind == BackendEventKind::kButtonDown;
  }
  // A capturing window takes the event wherever the pointer is. It also bypasses the menu strip
  // and gets no kMsgSetCursor.
  Window* target = system.capture;
  bool captured = target != nullptr;
  if (!captured) target = windowFromPoint(event.point);
  // This comes before the null test because the wheel can still go to the focus window when the
  // pointer is over none of ours.
  if (event.kind == BackendEventKind::kWheel) {
    convertWheel(event, target, out);
    return;
  }
  if (target == nullptr) return;
  if (!captured && routeToMenuBar(event, target)) return;
  if (!windowAcceptsInput(target)) return;
  uint32_t message = event.kind == BackendEventKind::kPointerMove ? kMsgMouseMove : buttonMessage(event, target);
  if (message == 0) return;
  if (!captured) {
    // The cursor message goes ahead of the mouse message it belongs to and names that message in
    // its argument, so the window can settle the pointer's shape before it handles the move or
    // press.
    out.push_back(makeWindowMessage(target, kMsgSetCursor, reinterpret_cast<uintptr_t>(target),
                            makeLongArgument(kHitClient, static_cast<int32_t>(message))));
  }
  WinPoint client = screenToClient(target, event.point);
  out.push_back(makeWindowMessage(target, message, pointerFlags(), makeLongArgument(client.x, client.y)));
}

// Keys and text for a focus window that does not accept input are dropped, not passed to another
// window.
Window* keyTarget() {
  Window* target = windowSystem().focus;
  return target != nullptr && windowAcceptsInput(target) ? target : nullptr;
}

// Messages name the shift, control and alt keys without their side.
int32_t keyWithoutSide(int32_t key) {
  switch (key) {
    case kVkLeftShift:
    case kVkRightShift:
      return kVkShift;
    case kVkLeftControl:
    case kVkRightControl:
      return kVkControl;
    case kVkLeftMenu:
    case kVkRightMenu:
      return kVkMenu;
    default:
      return key;
  }
}

void convertKey(const BackendEvent& event, std::vector<WindowMessage>& out) {
  // The range check protects the index into keysDown below; key 0 is turned away as well.
  if (event.virtualKey <= 0 || event.virtualKey > 255) return;
  bool down = event.kind == BackendEventKind::kKeyDown;
  // Stored under the key's own side, and before the target test, so that shift, control and alt
  // stay right even while no window has the focus. keyIsDown joins the sides again.
  windowSystem().keysDown[event.virtualKey] = down;
  Window* target = keyTarget();
  if (target == nullptr) return;
  int32_t key = keyWithoutSide(event.virtualKey);
  bool altKey = key == kVkMenu;
  // When alt itself is released, keysDown already says it is up. Testing the key as well keeps
  // that release a system key message.
  bool alt = keyIsDown(kVkMenu) || altKey;
  // Alt combinations and F10 are system keys: they never reach a window as
  // ordinary key messages.
  bool system = alt || key == kVkF10;
  uint32_t message = down ? (system ? kMsgSysKeyDown : kMsgKeyDown) : (system ? kMsgSysKeyUp : kMsgKeyUp);
  intptr_t second = kKeyRepeatOne;
  // Alt's own release is the one alt message without the context bit. Pressing alt gives
  // 0x20000001 (repeat count and context); releasing it gives 0xC0000001 (repeat count, was down,
  // released). F10 without alt is a system key too, but has no context bit.
  if (alt && (down || !altKey)) second |= kKeyAltContext;
  if (event.repeat || !down) second |= kKeyWasDown;
  if (!down) second |= kKeyReleased;
  out.push_back(makeWindowMessage(target, message, static_cast<uintptr_t>(key), second));
}

// Committed text takes one of two ways: during a composition it becomes the result string and ends
// the composition, otherwise it is sent as characters.
void convertText(const BackendEvent& event, std::vector<WindowMessage>& out) {
  Window* target = keyTarget();
  CompositionState& composition = compositionState();
  std::u16string units = utf8ToUtf16(event.text);
  if (composition.composing) {
    // Text that ends a composition is its result.
    composition.composing = false;
    composition.hasComposition = false;
    composition.composition.clear();
    composition.hasResult = true;
    composition.result = units;
    composition.cursor = 0;
    // The record is updated before this return, so a composition that ends while no window has the
    // focus does not remain open and swallow later text.
    if (target == nullptr) return;
    // The message carries only the last unit; the whole result is read through
    // currentResultString.
    uintptr_t last = units.empty() ? 0 : units.back();
    out.push_back(makeWindowMessage(target, kMsgImeComposition, last, kImeResultString));
    out.push_back(makeWindowMessage(target, kMsgImeEndComposition, 0, 0));
    return;
  }
  if (target == nullptr) return;
  // One message is sent per UTF-16 unit, so a character beyond U+FFFF takes two: U+1F600 arrives
  // as 0xD83D, then 0xDE00.
  for (char16_t unit : units) out.push_back(makeWindowMessage(target, kMsgChar, unit, kKeyRepeatOne));
}

void convertComposition(const BackendEvent& event, std::vector<WindowMessage>& out) {
  Window* target = keyTarget();
  CompositionState& composition = compositionState();
  std::u16string units = utf8ToUtf16(event.text);
  // Empty text with no composition open has nothing to end. Without this test it would queue a
  // start and an end around nothing.
  if (!composition.composing && units.empty()) return;
  // Must be read before the next line overwrites composing.
  bool starting = !composition.composing;
  composition.composing = !units.empty();
  composition.hasComposition = true;
  composition.hasResult = false;
  composition.result.clear();
  composition.composition = units;
  // Keeps the cursor within the string: with three units, 7 becomes 3 and -1 becomes 0.
  composition.cursor = std::max(0, std::min(event.cursor, static_cast<int32_t>(units.size())));
  if (target == nullptr) return;
  if (starting) out.push_back(makeWindowMessage(target, kMsgImeStartComposition, 0, 0));
  uintptr_t last = units.empty() ? 0 : units.back();
  out.push_back(makeWindowMessage(target, kMsgImeComposition, last, kImeCompositionString | kImeCursorPosition));
  // Emptied text ends the composition without a result. The window first gets a composition
  // message with an empty string, which lets it clear what it shows, and then the end.
  if (units.empty()) out.push_back(makeWindowMessage(target, kMsgImeEndComposition, 0, 0));
}

void convertFocus(const BackendEvent& event) {
  WindowSystem& system = windowSystem();
  Window* top = windowOfNative(event.window);
  if (top == nullptr) return;
  if (event.kind == BackendEventKind::kFocusOut) {
    // The focus is cleared only if it lies within the window that lost it, so a focus-out arriving
    // after the focus has moved to another top-level window does no harm.
    if (system.focus != nullptr && topLevelWindow(system.focus) == top) setFocusWindow(nullptr);
    return;
  }
  // A window disabled by a modal window passes the focus on to that window.
  if (!windowAcceptsInput(top)) {
    Window* modal = nullptr;
    // There is no early exit, so of several suitable owned windows the last in the list is taken.
    // If there is none, the focus stays as it is.
    for (Window* window : system.windows) {
      if (window->owner == top && windowReallyVisible(window) && windowAcceptsInput(window)) modal = window;
    }
    if (modal == nullptr) return;
    top = modal;
  }
  // A focus already somewhere inside this window is kept; otherwise the window's last focused one
  // gets it back.
  if (system.focus != nullptr && topLevelWindow(system.focus) == top) return;
  setFocusWindow(top->lastFocus != nullptr ? top->lastFocus : top);
}

void convertDrop(const BackendEvent& event, std::vector<WindowMessage>& out) {
  Window* target = windowFromPoint(event.point);
  // A drop outside our known windows falls back to the native window that reported it. From there
  // the search climbs the parents to the first that accepts drops.
  if (target == nullptr) target = windowOfNative(event.window);
  while (target != nullptr && !target->acceptsDrops) target = target->parent;
  if (target == nullptr || !windowAcceptsInput(target) || event.paths.empty()) return;
  // Allocated only after every test has passed. The message's `first` then carries the only
  // pointer to the list, so whoever takes the message must finish the drop; discardMessage does so
  // for messages that are thrown away.
  DropList* drop = new DropList;
  drop->paths = event.paths;
  drop->point = screenToClient(target, event.point);
  out.push_back(makeWindowMessage(target, kMsgDropFiles, reinterpret_cast<uintptr_t>(drop), 0));
}

}  // namespace

// Appends any number of messages to out, including none. Focus, resize and expose events are acted
// on at once and queue nothing here; key, button and composition state also changes now, as the
// event is converted.
void convertBackendEvent(const BackendEvent& event, std::vector<WindowMessage>& out) {
  switch (event.kind) {
    case BackendEventKind::kPointerMove:
    case BackendEventKind::kButtonDown:
    case BackendEventKind::kButtonUp:
    case BackendEventKind::kWheel:
      convertPointer(event, out);
      return;
    case BackendEventKind::kPointerLeft:
      // Only the stored position changes; the capture and the held buttons stay as they were.
      windowSystem().pointer = kPointerOutside;
      return;
    case BackendEventKind::kKeyDown:
    case BackendEventKind::kKeyUp:
      convertKey(event, out);
      return;
    case BackendEventKind::kText:
      convertText(event, out);
      return;
    case BackendEventKind::kTextEditing:
      convertComposition(event, out);
      return;
    case BackendEventKind::kFocusIn:
    case BackendEventKind::kFocusOut:
      convertFocus(event);
      return;
    case BackendEventKind::kResize:
      if (Window* top = windowOfNative(event.window)) applyNativeResize(top, event.width, event.height);
      return;
    case BackendEventKind::kExpose:
      if (Window* top = windowOfNative(event.window)) presentWholeWindow(top);
      return;
    case BackendEventKind::kCloseRequest:
      // A window that does not accept input, for example behind a modal one, ignores the request
      // to close.
      if (Window* top = windowOfNative(event.window); top != nullptr && windowAcceptsInput(top)) {
        out.push_back(makeWindowMessage(top, kMsgClose, 0, 0));
      }
      return;
    case BackendEventKind::kDropFiles:
      convertDrop(event, out);
      return;
  }
}

// Call this for a message that will not be delivered. Of the messages made here only a
// dropped-files one owns memory; the pointer in kMsgSetCursor is just the target window.
void discardMessage(const WindowMessage& message) {
  if (message.message == kMsgDropFiles) finishDrop(reinterpret_cast<DropList*>(message.first));
}

// Forgets the composition and the pointer position only. keysDown, the focus and the capture are
// not touched.
void resetInputState() {
  compositionState() = CompositionState();
  windowSystem().pointer = kPointerOutside;
}
