// A palette of up to 256 colours, as bitmaps and indexed buffers hold it.
#pragma once

#include <cstdint>

// Each entry read as a little-endian word is fourth << 24 | red << 16 |
// green << 8 | blue; in bitmap palettes the fourth byte is alpha.
struct ColourList {
  static constexpr int32_t kMaxEntries = 256;

  int32_t count = 0;
  uint32_t entries[kMaxEntries] = {};
};

static_assert(sizeof(ColourList) == 4 + 4 * ColourList::kMaxEntries, "count word and 256 entries");

inline constexpr uint32_t colourEntry(uint32_t red, uint32_t green, uint32_t blue, uint32_t fourth) {
  return fourth << 24 | red << 16 | green << 8 | blue;
}
