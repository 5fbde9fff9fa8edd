// Integer point operations.
#include "base/IntPoint.h"

#include <cmath>

#include "runtime/values/FixedTrig.h"
#include "runtime/values/Numeric.h"

namespace {

// sqrt(1 + (j / 64)^2) scaled by 2^20 for j = 0..65, rounded to nearest.
// Entry 65 lets the interpolation below read one past the ratio 1.0.
constexpr int32_t kLengthTable[66] = {
    1048576, 1048704, 1049088, 1049727, 1050622, 1051771,
    1053174, 1054829, 1056736, 1058893, 1061299, 1063951,
    1066849, 1069989, 1073371, 1076991, 1080847, 1084938,
    1089259, 1093808, 1098584, 1103581, 1108799, 1114232,
    1119880, 1125737, 1131801, 1138069, 1144537, 1151202,
    1158060, 1165109, 1172344, 1179762, 1187360, 1195134,
    1203081, 1211198, 1219480, 1227926, 1236531, 1245292,
    1254206, 1263269, 1272479, 1281832, 1291325, 1300956,
    1310720, 1320615, 1330639, 1340788, 1351059, 1361450,
    1371958, 1382581, 1393314, 1404158, 1415107, 1426161,
    1437317, 1448572, 1459924, 1471371, 1482910, 1494541,
};

// |v| with the most negative value counted as the largest positive one.
int32_t magnitude(int32_t v) {
  // Negating INT32_MIN overflows a signed 32-bit integer, so this value leaves before the
  // negation.
  if (v == INT32_MIN) return INT32_MAX;
  return v < 0 ? -v : v;
}

constexpr int kTrigBits = 16;

}  // namespace

IntPoint IntPoint::midpoint(IntPoint p, IntPoint q) {
  // The arithmetic shift rounds toward negative infinity: coordinates -3 and 0 give -2, while 3
  // and 0 give 1.
  return {wrappingAdd32(p.x, q.x) >> 1, wrappingAdd32(p.y, q.y) >> 1};
}

IntPoint IntPoint::scale(IntPoint p, int32_t factor) {
  return {fixMul(p.x, factor), fixMul(p.y, factor)};
}

// The destination comes before the start in the argument list. With from.x = 100, to.x = 300 and t
// = 32768 (one half), the product is 100 and the result 200.
IntPoint IntPoint::lerp(IntPoint to, IntPoint from, int32_t t) {
  return {wrappingAdd32(from.x, fixMul(wrappingSub32(to.x, from.x), t)),
          wrappingAdd32(from.y, fixMul(wrappingSub32(to.y, from.y), t))};
}

int32_t IntPoint::octagonalLength(IntPoint p) {
  const int32_t ax = magnitude(p.x);
  const int32_t ay = magnitude(p.y);
  const int32_t shorter = ax < ay ? ax : ay;
  // For (300, 400) this gives 700 - 150 = 550 against a Euclidean 500. While the sum fits in 32
  // bits, the estimate does not fall below the Euclidean length.
  return wrappingSub32(wrappingAdd32(ax, ay), shorter >> 1);
}

int32_t IntPoint::octagonalDistance(IntPoint p, IntPoint q) {
  return octagonalLength({wrappingSub32(p.x, q.x), wrappingSub32(p.y, q.y)});
}

int32_t IntPoint::length(IntPoint p) {
  const int32_t ax = magnitude(p.x);
  const int32_t ay = magnitude(p.y);
  const int32_t longer = ax > ay ? ax : ay;
  // The zero vector leaves here because longer is the divisor below.
  if (longer == 0) return 0;
  const int32_t shorter = ax > ay ? ay : ax;
  const int32_t ratio = fixedDiv(shorter, longer);  // 0..65536
  // The high bits of the ratio choose a table entry and the low 10 bits weight it against the next
  // one. For (3000, 4000) the ratio is 49152, so the index is 48 and the fraction 0; the entry
  // 1310720 becomes the factor 81920 (1.25), and 4000 * 1.25 = 5000.
  const int32_t index = ratio >> 10;
  const int64_t fraction = ratio & 1023;
  const int64_t blended = (1024 - fraction) * kLengthTable[index] + fraction * kLengthTable[index + 1];
  // Of the 14 bits, 10 undo the blend weights and 4 take the table's 2^20 scale down to 16.16.
  const int32_t factor = static_cast<int32_t>(blended >> 14);
  // A vector longer than the largest 32-bit value has that length; the
  // product would wrap to a negative one.
  const int64_t product = static_cast<int64_t>(longer) * factor;
  // Adding the highest bit shifted out rounds to nearest.
  const int64_t rounded = (product >> 16) + ((product >> 15) & 1);
  return rounded > INT32_MAX ? INT32_MAX : static_cast<int32_t>(rounded);
}

int32_t IntPoint::distance(IntPoint p, IntPoint q) {
  return length({wrappingSub32(p.x, q.x), wrappingSub32(p.y, q.y)});
}

int32_t IntPoint::angle(IntPoint p) { return fixedAtan2(p.y, p.x, kTrigBits, kTrigBits); }

int32_t IntPoint::angle(IntPoint p, IntPoint origin) {
  return fixedAtan2(wrappingSub32(p.y, origin.y), wrappingSub32(p.x, origin.x), kTrigBits, kTrigBits);
}

IntPoint IntPoint::fromPolar(int32_t radius, int32_t angle, const IntPoint* origin) {
  IntPoint result{fixMul(radius, fixedCos(angle, kTrigBits, kTrigBits)),
                  fixMul(radius, fixedSin(angle, kTrigBits, kTrigBits))};
  if (origin != nullptr) {
    result.x = wrappingAdd32(result.x, origin->x);
    result.y = wrappingAdd32(result.y, origin->y);
  }
  return result;
}

void IntPoint::setLength(IntPoint* p, int32_t length) {
  const double x = p->x;
  const double y = p->y;
  const double current = std::sqrt(x * x + y * y);
  if (std::isfinite(current)) {
    // A zero vector has no direction to keep, and the division below needs a nonzero length.
    if (current <= 0) return;
    // Resizing (300, 400) to 1000 gives the factor 1000 / 500 = 2 and the point (600, 800).
    const float factor = static_cast<float>(length / current);
    p->x = roundToInt(static_cast<float>(p->x) * factor);
    p->y = roundToInt(static_cast<float>(p->y) * factor);
    return;
  }
  // The fixed-point path serves when the double length is not usable.
  const int32_t fixedLength = IntPoint::length(*p);
  if (fixedLength <= 0) return;
  const int32_t factor = fixedDiv(length, fixedLength);
  p->x = fixMul(factor, p->x);
  p->y = fixMul(factor, p->y);
}

float FloatPoint::length(FloatPoint p) { return std::sqrt(p.x * p.x + p.y * p.y); }
