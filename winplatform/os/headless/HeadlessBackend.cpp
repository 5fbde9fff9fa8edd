// The headless backend: native windows as framebuffer copies, the virtual
// clock, queued injected input and the loop's idle step.
#include "winplatform/os/HeadlessBackend.h"

#include <algorithm>
#include <cstring>

#include "winplatform/os/HeadlessScript.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// Simulates a window system in memory, so programs run without a display. Injection methods update
// pointer and key state at once, then append an event to m_events; waitEvents() hands the queue to
// the message loop. Drawing arrives through present(), which keeps a copy of each window's pixels
// for readback. Virtual time moves through moveClockTo(), which fires periodic timers on the way,
// and m_wakeLock guards the event queue and m_woken. When the loop is idle, idle() lets the script
// inject its next input.
HeadlessBackend* instance = nullptr;

// The virtual clock's start: ten seconds, so that no time is zero.
constexpr uint64_t kVirtualStartNs = 10'000'000'000ull;
// The virtual system time at the clock's start: 2024-01-01 00:00 UTC as a
// file time (100 ns units since 1601).
constexpr int64_t kVirtualStartFileTime = 133'485'408'000'000'000;
// Where the pointer goes when it leaves every window.
constexpr WinPoint kOutside{-32000, -32000};

// Gives the key number under which a button's state is kept in m_keys, so keyDown() answers for
// mouse buttons too.
int32_t buttonKey(PointerButton button) {
  switch (button) {
    case PointerButton::kLeft: return kVkLeftButton;
    case PointerButton::kRight: return kVkRightButton;
    case PointerButton::kMiddle: return kVkMiddleButton;
  }
  // Reached only by a value outside the three cases, which then counts as the left button.
  return kVkLeftButton;
}

// Key numbers from callers pass this check before they index m_keys or m_toggled: 0 and 255 are
// accepted, -1 and 256 are not.
bool inKeyRange(int32_t key) { return key >= 0 && key < 256; }

}  // namespace

// Gives the backend only while it is also the installed platform backend, and null once another
// one has taken that place.
HeadlessBackend* headlessBackend() {
  return instance != nullptr && platformBackend() == instance ? instance : nullptr;
}

HeadlessBackend::HeadlessBackend(HeadlessPacing pacing, ScreenInfo screen)
    : m_pacing(pacing), m_screen(screen), m_virtualNs(kVirtualStartNs) {
  instance = this;
  setPlatformBackend(this);
}

// Each global is cleared only if it still points here, so destroying an older backend leaves a
// newer one installed.
HeadlessBackend::~HeadlessBackend() {
  if (platformBackend() == this) setPlatformBackend(nullptr);
  if (instance == this) instance = nullptr;
}

void HeadlessBackend::setScript(std::unique_ptr<HeadlessScript> script) { m_script = std::move(script); }

// Counts from the clock's start, not from zero: a clock at 10.25 s reads as 250.
uint64_t HeadlessBackend::virtualMilliseconds() const { return (m_virtualNs.load() - kVirtualStartNs) / 1'000'000; }

// ---- Time ----

uint64_t HeadlessBackend::monotonicNanoseconds() { return m_virtualNs.load(); }

// A file time unit is 100 ns, so one virtual second adds 10,000,000.
int64_t HeadlessBackend::systemFileTime() {
  return kVirtualStartFileTime + static_cast<int64_t>((m_virtualNs.load() - kVirtualStartNs) / 100);
}

// Goes from deadline to deadline instead of straight to the target, so each timer fires with the
// clock at its own due time. With deadlines 10 and 20 ms ahead and a target of 25 ms, the clock
// stops at 10, 20 and then 25. The loop relies on firing to move the earliest deadline on.
void HeadlessBackend::moveClockTo(uint64_t targetNs) {
  uint64_t due = 0;
  while (nextVirtualPeriodicDeadline(&due) && due <= targetNs) {
    // An overdue deadline fires at the present time; the clock must not run backwards.
    if (due > m_virtualNs.load()) m_virtualNs.store(due);
    fireVirtualPeriodicTimers(m_virtualNs.load());
  }
  if (targetNs > m_virtualNs.load()) m_virtualNs.store(targetNs);
}

void HeadlessBackend::advanceTime(uint32_t ms) {
  // Widened before multiplying: in 32 bits the product would overflow from 4295 ms on.
  uint64_t target = m_virtualNs.load() + static_cast<uint64_t>(ms) * 1'000'000;
  for (;;) {
    // Messages are handled before each jump, since a handler may set or end a timer and so change
    // the next deadline. A false result ends the advance early, with the clock short of the
    // target.
    if (!pumpPendingMessages()) return;
    // The next moment something is due: a periodic timer or a window timer.
    uint64_t next = target;
    uint64_t due = 0;
    if (nextVirtualPeriodicDeadline(&due)) next = std::min(next, due);
    if (nextWindowTimerDeadline(&due)) next = std::min(next, due);
    // A deadline already past is clamped to now, so the loop pumps again without moving time back.
    next = std::max(next, m_virtualNs.load());
    // Deadlines exactly at the target are left to the last move and pump below.
    if (next >= target) break;
    moveClockTo(next);
  }
  moveClockTo(target);
  (void)pumpPendingMessages();
}

// ---- Injected input ----

void HeadlessBackend::queueEvent(BackendEvent event) {
  {
    // The lock ends with this block because wake() takes the same non-recursive mutex; calling it
    // with the lock held would deadlock.
    std::lock_guard<std::mutex> hold(m_wakeLock);
    m_events.push_back(std::move(event));
  }
  wake();
}

void HeadlessBackend::movePointer(int32_t x, int32_t y) {
  // Changed now, not when the event is taken, so a button call that follows compares against the
  // new position.
  m_pointer = {x, y};
  BackendEvent event;
  event.kind = BackendEventKind::kPointerMove;
  event.point = m_pointer;
  queueEvent(std::move(event));
}

void HeadlessBackend::queuePointer(BackendEventKind kind, PointerButton button, int32_t x, int32_t y,
                                   int32_t clicks) {
  // The move is queued first, so the window sees the pointer arrive before the button changes.
  if (m_pointer.x != x || m_pointer.y != y) movePointer(x, y);
  // Button state also changes at queue time: after click() returns, keyDown() reports the button
  // up even if its down event is still waiting.
  if (kind == BackendEventKind::kButtonDown) m_keys[buttonKey(button)] = true;
  if (kind == BackendEventKind::kButtonUp) m_keys[buttonKey(button)] = false;
  BackendEvent event;
  event.kind = kind;
  event.point = m_pointer;
  event.button = button;
  event.clicks = clicks;
  queueEvent(std::move(event));
}

void HeadlessBackend::pressButton(PointerButton button, int32_t x, int32_t y) {
  queuePointer(BackendEventKind::kButtonDown, button, x, y, 1);
}

void HeadlessBackend::releaseButton(PointerButton button, int32_t x, int32_t y) {
  queuePointer(BackendEventKind::kButtonUp, button, x, y, 1);
}

void HeadlessBackend::click(int32_t x, int32_t y) {
  pressButton(PointerButton::kLeft, x, y);
  releaseButton(PointerButton::kLeft, x, y);
}

// Queues down and up with a click count of 1, then both again with 2, after a move if the pointer
// was elsewhere.
void HeadlessBackend::doubleClick(int32_t x, int32_t y) {
  click(x, y);
  queuePointer(BackendEventKind::kButtonDown, PointerButton::kLeft, x, y, 2);
  queuePointer(BackendEventKind::kButtonUp, PointerButton::kLeft, x, y, 2);
}

void HeadlessBackend::rightClick(int32_t x, int32_t y) {
  pressButton(PointerButton::kRight, x, y);
  releaseButton(PointerButton::kRight, x, y);
}

void HeadlessBackend::wheel(int32_t delta, int32_t x, int32_t y) {
  if (m_pointer.x != x || m_pointer.y != y) movePointer(x, y);
  BackendEvent event;
  event.kind = BackendEventKind::kWheel;
  event.point = m_pointer;
  event.wheelDelta = delta;
  queueEvent(std::move(event));
}

void HeadlessBackend::pressKey(int32_t virtualKey) {
  if (!inKeyRange(virtualKey)) return;
  BackendEvent event;
  event.kind = BackendEventKind::kKeyDown;
  event.virtualKey = virtualKey;
  // Must be read before m_keys is set below, or every press would count as a repeat.
  event.repeat = m_keys[virtualKey];
  bool lockKey = virtualKey == kVkCapital || virtualKey == kVkNumLock || virtualKey == kVkScroll;
  // Only the first press flips the lock state; repeats while the key is held leave it alone.
  if (lockKey && !event.repeat) m_toggled[virtualKey] = !m_toggled[virtualKey];
  m_keys[virtualKey] = true;
  queueEvent(std::move(event));
}

void HeadlessBackend::releaseKey(int32_t virtualKey) {
  if (!inKeyRange(virtualKey)) return;
  m_keys[virtualKey] = false;
  BackendEvent event;
  event.kind = BackendEventKind::kKeyUp;
  event.virtualKey = virtualKey;
  queueEvent(std::move(event));
}

void HeadlessBackend::tapKey(int32_t virtualKey) {
  pressKey(virtualKey);
  releaseKey(virtualKey);
}

// Sets the lock state directly and queues no event.
void HeadlessBackend::toggleKey(int32_t virtualKey, bool on) {
  if (inKeyRange(virtualKey)) m_toggled[virtualKey] = on;
}

// Queues the text as one event without key presses; null becomes empty text and is still queued.
void HeadlessBackend::typeText(const char* utf8) {
  BackendEvent event;
  event.kind = BackendEventKind::kText;
  event.text = utf8 != nullptr ? utf8 : "";
  queueEvent(std::move(event));
}

void HeadlessBackend::composeText(const char* utf8, int32_t cursor) {
  BackendEvent event;
  event.kind = BackendEventKind::kTextEditing;
  event.text = utf8 != nullptr ? utf8 : "";
  event.cursor = cursor;
  queueEvent(std::move(event));
}

void HeadlessBackend::commitComposition(const char* utf8) { typeText(utf8); }

// The drop carries its own point and leaves m_pointer where it was.
void HeadlessBackend::dropFiles(const std::vector<std::string>& paths, int32_t x, int32_t y) {
  BackendEvent event;
  event.kind = BackendEventKind::kDropFiles;
  event.point = {x, y};
  event.paths = paths;
  queueEvent(std::move(event));
}

// Only queues the request; the native window stays until destroyNativeWindow(). A window without a
// native id queues nothing.
void HeadlessBackend::requestClose(Window* window) {
  BackendEvent event;
  event.kind = BackendEventKind::kCloseRequest;
  event.window = nativeIdOf(window);
  if (event.window != 0) queueEvent(std::move(event));
}

void HeadlessBackend::setFocus(Window* window, bool focused) {
  BackendEvent event;
  event.kind = focused ? BackendEventKind::kFocusIn : BackendEventKind::kFocusOut;
  event.window = nativeIdOf(window);
  if (event.window != 0) queueEvent(std::move(event));
}

void HeadlessBackend::resize(Window* window, int32_t width, int32_t height) {
  NativeWindowId id = nativeIdOf(window);
  auto found = m_windows.find(id);
  if (found == m_windows.end() || width <= 0 || height <= 0) return;
  // The stored rectangle changes before the event is queued, with left and top fixed: left 100 and
  // width 640 give right 740. The pixel copy keeps its old size until the next present().
  WinRect& outer = found->second.spec.outer;
  outer.right = outer.left + width;
  outer.bottom = outer.top + height;
  BackendEvent event;
  event.kind = BackendEventKind::kResize;
  event.window = id;
  event.width = width;
  event.height = height;
  queueEvent(std::move(event));
}

void HeadlessBackend::movePointerOutside() {
  m_pointer = kOutside;
  BackendEvent event;
  event.kind = BackendEventKind::kPointerLeft;
  event.point = kOutside;
  queueEvent(std::move(event));
}

// ---- Readback ----

NativeWindowId HeadlessBackend::nativeIdOf(Window* window) {
  // A child window resolves to its top-level window, as only those carry a native id; 0 means
  // there is none.
  Window* top = topLevelWindow(window);
  return top != nullptr ? top->native : 0;
}

// The result points into m_windows, so it must not be kept past destroyNativeWindow().
HeadlessBackend::NativeWindow* HeadlessBackend::nativeOf(Window* window) {
  auto found = m_windows.find(nativeIdOf(window));
  return found == m_windows.end() ? nullptr : &found->second;
}

// The pixels are the backend's own buffer, which the next present() may overwrite or reallocate;
// copy them to keep them. Before the first present() the result is null with a size of 0 by 0.
const uint32_t* HeadlessBackend::presentedPixels(Window* window, int32_t* width, int32_t* height) {
  NativeWindow* native = nativeOf(window);
  bool any = native != nullptr && !native->presented.empty();
  *width = any ? native->width : 0;
  *height = any ? native->height : 0;
  return any ? native->presented.data() : nullptr;
}

// Reading also resets: the result covers what was presented since the previous call, and a second
// call in a row gives an empty area.
WinRect HeadlessBackend::takePresentedArea(Window* window) {
  NativeWindow* native = nativeOf(window);
  if (native == nullptr) return {};
  WinRect area = native->presentedArea;
  native->presentedArea = {};
  return area;
}

bool HeadlessBackend::windowShown(Window* window) {
  NativeWindow* native = nativeOf(window);
  return native != nullptr && native->shown;
}

// ---- Native windows ----

NativeWindowId HeadlessBackend::createNativeWindow(const NativeWindowSpec& spec) {
  // The counter only goes up here, so a destroyed window's id is not handed out again.
  NativeWindowId id = m_nextId++;
  m_windows[id].spec = spec;
  return id;
}

void HeadlessBackend::destroyNativeWindow(NativeWindowId id) { m_windows.erase(id); }

void HeadlessBackend::setNativeGeometry(NativeWindowId id, const WinRect& outer) {
  auto found = m_windows.find(id);
  if (found != m_windows.end()) found->second.spec.outer = outer;
}

void HeadlessBackend::setNativeTitle(NativeWindowId id, const char* utf8) {
  auto found = m_windows.find(id);
  if (found != m_windows.end()) found->second.spec.title = utf8 != nullptr ? utf8 : "";
}

void HeadlessBackend::showNativeWindow(NativeWindowId id, bool show) {
  auto found = m_windows.find(id);
  if (found != m_windows.end()) found->second.shown = show;
}

void HeadlessBackend::present(NativeWindowId id, const uint32_t* pixels, int32_t width, int32_t height,
                              int32_t stride, const WinRect& dirty) {
  auto found = m_windows.find(id);
  if (found == m_windows.end() || pixels == nullptr || width <= 0 || height <= 0) return;
  NativeWindow& native = found->second;
  // A new size discards the old copy; pixels outside the dirty area then stay 0 until they are
  // presented.
  if (native.width != width || native.height != height) {
    native.width = width;
    native.height = height;
    native.presented.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  }
  // Clips to the frame so the copy stays inside both buffers: for a 100 by 50 frame, a dirty area
  // of (-5, 10, 120, 60) becomes (0, 10, 100, 50).
  WinRect area{std::max(0, dirty.left), std::max(0, dirty.top), std::min(width, dirty.right),
               std::min(height, dirty.bottom)};
  if (area.isEmpty()) return;
  for (int32_t y = area.top; y < area.bottom; ++y) {
    // The stride counts pixels, not bytes, and the copy is packed: with width 100 and stride 128,
    // row 2 starts at 200 in the copy and 256 in the source.
    std::memcpy(native.presented.data() + static_cast<size_t>(y) * width + area.left,
                pixels + static_cast<size_t>(y) * stride + area.left, sizeof(uint32_t) * area.width());
  }
  WinRect& total = native.presentedArea;
  // An empty total is replaced, not joined, since its zero corner would stretch the area to the
  // origin.
  total = total.isEmpty() ? area
                          : WinRect{std::min(total.left, area.left), std::min(total.top, area.top),
                                    std::max(total.right, area.right), std::max(total.bottom, area.bottom)};
  ++m_presentCount;
}

// ---- Waiting ----

void HeadlessBackend::waitEvents(std::vector<BackendEvent>& out, int64_t timeoutMs) {
  // Call with m_wakeLock held. Clearing m_woken uses up the wake, so it ends one wait only.
  auto take = [&] {
    for (BackendEvent& event : m_events) out.push_back(std::move(event));
    m_events.clear();
    m_woken = false;
  };
  std::unique_lock<std::mutex> hold(m_wakeLock);
  // A time-out of 0 is a poll and leaves the clock alone; a negative one means no deadline.
  if (!m_events.empty() || timeoutMs == 0) {
    take();
    return;
  }
  if (m_pacing == HeadlessPacing::kVirtual) {
    uint64_t now = m_virtualNs.load();
    bool anyDeadline = timeoutMs > 0;
    uint64_t target = anyDeadline ? now + static_cast<uint64_t>(timeoutMs) * 1'000'000 : 0;
    uint64_t resume = 0;
    // A script's wait can shorten this one: with a time-out of 500 ms and a script resuming in 200
    // ms, the clock moves 200 ms.
    if (m_script != nullptr && m_script->resumeTime(&resume) && (!anyDeadline || resume < target)) {
      target = std::max(resume, now);
      anyDeadline = true;
    }
    // If wake() was already called, the jump is skipped, and the wait below returns at once with
    // the clock unchanged.
    if (anyDeadline && !m_woken) {
      // Nothing can happen before the next deadline: time jumps there.
      hold.unlock();
      // Runs unlocked because a timer fired from here may call queueEvent() or wake(), which take
      // m_wakeLock.
      moveClockTo(target);
      hold.lock();
      take();
      return;
    }
  }
  // Real time, or a virtual run with nothing due: wait for another thread.
  auto woken = [&] { return m_woken || !m_events.empty(); };
  if (m_pacing == HeadlessPacing::kRealTime && timeoutMs > 0) {
    m_wakeSignal.wait_for(hold, std::chrono::milliseconds(timeoutMs), woken);
  } else {
    // The condition keeps a spurious wake-up from ending the wait.
    m_wakeSignal.wait(hold, woken);
  }
  take();
}

void HeadlessBackend::wake() {
  {
    std::lock_guard<std::mutex> hold(m_wakeLock);
    // The flag stays set until events are taken, so a wake that comes before the wait starts is
    // not lost.
    m_woken = true;
  }
  m_wakeSignal.notify_all();
}

bool HeadlessBackend::idle() { return m_script != nullptr && m_script->runNext(*this); }

// ---- Devices ----

bool HeadlessBackend::keyDown(int32_t virtualKey) { return inKeyRange(virtualKey) && m_keys[virtualKey]; }

bool HeadlessBackend::keyToggled(int32_t virtualKey) { return inKeyRange(virtualKey) && m_toggled[virtualKey]; }

// Text that was set but is empty still gives true; false means none was ever set, and out is left
// untouched.
bool HeadlessBackend::clipboardText(std::string* out) {
  if (!m_hasClipboard) return false;
  *out = m_clipboard;
  return true;
}

bool HeadlessBackend::setClipboardText(const char* utf8) {
  m_clipboard = utf8 != nullptr ? utf8 : "";
  m_hasClipboard = true;
  return true;
}
