// SSE2 form of the prepared-transform pass: the alpha-only and all-lane modes two pixels a step.
#include <emmintrin.h>

#include "render/RenderLayerStack.h"

namespace {

inline __m128i loadPair(const Pixel64* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadOne(const Pixel64* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void storePair(Pixel64* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void storeOne(Pixel64* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// Lanes 0..255 times a multiplier of at most 256 fit the 16-bit lane.
inline __m128i alphaOnly(__m128i v, __m128i multiplier) { return _mm_srli_epi16(_mm_mullo_epi16(v, multiplier), 8); }

// clamp(((lane x multiplier) >> 8) + add, 0, 255) per lane, the product in
// 32 bits; this is the table's entry computed directly. The alpha table maps
// 0 to 0 whatever the add, so a clear pixel's alpha stays 0 here too.
inline __m128i allLanes(__m128i v, __m128i multipliers, __m128i adds) {
  const __m128i zero = _mm_setzero_si128();
  v = _mm_and_si128(v, _mm_set1_epi16(0x00FF));
  const __m128i low = _mm_mullo_epi16(v, multipliers);
  const __m128i high = _mm_mulhi_epi16(v, multipliers);
  const __m128i first = _mm_add_epi32(_mm_srai_epi32(_mm_unpacklo_epi16(low, high), 8), _mm_srai_epi32(_mm_unpacklo_epi16(zero, adds), 16));
  const __m128i second = _mm_add_epi32(_mm_srai_epi32(_mm_unpackhi_epi16(low, high), 8), _mm_srai_epi32(_mm_unpackhi_epi16(zero, adds), 16));
  const __m128i result = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(first, second), zero), _mm_set1_epi16(255));
  const __m128i clearAlpha = _mm_and_si128(_mm_cmpeq_epi16(v, zero), _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0));
  return _mm_andnot_si128(clearAlpha, result);
}

template <class Step>
void eachPair(Pixel64* pixels, int32_t n, Step step) {
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) storePair(pixels + i, step(loadPair(pixels + i)));
  if (i < n) storeOne(pixels + i, step(loadOne(pixels + i)));
}

inline __m128i pairOf(const int16_t lanes[4]) {
  return _mm_set_epi16(lanes[3], lanes[2], lanes[1], lanes[0], lanes[3], lanes[2], lanes[1], lanes[0]);
}

}  // namespace

void applyPreparedTransformVector(const PreparedTransform& prepared, Pixel64* pixels, int32_t n) {
  if (prepared.mode == PreparedTransform::kAllLanes) {
    const __m128i multipliers = pairOf(prepared.multipliers);
    const __m128i adds = pairOf(prepared.adds);
    eachPair(pixels, n, [&](__m128i v) { return allLanes(v, multipliers, adds); });
    return;
  }
  const int16_t m = prepared.multipliers[3];
  if (prepared.mode == PreparedTransform::kAlphaOnly && m >= 0 && m <= 256) {
    const __m128i multiplier = _mm_set1_epi16(m);
    eachPair(pixels, n, [&](__m128i v) { return alphaOnly(v, multiplier); });
    return;
  }
  // The table mode looks every lane up, which SSE2 cannot gather.
  applyPreparedTransformScalar(prepared, pixels, n);
}
