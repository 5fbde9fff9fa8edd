// The scalar solid span writers.
#include "render/SolidSpanWriters.h"

#include "render/SolidSpanFill.h"

namespace {

void fillWordsScalar(uint8_t* p, uint32_t word, int32_t count) {
  for (int32_t i = 0; i < count; ++i) std::memcpy(p + 4 * static_cast<ptrdiff_t>(i), &word, 4);
}

void fillTriplesScalar(uint8_t* p, const uint8_t bytes[3], int32_t count) {
  for (int32_t i = 0; i < count; ++i, p += 3) {
    p[0] = bytes[0];
    p[1] = bytes[1];
    p[2] = bytes[2];
  }
}

}  // namespace

void writeSolid1(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<1>(fill, x0, x1, fillWordsScalar); }
void writeSolid2(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<2>(fill, x0, x1, fillWordsScalar); }
void writeSolid4(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<4>(fill, x0, x1, fillWordsScalar); }
void writeSolid8(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<8>(fill, x0, x1, fillWordsScalar); }
void writeSolid16(FillNode& fill, int32_t x0, int32_t x1) { solid_span::write16(fill, x0, x1, fillWordsScalar); }
void writeSolid24(FillNode& fill, int32_t x0, int32_t x1) { solid_span::write24(fill, x0, x1, fillTriplesScalar); }
void writeSolid32(FillNode& fill, int32_t x0, int32_t x1) { solid_span::write32(fill, x0, x1, fillWordsScalar); }
