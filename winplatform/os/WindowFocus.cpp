// The keyboard focus, the pointer capture, enabling windows and accepting
// dropped files.
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/WindowSystemState.h"

// Holds one focus window and one capture window in the shared window system state and reports
// changes by sent messages. Each change is stored before its message goes out, so a procedure
// called in between sees the new state and may change it again. Disabling a window gives both up
// through the same calls, so the usual messages are sent then too.
Window* focusWindow() { return windowSystem().focus; }

void setFocusWindow(Window* window) {
  WindowSystem& system = windowSystem();
  if (window != nullptr && !isWindow(window)) return;
  Window* previous = system.focus;
  if (previous == window) return;
  system.focus = window;
  if (previous != nullptr && isWindow(previous)) {
    sendMessage(previous, kMsgKillFocus, reinterpret_cast<uintptr_t>(window), 0);
  }
  // The procedure of the old focus may have moved the focus on.
  if (system.focus != window || window == nullptr) return;
  // Reached only if the focus stayed put. When focus goes from A to B and A's kMsgKillFocus
  // handler moves it to C, B gets neither lastFocus nor kMsgSetFocus.
  Window* top = topLevelWindow(window);
  if (top != nullptr) top->lastFocus = window;
  sendMessage(window, kMsgSetFocus, reinterpret_cast<uintptr_t>(previous), 0);
}

void setCapture(Window* window) {
  WindowSystem& system = windowSystem();
  if (!isWindow(window) || system.capture == window) return;
  Window* previous = system.capture;
  system.capture = window;
  if (PlatformBackend* backend = platformBackend()) backend->captureMouse(true);
  if (previous != nullptr && isWindow(previous)) {
    // The second argument names the new holder, while releaseCapture sends 0 there, so a procedure
    // can tell a takeover from a plain release.
    sendMessage(previous, kMsgCaptureChanged, 0, reinterpret_cast<intptr_t>(window));
  }
}

void releaseCapture() {
  WindowSystem& system = windowSystem();
  Window* previous = system.capture;
  if (previous == nullptr) return;
  // Cleared before the message, so a procedure that calls releaseCapture again from
  // kMsgCaptureChanged returns at the null check.
  system.capture = nullptr;
  if (PlatformBackend* backend = platformBackend()) backend->captureMouse(false);
  if (isWindow(previous)) sendMessage(previous, kMsgCaptureChanged, 0, 0);
}

Window* captureWindow() { return windowSystem().capture; }

void acceptDroppedFiles(Window* window, bool accept) {
  if (isWindow(window)) window->acceptsDrops = accept;
}

bool acceptsDroppedFiles(Window* window) { return isWindow(window) && window->acceptsDrops; }

void enableWindow(Window* window, bool enable) {
  if (!isWindow(window)) return;
  if (enable) {
    // Enabling clears the bit and no more: focus given up on disabling does not come back.
    window->style &= ~kStyleDisabled;
    return;
  }
  window->style |= kStyleDisabled;
  WindowSystem& system = windowSystem();
  // A disabled window gives up the focus and the capture it holds.
  for (Window* at = system.focus; at != nullptr; at = at->parent) {
    // Walking up from the focus also finds it in a control nested inside the disabled window.
    if (at == window) {
      setFocusWindow(nullptr);
      break;
    }
  }
  if (system.capture == window) releaseCapture();
}

bool windowEnabled(Window* window) { return isWindow(window) && (window->style & kStyleDisabled) == 0; }

// Unlike windowEnabled, which reads the window's own bit, this checks the ancestors too: an
// enabled button in a disabled dialog gives false here. Null gives false.
bool windowAcceptsInput(Window* window) {
  for (Window* at = window; at != nullptr; at = at->parent) {
    if ((at->style & kStyleDisabled) != 0) return false;
  }
  return window != nullptr;
}
