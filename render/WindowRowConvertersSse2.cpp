// SSE2 forms of the 16-bit row converters into window rows: eight pixels a step.
#include <emmintrin.h>

#include "render/WindowRowConverters.h"

namespace {

// Blue and green in one 16-bit lane, red and the opaque alpha in another,
// interleaved into eight 32-bit pixels.
inline void storeEight(uint32_t* destination, __m128i blue, __m128i green, __m128i red) {
  const __m128i blueGreen = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
  const __m128i redAlpha = _mm_or_si128(red, _mm_set1_epi16(static_cast<short>(0xFF00)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination), _mm_unpacklo_epi16(blueGreen, redAlpha));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + 4), _mm_unpackhi_epi16(blueGreen, redAlpha));
}

// Bit replication of a 5-bit channel, (v << 3) | (v >> 2).
inline __m128i expandFive(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2)); }

// The remaining pixels go to the scalar reference, which gives the same ones.
WindowRow tailOf(const WindowRow& row, int32_t done) {
  WindowRow tail = row;
  tail.destination = row.destination + done;
  tail.source = row.source + 2 * done;
  tail.count = row.count - done;
  return tail;
}

}  // namespace

void windowRowFrom555Sse2(const WindowRow& row) {
  const __m128i five = _mm_set1_epi16(31);
  int32_t i = 0;
  for (; i + 8 <= row.count; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.source + 2 * i));
    const __m128i blue = expandFive(_mm_and_si128(p, five));
    const __m128i green = expandFive(_mm_and_si128(_mm_srli_epi16(p, 5), five));
    const __m128i red = expandFive(_mm_and_si128(_mm_srli_epi16(p, 10), five));
    storeEight(row.destination + i, blue, green, red);
  }
  if (i < row.count) windowRowFrom555(tailOf(row, i));
}

// The 6-bit green becomes (g << 2) | 3, except that 0 stays 0.
void windowRowFrom565Sse2(const WindowRow& row) {
  const __m128i five = _mm_set1_epi16(31);
  const __m128i six = _mm_set1_epi16(63);
  const __m128i three = _mm_set1_epi16(3);
  int32_t i = 0;
  for (; i + 8 <= row.count; i += 8) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.source + 2 * i));
    const __m128i blue = expandFive(_mm_and_si128(p, five));
    const __m128i g = _mm_and_si128(_mm_srli_epi16(p, 5), six);
    const __m128i zero = _mm_cmpeq_epi16(g, _mm_setzero_si128());
    const __m128i green = _mm_andnot_si128(zero, _mm_or_si128(_mm_slli_epi16(g, 2), three));
    const __m128i red = expandFive(_mm_srli_epi16(p, 11));
    storeEight(row.destination + i, blue, green, red);
  }
  if (i < row.count) windowRowFrom565(tailOf(row, i));
}
