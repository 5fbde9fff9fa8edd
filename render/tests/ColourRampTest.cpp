// Tests of colour ramps and their cache: worked entries, linear light, premultiplication, sharing, release and bad stop records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "render/ColourRamp.h"
#include "render/ColourRampCache.h"
#include "runtime/memory/Memory.h"

namespace {

struct Stop {
  uint8_t ratio;
  std::array<uint8_t, 4> rgba;
};

GradientStops stopsOf(std::initializer_list<Stop> list, uint8_t spread = 0) {
  GradientStops stops;
  for (const Stop& stop : list) {
    stops.ratios[stops.count] = stop.ratio;
    std::memcpy(stops.colours[stops.count], stop.rgba.data(), 4);
    ++stops.count;
  }
  stops.spread = spread;
  return stops;
}

// Entry p as blue, green, red, alpha.
std::array<int, 4> entry(const ColourRamp& ramp, int p) {
  const uint8_t* e = ramp.entries[p];
  return {e[0], e[1], e[2], e[3]};
}

constexpr std::array<uint8_t, 4> kBlack{0, 0, 0, 255};
constexpr std::array<uint8_t, 4> kWhite{255, 255, 255, 255};

TEST(ColourRamp, WorkedEntries) {
  struct Case {
    const char* name;
    GradientStops stops;
    int p;
    std::array<int, 4> bgra;
  };
  const GradientStops single = stopsOf({{128, {10, 20, 30, 255}}});
  const GradientStops blackToWhite = stopsOf({{0, kBlack}, {255, kWhite}});
  const GradientStops sameRatio = stopsOf({{100, kBlack}, {100, kWhite}});
  const GradientStops translucent = stopsOf({{0, {200, 100, 50, 128}}});
  const Case cases[] = {
      {"one stop, before its ratio", single, 0, {30, 20, 10, 255}},
      {"one stop, at its ratio", single, 128, {30, 20, 10, 255}},
      {"one stop, last entry", single, 256, {30, 20, 10, 255}},
      {"black to white, start", blackToWhite, 0, {0, 0, 0, 255}},
      // 255 x 128 / 255 by integer division.
      {"black to white, middle", blackToWhite, 128, {128, 128, 128, 255}},
      {"black to white, 1", blackToWhite, 1, {1, 1, 1, 255}},
      {"black to white, 255", blackToWhite, 255, {255, 255, 255, 255}},
      {"black to white, 256", blackToWhite, 256, {255, 255, 255, 255}},
      {"shared ratio, at it", sameRatio, 100, {0, 0, 0, 255}},
      // The second stop is taken at 101 but weighs nothing there.
      {"shared ratio, one past", sameRatio, 101, {0, 0, 0, 255}},
      {"shared ratio, two past", sameRatio, 102, {255, 255, 255, 255}},
      // Premultiplied by (128 + 1) / 256.
      {"alpha 128", translucent, 40, {25, 50, 100, 128}},
  };
  for (const Case& c : cases) {
    ColourRamp ramp;
    buildColourRamp(&ramp, c.stops, RampInterpolation::kStored);
    EXPECT_EQ(entry(ramp, c.p), c.bgra) << c.name;
  }
}

TEST(ColourRamp, AlphaZeroClearsTheColourChannels) {
  ColourRamp ramp;
  buildColourRamp(&ramp, stopsOf({{0, {255, 255, 255, 0}}, {255, {255, 255, 255, 255}}}), RampInterpolation::kStored);
  EXPECT_EQ(entry(ramp, 0), (std::array<int, 4>{0, 0, 0, 0}));
  // Alpha 1 at entry 1: 255 x 2 >> 8.
  EXPECT_EQ(entry(ramp, 1), (std::array<int, 4>{1, 1, 1, 1}));
}

// The transfer function of IEC 61966-2-1 on its own, truncated after x 255.
int referenceToLinear(int v) {
  const double x = v / 255.0;
  return static_cast<int>((x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4)) * 255.0);
}
int referenceToStored(int v) {
  const double x = v / 255.0;
  return static_cast<int>((x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055) * 255.0);
}

TEST(ColourRamp, LinearLightInterpolatesBetweenConvertedStops) {
  const std::array<uint8_t, 4> orange{240, 120, 30, 255};
  const std::array<uint8_t, 4> teal{10, 160, 150, 255};
  const GradientStops stops = stopsOf({{0, orange}, {255, teal}}, 1);
  ColourRamp ramp;
  buildColourRamp(&ramp, stops, rampInterpolationOf(stops.spread));
  for (int p = 0; p <= 256; ++p) {
    const int dp = std::min(p, 255);
    const int dn = 255 - dp;
    for (int k = 0; k < 3; ++k) {
      const int blended = (referenceToLinear(orange[k]) * dn + referenceToLinear(teal[k]) * dp) / 255;
      EXPECT_EQ(ramp.entries[p][2 - k], referenceToStored(blended)) << "entry " << p << " channel " << k;
    }
    EXPECT_EQ(ramp.entries[p][3], 255);
  }
  // Half way in linear light is lighter than half way in stored values.
  ColourRamp light;
  buildColourRamp(&light, stopsOf({{0, kBlack}, {255, kWhite}}, 1), RampInterpolation::kLinearLight);
  EXPECT_EQ(light.entries[128][0], 187);
}

// Stops out of order, or crowded so that the ramp takes them later than
// their ratios, never extrapolate: every channel stays between the stops'
// lowest and highest values.
TEST(ColourRamp, CrowdedAndUnorderedStopsStayWithinTheirColours) {
  const GradientStops crowded = stopsOf({{0, {255, 0, 0, 255}},
                                         {100, {255, 0, 0, 255}},
                                         {100, {255, 0, 0, 255}},
                                         {100, {255, 0, 0, 255}},
                                         {101, {0, 0, 0, 255}}});
  ColourRamp ramp;
  buildColourRamp(&ramp, crowded, RampInterpolation::kStored);
  // The last stop is taken at 103, past its ratio: it is its own colour there.
  EXPECT_EQ(entry(ramp, 103), (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(entry(ramp, 102), (std::array<int, 4>{0, 0, 255, 255}));

  std::mt19937 random(19);
  for (int trial = 0; trial < 200; ++trial) {
    GradientStops stops;
    stops.count = static_cast<uint8_t>(1 + random() % GradientStops::kMaxStops);
    for (int i = 0; i < stops.count; ++i) {
      stops.ratios[i] = static_cast<uint8_t>(random());
      for (int k = 0; k < 3; ++k) stops.colours[i][k] = static_cast<uint8_t>(random());
      stops.colours[i][3] = 255;
    }
    const bool linearLight = trial % 2 != 0;
    buildColourRamp(&ramp, stops, linearLight ? RampInterpolation::kLinearLight : RampInterpolation::kStored);
    for (int k = 0; k < 3; ++k) {
      int low = 255, high = 0;
      for (int i = 0; i < stops.count; ++i) {
        low = std::min<int>(low, stops.colours[i][k]);
        high = std::max<int>(high, stops.colours[i][k]);
      }
      // Linear light loses levels in its two truncations, most near black.
      if (linearLight) low = referenceToStored(referenceToLinear(low));
      for (int p = 0; p <= 256; ++p) {
        const int value = ramp.entries[p][2 - k];
        ASSERT_GE(value, low) << "trial " << trial << " entry " << p;
        ASSERT_LE(value, high) << "trial " << trial << " entry " << p;
      }
    }
  }
}

TEST(ColourRamp, BadStopRecords) {
  ColourRamp ramp;
  std::memset(ramp.entries, 0x5A, sizeof ramp.entries);
  GradientStops none = stopsOf({});
  none.colours[0][0] = 200;  // a stale colour beyond the count is not read
  none.colours[0][3] = 255;
  buildColourRamp(&ramp, none, RampInterpolation::kStored);
  for (int p = 0; p <= 256; ++p) ASSERT_EQ(entry(ramp, p), (std::array<int, 4>{0, 0, 0, 0})) << p;

  // A count above the maximum reads the first 16 stops only.
  GradientStops many;
  many.count = 16;
  for (int i = 0; i < 16; ++i) {
    many.ratios[i] = static_cast<uint8_t>(i * 16);
    many.colours[i][1] = static_cast<uint8_t>(i * 16);
    many.colours[i][3] = 255;
  }
  ColourRamp expected;
  buildColourRamp(&expected, many, RampInterpolation::kStored);
  many.count = 200;
  buildColourRamp(&ramp, many, RampInterpolation::kStored);
  EXPECT_EQ(std::memcmp(ramp.entries, expected.entries, sizeof ramp.entries), 0);

  buildColourRamp(nullptr, many, RampInterpolation::kStored);
}

TEST(ColourRampCache, HashDependsOnEndColoursCountAndInterpolation) {
  const GradientStops stops = stopsOf({{0, {0x11, 0x22, 0x33, 0x44}}, {90, {1, 2, 3, 4}}, {255, {0x10, 0x20, 0x30, 0x40}}}, 1);
  // Colour words are the bytes red, green, blue, alpha in memory order.
  const uint32_t ends = 0x44332211u ^ 0x40302010u;
  EXPECT_EQ(ColourRampCache::hashStops(stops), (ends & 0x3FFFFFFFu) | ((3u + 16u) << 26));
  GradientStops reflected = stops;
  reflected.spread = 1 | (1 << 2);
  EXPECT_EQ(ColourRampCache::hashStops(reflected), ColourRampCache::hashStops(stops));
}

TEST(ColourRampCache, SharesRampsAcrossSpreadModesButNotInterpolations) {
  ColourRampCache cache;
  const GradientStops pad = stopsOf({{0, kBlack}, {255, {255, 0, 0, 255}}}, 0);
  GradientStops repeat = pad;
  repeat.spread = 2 << 2;
  GradientStops linearLight = pad;
  linearLight.spread = 1;
  GradientStops otherRatio = pad;
  otherRatio.ratios[1] = 254;

  ColourRampEntry* first = cache.acquire(pad);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->references, 1);
  EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(&first->ramp));
  ColourRampEntry* second = cache.acquire(repeat);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->references, 2);
  ColourRampEntry* light = cache.acquire(linearLight);
  ASSERT_NE(light, nullptr);
  EXPECT_NE(light, first);
  EXPECT_NE(std::memcmp(light->ramp.entries, first->ramp.entries, sizeof first->ramp.entries), 0);
  ColourRampEntry* other = cache.acquire(otherRatio);
  EXPECT_NE(other, first);
  EXPECT_EQ(cache.count(), 3);

  ColourRamp built;
  buildColourRamp(&built, pad, RampInterpolation::kStored);
  EXPECT_EQ(std::memcmp(built.entries, first->ramp.entries, sizeof built.entries), 0);

  // The entry stays while a reference is held, and goes with the last one.
  cache.release(second);
  EXPECT_EQ(cache.count(), 3);
  EXPECT_EQ(first->references, 1);
  cache.release(first);
  EXPECT_EQ(cache.count(), 2);
  ColourRampEntry* again = cache.acquire(pad);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->references, 1);
  EXPECT_EQ(cache.count(), 3);
  // What is left when the cache goes is freed with it (the leak checker of
  // the sanitizer build watches).
  (void)light;
  (void)other;
  (void)again;
}

TEST(ColourRampCache, FailedAllocationsAcquireNothingAndLeaveTheCacheUsable) {
  ColourRampCache cache;
  const GradientStops stops = stopsOf({{0, kBlack}, {255, kWhite}});
  for (size_t failure = 1; failure <= 2; ++failure) {
    setAllocationFailureCountdown(failure);
    ColourRampEntry* entry = cache.acquire(stops);
    setAllocationFailureCountdown(0);
    if (entry == nullptr) {
      EXPECT_EQ(cache.count(), 0) << failure;
    } else {
      cache.release(entry);
    }
  }
  ColourRampEntry* entry = cache.acquire(stops);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->references, 1);
  cache.release(entry);
  EXPECT_EQ(cache.count(), 0);
}

}  // namespace
