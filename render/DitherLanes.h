// The 4 x 4 dither matrix laid out as eight 16-bit lanes per row and phase,
// for the packed-lane (SSE2) row functions.
#pragma once

#include <cstdint>

#include "render/PixelTables.h"

// [row][phase][lane]: the dither value of the pixel lane pixels to the
// right of a column whose phase (column & 3) is phase, in row (y & 3).
struct DitherLanes {
  alignas(16) uint16_t lanes[4][4][8];
  DitherLanes() : lanes{} {
    for (int y = 0; y < 4; ++y)
      for (int phase = 0; phase < 4; ++phase)
        for (int lane = 0; lane < 8; ++lane) lanes[y][phase][lane] = kDither4x4[y * 4 + ((phase + lane) & 3)];
  }
};

inline const DitherLanes& ditherLanes() {
  static const DitherLanes table;
  return table;
}
