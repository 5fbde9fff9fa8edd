// Bitmap fills: their kind data, their preparation, and the span, direct and per-pixel operations that sample them.
#pragma once

#include <cstdint>

#include "base/ColourTransform.h"
#include "base/Matrix2D.h"
#include "base/Pixel64.h"
#include "render/BitmapRowSamplers.h"
#include "render/BitmapSamplerView.h"

struct BitmapRecord;
struct FillNode;
struct PreparedTransform;
class Rasterizer;

// Bits of BitmapFill::fillType besides kFillTypeClamped.
inline constexpr uint8_t kFillTypeNeverSmoothed = 2;
// Bits of BitmapFill::sampleFlags besides kSampleAreaAveraging.
inline constexpr uint8_t kSampleSmoothing = 1;
inline constexpr uint8_t kSampleVersion8Positions = 2;

// The largest side a bitmap fill samples: 16.16 bitmap coordinates address
// no column or row beyond it.
inline constexpr int32_t kMaxBitmapFillSide = 0x7FFF;

// The kind data of a bitmap fill (kind 1). The owner sets the first four
// fields on the zeroed record setKind made; preparation fills the rest.
struct BitmapFill {
  uint8_t fillType;     // kFillTypeClamped, kFillTypeNeverSmoothed
  uint8_t sampleFlags;  // kSampleSmoothing, kSampleVersion8Positions, kSampleAreaAveraging
  BitmapRecord* bitmap;  // the owner's record; locked while the fill is prepared
  // Device 16.16 points to bitmap 16.16 pixels: u = a x + c y + tx,
  // v = b x + d y + ty. A float-form matrix is read in 16.16.
  Matrix2D inverse;
  ColourTransform colourTransform;

  // ---- Made by preparation.
  uint8_t ready;   // 1 while the fields below describe a locked, usable bitmap
  uint8_t locked;  // 1 when preparation locked the record
  PreparedTransform* prepared;  // owned; null when the colours pass unchanged
  BitmapRowSampler sampler;
  DirectBlit directBlit;  // null when interior runs go through the sampler
  BitmapSamplerView view;
  int32_t a, b, c, d, tx, ty;  // the inverse matrix as 16.16 words
  int32_t offsetX, offsetY;    // added to every mapped point with kSampleVersion8Positions
};

namespace bitmap_fill {

// The fill's bitmap record; null unless the fill is of kind 1 with data.
BitmapFill* dataOf(FillNode& fill);

// Prepares a bitmap fill for the rasterizer's target: locks the bitmap,
// fills the sampler view, chooses the sampler, the direct blit and the
// colour tables and sets both operations. False when the bitmap cannot be
// sampled (none, no pixels, a frame-backed one without a source, a format
// without samplers, a side beyond kMaxBitmapFillSide, or no memory for the
// colour tables); the fill then keeps its operations.
[[nodiscard]] bool prepare(FillNode& fill, Rasterizer& rasterizer);
// The operations of a prepared fill that received a layer stack: the
// direct operation and the translucent span operation. False when the fill
// is not prepared for sampling.
[[nodiscard]] bool chooseLayeredOperations(FillNode& fill);
// Unlocks the bitmap and frees the colour tables preparation made.
void release(FillNode& fill);
// The colour of pixel px of the given row into the fill's colour field:
// the pixel the span operations give there. Unprepared fills keep theirs.
void evaluatePixel(FillNode& fill, int32_t row, int32_t px);

// ---- Operations (the fill's rasterizer gives the current row).
// Overwrites the span with the fill's samples: the span operation of
// opaque fills.
void opaqueSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels);
// Composes the samples over the span, or blends them inside a layer. A
// translucent 32-bit clamped bitmap at a whole-pixel translation whose
// span lies inside it is composed straight from its pixels.
void translucentSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels);
// Writes the samples of x0..x1 into the current row.
void direct(FillNode& fill, int32_t x0, int32_t x1);

}  // namespace bitmap_fill
