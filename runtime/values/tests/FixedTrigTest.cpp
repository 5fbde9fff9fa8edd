// Fixed-point sine, cosine and arctangent in degrees against the exact values.
#include "runtime/values/FixedTrig.h"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "runtime/values/Numeric.h"

namespace {

constexpr int32_t kOne = 1 << 16;
constexpr int32_t degrees(int32_t whole) { return whole << 16; }
constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The exact value, in 16.16, of a 16.16 angle's sine.
double exactSin(int32_t angle) { return std::sin(angle / 65536.0 * kRadiansPerDegree) * 65536.0; }

TEST(FixedTrigTest, SineTableHoldsQuarterDegreeSines) {
  EXPECT_EQ(kSineTable[0], 0u);
  EXPECT_EQ(kSineTable[360], 0x80000000u);
  for (int i = 0; i < kSineTableEntries; ++i) {
    const double exact = std::sin(i / 4.0 * kRadiansPerDegree) * 2147483648.0;
    EXPECT_LE(std::fabs(kSineTable[i] - exact), 0.5) << "entry " << i;
  }
}

TEST(FixedTrigTest, SineAndCosineOfWholeAndHalfTurns) {
  struct Case {
    int32_t angle;
    int32_t sine;
    int32_t cosine;
  } cases[] = {
      {degrees(0), 0, kOne},          {degrees(90), kOne, 0},       {degrees(180), 0, -kOne},
      {degrees(270), -kOne, 0},       {degrees(360), 0, kOne},      {degrees(720), 0, kOne},
      {degrees(-90), -kOne, 0},       {degrees(-360), 0, kOne},     {degrees(30), kOne / 2, 56756},
      {degrees(-30), -kOne / 2, 56756}, {degrees(150), kOne / 2, -56756}, {degrees(210), -kOne / 2, -56756},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fixedSin(c.angle, 16, 16), c.sine) << c.angle / 65536.0;
    EXPECT_EQ(fixedCos(c.angle, 16, 16), c.cosine) << c.angle / 65536.0;
  }
  EXPECT_EQ(fixedSin(degrees(-90), 16, 16), fixedSin(degrees(270), 16, 16));
  EXPECT_EQ(fixedSin(degrees(720), 16, 16), fixedSin(0, 16, 16));
}

// The sine between two entries after the table's own rule, written apart
// from the lookup: the entry plus the difference times the remainder over
// 2^(32 - b) (2^(b - 2) above 17 fraction bits), rounded half up, then
// rounded from 31 to c fraction bits.
int64_t sineByTableRule(int32_t angle, int32_t b, int32_t c) {
  const int64_t step = int64_t{1} << (b - 2);
  const int64_t index = angle / step;
  const int64_t remainder = angle % step;
  const int64_t t0 = kSineTable[index];
  const int64_t t1 = kSineTable[index + 1];
  const int64_t divisor = b <= 17 ? int64_t{1} << (32 - b) : step;
  const int64_t difference = t1 >= t0 ? t1 - t0 : t0 - t1;
  const int64_t part = (difference * remainder + divisor / 2) / divisor;
  const int64_t value = t1 >= t0 ? t0 + part : t0 - part;
  return (value + (int64_t{1} << (30 - c))) >> (31 - c);
}

// At the entries the values are the rounded sines; between them only a
// quarter of the step to the next entry is added, so just below an entry
// the value lags the exact sine by up to 215 units (near a quarter degree,
// where the slope is steepest).
TEST(FixedTrigTest, SineAddsAQuarterOfTheStepBetweenEntries) {
  struct Case {
    int32_t angle;  // 16.16 degrees
    int32_t sine;   // 16.16
  } cases[] = {
      {0x1, 0},          {0x1000, 18},       {0x2000, 36},      {0x3FFF, 71},
      {0x4000, 286},     {0x23FFF, 2359},    {0x27FFF, 2644},   {0x2D2000, 46366},
      {0x593FFF, 65527}, {degrees(90), kOne},
  };
  for (const Case& c : cases) EXPECT_EQ(sineTableLookup(c.angle, 16, 16), c.sine) << c.angle;
  // The largest lag behind the exact sine.
  EXPECT_EQ(std::lround(exactSin(16358)) - fixedSin(16358, 16, 16), 215);
  for (int32_t entry = 0; entry <= 360; ++entry) {
    const int32_t angle = entry << 14;
    ASSERT_LE(std::fabs(fixedSin(angle, 16, 16) - exactSin(angle)), 1.0) << entry;
  }
  // Every angle of the first degree, where the slope is steepest, and a
  // sweep of the rest; the values never fall.
  int32_t previous = fixedSin(0, 16, 16);
  for (int32_t angle = 1; angle <= kOne; ++angle) {
    const int32_t value = fixedSin(angle, 16, 16);
    ASSERT_EQ(value, sineByTableRule(angle, 16, 16)) << angle;
    ASSERT_GE(value, previous) << angle;
    previous = value;
  }
  for (int32_t angle = kOne; angle <= degrees(90); angle += 997) {
    ASSERT_EQ(sineTableLookup(angle, 16, 16), sineByTableRule(angle, 16, 16)) << angle;
  }
}

TEST(FixedTrigTest, SineAndCosineOfOtherQuadrantsFoldOntoTheLookup) {
  for (int32_t angle = degrees(-400); angle <= degrees(400); angle += 997) {
    int32_t turn = angle % degrees(360);
    if (turn < 0) turn += degrees(360);
    const int32_t half = turn % degrees(180);
    const int32_t folded = half > degrees(90) ? degrees(180) - half : half;
    const int64_t sine = sineByTableRule(folded, 16, 16);
    ASSERT_EQ(fixedSin(angle, 16, 16), turn >= degrees(180) ? -sine : sine) << angle;
    const int32_t quarter = (turn + degrees(90)) % degrees(360);
    const int32_t halfCos = quarter % degrees(180);
    const int32_t foldedCos = halfCos > degrees(90) ? degrees(180) - halfCos : halfCos;
    const int64_t cosine = sineByTableRule(foldedCos, 16, 16);
    ASSERT_EQ(fixedCos(angle, 16, 16), quarter >= degrees(180) ? -cosine : cosine) << angle;
  }
  // Angles of many turns are reduced first.
  for (int32_t angle : {INT32_MIN, INT32_MIN + 1, INT32_MAX, -1, degrees(-32000) + 5}) {
    EXPECT_EQ(fixedSin(angle, 16, 16), -fixedSin(-static_cast<int64_t>(angle) % degrees(360), 16, 16)) << angle;
  }
}

// The fraction bits change how far the interpolation reaches: a quarter of
// the step at 16, the whole step at 17; above 17 the scaling is held at the
// whole step instead of passing the next entry.
TEST(FixedTrigTest, InterpolationReachByFractionBits) {
  struct Case {
    int32_t b;
    int32_t c;
    int32_t angle;
    int32_t sine;
  } cases[] = {
      {12, 16, (60 << 12) + 1000, 56756},
      {16, 16, (45 << 16) + 0x2000, 46366},
      {17, 20, (45 << 17) + 0x4000, 743069},
      {20, 20, (30 << 20) + 12345, 524474},
      {20, 20, (89 << 20) + 0x3FFFF, 1048486},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sineTableLookup(c.angle, c.b, c.c), c.sine) << c.b << " " << c.angle;
    EXPECT_EQ(sineTableLookup(c.angle, c.b, c.c), sineByTableRule(c.angle, c.b, c.c)) << c.b << " " << c.angle;
  }
}

TEST(FixedTrigTest, OtherFractionBitsScaleTheSameTable) {
  // 8 fraction bits for the angle, 30 degrees; 20 bits for the result.
  EXPECT_NEAR(fixedSin(30 << 8, 8, 20), 1 << 19, 1);
  EXPECT_NEAR(fixedCos(60 << 20, 20, 12), 1 << 11, 1);
  // Whole degrees with no fraction bits are widened to the table's step.
  EXPECT_EQ(fixedSin(90, 0, 16), kOne);
  EXPECT_EQ(fixedSin(45, 0, 16), fixedSin(degrees(45), 16, 16));
}

TEST(FixedTrigTest, ArctangentOfRatiosUpToOne) {
  EXPECT_EQ(fixedAtanPolynomial(0, 16, 16), 0);
  EXPECT_EQ(fixedAtanPolynomial(kOne, 16, 16), degrees(45));
  for (int32_t ratio = 0; ratio <= kOne; ratio += 61) {
    const double exact = std::atan(ratio / 65536.0) / kRadiansPerDegree * 65536.0;
    ASSERT_LE(std::fabs(fixedAtan(ratio, 16, 16) - exact), 1.0) << ratio;
    ASSERT_EQ(fixedAtan(-ratio, 16, 16), -fixedAtan(ratio, 16, 16));
  }
}

// Above one the ratio is inverted in 16.16 first, so the error includes half a
// unit of the inverted ratio times the arctangent's slope there.
TEST(FixedTrigTest, ArctangentOfLargeRatiosGoesThroughTheInverse) {
  const int32_t ratios[] = {kOne + 1, 3 * kOne, 1000 * kOne, INT32_MAX, INT32_MIN + 1, INT32_MIN};
  for (int32_t ratio : ratios) {
    const double exact = std::atan(ratio / 65536.0) / kRadiansPerDegree * 65536.0;
    const double inverse = 65536.0 / std::fabs(ratio / 65536.0);
    const double bound = 1.0 + 0.5 / (1.0 + (inverse / 65536.0) * (inverse / 65536.0)) / kRadiansPerDegree;
    EXPECT_LE(std::fabs(fixedAtan(ratio, 16, 16) - exact), bound) << ratio;
  }
  EXPECT_EQ(fixedAtan(INT32_MIN, 16, 16), -fixedAtan(INT32_MAX, 16, 16));
  // Other fraction bits: 45 degrees from a ratio of 1 with 8 bits, in 20 bits.
  EXPECT_EQ(fixedAtan(1 << 8, 8, 20), 45 << 20);
  EXPECT_EQ(fixedAtan(-(3 << 20), 20, 0), -72);
  // The polynomial alone holds ratios outside [0, 1] to that range.
  EXPECT_EQ(fixedAtanPolynomial(INT32_MAX, 20, 20), 45 << 20);
  EXPECT_EQ(fixedAtanPolynomial(-5, 16, 16), 0);
}

TEST(FixedTrigTest, TwoArgumentArctangentCoversTheQuadrants) {
  struct Case {
    int32_t y;
    int32_t x;
    int32_t angle;
  } cases[] = {
      {0, 0, degrees(90)},       {5, 0, degrees(90)},       {-5, 0, degrees(-90)},
      {0, 7, 0},                 {0, -7, degrees(180)},     {1, 1, degrees(45)},
      {1, -1, degrees(135)},     {-1, -1, degrees(-135)},   {-1, 1, degrees(-45)},
      {kOne, -kOne, degrees(135)}, {1, INT32_MIN, degrees(180)},
      // The ratio saturates at 32768, whose arctangent is 90 degrees less 114/65536.
      {INT32_MIN, 1, degrees(-90) + 114},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(fixedAtan2(c.y, c.x, 16, 16), c.angle, 2) << c.y << ", " << c.x;
  }
  EXPECT_EQ(fixedAtan2(0, 0, 16, 16), degrees(90));
  EXPECT_EQ(fixedAtan2(1, -1, 16, 16), degrees(135));
  EXPECT_EQ(fixedAtan2(-1, -1, 16, 16), degrees(-135));
  // Angles of vectors, against the double arctangent.
  for (int32_t y = -40000; y <= 40000; y += 3331) {
    for (int32_t x = -40000; x <= 40000; x += 4441) {
      const double exact = std::atan2(y, x) / kRadiansPerDegree * 65536.0;
      EXPECT_LE(std::fabs(fixedAtan2(y, x, 16, 16) - exact), 30.0) << y << ", " << x;
    }
  }
}

}  // namespace
