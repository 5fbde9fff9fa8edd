// The solid span writers of the row-function table: a prepared solid fill on the current row.
#pragma once

#include <cstdint>

struct FillNode;

// Writes the fill's prepared pattern (indexed targets) or packed colour
// (other targets) to the pixels x0..x1 - 1 of its rasterizer's current row;
// every other pixel of the row keeps its value.
using SolidSpanWriter = void (*)(FillNode& fill, int32_t x0, int32_t x1);

// Indexed targets write whole 32-bit words of the pattern row, the two end
// words merged under masks.
void writeSolid1(FillNode& fill, int32_t x0, int32_t x1);
void writeSolid2(FillNode& fill, int32_t x0, int32_t x1);
void writeSolid4(FillNode& fill, int32_t x0, int32_t x1);
void writeSolid8(FillNode& fill, int32_t x0, int32_t x1);
// Formats 4 and 5: two pixels a word, an odd pixel at either end singly.
void writeSolid16(FillNode& fill, int32_t x0, int32_t x1);
// The three colour bytes repeated.
void writeSolid24(FillNode& fill, int32_t x0, int32_t x1);
// Formats 7 and 8: the packed word repeated.
void writeSolid32(FillNode& fill, int32_t x0, int32_t x1);

// SSE2 forms; they write exactly the pixels of the scalar forms.
void writeSolid1Vector(FillNode& fill, int32_t x0, int32_t x1);
void writeSolid2Vector(FillNode& fill, int32_t x0, int32_t x1);
void writeSolid4Vector(FillNode& fill, int32_t x0, int32_t x1);
void writeSolid8Vector(FillNode& fill, int32_t x0, int32_t x1);
void writeSolid16Vector(FillNode& fill, int32_t x0, int32_t x1);
void writeSolid24Vector(FillNode& fill, int32_t x0, int32_t x1);
void writeSolid32Vector(FillNode& fill, int32_t x0, int32_t x1);
