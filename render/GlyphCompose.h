// The glyph coverage rule on one pixel, in its scalar and SSE2 forms.
#pragma once

#include "base/Pixel64.h"

// Every lane L of the pixel becomes L + ((u x (C - ((A x L) >> 8))) >> 8),
// with the lane's own coverage u (0..255) and colour C, A the colour's
// alpha. Results stay within 0..255 (colours that are not premultiplied
// could leave it); a lane of coverage 0 is unchanged. The SSE2 form forms
// the products in 32 bits and saturates them to the signed 16-bit range,
// which gives the scalar lanes.
void composeGlyphPixelScalar(Pixel64& pixel, const Pixel64& colour, const Pixel64& coverage);
void composeGlyphPixelVector(Pixel64& pixel, const Pixel64& colour, const Pixel64& coverage);

using GlyphPixelComposer = void (*)(Pixel64& pixel, const Pixel64& colour, const Pixel64& coverage);
// The form of the processor path in use.
GlyphPixelComposer glyphPixelComposer();
