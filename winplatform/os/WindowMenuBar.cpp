// The menu-bar strip of top-level windows, drawn and tracked through the
// handler the menu code installs.
#include <algorithm>

#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/WindowSystemState.h"

// Reserves a strip above the client area of top-level windows and leaves its height and look to
// the installed handler. The measured height is kept in menuHeight, which the client rectangle and
// origin are computed from. Setting a menu and redrawing a changed one therefore run the same
// steps: measure, invalidate and send kMsgSize if the height changed, then paint the strip.
void setMenuBarHandler(const MenuBarHandler* handler) { windowSystem().menuBar = handler; }

// Returns true only when the stored height changed. It sends nothing itself, so the caller must
// repaint and report the new client size.
bool updateMenuHeight(Window* window) {
  const MenuBarHandler* handler = windowSystem().menuBar;
  int32_t height = 0;
  if (window->parent == nullptr && window->menu != nullptr && handler != nullptr && handler->height != nullptr) {
    height = handler->height(window->menu, window->rect.width());
    // The strip never takes the whole window: the client area keeps a row.
    height = std::max(0, std::min(height, window->rect.height() - 1));
  }
  if (height == window->menuHeight) return false;
  window->menuHeight = height;
  return true;
}

void paintMenuBar(Window* window) {
  const MenuBarHandler* handler = windowSystem().menuBar;
  if (window->parent != nullptr || window->menuHeight <= 0 || window->framebuffer.empty()) return;
  if (handler == nullptr || handler->draw == nullptr) return;
  // The framebuffer covers the whole window with the bar in its first rows, so the strip starts at
  // the framebuffer's first pixel and shares its stride.
  WindowPixels strip{window->framebuffer.data(), window->frameWidth, window->menuHeight, window->frameWidth};
  handler->draw(window->menu, strip);
  if (!windowReallyVisible(window)) return;
  if (PlatformBackend* backend = platformBackend()) {
    backend->present(window->native, window->framebuffer.data(), window->frameWidth, window->frameHeight,
                     window->frameWidth, {0, 0, window->frameWidth, window->menuHeight});
  }
}

void setWindowMenu(Window* window, Menu* menu) {
  if (!isWindow(window) || window->parent != nullptr) return;
  window->menu = menu;
  if (updateMenuHeight(window)) {
    invalidateRect(window, nullptr, true);
    WinRect client = clientRect(window);
    sendMessage(window, kMsgSize, 0, makeLongArgument(client.width(), client.height()));
  }
  // With the menu removed menuHeight is 0 and this paints nothing; the invalidation above covers
  // the rows the bar gave up.
  if (windowReallyVisible(window)) paintMenuBar(window);
}

Menu* windowMenu(Window* window) { return isWindow(window) ? window->menu : nullptr; }

void drawMenuBar(Window* window) {
  if (!isWindow(window) || window->parent != nullptr) return;
  if (updateMenuHeight(window)) {
    invalidateRect(window, nullptr, true);
    WinRect client = clientRect(window);
    sendMessage(window, kMsgSize, 0, makeLongArgument(client.width(), client.height()));
  }
  // Runs even when the height is unchanged, since the items may look different in a bar of the
  // same height.
  if (windowReallyVisible(window)) paintMenuBar(window);
}

WinRect menuBarRect(Window* window) {
  if (!isWindow(window) || window->parent != nullptr || window->menuHeight <= 0) return {};
  return {window->rect.left, window->rect.top, window->rect.right, window->rect.top + window->menuHeight};
}
