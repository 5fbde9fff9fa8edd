// The display palette of screens of 8 bits or fewer: built from the system palette, checked against it, realised, and the halftone palette.
#include "winplatform/host/DisplayPalette.h"

#include <algorithm>

#include "render/ColourTable.h"
#include "winplatform/host/PlatformPalette.h"
#include "winplatform/os/SystemPalette.h"
#include "winplatform/os/Window.h"

namespace {

// The display palette record: shared by every display colour table made
// from it, rebuilt at each build.
ColourList g_displayPaletteRecord;
PlatformPalette* g_halftonePalette = nullptr;

// The system palette with the reserved entries' flags cleared and the ones
// between them marked not to collapse.
void readMarkedSystemPalette(SystemPaletteEntry* entries, int32_t reserved) {
  readSystemPalette(entries);
  const int32_t half = reserved / 2;
  for (int32_t i = 0; i < kSystemPaletteSize; ++i) {
    const bool kept = i < half || i >= kSystemPaletteSize - half;
    entries[i].flags = kept ? 0 : kPaletteEntryNoCollapse;
  }
}

// The halftone entries of the whole palette; the ones under the reserved
// colours are overwritten by them.
void fillHalftoneTable(SystemPaletteEntry* table, int32_t reserved) {
  const int32_t first = reserved / 2;
  const int32_t last = kSystemPaletteSize - 1 - reserved / 2;
  int32_t index = first;
  for (int32_t k = 0; k < kHalftoneGreys && index <= last; ++k, ++index) {
    const auto grey = static_cast<uint8_t>(k * 255 / (kHalftoneGreys - 1));
    table[index] = SystemPaletteEntry{grey, grey, grey, kPaletteEntryNoCollapse};
  }
  // Without reserved colours the palette has room past the cube's 216
  // entries; those stay black.
  for (int32_t j = 0; j < 216 && index <= last; ++j, ++index) {
    table[index] = SystemPaletteEntry{kHalftoneCubeLevels[j / 36], kHalftoneCubeLevels[j / 6 % 6],
                                      kHalftoneCubeLevels[j % 6], kPaletteEntryNoCollapse};
  }
}

}  // namespace

ColourTable* buildDisplayColourTable(ColourTableCache* cache) {
  const ScreenInfo screen = screenInfo();
  if (cache == nullptr || screen.bitsPerPixel > 8) return nullptr;
  SystemPaletteEntry entries[kSystemPaletteSize];
  if (screen.paletteDevice && screen.bitsPerPixel == 8) {
    readMarkedSystemPalette(entries, systemReservedColourCount());
  } else {
    readSystemPalette(entries);
  }
  g_displayPaletteRecord.count = kSystemPaletteSize;
  for (int32_t i = 0; i < kSystemPaletteSize; ++i) {
    g_displayPaletteRecord.entries[i] = colourEntry(entries[i].red, entries[i].green, entries[i].blue, entries[i].flags);
  }
  return cache->acquire(g_displayPaletteRecord, false);
}

const ColourList& displayPaletteRecord() { return g_displayPaletteRecord; }

PlatformPalette* platformPaletteOf(ColourTable* table) {
  if (table == nullptr) return nullptr;
  if (table->platformPalette == 0) table->createPlatformPalette();
  return PlatformPalette::fromHandle(table->platformPalette);
}

bool systemPaletteDiffers(const ColourTable& table) {
  SystemPaletteEntry entries[kSystemPaletteSize];
  readSystemPalette(entries);
  ColourList current;
  current.count = kSystemPaletteSize;
  for (int32_t i = 0; i < kSystemPaletteSize; ++i) {
    current.entries[i] = colourEntry(entries[i].red, entries[i].green, entries[i].blue, 0);
  }
  return !ColourTable::equals(current, table.colours);
}

void releaseDisplayColourTable(ColourTableCache* cache, ColourTable** slot) {
  if (*slot == nullptr) return;
  if (cache != nullptr) {
    cache->release(*slot);
  } else {
    --(*slot)->refCount;
  }
  *slot = nullptr;
}

PlatformPalette* halftonePalette() {
  if (g_halftonePalette != nullptr) return g_halftonePalette;
  const int32_t reserved = systemReservedColourCount();
  SystemPaletteEntry table[kSystemPaletteSize];
  fillHalftoneTable(table, reserved);
  SystemPaletteEntry entries[kSystemPaletteSize];
  readSystemPalette(entries);
  const int32_t half = reserved / 2;
  ColourList colours;
  colours.count = kSystemPaletteSize;
  for (int32_t i = 0; i < kSystemPaletteSize; ++i) {
    const bool kept = i < half || i >= kSystemPaletteSize - half;
    const SystemPaletteEntry& entry = kept ? entries[i] : table[i];
    colours.entries[i] = colourEntry(entry.red, entry.green, entry.blue, 0);
  }
  PlatformPalette* palette = PlatformPalette::create(colours);
  if (palette == nullptr) return nullptr;
  // The reserved colours keep the system's meaning: they carry no flag.
  for (int32_t i = 0; i < kSystemPaletteSize; ++i) {
    if (i < half || i >= kSystemPaletteSize - half) palette->entries[i].flags = 0;
  }
  g_halftonePalette = palette;
  return palette;
}

void releaseHalftonePalette() {
  delete g_halftonePalette;
  g_halftonePalette = nullptr;
}

int32_t realizePalette(const PlatformPalette& palette, PaletteRealization realization) {
  const int32_t reserved = systemReservedColourCount();
  if (reserved == 0 || realization == PaletteRealization::kBackground) return 0;
  SystemPaletteEntry entries[kSystemPaletteSize];
  readSystemPalette(entries);
  int32_t changed = 0;
  const int32_t end = std::min(palette.count, kSystemPaletteSize - reserved / 2);
  for (int32_t i = reserved / 2; i < end; ++i) {
    const PlatformPaletteEntry& wanted = palette.entries[i];
    SystemPaletteEntry& entry = entries[i];
    if (entry.red == wanted.red && entry.green == wanted.green && entry.blue == wanted.blue) continue;
    entry = SystemPaletteEntry{wanted.red, wanted.green, wanted.blue, 0};
    ++changed;
  }
  if (changed > 0) writeSystemPalette(0, kSystemPaletteSize, entries);
  return changed;
}
