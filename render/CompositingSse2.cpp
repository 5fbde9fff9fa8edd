// SSE2 forms of the over rule: two pixels a register, the factor saturated at 0.
#include <emmintrin.h>

#include "render/Compositing.h"

namespace {

// 256 - alpha in every lane of each pixel. The saturating subtraction gives
// 0 for an alpha above 256, where the scalar form's factor would wrap; the
// two agree on every valid pixel.
inline __m128i overFactors(__m128i source) {
  __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(source, 0xFF), 0xFF);
  return _mm_subs_epu16(_mm_set1_epi16(256), alpha);
}

// source + ((destination x factor) >> 8) on every lane; lanes of valid
// pixels keep their products within 16 bits.
inline __m128i over(__m128i source, __m128i destination, __m128i factors) {
  return _mm_add_epi16(source, _mm_srli_epi16(_mm_mullo_epi16(destination, factors), 8));
}

inline __m128i loadPair(const Pixel64* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void storePair(Pixel64* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i loadOne(const Pixel64* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void storeOne(Pixel64* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }

}  // namespace

void composeOverVector(const Pixel64* src, Pixel64* dst, int32_t n) {
  int32_t i = 0;
  for (; i + 2 <= n; i += 2) {
    __m128i source = loadPair(src + i);
    storePair(dst + i, over(source, loadPair(dst + i), overFactors(source)));
  }
  if (i < n) {
    __m128i source = loadOne(src + i);
    storeOne(dst + i, over(source, loadOne(dst + i), overFactors(source)));
  }
}

void composeOverConstantVector(const Pixel64& colour, Pixel64* dst, int32_t n) {
  __m128i one = loadOne(&colour);
  __m128i source = _mm_unpacklo_epi64(one, one);
  __m128i factors = overFactors(source);
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    storePair(dst + i, over(source, loadPair(dst + i), factors));
    storePair(dst + i + 2, over(source, loadPair(dst + i + 2), factors));
  }
  for (; i + 2 <= n; i += 2) storePair(dst + i, over(source, loadPair(dst + i), factors));
  if (i < n) storeOne(dst + i, over(source, loadOne(dst + i), factors));
}
