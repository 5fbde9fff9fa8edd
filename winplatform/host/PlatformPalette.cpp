// The platform palette objects of colour tables.
#include "winplatform/host/PlatformPalette.h"

#include <algorithm>

PlatformPalette* PlatformPalette::create(const ColourList& colours) {
  auto* palette = new PlatformPalette;
  if (palette == nullptr) return nullptr;
  palette->count = std::clamp(colours.count, 0, ColourList::kMaxEntries);
  for (int32_t i = 0; i < palette->count; ++i) {
    uint32_t entry = colours.entries[i];
    palette->entries[i] = PlatformPaletteEntry{static_cast<uint8_t>(entry >> 16), static_cast<uint8_t>(entry >> 8),
                                               static_cast<uint8_t>(entry), kPaletteEntryNoCollapse};
  }
  return palette;
}

PlatformPaletteFactory& PlatformPaletteFactory::instance() {
  static PlatformPaletteFactory factory;
  return factory;
}

// A table without its platform palette still maps colours; it only has no
// palette to select into a device context.
uintptr_t PlatformPaletteFactory::createPalette(const ColourList& colours) {
  PlatformPalette* palette = PlatformPalette::create(colours);
  return palette != nullptr ? palette->handle() : 0;
}

void PlatformPaletteFactory::deletePalette(uintptr_t handle) { delete PlatformPalette::fromHandle(handle); }
