// The span operations of solid colours and the chunked writer.
#include "render/FillSpans.h"

#include <algorithm>

#include "render/BlendModes.h"
#include "render/Compositing.h"
#include "render/Rasterizer.h"
#include "render/RenderLayerStack.h"

// Puts a fill's colour onto pixels, either composed into a caller's buffer or sent in chunks to
// the rasterizer's row writer. Blend modes below 2 take the plain over rule and ignore the layer
// stack. Higher modes first run a local copy of the colour through the stack's prepared
// transforms, so the fill's own colour stays as it was, and then blend that copy.
void applyLayerTransforms(RenderLayerStack& stack, Pixel64* pixels, int32_t n) {
  if ((stack.current & RenderLayerStack::kFromCurrentUp) == 0) {
    if (PreparedTransform* prepared = layer_stack::preparedTransform(stack, nullptr))
      applyPreparedTransform(*prepared, pixels, n);
    return;
  }
  // The cursor moves past each level it returns; the bound keeps a stack
  // that did not move it from looping.
  int cursor = 0;
  for (int step = 0; step < kMaxRenderLayers; ++step) {
    PreparedTransform* prepared = layer_stack::preparedTransform(stack, &cursor);
    if (prepared == nullptr) break;
    applyPreparedTransform(*prepared, pixels, n);
  }
}

void composeSolidSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels) {
  int32_t n = x1 - x0;
  if (n <= 0) return;
  if (fill.blendMode < 2) {
    composeOverConstant(fill.colour, pixels, n);
    return;
  }
  Pixel64 colour = fill.colour;
  // The colour is the same across the span, so one transformed pixel serves all n; kConstant makes
  // the blend match that single source.
  if (fill.layerStack != nullptr) applyLayerTransforms(*fill.layerStack, &colour, 1);
  blendSpan(&colour, pixels, n, fill.blendMode, BlendSource::kConstant);
}

void composeColourPixel(FillNode& fill, Pixel64 colour, Pixel64& pixel) {
  if (fill.blendMode < 2) {
    composeOverConstantScalar(colour, &pixel, 1);
    return;
  }
  if (fill.layerStack != nullptr) applyLayerTransforms(*fill.layerStack, &colour, 1);
  blendPixel(colour, pixel, fill.blendMode);
}

void writeSolidChunked(FillNode& fill, int32_t x0, int32_t x1) {
  Rasterizer& rasterizer = static_cast<Rasterizer&>(*fill.rasterizer);
  if (rasterizer.rowWriter == nullptr || x1 <= x0) return;
  // Raw storage: only the pixels a chunk writes are filled.
  alignas(16) unsigned char chunkStorage[sizeof(Pixel64) * kMaxSpanPixels];
  auto* chunk = reinterpret_cast<Pixel64*>(chunkStorage);
  // The first chunk is the longest, so one fill serves them all: for 0..500 it sets 224 pixels,
  // then writes 0..224, 224..448 and 448..500.
  std::fill(chunk, chunk + std::min(x1 - x0, kMaxSpanPixels), fill.colour);
  for (int32_t start = x0; start < x1; start += kMaxSpanPixels)
    rasterizer.rowWriter(rasterizer, start, std::min(x1, start + kMaxSpanPixels), chunk);
}

void drawNothing(FillNode&, int32_t, int32_t) {}
void composeNothing(FillNode&, int32_t, int32_t, Pixel64*) {}
