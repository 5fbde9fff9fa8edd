// The sleeping half of the size classes' spin locks: waiting on the lock
// word in the kernel and waking one waiter.
#include "runtime/memory/SpinLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>

static_assert(sizeof(SpinLockWord) == sizeof(uint32_t) && SpinLockWord::is_always_lock_free,
              "the kernel waits on the word itself");

void sleepOnSpinLock(SpinLockWord& word, uint32_t expected, SpinLockSleep limit) {
  timespec bound{0, kSpinLockLongestSleepNanoseconds};
  timespec* timeout = limit == SpinLockSleep::kBounded ? &bound : nullptr;
  // An interruption, a timeout or a word that no longer holds expected all
  // send the caller back to look at the word, so the result is not needed.
  (void)syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, timeout, nullptr, 0);
}

void wakeSpinLockSleeper(SpinLockWord& word) {
  (void)syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
