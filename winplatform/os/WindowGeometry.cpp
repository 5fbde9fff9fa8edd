// Window geometry: window and client rectangles, moving and sizing,
// coordinate conversion, the window under a point and the screen.
#include <algorithm>

#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

WinRect offsetRect(const WinRect& rect, int32_t dx, int32_t dy) {
  return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

void sendSizeMessage(Window* window) {
  WinRect client = clientRect(window);
  sendMessage(window, kMsgSize, 0, makeLongArgument(client.width(), client.height()));
}

// The size of a top-level window changed: new pixels, a new bar, a full
// repaint and the size message.
void finishResize(Window* window, bool repaint) {
  if (window->parent == nullptr) {
    // The order matters: the bar is drawn into the new framebuffer at the height just updated, and
    // the size message at the end reports a client area that already leaves the bar out.
    resizeFramebuffer(window);
    updateMenuHeight(window);
    if (windowReallyVisible(window)) paintMenuBar(window);
  }
  const WindowClassEntry* entry = findClassEntry(window->classAtom);
  uint32_t redraw = kClassHorizontalRedraw | kClassVerticalRedraw;
  // Fresh pixels hold nothing, so a top-level window repaints whatever its class says.
  if (repaint || window->parent == nullptr || (entry != nullptr && (entry->description.style & redraw) != 0)) {
    invalidateRect(window, nullptr, true);
  }
  sendSizeMessage(window);
}

Window* deepestChildAt(Window* window, WinPoint screen) {
  // Walks the children from last to first, so where siblings overlap the later one in the list
  // wins.
  for (auto child = window->children.rbegin(); child != window->children.rend(); ++child) {
    Window* candidate = *child;
    // A disabled child is passed over like a hidden one, so a point on it falls to a sibling
    // beneath or to the parent.
    if ((candidate->style & kStyleVisible) == 0 || (candidate->style & kStyleDisabled) != 0) continue;
    if (windowRect(candidate).contains(screen)) return deepestChildAt(candidate, screen);
  }
  return window;
}

}  // namespace

// Adds up offsets to the top-level window, where the bar counts once. With a top-level window at
// 100,50 and a 20-pixel bar the origin is 100,70, and a child at 10,5 in it starts at 110,75. The
// window must be live, as nothing is checked here.
WinPoint clientOrigin(Window* window) {
  if (window->parent == nullptr) return {window->rect.left, window->rect.top + window->menuHeight};
  WinPoint parent = clientOrigin(window->parent);
  return {parent.x + window->rect.left, parent.y + window->rect.top};
}

WinRect windowRect(Window* window) {
  if (!isWindow(window)) return {};
  if (window->parent == nullptr) return window->rect;
  WinPoint parent = clientOrigin(window->parent);
  return offsetRect(window->rect, parent.x, parent.y);
}

WinRect clientRect(Window* window) {
  if (!isWindow(window)) return {};
  int32_t height = window->rect.height() - (window->parent == nullptr ? window->menuHeight : 0);
  return {0, 0, std::max(0, window->rect.width()), std::max(0, height)};
}

void setWindowRect(Window* window, const WinRect& rect, bool repaint) {
  if (!isWindow(window)) return;
  WinRect next = rect;
  // Keeps at least one pixel each way: left 10 and right 10 become 10 and 11. An inverted
  // rectangle is cut the same way, keeping its left and top.
  next.right = std::max(next.right, next.left + 1);
  next.bottom = std::max(next.bottom, next.top + 1);
  bool sized = next.width() != window->rect.width() || next.height() != window->rect.height();
  WinRect before = window->rect;
  // Stored before the backend is told, so if the same size is reported back through
  // applyNativeResize, its equality check drops it.
  window->rect = next;
  if (window->parent == nullptr) {
    if (PlatformBackend* backend = platformBackend()) backend->setNativeGeometry(window->native, next);
  } else if (windowReallyVisible(window->parent)) {
    // The parent must redraw the place the child leaves. The old rectangle is already in the
    // parent's client coordinates, as invalidateRect expects.
    invalidateRect(window->parent, &before, true);
  }
  if (sized) {
    finishResize(window, repaint);
  } else if (repaint || window->parent != nullptr) {
    // A child that only moved is redrawn even without repaint, because its pixels lie in the
    // shared framebuffer at the old place.
    invalidateRect(window, nullptr, true);
  }
}

// Takes over a size without passing it back to the backend; left and top stay. The size is that of
// the whole window, bar included. The caller must pass a live window.
void applyNativeResize(Window* window, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  if (width == window->rect.width() && height == window->rect.height()) return;
  window->rect.right = window->rect.left + width;
  window->rect.bottom = window->rect.top + height;
  finishResize(window, true);
}

void setClientSize(Window* window, int32_t width, int32_t height) {
  if (!isWindow(window)) return;
  WinRect rect = windowRect(window);
  // windowRect gives screen coordinates, but setWindowRect takes a child's rectangle in its
  // parent's client coordinates, so a child uses the stored one.
  if (window->parent != nullptr) rect = window->rect;
  int32_t bar = window->parent == nullptr ? window->menuHeight : 0;
  // A client area of 300 by 200 under a 20-pixel bar makes a window of 300 by 220.
  setWindowRect(window, {rect.left, rect.top, rect.left + std::max(1, width), rect.top + std::max(1, height) + bar},
                true);
}

WinPoint screenToClient(Window* window, WinPoint screen) {
  if (!isWindow(window)) return screen;
  WinPoint origin = clientOrigin(window);
  return {screen.x - origin.x, screen.y - origin.y};
}

WinPoint clientToScreen(Window* window, WinPoint client) {
  if (!isWindow(window)) return client;
  WinPoint origin = clientOrigin(window);
  return {client.x + origin.x, client.y + origin.y};
}

Window* windowFromPoint(WinPoint screen) {
  const auto& order = windowSystem().zOrder;
  // The end of zOrder is the top of the stack, so the first hit from the back is the window in
  // front. A disabled top-level window still counts here, unlike a disabled child.
  for (auto at = order.rbegin(); at != order.rend(); ++at) {
    Window* window = *at;
    if ((window->style & kStyleVisible) == 0 || !window->rect.contains(screen)) continue;
    return deepestChildAt(window, screen);
  }
  return nullptr;
}

WinPoint cursorPosition() { return windowSystem().pointer; }

ScreenInfo screenInfo() {
  PlatformBackend* backend = platformBackend();
  // Without a backend the defaults of ScreenInfo apply, 1024 by 768 at 32 bits.
  return backend != nullptr ? backend->screen() : ScreenInfo();
}
