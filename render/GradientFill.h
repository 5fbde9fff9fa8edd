// Gradient fills (kind 2): their record, preparation, span generators, per-pixel evaluator and span operations.
#pragma once

#include <cstdint>

#include "base/GradientStops.h"
#include "base/IntPoint.h"
#include "base/Matrix2D.h"
#include "base/Pixel64.h"
#include "render/ColourRamp.h"
#include "render/FillNode.h"

class ColourRampCache;
struct ColourRampEntry;
class Rasterizer;

// Gradient types of the fill record; other values draw as linear.
enum class GradientType : uint32_t {
  kLinear = 0x10,
  kRadial = 0x12,
  kFocal = 0x13,
};

// Spread modes of the spread byte's bits 2-3; the fourth value pads.
enum class GradientSpread : uint8_t {
  kPad = 0,
  kReflect = 1,
  kRepeat = 2,
};

// The kind data of a gradient fill. The inverse matrix maps device points
// in 1/256 pixel to gradient units of 1/256; the gradient square spans
// -kGradientHalfSize..kGradientHalfSize in those units on both axes.
// `stops.spread` is the whole spread byte: bits 0-1 interpolation, bits
// 2-3 spread mode.
struct GradientFill {
  uint32_t fillType = static_cast<uint32_t>(GradientType::kLinear);
  ColourRampCache* rampCache = nullptr;  // where `rampEntry` came from
  Matrix2D inverse;                      // fixed form once prepared
  GradientStops stops;
  const ColourRamp* ramp = nullptr;      // none until acquired
  ColourRampEntry* rampEntry = nullptr;
  int16_t focalRatio = 0;                // 8.8: -256..256 is -1..1 of the radius
};

inline constexpr int32_t kGradientHalfSize = 0x400000;
// The fill records of kinds 1 and 2 share one allocation size.
inline constexpr size_t kGradientRecordBytes = 152;
static_assert(sizeof(GradientFill) <= kGradientRecordBytes, "the gradient record fits the kind data");

inline GradientFill& gradientFillOf(FillNode& fill) { return *static_cast<GradientFill*>(fill.kindData); }

inline GradientSpread gradientSpreadOf(uint8_t spread) {
  const uint8_t mode = (spread >> 2) & 3;
  return mode == 1 ? GradientSpread::kReflect : mode == 2 ? GradientSpread::kRepeat : GradientSpread::kPad;
}

// The ramp entry of gradient position p under a spread mode.
inline int32_t spreadRampIndex(int32_t p, GradientSpread spread) {
  switch (spread) {
    case GradientSpread::kReflect: return (p & 0x100) != 0 ? 255 - (p & 0xFF) : p & 0xFF;
    case GradientSpread::kRepeat: return p & 0xFF;
    case GradientSpread::kPad: break;
  }
  return p < 0 ? 0 : p > 256 ? 256 : p;
}

inline Pixel64 rampPixel(const ColourRamp& ramp, int32_t index) {
  const uint8_t* e = ramp.entries[index];
  return Pixel64{e[0], e[1], e[2], e[3]};
}

// The span generators: the colours of pixels x0..x1 - 1 of device row `row`
// into out. `gradientSpan` dispatches by type and spread: focal gradients,
// and radial ones that do not pad, through the focal generator; radial ones
// that pad through the incremental radial one; every other type through the
// linear one. A fill without ramp generates nothing.
void gradientSpan(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out);
void linearGradientSpan(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out);
void radialGradientSpan(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out);
void focalGradientSpan(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out);
// The SSE2 forms. The linear one gives the scalar pixels; the radial and
// focal ones work in single precision on the closed forms, within one ramp
// entry of the scalar ones.
void gradientSpanVector(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out);
void linearGradientSpanVector(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out);
void radialGradientSpanVector(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out);
void focalGradientSpanVector(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out);

// The exact gradient position of a device pixel before the spread (the
// scalar generators' first pixel).
[[nodiscard]] int32_t gradientPosition(const GradientFill& gradient, int32_t row, int32_t x);

// Where a row's span starts in gradient space: u and v grow by the
// matrix's a and b per pixel (in 1/256 units), with 32-bit wrap-around as
// the SSE2 lanes have it.
struct GradientRowStart {
  int32_t u;
  int32_t v;
  int32_t du;
  int32_t dv;
};

inline GradientRowStart gradientRowStart(const GradientFill& gradient, int32_t row, int32_t x) {
  const IntPoint device{static_cast<int32_t>(static_cast<uint32_t>(x) << 8),
                        static_cast<int32_t>(static_cast<uint32_t>(row) << 8)};
  const IntPoint mapped = Matrix2D::transformPoint(gradient.inverse, device);
  return GradientRowStart{mapped.x, mapped.y, static_cast<int32_t>(gradient.inverse.a) >> 8,
                          static_cast<int32_t>(gradient.inverse.b) >> 8};
}

// Fill operations, called from the fill record's dispatch.
namespace gradient_fill {
// Acquires the ramp from the rasterizer's cache and chooses the operations;
// without a ramp the fill draws its colour field as a solid fill does.
void prepare(FillNode& fill, Rasterizer& rasterizer);
// The operations of a fill inside a layer: the direct operation and the
// translucent span operation (the colour field's when there is no ramp).
void chooseLayeredOperations(FillNode& fill);
// The colour of pixel px of the row into the fill's colour field; a fill
// without ramp keeps its colour.
void evaluatePixel(FillNode& fill, int32_t row, int32_t px);
// Gives the ramp back to its cache.
void release(FillNode& fill);

// The span operations: the opaque one writes the generated span over the
// buffer, the translucent one composes it like a solid colour (over, or
// through the layer transforms and the fill's blend inside a layer).
void opaqueSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels);
void translucentSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels);
// The direct operation: 224-pixel chunks through the row writer.
void direct(FillNode& fill, int32_t x0, int32_t x1);
}  // namespace gradient_fill
