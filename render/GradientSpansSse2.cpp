// The SSE2 gradient span generators: four pixels a step, linear exact, radial and focal in single precision.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "base/IntPoint.h"
#include "render/GradientFill.h"

namespace {

// Lanes start, start + d, start + 2d, start + 3d with 32-bit wrap-around.
inline __m128i laneRamp(int32_t start, int32_t d) {
  const __m128i base = _mm_set1_epi32(start);
  // The multiples are formed in unsigned arithmetic because signed overflow is undefined in C++.
  // The intrinsic takes its highest lane first, so the leftmost pixel sits in lane 0.
  const __m128i steps = _mm_set_epi32(static_cast<int32_t>(3u * static_cast<uint32_t>(d)),
                                      static_cast<int32_t>(2u * static_cast<uint32_t>(d)), d, 0);
  return _mm_add_epi32(base, steps);
}

// Turns four ramp positions of any sign into valid indexes. Repeat and reflect yield 0..255; only
// pad can reach entry 256.
inline __m128i spreadLanes(__m128i p, GradientSpread spread) {
  const __m128i low = _mm_set1_epi32(0xFF);
  switch (spread) {
    case GradientSpread::kReflect: {
      // Bit 8 tells odd periods from even ones, and in odd ones the low byte is inverted so the
      // ramp runs backwards. Position 300 has low byte 44 and bit 8 set, giving 255 - 44 = 211.
      const __m128i bit8 = _mm_and_si128(p, _mm_set1_epi32(0x100));
      const __m128i flip = _mm_and_si128(_mm_cmpeq_epi32(bit8, _mm_set1_epi32(0x100)), low);
      return _mm_xor_si128(_mm_and_si128(p, low), flip);
    }
    // Masking also wraps negative positions, since they are two's complement: -1 becomes 255.
    case GradientSpread::kRepeat: return _mm_and_si128(p, low);
    case GradientSpread::kPad: break;
  }
  const __m128i top = _mm_set1_epi32(256);
  // SSE2 has no signed 32-bit min or max, so compare masks do the clamping: negative lanes are
  // zeroed here, and lanes above 256 are replaced by 256 below.
  p = _mm_andnot_si128(_mm_cmplt_epi32(p, _mm_setzero_si128()), p);
  const __m128i above = _mm_cmpgt_epi32(p, top);
  return _mm_or_si128(_mm_andnot_si128(above, p), _mm_and_si128(above, top));
}

// The ramp entries of four indexes (each 0..256) as four Pixel64, of which
// the first `count` go to out.
inline void storeRampGroup(const ColourRamp& ramp, __m128i indexes, Pixel64* out, int32_t count) {
  alignas(16) int32_t index[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(index), indexes);
  uint32_t words[4];
  // All four lanes are looked up even when count is smaller, so the unused lanes must hold valid
  // indexes too.
  for (int i = 0; i < 4; ++i) std::memcpy(&words[i], ramp.entries[index[i]], 4);
  const __m128i packed = _mm_set_epi32(static_cast<int32_t>(words[3]), static_cast<int32_t>(words[2]),
                                       static_cast<int32_t>(words[1]), static_cast<int32_t>(words[0]));
  const __m128i zero = _mm_setzero_si128();
  // Interleaving with zero widens each 8-bit channel to 16 bits, two pixels per register.
  const __m128i first = _mm_unpacklo_epi8(packed, zero);
  const __m128i second = _mm_unpackhi_epi8(packed, zero);
  if (count == 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), second);
    return;
  }
  // The last group of a span goes through a local copy, so nothing is written past the caller's
  // final pixel.
  alignas(16) Pixel64 group[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(group), first);
  _mm_store_si128(reinterpret_cast<__m128i*>(group + 2), second);
  std::copy(group, group + count, out);
}

}  // namespace

void linearGradientSpanVector(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out) {
  if (gradient.ramp == nullptr || x1 <= x0) return;
  const ColourRamp& ramp = *gradient.ramp;
  const GradientSpread spread = gradientSpreadOf(gradient.stops.spread);
  const GradientRowStart s = gradientRowStart(gradient, row, x0);
  __m128i u = laneRamp(s.u, s.du);
  const __m128i stepU = _mm_set1_epi32(static_cast<int32_t>(4u * static_cast<uint32_t>(s.du)));
  const __m128i centre = _mm_set1_epi32(128);
  for (int32_t left = x1 - x0; left > 0; left -= 4, out += 4) {
    // The arithmetic shift rounds down and 128 centres the ramp: u = 0 gives 128, -0x400000 gives
    // 0 and 0x400000 gives 256.
    const __m128i p = _mm_add_epi32(_mm_srai_epi32(u, 15), centre);
    storeRampGroup(ramp, spreadLanes(p, spread), out, std::min(left, 4));
    u = _mm_add_epi32(u, stepU);
  }
}

void radialGradientSpanVector(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out) {
  if (gradient.ramp == nullptr || x1 <= x0) return;
  const ColourRamp& ramp = *gradient.ramp;
  const GradientRowStart s = gradientRowStart(gradient, row, x0);
  // Ramp units: 256 is the square's edge, 0x4000 gradient units a step.
  const __m128 unit = _mm_set1_ps(1.0f / 16384.0f);
  const __m128 lowest = _mm_set1_ps(0.001f);
  const __m128 highest = _mm_set1_ps(256.0f);
  __m128i u = laneRamp(s.u, s.du);
  __m128i v = laneRamp(s.v, s.dv);
  const __m128i stepU = _mm_set1_epi32(static_cast<int32_t>(4u * static_cast<uint32_t>(s.du)));
  const __m128i stepV = _mm_set1_epi32(static_cast<int32_t>(4u * static_cast<uint32_t>(s.dv)));
  for (int32_t left = x1 - x0; left > 0; left -= 4, out += 4) {
    // With u = 0x0C0000 and v = 0x100000, the scaled values are 48 and 64, so the distance r is 80
    // and entry 80 is used.
    const __m128 fu = _mm_mul_ps(_mm_cvtepi32_ps(u), unit);
    const __m128 fv = _mm_mul_ps(_mm_cvtepi32_ps(v), unit);
    __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(fu, fu), _mm_mul_ps(fv, fv)));
    // This clamp is pad spread built in; the gradient's own spread is not consulted here.
    r = _mm_min_ps(_mm_max_ps(r, lowest), highest);
    storeRampGroup(ramp, _mm_cvttps_epi32(r), out, std::min(left, 4));
    u = _mm_add_epi32(u, stepU);
    v = _mm_add_epi32(v, stepV);
  }
}

void focalGradientSpanVector(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out) {
  if (gradient.ramp == nullptr || x1 <= x0) return;
  const ColourRamp& ramp = *gradient.ramp;
  const GradientSpread spread = gradientSpreadOf(gradient.stops.spread);
  const GradientRowStart s = gradientRowStart(gradient, row, x0);
  const bool focal = static_cast<GradientType>(gradient.fillType) == GradientType::kFocal;
  // The limit of 250/256 keeps f * f below 1, so k stays finite and positive. A gradient that is
  // not focal gets f = 0, which reduces the formula below to the plain distance from the centre.
  const float f = focal ? static_cast<float>(std::clamp<int32_t>(gradient.focalRatio, -250, 250)) / 256.0f : 0.0f;
  const float k = 1.0f / (1.0f - f * f);
  const float scale = 1.0f / static_cast<float>(kGradientHalfSize);
  const __m128 vk = _mm_set1_ps(k);
  const __m128 vfk = _mm_set1_ps(f * k);
  // g is the horizontal distance from the focal point, not from the centre.
  const __m128 g0 = _mm_set1_ps(static_cast<float>(s.u) * scale - f);
  const __m128 y0 = _mm_set1_ps(static_cast<float>(s.v) * scale);
  const __m128 dg = _mm_set1_ps(static_cast<float>(s.du) * scale);
  const __m128 dy = _mm_set1_ps(static_cast<float>(s.dv) * scale);
  const __m128 bound = _mm_set1_ps(1073741824.0f);
  const __m128 ramp256 = _mm_set1_ps(256.0f);
  // Positions are computed from the pixel number each time instead of by adding steps, so float
  // rounding does not build up along the span.
  __m128 i = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
  const __m128 four = _mm_set1_ps(4.0f);
  for (int32_t left = x1 - x0; left > 0; left -= 4, out += 4) {
    const __m128 g = _mm_add_ps(g0, _mm_mul_ps(i, dg));
    const __m128 y = _mm_add_ps(y0, _mm_mul_ps(i, dy));
    const __m128 lead = _mm_mul_ps(vfk, g);
    // t is the positive root of (1 - f²)t² - 2fgt - (g² + y²) = 0. For f = 0.5 at the rim point u
    // = 1, v = 0 (in half sizes), g = 0.5, lead = 1/3 and q = 4/9, so t = 1, the end of the ramp.
    const __m128 q = _mm_add_ps(_mm_mul_ps(vk, _mm_add_ps(_mm_mul_ps(g, g), _mm_mul_ps(y, y))), _mm_mul_ps(lead, lead));
    const __m128 t = _mm_add_ps(lead, _mm_sqrt_ps(_mm_max_ps(q, _mm_setzero_ps())));
    __m128 scaled = _mm_mul_ps(t, ramp256);
    // Without the bound, a value too large for int32 would convert to the most negative integer,
    // and pad would pick entry 0 instead of 256.
    scaled = _mm_min_ps(_mm_max_ps(scaled, _mm_sub_ps(_mm_setzero_ps(), bound)), bound);
    // This conversion rounds to nearest under the default rounding mode, while the radial
    // generator truncates.
    storeRampGroup(ramp, spreadLanes(_mm_cvtps_epi32(scaled), spread), out, std::min(left, 4));
    i = _mm_add_ps(i, four);
  }
}

void gradientSpanVector(const GradientFill& gradient, int32_t row, int32_t x0, int32_t x1, Pixel64* out) {
  const GradientType type = static_cast<GradientType>(gradient.fillType);
  // Radial gradients that repeat or reflect need positions beyond 256, which the radial generator
  // clamps away, so they take the focal path with f = 0. Any type other than focal or radial is
  // drawn as linear.
  if (type == GradientType::kFocal ||
      (type == GradientType::kRadial && gradientSpreadOf(gradient.stops.spread) != GradientSpread::kPad)) {
    focalGradientSpanVector(gradient, row, x0, x1, out);
  } else if (type == GradientType::kRadial) {
    radialGradientSpanVector(gradient, row, x0, x1, out);
  } else {
    linearGradientSpanVector(gradient, row, x0, x1, out);
  }
}
