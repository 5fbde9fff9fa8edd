// Span compositing: the over rule, the single-pixel store and the layered composition of fill stacks.
#pragma once

#include <cstdint>

#include "base/Pixel64.h"

struct FillNode;
class Rasterizer;

// dst[i] := src[i] over dst[i] on every lane (the SSE2 form on the vector path).
void composeOver(const Pixel64* src, Pixel64* dst, int32_t n);
// dst[i] := colour over dst[i].
void composeOverConstant(const Pixel64& colour, Pixel64* dst, int32_t n);
void composeOverScalar(const Pixel64* src, Pixel64* dst, int32_t n);
void composeOverVector(const Pixel64* src, Pixel64* dst, int32_t n);
void composeOverConstantScalar(const Pixel64& colour, Pixel64* dst, int32_t n);
void composeOverConstantVector(const Pixel64& colour, Pixel64* dst, int32_t n);

// Composes the fills of a stack (top-most first, n of them) that lie in one
// layer, consuming them from the bottom into span (columns x0..x1); level -1
// is the outermost call. Returns how many fills of the stack remain.
int32_t composeLayers(Rasterizer& rasterizer, FillNode** fills, int32_t n, int32_t x0, int32_t x1, Pixel64* span,
                      int32_t level);
// The same for pixel px of the current row: each fill's colour comes from
// its per-pixel evaluation, the result is blended onto *pixel.
int32_t composeLayersPixel(Rasterizer& rasterizer, FillNode** fills, int32_t n, int32_t px, Pixel64* pixel,
                           int32_t level);
