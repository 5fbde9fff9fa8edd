// The math library: special doubles, random numbers and the x87 double
// functions.
#include "runtime/values/MathLibrary.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "runtime/values/Numeric.h"

namespace {

// ---- x87 instructions ----
// Each wrapper runs one instruction on the register stack; operands and
// results are extended precision.

long double x87Sine(long double x) {
  // Arguments of magnitude 2^63 or more are left in the register unchanged.
  asm("fsin" : "+t"(x));
  return x;
}

long double x87Cosine(long double x) {
  asm("fcos" : "+t"(x));
  return x;
}

// The limit above which the x87 reduction instructions leave their operand
// alone.
constexpr long double kX87ReductionLimit = 0x1p63L;

long double x87Tangent(long double x) {
  // fptan pushes a 1.0 after the result, except for arguments out of its
  // range, where it only leaves the operand unchanged; those are answered here
  // so that the register stack is always balanced.
  if (std::isinf(x)) return x - x;  // the invalid operation's NaN
  if (!(std::fabs(x) < kX87ReductionLimit)) return x;
  long double one;
  long double result;
  asm("fptan" : "=t"(one), "=u"(result) : "0"(x));
  (void)one;
  return result;
}

// atan(y / x) with the quadrant of (x, y).
long double x87Arctangent2(long double y, long double x) {
  long double result;
  asm("fpatan" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
  return result;
}

// y * log2(x).
long double x87YLog2X(long double y, long double x) {
  long double result;
  asm("fyl2x" : "=t"(result) : "0"(x), "u"(y) : "st(1)");
  return result;
}

long double x87RoundToIntegral(long double x) {
  asm("frndint" : "+t"(x));
  return x;
}

// 2^x - 1 for x in [-1, 1].
long double x87TwoToXMinusOne(long double x) {
  asm("f2xm1" : "+t"(x));
  return x;
}

// x * 2^trunc(n).
long double x87Scale(long double x, long double n) {
  long double result;
  asm("fscale" : "=t"(result) : "0"(x), "u"(n));
  return result;
}

long double x87SquareRoot(long double x) {
  asm("fsqrt" : "+t"(x));
  return x;
}

// 2^t as an integral power (fscale) times a fractional one (f2xm1 + 1). The
// infinities are answered first: their fractional part would be NaN.
long double twoToThe(long double t) {
  if (std::isinf(t)) return t < 0 ? 0.0L : t;
  const long double integral = x87RoundToIntegral(t);
  const long double fraction = t - integral;
  return x87Scale(x87TwoToXMinusOne(fraction) + 1.0L, integral);
}

uint64_t bitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

double doubleFromBits(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

constexpr uint64_t kExponentMask = 0x7FF0000000000000ull;
constexpr uint64_t kMantissaMask = 0x000FFFFFFFFFFFFFull;

// Whether b is integral and inside the int32 range, testing by truncation
// (mathPow) or by rounding to nearest (mathPowVariant).
enum class IntegralTest : uint8_t { kTruncate, kRound };

double powWithSpecialCases(double a, double b, IntegralTest test) {
  if (isNotANumber(b)) return notANumber();
  if (b == 0) return 1.0;
  if (std::isfinite(b)) {
    const int32_t n = test == IntegralTest::kTruncate ? truncToInt32(b) : roundToInt(b);
    if (static_cast<double>(n) == b) return powInteger(a, n);
  }
  int sign = infinitySign(b);
  if (std::fabs(a) < 1) sign = -sign;
  if (std::fabs(a) == 1 && sign != 0) return notANumber();
  if (sign == 1) return makeInfinity();
  if (sign == -1) return 0.0;
  if (a < 0) {
    if (mathFloor(b) != b) return notANumber();
    // An integral exponent beyond 32 bits.
    const double magnitude = powByLogarithm(-a, b);
    return mathFmod(b, 2.0) != 0 ? -magnitude : magnitude;
  }
  if (a > 0 || isNotANumber(a)) return powByLogarithm(a, b);
  return b > 0 ? 0.0 : makeInfinity();
}

}  // namespace

// ---- Special doubles ----

double notANumber() { return doubleFromBits(0x7FF8000000000000ull); }

double makeInfinity() { return doubleFromBits(kExponentMask); }

int infinitySign(double x) {
  const uint64_t bits = bitsOf(x);
  if ((bits & kExponentMask) != kExponentMask || (bits & kMantissaMask) != 0) return 0;
  return (bits >> 63) != 0 ? -1 : 1;
}

bool isNotANumber(double x) {
  const uint64_t bits = bitsOf(x);
  return (bits & kExponentMask) == kExponentMask && (bits & kMantissaMask) != 0;
}

bool numbersEqual(double a, double b) {
  if (infinitySign(a) != infinitySign(b)) return false;
  if (isNotANumber(a) || isNotANumber(b)) return false;
  return a == b;
}

double scriptModulo(double a, double b) {
  if (b == 0) return notANumber();
  return mathFmod(a, b);
}

double truncateToInteger(double x) { return x < 0 ? -std::floor(-x) : std::floor(x); }

double roundHalfUp(double x) { return std::floor(x + 0.5); }

int32_t roundHalfAwayFromZero(long double x) {
  if (std::isnan(x)) return 0;
  const long double rounded = x < 0 ? -std::floor(-x + 0.5L) : std::floor(x + 0.5L);
  if (rounded >= 2147483647.0L) return INT32_MAX;
  if (rounded <= -2147483648.0L) return INT32_MIN;
  return static_cast<int32_t>(rounded);
}

uint32_t nextPowerOfTwo(uint32_t n) {
  if (n > 0x80000000u) return 0;
  uint32_t power = 2;
  while (power < n) power <<= 1;
  return power;
}

long double log10Of2() {
  long double value;
  asm("fldlg2" : "=t"(value));
  return value;
}

long double lnOf2() {
  long double value;
  asm("fldln2" : "=t"(value));
  return value;
}

long double log2OfE() {
  long double value;
  asm("fldl2e" : "=t"(value));
  return value;
}

// ---- Random numbers ----

int32_t integerNoise(int32_t x) {
  x = wrappingSub32(x ^ shiftLeft32(x, 13), x >> 21);
  const int32_t cubic = wrappingAdd32(wrappingMul32(wrappingMul32(x, x), 15731), 789221);
  x = wrappingAdd32(x, wrappingSub32(wrappingMul32(x, cubic), 771171059) & 0x7FFFFFFF);
  return wrappingSub32(x ^ shiftLeft32(x, 13), x >> 21);
}

uint32_t RandomGenerator::systemMilliseconds() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

uint32_t RandomGenerator::next() {
  if (m_state == 0) {
    m_state = m_clock() & 0x7FFFFFFFu;
    m_tapMask = 0x48000000u;
    m_maximum = 0x7FFFFFFFu;
  }
  const bool shiftedOut = (m_state & 1) != 0;
  m_state >>= 1;
  if (shiftedOut) m_state ^= m_tapMask;
  const int32_t hashed = integerNoise(static_cast<int32_t>(m_state * 71u));
  return static_cast<uint32_t>(hashed) & 0x7FFFFFFFu;
}

int32_t randomBelow(int32_t n, RandomGenerator* generator) {
  if (n <= 0) return 0;
  return static_cast<int32_t>(generator->next() % static_cast<uint32_t>(n));
}

// ---- Double functions ----

double mathSin(double x) { return static_cast<double>(x87Sine(x)); }

double mathCos(double x) { return static_cast<double>(x87Cosine(x)); }

double mathTan(double x) { return static_cast<double>(x87Tangent(x)); }

double mathAtan(double y) { return static_cast<double>(x87Arctangent2(y, 1.0L)); }

double mathAtan2(double y, double x) { return static_cast<double>(x87Arctangent2(y, x)); }

double mathAsin(double x) {
  const long double wide = x;
  return static_cast<double>(x87Arctangent2(wide, x87SquareRoot(1.0L - wide * wide)));
}

double mathAcos(double x) {
  const long double wide = x;
  return static_cast<double>(x87Arctangent2(x87SquareRoot(1.0L - wide * wide), wide));
}

double mathExp(double x) {
  if (infinitySign(x) == -1) return 0.0;
  if (infinitySign(x) == 1) return x;
  return static_cast<double>(twoToThe(static_cast<long double>(x) * log2OfE()));
}

double mathLog(double x) { return static_cast<double>(x87YLog2X(lnOf2(), x)); }

double mathSqrt(double x) { return std::sqrt(x); }

double mathAbs(double x) { return std::fabs(x); }

double mathFmod(double a, double b) { return std::fmod(a, b); }

// The C library's floor and ceiling give the same results as rounding under a
// temporary rounding mode, without touching the control word.
double mathFloor(double x) { return std::floor(x); }

double mathCeil(double x) { return std::ceil(x); }

double mathFrexp(double x, int32_t* exponent) {
  *exponent = 0;
  uint64_t bits = bitsOf(x);
  if ((bits & ~(uint64_t{1} << 63)) == 0 || (bits & kExponentMask) == kExponentMask) return x;
  int32_t adjust = 0;
  if ((bits & kExponentMask) == 0) {
    // A subnormal is brought into the normal range first.
    bits = bitsOf(x * 0x1p54);
    adjust = 54;
  }
  const int32_t biased = static_cast<int32_t>((bits & kExponentMask) >> 52);
  *exponent = biased - 1022 - adjust;
  return doubleFromBits((bits & ~kExponentMask) | (uint64_t{1022} << 52));
}

double powInteger(double x, int32_t n) {
  const bool divide = n < 0;
  uint32_t bits = divide ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  long double result = 1.0L;
  long double square = x;
  while (bits != 0) {
    if ((bits & 1) != 0) result = divide ? result / square : result * square;
    bits >>= 1;
    if (bits != 0) square *= square;
  }
  return static_cast<double>(result);
}

double powByLogarithm(double x, double y) { return static_cast<double>(twoToThe(x87YLog2X(y, x))); }

double mathPow(double a, double b) { return powWithSpecialCases(a, b, IntegralTest::kTruncate); }

double mathPowVariant(double a, double b) { return powWithSpecialCases(a, b, IntegralTest::kRound); }

// ---- Small shared callbacks ----

int32_t returnFirstArgument(int32_t a, int32_t b) { return a; }

int32_t returnThirdArgument(int32_t a, int32_t b, int32_t c) { return c; }

uint32_t mergeLowWord(uint32_t a, uint32_t b) { return (a & 0xFFFF0000u) | (b & 0xFFFFu); }
