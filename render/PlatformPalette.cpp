// The platform palette objects of colour tables (headless platform).
#include "render/PlatformPalette.h"

#include <algorithm>

#include "render/ColourTable.h"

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

// A table without its platform palette still maps colours; it only has no
// palette to select into a device context.
void ColourTable::createPlatformPalette() {
  PlatformPalette* palette = PlatformPalette::create(colours);
  platformPalette = palette != nullptr ? palette->handle() : 0;
}

void ColourTable::deletePlatformPalette() {
  delete PlatformPalette::fromHandle(platformPalette);
  platformPalette = 0;
}
