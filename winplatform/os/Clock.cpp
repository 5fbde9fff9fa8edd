// The millisecond clock, the performance counter and the system time.
#include "winplatform/os/Clock.h"

#include <atomic>
#include <ctime>

namespace {

// The operating system's clocks. The system time keeps whole milliseconds,
// the resolution of the system time the engine was written against, so
// times in milliseconds are integral.
class SystemClockSource final : public ClockSource {
 public:
  uint64_t monotonicNanoseconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
  }

  int64_t systemFileTime() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t milliseconds = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
    return milliseconds * 10'000 + kUnixEpochFileTime;
  }
};

SystemClockSource g_systemSource;
std::atomic<ClockSource*> g_source{&g_systemSource};

ClockSource& source() { return *g_source.load(std::memory_order_acquire); }

}  // namespace

void setClockSource(ClockSource* replacement) {
  g_source.store(replacement != nullptr ? replacement : &g_systemSource, std::memory_order_release);
}

uint32_t multimediaTimeMs() {
  return static_cast<uint32_t>(source().monotonicNanoseconds() / 1'000'000u);
}

int64_t performanceCounter() {
  constexpr uint64_t kNanosecondsPerCount = 1'000'000'000 / kPerformanceFrequency;
  return static_cast<int64_t>(source().monotonicNanoseconds() / kNanosecondsPerCount);
}

double currentTimeMs() {
  return static_cast<double>(source().systemFileTime() - kUnixEpochFileTime) * 0.0001;
}
