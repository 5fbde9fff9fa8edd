// Periodic timers: a thread per timer sleeping to absolute deadlines, or,
// under the headless backend's virtual clock, timers fired as virtual time
// passes.
#include "winplatform/os/PeriodicTimer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "winplatform/os/Clock.h"
#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Owned jointly by the map and by the running thread, so it outlives its removal from the map
// while the thread still uses the lock and the signal.
struct ThreadTimer {
  std::thread thread;
  std::mutex lock;
  std::condition_variable stopSignal;
  bool stopping = false;
};

struct VirtualTimer {
  uint32_t periodMs = 0;
  uint64_t dueNs = 0;
  PeriodicTimerCallback callback = nullptr;
  void* user = nullptr;
};

void stopThread(ThreadTimer& timer) {
  {
    std::lock_guard<std::mutex> hold(timer.lock);
    // Set under the lock so that the thread cannot check the flag, miss the change and then sleep
    // through the signal.
    timer.stopping = true;
  }
  timer.stopSignal.notify_all();
  // A callback that kills its own timer cannot wait for itself.
  if (timer.thread.get_id() == std::this_thread::get_id()) {
    // Detaching also lets the std::thread be destroyed while its thread still runs. Once the
    // callback returns, runTimer sees the flag and ends.
    timer.thread.detach();
  } else if (timer.thread.joinable()) {
    timer.thread.join();
  }
}

struct Timers {
  // Guards the counter and both maps, but must not be held while a callback runs or a thread is
  // joined.
  std::mutex lock;
  uint32_t nextId = 1;
  std::map<uint32_t, std::shared_ptr<ThreadTimer>> threads;
  std::map<uint32_t, VirtualTimer> virtualTimers;

  // Timers still running when the process ends stop before their records go.
  ~Timers() {
    for (auto& [id, timer] : threads) stopThread(*timer);
  }
};

Timers& timers() {
  static Timers all;
  return all;
}

uint64_t nowNs() { return static_cast<uint64_t>(performanceCounter()) * 100; }

// The caller holds the lock. Since 0 means failure, the counter goes from 4294967295 back to 1.
uint32_t takeId(Timers& all) {
  uint32_t id = all.nextId++;
  if (all.nextId == 0) all.nextId = 1;
  return id;
}

// The timer thread: calls back at start + k * period, and after a late
// callback goes on with the next deadline still ahead instead of catching up.
void runTimer(std::shared_ptr<ThreadTimer> timer, uint32_t id, uint32_t periodMs, PeriodicTimerCallback callback,
              void* user) {
  auto period = std::chrono::milliseconds(periodMs);
  auto deadline = SteadyClock::now() + period;
  std::unique_lock<std::mutex> hold(timer->lock);
  for (;;) {
    // Returns true as soon as stopping is set, even if that happened during the last callback, and
    // false at the deadline. Spurious wake-ups just continue the wait.
    if (timer->stopSignal.wait_until(hold, deadline, [&] { return timer->stopping; })) return;
    // The lock is free during the callback, so stopThread can set the flag meanwhile, even from
    // the callback itself.
    hold.unlock();
    callback(id, user);
    hold.lock();
    const auto nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(SteadyClock::now().time_since_epoch());
    const auto deadlineNs = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch());
    const int64_t next = nextPeriodicDeadline(deadlineNs.count(), nowNs.count(),
                                              std::chrono::duration_cast<std::chrono::nanoseconds>(period).count());
    deadline = SteadyClock::time_point(std::chrono::duration_cast<SteadyClock::duration>(std::chrono::nanoseconds(next)));
  }
}

}  // namespace

// With period 10 and deadline 100, returning at 105 gives 110. Returning at 135 gives 110 + (25 /
// 10 + 1) * 10 = 140, still on the original grid. The period must be above 0, as it is a divisor.
int64_t nextPeriodicDeadline(int64_t deadlineNs, int64_t nowNs, int64_t periodNs) {
  int64_t next = deadlineNs + periodNs;
  if (next <= nowNs) next += ((nowNs - next) / periodNs + 1) * periodNs;
  return next;
}

uint32_t startPeriodicTimer(uint32_t periodMs, uint32_t resolutionMs, PeriodicTimerCallback callback, void* user) {
  if (callback == nullptr || periodMs < periodicTimerMinimumPeriod() || periodMs > kPeriodicTimerMaximumPeriod) {
    return 0;
  }
  PlatformBackend* backend = platformBackend();
  HeadlessBackend* headless = headlessBackend();
  if (headless != nullptr && headless->periodicTimersFail()) return 0;
  Timers& all = timers();
  // Held until the timer is recorded, so a callback that kills its own timer at once waits here
  // and then finds the entry.
  std::lock_guard<std::mutex> hold(all.lock);
  uint32_t id = takeId(all);
  if (backend != nullptr && backend->virtualTime()) {
    all.virtualTimers[id] = {periodMs, nowNs() + static_cast<uint64_t>(periodMs) * 1'000'000, callback, user};
    return id;
  }
  auto timer = std::make_shared<ThreadTimer>();
  timer->thread = std::thread(runTimer, timer, id, periodMs, callback, user);
  all.threads[id] = timer;
  return id;
}

void killPeriodicTimer(uint32_t timerId) {
  std::shared_ptr<ThreadTimer> timer;
  {
    Timers& all = timers();
    std::lock_guard<std::mutex> hold(all.lock);
    // Both kinds draw ids from one counter, so an id found here needs no search among the threads.
    // An unknown id does nothing.
    if (all.virtualTimers.erase(timerId) != 0) return;
    auto found = all.threads.find(timerId);
    if (found == all.threads.end()) return;
    timer = found->second;
    all.threads.erase(found);
  }
  // Called after the lock is released: the join waits for a running callback, which may itself
  // need that lock to start or kill a timer.
  stopThread(*timer);
}

uint32_t periodicTimerMinimumPeriod() { return 1; }

void beginTimerPeriod(uint32_t periodMs) {}
void endTimerPeriod(uint32_t periodMs) {}

bool nextVirtualPeriodicDeadline(uint64_t* deadlineNs) {
  Timers& all = timers();
  std::lock_guard<std::mutex> hold(all.lock);
  bool any = false;
  for (const auto& [id, timer] : all.virtualTimers) {
    if (!any || timer.dueNs < *deadlineNs) *deadlineNs = timer.dueNs;
    any = true;
  }
  return any;
}

// Fires due timers one by one, earliest first, and searches again after each call because the
// callback may have changed the map.
void fireVirtualPeriodicTimers(uint64_t nowNs) {
  Timers& all = timers();
  for (;;) {
    uint32_t dueId = 0;
    VirtualTimer due;
    {
      std::lock_guard<std::mutex> hold(all.lock);
      for (const auto& [id, timer] : all.virtualTimers) {
        if (timer.dueNs <= nowNs && (dueId == 0 || timer.dueNs < due.dueNs)) {
          dueId = id;
          // Copied, because the callback may erase the entry while it runs.
          due = timer;
        }
      }
      if (dueId == 0) return;
      VirtualTimer& stored = all.virtualTimers[dueId];
      // Moved on before the callback, so a timer killed there stays gone. With period 10 and due
      // at 10, a jump to 35 gives one call and a next deadline of 45, counted from now and not
      // from the grid as in nextPeriodicDeadline.
      stored.dueNs += static_cast<uint64_t>(stored.periodMs) * 1'000'000;
      // Periods the clock jumped over give one call, not a burst.
      if (stored.dueNs <= nowNs) stored.dueNs = nowNs + static_cast<uint64_t>(stored.periodMs) * 1'000'000;
    }
    // Called without the lock: the callback may start or kill timers.
    due.callback(dueId, due.user);
  }
}

// Forgets only the virtual timers; those with threads keep running until they are killed.
void resetVirtualPeriodicTimers() {
  Timers& all = timers();
  std::lock_guard<std::mutex> hold(all.lock);
  all.virtualTimers.clear();
}
