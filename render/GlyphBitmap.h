// Glyph coverage bitmaps: the shared, reference-counted rows of coverage a glyph renderer makes and glyph fills compose.
#pragma once

#include <cstddef>
#include <cstdint>

// The two layouts of coverage. Byte bitmaps hold one coverage a pixel;
// colour-word bitmaps hold one 32-bit word a pixel: a word below 0x1000000
// carries the red, green and blue coverages in bits 16-23, 8-15 and 0-7,
// and a word with a non-zero top byte n stands for n + 1 transparent
// pixels (the words after it in the row then describe the pixels after
// the run, so a row with runs leaves unused words at its end).
enum class GlyphCoverageFormat : uint8_t {
  kColourWords = 3,  // the coverage of fill kind 3
  kBytes = 4,        // the coverage of fill kind 4
};

// Rows are stored bottom-up: row 0 is the glyph's last row. Every row has
// room for `width` pixels of the format.
struct GlyphBitmap {
  uint16_t width = 0;
  uint16_t height = 0;
  GlyphCoverageFormat format = GlyphCoverageFormat::kBytes;
  int32_t references = 0;
  uint8_t* coverage = nullptr;  // height rows of rowBytes
};

namespace glyph_bitmap {
// Bytes of one row of the format.
inline size_t rowBytes(GlyphCoverageFormat format, uint16_t width) {
  return static_cast<size_t>(width) * (format == GlyphCoverageFormat::kColourWords ? 4u : 1u);
}
// A zeroed bitmap holding one reference; null when memory runs out.
[[nodiscard]] GlyphBitmap* create(GlyphCoverageFormat format, uint16_t width, uint16_t height);
void addReference(GlyphBitmap& bitmap);
// Drops one reference and frees the bitmap at zero; null is ignored.
void release(GlyphBitmap* bitmap);
// The stored row r (0 the glyph's last row).
inline uint8_t* row(const GlyphBitmap& bitmap, int32_t r) {
  return bitmap.coverage + static_cast<size_t>(r) * rowBytes(bitmap.format, bitmap.width);
}
}  // namespace glyph_bitmap
