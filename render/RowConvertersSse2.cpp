// Packed-lane (SSE2) forms of the over-blend row converters.
#include <emmintrin.h>

#include <cstring>

#include "render/DitherLanes.h"
#include "render/PixelTables.h"
#include "render/RowConverters.h"

namespace {

// The converters hand the last few pixels of a row to their scalar twins,
// which compute the same pixels.
RowConversion tailOf(const RowConversion& row, int32_t done, int destinationBytes) {
  RowConversion tail = row;
  tail.destination = row.destination + static_cast<ptrdiff_t>(done) * destinationBytes;
  tail.source = row.source + static_cast<ptrdiff_t>(done) * 4;
  tail.count = row.count - done;
  tail.x = row.x + done;
  return tail;
}

inline __m128i ditherFor(int32_t x, int32_t y) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(ditherLanes().lanes[y & 3][x & 3]));
}

// Eight 32-bit pixels as four planar vectors of 16-bit channels.
struct Planar8 {
  __m128i b, g, r, a;
};

inline Planar8 loadPlanar(const uint8_t* source) {
  __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source));
  __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 16));
  __m128i low = _mm_set1_epi32(0xFF);
  Planar8 p;
  p.b = _mm_packs_epi32(_mm_and_si128(s0, low), _mm_and_si128(s1, low));
  p.g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 8), low), _mm_and_si128(_mm_srli_epi32(s1, 8), low));
  p.r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 16), low), _mm_and_si128(_mm_srli_epi32(s1, 16), low));
  p.a = _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24));
  return p;
}

// Bit replication of 5-bit lanes: (v << 3) | (v >> 2).
inline __m128i expand5Lanes(__m128i v) { return _mm_or_si128(_mm_slli_epi16(v, 3), _mm_srli_epi16(v, 2)); }

// (d x inverse) >> 8 per lane; the product of a channel and 256 - alpha fits
// in 16 bits.
inline __m128i scaleLanes(__m128i d, __m128i inverse) { return _mm_srli_epi16(_mm_mullo_epi16(d, inverse), 8); }

// The destination's fields expand by the same bit replication as the scalar
// forms use (not by plain shifts, which read 31 as 248), and the dither
// offsets are the scalar matrix's, so both forms give the same pixels.
template <bool kIs565>
void overDithered16(const RowConversion& row) {
  int32_t done = 0;
  const __m128i zero = _mm_setzero_si128();
  const __m128i five = _mm_set1_epi16(31);
  const __m128i six = _mm_set1_epi16(63);
  const __m128i full = _mm_set1_epi16(256);
  for (; done + 8 <= row.count; done += 8) {
    Planar8 s = loadPlanar(row.source + 4 * done);
    __m128i alphaZero = _mm_cmpeq_epi16(s.a, zero);
    if (_mm_movemask_epi8(alphaZero) == 0xFFFF) continue;
    uint8_t* out = row.destination + 2 * done;
    __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
    __m128i inverse = _mm_sub_epi16(full, s.a);
    __m128i v = ditherFor(row.x + done, row.y);
    __m128i dr, dg, db;
    if constexpr (kIs565) {
      dr = expand5Lanes(_mm_srli_epi16(d, 11));
      __m128i g6 = _mm_and_si128(_mm_srli_epi16(d, 5), six);
      __m128i g8 = _mm_or_si128(_mm_slli_epi16(g6, 2), _mm_set1_epi16(3));
      dg = _mm_andnot_si128(_mm_cmpeq_epi16(g6, zero), g8);
    } else {
      dr = expand5Lanes(_mm_and_si128(_mm_srli_epi16(d, 10), five));
      dg = expand5Lanes(_mm_and_si128(_mm_srli_epi16(d, 5), five));
    }
    db = expand5Lanes(_mm_and_si128(d, five));
    // An opaque source scales the destination by 1/256, which leaves 0: the
    // same lanes then give the dithered source alone.
    __m128i r = _mm_add_epi16(_mm_add_epi16(s.r, scaleLanes(dr, inverse)), v);
    __m128i b = _mm_add_epi16(_mm_add_epi16(s.b, scaleLanes(db, inverse)), v);
    __m128i packed;
    if constexpr (kIs565) {
      __m128i g = _mm_add_epi16(_mm_add_epi16(s.g, scaleLanes(dg, inverse)), _mm_srli_epi16(v, 1));
      __m128i red = _mm_min_epi16(_mm_srli_epi16(r, 3), five);
      __m128i green = _mm_min_epi16(_mm_srli_epi16(g, 2), six);
      __m128i blue = _mm_min_epi16(_mm_srli_epi16(b, 3), five);
      packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 11), _mm_slli_epi16(green, 5)), blue);
    } else {
      __m128i g = _mm_add_epi16(_mm_add_epi16(s.g, scaleLanes(dg, inverse)), v);
      __m128i red = _mm_min_epi16(_mm_srli_epi16(r, 3), five);
      __m128i green = _mm_min_epi16(_mm_srli_epi16(g, 3), five);
      __m128i blue = _mm_min_epi16(_mm_srli_epi16(b, 3), five);
      packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 10), _mm_slli_epi16(green, 5)), blue);
    }
    // Transparent source pixels leave the destination as it was.
    __m128i result = _mm_or_si128(_mm_and_si128(alphaZero, d), _mm_andnot_si128(alphaZero, packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
  }
  if (done < row.count) {
    if constexpr (kIs565) {
      convertRowOver565Dithered(tailOf(row, done, 2));
    } else {
      convertRowOver555Dithered(tailOf(row, done, 2));
    }
  }
}

template <bool kIs565>
void dithered16(const RowConversion& row) {
  int32_t done = 0;
  const __m128i five = _mm_set1_epi16(31);
  const __m128i six = _mm_set1_epi16(63);
  for (; done + 8 <= row.count; done += 8) {
    Planar8 s = loadPlanar(row.source + 4 * done);
    __m128i v = ditherFor(row.x + done, row.y);
    __m128i red = _mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(s.r, v), 3), five);
    __m128i blue = _mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(s.b, v), 3), five);
    __m128i packed;
    if constexpr (kIs565) {
      __m128i green = _mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(s.g, _mm_srli_epi16(v, 1)), 2), six);
      packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 11), _mm_slli_epi16(green, 5)), blue);
    } else {
      __m128i green = _mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(s.g, v), 3), five);
      packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 10), _mm_slli_epi16(green, 5)), blue);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row.destination + 2 * done), packed);
  }
  if (done < row.count) {
    if constexpr (kIs565) {
      convertRow32To565DitheredScalar(tailOf(row, done, 2));
    } else {
      convertRow32To555DitheredScalar(tailOf(row, done, 2));
    }
  }
}

}  // namespace

void convertRow32To555DitheredVector(const RowConversion& row) { dithered16<false>(row); }

void convertRow32To565DitheredVector(const RowConversion& row) { dithered16<true>(row); }

namespace {

// Four pixels over four: two channels per 32-bit lane, as the scalar form
// does it. The 16-bit products of blue and red, then of green and alpha,
// with 256 - alpha keep their high bytes; the sum with the source saturates
// per byte. A transparent source pixel scales the destination by 256/256,
// which keeps it exactly, and is cleared before the sum, so that the
// destination stays as it was whatever colour bits the pixel carries; an
// opaque one gives itself (the destination is scaled by 0/256).
inline void blendFourOver32(__m128i s, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lowBytes = _mm_set1_epi32(0x00FF00FF);
  const __m128i highBytes = _mm_set1_epi32(static_cast<int32_t>(0xFF00FF00u));
  const __m128i full = _mm_set1_epi32(0x01000100);
  __m128i alpha = _mm_srli_epi32(s, 24);
  __m128i kept = _mm_andnot_si128(_mm_cmpeq_epi32(alpha, zero), s);
  __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  __m128i inverse = _mm_sub_epi16(full, _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16)));
  __m128i blueRed = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(d, lowBytes), inverse), 8);
  __m128i greenAlpha = _mm_and_si128(_mm_mullo_epi16(_mm_srli_epi16(d, 8), inverse), highBytes);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_adds_epu8(kept, _mm_or_si128(blueRed, greenAlpha)));
}

// Pixels per group: one 64-byte cache line of source.
constexpr int32_t kOverGroup = 16;

}  // namespace

// Sixteen pixels at a time, so that runs of opaque or transparent pixels
// (the inside and the outside of a cached surface's shapes) cost one test
// per cache line: opaque groups are stored as they are and transparent ones
// skipped, without reading the destination; mixed groups blend four by
// four. The row's pointers are held in locals, as stores through `out`
// could otherwise make the compiler read them again at every group.
void convertRowOver32Packed(const RowConversion& row) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  const uint8_t* in = row.source;
  uint8_t* out = row.destination;
  const int32_t groups = row.count / kOverGroup;
  for (int32_t group = 0; group < groups; ++group, in += 4 * kOverGroup, out += 4 * kOverGroup) {
    __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
    __m128i s2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
    __m128i s3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 48));
    // Alpha 255 in every pixel shows in the AND of the four, alpha 0 in
    // every pixel in their OR.
    __m128i every = _mm_and_si128(_mm_and_si128(s0, s1), _mm_and_si128(s2, s3));
    __m128i any = _mm_or_si128(_mm_or_si128(s0, s1), _mm_or_si128(s2, s3));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(every, alphaBits), alphaBits)) == 0xFFFF) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), s0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), s1);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32), s2);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), s3);
      continue;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alphaBits), zero)) == 0xFFFF) continue;
    blendFourOver32(s0, out);
    blendFourOver32(s1, out + 16);
    blendFourOver32(s2, out + 32);
    blendFourOver32(s3, out + 48);
  }
  int32_t done = groups * kOverGroup;
  for (; done + 4 <= row.count; done += 4) {
    blendFourOver32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row.source + 4 * done)),
                    row.destination + 4 * done);
  }
  if (done < row.count) convertRowOver32(tailOf(row, done, 4));
}

void convertRowOver555DitheredPacked(const RowConversion& row) { overDithered16<false>(row); }

void convertRowOver565DitheredPacked(const RowConversion& row) { overDithered16<true>(row); }
