// The bitmap row samplers and direct blits of the row-function table.
#pragma once

#include <cstdint>

#include "base/Pixel64.h"
#include "render/BitmapSamplerView.h"

// count Pixel64s sampled at the point, which advances by (du/dx, dv/dx)
// after each.
using BitmapRowSampler = void (*)(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
// count bitmap pixels mapped by nearest sampling and converted straight into
// the target row at target; the point advances as a sampler's does.
using DirectBlit = void (*)(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);

// The sampler groups, in slot order; each holds one member per bitmap
// format 0..6 (formats 0..2 empty, frame-backed bitmaps only in the
// nearest group).
enum class SamplerGroup : uint8_t {
  kNearest = 0,
  kBilinearOpaque = 1,
  kBilinearAlpha = 2,
  kVersion8 = 3,
  kVectorBilinear = 4,
};
inline constexpr int kSamplerGroupCount = 5;
inline constexpr int kBitmapFormatSlots = 7;

// ---- Nearest: the pixel (u >> 16, v >> 16) ------------------------------
void sampleNearest8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleNearest16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleNearest32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleNearestFrame(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
// Four pixels a step; the same pixels as sampleNearest32.
void sampleNearest32Vector(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);

// ---- Bilinear with the host's 3-bit weights --------------------------------
// Opaque: red, green and blue summed in one packed word, alpha 255.
void sampleBilinearOpaque8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleBilinearOpaque16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleBilinearOpaque32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
// With alpha: all four lanes.
void sampleBilinearAlpha8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleBilinearAlpha16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleBilinearAlpha32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
// The SSE2 group: four lanes with saturating sums; the same pixels as the
// alpha group for every bitmap.
void sampleBilinearVector8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleBilinearVector16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleBilinearVector32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);

// ---- Version-8 sampling: 8-bit fractions, or the area average -------------
void sampleVersion8Indexed(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleVersion8Rgb16(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleVersion8Rgb32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
// The vector 32-bit member of the group, which the table holds on the
// vector path: 7-bit fractions, so the products of a byte and a weight and
// their sums fit in 16-bit lanes; the area average is the scalar one. The
// Fraction7 form is its scalar reference and gives the same pixels.
void sampleVersion8Rgb32Vector(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);
void sampleVersion8Rgb32Fraction7(const BitmapSamplerView& view, SamplePoint& point, int32_t count, Pixel64* out);

// ---- Direct blits, by target format then bitmap format ---------------------
void blit8To8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit16To8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit32To8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blitFrameTo8(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit8To555(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit16To555(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit32To555(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blitFrameTo555(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit8To565(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit16To565(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit32To565(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blitFrameTo565(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit8To32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit16To32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blit32To32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
void blitFrameTo32(const BitmapSamplerView& view, SamplePoint& point, int32_t count, uint8_t* target);
