// The window system's bitmap font: printable ASCII glyphs of 5 by 9 pixels,
// their placement in a line, and UTF-8 decoding for text drawing.
#pragma once

#include <cstdint>

// A glyph is kUiGlyphRows rows of kUiGlyphColumns pixels; bit 4 of a row is
// its leftmost pixel. Rows 0-6 stand on the baseline, rows 7-8 descend.
inline constexpr int32_t kUiGlyphColumns = 5;
inline constexpr int32_t kUiGlyphRows = 9;
// Each character advances by a cell: the glyph and one column of spacing.
inline constexpr int32_t kUiCellWidth = 6;
// A line: one blank row, the glyph rows, one blank row.
inline constexpr int32_t kUiLineHeight = 11;
inline constexpr int32_t kUiGlyphTop = 1;

// The rows of the glyph for a code point; a code point without a glyph
// (outside printable ASCII) gets an empty box.
const uint8_t* uiGlyphRows(uint32_t codePoint);

// Decodes the code point at *text and moves past it. A malformed sequence
// yields U+FFFD and skips one byte. Returns 0 at the terminator.
uint32_t nextUtf8CodePoint(const char** text);

// The advance of one line of text: one cell per code point.
int32_t uiTextWidth(const char* utf8);
