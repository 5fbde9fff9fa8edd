// Colour transform composition and application, and colour helpers.
#include "base/ColourTransform.h"

#include <array>
#include <cmath>
#include <numbers>

#include "runtime/values/Numeric.h"

namespace {

// Clamps a transformed channel to 0..255. Sums of the widest pairs reach
// -65408..65406; every value outside 0..255 saturates by its sign. A test
// of bits 8-15 alone would miss the sums from -65408 to -65281, whose
// bits 8-15 are clear: the widest negative pairs would then light a channel
// at 128..255 instead of darkening it to 0.
int32_t clampChannel(int32_t value) {
  if (value < 0) return 0;
  if (value > 255) return 255;
  return value;
}

// Multipliers are 8.8 fixed point, with 256 as 1.0. Only the final sum is clamped, so a negative
// add can bring an overbright product back into range: multiplier 512, add -200 and value 200 give
// 400 - 200 = 200.
int32_t transformChannel(const ColourPair& pair, int32_t value) {
  return clampChannel(((pair.multiplier * value) >> 8) + pair.add);
}

uint32_t channelOf(uint32_t colour, int shift) { return (colour >> shift) & 0xFF; }

// Makes t the transform that applies u first and then the old t. With t = (multiplier 128, add 10)
// and u = (512, 20) the add becomes 10 + 10 = 20 and the multiplier 256. A value of 50 gives 70
// either way.
void concatPair(ColourPair* t, const ColourPair& u) {
  // Narrowing to 16 bits wraps, as the 8.8 fields do.
  t->add = static_cast<int16_t>(t->add + ((t->multiplier * u.add) >> 8));
  // Replaced last, because the add above needs the old multiplier.
  t->multiplier = static_cast<int16_t>((t->multiplier * u.multiplier) >> 8);
}

// 65280 is 255 * 256, so entry i is 255 / i in 8.8 fixed point, rounded down: entry 128 is 510 and
// entry 255 is 256, exactly 1.0. Entry 0 stays 0, which avoids a division by zero.
constexpr std::array<int32_t, 256> kAlphaReciprocals = [] {
  std::array<int32_t, 256> table{};
  for (int i = 1; i < 256; ++i) table[i] = 65280 / i;
  return table;
}();

}  // namespace

void ColourTransform::setIdentity() { *this = ColourTransform{}; }

// Has to run after any direct change to the pairs. The functions below take flags of 0 to mean
// identity and skip the work, so stale flags would make them ignore the change.
void ColourTransform::updateFlags() {
  flags = 0;
  for (const ColourPair* pair : {&alpha, &red, &green, &blue}) {
    if (pair->multiplier != 256) flags |= kHasMultipliers;
    if (pair->add != 0) flags |= kHasAdds;
  }
}

// The flags are compared too, so two transforms with equal pairs differ if one of them has stale
// flags.
bool ColourTransform::equals(const ColourTransform& t, const ColourTransform& u) {
  return t.flags == u.flags && t.alpha == u.alpha && t.red == u.red && t.green == u.green && t.blue == u.blue;
}

void ColourTransform::concat(ColourTransform* t, const ColourTransform& u) {
  if (u.flags == 0) return;
  // An identity t takes over u whole, flags included, so no update is needed on this path.
  if (t->flags == 0) {
    *t = u;
    return;
  }
  concatPair(&t->alpha, u.alpha);
  concatPair(&t->red, u.red);
  concatPair(&t->green, u.green);
  concatPair(&t->blue, u.blue);
  // The product can be an identity again, as when 128 meets 512 and gives 256. Recomputing the
  // flags brings back the shortcuts.
  t->updateFlags();
}

// Red is in the lowest byte and alpha in the highest. Each channel comes back clamped to 0..255,
// so the shifted parts cannot overlap.
uint32_t ColourTransform::applyToColour(const ColourTransform& t, uint32_t colour) {
  if (t.flags == 0) return colour;
  const uint32_t r = transformChannel(t.red, channelOf(colour, 0));
  const uint32_t g = transformChannel(t.green, channelOf(colour, 8));
  const uint32_t b = transformChannel(t.blue, channelOf(colour, 16));
  const uint32_t a = transformChannel(t.alpha, channelOf(colour, 24));
  return r | g << 8 | b << 16 | a << 24;
}

void ColourTransform::applyToSpan(const ColourTransform& t, Pixel64* pixels, int count) {
  if (t.flags == 0) return;
  // Decided once for the span. Leaving out the multiplication changes no result, since (256 *
  // value) >> 8 is the value itself.
  const bool multiply = (t.flags & kHasMultipliers) != 0;
  auto lane = [multiply](const ColourPair& pair, uint16_t value) {
    if (multiply) return static_cast<uint16_t>(transformChannel(pair, value));
    return static_cast<uint16_t>(clampChannel(value + pair.add));
  };
  for (int i = 0; i < count; ++i) {
    Pixel64& p = pixels[i];
    p.alpha = lane(t.alpha, p.alpha);
    p.red = lane(t.red, p.red);
    p.green = lane(t.green, p.green);
    p.blue = lane(t.blue, p.blue);
  }
}

void ColourTransform::applyToGradient(const ColourTransform& t, GradientStops* stops) {
  if (t.flags == 0) return;
  // The limit is written back to the caller's stops, and it keeps the loop inside the colour
  // array.
  if (stops->count > GradientStops::kMaxStops) stops->count = GradientStops::kMaxStops;
  for (int i = 0; i < stops->count; ++i) {
    uint8_t* colour = stops->colours[i];
    colour[0] = static_cast<uint8_t>(transformChannel(t.red, colour[0]));
    colour[1] = static_cast<uint8_t>(transformChannel(t.green, colour[1]));
    colour[2] = static_cast<uint8_t>(transformChannel(t.blue, colour[2]));
    colour[3] = static_cast<uint8_t>(transformChannel(t.alpha, colour[3]));
  }
}

// A cautious test on the pair alone: multiplier 128 with add 200 counts, although it turns alpha
// 255 into 255. When it returns false, no alpha is lowered.
bool ColourTransform::mayReduceAlpha(const ColourTransform& t) {
  return t.flags != 0 && (t.alpha.multiplier < 256 || t.alpha.add < 0);
}

// True for the identity as well. Multipliers below 0 or above 256 are ruled out, so the alpha
// multiplier can serve as a plain opacity.
bool ColourTransform::isAlphaMultiplyOnly(const ColourTransform& t) {
  return t.alpha.multiplier >= 0 && t.alpha.multiplier <= 256 && t.red.multiplier == 256 &&
         t.green.multiplier == 256 && t.blue.multiplier == 256 && t.alpha.add == 0 && t.red.add == 0 &&
         t.green.add == 0 && t.blue.add == 0;
}

// By the order of ColourTransform::concat, t acts on a colour before the pair's own transform. A
// null t stands for no colour change.
void TransformPair::prepend(TransformPair* pair, Matrix2D* m, const ColourTransform* t) {
  pair->matrix = Matrix2D::concat(m, &pair->matrix);
  if (t != nullptr) ColourTransform::concat(&pair->colour, *t);
}

// Scales all four channels, alpha included. The alpha argument has to be within 0..255, or a
// result could spill into the next channel.
uint32_t scaleColourByAlpha(uint32_t colour, uint32_t alpha) {
  if (alpha == 255) return colour;
  if (alpha == 0) return 0;
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Divides by 255, rounded to nearest, without a division. For channel 200 and alpha 128, y is
    // 25727 and (25727 + 100 + 1) >> 8 is 100.
    const uint32_t y = channelOf(colour, shift) * alpha + 127;
    result |= ((y + (y >> 8) + 1) >> 8) << shift;
  }
  return result;
}

int32_t alphaReciprocal(uint32_t alpha) { return kAlphaReciprocals[alpha & 0xFF]; }

uint32_t unpremultiplyColour(uint32_t colour) {
  const uint32_t alpha = channelOf(colour, 24);
  if (colour == 0 || alpha == 255) return colour;
  // With alpha 128, k is 510, so a channel of 128 becomes 255 and one of 64 becomes 127. With
  // alpha 0, k is 0 and the whole result is 0.
  const uint32_t k = static_cast<uint32_t>(alphaReciprocal(alpha));
  uint32_t result = alpha << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    // A channel above alpha (not a premultiplied colour) still fits a byte
    // only when masked; valid input never needs the mask.
    result |= (((k * channelOf(colour, shift) + 127) >> 8) & 0xFF) << shift;
  }
  return result;
}

// Whole turns are dropped first and the sign is kept: 450 degrees becomes 90, and -450 becomes
// -90.
double degreesToRadians(double degrees) { return std::fmod(degrees, 360.0) * (std::numbers::pi / 180.0); }

// t is 16.16 fixed point, with 0x10000 as 1.0. Unlike interpolateColour32, this does not hold t to
// that range, so the caller has to.
Pixel64 interpolateColour16(const Pixel64& c0, const Pixel64& c1, int32_t t) {
  auto lane = [t](uint16_t a, uint16_t b) { return static_cast<uint16_t>(a + fixMul(t, b - a)); };
  return {lane(c0.blue, c1.blue), lane(c0.green, c1.green), lane(c0.red, c1.red), lane(c0.alpha, c1.alpha)};
}

uint32_t interpolateColour32(uint32_t c0, uint32_t c1, int32_t t) {
  if (t <= 0) return c0;
  if (t >= 0x10000) return c1;
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const int32_t b0 = static_cast<int32_t>(channelOf(c0, shift));
    // Signed, because a channel may fall: from 200 to 100 at t = 0x8000 the difference is -100 and
    // the result 150.
    const int32_t diff = static_cast<int32_t>(channelOf(c1, shift)) - b0;
    result |= static_cast<uint32_t>((b0 + fixMul(diff, t)) & 0xFF) << shift;
  }
  return result;
}
