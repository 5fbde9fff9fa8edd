// The display palette of screens of 8 bits or fewer: built from the system palette, checked against it, realised, and the halftone palette.
#pragma once

#include <cstdint>

#include "render/ColourList.h"

class ColourTable;
class ColourTableCache;
class PlatformPalette;

// The display palette's colour table with one reference for the caller. On
// screens of 8 bits or fewer the system palette becomes the display palette
// record (on an 8-bit palette display with the flags of its reserved entries
// cleared and the entries between marked no-collapse) and an equal table is
// acquired from the cache. Null on deeper screens, without a cache, or when
// the table cannot be had.
[[nodiscard]] ColourTable* buildDisplayColourTable(ColourTableCache* cache);

// The display palette record as last built (the colours and flags the
// display palette's table was made from); empty before the first build.
const ColourList& displayPaletteRecord();

// The platform palette of a table, made on demand; null when none can be
// made.
PlatformPalette* platformPaletteOf(ColourTable* table);

// True when the colours of the system palette are no longer the table's.
[[nodiscard]] bool systemPaletteDiffers(const ColourTable& table);

// Releases the table held in *slot through the cache and clears the slot.
void releaseDisplayColourTable(ColourTableCache* cache, ColourTable** slot);

// The halftone palette: twenty greys and a 6 x 6 x 6 colour cube between
// the system's reserved colours, which keep their place. Made once and kept
// until releaseHalftonePalette; null when memory runs out.
PlatformPalette* halftonePalette();
void releaseHalftonePalette();

// The levels of each channel of the halftone cube: even steps from black to
// full intensity.
inline constexpr uint8_t kHalftoneCubeLevels[6] = {0, 51, 102, 153, 204, 255};
inline constexpr int32_t kHalftoneGreys = 20;

enum class PaletteRealization : uint8_t { kForeground, kBackground };

// Realises a palette on the display. In the foreground its entries take the
// system palette's places between the reserved colours; in the background it
// maps onto the colours that are there. The number of system palette entries
// that changed; 0 on a display without a palette.
int32_t realizePalette(const PlatformPalette& palette, PaletteRealization realization);
