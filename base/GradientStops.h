// The stop record of a gradient fill: the part of the fill its colour ramp
// is built from.
#pragma once

#include <cstdint>

// At most 16 stops, ratios ascending 0..255, colours as bytes red, green,
// blue, alpha (not premultiplied).
struct GradientStops {
  static constexpr int kMaxStops = 16;

  uint8_t count = 0;
  uint8_t ratios[kMaxStops] = {};
  uint8_t colours[kMaxStops][4] = {};
  // Bits 0-1: interpolation mode (1 interpolates in linear light).
  uint8_t spread = 0;
};
