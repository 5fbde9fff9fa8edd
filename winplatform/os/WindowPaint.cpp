// Paint: the top-level framebuffers, invalid regions, begin and end of
// painting, device contexts and presenting through the backend.
#include <algorithm>

#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// Contexts whose window went while they were out; freed when released or at reset.
std::vector<WindowDc*>& orphanedDcs() {
  // Built on the first call, then shared by release, forget and free below.
  static std::vector<WindowDc*> dcs;
  return dcs;
}

// Disjoint inputs give zeros, not an inside-out box: {0,0,10,10} with {20,0,30,10} has left 20 and
// right 10, so {} comes back.
WinRect intersect(const WinRect& a, const WinRect& b) {
  WinRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return r.isEmpty() ? WinRect{} : r;
}

// Empty inputs are skipped because a zero rectangle would drag the union to the origin: {} with
// {50,50,60,60} must stay {50,50,60,60}, not become {0,0,60,60}.
WinRect unite(const WinRect& a, const WinRect& b) {
  if (a.isEmpty()) return b;
  if (b.isEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

// Children draw into their top-level window's buffer, so only that one has a size to follow. The
// old picture is discarded, and nothing is invalidated or presented here.
void resizeFramebuffer(Window* window) {
  if (window->parent != nullptr) return;
  const WindowClassEntry* entry = findClassEntry(window->classAtom);
  uint32_t background = entry != nullptr ? entry->description.backgroundRgb & 0xFFFFFF : 0xFFFFFF;
  // At least one pixel each way, so a collapsed window still has a non-empty buffer.
  window->frameWidth = std::max(1, window->rect.width());
  window->frameHeight = std::max(1, window->rect.height());
  window->framebuffer.assign(static_cast<size_t>(window->frameWidth) * static_cast<size_t>(window->frameHeight),
                             background);
}

// The result points into the top-level framebuffer, so it goes stale when resizeFramebuffer
// reassigns that buffer. Its stride is the whole frame's width, not the client's.
WindowPixels clientPixels(Window* window) {
  Window* top = topLevelWindow(window);
  if (top == nullptr || top->framebuffer.empty()) return {};
  WinPoint origin = clientOrigin(window);
  int32_t x = origin.x - top->rect.left;
  int32_t y = origin.y - top->rect.top;
  // The first pixel must be client (0,0), so an origin outside the frame or inside the menu strip
  // yields no pixels rather than a shifted view.
  if (x < 0 || y < top->menuHeight || x >= top->frameWidth || y >= top->frameHeight) return {};
  WinRect client = clientRect(window);
  // The far edges are only trimmed: a client 200 wide at x = 300 in a 400-wide frame gets width
  // 100.
  int32_t width = std::min(client.width(), top->frameWidth - x);
  int32_t height = std::min(client.height(), top->frameHeight - y);
  if (width <= 0 || height <= 0) return {};
  uint32_t* pixels = top->framebuffer.data() + static_cast<size_t>(y) * top->frameWidth + x;
  return {pixels, width, height, top->frameWidth};
}

WindowPixels windowPixels(Window* window) { return isWindow(window) ? clientPixels(window) : WindowPixels(); }

void presentClientRect(Window* window, const WinRect& rect) {
  Window* top = topLevelWindow(window);
  PlatformBackend* backend = platformBackend();
  if (top == nullptr || backend == nullptr || !windowReallyVisible(window) || top->framebuffer.empty()) return;
  WinPoint origin = clientOrigin(window);
  int32_t dx = origin.x - top->rect.left;
  int32_t dy = origin.y - top->rect.top;
  WinRect inFrame{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
  // Starting at menuHeight keeps client output off the menu strip.
  inFrame = intersect(inFrame, {0, top->menuHeight, top->frameWidth, top->frameHeight});
  if (inFrame.isEmpty()) return;
  backend->present(top->native, top->framebuffer.data(), top->frameWidth, top->frameHeight, top->frameWidth,
                   inFrame);
}

void presentWholeWindow(Window* window) {
  PlatformBackend* backend = platformBackend();
  if (backend == nullptr || window->parent != nullptr || !windowReallyVisible(window)) return;
  backend->present(window->native, window->framebuffer.data(), window->frameWidth, window->frameHeight,
                   window->frameWidth, {0, 0, window->frameWidth, window->frameHeight});
}

// Spreads down to visible children, each in its own coordinates: area {10,10,60,60} over a child
// at {40,40,100,100} overlaps in {40,40,60,60}, which the child receives as {0,0,20,20}.
void invalidateRect(Window* window, const WinRect* rect, bool erase) {
  if (!isWindow(window)) return;
  WinRect client = clientRect(window);
  WinRect area = rect != nullptr ? intersect(*rect, client) : client;
  if (area.isEmpty()) return;
  // The box can only grow here, so it may take in pixels between two areas that nobody
  // invalidated.
  window->invalidBox = window->invalid ? unite(window->invalidBox, area) : area;
  window->invalid = true;
  // An erase request sticks: a later call with erase false does not cancel it.
  window->erase = window->erase || erase;
  for (Window* child : window->children) {
    if ((child->style & kStyleVisible) == 0) continue;
    WinRect overlap = intersect(area, child->rect);
    if (overlap.isEmpty()) continue;
    WinRect inChild{overlap.left - child->rect.left, overlap.top - child->rect.top, overlap.right - child->rect.left,
                    overlap.bottom - child->rect.top};
    invalidateRect(child, &inChild, erase);
  }
}

// Unlike invalidateRect this does not reach the children, which keep their own regions. A null
// rect validates everything.
void validateRect(Window* window, const WinRect* rect) {
  if (!isWindow(window) || !window->invalid) return;
  // The region is one box: validating part of it keeps the box unless the
  // part covers it.
  if (rect != nullptr) {
    // With the box at {0,0,100,100}, validating {0,0,100,50} changes nothing.
    WinRect covered = intersect(*rect, window->invalidBox);
    if (covered.left != window->invalidBox.left || covered.top != window->invalidBox.top ||
        covered.right != window->invalidBox.right || covered.bottom != window->invalidBox.bottom) {
      return;
    }
  }
  window->invalid = false;
  window->erase = false;
  window->invalidBox = {};
}

// Only a query: the region stays pending, and bounds is emptied when there is none.
bool invalidBounds(Window* window, WinRect* bounds) {
  bool invalid = isWindow(window) && window->invalid;
  if (bounds != nullptr) *bounds = invalid ? window->invalidBox : WinRect{};
  return invalid;
}

// The region is not cleared here, so the same window comes back until beginPaint or validateRect
// clears it.
Window* nextWindowToPaint() {
  for (Window* window : windowSystem().windows) {
    if (window->invalid && windowReallyVisible(window)) return window;
  }
  return nullptr;
}

// The whole subtree is gathered before the first message, because a paint handler may create or
// destroy windows and change the child lists.
void updateWindow(Window* window) {
  if (!isWindow(window)) return;
  std::vector<Window*> pending{window};
  // Goes by index because push_back may move the vector's storage.
  for (size_t i = 0; i < pending.size(); ++i) {
    for (Window* child : pending[i]->children) pending.push_back(child);
  }
  for (Window* at : pending) {
    // Checked again for each window, since an earlier handler may have destroyed or validated it.
    if (isWindow(at) && at->invalid && windowReallyVisible(at)) sendMessage(at, kMsgPaint, 0, 0);
  }
}

bool beginPaint(Window* window, WinRect* clipBox) {
  if (clipBox != nullptr) *clipBox = {};
  if (!isWindow(window)) return false;
  // A nested call joins the painting already open; a single endPaint closes it.
  if (window->paintDc != nullptr) {
    if (clipBox != nullptr) *clipBox = window->paintDc->clip;
    return !window->paintDc->clip.isEmpty();
  }
  // Nothing to paint: no painting starts, so a caller that skips endPaint
  // then leaves nothing behind.
  if (!window->invalid) return false;
  WindowDc* dc = new WindowDc;
  dc->window = window;
  dc->paint = true;
  bool erase = window->erase;
  dc->clip = window->invalidBox;
  // Set before the erase message, so that getWindowDc called from its handler returns this same
  // context.
  window->paintDc = dc;
  // Cleared before any handler draws, so an invalidation made during painting starts a new region
  // instead of being lost.
  window->invalid = false;
  window->erase = false;
  window->invalidBox = {};
  if (erase) sendMessage(window, kMsgEraseBackground, reinterpret_cast<uintptr_t>(dc), 0);
  if (clipBox != nullptr) *clipBox = dc->clip;
  return !dc->clip.isEmpty();
}

void endPaint(Window* window) {
  if (!isWindow(window) || window->paintDc == nullptr) return;
  WindowDc* dc = window->paintDc;
  window->paintDc = nullptr;
  // The whole clip is presented even if nothing was marked as drawn.
  presentClientRect(window, unite(dc->clip, dc->drawn));
  delete dc;
}

// While painting is open the paint context is returned, clipped to the invalid box;
// releaseWindowDc ignores it and endPaint frees it. Otherwise each call allocates a context that
// the caller must release.
WindowDc* getWindowDc(Window* window) {
  if (!isWindow(window)) return nullptr;
  if (window->paintDc != nullptr) return window->paintDc;
  WindowDc* dc = new WindowDc;
  dc->window = window;
  dc->clip = clientRect(window);
  window->dcs.push_back(dc);
  return dc;
}

void releaseWindowDc(Window* window, WindowDc* dc) {
  if (dc == nullptr || dc->paint) return;
  // With the window gone there is nothing to present, only memory to free. A printer's context
  // also has no window, but is not in the list and is left alone.
  if (dc->window == nullptr) {
    auto& orphans = orphanedDcs();
    auto found = std::find(orphans.begin(), orphans.end(), dc);
    if (found != orphans.end()) {
      orphans.erase(found);
      delete dc;
    }
    return;
  }
  Window* owner = dc->window;
  auto found = std::find(owner->dcs.begin(), owner->dcs.end(), dc);
  if (found == owner->dcs.end()) return;
  owner->dcs.erase(found);
  // Drawing reaches the screen here, limited to what dcMarkDrawn recorded.
  presentClientRect(owner, intersect(dc->drawn, dc->clip));
  delete dc;
}

// Contexts still held by callers are detached, not deleted, so their pointers stay valid until
// released or reset.
void forgetWindowDcs(Window* window) {
  auto& orphans = orphanedDcs();
  for (WindowDc* dc : window->dcs) {
    dc->window = nullptr;
    orphans.push_back(dc);
  }
  window->dcs.clear();
  if (window->paintDc != nullptr) {
    window->paintDc->window = nullptr;
    // releaseWindowDc returns early for paint contexts, so the flag must go before this one can be
    // freed there.
    window->paintDc->paint = false;
    orphans.push_back(window->paintDc);
    window->paintDc = nullptr;
  }
}

void freeOrphanedDcs() {
  for (WindowDc* dc : orphanedDcs()) delete dc;
  orphanedDcs().clear();
}

// A detached context reports an empty box although its clip field keeps the old one.
WinRect dcClipBox(WindowDc* dc) {
  return dc != nullptr && (dc->window != nullptr || dc->printer != nullptr) ? dc->clip : WinRect{};
}

// Looked up afresh on each call, so a resized framebuffer is picked up.
WindowPixels dcPixels(WindowDc* dc) {
  if (dc != nullptr && dc->printer != nullptr) return WindowPixels();
  return dc != nullptr && dc->window != nullptr ? clientPixels(dc->window) : WindowPixels();
}

Window* dcWindow(WindowDc* dc) { return dc != nullptr ? dc->window : nullptr; }

void dcMarkDrawn(WindowDc* dc, const WinRect& rect) {
  if (dc == nullptr || dc->window == nullptr) return;
  dc->drawn = unite(dc->drawn, intersect(rect, dc->clip));
}

void dcFillRect(WindowDc* dc, const WinRect& rect, uint32_t rgb) {
  if (dc != nullptr && dc->printer != nullptr) {
    printerFillRect(dc, rect, rgb);
    return;
  }
  if (dc == nullptr || dc->window == nullptr) return;
  WindowPixels pixels = dcPixels(dc);
  // The clip may date from before a resize, so the current pixel size limits the fill too.
  WinRect area = intersect(intersect(rect, dc->clip), {0, 0, pixels.width, pixels.height});
  if (area.isEmpty() || pixels.pixels == nullptr) return;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    uint32_t* row = pixels.pixels + static_cast<size_t>(y) * pixels.stride;
    std::fill(row + area.left, row + area.right, rgb & 0xFFFFFF);
  }
  // Marks the trimmed area, so release presents only pixels that were written.
  dcMarkDrawn(dc, area);
}
