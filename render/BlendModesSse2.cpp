// SSE2 forms of the blend modes: two pixels (eight 16-bit lanes) a step.
#include <emmintrin.h>

#include "render/BlendModes.h"
#include "render/BlendModeDispatch.h"

namespace {

// For valid premultiplied pixels (every lane 0..255, colour <= alpha) every
// product and sum below stays inside an unsigned 16-bit lane, so the 16-bit
// arithmetic gives the scalar formulas' values exactly; overlay and hard
// light have signed sums beyond 16 bits and work in 32-bit lanes.

inline __m128i lanes255() { return _mm_set1_epi16(255); }
// All ones in the alpha lane of each pixel.
inline __m128i alphaLanes() { return _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0); }

inline __m128i broadcastAlpha(__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }

inline __m128i select(__m128i mask, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// (x + (x >> 8) + 1) >> 8 on unsigned 16-bit lanes (x at most 65,279).
inline __m128i div255(__m128i x) {
  const __m128i t = _mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), _mm_set1_epi16(1));
  return _mm_srli_epi16(t, 8);
}

// The same on signed 32-bit lanes, with the arithmetic shift.
inline __m128i div255Signed(__m128i x) {
  const __m128i t = _mm_add_epi32(_mm_add_epi32(x, _mm_srai_epi32(x, 8)), _mm_set1_epi32(1));
  return _mm_srai_epi32(t, 8);
}

inline __m128i minUnsigned16(__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); }

// Sa + div255(Da x (255 - Sa)), or 255 where Da is 255, in every lane.
inline __m128i unionAlpha(__m128i sa, __m128i da) {
  const __m128i sum = _mm_add_epi16(sa, div255(_mm_mullo_epi16(da, _mm_sub_epi16(lanes255(), sa))));
  return select(_mm_cmpeq_epi16(da, lanes255()), lanes255(), sum);
}

inline __m128i withUnionAlpha(__m128i colour, __m128i s, __m128i d) {
  return select(alphaLanes(), unionAlpha(broadcastAlpha(s), d), colour);
}

// a0 x u0 + b0 x v0 per lane of the low (high) pixel as 32-bit sums.
inline __m128i madd(__m128i a, __m128i b, __m128i u, __m128i v, bool high) {
  return high ? _mm_madd_epi16(_mm_unpackhi_epi16(a, b), _mm_unpackhi_epi16(u, v))
              : _mm_madd_epi16(_mm_unpacklo_epi16(a, b), _mm_unpacklo_epi16(u, v));
}

template <uint8_t kMode>
inline __m128i blendSeparable(__m128i s, __m128i d) {
  const __m128i sa = broadcastAlpha(s);
  const __m128i da = broadcastAlpha(d);
  const __m128i k255 = lanes255();
  __m128i colour;
  if constexpr (kMode == 3) {
    const __m128i x = _mm_add_epi16(_mm_mullo_epi16(s, _mm_add_epi16(_mm_sub_epi16(d, da), k255)),
                                    _mm_mullo_epi16(_mm_sub_epi16(k255, sa), d));
    colour = div255(x);
  } else if constexpr (kMode == 4) {
    colour = _mm_sub_epi16(_mm_add_epi16(s, d), div255(_mm_mullo_epi16(s, d)));
  } else if constexpr (kMode == 5 || kMode == 6) {
    const __m128i a = _mm_add_epi16(s, div255(_mm_mullo_epi16(_mm_sub_epi16(k255, sa), d)));
    const __m128i b = _mm_add_epi16(d, div255(_mm_mullo_epi16(_mm_sub_epi16(k255, da), s)));
    colour = kMode == 5 ? _mm_max_epi16(a, b) : _mm_min_epi16(a, b);
  } else if constexpr (kMode == 7) {
    const __m128i m = div255(minUnsigned16(_mm_mullo_epi16(d, sa), _mm_mullo_epi16(s, da)));
    colour = _mm_sub_epi16(_mm_add_epi16(s, d), _mm_add_epi16(m, m));
  } else if constexpr (kMode == 10) {
    const __m128i m = div255(_mm_mullo_epi16(sa, d));
    colour = _mm_sub_epi16(_mm_add_epi16(d, sa), _mm_add_epi16(m, m));
  } else {
    // Overlay (13) and hard light (14): both branches in 32 bits, then the
    // lane's choice, by the destination or by the source.
    const __m128i upperS = _mm_sub_epi16(sa, _mm_add_epi16(s, s));  // Sa - 2 Sc
    const __m128i upperT = _mm_sub_epi16(s, sa);                    // Sc - Sa
    const __m128i lowerF = _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(d, d), da), k255);  // 2 Dc - Da + 255
    const __m128i lowerG = _mm_sub_epi16(k255, sa);                                      // 255 - Sa
    __m128i upper[2];
    __m128i lower[2];
    for (int half = 0; half < 2; ++half) {
      const bool high = half == 1;
      upper[half] = div255Signed(madd(d, da, upperS, upperT, high));
      lower[half] = div255Signed(madd(lowerF, d, s, lowerG, high));
    }
    const __m128i upperSum = _mm_add_epi16(_mm_add_epi16(s, d), _mm_packs_epi32(upper[0], upper[1]));
    const __m128i lowerSum = _mm_packs_epi32(lower[0], lower[1]);
    const __m128i takeUpper =
        kMode == 13 ? _mm_cmpgt_epi16(d, _mm_srli_epi16(da, 1)) : _mm_cmpgt_epi16(s, _mm_srli_epi16(sa, 1));
    colour = select(takeUpper, upperSum, lowerSum);
  }
  return withUnionAlpha(colour, s, d);
}

template <uint8_t kMode>
inline __m128i blendLanes(__m128i s, __m128i d) {
  if constexpr (kMode == 8) {
    // The lanes' high bytes are zero, so a saturating byte add is the
    // saturating lane sum.
    return _mm_adds_epu8(s, d);
  } else if constexpr (kMode == 9) {
    return select(alphaLanes(), _mm_adds_epu8(s, d), _mm_subs_epu16(d, s));
  } else if constexpr (kMode == 11) {
    return div255(_mm_mullo_epi16(d, broadcastAlpha(s)));
  } else if constexpr (kMode == 12) {
    return div255(_mm_mullo_epi16(d, _mm_sub_epi16(lanes255(), broadcastAlpha(s))));
  } else if constexpr ((kMode >= 3 && kMode <= 7) || kMode == 10 || kMode == 13 || kMode == 14) {
    return blendSeparable<kMode>(s, d);
  } else {
    const __m128i factor = _mm_subs_epu16(_mm_set1_epi16(256), broadcastAlpha(s));
    return _mm_add_epi16(s, _mm_srli_epi16(_mm_mullo_epi16(d, factor), 8));
  }
}

inline __m128i loadPair(const Pixel64* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i loadOne(const Pixel64* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void storePair(Pixel64* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline void storeOne(Pixel64* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

// The odd last pixel goes through the same lanes, half a register, so that
// every pixel of a span gets the vector form's values.
template <uint8_t kMode>
void blendSpanAs(const Pixel64* s, Pixel64* d, int32_t n, BlendSource source) {
  int32_t i = 0;
  if (source == BlendSource::kConstant) {
    const __m128i constant = _mm_unpacklo_epi64(loadOne(s), loadOne(s));
    for (; i + 2 <= n; i += 2) storePair(d + i, blendLanes<kMode>(constant, loadPair(d + i)));
    if (i < n) storeOne(d + i, blendLanes<kMode>(constant, loadOne(d + i)));
  } else {
    for (; i + 2 <= n; i += 2) storePair(d + i, blendLanes<kMode>(loadPair(s + i), loadPair(d + i)));
    if (i < n) storeOne(d + i, blendLanes<kMode>(loadOne(s + i), loadOne(d + i)));
  }
}

}  // namespace

void blendSpanVector(const Pixel64* s, Pixel64* d, int32_t n, uint8_t mode, BlendSource source) {
  withBlendMode(mode, [&](auto m) { blendSpanAs<decltype(m)::value>(s, d, n, source); });
}
