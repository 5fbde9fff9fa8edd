// The scalar solid span writers.
#include "render/SolidSpanWriters.h"

#include "render/SolidSpanFill.h"

// Binds each indexed depth and each packed pixel size to its span routine in solid_span, handing
// over the filler that stores the run of whole units. The word filler serves all forms but the
// 24-bit one, whose pixels don't fit words. The SSE2 writers finish their runs with these same two
// fillers, so changing one changes both sets.
void writeSolid1(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<1>(fill, x0, x1, solid_span::fillWordsByWord); }
void writeSolid2(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<2>(fill, x0, x1, solid_span::fillWordsByWord); }
void writeSolid4(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<4>(fill, x0, x1, solid_span::fillWordsByWord); }
void writeSolid8(FillNode& fill, int32_t x0, int32_t x1) { solid_span::writeIndexed<8>(fill, x0, x1, solid_span::fillWordsByWord); }
void writeSolid16(FillNode& fill, int32_t x0, int32_t x1) { solid_span::write16(fill, x0, x1, solid_span::fillWordsByWord); }
void writeSolid24(FillNode& fill, int32_t x0, int32_t x1) { solid_span::write24(fill, x0, x1, solid_span::fillTriplesByByte); }
void writeSolid32(FillNode& fill, int32_t x0, int32_t x1) { solid_span::write32(fill, x0, x1, solid_span::fillWordsByWord); }
