// The engine's clocks: the millisecond clock, the performance counter and
// the system time, read through a source that tests can replace.
#pragma once

#include <cstdint>

// Where the clocks come from. The system source reads the operating
// system's clocks; a test installs its own to make time stand still or jump.
class ClockSource {
 public:
  virtual ~ClockSource() = default;

  // Nanoseconds since an arbitrary origin, never decreasing.
  virtual uint64_t monotonicNanoseconds() = 0;

  // The current UTC time as a file time: 100 ns units since 1601-01-01.
  virtual int64_t systemFileTime() = 0;
};

// Installs a source for every clock below; null restores the system source.
// The source must outlive its installation.
void setClockSource(ClockSource* source);

// The multimedia system time: milliseconds of the monotonic clock, wrapping
// at 2^32. Callers that need a non-negative 32-bit time clear the top bit.
uint32_t multimediaTimeMs();

// The performance counter and its fixed frequency of 10 MHz: 100 ns units of
// the monotonic clock.
inline constexpr int64_t kPerformanceFrequency = 10'000'000;
int64_t performanceCounter();

// File time of 1970-01-01 00:00 UTC.
inline constexpr int64_t kUnixEpochFileTime = 116'444'736'000'000'000;

// UTC now in milliseconds since 1970-01-01.
double currentTimeMs();
