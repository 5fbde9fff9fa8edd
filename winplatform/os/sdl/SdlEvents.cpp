// SdlBackend: SDL's events as the window system's backend events, waiting
// for them, and waking a wait from another thread.
#include <SDL.h>

#include <algorithm>
#include <climits>

#include "winplatform/os/sdl/SdlBackend.h"
#include "winplatform/os/sdl/SdlKeyMap.h"

namespace {

constexpr int32_t kWheelStep = 120;

// UTF-16 units of the first `characters` code points of UTF-8 text.
int32_t utf16UnitsOfPrefix(const char* text, int32_t characters) {
  int32_t units = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  for (int32_t seen = 0; *bytes != 0 && seen < characters; ++seen) {
    const unsigned char lead = *bytes;
    int32_t length = 1;
    if (lead >= 0xF0) {
      length = 4;
    } else if (lead >= 0xE0) {
      length = 3;
    } else if (lead >= 0xC0) {
      length = 2;
    }
    units += length == 4 ? 2 : 1;
    for (int32_t i = 0; i < length && *bytes != 0; ++i) ++bytes;
  }
  return units;
}

PointerButton pointerButton(uint8_t button) {
  if (button == SDL_BUTTON_RIGHT) return PointerButton::kRight;
  if (button == SDL_BUTTON_MIDDLE) return PointerButton::kMiddle;
  return PointerButton::kLeft;
}

bool isWindowSystemButton(uint8_t button) {
  return button == SDL_BUTTON_LEFT || button == SDL_BUTTON_RIGHT || button == SDL_BUTTON_MIDDLE;
}

}  // namespace

void SdlBackend::waitEvents(std::vector<BackendEvent>& out, int64_t timeoutMs) {
  const size_t before = out.size();
  m_wokenInWait = false;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) translateEvent(event, out);
  // A wake that came before the wait ends it as well: the caller has
  // something of its own to look at.
  if (out.size() != before || m_wokenInWait || timeoutMs == 0) return;
  // One event ends the wait, even one that gives nothing: the caller looks
  // at its own queue and deadlines again.
  const int got = timeoutMs < 0 ? SDL_WaitEvent(&event)
                                : SDL_WaitEventTimeout(&event, static_cast<int>(std::min<int64_t>(timeoutMs, INT_MAX)));
  if (got == 0) return;
  translateEvent(event, out);
  while (SDL_PollEvent(&event) != 0) translateEvent(event, out);
}

void SdlBackend::wake() {
  if (m_wakePending.exchange(true)) return;
  SDL_Event event;
  SDL_zero(event);
  event.type = m_wakeEventType;
  if (SDL_PushEvent(&event) != 1) m_wakePending = false;
}

void SdlBackend::translateEvent(const SDL_Event& event, std::vector<BackendEvent>& out) {
  BackendEvent item;
  if (event.type == m_wakeEventType) {
    m_wakePending = false;
    m_wokenInWait = true;
    return;
  }
  switch (event.type) {
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID) return;
      item.kind = BackendEventKind::kPointerMove;
      item.window = event.motion.windowID;
      item.point = layerPoint(item.window, event.motion.x, event.motion.y);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (event.button.which == SDL_TOUCH_MOUSEID || !isWindowSystemButton(event.button.button)) return;
      item.kind = event.type == SDL_MOUSEBUTTONDOWN ? BackendEventKind::kButtonDown : BackendEventKind::kButtonUp;
      item.window = event.button.windowID;
      item.point = layerPoint(item.window, event.button.x, event.button.y);
      item.button = pointerButton(event.button.button);
      // SDL counts every quick press; the window system alternates a
      // press and a double click.
      item.clicks = event.button.clicks % 2 == 0 ? 2 : 1;
      break;
    case SDL_MOUSEWHEEL: {
      if (event.wheel.which == SDL_TOUCH_MOUSEID) return;
      int32_t steps = event.wheel.y;
      if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
      if (steps == 0) return;
      item.kind = BackendEventKind::kWheel;
      item.window = event.wheel.windowID;
      item.point = layerPoint(item.window, event.wheel.mouseX, event.wheel.mouseY);
      item.wheelDelta = steps * kWheelStep;
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const bool down = event.type == SDL_KEYDOWN;
      const int32_t key = virtualKeyForSdlKey(event.key.keysym.sym, event.key.keysym.scancode, event.key.keysym.mod);
      if (key == 0) return;
      noteKey(key, down, event.key.repeat != 0);
      item.kind = down ? BackendEventKind::kKeyDown : BackendEventKind::kKeyUp;
      item.window = event.key.windowID;
      // With its side: the window system reports shift, control and alt
      // in messages without it and keeps the state of both.
      item.virtualKey = key;
      item.repeat = event.key.repeat != 0;
      break;
    }
    case SDL_TEXTINPUT:
      item.kind = BackendEventKind::kText;
      item.window = event.text.windowID;
      item.text = event.text.text;
      break;
    case SDL_TEXTEDITING:
      item.kind = BackendEventKind::kTextEditing;
      item.window = event.edit.windowID;
      item.text = event.edit.text;
      item.cursor = utf16UnitsOfPrefix(event.edit.text, event.edit.start);
      break;
    case SDL_TEXTEDITING_EXT:
      item.kind = BackendEventKind::kTextEditing;
      item.window = event.editExt.windowID;
      if (event.editExt.text != nullptr) {
        item.text = event.editExt.text;
        item.cursor = utf16UnitsOfPrefix(event.editExt.text, event.editExt.start);
        // The event owns its text.
        SDL_free(event.editExt.text);
      }
      break;
    case SDL_WINDOWEVENT:
      item.window = event.window.windowID;
      switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: item.kind = BackendEventKind::kFocusIn; break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          // Keys let go in another program's window send this one no key
          // up: none counts as held any more.
          m_keyHeld.fill(0);
          item.kind = BackendEventKind::kFocusOut;
          break;
        case SDL_WINDOWEVENT_EXPOSED: item.kind = BackendEventKind::kExpose; break;
        case SDL_WINDOWEVENT_CLOSE: item.kind = BackendEventKind::kCloseRequest; break;
        case SDL_WINDOWEVENT_LEAVE: item.kind = BackendEventKind::kPointerLeft; break;
        // Only sizes the user or the window manager made: the layer knows
        // the sizes it set itself.
        case SDL_WINDOWEVENT_RESIZED:
          item.kind = BackendEventKind::kResize;
          item.width = event.window.data1;
          item.height = event.window.data2;
          if (Placement* placement = findPlacement(item.window)) {
            placement->outer.right = placement->outer.left + item.width;
            placement->outer.bottom = placement->outer.top + item.height;
          }
          break;
        default: return;
      }
      break;
    case SDL_DROPBEGIN:
      m_dropOpen = true;
      m_dropWindow = event.drop.windowID;
      m_dropPaths.clear();
      return;
    case SDL_DROPFILE:
      if (event.drop.file != nullptr) {
        m_dropPaths.emplace_back(event.drop.file);
        SDL_free(event.drop.file);
      }
      m_dropWindow = event.drop.windowID;
      // A file that comes without a begin event is a drop of its own.
      if (!m_dropOpen) finishDrop(out);
      return;
    case SDL_DROPTEXT:
      if (event.drop.file != nullptr) SDL_free(event.drop.file);
      return;
    case SDL_DROPCOMPLETE:
      m_dropWindow = event.drop.windowID != 0 ? event.drop.windowID : m_dropWindow;
      finishDrop(out);
      return;
    default:
      return;
  }
  out.push_back(std::move(item));
}

void SdlBackend::finishDrop(std::vector<BackendEvent>& out) {
  m_dropOpen = false;
  if (m_dropPaths.empty()) return;
  BackendEvent item;
  item.kind = BackendEventKind::kDropFiles;
  item.window = m_dropWindow;
  int x = 0;
  int y = 0;
  SDL_Window* window = sdlWindow(m_dropWindow);
  if (window != nullptr) {
    // The pointer over the window where the files were let go.
    int globalX = 0;
    int globalY = 0;
    int windowX = 0;
    int windowY = 0;
    (void)SDL_GetGlobalMouseState(&globalX, &globalY);
    SDL_GetWindowPosition(window, &windowX, &windowY);
    x = globalX - windowX;
    y = globalY - windowY;
  }
  item.point = layerPoint(m_dropWindow, x, y);
  item.paths = std::move(m_dropPaths);
  m_dropPaths.clear();
  out.push_back(std::move(item));
}
