// The fill record of the compositing stage, as far as the row functions read it.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/IntRect.h"
#include "base/Pixel64.h"
#include "render/SolidSpanWriters.h"

struct RowContext;

// The kinds of fill.
enum class FillKind : uint8_t {
  kSolid = 0,
  kBitmap = 1,
  kGradient = 2,
  kGlyphCoverage = 3,
  kGlyphCoverageSecond = 4,
  kMask = 5,
};

// The prepared pattern of a solid fill (the kind data of kind 0).
//
// Targets of formats 4..8 keep 4 bytes: the colour packed in the target's
// pixel layout (555 or 565 in the low 16 bits; blue, green, red, alpha for
// 24- and 32-bit targets, of which 24-bit ones use the three low bytes).
//
// Indexed targets keep 64 bytes: four pattern rows of 16 bytes, of which the
// first 4 are used. Each 4-byte row is one 32-bit word of the target row and
// holds a whole number of 4-pixel pattern periods, leftmost pixel in the
// highest bits of its byte, so row column x takes pattern column x & 3.
inline constexpr int32_t kSolidPackedBytes = 4;
inline constexpr int32_t kSolidPatternRowBytes = 16;
inline constexpr int32_t kSolidPatternRows = 4;
inline constexpr int32_t kSolidPatternBytes = kSolidPatternRowBytes * kSolidPatternRows;

struct EdgeBounds;
struct RenderLayerStack;

// Composes a fill onto a span buffer whose first pixel is column x0.
using SpanOperation = void (*)(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels);

// The value that ends every mask chain.
inline FillNode* maskChainEnd() { return reinterpret_cast<FillNode*>(uintptr_t{1}); }

// The bounds the edge builders accumulate for a bitmap or gradient fill's
// edges; both start empty.
struct EdgeBounds {
  IntRect first;
  IntRect second;
};

// One colour source of a shape as the rasterizer sees it: its links in the
// rasterizer's active list, its depth, mask chain, span operations, layer
// stack and kind data. The row functions and samplers read the first part.
struct FillNode {
  uint32_t cacheKey = 0;             // (row << 16) | x of the last per-pixel evaluation
  Pixel64 colour;                    // the solid colour, or the last per-pixel evaluation
  RowContext* rasterizer = nullptr;  // the owning rasterizer's row state (a Rasterizer)
  FillNode* activeNext = nullptr;    // the rasterizer's active fill list
  FillNode* activePrev = nullptr;
  FillNode* next = nullptr;          // the caller's fill list
  uint32_t depthKey = 0;             // shape serial in the high half, depth in the low half
  FillNode* maskChain = nullptr;     // first mask that must be in; ends at maskChainEnd()
  uint8_t blendMode = 0;             // 0 opaque, 1 alpha composition, 2..14 a layer's blend mode
  int8_t inState = 0;                // 0 out; 1 in; the winding count for winding edges
  uint8_t kind = 0;                  // FillKind
  uint8_t prepared = 0;
  int8_t hitCount = 0;               // hit testing's crossing count; 0 outside a test
  SolidSpanWriter drawDirect = nullptr;  // writes an opaque span of the current row
  SpanOperation drawSpan = nullptr;      // composes the fill onto a span buffer
  EdgeBounds* edgeBounds = nullptr;
  RenderLayerStack* layerStack = nullptr;  // the fill's own copy, or null
  void* kindData = nullptr;          // kind 0: the solid pattern above
};

// Fill operations. The owning rasterizer supplies the target format, the
// solid mode and the dither origin the preparation reads.
namespace fill_node {
// A mask is never drawn; a masked fill shows only where every mask of its
// chain is in.
inline bool isHidden(const FillNode& fill) {
  if (fill.kind == static_cast<uint8_t>(FillKind::kMask)) return true;
  for (const FillNode* mask = fill.maskChain; mask != nullptr && mask != maskChainEnd(); mask = mask->maskChain)
    if (mask->inState == 0) return true;
  return false;
}

// No kind data, bounds or layer stack, not prepared, links and mask chain
// cleared, both span operations no-ops.
void init(FillNode& fill, RowContext* rasterizer);
// Keeps the data when the kind is unchanged (kind 0 only when data exists);
// otherwise frees the old data and bounds and allocates the new kind's.
void setKind(FillNode& fill, FillKind kind);
// The edge-bounds record, created on first use; null when memory runs out.
EdgeBounds* edgeBounds(FillNode& fill);
// Chooses the span operations and precomputes the kind data, once.
void prepareSpans(FillNode& fill);
// Forgets what preparation made (preparation runs again) and frees the
// layer-stack copy.
void releaseKindData(FillNode& fill);
// releaseKindData, then frees the kind data and the edge bounds.
void dispose(FillNode& fill);
// Gives the fill its own copy of the stack (layer_stack::assign into a copy
// made on first use); false when memory runs out, the fill then has none.
[[nodiscard]] bool assignLayerStack(FillNode& fill, const RenderLayerStack& stack);
// Frees the fill's layer-stack copy and its entries.
void releaseLayerStack(FillNode& fill);
// Chooses the span operations of a fill that received a layer stack.
void chooseLayeredOperations(FillNode& fill);
// Evaluates the fill's colour at pixel px of the current row into its
// colour field, cached under (row << 16) | px; solid fills keep theirs.
void evaluatePixel(FillNode& fill, int32_t row, int32_t px);

// The colour of a fill at pixel px of the row: fills of a kind with a
// per-pixel evaluation are evaluated (cached under the pixel's key).
inline const Pixel64& colourAt(FillNode& fill, int32_t row, int32_t px) {
  if (fill.kind != static_cast<uint8_t>(FillKind::kSolid)) evaluatePixel(fill, row, px);
  return fill.colour;
}
// The colour of the one opaque fill of a list without translucent fills.
// Evaluated colours are opaque by the fill's own claim, so their alpha is
// made exact.
inline const Pixel64& opaqueColourAt(FillNode& fill, int32_t row, int32_t px) {
  if (fill.kind != static_cast<uint8_t>(FillKind::kSolid)) {
    evaluatePixel(fill, row, px);
    fill.colour.alpha = 255;
  }
  return fill.colour;
}
}  // namespace fill_node

// The packed colour of a solid fill prepared for a target of format 4..8.
inline uint32_t solidPackedValue(const FillNode& fill) {
  uint32_t value;
  std::memcpy(&value, fill.kindData, sizeof value);
  return value;
}

// The 32-bit word of pattern row (row & 3) of a solid fill prepared for an
// indexed target, in memory byte order.
inline uint32_t solidPatternWord(const FillNode& fill, int32_t row) {
  uint32_t word;
  std::memcpy(&word, static_cast<const uint8_t*>(fill.kindData) + kSolidPatternRowBytes * (row & 3), sizeof word);
  return word;
}
