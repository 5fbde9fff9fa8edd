// Glyph coverage bitmaps: one block holding the record and its rows, freed with the last reference.
#include "render/GlyphBitmap.h"

#include <cstring>
#include <new>

#include "runtime/memory/Memory.h"

namespace glyph_bitmap {

GlyphBitmap* create(GlyphCoverageFormat format, uint16_t width, uint16_t height) {
  const size_t rows = rowBytes(format, width) * height;
  void* block = allocMemory(sizeof(GlyphBitmap) + rows);
  if (block == nullptr) return nullptr;
  auto* bitmap = new (block) GlyphBitmap{};
  bitmap->width = width;
  bitmap->height = height;
  bitmap->format = format;
  bitmap->references = 1;
  bitmap->coverage = static_cast<uint8_t*>(block) + sizeof(GlyphBitmap);
  std::memset(bitmap->coverage, 0, rows);
  return bitmap;
}

void addReference(GlyphBitmap& bitmap) { ++bitmap.references; }

void release(GlyphBitmap* bitmap) {
  if (bitmap == nullptr || --bitmap->references > 0) return;
  bitmap->~GlyphBitmap();
  freeMemory(bitmap);
}

}  // namespace glyph_bitmap
