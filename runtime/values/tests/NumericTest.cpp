// Wrapping arithmetic, defined double-to-integer conversions and 16.16 helpers.
#include "runtime/values/Numeric.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

TEST(NumericTest, ToInt32FollowsTheModuloRule) {
  // The value is truncated toward zero, reduced modulo 2^32 and read as signed. So -2147483649
  // plus 2^32 gives 2147483647, and 1e20 leaves a remainder of 1661992960. NaN and the infinities
  // give 0.
  struct Case {
    double input;
    int32_t expected;
  } cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {1.9, 1},
      {-1.5, -1},
      {2147483647.0, INT32_MAX},
      {2147483648.0, INT32_MIN},
      {4294967295.0, -1},
      {4294967296.0, 0},
      {4294967297.0, 1},
      {-2147483649.0, INT32_MAX},
      {-4294967297.0, -1},
      {1e20, 1661992960},
      {-1e20, -1661992960},
      {kInf, 0},
      {-kInf, 0},
      {kNaN, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(toInt32(c.input), c.expected) << c.input;
}

TEST(NumericTest, ProcessorConversionsGiveTheIndefiniteValueOutOfRange) {
  EXPECT_EQ(truncToInt32(2.9), 2);
  EXPECT_EQ(truncToInt32(-2.9), -2);
  // toInt32 would wrap here. This conversion returns the same fixed value for overflow, NaN and
  // infinity, so a caller cannot tell them apart.
  EXPECT_EQ(truncToInt32(2147483648.0), kIndefiniteInt32);
  EXPECT_EQ(truncToInt32(kNaN), kIndefiniteInt32);
  EXPECT_EQ(truncToInt32(-kInf), kIndefiniteInt32);
  EXPECT_EQ(roundToInt(2.5), 2);  // ties to even
  EXPECT_EQ(roundToInt(3.5), 4);
  EXPECT_EQ(roundToInt(-2.5), -2);
  EXPECT_EQ(roundToInt(1e10), kIndefiniteInt32);
}

TEST(NumericTest, WrappingArithmeticWraps) {
  EXPECT_EQ(wrappingAdd32(INT32_MAX, 1), INT32_MIN);
  EXPECT_EQ(wrappingSub32(INT32_MIN, 1), INT32_MAX);
  EXPECT_EQ(wrappingMul32(0x10000, 0x10000), 0);
  EXPECT_EQ(wrappingNeg32(INT32_MIN), INT32_MIN);
  EXPECT_EQ(shiftLeft32(-1, 4), -16);
}

TEST(NumericTest, FixedProductsRoundHalvesUp) {
  // In 16.16 this is 1.5 times 2.0, giving 3.0.
  EXPECT_EQ(fixMul(0x18000, 0x20000), 0x30000);
  EXPECT_EQ(fixMul(1, 0x8000), 1);    // 0.5 of the last bit rounds up
  EXPECT_EQ(fixMul(-1, 0x8000), 0);   // -0.5 rounds up to 0
  EXPECT_EQ(fixMul(-3, 0x8000), -1);  // -1.5 rounds up to -1
}

TEST(NumericTest, FixedQuotientsRoundAndSaturate) {
  // 65536 / 3 is 21845.33 and rounds down, while 131072 / 3 is 43690.67 and rounds up.
  EXPECT_EQ(fixedDiv(1 << 16, 3 << 16), 21845);
  EXPECT_EQ(fixedDiv(2 << 16, 3 << 16), 43691);
  EXPECT_EQ(fixedDiv(-(1 << 16), 3 << 16), -21845);
  // Division by zero saturates by the sign of the dividend, and 0 / 0 counts as positive.
  EXPECT_EQ(fixedDiv(1, 0), INT32_MAX);
  EXPECT_EQ(fixedDiv(-1, 0), INT32_MIN);
  EXPECT_EQ(fixedDiv(0, 0), INT32_MAX);
  EXPECT_EQ(fixedDiv(32767 << 16, 1 << 16), 32767 << 16);
  // 16384.0 / 0.5 is 32768.0, one step beyond the largest value, so it saturates.
  EXPECT_EQ(fixedDiv(0x40000000, 0x8000), INT32_MAX);
  EXPECT_EQ(fixedDiv(-0x40000000, 0x8000), INT32_MIN);
  EXPECT_EQ(fixedDiv(INT32_MIN, INT32_MIN), 1 << 16);
  EXPECT_EQ(fixedDivShift(3, 2, 0), 2);  // 1.5 rounds to nearest, away from zero
}

}  // namespace
