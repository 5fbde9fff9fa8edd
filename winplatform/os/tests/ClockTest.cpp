// Tests of the millisecond clock, the performance counter and the system time.
#include "winplatform/os/Clock.h"

#include <gtest/gtest.h>

namespace {

// A clock that only moves when the test moves it.
class ManualClockSource final : public ClockSource {
 public:
  uint64_t monotonicNanoseconds() override { return nanoseconds; }
  int64_t systemFileTime() override { return fileTime; }
  uint64_t nanoseconds = 0;
  int64_t fileTime = kUnixEpochFileTime;
};

class ClockTest : public testing::Test {
 protected:
  void SetUp() override { setClockSource(&m_clock); }
  void TearDown() override { setClockSource(nullptr); }
  ManualClockSource m_clock;
};

TEST_F(ClockTest, MillisecondClockAndCounterFollowTheSource) {
  struct Case {
    uint64_t nanoseconds;
    uint32_t milliseconds;
    int64_t counter;
  };
  const Case cases[] = {
      {0, 0, 0},
      {999'999, 0, 9'999},
      {1'000'000, 1, 10'000},
      {1'500'000'123, 1500, 15'000'001},
      // The millisecond clock wraps at 2^32 ms; the counter does not.
      {(uint64_t{1} << 32) * 1'000'000 + 7'000'000, 7, int64_t{42'949'673'030'000}},
  };
  for (const Case& c : cases) {
    m_clock.nanoseconds = c.nanoseconds;
    EXPECT_EQ(multimediaTimeMs(), c.milliseconds) << c.nanoseconds;
    EXPECT_EQ(performanceCounter(), c.counter) << c.nanoseconds;
  }
  EXPECT_EQ(kPerformanceFrequency, 10'000'000);
}

TEST_F(ClockTest, CurrentTimeCountsFromTheUnixEpoch) {
  m_clock.fileTime = kUnixEpochFileTime;
  EXPECT_EQ(currentTimeMs(), 0.0);
  // 2001-09-09 01:46:40 UTC is 10^12 ms after the epoch.
  m_clock.fileTime = kUnixEpochFileTime + int64_t{1'000'000'000'000} * 10'000;
  EXPECT_EQ(currentTimeMs(), 1e12);
  m_clock.fileTime = kUnixEpochFileTime - 10'000;
  EXPECT_EQ(currentTimeMs(), -1.0);
}

TEST(SystemClockTest, SystemSourceIsSaneAndWholeMilliseconds) {
  setClockSource(nullptr);
  double now = currentTimeMs();
  // After 2020-01-01 and in whole milliseconds, as the system time keeps them.
  EXPECT_GT(now, 1577836800000.0);
  EXPECT_EQ(now, static_cast<double>(static_cast<int64_t>(now)));
  int64_t first = performanceCounter();
  EXPECT_GE(performanceCounter(), first);
}

}  // namespace
