// Windows: creation and destruction, the window tree, procedures, user data,
// title, style and visibility.
#include <algorithm>

#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// Where a window goes when its creator leaves the place to the system.
constexpr int32_t kDefaultLeft = 64;
constexpr int32_t kDefaultTop = 48;
constexpr int32_t kDefaultWidth = 800;
constexpr int32_t kDefaultHeight = 600;

// Keeps the default margin on both sides where the screen is small: 640 by 480 gives a width of
// 640 - 128 = 512 and a height of 480 - 96 = 384. On a tiny screen the size stops at 1.
WinRect defaultWindowRect() {
  ScreenInfo screen = screenInfo();
  int32_t width = std::max(1, std::min(kDefaultWidth, screen.width - 2 * kDefaultLeft));
  int32_t height = std::max(1, std::min(kDefaultHeight, screen.height - 2 * kDefaultTop));
  return {kDefaultLeft, kDefaultTop, kDefaultLeft + width, kDefaultTop + height};
}

// The owner decides first: without one the window is top-level even with kStylePopup. An owned
// window is a popup only when it lacks the full caption style. The caption is compared with the
// whole mask, so a style with just some of its bits does not count.
NativeWindowSpec nativeSpecFor(const Window* window) {
  NativeWindowSpec spec;
  if (window->owner == nullptr) {
    spec.kind = NativeWindowKind::kTopLevel;
  } else if ((window->style & kStylePopup) != 0 && (window->style & kStyleCaption) != kStyleCaption) {
    spec.kind = NativeWindowKind::kPopup;
  } else {
    spec.kind = NativeWindowKind::kDialog;
  }
  spec.outer = window->rect;
  spec.title = window->title;
  spec.bordered = (window->style & kStyleCaption) == kStyleCaption;
  spec.resizable = (window->style & kStyleThickFrame) != 0;
  spec.owner = window->owner != nullptr ? window->owner->native : 0;
  return spec;
}

// A window counts as inside itself. Only parent links are followed, so an owned dialog is not
// inside its owner.
bool insideWindow(Window* inner, Window* outer) {
  for (Window* at = inner; at != nullptr; at = at->parent) {
    if (at == outer) return true;
  }
  return false;
}

// The window that takes the focus when `leaving` (a top-level window) hides
// or goes: its owner, when that may have input.
Window* focusSuccessor(Window* leaving) {
  // A null result means that no window takes the focus. lastFocus can be used as it stands because
  // destroyWindow clears it in every listed window when its target goes.
  Window* owner = leaving->owner;
  if (owner == nullptr || !windowReallyVisible(owner) || !windowAcceptsInput(owner)) return nullptr;
  return owner->lastFocus != nullptr ? owner->lastFocus : owner;
}

void sendSizeMessage(Window* window) {
  WinRect client = clientRect(window);
  sendMessage(window, kMsgSize, 0, makeLongArgument(client.width(), client.height()));
}

Window* makeWindow(uint16_t classAtom, const WindowClassEntry& entry, uint32_t style) {
  WindowSystem& system = windowSystem();
  Window* window = new Window;
  window->serial = system.nextSerial++;
  window->classAtom = classAtom;
  window->procedure = entry.description.procedure;
  // The window starts hidden whatever the creator asked for. finishCreation shows it later through
  // showWindow, which must see a change from hidden to visible to paint it.
  window->style = style & ~kStyleVisible;
  return window;
}

// Sends the creation messages; false (and the window destroyed) when the
// procedure refused the window.
bool finishCreation(Window* window, uint32_t style) {
  if (sendMessage(window, kMsgCreate, 0, 0) == -1) {
    destroyWindow(window);
    return false;
  }
  // The procedure may have destroyed the window while handling kMsgCreate, so it is checked again
  // before use.
  if (!isWindow(window)) return false;
  sendSizeMessage(window);
  // makeWindow already kept this bit; setting it again makes the creator's wish hold over a change
  // made during the creation messages.
  if ((style & kStyleDisabled) != 0) window->style |= kStyleDisabled;
  if ((style & kStyleVisible) != 0) showWindow(window, kShow);
  // The size message and showing also run the procedure, so the window may be gone by now and the
  // caller must then return null.
  return isWindow(window);
}

// How many destroyed windows keep their memory before it is freed. A thread
// may still post to a window it saw before the window went; were the memory
// reused at once for a new window, the message would reach the new one. Held
// back, the address stays unused for this many destructions.
constexpr size_t kRetiredWindowsKept = 256;

// Must be the last step of destruction. The buffers are emptied at once so that a held-back window
// costs little; the oldest one is deleted when the 257th arrives.
void retireWindow(Window* window) {
  auto& retired = windowSystem().retired;
  window->children.clear();
  window->children.shrink_to_fit();
  window->framebuffer.clear();
  window->framebuffer.shrink_to_fit();
  window->title.clear();
  window->title.shrink_to_fit();
  retired.push_back(window);
  if (retired.size() > kRetiredWindowsKept) {
    delete retired.front();
    retired.pop_front();
  }
}

}  // namespace

WindowSystem& windowSystem() {
  static WindowSystem system;
  return system;
}

Window* createWindow(uint16_t classAtom, const char* title, uint32_t style, const WinRect* rect, Window* owner) {
  const WindowClassEntry* entry = findClassEntry(classAtom);
  PlatformBackend* backend = platformBackend();
  if (entry == nullptr || backend == nullptr) return nullptr;
  if (owner != nullptr && !isWindow(owner)) return nullptr;
  WindowSystem& system = windowSystem();
  Window* window = makeWindow(classAtom, *entry, style);
  window->title = title != nullptr ? title : "";
  // An owner is raised to its top-level window: a dialog opened from a button belongs to the
  // window that holds the button.
  window->owner = owner != nullptr ? topLevelWindow(owner) : nullptr;
  window->rect = rect != nullptr ? *rect : defaultWindowRect();
  // A window has at least one pixel, so that it always has pixels to draw in.
  window->rect.right = std::max(window->rect.right, window->rect.left + 1);
  window->rect.bottom = std::max(window->rect.bottom, window->rect.top + 1);
  if (entry->description.menuId != 0 && system.menuBar != nullptr && system.menuBar->load != nullptr) {
    window->menu = system.menuBar->load(entry->description.menuId);
  }
  window->native = backend->createNativeWindow(nativeSpecFor(window));
  if (window->native == 0) {
    // The window is in no list yet, so a failure here has only the menu and the object itself to
    // undo; destroyWindow is not needed.
    if (window->menu != nullptr && system.menuBar != nullptr && system.menuBar->destroy != nullptr) {
      system.menuBar->destroy(window->menu);
    }
    delete window;
    return nullptr;
  }
  updateMenuHeight(window);
  resizeFramebuffer(window);
  // The window joins the lists before kMsgCreate goes out, so that its procedure can already be
  // reached through them, for example by windowOfNative.
  system.windows.push_back(window);
  system.zOrder.push_back(window);
  addLiveWindow(window);
  return finishCreation(window, style) ? window : nullptr;
}

// Makes no native window and no z-order entry: a child lives in its parent's children list, in
// creation order. Its rect is taken as given, without the one-pixel minimum of createWindow.
Window* createChildWindow(Window* parent, uint16_t classAtom, const WinRect& rect, int32_t id, uint32_t style) {
  const WindowClassEntry* entry = findClassEntry(classAtom);
  if (entry == nullptr || !isWindow(parent)) return nullptr;
  Window* window = makeWindow(classAtom, *entry, style | kStyleChild);
  window->parent = parent;
  window->id = id;
  window->rect = rect;
  parent->children.push_back(window);
  windowSystem().windows.push_back(window);
  addLiveWindow(window);
  return finishCreation(window, style) ? window : nullptr;
}

void destroyWindow(Window* window) {
  // The messages sent below can lead the procedure to call destroyWindow again; the destroying
  // flag turns such a nested call into nothing.
  if (!isWindow(window) || window->destroying) return;
  WindowSystem& system = windowSystem();
  window->destroying = true;
  // Collected first, because each nested destroyWindow erases from system.windows and would upset
  // a loop over it. An entry that went along with an earlier one is caught by the isWindow test.
  std::vector<Window*> owned;
  for (Window* other : system.windows) {
    if (other->owner == window) owned.push_back(other);
  }
  for (Window* other : owned) destroyWindow(other);
  // A copy, since each child removes itself from window->children as it goes.
  std::vector<Window*> children = window->children;
  for (Window* child : children) destroyWindow(child);

  // The focus moves while the window still exists. If setFocusWindow leaves it inside the window,
  // it is dropped outright so that no pointer to a destroyed window stays behind.
  if (system.focus != nullptr && insideWindow(system.focus, window)) {
    setFocusWindow(window->parent == nullptr ? focusSuccessor(window) : window->parent);
    if (system.focus != nullptr && insideWindow(system.focus, window)) system.focus = nullptr;
  }
  if (system.capture == window) {
    system.capture = nullptr;
    if (PlatformBackend* backend = platformBackend()) backend->captureMouse(false);
  }
  // Sent after the owned windows and children are gone, but while the window's own menu and native
  // window still exist for the procedure to use.
  sendMessage(window, kMsgDestroy, 0, 0);

  removeLiveWindow(window);
  forgetWindowDcs(window);
  if (window->menu != nullptr && system.menuBar != nullptr && system.menuBar->destroy != nullptr) {
    system.menuBar->destroy(window->menu);
  }
  if (window->native != 0) {
    if (PlatformBackend* backend = platformBackend()) backend->destroyNativeWindow(window->native);
  }
  if (window->parent != nullptr) {
    auto& siblings = window->parent->children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    // The parent repaints where the child was.
    if (!window->parent->destroying && windowReallyVisible(window->parent)) {
      invalidateRect(window->parent, &window->rect, true);
    }
  }
  system.windows.erase(std::remove(system.windows.begin(), system.windows.end(), window), system.windows.end());
  system.zOrder.erase(std::remove(system.zOrder.begin(), system.zOrder.end(), window), system.zOrder.end());
  // Clears the remembered focus that focusSuccessor and showWindow would otherwise follow to this
  // window.
  for (Window* other : system.windows) {
    if (other->lastFocus == window) other->lastFocus = nullptr;
  }
  retireWindow(window);
}

Window* windowParent(Window* window) { return isWindow(window) ? window->parent : nullptr; }
Window* windowOwner(Window* window) { return isWindow(window) ? window->owner : nullptr; }
int32_t windowId(Window* window) { return isWindow(window) ? window->id : 0; }

// Climbs parents, not owners, so an owned dialog is its own top-level window.
Window* topLevelWindow(Window* window) {
  if (!isWindow(window)) return nullptr;
  while (window->parent != nullptr) window = window->parent;
  return window;
}

int32_t childWindowCount(Window* window) {
  return isWindow(window) ? static_cast<int32_t>(window->children.size()) : 0;
}

Window* childWindowAt(Window* window, int32_t index) {
  if (!isWindow(window) || index < 0 || index >= childWindowCount(window)) return nullptr;
  return window->children[static_cast<size_t>(index)];
}

// Returns the procedure replaced, which the new one can hand messages on to through
// callWindowProc. Null means that nothing was changed.
WindowProc setWindowProc(Window* window, WindowProc procedure) {
  if (!isWindow(window) || procedure == nullptr) return nullptr;
  WindowProc previous = window->procedure;
  window->procedure = procedure;
  return previous;
}

WindowProc windowProc(Window* window) { return isWindow(window) ? window->procedure : nullptr; }

intptr_t callWindowProc(WindowProc procedure, Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  if (procedure == nullptr) return defaultWindowProc(window, message, first, second);
  return procedure(window, message, first, second);
}

void setWindowUserData(Window* window, void* data) {
  if (isWindow(window)) window->userData = data;
}

void* windowUserData(Window* window) { return isWindow(window) ? window->userData : nullptr; }

void setWindowTitle(Window* window, const char* utf8) {
  if (!isWindow(window)) return;
  window->title = utf8 != nullptr ? utf8 : "";
  if (window->native != 0) {
    if (PlatformBackend* backend = platformBackend()) backend->setNativeTitle(window->native, window->title.c_str());
  }
}

std::string windowTitle(Window* window) { return isWindow(window) ? window->title : std::string(); }

uint32_t windowStyle(Window* window) { return isWindow(window) ? window->style : 0; }

void setWindowStyle(Window* window, uint32_t style) {
  if (!isWindow(window)) return;
  bool visible = (style & kStyleVisible) != 0;
  bool enabled = (style & kStyleDisabled) == 0;
  // The visible and disabled bits keep their present state here. enableWindow and showWindow then
  // find a real difference and do the work that goes with it; copying the bits directly would make
  // the change go unnoticed.
  window->style = (style & ~(kStyleVisible | kStyleDisabled)) | (window->style & (kStyleVisible | kStyleDisabled));
  // A window with a parent cannot lose its child style.
  if (window->parent != nullptr) window->style |= kStyleChild;
  if (enabled != windowEnabled(window)) enableWindow(window, enabled);
  // Showing by a style change does not take the focus.
  if (visible != windowVisible(window)) showWindow(window, visible ? kShowNoActivate : kShowHide);
}

bool windowVisible(Window* window) { return isWindow(window) && (window->style & kStyleVisible) != 0; }

void showWindow(Window* window, int32_t showCommand) {
  if (!isWindow(window)) return;
  WindowSystem& system = windowSystem();
  bool show = showCommand != kShowHide;
  bool wasVisible = (window->style & kStyleVisible) != 0;
  if (show) {
    window->style |= kStyleVisible;
  } else {
    window->style &= ~kStyleVisible;
  }
  if (window->parent != nullptr) {
    // A child that appears repaints itself; one that disappears has its parent repaint the area it
    // covered. Nothing is repainted when the state stays the same.
    if (show != wasVisible) invalidateRect(show ? window : window->parent, show ? nullptr : &window->rect, true);
    if (!show && system.focus != nullptr && insideWindow(system.focus, window)) setFocusWindow(window->parent);
    return;
  }
  PlatformBackend* backend = platformBackend();
  if (show) {
    if (backend != nullptr) backend->showNativeWindow(window->native, true);
    // The back of zOrder is the top, so showing a window raises it even when it was visible
    // already.
    system.zOrder.erase(std::remove(system.zOrder.begin(), system.zOrder.end(), window), system.zOrder.end());
    system.zOrder.push_back(window);
    if (!wasVisible) {
      paintMenuBar(window);
      invalidateRect(window, nullptr, true);
    }
    bool activate = showCommand != kShowNoActivate && showCommand != kShowMinimized;
    // When the focus is already somewhere in this window it stays there, so showing the window
    // again does not move it from one control to another.
    if (activate && windowAcceptsInput(window) &&
        (system.focus == nullptr || topLevelWindow(system.focus) != window)) {
      setFocusWindow(window->lastFocus != nullptr ? window->lastFocus : window);
    }
    return;
  }
  if (backend != nullptr) backend->showNativeWindow(window->native, false);
  // Hiding moves the focus only when it was in this window; with no fitting owner it goes to null.
  if (system.focus != nullptr && insideWindow(system.focus, window)) setFocusWindow(focusSuccessor(window));
}

// Needs a live window or null, as it reads the style without an isWindow test. Hidden parents
// count, a hidden owner does not.
bool windowReallyVisible(Window* window) {
  for (Window* at = window; at != nullptr; at = at->parent) {
    if ((at->style & kStyleVisible) == 0) return false;
  }
  return window != nullptr;
}

Window* windowOfNative(NativeWindowId id) {
  // Zero is what createNativeWindow returns on failure, so it must never match a window that has
  // no native one.
  if (id == 0) return nullptr;
  for (Window* window : windowSystem().windows) {
    if (window->native == id) return window;
  }
  return nullptr;
}

// The list is in creation order, so this finds the oldest visible window without parent or owner,
// not the topmost one.
Window* mainTopLevelWindow() {
  for (Window* window : windowSystem().windows) {
    if (window->parent == nullptr && window->owner == nullptr && (window->style & kStyleVisible) != 0) {
      return window;
    }
  }
  return nullptr;
}
