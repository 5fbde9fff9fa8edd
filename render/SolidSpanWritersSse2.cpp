// SSE2 forms of the solid span writers: the middle of the span in 16-byte stores.
#include <emmintrin.h>

#include "render/SolidSpanFill.h"
#include "render/SolidSpanWriters.h"

namespace {

// Eight words (two registers) a step, as the 32-bit writer's inner loop.
void fillWordsVector(uint8_t* p, uint32_t word, int32_t count) {
  // All four lanes hold the same word, so a store at any whole-word offset from p continues the
  // pattern.
  const __m128i value = _mm_set1_epi32(static_cast<int32_t>(word));
  int32_t i = 0;
  // The bound is tested before storing, so nothing past count is written. With count 15, one step
  // stores 8 words, the single store below adds 4, and 3 go to the scalar filler.
  for (; i + 8 <= count; i += 8, p += 32) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), value);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), value);
  }
  // Fewer than 8 words remain here, so one test is enough and no loop is needed.
  if (i + 4 <= count) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), value);
    i += 4, p += 16;
  }
  solid_span::fillWordsByWord(p, word, count - i);
}

// Sixteen 3-byte pixels make three registers; the rest goes byte by byte.
void fillTriplesVector(uint8_t* p, const uint8_t bytes[3], int32_t count) {
  // 48 is the smallest size that is both whole 3-byte pixels and whole 16-byte registers. The
  // registers begin at colour bytes 0, 1 and 2 in turn, so they must be stored in this order. The
  // alignment is required by the aligned loads below.
  alignas(16) uint8_t block[48];
  for (int i = 0; i < 48; ++i) block[i] = bytes[i % 3];
  const __m128i first = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i second = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 16));
  const __m128i third = _mm_load_si128(reinterpret_cast<const __m128i*>(block + 32));
  int32_t i = 0;
  for (; i + 16 <= count; i += 16, p += 48) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), first);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), second);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 32), third);
  }
  // At most 15 pixels are left, and p has moved 3 bytes for each one counted in i, so the tail
  // starts on a pixel boundary.
  solid_span::fillTriplesByByte(p, bytes, count - i);
}

}  // namespace

void writeSolid1Vector(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<1>(fill, x0, x1, fillWordsVector); }
void writeSolid2Vector(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<2>(fill, x0, x1, fillWordsVector); }
void writeSolid4Vector(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<4>(fill, x0, x1, fillWordsVector); }
void writeSolid8Vector(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<8>(fill, x0, x1, fillWordsVector); }
void writeSolid16Vector(FillNode& fill, int32_t x0, int32_t x1) { solid_span::write16(fill, x0, x1, fillWordsVector); }
void writeSolid24Vector(FillNode& fill, int32_t x0, int32_t x1) { solid_span::write24(fill, x0, x1, fillTriplesVector); }
void writeSolid32Vector(FillNode& fill, int32_t x0, int32_t x1) { solid_span::write32(fill, x0, x1, fillWordsVector); }
