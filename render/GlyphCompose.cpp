// The scalar form of the glyph coverage rule and the choice of form.
#include "render/GlyphCompose.h"

#include <algorithm>
#include <cstdint>

#include "render/RenderSimd.h"

namespace {

// Moves each lane of a pixel towards the glyph colour by that lane's coverage, and picks this form
// or the vector one.
inline uint16_t composeLane(uint16_t lane, int32_t c, int32_t a, int32_t u) {
  const int32_t l = lane;
  // The shift rounds negative steps down: lane 255, colour 0, alpha and coverage 255 give 255 -
  // 254 = 1, not 0.
  const int32_t v = l + ((u * (c - ((a * l) >> 8))) >> 8);
  return static_cast<uint16_t>(std::clamp(v, 0, 255));
}

}  // namespace

void composeGlyphPixelScalar(Pixel64& pixel, const Pixel64& colour, const Pixel64& coverage) {
  const int32_t a = colour.alpha;
  pixel.blue = composeLane(pixel.blue, colour.blue, a, coverage.blue);
  pixel.green = composeLane(pixel.green, colour.green, a, coverage.green);
  pixel.red = composeLane(pixel.red, colour.red, a, coverage.red);
  pixel.alpha = composeLane(pixel.alpha, a, a, coverage.alpha);
}

GlyphPixelComposer glyphPixelComposer() {
  return renderUsesVectorPath() ? composeGlyphPixelVector : composeGlyphPixelScalar;
}
