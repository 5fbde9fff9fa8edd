// The scalar blend-mode formulas on premultiplied pixels, and the choice of span form.
#include "render/BlendModes.h"
#include "render/BlendModeDispatch.h"

#include <algorithm>

#include "render/RenderSimd.h"

namespace {

// x / 255 rounded down for 0..65534; the arithmetic shift keeps it a floor
// for the negative sums of overlay and hard light.
constexpr int32_t div255(int32_t x) { return (x + (x >> 8) + 1) >> 8; }

// The alpha of a source laid on a destination in the separable modes.
constexpr int32_t unionAlpha(int32_t sa, int32_t da) { return da == 255 ? 255 : sa + div255(da * (255 - sa)); }

// The normal rule on the two packed words, blue | green << 16 and
// red | alpha << 16, masked so that no lane's product spills into the next.
void blendNormal(const Pixel64& s, Pixel64& d) {
  const uint32_t factor = 256u - s.alpha;
  const uint32_t low = uint32_t{d.blue} | uint32_t{d.green} << 16;
  const uint32_t high = uint32_t{d.red} | uint32_t{d.alpha} << 16;
  const uint32_t outLow = (uint32_t{s.blue} | uint32_t{s.green} << 16) + (((low * factor) >> 8) & 0x00FF00FF);
  const uint32_t outHigh = (uint32_t{s.red} | uint32_t{s.alpha} << 16) + (((high * factor) >> 8) & 0x00FF00FF);
  d.blue = static_cast<uint16_t>(outLow);
  d.green = static_cast<uint16_t>(outLow >> 16);
  d.red = static_cast<uint16_t>(outHigh);
  d.alpha = static_cast<uint16_t>(outHigh >> 16);
}

// Every lane of the destination, alpha included, scaled by m / 256.
void scaleAllLanes(Pixel64& d, int32_t m) {
  d.blue = static_cast<uint16_t>((d.blue * m) >> 8);
  d.green = static_cast<uint16_t>((d.green * m) >> 8);
  d.red = static_cast<uint16_t>((d.red * m) >> 8);
  d.alpha = static_cast<uint16_t>((d.alpha * m) >> 8);
}

// One colour lane of the separable modes, from the lane values before the
// blend; the comparisons work on the full results before they are stored.
template <uint8_t kMode>
int32_t colourLane(int32_t sc, int32_t sa, int32_t dc, int32_t da) {
  if constexpr (kMode == 3) {
    return div255(sc * (dc - da + 255) + (255 - sa) * dc);
  } else if constexpr (kMode == 4) {
    return sc + dc - div255(sc * dc);
  } else if constexpr (kMode == 5) {
    return std::max(sc + div255((255 - sa) * dc), dc + div255((255 - da) * sc));
  } else if constexpr (kMode == 6) {
    return std::min(sc + div255((255 - sa) * dc), dc + div255((255 - da) * sc));
  } else if constexpr (kMode == 7) {
    return sc + dc - 2 * div255(std::min(dc * sa, sc * da));
  } else if constexpr (kMode == 10) {
    return dc + sa - 2 * div255(sa * dc);
  } else {
    // Overlay picks the branch by the destination, hard light by the source.
    const bool upper = kMode == 13 ? dc > (da >> 1) : sc > (sa >> 1);
    if (upper) return sc + dc + div255((sa - 2 * sc) * dc + (sc - sa) * da);
    return div255((2 * dc - da + 255) * sc + (255 - sa) * dc);
  }
}

template <uint8_t kMode>
void blendSeparable(const Pixel64& s, Pixel64& d) {
  const int32_t sa = s.alpha;
  const int32_t da = d.alpha;
  const int32_t blue = colourLane<kMode>(s.blue, sa, d.blue, da);
  const int32_t green = colourLane<kMode>(s.green, sa, d.green, da);
  const int32_t red = colourLane<kMode>(s.red, sa, d.red, da);
  d.blue = static_cast<uint16_t>(blue);
  d.green = static_cast<uint16_t>(green);
  d.red = static_cast<uint16_t>(red);
  d.alpha = static_cast<uint16_t>(unionAlpha(sa, da));
}

// Add and subtract treat alpha as a saturating sum.
void blendAdd(const Pixel64& s, Pixel64& d) {
  d.blue = static_cast<uint16_t>(std::min(s.blue + d.blue, 255));
  d.green = static_cast<uint16_t>(std::min(s.green + d.green, 255));
  d.red = static_cast<uint16_t>(std::min(s.red + d.red, 255));
  d.alpha = static_cast<uint16_t>(std::min(s.alpha + d.alpha, 255));
}

void blendSubtract(const Pixel64& s, Pixel64& d) {
  d.blue = static_cast<uint16_t>(std::max(d.blue - s.blue, 0));
  d.green = static_cast<uint16_t>(std::max(d.green - s.green, 0));
  d.red = static_cast<uint16_t>(std::max(d.red - s.red, 0));
  d.alpha = static_cast<uint16_t>(std::min(s.alpha + d.alpha, 255));
}

// The destination keeps the source's coverage (alpha) or loses it (erase).
void blendAlpha(const Pixel64& s, Pixel64& d) { scaleAllLanes(d, (s.alpha * 257 + 1) >> 8); }
void blendErase(const Pixel64& s, Pixel64& d) { scaleAllLanes(d, ((255 - s.alpha) * 257 + 1) >> 8); }

template <uint8_t kMode>
void blendAs(const Pixel64& s, Pixel64& d) {
  if constexpr (kMode == 8) {
    blendAdd(s, d);
  } else if constexpr (kMode == 9) {
    blendSubtract(s, d);
  } else if constexpr (kMode == 11) {
    blendAlpha(s, d);
  } else if constexpr (kMode == 12) {
    blendErase(s, d);
  } else if constexpr ((kMode >= 3 && kMode <= 7) || kMode == 10 || kMode == 13 || kMode == 14) {
    blendSeparable<kMode>(s, d);
  } else {
    blendNormal(s, d);
  }
}

template <uint8_t kMode>
void blendSpanAs(const Pixel64* s, Pixel64* d, int32_t n, BlendSource source) {
  if (source == BlendSource::kConstant) {
    const Pixel64 constant = *s;
    for (int32_t i = 0; i < n; ++i) blendAs<kMode>(constant, d[i]);
  } else {
    for (int32_t i = 0; i < n; ++i) blendAs<kMode>(s[i], d[i]);
  }
}

}  // namespace

void blendPixel(const Pixel64& s, Pixel64& d, uint8_t mode) {
  withBlendMode(mode, [&](auto m) { blendAs<decltype(m)::value>(s, d); });
}

void blendSpanScalar(const Pixel64* s, Pixel64* d, int32_t n, uint8_t mode, BlendSource source) {
  withBlendMode(mode, [&](auto m) { blendSpanAs<decltype(m)::value>(s, d, n, source); });
}

void blendSpan(const Pixel64* s, Pixel64* d, int32_t n, uint8_t mode, BlendSource source) {
  if (renderUsesVectorPath()) {
    blendSpanVector(s, d, n, mode, source);
  } else {
    blendSpanScalar(s, d, n, mode, source);
  }
}
