// Suspending the calling thread for a number of milliseconds.
#pragma once

#include <cstdint>

// Suspends the calling thread for at least n milliseconds; a signal that
// interrupts the sleep does not shorten it. sleepMs(0) only yields.
void sleepMs(uint32_t n);
