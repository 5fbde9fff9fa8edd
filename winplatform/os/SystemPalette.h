// The system palette of a palette display: simulated, since the displays this layer drives are true colour.
#pragma once

#include <cstdint>

struct SystemPaletteEntry {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t flags = 0;
};

inline constexpr int32_t kSystemPaletteSize = 256;
// The colours a palette display keeps for itself, half at each end.
inline constexpr int32_t kSystemReservedColours = 20;

// kSystemReservedColours on a palette display (screenInfo().paletteDevice),
// else 0.
int32_t systemReservedColourCount();

// The 256 entries as they stand: the reserved colours at both ends, the
// entries between as the last realised palette left them (black at first).
void readSystemPalette(SystemPaletteEntry* entries);

// Replaces count entries from first (clipped to the palette): what realising
// a foreground palette does, and how a test plays another program changing
// the display's colours. User-interface thread only.
void writeSystemPalette(int32_t first, int32_t count, const SystemPaletteEntry* entries);

// The palette of a display that has just started.
void resetSystemPalette();
