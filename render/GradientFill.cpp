// Gradient fill preparation and operations: ramp acquisition, the span operations, the direct operation and the per-pixel evaluation.
#include "render/GradientFill.h"

#include <algorithm>

#include "render/BlendModes.h"
#include "render/ColourRampCache.h"
#include "render/Compositing.h"
#include "render/FillSpans.h"
#include "render/Rasterizer.h"
#include "render/RenderLayerStack.h"
#include "render/RenderSimd.h"

namespace {

Rasterizer& owner(FillNode& fill) { return static_cast<Rasterizer&>(*fill.rasterizer); }

// Guards the uses of the ramp below; kindData is tested first because a fill without a record has
// nothing to cast.
bool hasRamp(const FillNode& fill) {
  return fill.kindData != nullptr && static_cast<const GradientFill*>(fill.kindData)->ramp != nullptr;
}

// Fills out[0] for pixel x0 up to out[x1 - x0 - 1], so the caller's buffer must hold x1 - x0
// pixels.
void generate(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out) {
  if (renderUsesVectorPath()) {
    gradientSpanVector(gradient, row, x0, x1, out);
  } else {
    gradientSpan(gradient, row, x0, x1, out);
  }
}

void useColourField(FillNode& fill) {
  fill.drawDirect = writeSolidChunked;
  fill.drawSpan = composeSolidSpan;
}

}  // namespace

namespace gradient_fill {

void prepare(FillNode& fill, Rasterizer& rasterizer) {
  // Set before the early returns below, so a fill without a record, cache or ramp entry still has
  // both operations.
  useColourField(fill);
  if (fill.kindData == nullptr) return;
  GradientFill& gradient = gradientFillOf(fill);
  // The generators step the matrix's words as 16.16 numbers.
  if (gradient.inverse.isFloat()) gradient.inverse.toFixed();
  // An entry already held is kept: acquiring again would overwrite the pointer that release gives
  // back. Changed stops therefore take effect only after a release.
  if (gradient.rampEntry == nullptr) {
    if (rasterizer.rampCache == nullptr) return;
    ColourRampEntry* entry = rasterizer.rampCache->acquire(gradient.stops);
    if (entry == nullptr) return;
    gradient.rampEntry = entry;
    gradient.rampCache = rasterizer.rampCache;
    // Points into the cache entry, so it is valid only while rampEntry is held.
    gradient.ramp = &entry->ramp;
  }
  fill.drawDirect = direct;
  fill.drawSpan = fill.blendMode == 0 ? opaqueSpan : translucentSpan;
}

void chooseLayeredOperations(FillNode& fill) {
  if (!hasRamp(fill)) {
    useColourField(fill);
    return;
  }
  fill.drawDirect = direct;
  fill.drawSpan = translucentSpan;
}

void evaluatePixel(FillNode& fill, int32_t row, int32_t px) {
  if (!hasRamp(fill)) return;
  // A one-pixel span written straight into the colour field, replacing the colour the solid
  // fallback would draw.
  generate(gradientFillOf(fill), row, px, px + 1, &fill.colour);
}

void release(FillNode& fill) {
  if (fill.kindData == nullptr) return;
  GradientFill& gradient = gradientFillOf(fill);
  if (gradient.rampEntry != nullptr && gradient.rampCache != nullptr) gradient.rampCache->release(gradient.rampEntry);
  // Clearing all three makes a second release harmless, sends the operations back to the colour
  // field and lets the next prepare acquire afresh.
  gradient.rampEntry = nullptr;
  gradient.rampCache = nullptr;
  gradient.ramp = nullptr;
}

void opaqueSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels) {
  if (!hasRamp(fill)) {
    composeSolidSpan(fill, x0, x1, pixels);
    return;
  }
  generate(gradientFillOf(fill), fill.rasterizer->rowY, x0, x1, pixels);
}

void translucentSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels) {
  if (!hasRamp(fill)) {
    composeSolidSpan(fill, x0, x1, pixels);
    return;
  }
  const GradientFill& gradient = gradientFillOf(fill);
  const int32_t row = fill.rasterizer->rowY;
  Pixel64 samples[kMaxSpanPixels];
  // The sample buffer limits a pass to kMaxSpanPixels. With 224, a span 10..500 runs as 10..234,
  // 234..458 and 458..500, landing at pixels + 0, + 224 and + 448.
  for (int32_t start = x0; start < x1; start += kMaxSpanPixels) {
    const int32_t end = std::min(x1, start + kMaxSpanPixels);
    const int32_t n = end - start;
    Pixel64* target = pixels + (start - x0);
    generate(gradient, row, start, end, samples);
    // Modes 0 and 1 compose directly and skip the layer transforms, even when a layer stack is
    // set.
    if (fill.blendMode < 2) {
      composeOver(samples, target, n);
      continue;
    }
    if (fill.layerStack != nullptr) applyLayerTransforms(*fill.layerStack, samples, n);
    blendSpan(samples, target, n, fill.blendMode, BlendSource::kSpan);
  }
}

void direct(FillNode& fill, int32_t x0, int32_t x1) {
  Rasterizer& rasterizer = owner(fill);
  if (!hasRamp(fill)) {
    writeSolidChunked(fill, x0, x1);
    return;
  }
  if (rasterizer.rowWriter == nullptr) return;
  const GradientFill& gradient = gradientFillOf(fill);
  Pixel64 chunk[kMaxSpanPixels];
  for (int32_t start = x0; start < x1; start += kMaxSpanPixels) {
    const int32_t end = std::min(x1, start + kMaxSpanPixels);
    generate(gradient, rasterizer.rowY, start, end, chunk);
    // The writer gets absolute columns, while chunk[0] is always the pixel at start.
    rasterizer.rowWriter(rasterizer, start, end, chunk);
  }
}

}  // namespace gradient_fill
