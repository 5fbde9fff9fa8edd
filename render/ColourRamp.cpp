// Builds colour ramps: stop interpolation, the linear-light conversions and premultiplication.
#include "render/ColourRamp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The sRGB transfer function of IEC 61966-2-1 on byte values, truncated
// after scaling back to 0..255.
uint8_t toLinearLight(uint8_t value) {
  const double x = value / 255.0;
  const double linear = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
  return static_cast<uint8_t>(std::clamp(linear * 255.0, 0.0, 255.0));
}

uint8_t fromLinearLight(uint8_t value) {
  const double x = value / 255.0;
  const double stored = x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::clamp(stored * 255.0, 0.0, 255.0));
}

// Byte lookups of both conversions, made once; the ramp builder runs for
// every new gradient, the conversions 257 times a ramp.
struct LinearLightTables {
  uint8_t toLinear[256];
  uint8_t fromLinear[256];
  LinearLightTables() {
    for (int v = 0; v < 256; ++v) {
      toLinear[v] = toLinearLight(static_cast<uint8_t>(v));
      fromLinear[v] = fromLinearLight(static_cast<uint8_t>(v));
    }
  }
};

const LinearLightTables& linearLightTables() {
  static const LinearLightTables tables;
  return tables;
}

// A stop colour as red, green, blue, alpha, in the interpolation's scale.
struct StopColour {
  int32_t channel[4];
};

StopColour stopColour(const GradientStops& stops, int index, RampInterpolation interpolation) {
  StopColour c{};
  for (int k = 0; k < 4; ++k) c.channel[k] = stops.colours[index][k];
  if (interpolation == RampInterpolation::kLinearLight) {
    const LinearLightTables& tables = linearLightTables();
    for (int k = 0; k < 3; ++k) c.channel[k] = tables.toLinear[c.channel[k]];
  }
  return c;
}

}  // namespace

void buildColourRamp(ColourRamp* ramp, const GradientStops& stops, RampInterpolation interpolation) {
  if (ramp == nullptr) return;
  const int count = std::min<int>(stops.count, GradientStops::kMaxStops);
  if (count == 0) {
    std::memset(ramp->entries, 0, sizeof ramp->entries);
    return;
  }
  const LinearLightTables& tables = linearLightTables();
  StopColour previous = stopColour(stops, 0, interpolation);
  StopColour current = previous;
  int32_t previousRatio = 0;
  int32_t currentRatio = stops.ratios[0];
  int nextStop = 1;
  for (int32_t p = 0; p < ColourRamp::kEntries; ++p) {
    // At most one stop is taken per entry, so stops that share a ratio
    // switch one entry after it.
    if (p > currentRatio) {
      previous = current;
      previousRatio = currentRatio;
      if (nextStop < count) {
        current = stopColour(stops, nextStop, interpolation);
        currentRatio = stops.ratios[nextStop];
        ++nextStop;
      } else {
        currentRatio = 256;
      }
    }
    const int32_t dp = p - previousRatio;
    const int32_t dn = currentRatio - p;
    int32_t c[4];
    for (int k = 0; k < 4; ++k) {
      if (dp + dn <= 0) {
        c[k] = previous.channel[k];
      } else if (dn < 0) {
        // The one-stop-an-entry rule can leave p past the current stop's
        // ratio (several stops close together, or stops out of order); the
        // weights would then extrapolate beyond 0..255. Past its ratio the
        // gradient has the current stop's colour.
        c[k] = current.channel[k];
      } else {
        c[k] = (previous.channel[k] * dn + current.channel[k] * dp) / (dp + dn);
      }
    }
    if (interpolation == RampInterpolation::kLinearLight) {
      for (int k = 0; k < 3; ++k) c[k] = tables.fromLinear[c[k]];
    }
    const int32_t a = c[3];
    if (a == 0) {
      c[0] = c[1] = c[2] = 0;
    } else if (a != 255) {
      for (int k = 0; k < 3; ++k) c[k] = (c[k] * (a + 1)) >> 8;
    }
    uint8_t* entry = ramp->entries[p];
    entry[0] = static_cast<uint8_t>(c[2]);
    entry[1] = static_cast<uint8_t>(c[1]);
    entry[2] = static_cast<uint8_t>(c[0]);
    entry[3] = static_cast<uint8_t>(a);
  }
}
