// The message queue: posting from any thread, sending, the message loop's
// get and peek in priority order, translation, dispatch, window timers and
// nested modal loops.
#include "winplatform/os/MessageQueue.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "winplatform/os/Clock.h"
#include "winplatform/os/KeyboardState.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// The part of the queue other threads reach: posted messages, the windows
// that may receive them, and the quit request.
struct SharedQueue {
  // Guards the fields below; each function here that touches them holds it. It is not recursive,
  // so code called while it is held must not come back into the queue.
  std::mutex lock;
  std::deque<WindowMessage> posted;
  // Membership is tested by address alone, without reading the window, so a pointer to a destroyed
  // window can still be looked up.
  std::unordered_set<const Window*> live;
  // A flag rather than a queued message: it can wait behind whatever is posted, and repeated
  // requests merge into one quit.
  bool quitPending = false;
  int32_t quitRequestCode = 0;
};

SharedQueue& shared() {
  static SharedQueue queue;
  return queue;
}

struct WindowTimer {
  Window* window = nullptr;
  uintptr_t id = 0;
  uint32_t periodMs = 0;
  uint64_t dueNs = 0;
};

// The user-interface thread's part: backend events not yet turned into
// messages, input messages, window timers and loop state.
struct LocalQueue {
  std::deque<BackendEvent> events;
  std::deque<WindowMessage> input;
  std::vector<WindowTimer> timers;
  // Set when a quit is taken from the queue, not when it is posted.
  int32_t lastQuitCode = 0;
  int32_t modalDepth = 0;
  PumpHook pumpHook = nullptr;
};

// Has no lock, so everything that reaches it must run on the user-interface thread. Other threads
// may use only what lives in shared().
LocalQueue& local() {
  static LocalQueue queue;
  return queue;
}

// The shortest window-timer period, as the system's timers have one.
constexpr uint32_t kMinimumWindowTimerMs = 10;

// Counts performanceCounter() in steps of 100 ns, so 5 ticks become 500 ns. Timer deadlines in
// this file use this scale.
uint64_t nowNs() { return static_cast<uint64_t>(performanceCounter()) * 100; }

enum class Found { kNothing, kMessage, kQuit };
enum class Blocking { kWait, kDoNotWait };

void pollBackend() {
  PlatformBackend* backend = platformBackend();
  if (backend == nullptr) return;
  std::vector<BackendEvent> events;
  backend->waitEvents(events, 0);
  queueBackendEvents(events);
}

// Converts backend events one at a time, and only while no input message is ready. The loop is
// needed because an event may convert to no message at all, or to several.
bool takeInput(WindowMessage* out, PeekMode mode) {
  LocalQueue& queue = local();
  while (queue.input.empty() && !queue.events.empty()) {
    BackendEvent event = std::move(queue.events.front());
    queue.events.pop_front();
    std::vector<WindowMessage> messages;
    convertBackendEvent(event, messages);
    for (WindowMessage& message : messages) queue.input.push_back(message);
  }
  if (queue.input.empty()) return false;
  *out = queue.input.front();
  // With kKeep the converted message stays at the front, so the next call sees the same one again.
  if (mode == PeekMode::kRemove) queue.input.pop_front();
  return true;
}

// Picks the timer that has been due longest. With kRemove its next deadline counts from now: a 100
// ms timer due at 1000 ms but taken at 1350 ms is next due at 1450 ms. With kKeep it stays due.
bool takeDueTimer(WindowMessage* out, PeekMode mode) {
  LocalQueue& queue = local();
  uint64_t now = nowNs();
  WindowTimer* due = nullptr;
  for (WindowTimer& timer : queue.timers) {
    if (timer.dueNs <= now && (due == nullptr || timer.dueNs < due->dueNs)) due = &timer;
  }
  if (due == nullptr) return false;
  *out = makeWindowMessage(due->window, kMsgTimer, due->id, 0);
  // Periods missed while the queue was busy give one message, not a burst.
  if (mode == PeekMode::kRemove) due->dueNs = now + static_cast<uint64_t>(due->periodMs) * 1'000'000;
  return true;
}

// Gives -1 when there is no deadline to wait for and 0 when one has already passed.
int64_t waitTimeoutMs(PlatformBackend* backend) {
  uint64_t deadline = 0;
  bool any = nextWindowTimerDeadline(&deadline);
  uint64_t periodic = 0;
  // Under virtual time periodic timers have no thread of their own to wake them, so their earliest
  // deadline must limit the wait as well.
  if (backend->virtualTime() && nextVirtualPeriodicDeadline(&periodic) && (!any || periodic < deadline)) {
    deadline = periodic;
    any = true;
  }
  if (!any) return -1;
  uint64_t now = nowNs();
  if (deadline <= now) return 0;
  // Rounds up, so 1.5 ms left gives 2. Rounding down would end the wait before the deadline and
  // make the loop spin with zero timeouts until it came.
  return static_cast<int64_t>((deadline - now + 999'999) / 1'000'000);
}

// The order of the checks is the priority order, and each pass starts again at the top, so a
// message posted during a wait goes ahead of input that arrived with it.
Found nextMessage(WindowMessage* out, Blocking blocking, PeekMode mode) {
  for (;;) {
    {
      // The lock covers only this block. It must be free before the backend is called, or other
      // threads could not post while this one sleeps.
      SharedQueue& queue = shared();
      std::lock_guard<std::mutex> hold(queue.lock);
      if (!queue.posted.empty()) {
        *out = queue.posted.front();
        if (mode == PeekMode::kRemove) queue.posted.pop_front();
        return Found::kMessage;
      }
      // Reached only when nothing posted is left, but ahead of input, paint and timers, which a
      // pending quit therefore overtakes.
      if (queue.quitPending) {
        *out = WindowMessage();
        out->message = kMsgQuit;
        // Going through intptr_t extends the sign, so a code of -1 survives being cast back.
        out->first = static_cast<uintptr_t>(static_cast<intptr_t>(queue.quitRequestCode));
        if (mode == PeekMode::kRemove) {
          queue.quitPending = false;
          local().lastQuitCode = queue.quitRequestCode;
        }
        return Found::kQuit;
      }
    }
    pollBackend();
    if (takeInput(out, mode)) return Found::kMessage;
    // The paint message is made on the spot and belongs to no queue, so the mode plays no part
    // here.
    if (Window* window = nextWindowToPaint()) {
      *out = makeWindowMessage(window, kMsgPaint, 0, 0);
      return Found::kMessage;
    }
    if (takeDueTimer(out, mode)) return Found::kMessage;
    PlatformBackend* backend = platformBackend();
    // Without a backend there is nothing to wait on, so even a blocking call comes back
    // empty-handed.
    if (blocking == Blocking::kDoNotWait || backend == nullptr) return Found::kNothing;
    // A true answer restarts the search from the posted messages instead of going to sleep.
    if (backend->idle()) continue;
    std::vector<BackendEvent> events;
    backend->waitEvents(events, waitTimeoutMs(backend));
    queueBackendEvents(events);
  }
}

}  // namespace

// Stamps the current time and pointer position. It reads window system state, whereas postMessage,
// which may run on other threads, fills in its message itself and leaves the point at its default.
WindowMessage makeWindowMessage(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  WindowMessage made;
  made.window = window;
  made.message = message;
  made.first = first;
  made.second = second;
  made.time = multimediaTimeMs();
  made.point = windowSystem().pointer;
  return made;
}

bool isWindow(const Window* window) {
  if (window == nullptr) return false;
  SharedQueue& queue = shared();
  std::lock_guard<std::mutex> hold(queue.lock);
  return queue.live.count(window) != 0;
}

// Until a window is added here, postMessage, sendMessage and setWindowTimer all refuse it.
void addLiveWindow(Window* window) {
  SharedQueue& queue = shared();
  std::lock_guard<std::mutex> hold(queue.lock);
  queue.live.insert(window);
}

void removeLiveWindow(Window* window) {
  std::vector<WindowMessage> dropped;
  {
    SharedQueue& queue = shared();
    std::lock_guard<std::mutex> hold(queue.lock);
    // Leaving the live set and purging the posted messages happen under one lock. A post from
    // another thread therefore either lands before and is purged, or comes after and is refused.
    queue.live.erase(window);
    auto& posted = queue.posted;
    for (const WindowMessage& message : posted) {
      if (message.window == window) dropped.push_back(message);
    }
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [&](const WindowMessage& message) { return message.window == window; }),
                 posted.end());
  }
  LocalQueue& queue = local();
  for (const WindowMessage& message : queue.input) {
    if (message.window == window) dropped.push_back(message);
  }
  queue.input.erase(std::remove_if(queue.input.begin(), queue.input.end(),
                                   [&](const WindowMessage& message) { return message.window == window; }),
                    queue.input.end());
  queue.timers.erase(std::remove_if(queue.timers.begin(), queue.timers.end(),
                                    [&](const WindowTimer& timer) { return timer.window == window; }),
                     queue.timers.end());
  // Discarding waits until the lock is released and the queues are consistent again, so
  // discardMessage runs without holding up other threads.
  for (const WindowMessage& message : dropped) discardMessage(message);
}

void resetMessageQueue() {
  std::vector<WindowMessage> dropped;
  {
    SharedQueue& queue = shared();
    std::lock_guard<std::mutex> hold(queue.lock);
    dropped.assign(queue.posted.begin(), queue.posted.end());
    queue.posted.clear();
    queue.live.clear();
    queue.quitPending = false;
    queue.quitRequestCode = 0;
  }
  LocalQueue& queue = local();
  dropped.insert(dropped.end(), queue.input.begin(), queue.input.end());
  for (const WindowMessage& message : dropped) discardMessage(message);
  queue.input.clear();
  queue.events.clear();
  queue.timers.clear();
  queue.lastQuitCode = 0;
  // Must not run inside runModalLoop, whose closing decrement would then take the depth to -1.
  queue.modalDepth = 0;
  queue.pumpHook = nullptr;
}

// Moves the events out and leaves the caller's vector empty. Only neighbouring moves merge: move,
// move, button, move keeps three events, so a click still sits between the right positions.
void queueBackendEvents(std::vector<BackendEvent>& events) {
  auto& queued = local().events;
  for (BackendEvent& event : events) {
    // Pointer moves not yet turned into messages collapse into the latest.
    if (event.kind == BackendEventKind::kPointerMove && !queued.empty() &&
        queued.back().kind == BackendEventKind::kPointerMove) {
      queued.back() = std::move(event);
      continue;
    }
    queued.push_back(std::move(event));
  }
  events.clear();
}

bool postMessage(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  if (window == nullptr) return false;
  WindowMessage posted;
  posted.window = window;
  posted.message = message;
  posted.first = first;
  posted.second = second;
  posted.time = multimediaTimeMs();
  {
    SharedQueue& queue = shared();
    std::lock_guard<std::mutex> hold(queue.lock);
    // Checked under the same lock as the push, so no message can be queued for a window that
    // removeLiveWindow has already purged.
    if (queue.live.count(window) == 0) return false;
    queue.posted.push_back(posted);
  }
  // Wakes the loop after the message is queued and the lock released, so that nextMessage finds it
  // on its next pass.
  if (PlatformBackend* backend = platformBackend()) backend->wake();
  return true;
}

// Bypasses the queue: the procedure runs within this call, ahead of anything already posted. The
// live check and the call are not one locked step, hence the rule about the thread.
intptr_t sendMessage(Window* window, uint32_t message, uintptr_t first, intptr_t second) {
  if (!isWindow(window)) return 0;
  return callWindowProc(window->procedure, window, message, first, second);
}

void postQuitMessage(int32_t code) {
  {
    SharedQueue& queue = shared();
    std::lock_guard<std::mutex> hold(queue.lock);
    queue.quitPending = true;
    // A second request before the first is taken replaces its code; the loop still sees a single
    // quit.
    queue.quitRequestCode = code;
  }
  if (PlatformBackend* backend = platformBackend()) backend->wake();
}

bool getMessage(WindowMessage* message) {
  WindowMessage taken;
  Found found = nextMessage(&taken, Blocking::kWait, PeekMode::kRemove);
  *message = taken;
  return found == Found::kMessage;
}

// A quit counts as a message here, unlike in getMessage, and with kKeep it stays pending. When the
// result is false, *message is left untouched.
bool peekMessage(WindowMessage* message, PeekMode mode) {
  return nextMessage(message, Blocking::kDoNotWait, mode) != Found::kNothing;
}

void translateMessage(const WindowMessage& message) {
  if (message.message != kMsgKeyDown || !isWindow(message.window)) return;
  int32_t key = static_cast<int32_t>(message.first);
  // Control held together with kVkMenu does not count, since keyboards with AltGr report that key
  // as both. The state is read now, not taken from the message.
  bool control = keyIsDown(kVkControl) && !keyIsDown(kVkMenu);
  uintptr_t character = 0;
  if (key == kVkBack) {
    character = control ? 0x7F : 8;
  } else if (key == kVkTab) {
    character = 9;
  } else if (key == kVkReturn) {
    character = control ? 10 : 13;
  } else if (key == kVkEscape) {
    character = 27;
  } else if (control && key >= 'A' && key <= 'Z') {
    // Ctrl+C gives 'C' - 'A' + 1 = 3.
    character = static_cast<uintptr_t>(key - 'A' + 1);
  }
  if (character == 0) return;
  // The character comes next, before any other input.
  WindowMessage made = makeWindowMessage(message.window, kMsgChar, character, message.second & 0xFFFF);
  // Posted messages still go first, since nextMessage looks at them before the input.
  local().input.push_front(made);
}

intptr_t dispatchMessage(const WindowMessage& message) {
  // The window may have been destroyed after the message was taken. The message is then discarded
  // rather than just dropped, as in removeLiveWindow.
  if (!isWindow(message.window)) {
    discardMessage(message);
    return 0;
  }
  return callWindowProc(message.window->procedure, message.window, message.message, message.first, message.second);
}

int32_t quitCode() { return local().lastQuitCode; }

bool setWindowTimer(Window* window, uintptr_t id, uint32_t periodMs) {
  if (!isWindow(window)) return false;
  // Periods below the minimum, 0 included, become 10 ms, which keeps a timer from being due on
  // every pass.
  uint32_t period = std::max(periodMs, kMinimumWindowTimerMs);
  uint64_t due = nowNs() + static_cast<uint64_t>(period) * 1'000'000;
  // A timer is identified by window and id together, so two windows can use the same id.
  for (WindowTimer& timer : local().timers) {
    if (timer.window == window && timer.id == id) {
      timer.periodMs = period;
      timer.dueNs = due;
      return true;
    }
  }
  local().timers.push_back({window, id, period, due});
  return true;
}

// Timer messages are made only when asked for, so there are no queued ones to remove here.
bool killWindowTimer(Window* window, uintptr_t id) {
  auto& timers = local().timers;
  auto found = std::find_if(timers.begin(), timers.end(),
                            [&](const WindowTimer& timer) { return timer.window == window && timer.id == id; });
  if (found == timers.end()) return false;
  timers.erase(found);
  return true;
}

// Writes *deadlineNs only when there is a timer; on false the caller's value is unchanged.
bool nextWindowTimerDeadline(uint64_t* deadlineNs) {
  bool any = false;
  for (const WindowTimer& timer : local().timers) {
    if (!any || timer.dueNs < *deadlineNs) *deadlineNs = timer.dueNs;
    any = true;
  }
  return any;
}

void runModalLoop(ModalLoopDone done, void* state) {
  LocalQueue& queue = local();
  ++queue.modalDepth;
  // A null done runs the loop until getMessage returns false. A state that changes without a
  // message goes unnoticed until the next message has been handled.
  while (done == nullptr || !done(state)) {
    WindowMessage message;
    if (!getMessage(&message)) {
      // Taking the quit cleared it, so it is posted again with the same code. Each enclosing loop
      // then ends in turn.
      postQuitMessage(quitCode());
      break;
    }
    translateMessage(message);
    dispatchMessage(message);
  }
  --queue.modalDepth;
}

int32_t modalLoopDepth() { return local().modalDepth; }

void setPumpHook(PumpHook hook) { local().pumpHook = hook; }

// Keeps going until nothing is ready, including messages the handlers post meanwhile. Unlike
// runModalLoop it does not post a quit again.
bool pumpPendingMessages() {
  for (;;) {
    WindowMessage message;
    Found found = nextMessage(&message, Blocking::kDoNotWait, PeekMode::kRemove);
    if (found == Found::kNothing) return true;
    if (found == Found::kQuit) return false;
    // Read anew for each message, so a handler can change or remove the hook while pumping.
    PumpHook hook = local().pumpHook;
    if (hook != nullptr && hook(message)) continue;
    translateMessage(message);
    dispatchMessage(message);
  }
}
