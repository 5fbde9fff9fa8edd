// Periodic timers with a callback: the frame clock's and the mixer's time
// source.
#pragma once

#include <cstdint>

using PeriodicTimerCallback = void (*)(uint32_t timerId, void* user);

// Starts a timer that calls back every periodMs milliseconds (resolution is
// accepted and not needed). With a real clock the callback runs on a thread
// of its own that sleeps to absolute deadlines and skips periods it missed;
// with the headless backend's virtual clock it runs on the user-interface
// thread as virtual time passes. 0 when the timer cannot be made.
[[nodiscard]] uint32_t startPeriodicTimer(uint32_t periodMs, uint32_t resolutionMs, PeriodicTimerCallback callback,
                                          void* user);

// Stops the timer; when it returns the callback is not running and will not
// run again (unless called from the callback itself).
void killPeriodicTimer(uint32_t timerId);

// The smallest period the timers support, in milliseconds.
uint32_t periodicTimerMinimumPeriod();
inline constexpr uint32_t kPeriodicTimerMaximumPeriod = 1'000'000;

// Raising and restoring the timer resolution: nothing to do here, kept so
// callers pair them as they would elsewhere.
void beginTimerPeriod(uint32_t periodMs);
void endTimerPeriod(uint32_t periodMs);

// The deadline after a callback that was due at deadlineNs and returned at
// nowNs, on a timer of periodNs: the next period, or when the callback ran
// late past it, the first period still ahead of now (missed periods are
// skipped rather than made up in a burst). Times in nanoseconds.
int64_t nextPeriodicDeadline(int64_t deadlineNs, int64_t nowNs, int64_t periodNs);
