// Window classes and windows: procedures and their chains, user data,
// geometry, style, visibility, focus, capture, the menu-bar strip, paint and
// the windows' pixels.
#pragma once

#include <cstdint>
#include <string>

#include "winplatform/os/WinRect.h"
#include "winplatform/os/WindowMessages.h"

struct Window;
struct Menu;

using WindowProc = intptr_t (*)(Window*, uint32_t message, uintptr_t first, intptr_t second);

// Pixels of a window: top-down 32-bit 0x00RRGGBB words (bytes blue, green,
// red, 0), `stride` in pixels. For windowPixels the client area of the
// window, a view into its top-level window's framebuffer. Null pixels when
// the window is gone or has no area.
struct WindowPixels {
  uint32_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
};
// ---- Styles, class styles and show commands ----

inline constexpr uint32_t kStyleOverlapped = 0;
inline constexpr uint32_t kStylePopup = 0x80000000u;
inline constexpr uint32_t kStyleChild = 0x40000000u;
inline constexpr uint32_t kStyleVisible = 0x10000000u;
inline constexpr uint32_t kStyleDisabled = 0x08000000u;
inline constexpr uint32_t kStyleCaption = 0x00C00000u;
inline constexpr uint32_t kStyleBorder = 0x00800000u;
inline constexpr uint32_t kStyleSystemMenu = 0x00080000u;
inline constexpr uint32_t kStyleThickFrame = 0x00040000u;
inline constexpr uint32_t kStyleMinimizeBox = 0x00020000u;
inline constexpr uint32_t kStyleMaximizeBox = 0x00010000u;
inline constexpr uint32_t kStyleOverlappedWindow = 0x00CF0000u;

inline constexpr uint32_t kClassVerticalRedraw = 1;
inline constexpr uint32_t kClassHorizontalRedraw = 2;
inline constexpr uint32_t kClassDoubleClicks = 8;

inline constexpr int32_t kShowHide = 0;
inline constexpr int32_t kShowNormal = 1;
inline constexpr int32_t kShowMinimized = 2;
inline constexpr int32_t kShowMaximized = 3;
inline constexpr int32_t kShowNoActivate = 4;
inline constexpr int32_t kShow = 5;
inline constexpr int32_t kShowDefault = 10;

// ---- Classes ----

// A window class. `name` is copied; `backgroundRgb` (0x00RRGGBB) is what the
// default erase fills with; iconId and menuId name resources (menuId 0: no
// menu bar; otherwise the menu-bar handler loads it for each new top-level
// window of the class).
struct WindowClass {
  uint32_t style = 0;
  WindowProc procedure = nullptr;
  const char* name = nullptr;
  int32_t iconId = 0;
  int32_t menuId = 0;
  uint32_t backgroundRgb = 0xFFFFFF;
};

// Registers a class; 0 when the procedure or name is missing or the name is
// taken.
[[nodiscard]] uint16_t registerWindowClass(const WindowClass& windowClass);
// False when no class has the atom or a window of the class still exists.
bool unregisterWindowClass(uint16_t atom);
// The atom of a registered class by name; 0 when none.
uint16_t findWindowClass(const char* name);
// The atom of the class of that name: the registered one, else the class
// registered now (the layer's own classes are registered at first use);
// 0 when it cannot be registered.
[[nodiscard]] uint16_t findOrRegisterWindowClass(const WindowClass& windowClass);

// ---- Creation and destruction ----

// A top-level window (rect in screen coordinates is the whole window, menu
// strip included; null picks the default position and size). A window with
// an owner stays above it and is destroyed with it. kMsgCreate is sent before
// the call returns; the window is hidden unless `style` has kStyleVisible.
// Null when the class is unknown or the backend refuses the window.
[[nodiscard]] Window* createWindow(uint16_t classAtom, const char* title, uint32_t style, const WinRect* rect,
                                   Window* owner);

// A child window inside `parent`'s client area (rect in the parent's client
// coordinates). Children draw into their top-level window's pixels and are
// destroyed with their parent.
[[nodiscard]] Window* createChildWindow(Window* parent, uint16_t classAtom, const WinRect& rect, int32_t id,
                                        uint32_t style);

// Sends kMsgDestroy to the window (after destroying its children and the
// windows it owns); then the window is gone and its posted messages, timers,
// focus and capture with it.
void destroyWindow(Window* window);
bool isWindow(const Window* window);

Window* windowParent(Window* window);
Window* windowOwner(Window* window);
int32_t windowId(Window* window);
// The top-level window that contains `window` (itself when top-level).
Window* topLevelWindow(Window* window);
// The children of a window in creation order, for walking controls.
int32_t childWindowCount(Window* window);
Window* childWindowAt(Window* window, int32_t index);

// ---- Procedures and user data ----

// Replaces the window's procedure and returns the one it had (null when the
// window is gone), so that the caller can pass messages on to it.
WindowProc setWindowProc(Window* window, WindowProc procedure);
WindowProc windowProc(Window* window);
intptr_t callWindowProc(WindowProc procedure, Window* window, uint32_t message, uintptr_t first, intptr_t second);

// The processing of messages that a procedure does not answer: a close
// request destroys the window; an unanswered paint validates; an erase fills
// the invalid area with the class background; kMsgSetCursor sets the arrow
// over the client area and answers 1.
intptr_t defaultWindowProc(Window* window, uint32_t message, uintptr_t first, intptr_t second);

void setWindowUserData(Window* window, void* data);
void* windowUserData(Window* window);

// ---- Geometry, style, title ----

// The whole window in screen coordinates (menu strip included).
WinRect windowRect(Window* window);
// The client area: origin 0,0, below the menu strip.
WinRect clientRect(Window* window);
// Moves and sizes the window (screen coordinates for top-level windows, the
// parent's client coordinates for children). A size change reallocates the
// pixels, invalidates the whole window (when repaint is set or the class
// redraws on size) and sends kMsgSize with the client size.
void setWindowRect(Window* window, const WinRect& rect, bool repaint);
// Sizes the window so that its client area is w by h.
void setClientSize(Window* window, int32_t width, int32_t height);
uint32_t windowStyle(Window* window);
// Changes the style; kStyleVisible shows or hides, kStyleDisabled disables.
void setWindowStyle(Window* window, uint32_t style);
void showWindow(Window* window, int32_t showCommand);
bool windowVisible(Window* window);
void setWindowTitle(Window* window, const char* utf8);
std::string windowTitle(Window* window);

WinPoint screenToClient(Window* window, WinPoint screen);
WinPoint clientToScreen(Window* window, WinPoint client);
// The deepest visible window whose area (menu strip included for top-level
// windows) holds the point; null over no window of this process.
Window* windowFromPoint(WinPoint screen);
// The pointer's position in screen coordinates.
WinPoint cursorPosition();

// ---- Focus, capture, enabling, drops ----

Window* focusWindow();
// Gives the keyboard focus to the window: kMsgKillFocus to the old focus
// (first argument the new one), then kMsgSetFocus to the new (first argument
// the old one). Null takes the focus away.
void setFocusWindow(Window* window);
// Routes all pointer input to the window until released.
void setCapture(Window* window);
// Sends kMsgCaptureChanged to the window losing the capture, with the new
// capture window (null) in `second`.
void releaseCapture();
Window* captureWindow();
void acceptDroppedFiles(Window* window, bool accept);
bool acceptsDroppedFiles(Window* window);
// A disabled window and everything inside it get no pointer or key input.
void enableWindow(Window* window, bool enable);
bool windowEnabled(Window* window);

// ---- The menu bar ----

// The menu bar of a top-level window (null removes it). The window does not
// own the menu while it is set, except that a menu still set when the window
// is destroyed is destroyed with it. The client area shrinks by the bar's
// height and kMsgSize follows when it changes.
void setWindowMenu(Window* window, Menu* menu);
Menu* windowMenu(Window* window);
// Redraws the bar after the menu changed.
void drawMenuBar(Window* window);
// The strip of the menu bar in screen coordinates (empty without a bar).
WinRect menuBarRect(Window* window);

// What the layer asks the menu code about a window's bar; installed by the
// menu module so that the window system needs none of its types.
struct MenuBarHandler {
  // Height in pixels of the bar of `menu` in a window `width` pixels wide.
  int32_t (*height)(Menu* menu, int32_t width) = nullptr;
  // Draws the bar; `strip` is the bar's own pixels (origin at its top left).
  void (*draw)(Menu* menu, WindowPixels& strip) = nullptr;
  // A left button press at `point` (bar coordinates): tracks the menu,
  // modally, and posts kMsgCommand to `window` when an item is chosen.
  void (*click)(Window* window, Menu* menu, WinPoint point) = nullptr;
  // Loads the menu resource `id` for a new window of a class that names one.
  Menu* (*load)(int32_t id) = nullptr;
  // Destroys the menu of a window being destroyed.
  void (*destroy)(Menu* menu) = nullptr;
};
// The handler must outlive every window; null removes it (no bar is drawn).
void setMenuBarHandler(const MenuBarHandler* handler);

// ---- Screen ----

struct ScreenInfo {
  int32_t width = 1024;
  int32_t height = 768;
  int32_t bitsPerPixel = 32;
  bool paletteDevice = false;
};
ScreenInfo screenInfo();

// ---- Pixels and paint ----

WindowPixels windowPixels(Window* window);

// Adds the rectangle (client coordinates; null the whole client area) to the
// window's invalid region, and to its children's where they overlap; erase
// asks for kMsgEraseBackground before the next paint.
void invalidateRect(Window* window, const WinRect* rect, bool erase);
void validateRect(Window* window, const WinRect* rect);
// The bounding box of the invalid region; false when the window is valid.
bool invalidBounds(Window* window, WinRect* bounds);
// Sends kMsgPaint now when the window (or a child) is invalid.
void updateWindow(Window* window);
// Starts painting: sends kMsgEraseBackground (first argument the paint
// context) when an erase was asked, gives the invalid bounds (client
// coordinates) and validates. False when there is nothing to paint (clipBox
// is then empty and no painting starts; endPaint is then harmless).
bool beginPaint(Window* window, WinRect* clipBox);
// Ends painting: presents the painted area.
void endPaint(Window* window);

// A drawing context on a window's client area.
struct WindowDc;
// The window's context. During paint it is the paint context, whose clip is
// the paint's clip box; otherwise the whole client area. Null when the
// window is gone.
WindowDc* getWindowDc(Window* window);
// Presents what was marked drawn through the context since it was taken
// (the paint context presents at endPaint).
void releaseWindowDc(Window* window, WindowDc* dc);
WinRect dcClipBox(WindowDc* dc);
// A window's client pixels; null for a printer's context, which draws
// through its own calls (PrinterDrawing.h) and dcFillRect.
WindowPixels dcPixels(WindowDc* dc);
Window* dcWindow(WindowDc* dc);
// Fills the rectangle (client coordinates, cut to the clip) and marks it.
void dcFillRect(WindowDc* dc, const WinRect& rect, uint32_t rgb);
// Marks a rectangle drawn directly into dcPixels, to be presented.
void dcMarkDrawn(WindowDc* dc, const WinRect& rect);
