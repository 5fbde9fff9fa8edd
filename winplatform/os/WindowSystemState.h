// The window system's own records: windows, device contexts, drop lists and
// the registry of classes and windows, shared by the window system's files.
// Nothing outside winplatform/os includes it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "winplatform/os/PlatformBackend.h"
#include "winplatform/os/Window.h"

class PrinterDc;

struct WindowDc {
  Window* window = nullptr;  // null once the window is gone
  WinRect clip;              // client coordinates
  WinRect drawn;             // client coordinates, to present at release
  bool paint = false;
  // A printer's context (PrinterDc.cpp) has no window and no pixels: it
  // draws through cairo, and clip is the open page's clip box in device
  // pixels (empty between pages).
  PrinterDc* printer = nullptr;
};

struct DropList {
  std::vector<std::string> paths;
  WinPoint point;
};

struct Window {
  uint64_t serial = 0;  // creation order: parents before their children
  uint16_t classAtom = 0;
  WindowProc procedure = nullptr;
  void* userData = nullptr;
  std::string title;
  uint32_t style = 0;
  Window* parent = nullptr;
  Window* owner = nullptr;
  int32_t id = 0;
  // Top-level: the whole window in screen coordinates. Child: its area in
  // the parent's client coordinates.
  WinRect rect;
  bool acceptsDrops = false;
  bool destroying = false;
  Menu* menu = nullptr;
  int32_t menuHeight = 0;
  std::vector<Window*> children;
  Window* lastFocus = nullptr;  // top-level: the window inside that had the focus

  // Top-level only: the native window and the framebuffer of the whole window.
  NativeWindowId native = 0;
  std::vector<uint32_t> framebuffer;
  int32_t frameWidth = 0;
  int32_t frameHeight = 0;

  // The invalid region: a bounding box in client coordinates.
  bool invalid = false;
  bool erase = false;
  WinRect invalidBox;

  WindowDc* paintDc = nullptr;
  std::vector<WindowDc*> dcs;  // contexts handed out and not yet released
};

struct WindowClassEntry {
  WindowClass description;
  std::string name;
};

// The state of the user-interface thread's windows.
struct WindowSystem {
  std::map<uint16_t, WindowClassEntry> classes;
  uint16_t nextAtom = 0xC000;
  std::vector<Window*> windows;  // every window, in creation order
  std::vector<Window*> zOrder;   // top-level windows, the topmost last
  std::deque<Window*> retired;   // destroyed windows whose memory is held back, oldest first
  Window* focus = nullptr;
  Window* capture = nullptr;
  const MenuBarHandler* menuBar = nullptr;
  uint64_t nextSerial = 1;
  WinPoint pointer{-32000, -32000};
  CursorShape cursor = CursorShape::kArrow;
  // Keys and buttons held as of the input taken so far (not as of the
  // device now), so that a message's handler sees the state of its moment.
  bool keysDown[256] = {};
};

WindowSystem& windowSystem();

// Destroys every window and forgets classes, timers, queued messages and the
// quit request: the state of a fresh process. Called when the backend changes.
void resetWindowSystem();

// ---- Shared between the window files ----
const WindowClassEntry* findClassEntry(uint16_t atom);
// Screen position of the client area's top-left corner.
WinPoint clientOrigin(Window* window);
// True when the window and its ancestors are visible.
bool windowReallyVisible(Window* window);
// True when the window and its ancestors are enabled: it may get input.
bool windowAcceptsInput(Window* window);
// The client area's pixels inside the top-level framebuffer (as windowPixels).
WindowPixels clientPixels(Window* window);
// Presents a client-coordinate rectangle of the window.
void presentClientRect(Window* window, const WinRect& rect);
// Presents the whole top-level window.
void presentWholeWindow(Window* window);
// Reallocates a top-level framebuffer after its size changed.
void resizeFramebuffer(Window* window);
// Draws the menu bar strip and presents it.
void paintMenuBar(Window* window);
// Recomputes the strip height; true when it changed.
bool updateMenuHeight(Window* window);
// Applies a size the backend reports for a top-level window.
void applyNativeResize(Window* window, int32_t width, int32_t height);
// Drops the contexts of a window that is being destroyed.
void forgetWindowDcs(Window* window);
// The top-level window whose native window has this id.
Window* windowOfNative(NativeWindowId id);
// The first visible top-level window without an owner (the main window of
// a process that has one).
Window* mainTopLevelWindow();

// ---- Queue internals ----
// The registry of live windows that posting checks, under the queue's lock.
void addLiveWindow(Window* window);
// Removes the window and drops its posted and input messages and timers.
void removeLiveWindow(Window* window);
void resetMessageQueue();
// The earliest window-timer deadline (monotonic nanoseconds); false when none.
bool nextWindowTimerDeadline(uint64_t* deadlineNs);
// Turns backend events into input and keeps them for getMessage.
void queueBackendEvents(std::vector<BackendEvent>& events);

// ---- Periodic timer internals ----
// The earliest due time of the virtual-clock periodic timers; false when none.
bool nextVirtualPeriodicDeadline(uint64_t* deadlineNs);
// Calls the virtual-clock timers due at or before nowNs, in time order.
void fireVirtualPeriodicTimers(uint64_t nowNs);
void resetVirtualPeriodicTimers();

// ---- Input internals ----
// Converts one backend event into messages (none when it is swallowed).
void convertBackendEvent(const BackendEvent& event, std::vector<WindowMessage>& out);
void resetInputState();
// Frees a drop list carried by a message that will not be delivered.
void discardMessage(const WindowMessage& message);
// A message stamped with the time and the pointer's place now.
WindowMessage makeWindowMessage(Window* window, uint32_t message, uintptr_t first, intptr_t second);

// ---- Paint internals ----
// The first visible window, in creation order, with an invalid region.
Window* nextWindowToPaint();
// Frees contexts whose windows went before they were released.
void freeOrphanedDcs();
// Fills a rectangle of a printer's open page (PrinterDc.cpp); nothing
// without one.
void printerFillRect(WindowDc* dc, const WinRect& rect, uint32_t rgb);
