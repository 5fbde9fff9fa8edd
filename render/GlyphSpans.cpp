// Glyph fill composition: glyph coverage laid onto spans and pixels, the span operations and the per-pixel evaluation.
#include <algorithm>
#include <cstring>

#include "render/BlendModes.h"
#include "render/Compositing.h"
#include "render/FillSpans.h"
#include "render/GlyphCompose.h"
#include "render/GlyphFill.h"
#include "render/Rasterizer.h"
#include "render/RenderLayerStack.h"

namespace {

// What kind 3 coverage does to the alpha lane: the span rule leaves it; a
// pixel evaluated on its own carries the largest coverage there.
enum class GlyphAlpha : uint8_t { kUntouched, kLargestCoverage };

Pixel64 unpackColour(uint32_t colour) {
  return Pixel64{static_cast<uint16_t>(colour & 0xFF), static_cast<uint16_t>((colour >> 8) & 0xFF),
                 static_cast<uint16_t>((colour >> 16) & 0xFF), static_cast<uint16_t>(colour >> 24)};
}

// The lane coverages of a colour word; alpha as the fill's rule wants it.
inline Pixel64 wordCoverage(uint32_t word, GlyphAlpha alpha) {
  const uint16_t ur = static_cast<uint16_t>((word >> 16) & 0xFF);
  const uint16_t ug = static_cast<uint16_t>((word >> 8) & 0xFF);
  const uint16_t ub = static_cast<uint16_t>(word & 0xFF);
  const uint16_t ua = alpha == GlyphAlpha::kLargestCoverage ? std::max({ur, ug, ub}) : uint16_t{0};
  return Pixel64{ub, ug, ur, ua};
}

// One glyph's stored row over the span pixels it shares with x0..x1 - 1.
void composeGlyph(const GlyphRecord& glyph, int32_t bitmapRow, GlyphCoverageFormat format, GlyphAlpha alpha,
                  int32_t x0, int32_t x1, Pixel64* pixels) {
  const GlyphBitmap& bitmap = *glyph.bitmap;
  const int32_t left = glyph.left;
  const int32_t first = std::max(left, x0) - left;
  const int32_t last = std::min(left + static_cast<int32_t>(bitmap.width), x1) - left;
  if (first >= last) return;
  const uint8_t* row = glyph_bitmap::row(bitmap, bitmapRow);
  // Glyph pixel p lands on span pixel p + shift (shift < 0 when the glyph
  // starts left of the span).
  const int32_t shift = left - x0;
  const Pixel64 colour = unpackColour(glyph.colour);
  const GlyphPixelComposer compose = glyphPixelComposer();
  if (format == GlyphCoverageFormat::kBytes) {
    for (int32_t p = first; p < last; ++p)
      if (row[p] != 0) compose(pixels[p + shift], colour, Pixel64{row[p], row[p], row[p], row[p]});
    return;
  }
  // Pixels before `first` are walked too: a run word may cover them.
  int32_t p = 0;
  for (int32_t word = 0; word < bitmap.width && p < last; ++word) {
    uint32_t w;
    std::memcpy(&w, row + 4 * static_cast<size_t>(word), sizeof w);
    if ((w >> 24) != 0) {
      p += static_cast<int32_t>(w >> 24) + 1;
      continue;
    }
    if (p >= first && w != 0) compose(pixels[p + shift], colour, wordCoverage(w, alpha));
    ++p;
  }
}

void composeActive(GlyphFill& data, GlyphCoverageFormat format, GlyphAlpha alpha, int32_t x0, int32_t x1,
                   Pixel64* pixels) {
  if (x0 > kGlyphLastColumn || x1 <= x0 || data.activeCount == 0) return;
  const int32_t row = data.currentRow;
  // Spans of a row come left to right: a walk starts past the glyphs that
  // ended left of an earlier span, and over again for a span further left.
  if (x0 < data.searchX) data.searchStart = 0;
  data.searchX = x0;
  while (data.active[data.searchStart].record >= 0) {
    const GlyphRecord& glyph = data.records[data.active[data.searchStart].record];
    if (glyph.left + static_cast<int32_t>(glyph.bitmap->width) > x0) break;
    ++data.searchStart;
  }
  for (int32_t i = data.searchStart; i < data.activeCount; ++i) {
    const GlyphActiveEntry& entry = data.active[i];
    if (entry.record < 0 || glyphKeyLeft(entry.key) >= x1) break;
    const GlyphRecord& glyph = data.records[entry.record];
    // The record's rows bound the bitmap's, whichever rebuild let it in.
    if (glyph.top > row || glyph.bottom < row) continue;
    const int32_t offset = row - glyph.top;
    if (offset >= glyph.bitmap->height) continue;
    composeGlyph(glyph, glyph.bitmap->height - offset - 1, format, alpha, x0, x1, pixels);
  }
}

GlyphCoverageFormat formatOf(const FillNode& fill) {
  return fill.kind == static_cast<uint8_t>(FillKind::kGlyphCoverage) ? GlyphCoverageFormat::kColourWords
                                                                       : GlyphCoverageFormat::kBytes;
}

GlyphFill* dataOf(FillNode& fill) {
  auto* data = static_cast<GlyphFill*>(fill.kindData);
  return data != nullptr && data->initialised != 0 ? data : nullptr;
}

void chooseOperations(FillNode& fill) {
  fill.drawDirect = drawNothing;
  if (fill.kindData == nullptr) {
    fill.drawSpan = composeNothing;
    return;
  }
  fill.drawSpan = formatOf(fill) == GlyphCoverageFormat::kColourWords ? glyph_fill::colourWordSpan
                                                                       : glyph_fill::coverageByteSpan;
}

}  // namespace

namespace glyph_fill {

void composeRow(GlyphFill& data, GlyphCoverageFormat format, int32_t x0, int32_t x1, Pixel64* pixels) {
  composeActive(data, format, GlyphAlpha::kUntouched, x0, x1, pixels);
}

void prepare(FillNode& fill, Rasterizer& rasterizer) {
  chooseOperations(fill);
  if (fill.kindData != nullptr && glyphFillOf(fill).renderer == nullptr)
    glyphFillOf(fill).renderer = rasterizer.glyphRenderer;
}

void chooseLayeredOperations(FillNode& fill) { chooseOperations(fill); }

void colourWordSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels) {
  GlyphFill* data = dataOf(fill);
  if (data == nullptr) return;
  prepareRow(*data, GlyphCoverageFormat::kColourWords, fill.rasterizer->rowY);
  composeRow(*data, GlyphCoverageFormat::kColourWords, x0, x1, pixels);
}

void coverageByteSpan(FillNode& fill, int32_t x0, int32_t x1, Pixel64* pixels) {
  GlyphFill* data = dataOf(fill);
  if (data == nullptr) return;
  prepareRow(*data, GlyphCoverageFormat::kBytes, fill.rasterizer->rowY);
  if (fill.blendMode < 2) {
    composeRow(*data, GlyphCoverageFormat::kBytes, x0, x1, pixels);
    return;
  }
  Pixel64 samples[kMaxSpanPixels];
  for (int32_t start = x0; start < x1; start += kMaxSpanPixels) {
    const int32_t end = std::min(x1, start + kMaxSpanPixels);
    const int32_t n = end - start;
    std::fill_n(samples, n, Pixel64{});
    composeRow(*data, GlyphCoverageFormat::kBytes, start, end, samples);
    if (fill.layerStack != nullptr) applyLayerTransforms(*fill.layerStack, samples, n);
    blendSpan(samples, pixels + (start - x0), n, fill.blendMode, BlendSource::kSpan);
  }
}

void evaluatePixel(FillNode& fill, int32_t row, int32_t px) {
  fill.colour = Pixel64{};
  GlyphFill* data = dataOf(fill);
  if (data == nullptr) return;
  const GlyphCoverageFormat format = formatOf(fill);
  prepareRow(*data, format, row);
  composeActive(*data, format, GlyphAlpha::kLargestCoverage, px, px + 1, &fill.colour);
}

void composePixel(FillNode& fill, int32_t row, int32_t px, Pixel64& pixel) {
  GlyphFill* data = dataOf(fill);
  if (data == nullptr) return;
  const GlyphCoverageFormat format = formatOf(fill);
  prepareRow(*data, format, row);
  composeRow(*data, format, px, px + 1, &pixel);
}

}  // namespace glyph_fill
