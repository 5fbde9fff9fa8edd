// Suspending the calling thread for a number of milliseconds.
#include "winplatform/os/Sleep.h"

#include <cerrno>
#include <ctime>

#include <sched.h>

void sleepMs(uint32_t n) {
  if (n == 0) {
    sched_yield();
    return;
  }
  timespec remaining{static_cast<time_t>(n / 1000), static_cast<long>(n % 1000) * 1'000'000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}
