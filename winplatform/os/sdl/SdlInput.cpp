// SdlBackend: the pointer's shape, capture and position, the state of keys
// and buttons, clipboard text and the text-input area.
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/sdl/SdlBackend.h"
#include "winplatform/os/sdl/SdlKeyMap.h"

namespace {

SDL_SystemCursor systemCursor(CursorShape shape) {
  switch (shape) {
    case CursorShape::kTextBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case CursorShape::kHand: return SDL_SYSTEM_CURSOR_HAND;
    // SDL has no closed hand; the four-way arrow says "dragging" as well.
    case CursorShape::kGrab: return SDL_SYSTEM_CURSOR_SIZEALL;
    case CursorShape::kCross: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case CursorShape::kArrow:
    case CursorShape::kBlank: break;
  }
  return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

void SdlBackend::setCursorShape(CursorShape shape) {
  // The blank shape hides the pointer; every other shape shows it again.
  if (shape == CursorShape::kBlank) {
    (void)SDL_ShowCursor(SDL_DISABLE);
    m_cursorShape = shape;
    return;
  }
  (void)SDL_ShowCursor(SDL_ENABLE);
  const auto index = static_cast<size_t>(shape);
  if (index >= m_cursors.size()) return;
  if (m_cursors[index] == nullptr) m_cursors[index] = SDL_CreateSystemCursor(systemCursor(shape));
  if (m_cursors[index] == nullptr) return;
  m_cursorShape = shape;
  SDL_SetCursor(m_cursors[index]);
}

void SdlBackend::captureMouse(bool capture) { (void)SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE); }

WinPoint SdlBackend::pointerPosition() {
  int globalX = 0;
  int globalY = 0;
  (void)SDL_GetGlobalMouseState(&globalX, &globalY);
  // Relative to a window of this process, so that the point agrees with
  // the points of pointer events (see Placement).
  SDL_Window* window = SDL_GetMouseFocus();
  if (window == nullptr) window = SDL_GetKeyboardFocus();
  if (window == nullptr && !m_placements.empty()) window = sdlWindow(m_placements.front().id);
  if (window == nullptr) return WinPoint{globalX, globalY};
  int windowX = 0;
  int windowY = 0;
  SDL_GetWindowPosition(window, &windowX, &windowY);
  return layerPoint(SDL_GetWindowID(window), globalX - windowX, globalY - windowY);
}

void SdlBackend::noteKey(int32_t virtualKey, bool down, bool repeat) {
  if (virtualKey <= 0 || virtualKey >= kKeyCount) return;
  const auto key = static_cast<size_t>(virtualKey);
  if (down && !repeat) m_keyToggle[key] ^= 1;
  m_keyHeld[key] = down ? 1 : 0;
}

bool SdlBackend::keyDown(int32_t virtualKey) {
  if (virtualKey == kVkLeftButton || virtualKey == kVkRightButton || virtualKey == kVkMiddleButton) {
    const uint32_t buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
    if (virtualKey == kVkLeftButton) return (buttons & SDL_BUTTON_LMASK) != 0;
    if (virtualKey == kVkRightButton) return (buttons & SDL_BUTTON_RMASK) != 0;
    return (buttons & SDL_BUTTON_MMASK) != 0;
  }
  if (virtualKey <= 0 || virtualKey >= kKeyCount) return false;
  const auto held = [this](int32_t key) { return m_keyHeld[static_cast<size_t>(key)] != 0; };
  if (virtualKey == kVkShift) return held(kVkLeftShift) || held(kVkRightShift);
  if (virtualKey == kVkControl) return held(kVkLeftControl) || held(kVkRightControl);
  if (virtualKey == kVkMenu) return held(kVkLeftMenu) || held(kVkRightMenu);
  return held(virtualKey);
}

bool SdlBackend::keyToggled(int32_t virtualKey) {
  // The lock keys' lights are the system's, which also knows of presses
  // made before this process started.
  const SDL_Keymod modifiers = SDL_GetModState();
  if (virtualKey == kVkCapital) return (modifiers & KMOD_CAPS) != 0;
  if (virtualKey == kVkNumLock) return (modifiers & KMOD_NUM) != 0;
  if (virtualKey == kVkScroll) return (modifiers & KMOD_SCROLL) != 0;
  if (virtualKey <= 0 || virtualKey >= kKeyCount) return false;
  const auto toggled = [this](int32_t key) { return m_keyToggle[static_cast<size_t>(key)] != 0; };
  // A generic key toggles with each press of either side.
  if (virtualKey == kVkShift) return toggled(kVkLeftShift) != toggled(kVkRightShift);
  if (virtualKey == kVkControl) return toggled(kVkLeftControl) != toggled(kVkRightControl);
  if (virtualKey == kVkMenu) return toggled(kVkLeftMenu) != toggled(kVkRightMenu);
  return toggled(virtualKey);
}

bool SdlBackend::clipboardText(std::string* out) {
  if (out == nullptr || SDL_HasClipboardText() != SDL_TRUE) return false;
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return false;
  *out = text;
  SDL_free(text);
  return true;
}

bool SdlBackend::setClipboardText(const char* utf8) { return SDL_SetClipboardText(utf8 != nullptr ? utf8 : "") == 0; }

void SdlBackend::startTextInput(NativeWindowId id, const WinRect& area) {
  // The area comes in window coordinates, which are SDL's too.
  SDL_Rect rect{area.left, area.top, area.width(), area.height()};
  SDL_SetTextInputRect(&rect);
  SDL_StartTextInput();
  (void)id;
}

void SdlBackend::stopTextInput() {
  // Text input stays on, so that typed characters keep coming; only a
  // composition in progress ends.
  SDL_ClearComposition();
}
