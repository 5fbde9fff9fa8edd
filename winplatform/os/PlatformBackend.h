// The backend interface: the only part of the window system that differs
// between the headless backend and a real display.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "winplatform/os/Clock.h"
#include "winplatform/os/Cursor.h"
#include "winplatform/os/WinRect.h"
#include "winplatform/os/Window.h"

// A backend's handle of a native window; 0 is none.
using NativeWindowId = uint64_t;

enum class NativeWindowKind { kTopLevel, kDialog, kPopup };

struct NativeWindowSpec {
  NativeWindowKind kind = NativeWindowKind::kTopLevel;
  WinRect outer;  // screen coordinates of the area the layer draws
  std::string title;
  bool resizable = true;
  bool bordered = true;
  NativeWindowId owner = 0;
};

enum class PointerButton { kLeft, kRight, kMiddle };

enum class BackendEventKind {
  kPointerMove,
  kButtonDown,
  kButtonUp,
  kWheel,
  kKeyDown,
  kKeyUp,
  kText,
  kTextEditing,
  kFocusIn,
  kFocusOut,
  kResize,
  kExpose,
  kCloseRequest,
  kDropFiles,
  kPointerLeft,
};

// One event from the backend. `window` is the native window it concerns
// (0: the layer finds the window from the point). Points are in screen
// coordinates.
struct BackendEvent {
  BackendEventKind kind = BackendEventKind::kPointerMove;
  NativeWindowId window = 0;
  WinPoint point;
  PointerButton button = PointerButton::kLeft;
  int32_t clicks = 1;            // 2 for the second press of a double click
  int32_t wheelDelta = 0;        // multiples of 120, positive away from the user
  int32_t virtualKey = 0;        // shift, control and alt best with their side (kVkLeftShift, ...)
  bool repeat = false;
  std::string text;              // UTF-8 typed or composed text
  int32_t cursor = 0;            // cursor within the composition, in UTF-16 units
  int32_t width = 0;             // new size of the native window (resize)
  int32_t height = 0;
  std::vector<std::string> paths;  // dropped files, UTF-8
};

class PlatformBackend {
 public:
  virtual ~PlatformBackend() = default;

  virtual ScreenInfo screen() = 0;
  // A native window for a top-level layer window; 0 on failure.
  virtual NativeWindowId createNativeWindow(const NativeWindowSpec& spec) = 0;
  virtual void destroyNativeWindow(NativeWindowId id) = 0;
  virtual void setNativeGeometry(NativeWindowId id, const WinRect& outer) = 0;
  virtual void setNativeTitle(NativeWindowId id, const char* utf8) = 0;
  virtual void showNativeWindow(NativeWindowId id, bool show) = 0;
  // Shows the rectangle `dirty` (window coordinates) of the window's
  // framebuffer; pixels is the whole framebuffer.
  virtual void present(NativeWindowId id, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
                       const WinRect& dirty) = 0;
  // Appends the events that are there; waits up to timeoutMs (negative:
  // without limit) when there are none, returning early on wake().
  virtual void waitEvents(std::vector<BackendEvent>& out, int64_t timeoutMs) = 0;
  // Ends a waitEvents in progress. Any thread.
  virtual void wake() = 0;
  // True when time is the backend's virtual clock: the queue then lets the
  // backend move time on instead of waiting for it.
  virtual bool virtualTime() = 0;
  virtual void setCursorShape(CursorShape shape) = 0;
  virtual void captureMouse(bool capture) = 0;
  // The pointer in screen coordinates.
  virtual WinPoint pointerPosition() = 0;
  virtual bool keyDown(int32_t virtualKey) = 0;
  virtual bool keyToggled(int32_t virtualKey) = 0;
  [[nodiscard]] virtual bool clipboardText(std::string* out) = 0;
  [[nodiscard]] virtual bool setClipboardText(const char* utf8) = 0;
  // Text input (and composition) for the window, with the area of the text
  // being typed (window coordinates) for the input method's candidates.
  virtual void startTextInput(NativeWindowId id, const WinRect& area) = 0;
  virtual void stopTextInput() = 0;
  // Called by the queue's loop each time nothing is ready, before it waits:
  // a backend that drives itself (a script) acts here. Returns true when it
  // queued something.
  virtual bool idle() { return false; }
  // The clock that the engine reads while this backend is in use; null for
  // the system's clocks.
  virtual ClockSource* clockSource() { return nullptr; }
};

// The backend in use (null before one is set).
PlatformBackend* platformBackend();
// Sets the backend; the caller keeps ownership and must keep it alive while
// it is set. A change starts the window system afresh: windows still there
// are freed without messages, and classes, timers and queued messages are
// forgotten. The backend's clock source, if any, is installed.
void setPlatformBackend(PlatformBackend* backend);

// The backend that DESKPLAYER_BACKEND names ("sdl" or "headless"; when unset
// sdl when DISPLAY or WAYLAND_DISPLAY is set, else headless). Null with a
// message in *error when it cannot be made. The caller owns the result.
[[nodiscard]] PlatformBackend* createBackendFromEnvironment(std::string* error);

// Where the SDL library plugs in, so that this library does not link SDL:
// the factory makes the SDL backend or returns null with a message.
using BackendFactory = PlatformBackend* (*)(std::string* error);
void registerSdlBackendFactory(BackendFactory factory);
