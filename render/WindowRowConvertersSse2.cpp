// SSE2 forms of the row converters into window rows: the 16- and 24-bit conversions eight pixels a step, the 32-bit copy.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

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
WindowRow tailOf(const WindowRow& row, int32_t done, int32_t sourceBytes) {
  WindowRow tail = row;
  tail.destination = row.destination + done;
  tail.source = row.source + static_cast<ptrdiff_t>(sourceBytes) * done;
  tail.count = row.count - done;
  return tail;
}

// Four 3-byte pixels from the first 12 bytes of v, each in the low three
// bytes of a lane, with the opaque alpha over the fourth.
inline __m128i spreadFour(__m128i v, __m128i opaque) {
  const __m128i firstTwo = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
  const __m128i lastTwo = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
  return _mm_or_si128(_mm_unpacklo_epi64(firstTwo, lastTwo), opaque);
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
  if (i < row.count) windowRowFrom555(tailOf(row, i, 2));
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
  if (i < row.count) windowRowFrom565(tailOf(row, i, 2));
}

// Eight pixels from 24 bytes a step; each 16-byte load reads four pixels and
// four bytes past them, so the loop stops while a whole load stays inside
// the row and the scalar reference takes the rest.
void windowRowFrom24Sse2(const WindowRow& row) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int32_t i = 0;
  for (; i + 10 <= row.count; i += 8) {
    const uint8_t* s = row.source + 3 * static_cast<ptrdiff_t>(i);
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.destination + i), spreadFour(first, opaque));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.destination + i + 4), spreadFour(second, opaque));
  }
  if (i < row.count) windowRowFrom24(tailOf(row, i, 3));
}

// A straight copy in 16-byte moves. The C library's copy of rows of this
// size uses a string-move instruction that some processors run ten times
// slower when the destination lies just above the source modulo 4 KB, which
// two buffers from the same allocator easily do; plain vector moves have no
// such cliff and keep up with it otherwise.
void windowRowCopy32Sse2(const WindowRow& row) {
  const uint8_t* s = row.source;
  auto* d = reinterpret_cast<uint8_t*>(row.destination);
  const size_t bytes = static_cast<size_t>(row.count) * 4;
  size_t i = 0;
  for (; i + 64 <= bytes; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 32));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 48));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), a);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 16), b);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 32), c);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 48), e);
  }
  for (; i + 16 <= bytes; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)));
  }
  for (; i < bytes; i += 4) std::memcpy(d + i, s + i, 4);
}
