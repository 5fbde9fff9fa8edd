// The compositing pixel: four 16-bit lanes holding 0..255 each.
#pragma once

#include <cstdint>

// Lanes in memory order blue, green, red, alpha; colour lanes are
// premultiplied by alpha. Scalar code may treat the pixel as the two 32-bit
// words blue | green << 16 and red | alpha << 16.
struct Pixel64 {
  uint16_t blue = 0;
  uint16_t green = 0;
  uint16_t red = 0;
  uint16_t alpha = 0;

  friend bool operator==(const Pixel64&, const Pixel64&) = default;
};

static_assert(sizeof(Pixel64) == 8, "a pixel is two 32-bit words");
