// Fixed-point trigonometry in degrees: a quarter-degree sine table with a
// partial linear interpolation, and a ten-step polynomial arctangent.
#include "runtime/values/FixedTrig.h"

#include <cassert>

#include "runtime/values/Numeric.h"

// round(sin(i / 4 degrees) * 2^31) for i = 0..361; entry 360 is exactly 2^31.
const uint32_t kSineTable[kSineTableEntries] = {
    0x00000000, 0x008EFA17, 0x011DF37C, 0x01ACEB7C, 0x023BE165, 0x02CAD485,
    0x0359C428, 0x03E8AF9E, 0x04779632, 0x05067734, 0x059551F1, 0x062425B6,
    0x06B2F1D2, 0x0741B592, 0x07D07044, 0x085F2137, 0x08EDC7B7, 0x097C6313,
    0x0A0AF299, 0x0A997598, 0x0B27EB5C, 0x0BB65336, 0x0C44AC72, 0x0CD2F660,
    0x0D61304E, 0x0DEF598A, 0x0E7D7162, 0x0F0B7727, 0x0F996A26, 0x102749AF,
    0x10B5150F, 0x1142CB98, 0x11D06C97, 0x125DF75B, 0x12EB6B35, 0x1378C774,
    0x14060B68, 0x1493365F, 0x152047AB, 0x15AD3E9A, 0x163A1A7E, 0x16C6DAA6,
    0x17537E63, 0x17E00505, 0x186C6DDD, 0x18F8B83C, 0x1984E373, 0x1A10EED3,
    0x1A9CD9AC, 0x1B28A351, 0x1BB44B14, 0x1C3FD045, 0x1CCB3237, 0x1D56703C,
    0x1DE189A6, 0x1E6C7DC7, 0x1EF74BF3, 0x1F81F37C, 0x200C73B4, 0x2096CBF1,
    0x2120FB83, 0x21AB01C0, 0x2234DDFB, 0x22BE8F87, 0x234815BA, 0x23D16FE8,
    0x245A9D65, 0x24E39D85, 0x256C6F9F, 0x25F51307, 0x267D8713, 0x2705CB19,
    0x278DDE6E, 0x2815C06A, 0x289D7061, 0x2924EDAC, 0x29AC37A0, 0x2A334D96,
    0x2ABA2EE4, 0x2B40DAE2, 0x2BC750E9, 0x2C4D9050, 0x2CD39871, 0x2D5968A3,
    0x2DDF0040, 0x2E645EA1, 0x2EE9831F, 0x2F6E6D16, 0x2FF31BDE, 0x30778ED2,
    0x30FBC54D, 0x317FBEAB, 0x32037A45, 0x3286F779, 0x330A35A1, 0x338D341B,
    0x340FF242, 0x34926F74, 0x3514AB0E, 0x3596A46C, 0x36185AEE, 0x3699CDF2,
    0x371AFCD5, 0x379BE6F6, 0x381C8BB5, 0x389CEA72, 0x391D028B, 0x399CD362,
    0x3A1C5C57, 0x3A9B9CCA, 0x3B1A941C, 0x3B9941B1, 0x3C17A4E8, 0x3C95BD26,
    0x3D1389CB, 0x3D910A3C, 0x3E0E3DDC, 0x3E8B240E, 0x3F07BC37, 0x3F8405BC,
    0x40000000, 0x407BAA6A, 0x40F7045F, 0x41720D46, 0x41ECC484, 0x42672981,
    0x42E13BA4, 0x435AFA54, 0x43D464FB, 0x444D7AFF, 0x44C63BCB, 0x453EA6C7,
    0x45B6BB5E, 0x462E78F9, 0x46A5DF03, 0x471CECE7, 0x4793A210, 0x4809FDEB,
    0x487FFFE4, 0x48F5A767, 0x496AF3E2, 0x49DFE4C2, 0x4A547976, 0x4AC8B16B,
    0x4B3C8C12, 0x4BB008D9, 0x4C232730, 0x4C95E688, 0x4D084651, 0x4D7A45FE,
    0x4DEBE4FE, 0x4E5D22C6, 0x4ECDFEC7, 0x4F3E7875, 0x4FAE8F43, 0x501E42A5,
    0x508D9211, 0x50FC7CFB, 0x516B02D9, 0x51D92321, 0x5246DD49, 0x52B430C9,
    0x53211D18, 0x538DA1AE, 0x53F9BE05, 0x54657194, 0x54D0BBD6, 0x553B9C45,
    0x55A6125C, 0x56101D94, 0x5679BD6C, 0x56E2F15D, 0x574BB8E6, 0x57B41384,
    0x581C00B3, 0x58837FF4, 0x58EA90C4, 0x595132A2, 0x59B76510, 0x5A1D278D,
    0x5A82799A, 0x5AE75AB9, 0x5B4BCA6C, 0x5BAFC837, 0x5C13539B, 0x5C766C1C,
    0x5CD91140, 0x5D3B428C, 0x5D9CFF83, 0x5DFE47AD, 0x5E5F1A91, 0x5EBF77B5,
    0x5F1F5EA1, 0x5F7ECEDD, 0x5FDDC7F3, 0x603C496C, 0x609A52D3, 0x60F7E3B0,
    0x6154FB91, 0x61B19A00, 0x620DBE8B, 0x626968BE, 0x62C49827, 0x631F4C54,
    0x637984D4, 0x63D34137, 0x642C810C, 0x648543E4, 0x64DD8950, 0x653550E2,
    0x658C9A2D, 0x65E364C4, 0x6639B03B, 0x668F7C25, 0x66E4C818, 0x673993A9,
    0x678DDE6E, 0x67E1A7FF, 0x6834EFF3, 0x6887B5E2, 0x68D9F964, 0x692BBA14,
    0x697CF78A, 0x69CDB162, 0x6A1DE737, 0x6A6D98A4, 0x6ABCC547, 0x6B0B6CBD,
    0x6B598EA3, 0x6BA72A98, 0x6BF4403B, 0x6C40CF2C, 0x6C8CD70B, 0x6CD8577A,
    0x6D23501B, 0x6D6DC08F, 0x6DB7A87A, 0x6E010780, 0x6E49DD45, 0x6E92296E,
    0x6ED9EBA1, 0x6F212385, 0x6F67D0C1, 0x6FADF2FC, 0x6FF389DF, 0x70389514,
    0x707D1443, 0x70C10718, 0x71046D3E, 0x71474660, 0x7189922C, 0x71CB504E,
    0x720C8075, 0x724D224F, 0x728D358C, 0x72CCB9DB, 0x730BAEED, 0x734A1475,
    0x7387EA23, 0x73C52FAB, 0x7401E4C1, 0x743E0918, 0x74799C66, 0x74B49E5F,
    0x74EF0EBC, 0x7528ED32, 0x7562397A, 0x759AF34C, 0x75D31A61, 0x760AAE73,
    0x7641AF3D, 0x76781C7A, 0x76ADF5E6, 0x76E33B3F, 0x7717EC41, 0x774C08AB,
    0x777F903C, 0x77B282B3, 0x77E4DFD2, 0x7816A759, 0x7847D909, 0x787874A7,
    0x78A879F4, 0x78D7E8B6, 0x7906C0B0, 0x793501A9, 0x7962AB67, 0x798FBDB0,
    0x79BC384D, 0x79E81B06, 0x7A1365A5, 0x7A3E17F2, 0x7A6831BA, 0x7A91B2C7,
    0x7ABA9AE6, 0x7AE2E9E4, 0x7B0A9F8D, 0x7B31BBB2, 0x7B583E21, 0x7B7E26AA,
    0x7BA3751D, 0x7BC8294D, 0x7BEC430B, 0x7C0FC22A, 0x7C32A67E, 0x7C54EFDC,
    0x7C769E18, 0x7C97B109, 0x7CB82885, 0x7CD80464, 0x7CF7447F, 0x7D15E8AD,
    0x7D33F0CA, 0x7D515CAF, 0x7D6E2C37, 0x7D8A5F40, 0x7DA5F5A5, 0x7DC0EF44,
    0x7DDB4BFC, 0x7DF50BAB, 0x7E0E2E32, 0x7E26B371, 0x7E3E9B4A, 0x7E55E59E,
    0x7E6C9251, 0x7E82A146, 0x7E981262, 0x7EACE58A, 0x7EC11AA5, 0x7ED4B198,
    0x7EE7AA4C, 0x7EFA04A8, 0x7F0BC097, 0x7F1CDE01, 0x7F2D5CD1, 0x7F3D3CF4,
    0x7F4C7E54, 0x7F5B20DF, 0x7F692483, 0x7F76892F, 0x7F834ED0, 0x7F8F7559,
    0x7F9AFCB9, 0x7FA5E4E1, 0x7FB02DC6, 0x7FB9D759, 0x7FC2E18E, 0x7FCB4C5B,
    0x7FD317B4, 0x7FDA4391, 0x7FE0CFE7, 0x7FE6BCB0, 0x7FEC09E3, 0x7FF0B77A,
    0x7FF4C56F, 0x7FF833BD, 0x7FFB0260, 0x7FFD3154, 0x7FFEC096, 0x7FFFB026,
    0x80000000, 0x7FFFB026,
};

namespace {

// Quarter degrees are the table's step: an angle with b fraction bits has
// b - 2 bits below the table index.
constexpr int kQuarterDegreeBits = 2;

// The interpolated difference is scaled down by this many bits less the
// angle's fraction bits.
constexpr int32_t kInterpolationShiftBits = 32;

// The largest index whose successor is still in the table (90 degrees).
constexpr int32_t kLastInterpolatedIndex = 360;

// The arctangent polynomial works on ratios with 25 fraction bits and gives
// degrees with 25 fraction bits.
constexpr int kAtanFractionBits = 25;

// The leading coefficient of the polynomial, -0.8967 degrees in 2^-25 units.
constexpr int32_t kAtanLeadingCoefficient = static_cast<int32_t>(0xFE34E3A5u);

struct AtanPair {
  int32_t r;  // node, a ratio in 2^-25 units
  int32_t s;  // divided difference, degrees in 2^-25 units
};

// The polynomial in Newton form: atan(x) in degrees is interpolated at the
// nodes r, innermost pair first; the last two nodes are 1 and 0, so that
// 0 gives exactly 0 and 1 exactly 45 degrees. The inner nodes are Chebyshev
// points of [0.06, 0.94] (the contraction that minimises the largest error,
// about 0.44 units of 2^-16 degrees over [0, 1]); every partial sum stays
// well inside 32 bits.
constexpr AtanPair kAtanPairs[10] = {
    {31257481, -45375748}, {29052992, -695449},     {24979627, 105889988},
    {19657520, -183839944}, {13896912, 50072735},   {8574805, 304545138},
    {4501440, -359861968}, {2296951, -439681481},   {33554432, 1509949440},
    {0, 0},
};

// A whole number of degrees with c fraction bits, rounded from 20 bits.
int32_t degreesWithFractionBits(int32_t degrees, int32_t c) {
  assert(c >= 0 && c <= kMaxTrigFractionBits);
  const int32_t wide = degrees << kMaxTrigFractionBits;
  if (c >= kMaxTrigFractionBits) return wide;
  return (wide + (1 << (kMaxTrigFractionBits - 1 - c))) >> (kMaxTrigFractionBits - c);
}

// Reduces an angle into [0, 360 << b).
int32_t reduceToTurn(int32_t a, int32_t b) {
  const int32_t turn = 360 << b;
  if (a >= turn) a %= turn;
  if (a < 0) {
    a %= turn;
    if (a < 0) a += turn;
  }
  return a;
}

}  // namespace

int32_t sineTableLookup(int32_t a, int32_t b, int32_t c) {
  assert(b >= 0 && b <= kMaxTrigFractionBits && c >= 0 && c <= kMaxTrigFractionBits);
  // Fewer than two fraction bits carry no remainder below the table step.
  if (b < kQuarterDegreeBits) {
    a = shiftLeft32(a, static_cast<unsigned>(kQuarterDegreeBits - b));
    b = kQuarterDegreeBits;
  }
  const int32_t stepBits = b - kQuarterDegreeBits;
  int32_t index = (a >> stepBits) & 511;
  // Angles beyond 90 degrees are outside the contract; they read the last
  // entry instead of past the end of the table.
  assert(index <= kLastInterpolatedIndex);
  if (index > kLastInterpolatedIndex) index = kLastInterpolatedIndex;
  const int64_t remainder = static_cast<int64_t>(a) - (static_cast<int64_t>(index) << stepBits);
  const uint32_t t0 = kSineTable[index];
  const uint32_t t1 = kSineTable[index + 1];
  // The remainder counts 2^-b degrees, but the difference of the two entries
  // is scaled down by 32 - b bits, not by the b - 2 bits of a table step: at
  // 16 fraction bits the interpolation covers a quarter of the way to the
  // next entry and then jumps to it. Every rotation and scale matrix of the
  // engine is built from these values and stored movies were laid out
  // against them, so the partial step stays. Above
  // 17 fraction bits the same scaling would pass the next entry by up to 64
  // steps; there the scaling stops at the full step.
  const int32_t shift = kInterpolationShiftBits - b > stepBits ? kInterpolationShiftBits - b : stepBits;
  // The shift rounds half up by the last bit shifted out.
  auto scaled = [shift](int64_t product) -> uint32_t {
    if (shift == 0) return static_cast<uint32_t>(product);
    return static_cast<uint32_t>((product >> shift) + ((product >> (shift - 1)) & 1));
  };
  uint32_t value;
  if (t1 >= t0) {
    value = t0 + scaled(static_cast<int64_t>(t1 - t0) * remainder);
  } else {
    value = t0 - scaled(static_cast<int64_t>(t0 - t1) * remainder);
  }
  return static_cast<int32_t>((value + (1u << (30 - c))) >> (31 - c));
}

int32_t fixedSin(int32_t a, int32_t b, int32_t c) {
  a = reduceToTurn(a, b);
  const int32_t halfTurn = 180 << b;
  const int32_t quarterTurn = 90 << b;
  const bool negative = a >= halfTurn;
  int32_t withinHalf = negative ? a - halfTurn : a;
  if (withinHalf > quarterTurn) withinHalf = halfTurn - withinHalf;
  const int32_t value = sineTableLookup(withinHalf, b, c);
  return negative ? -value : value;
}

int32_t fixedCos(int32_t a, int32_t b, int32_t c) {
  a = reduceToTurn(a, b);
  const int32_t quarterTurn = 90 << b;
  if (a < quarterTurn) return sineTableLookup(quarterTurn - a, b, c);
  if (a < 3 * quarterTurn) {
    int32_t past = a - quarterTurn;
    if (past > quarterTurn) past = 2 * quarterTurn - past;
    return -sineTableLookup(past, b, c);
  }
  return sineTableLookup(a - 3 * quarterTurn, b, c);
}

int32_t fixedAtanPolynomial(int32_t x, int32_t b, int32_t c) {
  assert(b >= 0 && b <= kMaxTrigFractionBits && c >= 0 && c <= kMaxTrigFractionBits);
  // The polynomial holds for ratios from 0 to 1; others are held to that
  // range, which keeps every product inside 64 bits.
  const int32_t one = 1 << b;
  if (x < 0) x = 0;
  if (x > one) x = one;
  const int64_t ratio = static_cast<int64_t>(x) << (kAtanFractionBits - b);
  const int64_t half = int64_t{1} << (kAtanFractionBits - 1);
  int32_t d = kAtanLeadingCoefficient;
  for (const AtanPair& pair : kAtanPairs) {
    const int64_t product = static_cast<int64_t>(d) * (ratio - pair.r);
    d = wrappingAdd32(static_cast<int32_t>((product + half) >> kAtanFractionBits), pair.s);
  }
  if (c < kAtanFractionBits) return wrappingAdd32(d, 1 << (kAtanFractionBits - 1 - c)) >> (kAtanFractionBits - c);
  return shiftLeft32(d, static_cast<unsigned>(c - kAtanFractionBits));
}

int32_t fixedAtan(int32_t x, int32_t b, int32_t c) {
  const int32_t magnitude = x == INT32_MIN ? INT32_MAX : (x < 0 ? -x : x);
  const int32_t one = 1 << b;
  int32_t angle;
  if (magnitude > one) {
    angle = degreesWithFractionBits(90, c) - fixedAtanPolynomial(fixedDivShift(one, magnitude, b), b, c);
  } else {
    angle = fixedAtanPolynomial(magnitude, b, c);
  }
  return x < 0 ? -angle : angle;
}

int32_t fixedAtan2(int32_t y, int32_t x, int32_t b, int32_t c) {
  if (x == 0) {
    const int32_t right = degreesWithFractionBits(90, c);
    return y < 0 ? -right : right;
  }
  const int32_t angle = fixedAtan(fixedDivShift(y, x, static_cast<unsigned>(b)), b, c);
  if (x >= 0) return angle;
  const int32_t straight = degreesWithFractionBits(180, c);
  return y >= 0 ? angle + straight : angle - straight;
}
