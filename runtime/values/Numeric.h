// Numeric helpers: wrapping 32-bit arithmetic, defined double-to-integer
// conversions and 16.16 fixed-point products and quotients.
//
// A plain C++ conversion of an out-of-range double to an integer is
// undefined behaviour; every such conversion in the engine goes through the
// functions below, which give the processor's results instead.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// The value the processor's conversions give for NaN and out-of-range input.
inline constexpr int32_t kIndefiniteInt32 = INT32_MIN;

inline constexpr int32_t wrappingAdd32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

inline constexpr int32_t wrappingSub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

inline constexpr int32_t wrappingMul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline constexpr int32_t wrappingNeg32(int32_t a) {
  return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
}

// Shifts left as the processor does, without the undefined behaviour of
// shifting a negative number or out of range.
inline constexpr int32_t shiftLeft32(int32_t a, unsigned shift) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << (shift & 31));
}

// Number of significant bits of v (0 for 0): the width of the smallest
// unsigned bit field that holds it.
inline constexpr int32_t significantBits(uint32_t v) { return static_cast<int32_t>(std::bit_width(v)); }

// Truncation toward zero; NaN and values outside the int32 range give
// 0x80000000, as the truncating conversion instruction does.
// Written as the instruction itself: compilers fold the intrinsic for
// constants as a C++ conversion, which saturates instead.
inline int32_t truncToInt32(double x) {
  int32_t result;
  asm("cvttsd2si %1, %0" : "=r"(result) : "x"(x));
  return result;
}

// Rounding in the current rounding mode (ties to even by default); NaN and
// values outside the int32 range give 0x80000000.
inline int32_t roundToInt(double x) {
  int32_t result;
  asm("cvtsd2si %1, %0" : "=r"(result) : "x"(x));
  return result;
}

// The modulo conversion of script numbers: NaN and the infinities give 0;
// otherwise the value is truncated toward zero and reduced modulo 2^32, and
// values from 2^31 up come out negative.
inline int32_t toInt32(double x) {
  if (!std::isfinite(x)) return 0;
  if (x >= -2147483648.0 && x < 2147483648.0) return truncToInt32(x);
  double truncated = std::trunc(x);
  double reduced = std::fmod(truncated, 4294967296.0);  // exact
  if (reduced < 0) reduced += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(reduced));
}

inline uint32_t toUint32(double x) { return static_cast<uint32_t>(toInt32(x)); }

// 16.16 product: the 64-bit product shifted right by 16, plus its bit 15
// (halves round up). The result wraps to 32 bits.
inline constexpr int32_t fixMul(int32_t a, int32_t b) {
  int64_t product = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  return static_cast<int32_t>(static_cast<uint64_t>((product >> 16) + ((product >> 15) & 1)));
}

// (a << shift) / b with rounding to nearest and saturation. A zero divisor
// gives 0x80000000 for a negative dividend and 0x7FFFFFFF otherwise; a
// quotient with bits at or above bit (31 - shift) saturates by the sign of
// a * b. The most negative value counts as 0x7FFFFFFF in magnitude.
inline constexpr int32_t fixedDivShift(int32_t a, int32_t b, unsigned shift) {
  if (b == 0) return a < 0 ? INT32_MIN : INT32_MAX;
  const bool negative = (a < 0) != (b < 0);
  const int32_t saturated = negative ? INT32_MIN : INT32_MAX;
  const uint32_t magnitudeA = a == INT32_MIN ? 0x7FFFFFFFu : static_cast<uint32_t>(a < 0 ? -a : a);
  const uint32_t magnitudeB = b == INT32_MIN ? 0x7FFFFFFFu : static_cast<uint32_t>(b < 0 ? -b : b);
  if (((magnitudeA / magnitudeB) >> (31 - shift)) != 0) return saturated;
  const uint64_t dividend = static_cast<uint64_t>(magnitudeA) << shift;
  uint64_t quotient = dividend / magnitudeB;
  const uint64_t remainder = dividend % magnitudeB;
  if (remainder * 2 >= magnitudeB) ++quotient;
  if (quotient > 0x7FFFFFFFu) return saturated;
  const int32_t result = static_cast<int32_t>(quotient);
  return negative ? -result : result;
}

// 16.16 quotient.
inline constexpr int32_t fixedDiv(int32_t a, int32_t b) { return fixedDivShift(a, b, 16); }

static_assert(fixMul(0x10000, 0x10000) == 0x10000);
static_assert(fixMul(3, 0x8000) == 2);  // 1.5 rounds up
static_assert(fixedDiv(1 << 16, 3 << 16) == 21845);
static_assert(fixedDiv(2 << 16, 3 << 16) == 43691);
static_assert(fixedDiv(1, 0) == INT32_MAX && fixedDiv(-1, 0) == INT32_MIN);
static_assert(fixedDiv(0x40000000, 0x8000) == INT32_MAX);  // quotient 32768 saturates
