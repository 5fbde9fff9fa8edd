// The blit benchmark's choice of the display buffer format, timed by a fake clock with a cost per layout.
#include "winplatform/host/BlitBenchmark.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "render/ColourTable.h"
#include "render/PixelBuffer.h"
#include "render/WindowTarget.h"
#include "winplatform/host/ScreenPixelFormat.h"

namespace {

// A clock that moves only when a copy runs: each layout's copy costs what
// the test gives it (in counter units, or milliseconds without a counter).
class FakeBlitTiming final : public BlitTiming {
 public:
  std::map<int32_t, int64_t> cost;  // by format; unnamed formats cost 100
  std::vector<int32_t> failing;     // formats whose copy fails
  bool hasCounter = true;
  bool counterRunsBackwards = false;
  std::vector<int32_t> copied;      // formats in the order they were copied
  std::vector<RowOrder> orders;
  int32_t fineResolutionDepth = 0;
  int32_t fineResolutionUses = 0;
  uint32_t firstSampleWord = 0;
  uint32_t lastSampleWord = 0;

  bool readCounter(int64_t* now) override {
    *now = m_now;
    return hasCounter;
  }
  uint32_t readMilliseconds() override { return static_cast<uint32_t>(m_now); }
  void beginFineResolution() override {
    ++fineResolutionDepth;
    ++fineResolutionUses;
  }
  void endFineResolution() override { --fineResolutionDepth; }
  bool copy(PixelBuffer& sample, WindowTarget& scratch) override {
    copied.push_back(sample.format);
    orders.push_back(sample.bottomUp != 0 ? RowOrder::kBottomUp : RowOrder::kTopDown);
    EXPECT_EQ(sample.width, BlitBenchmark::kSampleSide);
    EXPECT_EQ(sample.height, BlitBenchmark::kSampleSide);
    EXPECT_EQ(scratch.width(), BlitBenchmark::kSampleSide);
    uint16_t first = 0, last = 0;
    std::memcpy(&first, sample.bits, 2);
    const size_t held = std::min<size_t>(static_cast<size_t>(sample.rowBytes) * sample.height, 160'000);
    std::memcpy(&last, sample.bits + held - 2, 2);
    firstSampleWord = first;
    lastSampleWord = last;
    for (int32_t format : failing) {
      if (format == sample.format) return false;
    }
    const auto found = cost.find(sample.format);
    const int64_t spent = found != cost.end() ? found->second : 100;
    m_now += counterRunsBackwards ? -spent : spent;
    return true;
  }

 private:
  int64_t m_now = 1'000'000;
};

struct ChoiceCase {
  const char* what;
  int32_t screenBits;
  std::map<int32_t, int64_t> cost;
  std::vector<int32_t> expectedOrder;
  int32_t expectedFormat;
};

// The candidates of each depth in their order, and the fastest kept; a
// time must beat the last best strictly, and the initial best of 0x7FF0.
TEST(BlitBenchmark, ChoosesTheFastestCandidateOfTheScreenDepth) {
  const ChoiceCase cases[] = {
      {"16-bit, 565 faster", 16, {{4, 300}, {5, 200}}, {4, 4, 5}, 5},
      {"16-bit, equal times keep the first", 16, {{4, 300}, {5, 300}}, {4, 4, 5}, 4},
      {"16-bit, both layouts slow, 24-bit faster", 16, {{4, 0x7100}, {5, 0x7200}, {6, 0x6000}}, {4, 4, 5, 6}, 6},
      {"16-bit, both slow, 24-bit slower still", 16, {{4, 0x7100}, {5, 0x7200}, {6, 0x7300}}, {4, 4, 5, 6}, 4},
      {"16-bit, one layout just at the limit", 16, {{4, 0x7000}, {5, 0x7200}}, {4, 4, 5}, 4},
      {"24-bit, 32-bit faster", 24, {{6, 500}, {7, 400}}, {6, 6, 7}, 7},
      {"24-bit, 24-bit faster", 24, {{6, 400}, {7, 500}}, {6, 6, 7}, 6},
      {"32-bit measures its default twice", 32, {}, {7, 7}, 7},
      {"8-bit measures its default twice", 8, {}, {3, 3}, 3},
      {"every copy too slow keeps the default", 24, {{6, 0x7FF0}, {7, 0x8000}}, {6, 6, 7}, 6},
      {"15-bit falls to the 8-bit default", 15, {}, {3, 3}, 3},
      {"4-bit", 4, {}, {2, 2}, 2},
      {"1-bit", 1, {}, {0, 0}, 0},
  };
  for (const ChoiceCase& c : cases) {
    FakeBlitTiming timing;
    timing.cost = c.cost;
    EXPECT_EQ(chooseBlitFormat(c.screenBits, timing), c.expectedFormat) << c.what;
    EXPECT_EQ(timing.copied, c.expectedOrder) << c.what;
    for (RowOrder order : timing.orders) EXPECT_EQ(order, RowOrder::kBottomUp) << c.what;
  }
}

TEST(BlitBenchmark, DefaultFormatsFollowTheScreenDepth) {
  const int32_t depths[][2] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {24, 6}, {32, 7}, {0, 3}, {64, 3}};
  for (const auto& depth : depths) EXPECT_EQ(defaultBlitFormat(depth[0]), depth[1]) << depth[0] << " bits";
}

// The sample is 16-bit words counting down from 79,999 (kept to 16 bits),
// laid into every candidate from its first byte.
TEST(BlitBenchmark, SampleHoldsWordsCountingDown) {
  FakeBlitTiming timing;
  BlitBenchmark benchmark(7, timing);
  benchmark.measure(7, RowOrder::kTopDown);
  EXPECT_EQ(timing.firstSampleWord, 79'999u & 0xFFFF);
  EXPECT_EQ(timing.lastSampleWord, (79'999u - 79'999u) & 0xFFFF);
  EXPECT_EQ(benchmark.bestRowOrder(), RowOrder::kTopDown);
  EXPECT_EQ(benchmark.bestTime(), 100);
}

// A copy that fails leaves the best as it was; a counter read backwards
// still gives the elapsed time; without a counter the milliseconds time it,
// inside one bracket of fine timer resolution per measurement.
TEST(BlitBenchmark, FailuresAndClocks) {
  {
    FakeBlitTiming timing;
    timing.failing = {5};
    timing.cost = {{4, 300}, {5, 1}};
    EXPECT_EQ(chooseBlitFormat(16, timing), 4);
  }
  {
    FakeBlitTiming timing;
    timing.failing = {6};
    timing.cost = {{7, 0x8000}};
    BlitBenchmark benchmark(6, timing);
    benchmark.measure(6, RowOrder::kBottomUp);
    benchmark.measure(7, RowOrder::kBottomUp);
    EXPECT_EQ(benchmark.bestFormat(), 6);
    EXPECT_EQ(benchmark.bestTime(), BlitBenchmark::kInitialBestTime);
  }
  {
    FakeBlitTiming timing;
    timing.counterRunsBackwards = true;
    timing.cost = {{6, 500}, {7, 400}};
    EXPECT_EQ(chooseBlitFormat(24, timing), 7);
  }
  {
    FakeBlitTiming timing;
    timing.hasCounter = false;
    timing.cost = {{6, 5}, {7, 3}};
    BlitBenchmark benchmark(6, timing);
    benchmark.measure(6, RowOrder::kBottomUp);
    benchmark.measure(7, RowOrder::kBottomUp);
    EXPECT_EQ(benchmark.bestFormat(), 7);
    EXPECT_EQ(benchmark.bestTime(), 3);
    EXPECT_EQ(timing.fineResolutionUses, 2);
    EXPECT_EQ(timing.fineResolutionDepth, 0);
  }
}

// The indexed candidates carry 2^bits entries alternating black and white.
TEST(BlitBenchmark, IndexedSamplesAlternateBlackAndWhite) {
  struct PaletteProbe final : BlitTiming {
    std::vector<int32_t> counts;
    bool alternating = true;
    bool readCounter(int64_t* now) override {
      *now = 0;
      return true;
    }
    uint32_t readMilliseconds() override { return 0; }
    void beginFineResolution() override {}
    void endFineResolution() override {}
    bool copy(PixelBuffer& sample, WindowTarget&) override {
      const ColourList& colours = sample.palette->colours;
      counts.push_back(colours.count);
      for (int32_t i = 0; i < colours.count; ++i) {
        alternating = alternating && (colours.entries[i] & 0xFFFFFF) == ((i & 1) != 0 ? 0xFFFFFFu : 0u);
      }
      return true;
    }
  } probe;
  BlitBenchmark benchmark(3, probe);
  for (int32_t format : {0, 1, 2, 3}) benchmark.measure(format, RowOrder::kBottomUp);
  EXPECT_EQ(probe.counts, (std::vector<int32_t>{2, 4, 16, 256}));
  EXPECT_TRUE(probe.alternating);
}

// The system timing really copies every layout into the scratch window
// (a failed copy would leave the impossible starting format 9) and times it
// with the counter inside the best time to beat. A busy machine may stall
// one copy past that time, so each layout gets a few tries; a copy that
// fails never wins any of them.
TEST(BlitBenchmark, SystemTimingCopiesEveryLayout) {
  constexpr int32_t kTries = 20;
  for (int32_t format = 0; format <= 8; ++format) {
    BlitBenchmark benchmark(9, systemBlitTiming());
    for (int32_t attempt = 0; attempt < kTries && benchmark.bestFormat() != format; ++attempt) {
      benchmark.measure(format, RowOrder::kBottomUp);
    }
    EXPECT_EQ(benchmark.bestFormat(), format);
    EXPECT_LT(benchmark.bestTime(), BlitBenchmark::kInitialBestTime);
  }
}

// Measured once per screen depth: the first buffer measures, later ones
// reuse the choice, a changed depth measures again, also when the chosen
// format's own depth differs from the screen's.
TEST(ScreenPixelFormat, MeasuresAtFirstUseAndWhenTheDepthChanges) {
  forgetPreferredScreenFormat();
  EXPECT_EQ(preferredScreenFormat(), kScreenFormatNotMeasured);
  FakeBlitTiming timing;
  timing.cost = {{4, 0x7100}, {5, 0x7200}, {6, 0x100}, {7, 0x200}};
  EXPECT_EQ(screenBufferFormat(16, timing), 6);
  EXPECT_EQ(preferredScreenFormat(), 6);
  EXPECT_EQ(timing.copied.size(), 4u);
  EXPECT_EQ(screenBufferFormat(16, timing), 6);
  EXPECT_EQ(timing.copied.size(), 4u);
  EXPECT_EQ(screenBufferFormat(24, timing), 6);
  EXPECT_EQ(timing.copied.size(), 7u);
  EXPECT_EQ(screenBufferFormat(32, timing), 7);
  EXPECT_EQ(timing.copied.size(), 9u);
  EXPECT_EQ(screenBufferFormat(32, timing), 7);
  EXPECT_EQ(timing.copied.size(), 9u);
  forgetPreferredScreenFormat();
}

}  // namespace
