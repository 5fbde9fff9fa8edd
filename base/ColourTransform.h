// Colour transforms (multiply and add per channel), their composition and
// application, the matrix-and-colour transform pair, and the interpolation
// and premultiplication helpers for 32-bit colours.
#pragma once

#include <cstdint>

#include "base/Pixel64.h"
#include "base/GradientStops.h"
#include "base/Matrix2D.h"

// One channel's multiplier and add, both signed 8.8 (256 = 1.0).
struct ColourPair {
  int16_t multiplier = 256;
  int16_t add = 0;

  friend bool operator==(const ColourPair&, const ColourPair&) = default;
};

// Colour words are bytes red, green, blue, alpha in memory: red in bits
// 0-7, green 8-15, blue 16-23, alpha 24-31.
struct ColourTransform {
  static constexpr uint32_t kHasMultipliers = 1;  // some multiplier is not 256
  static constexpr uint32_t kHasAdds = 2;         // some add is not 0

  // Derived from the pairs by updateFlags; 0 means the transform does
  // nothing and may be skipped.
  uint32_t flags = 0;
  ColourPair alpha;
  ColourPair red;
  ColourPair green;
  ColourPair blue;

  void setIdentity();
  void updateFlags();

  // All fields equal, flags included.
  static bool equals(const ColourTransform& t, const ColourTransform& u);
  // t := t applied after u: the result maps c to t(u(c)).
  static void concat(ColourTransform* t, const ColourTransform& u);

  static uint32_t applyToColour(const ColourTransform& t, uint32_t colour);
  static void applyToSpan(const ColourTransform& t, Pixel64* pixels, int count);
  // Also limits the record's stop count to 16.
  static void applyToGradient(const ColourTransform& t, GradientStops* stops);

  static bool mayReduceAlpha(const ColourTransform& t);
  static bool isAlphaMultiplyOnly(const ColourTransform& t);
};

// The accumulated matrix and colour transform of a subtree.
struct TransformPair {
  Matrix2D matrix;
  ColourTransform colour;

  // pair.matrix := m followed by pair.matrix (either may change form in
  // place); when t is given, pair.colour := pair.colour after t.
  static void prepend(TransformPair* pair, Matrix2D* m, const ColourTransform* t);
};

// Each byte of the colour (alpha included) times alpha / 255, rounded.
uint32_t scaleColourByAlpha(uint32_t colour, uint32_t alpha);
// Premultiplied colour back to straight colour through the alpha reciprocals.
uint32_t unpremultiplyColour(uint32_t colour);
// 65280 / alpha rounded down, 0 for alpha 0: the reciprocal table shared with
// the rasterizer.
int32_t alphaReciprocal(uint32_t alpha);

// fmod(x, 360) in radians.
double degreesToRadians(double degrees);

// Lane by lane c0 + fixMul(t, c1 - c0), t a 16.16 ratio.
Pixel64 interpolateColour16(const Pixel64& c0, const Pixel64& c1, int32_t t);
// Byte by byte; t <= 0 gives c0 and t >= 65536 gives c1.
uint32_t interpolateColour32(uint32_t c0, uint32_t c1, int32_t t);
