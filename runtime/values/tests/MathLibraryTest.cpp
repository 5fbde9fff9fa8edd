// Special doubles, the random generator and the x87 double functions,
// including the power function's special cases.
#include "runtime/values/MathLibrary.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Pins the numeric results of the math library down to the bit wherever the sign of a zero or a
// NaN matters. Most tests walk a small table and print the failing input beside the mismatch.
// Results are compared through sameDouble where zeros must keep their sign, through EXPECT_EQ
// where they need not, and through a tolerance where the last bit may vary. The random tests share
// a fake clock held in two globals, which each test sets before its generators draw their first
// number.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");
constexpr double kPi = 3.141592653589793;

// Copies the bytes instead of casting a pointer, because reading a double through a uint64_t
// pointer breaks the aliasing rules.
uint64_t bitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double fromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Treats two NaNs as the same whatever their payload, and compares everything else by bits. Plain
// == would fail for NaN and would let 0.0 pass for -0.0, which the rounding, modulo and power
// tests must tell apart.
bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || bitsOf(a) == bitsOf(b); }

// ---- Special doubles ----

TEST(MathLibraryTest, SpecialDoubleTests) {
  // The exact word is checked, not just NaN-ness: sign clear, exponent all ones and only the top
  // mantissa bit set, the positive quiet NaN.
  EXPECT_EQ(bitsOf(notANumber()), 0x7FF8000000000000ull);
  EXPECT_EQ(makeInfinity(), kInf);
  EXPECT_EQ(infinitySign(kInf), 1);
  EXPECT_EQ(infinitySign(-kInf), -1);
  EXPECT_EQ(infinitySign(kNaN), 0);
  // The largest finite double has to be told from infinity, so a check for a merely huge value
  // would fail here.
  EXPECT_EQ(infinitySign(1.7976931348623157e308), 0);
  EXPECT_TRUE(isNotANumber(kNaN));
  EXPECT_TRUE(isNotANumber(fromBits(0xFFF0000000000001ull)));  // negative, signalling
  EXPECT_FALSE(isNotANumber(kInf));
  EXPECT_FALSE(isNotANumber(0.0));
}

TEST(MathLibraryTest, NumbersEqual) {
  struct Case {
    double a;
    double b;
    bool equal;
  } cases[] = {
      {kNaN, kNaN, false}, {kInf, kInf, true},  {-kInf, -kInf, true}, {kInf, -kInf, false},
      {kInf, 1e308, false}, {0.0, -0.0, true},  {1.5, 1.5, true},     {1.5, 2.5, false},
      {kNaN, 1.0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(numbersEqual(c.a, c.b), c.equal) << c.a << " " << c.b;
}

// The three helpers part ways on negative halves. For -2.5, truncation gives -2, rounding half up
// gives -2 because ties go toward positive infinity, and rounding half away from zero gives -3.
// Only the truncated result is compared by bits, so -0.4 must truncate to -0.0, while the sign of
// a rounded zero is left open.
TEST(MathLibraryTest, RoundingHelpers) {
  struct Case {
    double x;
    double truncated;
    double halfUp;
    int32_t halfAway;
  } cases[] = {
      {2.5, 2, 3, 3},    {-2.5, -2, -2, -3}, {-0.4, -0.0, 0, 0},  {0.5, 0, 1, 1},
      {-1.5, -1, -1, -2}, {7.0, 7, 7, 7},    {-7.9, -7, -8, -8},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(sameDouble(truncateToInteger(c.x), c.truncated)) << c.x;
    EXPECT_EQ(roundHalfUp(c.x), c.halfUp) << c.x;
    EXPECT_EQ(roundHalfAwayFromZero(c.x), c.halfAway) << c.x;
  }
  // Values beyond int32_t saturate at the nearer limit and NaN gives 0, so no input reaches an
  // undefined conversion result.
  EXPECT_EQ(roundHalfAwayFromZero(1e300L), INT32_MAX);
  EXPECT_EQ(roundHalfAwayFromZero(-1e300L), INT32_MIN);
  EXPECT_EQ(roundHalfAwayFromZero(std::nanl("")), 0);
}

// Powers of two map to themselves, except that 1, like 0, gives 2. Anything above 0x80000000 would
// need 2^32, which does not fit in 32 bits and comes out as 0, so a caller must treat 0 as
// overflow.
TEST(MathLibraryTest, NextPowerOfTwo) {
  const uint32_t cases[][2] = {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {4, 4}, {1000, 1024}, {0x80000000u, 0x80000000u},
                               {0x80000001u, 0}};
  for (const auto& c : cases) EXPECT_EQ(nextPowerOfTwo(c[0]), c[1]) << c[0];
}

// The remainder takes the sign of the dividend and ignores that of the divisor: -5 modulo 3 is -2,
// and 5.5 modulo -2 is 1.5. A zero divisor of either sign or an infinite dividend gives NaN, while
// an infinite divisor returns the dividend unchanged.
TEST(MathLibraryTest, ScriptModulo) {
  EXPECT_TRUE(std::isnan(scriptModulo(5, 0)));
  EXPECT_TRUE(std::isnan(scriptModulo(5, -0.0)));
  EXPECT_EQ(scriptModulo(-5, 3), -2);
  EXPECT_EQ(scriptModulo(5.5, -2), 1.5);
  EXPECT_EQ(scriptModulo(5, kInf), 5);
  EXPECT_TRUE(sameDouble(scriptModulo(-0.0, 3), -0.0));
  EXPECT_TRUE(std::isnan(scriptModulo(kInf, 3)));
}

TEST(MathLibraryTest, X87Constants) {
  EXPECT_EQ(static_cast<double>(log10Of2()), 0.30102999566398120);
  EXPECT_EQ(static_cast<double>(lnOf2()), 0.69314718055994531);
  EXPECT_EQ(static_cast<double>(log2OfE()), 1.4426950408889634);
  // Extended precision: more than a double's digits.
  EXPECT_NE(log10Of2(), static_cast<long double>(0.30102999566398120));
}

// ---- Random numbers ----

uint32_t g_clockValue = 0;
// Counts the clock reads, which is how the tests see when a generator seeds itself. It is a global
// because the generator takes testClock as a plain function with no context argument.
int g_clockReads = 0;
uint32_t testClock() {
  ++g_clockReads;
  return g_clockValue;
}

TEST(MathLibraryTest, RandomGeneratorSeedsOnceFromTheClock) {
  g_clockValue = 0x80001234u;  // the top bit is cleared
  g_clockReads = 0;
  RandomGenerator first(testClock);
  RandomGenerator second(testClock);
  // Both generators see the same clock value, so equal sequences show that the seed alone decides
  // the numbers.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(first.next(), second.next());
  // Two reads for two hundred draws: each generator reads the clock at its first draw and not
  // again.
  EXPECT_EQ(g_clockReads, 2);
  // One Galois step from 0x1234: shifted right, no tap (bit 0 was 0).
  RandomGenerator third(testClock);
  third.next();
  EXPECT_EQ(third.state(), 0x1234u >> 1);
  // The state is now 0x91A, which is even, so the second step only shifts it to 0x48D. That value
  // is odd, so the third step shifts and also applies the tap mask.
  third.next();
  third.next();  // 0x48D, then 0x246 ^ 0x48000000
  EXPECT_EQ(third.state(), (0x48Du >> 1) ^ 0x48000000u);
}

// A limit of zero or less returns 0 without drawing, so such a call neither seeds the generator
// nor shifts the sequence that later callers get.
TEST(MathLibraryTest, RandomBelow) {
  g_clockValue = 99;
  g_clockReads = 0;
  RandomGenerator generator(testClock);
  EXPECT_EQ(randomBelow(0, &generator), 0);
  EXPECT_EQ(randomBelow(-5, &generator), 0);
  EXPECT_EQ(g_clockReads, 0);  // no state was consumed
  EXPECT_EQ(generator.state(), 0u);
  for (int i = 0; i < 1000; ++i) {
    const int32_t value = randomBelow(7, &generator);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 7);
  }
  // Two fresh generators with the same seed: one draws directly, the other through randomBelow.
  // Equal results show that the limit is applied as a plain remainder of a single draw.
  RandomGenerator reference(testClock);
  RandomGenerator other(testClock);
  EXPECT_EQ(static_cast<uint32_t>(randomBelow(INT32_MAX, &other)), reference.next() % INT32_MAX);
}

// ---- The x87 double functions ----

// The trigonometric functions run on the x87 unit, not the C library: its
// reduction uses the processor's own pi, and it leaves arguments of 2^63 and
// more unreduced.
TEST(MathLibraryTest, TrigonometryIsTheProcessors) {
  // Near pi the sine is almost exactly pi minus the argument, so the result exposes the error of
  // the pi used for the reduction at full size.
  EXPECT_EQ(mathSin(kPi), 1.2246063538223773e-16);  // the C library gives 1.2246467991473532e-16
  EXPECT_EQ(mathSin(1e22), 1e22);                    // the C library gives -0.8522008497671888
  EXPECT_EQ(mathCos(1e22), 1e22);
  EXPECT_EQ(mathTan(1e22), 1e22);
  // 2^63 itself is already outside the reduced range, so the argument comes back as the result,
  // sign included.
  EXPECT_EQ(mathSin(-0x1p63), -0x1p63);
  EXPECT_NE(mathSin(0x1p62), 0x1p62);  // still reduced just below the limit
  EXPECT_TRUE(sameDouble(mathSin(-0.0), -0.0));
  EXPECT_TRUE(std::isnan(mathSin(kInf)));
  EXPECT_TRUE(std::isnan(mathCos(-kInf)));
  EXPECT_TRUE(std::isnan(mathTan(kInf)));
  EXPECT_TRUE(std::isnan(mathTan(kNaN)));
  EXPECT_EQ(mathCos(0), 1);
  // The tolerance admits 1 and the double just below it, but not the one just above, which is
  // 2.2e-16 away.
  EXPECT_NEAR(mathTan(kPi / 4), 1, 2e-16);
  EXPECT_EQ(mathAtan(kInf), kPi / 2);
  EXPECT_EQ(mathAtan2(0, -1), kPi);
  EXPECT_TRUE(sameDouble(mathAtan2(-0.0, 1), -0.0));
  EXPECT_EQ(mathAtan2(-1, -kInf), -kPi);
  EXPECT_EQ(mathAsin(1), kPi / 2);
  EXPECT_EQ(mathAcos(-1), kPi);
  EXPECT_EQ(mathAcos(1), 0);
  EXPECT_TRUE(std::isnan(mathAsin(1.5)));
}

TEST(MathLibraryTest, ExponentialAndLogarithm) {
  EXPECT_EQ(mathExp(-kInf), 0);
  EXPECT_EQ(mathExp(kInf), kInf);
  EXPECT_TRUE(std::isnan(mathExp(kNaN)));
  EXPECT_EQ(mathExp(0), 1);
  EXPECT_EQ(mathExp(1), 2.718281828459045);
  // The exponential passes the largest double shortly before 710. At the other end e^-745 is a
  // little over half the smallest subnormal and rounds up to it, while e^-746 is under half and
  // rounds to 0.
  EXPECT_EQ(mathExp(710), kInf);
  EXPECT_EQ(mathExp(-746), 0);
  EXPECT_GT(mathExp(-745), 0);  // the smallest subnormal
  EXPECT_EQ(mathLog(1), 0);
  EXPECT_EQ(mathLog(0), -kInf);
  EXPECT_EQ(mathLog(kInf), kInf);
  EXPECT_TRUE(std::isnan(mathLog(-1)));
  EXPECT_EQ(mathLog(2.718281828459045), 1);
}

// The mantissa lies in [0.5, 1) with the sign of x, and x equals mantissa times 2^exponent: -3 is
// -0.75 times 2^2. Subnormals are normalised as well, so 5e-324, which is 2^-1074, gives 0.5 and
// -1073. Zeros, infinities and NaN come back as they are with exponent 0.
TEST(MathLibraryTest, Frexp) {
  struct Case {
    double x;
    double mantissa;
    int32_t exponent;
  } cases[] = {
      {1, 0.5, 1},        {-3, -0.75, 2},       {0.5, 0.5, 0},      {5e-324, 0.5, -1073},
      {0x1p-1060, 0.5, -1059}, {1.7976931348623157e308, 0.99999999999999989, 1024},
      {0.0, 0.0, 0},      {-0.0, -0.0, 0},      {kInf, kInf, 0},    {-kInf, -kInf, 0},
  };
  for (const Case& c : cases) {
    // 99 is no expected exponent, so a call that leaves the output unwritten fails even where the
    // answer is 0.
    int32_t exponent = 99;
    EXPECT_TRUE(sameDouble(mathFrexp(c.x, &exponent), c.mantissa)) << c.x;
    EXPECT_EQ(exponent, c.exponent) << c.x;
  }
  int32_t exponent = 99;
  EXPECT_TRUE(std::isnan(mathFrexp(kNaN, &exponent)));
  EXPECT_EQ(exponent, 0);
}

TEST(MathLibraryTest, FloorCeilAbsSqrt) {
  EXPECT_TRUE(sameDouble(mathFloor(-0.5), -1));
  EXPECT_TRUE(sameDouble(mathCeil(-0.5), -0.0));
  EXPECT_TRUE(sameDouble(mathFloor(-0.0), -0.0));
  // The largest double that still has a fraction, as spacing is 1 from 2^52 on. Rounding up must
  // land exactly on 2^52.
  EXPECT_EQ(mathCeil(4503599627370495.5), 4503599627370496.0);
  EXPECT_EQ(mathAbs(-kInf), kInf);
  EXPECT_TRUE(sameDouble(mathSqrt(-0.0), -0.0));
  EXPECT_TRUE(std::isnan(mathSqrt(-1)));
  EXPECT_EQ(mathFmod(-7, 3), -1);
}

TEST(MathLibraryTest, IntegerPowers) {
  EXPECT_EQ(powInteger(2, 10), 1024);
  EXPECT_EQ(powInteger(2, -2), 0.25);
  EXPECT_EQ(powInteger(kNaN, 0), 1);
  // INT32_MIN has no positive counterpart in int32_t, so its magnitude of 2^31 has to be handled
  // without a signed negation.
  EXPECT_EQ(powInteger(1, INT32_MIN), 1);
  EXPECT_EQ(powInteger(2, INT32_MIN), 0);
  EXPECT_EQ(powInteger(-2, INT32_MAX), -kInf);
  EXPECT_EQ(powInteger(-0.0, -1), -kInf);
  // Repeated squaring in extended precision keeps 1.1^100 within an ulp.
  EXPECT_NEAR(powInteger(1.1, 100), 13780.61233982238, 13780.6 * 2.3e-16);
  EXPECT_EQ(powByLogarithm(2, 0.5), std::sqrt(2.0));
  EXPECT_EQ(powByLogarithm(kInf, 0.5), kInf);
  EXPECT_EQ(powByLogarithm(kInf, -0.5), 0);
}

// The power function's special cases; where JavaScript's ** differs, its
// result is given beside ours.
TEST(MathLibraryTest, PowerSpecialCases) {
  // Exponents near 2^40 are integers too large for int32_t, so these rows check that parity is
  // still found there: -2 to an odd exponent gives negative infinity, to an even one positive
  // infinity. The exponent 1.0 / 3 is not integral, so -8 gives NaN and not -2.
  struct Case {
    double a;
    double b;
    double expected;
    double javaScript;  // the same unless noted
  } cases[] = {
      {0.5, kInf, 0, 0},
      {2, kInf, kInf, kInf},
      {1, kInf, kNaN, kNaN},
      {-1, -kInf, kNaN, kNaN},
      {-8, 1.0 / 3, kNaN, kNaN},
      {-2, 3, -8, -8},
      {0, -1, kInf, kInf},
      {-0.0, -1, -kInf, -kInf},
      {kNaN, 0, 1, 1},
      {kNaN, -0.0, 1, 1},
      {5, kNaN, kNaN, kNaN},
      {0.5, -kInf, kInf, kInf},
      {-0.5, kInf, 0, 0},
      {0, 0.5, 0, 0},
      {0, -0.5, kInf, kInf},
      {-2, 0x1p40 + 1, -kInf, -kInf},
      {-2, 0x1p40, kInf, kInf},
      {-1, 0x1p40 + 1, -1, -1},
      {kInf, 0.5, kInf, kInf},
      {kInf, -0.5, 0, 0},
      // Differences from JavaScript:
      {-kInf, 0.5, kNaN, kInf},       // a negative base needs an integral exponent
      {-kInf, -0.5, kNaN, 0},
      {kNaN, kInf, kInf, kNaN},       // the infinite exponent is tested before the base
      {kNaN, -kInf, 0, kNaN},
      {-0.0, 0x1p40 + 1, 0, -0.0},    // a zero base beyond 32-bit exponents loses its sign
  };
  // Both power functions must agree with the same table, so a change to one has to be carried over
  // to the other.
  for (const Case& c : cases) {
    EXPECT_TRUE(sameDouble(mathPow(c.a, c.b), c.expected)) << c.a << " ** " << c.b << " gave " << mathPow(c.a, c.b);
    EXPECT_TRUE(sameDouble(mathPowVariant(c.a, c.b), c.expected)) << c.a << " ** " << c.b;
  }
}

TEST(MathLibraryTest, SmallCallbacks) {
  EXPECT_EQ(returnFirstArgument(3, 4), 3);
  EXPECT_EQ(returnThirdArgument(3, 4, 5), 5);
  // The upper 16 bits come from the first argument and the lower 16 from the second.
  EXPECT_EQ(mergeLowWord(0x12345678u, 0xABCDEF01u), 0x1234EF01u);
}

}  // namespace
