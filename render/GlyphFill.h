// Glyph coverage fills (kinds 3 and 4): their record, the glyph lists, the active list of a row, and their span operations.
#pragma once

#include <cstdint>

#include "base/Pixel64.h"
#include "render/FillNode.h"
#include "render/GlyphRenderer.h"

class Rasterizer;

// Entries refer to glyph records by index: the record array moves when it
// grows.
struct GlyphIndexEntry {
  int32_t top;
  int32_t record;
};

struct GlyphActiveEntry {
  int32_t key;     // left << 16 | secondX
  int32_t record;  // -1 for the sentinel
};

// The kind data of a glyph fill. The y index is sorted by top row on first
// use; the active list holds, sorted by key, the rendered glyphs that have
// started at or above the current row and have not finished above it,
// ended by a sentinel whose left x is 0x7FFF.
struct GlyphFill {
  int32_t firstUnfinished = 0;    // y index entry where the next rebuild starts
  uint8_t initialised = 0;
  uint8_t sorted = 0;
  uint8_t reset = 0;              // set: the next added glyph starts a new list
  int32_t glyphCount = 0;
  GlyphIndexEntry* yIndex = nullptr;
  int32_t currentRow = 0x7FFF;
  int32_t validFirst = -0x7FFF;   // rows validFirst..validEnd - 1 keep the active list
  int32_t validEnd = -0x7FFF;
  int32_t searchStart = 0;        // active entry the next span's walk starts at
  int32_t searchX = 0;            // x0 of the span that set searchStart
  GlyphActiveEntry* active = nullptr;
  int32_t activeCount = 0;        // the sentinel included
  int32_t activeCapacity = 0;
  GlyphRecord* records = nullptr;  // the y index has the same capacity
  int32_t recordCapacity = 0;
  GlyphSettings* settings = nullptr;
  int32_t settingsCount = 0;
  int32_t settingsCapacity = 0;
  GlyphRenderer* renderer = nullptr;  // taken from the rasterizer on first use
};

inline GlyphFill& glyphFillOf(FillNode& fill) { return *static_cast<GlyphFill*>(fill.kindData); }

inline constexpr int32_t kGlyphSentinelLeft = 0x7FFF;
// Spans starting beyond this column draw nothing.
inline constexpr int32_t kGlyphLastColumn = 32766;

// The key of the active list: as a signed word it orders by left x, then
// by the second word.
inline int32_t glyphKey(const GlyphRecord& glyph) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(glyph.left)) << 16 | glyph.secondX);
}
inline int32_t glyphKeyLeft(int32_t key) { return key >> 16; }

namespace glyph_fill {
// The first arrays (32 glyphs, 8 active entries, 2 settings records of the
// defaults); false when memory runs out, the data then stays empty.
[[nodiscard]] bool init(GlyphFill& data);
// Adds a copy of the glyph under its top row, sharing an equal settings
// record; the record's bitmap, when it has one, gains the fill's
// reference. False when memory runs out (the glyph is not added).
[[nodiscard]] bool addGlyph(GlyphFill& data, const GlyphRecord& glyph, const GlyphSettings& settings);
// Brings the active list to the row; glyphs are rendered through the
// renderer as they join it.
void prepareRow(GlyphFill& data, GlyphCoverageFormat format, int32_t row);
// Drops the fill's reference on every glyph bitmap and frees every array;
// the data is empty and uninitialised afterwards.
void release(GlyphFill& data);

// Fill operations, called from the fill record's dispatch.
void prepare(FillNode& fill, Rasterizer& rasterizer);
void chooseLayeredOperations(FillNode& fill);
// The fill's coverage at pixel px of the row: composed into a cleared
// pixel, left in the colour field. For kind 3 the alpha lane carries the
// largest of the three coverages, so that a caller laying the colour over
// a pixel sees the glyph; the coverage resolution composes kind 3 in place
// with composePixel instead.
void evaluatePixel(FillNode& fill, int32_t row, int32_t px);
// Composes the fill's glyphs at pixel px of the row onto the pixel.
void composePixel(FillNode& fill, int32_t row, int32_t px, Pixel64& pixel);

// The span operations: kind 3 composes onto the span; kind 4 composes onto
// the span below blend mode 2 and otherwise through a cleared span, the
// layer transforms and the fill's blend.
void colourWordSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels);
void coverageByteSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels);

// Composes the glyphs of the active list over pixels x0..x1 - 1 of the
// current row (pixels[0] is x0), in the format's rule.
void composeRow(GlyphFill& data, GlyphCoverageFormat format, int32_t x0, int32_t x1, Pixel64* pixels);
}  // namespace glyph_fill
