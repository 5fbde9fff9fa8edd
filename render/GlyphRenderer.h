// What a glyph fill needs of the text renderer: the glyph record, the settings it hands on, and the call that renders a glyph's coverage.
#pragma once

#include <cstdint>

#include "render/GlyphBitmap.h"

// Seven words the text renderer reads when it renders a glyph; the fill
// only stores them, shares equal ones and hands them on.
struct GlyphSettings {
  uint32_t words[7] = {};
  friend bool operator==(const GlyphSettings&, const GlyphSettings&) = default;
};

// The settings a new record starts from: the floats 16.0, 0.0, 0.5, -0.56
// and 1.0, then two zero words.
GlyphSettings defaultGlyphSettings();

// One glyph placed on the target. Rows and columns are target pixels; the
// key of the active list is left << 16 | secondX.
struct GlyphRecord {
  int16_t left = 0;
  uint16_t secondX = 0;
  int16_t top = 0;
  int16_t bottom = 0;            // the last row the glyph may cover
  uint32_t colour = 0;           // alpha in the top byte, premultiplied red, green, blue below
  GlyphBitmap* bitmap = nullptr;  // one reference held by the fill once rendered
  const void* face = nullptr;    // what the text renderer renders the glyph from
  uint32_t glyph = 0;
  int32_t size = 0;
  int16_t settingsIndex = -1;
};

// The text subsystem's glyph renderer, as the glyph fills call it. An
// implementation serialises its glyph cache itself.
class GlyphRenderer {
 public:
  // Finds or renders the record's coverage bitmap in the format and stores
  // it in record.bitmap without adding a reference for the fill (the fill
  // adds its own); leaves it null when the glyph cannot be rendered.
  virtual void renderGlyph(GlyphCoverageFormat format, const GlyphSettings& settings, GlyphRecord& record) = 0;

 protected:
  ~GlyphRenderer() = default;
};
