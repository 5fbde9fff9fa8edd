// The SSE2 form of the glyph coverage rule: one pixel's four lanes in the low half of a register.
#include <emmintrin.h>

#include "render/GlyphCompose.h"

void composeGlyphPixelVector(Pixel64& pixel, const Pixel64& colour, const Pixel64& coverage) {
  const __m128i l = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&pixel));
  const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&colour));
  const __m128i u = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&coverage));
  const __m128i a = _mm_shufflelo_epi16(c, 0xFF);
  // A x L fits 16 unsigned bits.
  const __m128i d = _mm_subs_epi16(c, _mm_srli_epi16(_mm_mullo_epi16(a, l), 8));
  const __m128i product = _mm_unpacklo_epi16(_mm_mullo_epi16(u, d), _mm_mulhi_epi16(u, d));
  const __m128i step = _mm_packs_epi32(_mm_srai_epi32(product, 8), _mm_setzero_si128());
  __m128i v = _mm_adds_epi16(l, step);
  v = _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(255));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&pixel), v);
}
