// The layer's dialog controls: static text, edit field and push buttons as
// child windows, with their state, drawing and input.
#include "winplatform/os/DialogControls.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/PlatformTexts.h"
#include "winplatform/os/UiPainter.h"
#include "winplatform/os/UiStyle.h"

namespace {

// Implements dialog controls as child windows that share one window procedure and differ by the
// kind in their ControlState. createDialogControl makes the window and files its state in
// controls(); kMsgDestroy removes the state, after which the window no longer counts as a control.
// Input changes the state and invalidates the window, and paintControl later draws from that
// state. Clicks and text changes also go to the parent as kMsgCommand. Text is held as code
// points, so caret and scroll count characters, and it becomes UTF-8 only for drawing and for
// callers.
struct ControlState {
  DialogControlKind kind = DialogControlKind::kStaticText;
  std::u32string text;
  // Must stay between 0 and the text's length, because insert and erase use it as an index and
  // std::u32string throws beyond the end.
  int32_t caret = 0;         //!< edit fields: code points before the caret
  int32_t scroll = 0;        //!< edit fields: code points hidden on the left
  char16_t pendingHigh = 0;  //!< edit fields: a high surrogate awaiting its pair
  bool pressed = false;      //!< buttons: the left button went down on it
  // The enabled state as last drawn; refreshControlStates compares it with the window to find
  // controls that need repainting.
  bool drawnEnabled = true;
};

// Owns the states: erasing an entry frees its ControlState, so no reference to it may be used
// after kMsgDestroy.
std::map<Window*, std::unique_ptr<ControlState>>& controls() {
  static std::map<Window*, std::unique_ptr<ControlState>> all;
  return all;
}

ControlState* stateOf(Window* window) {
  auto found = controls().find(window);
  return found == controls().end() ? nullptr : found->second.get();
}

// Null gives empty text. nextUtf8CodePoint advances the local pointer, and its zero result ends
// the loop.
std::u32string decode(const char* utf8) {
  std::u32string text;
  if (utf8 == nullptr) return text;
  while (uint32_t codePoint = nextUtf8CodePoint(&utf8)) text += static_cast<char32_t>(codePoint);
  return text;
}

std::string encode(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Sent, not posted, so the dialog procedure has run by the time this returns. It may have
// destroyed the control and its state, which is why callers here notify as their last step. An
// edit field with id 100 sends 0x03000064 for kEditChanged: notification high, id low.
void notifyParent(Window* control, uint32_t notification) {
  Window* dialog = windowParent(control);
  if (dialog == nullptr) return;
  sendMessage(dialog, kMsgCommand, static_cast<uintptr_t>(makeLongArgument(windowId(control), static_cast<int32_t>(notification))),
              reinterpret_cast<intptr_t>(control));
}

// ---- Drawing ----

// Breaks text into lines at newlines and, past `width`, at the last blank.
std::vector<std::string> wrapLines(const std::u32string& text, int32_t width) {
  // At least one character per line, so an area narrower than a cell still makes progress.
  int32_t perLine = std::max(1, width / kUiCellWidth);
  std::vector<std::string> lines;
  std::u32string line;
  auto flush = [&] {
    lines.push_back(encode(line));
    line.clear();
  };
  for (char32_t c : text) {
    if (c == U'\n') {
      flush();
      continue;
    }
    // Dropped so that a carriage return and newline pair breaks the line only once.
    if (c == U'\r') continue;
    line += c;
    if (static_cast<int32_t>(line.size()) > perLine) {
      size_t blank = line.rfind(U' ');
      std::u32string rest;
      // With 5 characters per line, "ab cdef" overflows at the e: "ab" is put out, the blank is
      // dropped and "cde" starts the next line. A blank at position 0 is passed over, as breaking
      // there would put out an empty line.
      if (blank != std::u32string::npos && blank > 0) {
        rest = line.substr(blank + 1);
        line.resize(blank);
      } else {
        // No usable blank, so the word is cut and only the overflowing character moves on:
        // "abcdef" gives "abcde" and "f".
        rest = line.substr(line.size() - 1);
        line.pop_back();
      }
      flush();
      line = rest;
    }
  }
  // Runs even when nothing is left, so empty text yields one empty line.
  flush();
  return lines;
}

void paintStatic(Window* window, ControlState& state, WindowPixels& pixels, const WinRect& area) {
  UiPainter* painter = uiPainter();
  painter->fillRect(pixels, area, kUiFaceColour);
  uint32_t colour = windowEnabled(window) ? kUiTextColour : kUiGreyTextColour;
  int32_t y = 0;
  for (const std::string& line : wrapLines(state.text, area.width())) {
    painter->drawText(pixels, {0, y}, line.c_str(), colour, area);
    y += painter->lineHeight();
  }
}

void paintButton(Window* window, ControlState& state, WindowPixels& pixels, const WinRect& area) {
  UiPainter* painter = uiPainter();
  bool enabled = windowEnabled(window);
  painter->fillRect(pixels, area, state.pressed ? kUiBarColour : kUiFaceColour);
  painter->frameRect(pixels, area, enabled ? kUiFrameColour : kUiGreyTextColour);
  if (state.kind == DialogControlKind::kDefaultButton) {
    // A second frame, one pixel further in, sets the default button apart.
    painter->frameRect(pixels, {area.left + 1, area.top + 1, area.right - 1, area.bottom - 1},
                       enabled ? kUiFrameColour : kUiGreyTextColour);
  }
  if (focusWindow() == window) {
    painter->frameRect(pixels, {area.left + 3, area.top + 3, area.right - 3, area.bottom - 3}, kUiFocusColour);
  }
  std::string label = encode(state.text);
  std::string shown;
  for (size_t i = 0; i < label.size(); ++i) {
    // An ampersand is skipped and the character after it kept, so "&OK" shows as "OK" and "A && B"
    // as "A & B"; one at the very end stays. Scanning bytes is enough, since no multibyte UTF-8
    // sequence contains this byte.
    if (label[i] == '&' && i + 1 < label.size()) ++i;
    shown += label[i];
  }
  int32_t x = (area.width() - painter->textWidth(shown.c_str())) / 2;
  int32_t y = (area.height() - painter->lineHeight()) / 2;
  painter->drawText(pixels, {x, y}, shown.c_str(), enabled ? kUiTextColour : kUiGreyTextColour, area);
}

constexpr int32_t kEditPadding = 3;

// Counts whole cells between the paddings: with a cell width of 8, a field 106 pixels wide shows
// 12. It never falls below 1.
int32_t editVisibleCharacters(const WinRect& area) {
  return std::max(1, (area.width() - 2 * kEditPadding) / kUiCellWidth);
}

// Scrolls the field so that the caret stays in view.
void keepCaretVisible(ControlState& state, const WinRect& area) {
  int32_t visible = editVisibleCharacters(area);
  if (state.caret < state.scroll) state.scroll = state.caret;
  // The caret takes one of the visible cells: with 10 visible, scroll 0 and caret 10, scroll
  // becomes 1 and the caret sits in the last cell.
  if (state.caret > state.scroll + visible - 1) state.scroll = state.caret - visible + 1;
  // Text may have shrunk since the last paint; scroll must not pass its end, or substr in
  // paintEdit would throw.
  state.scroll = std::max(0, std::min(state.scroll, static_cast<int32_t>(state.text.size())));
}

void paintEdit(Window* window, ControlState& state, WindowPixels& pixels, const WinRect& area) {
  UiPainter* painter = uiPainter();
  bool enabled = windowEnabled(window);
  painter->fillRect(pixels, area, enabled ? kUiFieldColour : kUiFaceColour);
  painter->frameRect(pixels, area, focusWindow() == window ? kUiFocusColour : kUiFrameColour);
  // Scrolling is settled only here, where the area is known, so the input handlers just move the
  // caret.
  keepCaretVisible(state, area);
  std::string shown = encode(state.text.substr(state.scroll));
  int32_t top = (area.height() - painter->lineHeight()) / 2;
  WinRect inner{area.left + 1, area.top + 1, area.right - 1, area.bottom - 1};
  painter->drawText(pixels, {kEditPadding, top}, shown.c_str(), enabled ? kUiTextColour : kUiGreyTextColour, inner);
  if (focusWindow() == window) {
    // One pixel left of the cell the caret stands before: caret 4, scroll 1 and a cell width of 8
    // give 3 + 24 - 1 = 26.
    int32_t x = kEditPadding + (state.caret - state.scroll) * kUiCellWidth - 1;
    painter->fillRect(pixels, {x, top, x + 1, top + painter->lineHeight()}, kUiTextColour);
  }
}

void paintControl(Window* window) {
  ControlState* state = stateOf(window);
  WinRect clip;
  // When painting does not begin, endPaint is not called either; past this point it runs even
  // without a state, to keep the pair matched.
  if (!beginPaint(window, &clip)) return;
  if (state != nullptr) {
    WindowPixels pixels = windowPixels(window);
    WinRect area = clientRect(window);
    state->drawnEnabled = windowEnabled(window);
    switch (state->kind) {
      case DialogControlKind::kStaticText: paintStatic(window, *state, pixels, area); break;
      case DialogControlKind::kEditField: paintEdit(window, *state, pixels, area); break;
      case DialogControlKind::kPushButton:
      case DialogControlKind::kDefaultButton: paintButton(window, *state, pixels, area); break;
    }
  }
  endPaint(window);
}

// ---- Input ----

void editChanged(Window* window, ControlState& state) {
  invalidateRect(window, nullptr, false);
  notifyParent(window, kEditChanged);
}

// Caret moves fall out of the switch to a plain repaint, while deletions go through editChanged
// and also notify the dialog. A deletion with nothing to delete does neither.
void editKey(Window* window, ControlState& state, int32_t virtualKey) {
  int32_t length = static_cast<int32_t>(state.text.size());
  switch (virtualKey) {
    case kVkLeft: state.caret = std::max(0, state.caret - 1); break;
    case kVkRight: state.caret = std::min(length, state.caret + 1); break;
    case kVkHome: state.caret = 0; break;
    case kVkEnd: state.caret = length; break;
    case kVkBack:
      if (state.caret == 0) return;
      // The caret steps back first and then marks the character to remove: in "abc" with caret 2
      // it becomes 1 and the b goes.
      state.text.erase(static_cast<size_t>(--state.caret), 1);
      editChanged(window, state);
      return;
    case kVkDelete:
      if (state.caret >= length) return;
      state.text.erase(static_cast<size_t>(state.caret), 1);
      editChanged(window, state);
      return;
    default: return;
  }
  invalidateRect(window, nullptr, false);
}

// Character messages carry UTF-16 units; a pair of surrogates is one
// character. Control characters are keys, handled on key down.
void editCharacter(Window* window, ControlState& state, uint32_t unit) {
  char32_t character = unit;
  if (unit >= 0xD800 && unit <= 0xDBFF) {
    // Nothing is inserted until the low half arrives in the next character message.
    state.pendingHigh = static_cast<char16_t>(unit);
    return;
  }
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    // A low surrogate with no high one waiting is dropped, as it stands for no character alone.
    if (state.pendingHigh == 0) return;
    // Each half gives 10 bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200 = 0x1F600.
    character = 0x10000 + ((static_cast<char32_t>(state.pendingHigh) - 0xD800) << 10) + (unit - 0xDC00);
  }
  // Cleared for ordinary characters too, so a high surrogate that was not followed by its pair is
  // forgotten.
  state.pendingHigh = 0;
  // Backspace, for one, has already acted on key down; its character must not be inserted as well.
  if (character < 32 || character == 127) return;
  // The limit counts code points, so a surrogate pair uses one place. A full field ignores the
  // character and sends no notification.
  if (static_cast<int32_t>(state.text.size()) >= kEditMaxCharacters) return;
  state.text.insert(static_cast<size_t>(state.caret), 1, character);
  ++state.caret;
  editChanged(window, state);
}

void editClick(Window* window, ControlState& state, int32_t x) {
  // Half a cell is added so that a click goes to the nearer gap: with a cell width of 8 and scroll
  // 0, x = 14 gives 15 / 8 = 1 and x = 16 gives 17 / 8 = 2. Clicks past the text are then limited
  // to its end.
  int32_t position = state.scroll + (x - kEditPadding + kUiCellWidth / 2) / kUiCellWidth;
  state.caret = std::max(0, std::min(position, static_cast<int32_t>(state.text.size())));
  if (focusWindow() != window) setFocusWindow(window);
  invalidateRect(window, nullptr, false);
}

// A click is a press and a release on the same button. Capture brings the release here even when
// the pointer has left the button, which is how a person can back out of a press.
intptr_t buttonInput(Window* window, ControlState& state, uint32_t message, intptr_t second) {
  switch (message) {
    case kMsgLeftButtonDown:
    case kMsgLeftButtonDoubleClick:
      state.pressed = true;
      setCapture(window);
      if (focusWindow() != window) setFocusWindow(window);
      invalidateRect(window, nullptr, false);
      return 0;
    case kMsgLeftButtonUp: {
      bool wasPressed = state.pressed;
      // Cleared before the capture is released, so a kMsgCaptureChanged that results finds no
      // press left to undo.
      state.pressed = false;
      if (captureWindow() == window) releaseCapture();
      invalidateRect(window, nullptr, false);
      // The halves are read as signed because a captured pointer can be left of or above the
      // button, at negative coordinates.
      WinPoint point{signedLowHalf(static_cast<uintptr_t>(second)), signedHighHalf(static_cast<uintptr_t>(second))};
      // The press must have begun here, and the button may have been disabled since. The
      // notification comes last because it may destroy the control.
      if (wasPressed && clientRect(window).contains(point) && windowEnabled(window)) notifyButtonClicked(window);
      return 0;
    }
    case kMsgCaptureChanged:
      // Losing the capture cancels the press, so a later release does not click.
      if (state.pressed) {
        state.pressed = false;
        invalidateRect(window, nullptr, false);
      }
      return 0;
    default: return 0;
  }
}

intptr_t controlWindowProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  ControlState* state = stateOf(window);
  // There is no state while createChildWindow is still running, nor after kMsgDestroy.
  if (state == nullptr) return defaultWindowProc(window, message, first, second);
  bool button = state->kind == DialogControlKind::kPushButton || state->kind == DialogControlKind::kDefaultButton;
  switch (message) {
    case kMsgPaint: paintControl(window); return 0;
    case kMsgEraseBackground: return 1;
    case kMsgSetFocus:
    // Focus shows in the frame and the caret, so both gaining and losing it need a repaint.
    case kMsgKillFocus: invalidateRect(window, nullptr, false); return 0;
    // Frees the state that the local pointer refers to, so nothing may use it after this.
    case kMsgDestroy: controls().erase(window); return 0;
    case kMsgKeyDown:
      if (state->kind == DialogControlKind::kEditField) editKey(window, *state, static_cast<int32_t>(first));
      return 0;
    case kMsgChar:
      if (state->kind == DialogControlKind::kEditField) editCharacter(window, *state, static_cast<uint32_t>(first));
      return 0;
    case kMsgLeftButtonDown:
    case kMsgLeftButtonDoubleClick:
      if (state->kind == DialogControlKind::kEditField) {
        editClick(window, *state, signedLowHalf(static_cast<uintptr_t>(second)));
        return 0;
      }
      [[fallthrough]];
    case kMsgLeftButtonUp:
    case kMsgCaptureChanged:
      // Static text ignores the mouse; edit fields ignore the release and the capture change.
      if (button) return buttonInput(window, *state, message, second);
      return 0;
    default: return defaultWindowProc(window, message, first, second);
  }
}

// The classes differ in name only; the shared procedure goes by the kind in the state.
uint16_t controlClass(const char* name) {
  WindowClass windowClass;
  windowClass.procedure = controlWindowProc;
  windowClass.name = name;
  windowClass.backgroundRgb = kUiFaceColour;
  return findOrRegisterWindowClass(windowClass);
}

const char* className(DialogControlKind kind) {
  switch (kind) {
    case DialogControlKind::kStaticText: return kStaticControlClassName;
    case DialogControlKind::kEditField: return kEditControlClassName;
    case DialogControlKind::kPushButton:
    case DialogControlKind::kDefaultButton: return kButtonControlClassName;
  }
  return kStaticControlClassName;
}

}  // namespace

// Returns null when the class or the window cannot be made, and the state is then freed with the
// local pointer. The caret starts at the end of the text.
Window* createDialogControl(Window* dialog, const DialogControl& control) {
  auto state = std::make_unique<ControlState>();
  state->kind = control.kind;
  state->text = decode(control.text.c_str());
  state->caret = static_cast<int32_t>(state->text.size());
  uint32_t style = kStyleChild | kStyleVisible | (control.disabled ? kStyleDisabled : 0);
  uint16_t atom = controlClass(className(control.kind));
  if (atom == 0) return nullptr;
  Window* window = createChildWindow(dialog, atom, control.rect, control.id, style);
  if (window == nullptr) return nullptr;
  state->drawnEnabled = windowEnabled(window);
  // Filed only once the window exists, as the window is the key; from here on it counts as a
  // control.
  controls()[window] = std::move(state);
  return window;
}

// Leaves *kind unset when it returns false, so callers must test the result before reading it.
bool dialogControlKind(Window* window, DialogControlKind* kind) {
  ControlState* state = stateOf(window);
  if (state == nullptr) return false;
  *kind = state->kind;
  return true;
}

bool isDialogControl(Window* window) { return stateOf(window) != nullptr; }

bool dialogButtonControl(Window* window) {
  DialogControlKind kind;
  return dialogControlKind(window, &kind) &&
         (kind == DialogControlKind::kPushButton || kind == DialogControlKind::kDefaultButton);
}

// Tab movement and the initial focus both rely on this to pass over static text and disabled or
// hidden controls.
bool controlTakesFocus(Window* window) {
  DialogControlKind kind;
  if (!dialogControlKind(window, &kind) || kind == DialogControlKind::kStaticText) return false;
  return windowEnabled(window) && windowVisible(window);
}

std::string controlText(Window* control) {
  ControlState* state = stateOf(control);
  return state == nullptr ? std::string() : encode(state->text);
}

void setControlText(Window* control, const char* utf8) {
  ControlState* state = stateOf(control);
  if (state == nullptr) return;
  state->text = decode(utf8);
  // Cuts whole code points, so a character is never split.
  if (state->kind == DialogControlKind::kEditField && static_cast<int32_t>(state->text.size()) > kEditMaxCharacters) {
    state->text.resize(kEditMaxCharacters);
  }
  state->caret = static_cast<int32_t>(state->text.size());
  // The next paint scrolls on from here until the caret at the end is visible.
  state->scroll = 0;
  invalidateRect(control, nullptr, false);
  // Sent for text set by the program too, even when it is unchanged; a procedure that answers
  // kEditChanged by always setting the same field would call itself again.
  if (state->kind == DialogControlKind::kEditField) notifyParent(control, kEditChanged);
}

void refreshControlStates(Window* dialog) {
  for (int32_t i = 0; i < childWindowCount(dialog); ++i) {
    Window* child = childWindowAt(dialog, i);
    ControlState* state = stateOf(child);
    if (state != nullptr && state->drawnEnabled != windowEnabled(child)) {
      // Recorded at once, so one change invalidates the control once even if it is checked again
      // before painting.
      state->drawnEnabled = windowEnabled(child);
      invalidateRect(child, nullptr, false);
    }
  }
}

// Mouse, keyboard and clickDialogButton all end here, so the dialog procedure sees the same
// message for each.
void notifyButtonClicked(Window* button) { notifyParent(button, kButtonClicked); }
