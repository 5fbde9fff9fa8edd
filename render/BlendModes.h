// The blend modes of layers: per-lane formulas on premultiplied pixels, for one pixel and for spans.
#pragma once

#include <cstdint>

#include "base/Pixel64.h"

// The blend mode of a layer. Values not listed blend as normal.
enum class BlendMode : uint8_t {
  kNormal = 1,  // 0 too
  kLayer = 2,
  kMultiply = 3,
  kScreen = 4,
  kLighten = 5,
  kDarken = 6,
  kDifference = 7,
  kAdd = 8,
  kSubtract = 9,
  kInvert = 10,
  kAlpha = 11,
  kErase = 12,
  kOverlay = 13,
  kHardLight = 14,
};

// The source to blend with: one pixel for every position, or a span that
// advances with the destination.
enum class BlendSource : uint8_t { kSpan, kConstant };

// Blends source s onto destination d in place with the mode's formula.
void blendPixel(const Pixel64& s, Pixel64& d, uint8_t mode);
// Blends n pixels: d[i] with s[i] (kSpan) or with s[0] (kConstant). Takes
// the SSE2 form when the renderer uses the vector path.
void blendSpan(const Pixel64* s, Pixel64* d, int32_t n, uint8_t mode, BlendSource source);

// The two forms, for tests and for callers that chose already. The vector
// form differs from the scalar one only in the alpha and erase modes (by at
// most one unit per lane).
void blendSpanScalar(const Pixel64* s, Pixel64* d, int32_t n, uint8_t mode, BlendSource source);
void blendSpanVector(const Pixel64* s, Pixel64* d, int32_t n, uint8_t mode, BlendSource source);
