// The prepared pattern of a solid fill: the colour packed for the target format, or a two-colour dither of palette indexes.
#pragma once

#include <cstdint>

#include "base/Pixel64.h"
#include "render/ColourList.h"

// Whether a solid colour on an indexed target may mix two palette colours.
enum class SolidDither : uint8_t { kNearestOnly, kTwoColour };

// The dither masks of the two-colour pattern, one per level 0..16. Bit 15 - (4 row + column) is
// set where the pixel takes the first colour: row 0 is the highest nibble,
// and within a nibble bit 3 is the leftmost pixel. Level L leaves 16 - L
// pixels to the first colour.
inline constexpr int kSolidDitherLevels = 17;
extern const uint16_t kSolidDitherMasks[kSolidDitherLevels];

// The palette an indexed target draws with: its colours and the 16 x 16 x 16
// map from a colour's cell to the nearest index. Either may be null, which
// makes every index 0.
struct SolidPalette {
  const ColourList* colours = nullptr;
  const uint8_t* inverseMap = nullptr;
};

// Writes the pattern of colour for a target of the given format into out
// (kSolidPatternBytes; unused bytes are zeroed). Formats 4..8 take the packed
// colour in the first 4 bytes; formats 0..3 take four pattern rows whose
// columns are rotated by ditherOriginX & 3.
void buildSolidPattern(const Pixel64& colour, int32_t format, const SolidPalette& palette, SolidDither dither,
                       int32_t ditherOriginX, uint8_t* out);
