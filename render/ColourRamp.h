// The 257-entry colour ramp every gradient is drawn through, and the routine that builds it from a gradient's stops.
#pragma once

#include <cstdint>

#include "base/GradientStops.h"

// Entry p is the gradient's colour at position p of 256: four bytes blue,
// green, red, alpha, premultiplied.
struct ColourRamp {
  static constexpr int kEntries = 257;
  uint8_t entries[kEntries][4] = {};
};

// How a ramp blends between stops: the stored values, or linear light (the
// sRGB transfer function undone for the blend and applied again after).
enum class RampInterpolation : uint8_t {
  kStored = 0,
  kLinearLight = 1,
};

// The interpolation a spread byte's bits 0-1 select (1 linear light, every
// other value the stored values).
inline RampInterpolation rampInterpolationOf(uint8_t spread) {
  return (spread & 3) == 1 ? RampInterpolation::kLinearLight : RampInterpolation::kStored;
}

// Fills the 257 entries of *ramp from the stops; nothing happens without a
// ramp. A record of no stops gives a transparent ramp, and counts above the
// maximum use the first kMaxStops stops.
void buildColourRamp(ColourRamp* ramp, const GradientStops& stops, RampInterpolation interpolation);
