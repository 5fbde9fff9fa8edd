// SSE2 forms of the 16-, 24- and 32-bit row writers and of the 32-bit row reader.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "render/DitherLanes.h"
#include "render/PixelTables.h"
#include "render/RowFunctions.h"

namespace {

inline uint8_t* pixelAt(const RowContext& context, int32_t x, int bytes) {
  return context.rowPointer + static_cast<ptrdiff_t>(x + context.xOffset) * bytes;
}

// Two Pixel64s a register; four registers hold eight pixels. Packing with
// unsigned saturation clamps each lane to 0..255 and leaves the bytes in
// blue, green, red, alpha order: exactly a 32-bit pixel.
inline __m128i packFour(const Pixel64* p) {
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
  return _mm_packus_epi16(a, b);
}

// Eight Pixel64s as planar lanes of blue, green, red, each clamped to 0..255.
struct Planar {
  __m128i blue, green, red;
};

inline Planar loadPlanar(const Pixel64* p) {
  __m128i p01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i p23 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2));
  __m128i p45 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4));
  __m128i p67 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6));
  __m128i t0 = _mm_unpacklo_epi16(p01, p23);  // b0 b2 g0 g2 r0 r2 a0 a2
  __m128i t1 = _mm_unpackhi_epi16(p01, p23);  // b1 b3 g1 g3 r1 r3 a1 a3
  __m128i t2 = _mm_unpacklo_epi16(p45, p67);
  __m128i t3 = _mm_unpackhi_epi16(p45, p67);
  __m128i u0 = _mm_unpacklo_epi16(t0, t1);  // b0 b1 b2 b3 g0 g1 g2 g3
  __m128i u1 = _mm_unpackhi_epi16(t0, t1);  // r0 r1 r2 r3 a0 a1 a2 a3
  __m128i u2 = _mm_unpacklo_epi16(t2, t3);
  __m128i u3 = _mm_unpackhi_epi16(t2, t3);
  // Lanes above 255 clamp to 255 (a lane of 0x8000 or more reads as
  // negative to the signed minimum, so those are saturated first).
  const __m128i top = _mm_set1_epi16(255);
  const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
  auto clamp = [&](__m128i v) {
    return _mm_xor_si128(_mm_min_epi16(_mm_xor_si128(v, bias), _mm_xor_si128(top, bias)), bias);
  };
  return Planar{clamp(_mm_unpacklo_epi64(u0, u2)), clamp(_mm_unpackhi_epi64(u0, u2)),
                clamp(_mm_unpacklo_epi64(u1, u3))};
}


}  // namespace

// Dithers exactly when the scalar writers do (any indexed mode but 0), with
// the same matrix per pixel, so both forms give the same pixels.
void writeRow16Vector(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels) {
  bool is565 = context.format == 5;
  bool dither = context.indexedMode != 0;
  const __m128i five = _mm_set1_epi16(31);
  const __m128i six = _mm_set1_epi16(63);
  int32_t x = x0;
  for (; x + 8 <= x1; x += 8) {
    Planar p = loadPlanar(pixels + (x - x0));
    __m128i v = dither ? _mm_load_si128(reinterpret_cast<const __m128i*>(ditherLanes().lanes[context.rowY & 3][x & 3]))
                       : _mm_setzero_si128();
    __m128i red = _mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(p.red, v), 3), five);
    __m128i blue = _mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(p.blue, v), 3), five);
    __m128i packed;
    if (is565) {
      __m128i green = _mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(p.green, _mm_srli_epi16(v, 1)), 2), six);
      packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 11), _mm_slli_epi16(green, 5)), blue);
    } else {
      __m128i green = _mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(p.green, v), 3), five);
      packed = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(red, 10), _mm_slli_epi16(green, 5)), blue);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixelAt(context, x, 2)), packed);
  }
  if (x < x1) {
    if (is565) {
      writeRow565(context, x, x1, pixels + (x - x0));
    } else {
      writeRow555(context, x, x1, pixels + (x - x0));
    }
  }
}

void writeRow24Vector(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels) {
  int32_t x = x0;
  for (; x + 4 <= x1; x += 4) {
    alignas(16) uint32_t words[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(words), packFour(pixels + (x - x0)));
    // Four 3-byte pixels make three words.
    uint32_t out[3] = {(words[0] & 0xFFFFFF) | words[1] << 24, (words[1] >> 8 & 0xFFFF) | words[2] << 16,
                       (words[2] >> 16 & 0xFF) | words[3] << 8};
    std::memcpy(pixelAt(context, x, 3), out, 12);
  }
  if (x < x1) writeRow24(context, x, x1, pixels + (x - x0));
}

void writeRow32Vector(RowContext& context, int32_t x0, int32_t x1, const Pixel64* pixels) {
  int32_t x = x0;
  for (; x + 4 <= x1; x += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixelAt(context, x, 4)), packFour(pixels + (x - x0)));
  }
  // The last pixels (and single-pixel stores) one at a time, clamped alike.
  for (; x < x1; ++x) {
    const __m128i one = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixels + (x - x0)));
    const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(one, one)));
    std::memcpy(pixelAt(context, x, 4), &v, 4);
  }
}

// Four pixels a step: their bytes widen to 16-bit lanes, which is the
// Pixel64 layout. Opaque targets (format 7) take alpha 255 in every pixel.
void readRow32Vector(RowContext& context, int32_t x0, int32_t x1, Pixel64* out) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i alpha = context.format == 7 ? _mm_set1_epi32(static_cast<int>(0xFF000000u)) : zero;
  int32_t x = x0;
  for (; x + 4 <= x1; x += 4) {
    const __m128i four =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixelAt(context, x, 4))), alpha);
    Pixel64* to = out + (x - x0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_unpacklo_epi8(four, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 2), _mm_unpackhi_epi8(four, zero));
  }
  for (; x < x1; ++x) {
    uint32_t v;
    std::memcpy(&v, pixelAt(context, x, 4), 4);
    const __m128i one = _mm_or_si128(_mm_cvtsi32_si128(static_cast<int>(v)), alpha);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (x - x0)), _mm_unpacklo_epi8(one, zero));
  }
}
