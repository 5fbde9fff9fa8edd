// The 256-bit (AVX2) form of the 32-bit over-blend row converter.
//
// This is the one file built with the extension enabled, so it holds only
// functions of its own (in an unnamed namespace) besides the converter:
// an inline function shared with other files would be emitted here with
// the wider instructions and could be the copy the linker keeps.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "render/RowConverters.h"

namespace {

// Eight pixels over eight, two channels per 32-bit lane, with the same
// rounding as the scalar form. Each pixel's alpha is spread into the low
// byte of both of its 16-bit halves: that word is 0 exactly when the pixel
// is transparent, and 256 less it is the destination's scale. Blue and red
// are shifted to the high bytes so that the high half of the product with
// the scale is (channel x scale) >> 8 in the low bytes; green and alpha keep
// the high bytes of the low half. A transparent source pixel scales the
// destination by 256/256, which keeps it exactly, and is cleared before the
// sum whatever colour bits it carries; an opaque one gives itself.
inline __m256i blendEight(__m256i s, __m256i d) {
  const __m256i spreadAlpha = _mm256_setr_epi8(3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1,  //
                                               3, -1, 3, -1, 7, -1, 7, -1, 11, -1, 11, -1, 15, -1, 15, -1);
  const __m256i highBytes = _mm256_set1_epi32(static_cast<int32_t>(0xFF00FF00u));
  const __m256i full = _mm256_set1_epi16(256);
  __m256i alpha = _mm256_shuffle_epi8(s, spreadAlpha);
  __m256i kept = _mm256_andnot_si256(_mm256_cmpeq_epi32(alpha, _mm256_setzero_si256()), s);
  __m256i inverse = _mm256_sub_epi16(full, alpha);
  __m256i blueRed = _mm256_mulhi_epu16(_mm256_slli_epi16(d, 8), inverse);
  __m256i greenAlpha = _mm256_and_si256(_mm256_mullo_epi16(_mm256_srli_epi16(d, 8), inverse), highBytes);
  return _mm256_adds_epu8(kept, _mm256_or_si256(blueRed, greenAlpha));
}

inline __m256i load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// Pixels per group: one 64-byte cache line of source.
constexpr int32_t kGroup = 16;

// Both rows are prefetched this many bytes ahead of the group. The blend
// does too little per byte to hide memory latency, and a blit walks each
// buffer upwards as one stream (PixelBuffer::blit orders bottom-up rows so),
// so half a page ahead runs on into the next row's start rather than past
// anything useful. A prefetch beyond the buffer's end is dropped without a
// fault; its address is formed as an integer, as it may lie outside every
// object.
constexpr uintptr_t kPrefetchDistance = 2048;

inline void prefetchAhead(const uint8_t* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + kPrefetchDistance), _MM_HINT_T0);
}

}  // namespace

// Sixteen pixels at a time, as the SSE2 form: a group whose pixels are all
// opaque is stored as it is and one whose pixels are all transparent is
// skipped, neither reading the destination; a mixed group blends eight by
// eight. The last pixels go eight at a time, then to the scalar form.
void convertRowOver32Wide(const RowConversion& row) {
  const __m256i alphaBits = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const uint8_t* in = row.source;
  uint8_t* out = row.destination;
  const int32_t groups = row.count / kGroup;
  for (int32_t group = 0; group < groups; ++group, in += 4 * kGroup, out += 4 * kGroup) {
    prefetchAhead(in);
    prefetchAhead(out);
    __m256i s0 = load(in);
    __m256i s1 = load(in + 32);
    // Every alpha bit set in the AND of the two: all opaque; none in their
    // OR: all transparent.
    if (_mm256_testc_si256(_mm256_and_si256(s0, s1), alphaBits)) {
      store(out, s0);
      store(out + 32, s1);
      continue;
    }
    if (_mm256_testz_si256(_mm256_or_si256(s0, s1), alphaBits)) continue;
    store(out, blendEight(s0, load(out)));
    store(out + 32, blendEight(s1, load(out + 32)));
  }
  int32_t done = groups * kGroup;
  if (done + 8 <= row.count) {
    uint8_t* last = row.destination + 4 * done;
    store(last, blendEight(load(row.source + 4 * done), load(last)));
    done += 8;
  }
  if (done < row.count) {
    RowConversion tail = row;
    tail.destination = row.destination + static_cast<ptrdiff_t>(done) * 4;
    tail.source = row.source + static_cast<ptrdiff_t>(done) * 4;
    tail.count = row.count - done;
    tail.x = row.x + done;
    convertRowOver32(tail);
  }
}
