// SdlBackend: start-up and teardown of SDL, the screen, and the native
// windows of the layer's top-level windows.
#include "winplatform/os/sdl/SdlBackend.h"

#include "winplatform/os/InputMethod.h"
#include "winplatform/os/sdl/SdlGoneWindowErrors.h"
#include "winplatform/os/sdl/SdlInputMethod.h"

#include <algorithm>
#include <climits>

namespace {

PlatformBackend* makeSdlBackend(std::string* error) { return createSdlBackend(error); }

}  // namespace

PlatformBackend* createSdlBackend(std::string* error) {
  auto* backend = new SdlBackend();
  if (!backend->start(error)) {
    delete backend;
    return nullptr;
  }
  // The input method of this backend's windows is SDL's text input.
  installSdlInputMethod();
  backend->m_inputMethodInstalled = true;
  return backend;
}

void registerSdlBackend() { registerSdlBackendFactory(makeSdlBackend); }

bool SdlBackend::start(std::string* error) {
  // Ctrl+C in the terminal ends the process as it does any other program;
  // SDL would turn it into a quit event the window system has no use for.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // A click that activates a window is also a click in it, as on the
  // system the layer models.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  // Compositions longer than SDL's fixed event buffer come whole.
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
  // Presentation copies into the window system's own surface. SDL would
  // otherwise put a renderer behind the surface, and making one recreates
  // the native window where it was first placed, losing later moves.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // The screen saver is the desktop's business, not the player's.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  m_goneWindowFilter = installGoneWindowErrorFilter();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error != nullptr) *error = std::string("cannot open the display: ") + SDL_GetError();
    return false;
  }
  m_started = true;
  m_wakeEventType = SDL_RegisterEvents(1);
  if (m_wakeEventType == static_cast<uint32_t>(-1)) {
    if (error != nullptr) *error = "SDL has no user event left for waking the message loop";
    return false;
  }
  (void)SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
  (void)SDL_EventState(SDL_DROPBEGIN, SDL_ENABLE);
  (void)SDL_EventState(SDL_DROPCOMPLETE, SDL_ENABLE);
  // Typed characters always arrive, as character messages do for every
  // focused window; text input only moves the candidate window.
  SDL_StartTextInput();
  return true;
}

SdlBackend::~SdlBackend() {
  if (m_inputMethodInstalled) installInputMethodLibrary(nullptr);
  if (m_started) quitSdl();
  // Only now: SDL_Quit closes the display connections, and closing one
  // reports the errors still on their way, such as a last wake message to
  // a window destroyed just before.
  if (m_goneWindowFilter) removeGoneWindowErrorFilter();
}

void SdlBackend::quitSdl() {
  for (SDL_Cursor*& cursor : m_cursors) {
    if (cursor != nullptr) SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
  for (const Placement& placement : m_placements) {
    if (SDL_Window* window = sdlWindow(placement.id)) SDL_DestroyWindow(window);
  }
  m_placements.clear();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  SDL_Quit();
}

ScreenInfo SdlBackend::screen() {
  ScreenInfo info;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    info.width = mode.w;
    info.height = mode.h;
    // A 24-bit desktop keeps its pixels in 32-bit words.
    const int32_t bytes = SDL_BYTESPERPIXEL(mode.format);
    info.bitsPerPixel = bytes > 0 ? bytes * 8 : 32;
    info.paletteDevice = SDL_ISPIXELFORMAT_INDEXED(mode.format);
  }
  return info;
}

SDL_Window* SdlBackend::sdlWindow(NativeWindowId id) {
  if (id == 0 || id > UINT32_MAX) return nullptr;
  return SDL_GetWindowFromID(static_cast<uint32_t>(id));
}

const SdlBackend::Placement* SdlBackend::findPlacement(NativeWindowId id) const {
  for (const Placement& placement : m_placements) {
    if (placement.id == id) return &placement;
  }
  return nullptr;
}

SdlBackend::Placement* SdlBackend::findPlacement(NativeWindowId id) {
  return const_cast<Placement*>(static_cast<const SdlBackend*>(this)->findPlacement(id));
}

NativeWindowId SdlBackend::createNativeWindow(const NativeWindowSpec& spec) {
  uint32_t flags = SDL_WINDOW_HIDDEN;
  if (spec.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!spec.bordered) flags |= SDL_WINDOW_BORDERLESS;
  if (spec.kind == NativeWindowKind::kDialog) flags |= SDL_WINDOW_UTILITY;
  // Popup menus are not managed: they appear where the layer opens them
  // and take no focus from their owner.
  if (spec.kind == NativeWindowKind::kPopup) flags |= SDL_WINDOW_POPUP_MENU | SDL_WINDOW_BORDERLESS;
  const int32_t width = std::max(spec.outer.width(), 1);
  const int32_t height = std::max(spec.outer.height(), 1);
  SDL_Window* window = SDL_CreateWindow(spec.title.c_str(), spec.outer.left, spec.outer.top, width, height, flags);
  if (window == nullptr) return 0;
  if (SDL_Window* owner = sdlWindow(spec.owner)) (void)SDL_SetWindowModalFor(window, owner);
  const NativeWindowId id = SDL_GetWindowID(window);
  m_placements.push_back(Placement{id, spec.outer});
  return id;
}

void SdlBackend::destroyNativeWindow(NativeWindowId id) {
  if (SDL_Window* window = sdlWindow(id)) SDL_DestroyWindow(window);
  m_placements.erase(std::remove_if(m_placements.begin(), m_placements.end(),
                                    [id](const Placement& placement) { return placement.id == id; }),
                     m_placements.end());
  if (m_dropWindow == id) m_dropWindow = 0;
}

void SdlBackend::setNativeGeometry(NativeWindowId id, const WinRect& outer) {
  SDL_Window* window = sdlWindow(id);
  if (window == nullptr) return;
  if (Placement* placement = findPlacement(id)) placement->outer = outer;
  SDL_SetWindowPosition(window, outer.left, outer.top);
  SDL_SetWindowSize(window, std::max(outer.width(), 1), std::max(outer.height(), 1));
}

void SdlBackend::setNativeTitle(NativeWindowId id, const char* utf8) {
  if (SDL_Window* window = sdlWindow(id)) SDL_SetWindowTitle(window, utf8 != nullptr ? utf8 : "");
}

void SdlBackend::showNativeWindow(NativeWindowId id, bool show) {
  SDL_Window* window = sdlWindow(id);
  if (window == nullptr) return;
  if (show) {
    SDL_ShowWindow(window);
  } else {
    SDL_HideWindow(window);
  }
}

WinPoint SdlBackend::layerPoint(NativeWindowId id, int32_t x, int32_t y) const {
  const Placement* placement = findPlacement(id);
  if (placement == nullptr) return WinPoint{x, y};
  return WinPoint{placement->outer.left + x, placement->outer.top + y};
}
