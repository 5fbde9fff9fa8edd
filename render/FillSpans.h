// The span operations of solid colours: composed onto span buffers, blended inside layers, or written through the row writer.
#pragma once

#include <cstdint>

#include "base/Pixel64.h"
#include "render/FillNode.h"

// The solid span operation. Blend modes 0 and 1 compose the fill's colour
// over the span; inside a layer (modes 2..14) a copy of the colour goes
// through the layer transforms of the fill's stack and is blended with the
// fill's blend mode.
void composeSolidSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels);
// The same rule for one pixel and a colour of the caller's (the fill's
// per-pixel evaluation), with the one-pixel blend.
void composeColourPixel(FillNode& fill, Pixel64 colour, Pixel64& pixel);
// Puts n pixels through the prepared transforms the stack's `current`
// selects: that level's, or with RenderLayerStack::kFromCurrentUp every
// level's from there up, in order.
void applyLayerTransforms(RenderLayerStack& stack, Pixel64* pixels, int32_t n);

// The chunked writer: the fill's colour, 224 pixels at a time, through the
// rasterizer's row writer to pixels x0..x1 - 1 of the current row. It serves
// fills without a packed pattern.
void writeSolidChunked(FillNode& fill, int32_t x0, int32_t x1);

// The operations of a fill that draws nothing.
void drawNothing(FillNode& fill, int32_t x0, int32_t x1);
void composeNothing(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels);
