// DeskPlayerApp: the player window's handler: attaching it to the view
// window, and the window's messages turned into calls on the player.
#include "apps/deskplayer/DeskPlayerApp.h"
#include "apps/deskplayer/DeskPlayerWindowIds.h"
#include "runtime/values/FpuControlGuard.h"
#include "winplatform/host/KeyEventMapping.h"
#include "winplatform/host/KoreanComposition.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/Menu.h"
#include "winplatform/os/WheelScrollLines.h"
#include "winplatform/os/Window.h"

namespace {

// The wheel's delta for one notch.
constexpr int32_t kWheelNotch = 120;
// The Korean code page, whose layout composes characters in the field.
constexpr int32_t kKoreanCodePage = 949;
// Characters whose key-down events already carried them to the player.
constexpr int32_t kBackspaceCharacter = 8;
constexpr int32_t kTabCharacter = 9;
constexpr int32_t kReturnCharacter = 13;
// Control+Z types this character; it stands for undo unless keys go to the
// movie.
constexpr int32_t kControlZCharacter = 26;
// The player's edit key that undoes the last edit of a text field.
constexpr int32_t kUndoEditKey = 20;

// Inside the rectangle with its right and bottom edges counted in.
bool insideInclusive(const WinRect& rect, WinPoint point) {
  return point.x >= rect.left && point.x <= rect.right && point.y >= rect.top && point.y <= rect.bottom;
}

}  // namespace

void DeskPlayerApp::attachWindow(Window* window) {
  discardDisplayBuffer();
  if (m_viewWindow != nullptr) {
    (void)setWindowProc(m_viewWindow, m_previousWindowProc);
    // The clock's timers belong to the window that goes: they stop with it,
    // and a tick still waiting there no longer holds back the next window's.
    stopPlayback();
    m_tickPosted.store(false);
  }
  m_viewWindow = window;
  if (window != nullptr) {
    m_previousWindowProc = setWindowProc(window, &DeskPlayerApp::playerWindowProcThunk);
    ::invalidateRect(window, nullptr, false);
    startPlaybackClock();
  } else {
    m_previousWindowProc = nullptr;
    stopPlayback();
  }
}

intptr_t DeskPlayerApp::playerWindowProcThunk(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  DeskPlayerApp* app = instance();
  if (app == nullptr) return defaultWindowProc(window, message, first, second);
  return app->windowProc(window, message, first, second);
}

// One tick of the frame clock. With no button held, a pointer that is no
// longer over the client area has left it: the window hears of no such
// move, so the tick looks.
void DeskPlayerApp::runFrameTick(Window* window) {
  if (mouseButtons() == 0) {
    const WinPoint screen = cursorPosition();
    if (windowFromPoint(screen) != window || !insideInclusive(::clientRect(window), screenToClient(window, screen))) {
      mouseCaptureLost(true);
    }
  }
  tick();
  m_tickPosted.store(false);
}

void DeskPlayerApp::wheelTurned(Window* window, uintptr_t first, intptr_t second) {
  int32_t lines = signedHighHalf(first) / kWheelNotch;
  int32_t setting = 0;
  if (!wheelScrollLines(&setting)) setting = 0;
  if (setting != kWheelScrollsPage) lines *= setting;
  const int16_t steps = static_cast<int16_t>(lines);
  if (steps == 0) return;
  const WinPoint point = screenToClient(m_viewWindow, WinPoint{signedLowHalf(second), signedHighHalf(second)});
  (void)mouseWheel(steps, point.x, point.y);
}

void DeskPlayerApp::characterTyped(uintptr_t first) {
  const int32_t character = static_cast<int32_t>(first);
  if (character == kBackspaceCharacter || character == kTabCharacter || character == kReturnCharacter) return;
  if (character == kControlZCharacter && keyIsDown(kVkControl) && m_keysToMovie == 0) {
    sendEditKey(kUndoEditKey);
    return;
  }
  const KeyEvent event = makeKeyEvent(character, KeyCodeKind::kCharacter);
  (void)keyPress(event, nullptr);
}

intptr_t DeskPlayerApp::windowProc(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  FpuControlGuard guard;
  const int32_t x = signedLowHalf(static_cast<uintptr_t>(second));
  const int32_t y = signedHighHalf(static_cast<uintptr_t>(second));
  switch (message) {
    case kMsgSize: {
      const intptr_t result = callWindowProc(m_previousWindowProc, window, message, first, second);
      discardDisplayBuffer();
      return result;
    }
    case kMsgSetFocus:
    case kMsgKillFocus:
      windowFocusChanged(message == kMsgSetFocus);
      break;
    case kMsgPaint:
      paint();
      break;
    case kMsgEraseBackground:
      // The paint covers the whole area; erasing first would flicker.
      return 0;
    case kMsgSetCursor:
      if (lowWord(static_cast<uintptr_t>(second)) == kHitClient && setCursorKind(cursorKind())) return 1;
      break;
    case kMsgKeyDown: {
      const KeyEvent event = makeKeyEvent(static_cast<int32_t>(first), KeyCodeKind::kVirtualKey);
      m_lastKeyDown = static_cast<int32_t>(first);
      keyDown(event);
      break;
    }
    case kMsgKeyUp:
      // Movies of version 8 and later see no release of a key other than
      // the last one pressed.
      if (runningVersion() >= 8 && static_cast<int32_t>(first) != m_lastKeyDown) break;
      m_lastKeyDown = 0;
      keyUp(makeKeyEvent(static_cast<int32_t>(first), KeyCodeKind::kVirtualKey));
      break;
    case kMsgChar:
      characterTyped(first);
      break;
    case kMsgImeStartComposition:
      // On a Korean layout the character being composed shows in the field
      // itself, not in the system's composition window.
      if (keyboardLayoutCodePage() == kKoreanCodePage) return 1;
      break;
    case kMsgImeComposition:
      if (handleImeComposition(*this, window, m_imeComposing, second) == CompositionMessageResult::kHandled) return 0;
      break;
    case kMsgCommand:
      if (runContextMenuCommand(static_cast<int32_t>(lowWord(first))) == CommandOutcome::kConsumed) return 0;
      break;
    case kMsgTimer:
    case kMsgFrameTick:
      if (first == kFrameWindowTimerId) {
        runFrameTick(window);
        return 0;
      }
      if (first == kCaretWindowTimerId) toggleCaret();
      break;
    case kMsgMenuSelect:
      if ((highWord(first) & kMenuSelectPopup) != 0 && second != 0) updateMenuState(reinterpret_cast<Menu*>(second));
      break;
    case kMsgMouseMove:
      mouseMove(x, y, false);
      return 0;
    case kMsgLeftButtonDown:
    case kMsgLeftButtonDoubleClick:
      setFocusWindow(window);
      setCapture(window);
      mouseDown(x, y);
      return 0;
    case kMsgLeftButtonUp:
      releaseCapture();
      mouseUp(x, y);
      return 0;
    case kMsgRightButtonDown:
      showContextMenu(static_cast<int32_t>(lowWord(static_cast<uintptr_t>(second))),
                      static_cast<int32_t>(highWord(static_cast<uintptr_t>(second))));
      return 0;
    case kMsgMouseWheel:
      wheelTurned(window, first, second);
      return 0;
    case kMsgCaptureChanged:
      if (reinterpret_cast<Window*>(second) != m_viewWindow) mouseCaptureLost(false);
      break;
    case kMsgQueryNewPalette:
      return realiseDisplayPalette(PaletteRealisation::kForeground) ? 1 : 0;
    case kMsgPaletteChanged:
      if (reinterpret_cast<Window*>(first) != window) (void)realiseDisplayPalette(PaletteRealisation::kBackground);
      return 0;
    default:
      break;
  }
  return callWindowProc(m_previousWindowProc, window, message, first, second);
}
