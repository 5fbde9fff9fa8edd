// The math library: special-double tests, the pseudo-random generator and
// its noise hash, and the double functions behind the script math class,
// which run on the x87 unit in extended precision.
//
// The double functions use the x87 instructions themselves (fsin, fcos,
// fptan, fpatan, fyl2x, f2xm1, fscale) rather than the C library, so their
// results are the processor's: sine, cosine and tangent leave arguments of
// magnitude 2^63 or more unreduced (sin(1e22) is 1e22), and sin(pi) is the
// x87's 1.2246063538223773e-16. They run under the x87 control word that the
// caller installed (round to nearest, exceptions masked).
#pragma once

#include <cstdint>

// ---- Special doubles ----

// The quiet NaN, bits 0x7FF8000000000000.
double notANumber();
double makeInfinity();
// +1 for +infinity, -1 for -infinity, 0 for every other value.
int infinitySign(double x);
// Exponent bits all ones and a mantissa other than zero.
bool isNotANumber(double x);
// False unless both have the same infinitySign, false when either is NaN,
// otherwise a == b.
bool numbersEqual(double a, double b);
// The remainder with the sign of the dividend; NaN for a zero divisor.
double scriptModulo(double a, double b);
// Rounds toward zero: -floor(-x) for negative x, floor(x) otherwise.
double truncateToInteger(double x);
// floor(x + 0.5).
double roundHalfUp(double x);
// The nearest integer, halves away from zero; 0 for NaN, saturated to the
// int32 range.
int32_t roundHalfAwayFromZero(long double x);
// The smallest power of two >= n, at least 2; 0 when n is above 2^31 (no
// 32-bit power of two is large enough).
uint32_t nextPowerOfTwo(uint32_t n);

// ---- x87 constants, as the processor loads them ----

long double log10Of2();  // fldlg2
long double lnOf2();     // fldln2
long double log2OfE();   // fldl2e

// ---- Random numbers ----

// A 31-bit hash of a 32-bit integer in wrapping signed arithmetic.
int32_t integerNoise(int32_t x);

// A Galois linear-feedback generator whose state is hashed for output. The
// state is seeded from the millisecond clock on first use.
class RandomGenerator {
 public:
  // The millisecond clock the seed is read from.
  using MillisecondClock = uint32_t (*)();

  explicit RandomGenerator(MillisecondClock clock = systemMilliseconds) : m_clock(clock) {}

  // A number from 0 to 0x7FFFFFFF.
  uint32_t next();

  uint32_t state() const { return m_state; }

  // The system time in milliseconds.
  static uint32_t systemMilliseconds();

 private:
  uint32_t m_state = 0;    // 0 until seeded
  uint32_t m_tapMask = 0;  // 0x48000000 once seeded
  uint32_t m_maximum = 0;  // 0x7FFFFFFF once seeded; kept, the steps do not read it
  MillisecondClock m_clock;
};

// 0 for n <= 0 (no state is consumed), else generator->next() modulo n.
int32_t randomBelow(int32_t n, RandomGenerator* generator);

// ---- Double functions ----

double mathSin(double x);
double mathCos(double x);
double mathTan(double x);
// Arc tangent of y / 1, and of y / x with the quadrant.
double mathAtan(double y);
double mathAtan2(double y, double x);
// atan2(x, sqrt(1 - x^2)) and atan2(sqrt(1 - x^2), x).
double mathAsin(double x);
double mathAcos(double x);
// -infinity gives 0 and +infinity +infinity; otherwise 2^(x * log2 e) as an
// integral and a fractional power of two.
double mathExp(double x);
// log2(x) * ln 2.
double mathLog(double x);
double mathSqrt(double x);
double mathAbs(double x);
// The remainder with the sign of the dividend.
double mathFmod(double a, double b);
double mathFloor(double x);
double mathCeil(double x);
// A mantissa in [0.5, 1) and its binary exponent; zero, the infinities and
// NaN come back unchanged with exponent 0.
double mathFrexp(double x, int32_t* exponent);
// x^n by repeated squaring over the bits of n; a negative n divides by the
// squares instead of multiplying.
double powInteger(double x, int32_t n);
// 2^(y * log2 x), for x > 0.
double powByLogarithm(double x, double y);
// The script power function with its special cases for NaN, infinite and
// non-integral exponents and negative or zero bases.
double mathPow(double a, double b);
// mathPow, testing the exponent's integrality by rounding to the nearest
// int32 instead of truncating.
double mathPowVariant(double a, double b);

// ---- Small shared callbacks ----

// No-op callbacks of the image and text code.
int32_t returnFirstArgument(int32_t a, int32_t b);
int32_t returnThirdArgument(int32_t a, int32_t b, int32_t c);
// The high half of a with the low half of b.
uint32_t mergeLowWord(uint32_t a, uint32_t b);
