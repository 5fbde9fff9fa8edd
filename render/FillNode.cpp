// Fill records: their kinds and kind data, their preparation for the bound target, their layer-stack copies.
#include "render/FillNode.h"

#include <algorithm>
#include <new>

#include "render/BitmapFill.h"
#include "render/FillSpans.h"
#include "render/GlyphFill.h"
#include "render/GradientFill.h"
#include "render/Rasterizer.h"
#include "render/RenderLayerStack.h"
#include "render/SolidPattern.h"
#include "runtime/memory/Memory.h"

namespace {

// The zeroed records kinds 1..4 keep their data in.
constexpr size_t kBitmapOrGradientRecordBytes = std::max<size_t>(152, sizeof(BitmapFill));
constexpr size_t kGlyphRecordBytes = sizeof(GlyphFill);
// No pixel of any row has this key, so a prepared fill evaluates afresh.
constexpr uint32_t kNoCachedPixel = 0x80008000u;

Rasterizer& owner(FillNode& fill) { return static_cast<Rasterizer&>(*fill.rasterizer); }

void* allocZeroed(size_t size) {
  void* block = allocMemory(size);
  if (block != nullptr) std::memset(block, 0, size);
  return block;
}

// Solid fills draw spans of the fill's colour; the direct writer takes the
// pattern packed for the target, or goes through the row writer when no
// pattern is kept (solid mode 2, or kind data that could not be had).
void prepareSolid(FillNode& fill, Rasterizer& rasterizer) {
  fill.drawSpan = composeSolidSpan;
  fill.drawDirect = writeSolidChunked;
  if (rasterizer.solidMode == 2 || fill.kindData == nullptr) return;
  SolidPalette palette{rasterizer.palette, rasterizer.inverseMap};
  SolidDither dither = rasterizer.solidMode == 0 ? SolidDither::kNearestOnly : SolidDither::kTwoColour;
  buildSolidPattern(fill.colour, rasterizer.format, palette, dither, rasterizer.ditherOriginX,
                    static_cast<uint8_t*>(fill.kindData));
  fill.drawDirect = rasterizer.rowFunctions->solidWriters[rasterizer.format];
}

// Glyph fills own arrays and bitmap references from their first glyph on,
// prepared or not.
bool isGlyphKind(const FillNode& fill) {
  return fill.kind == static_cast<uint8_t>(FillKind::kGlyphCoverage) ||
         fill.kind == static_cast<uint8_t>(FillKind::kGlyphCoverageSecond);
}

bool hasTarget(Rasterizer& rasterizer) {
  return rasterizer.target != nullptr && rasterizer.rowFunctions != nullptr && rasterizer.format >= 0 &&
         rasterizer.format < 9;
}

}  // namespace

namespace fill_node {

void init(FillNode& fill, RowContext* rasterizer) {
  fill = FillNode{};
  fill.rasterizer = rasterizer;
  fill.drawDirect = drawNothing;
  fill.drawSpan = composeNothing;
}

void setKind(FillNode& fill, FillKind kind) {
  uint8_t code = static_cast<uint8_t>(kind);
  if (fill.kind == code && (kind != FillKind::kSolid || fill.kindData != nullptr)) return;
  if (fill.prepared != 0 && fill.kind == static_cast<uint8_t>(FillKind::kGradient)) gradient_fill::release(fill);
  bitmap_fill::release(fill);
  if (isGlyphKind(fill) && fill.kindData != nullptr) glyph_fill::release(glyphFillOf(fill));
  freeMemory(fill.kindData);
  fill.kindData = nullptr;
  freeMemory(fill.edgeBounds);
  fill.edgeBounds = nullptr;
  fill.kind = code;
  // New data has not been prepared.
  fill.prepared = 0;
  switch (kind) {
    // Every target format gets the indexed pattern's room, so a fill whose
    // rasterizer is bound to another format later never writes beyond it.
    case FillKind::kSolid: fill.kindData = allocZeroed(kSolidPatternBytes); break;
    case FillKind::kBitmap:
    case FillKind::kGradient: fill.kindData = allocZeroed(kBitmapOrGradientRecordBytes); break;
    case FillKind::kGlyphCoverage:
    case FillKind::kGlyphCoverageSecond: fill.kindData = allocZeroed(kGlyphRecordBytes); break;
    case FillKind::kMask: break;
  }
}

EdgeBounds* edgeBounds(FillNode& fill) {
  if (fill.edgeBounds == nullptr) {
    void* block = allocMemory(sizeof(EdgeBounds));
    if (block != nullptr) fill.edgeBounds = new (block) EdgeBounds{};
  }
  return fill.edgeBounds;
}

void prepareSpans(FillNode& fill) {
  if (fill.prepared != 0) return;
  fill.prepared = 1;
  fill.cacheKey = kNoCachedPixel;
  fill.drawDirect = drawNothing;
  fill.drawSpan = composeNothing;
  Rasterizer& rasterizer = owner(fill);
  if (!hasTarget(rasterizer)) return;
  switch (static_cast<FillKind>(fill.kind)) {
    case FillKind::kSolid: prepareSolid(fill, rasterizer); break;
    // A bitmap fill whose samples cannot be generated draws its colour
    // field as a solid fill does without a pattern (a gradient without its
    // ramp does the same inside its own preparation).
    case FillKind::kBitmap:
      if (bitmap_fill::prepare(fill, rasterizer)) break;
      fill.drawDirect = writeSolidChunked;
      fill.drawSpan = composeSolidSpan;
      break;
    case FillKind::kGradient: gradient_fill::prepare(fill, rasterizer); break;
    case FillKind::kGlyphCoverage:
    case FillKind::kGlyphCoverageSecond: glyph_fill::prepare(fill, rasterizer); break;
    // Masks are never drawn.
    case FillKind::kMask: break;
  }
}

void chooseLayeredOperations(FillNode& fill) {
  Rasterizer& rasterizer = owner(fill);
  if (!hasTarget(rasterizer)) {
    fill.drawDirect = drawNothing;
    fill.drawSpan = composeNothing;
    return;
  }
  switch (static_cast<FillKind>(fill.kind)) {
    case FillKind::kSolid:
      fill.drawSpan = composeSolidSpan;
      // The format's writer reads the packed pattern, which only preparation
      // outside solid mode 2 makes.
      fill.drawDirect = fill.prepared != 0 && fill.kindData != nullptr && rasterizer.solidMode != 2
                            ? rasterizer.rowFunctions->solidWriters[rasterizer.format]
                            : writeSolidChunked;
      break;
    case FillKind::kBitmap:
      if (bitmap_fill::chooseLayeredOperations(fill)) break;
      fill.drawDirect = writeSolidChunked;
      fill.drawSpan = composeSolidSpan;
      break;
    case FillKind::kGradient: gradient_fill::chooseLayeredOperations(fill); break;
    case FillKind::kGlyphCoverage:
    case FillKind::kGlyphCoverageSecond: glyph_fill::chooseLayeredOperations(fill); break;
    case FillKind::kMask: break;
  }
}

void releaseKindData(FillNode& fill) {
  // Gradients give their ramp back, bitmap fills the lock on their bitmap
  // and their colour tables, glyph fills their glyphs; solid patterns hold
  // nothing of their own.
  if (fill.prepared != 0 && fill.kind == static_cast<uint8_t>(FillKind::kGradient)) gradient_fill::release(fill);
  bitmap_fill::release(fill);
  if (isGlyphKind(fill) && fill.kindData != nullptr) glyph_fill::release(glyphFillOf(fill));
  fill.prepared = 0;
  releaseLayerStack(fill);
}

void dispose(FillNode& fill) {
  releaseKindData(fill);
  freeMemory(fill.kindData);
  fill.kindData = nullptr;
  freeMemory(fill.edgeBounds);
  fill.edgeBounds = nullptr;
}

bool assignLayerStack(FillNode& fill, const RenderLayerStack& stack) {
  if (fill.layerStack == nullptr) {
    void* block = allocMemory(sizeof(RenderLayerStack));
    if (block == nullptr) return false;
    fill.layerStack = new (block) RenderLayerStack{};
  }
  layer_stack::assign(*fill.layerStack, stack);
  return true;
}

void releaseLayerStack(FillNode& fill) {
  if (fill.layerStack == nullptr) return;
  layer_stack::releaseEntries(*fill.layerStack);
  freeMemory(fill.layerStack);
  fill.layerStack = nullptr;
}

void evaluatePixel(FillNode& fill, int32_t row, int32_t px) {
  uint32_t key = static_cast<uint32_t>(row) << 16 | (static_cast<uint32_t>(px) & 0xFFFF);
  if (fill.cacheKey == key) return;
  fill.cacheKey = key;
  // Solid fills keep their colour, and so do the kinds evaluated by no
  // per-pixel evaluator here: their span operations draw that colour field.
  switch (static_cast<FillKind>(fill.kind)) {
    case FillKind::kGradient: gradient_fill::evaluatePixel(fill, row, px); break;
    case FillKind::kBitmap: bitmap_fill::evaluatePixel(fill, row, px); break;
    case FillKind::kGlyphCoverage:
    case FillKind::kGlyphCoverageSecond: glyph_fill::evaluatePixel(fill, row, px); break;
    case FillKind::kSolid:
    case FillKind::kMask: break;
  }
}

}  // namespace fill_node
