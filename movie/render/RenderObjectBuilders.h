// The small builders that shapes, text, bitmaps and the stage share: mask
// fills, rectangle edges and the matrix from device pixels back into a
// fill's space.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "base/Matrix2D.h"

class Rasterizer;
class SizeClass;
struct FillNode;
struct RasterEdge;
struct Stroker;

// A solid fill's colour from colour bytes (red in bits 0-7, alpha in
// 24-31): straight and opaque above alpha 254, else premultiplied by
// (alpha + 1) / 256 and translucent.
void setSolidFillColour(FillNode& fill, uint32_t rgba);

// A mask fill (kind 5, index 0, translucent) of the rasterizer at the head
// of *fills; its spans are prepared when the rasterizer has a target. Null
// when memory fails.
FillNode* addMaskFill(Rasterizer& rasterizer, FillNode** fills);

// The rectangle's corners through the matrix, its four sides as edges of
// fill (or, with a stroker, as a path of width 1 in fill).
void addRectangleEdges(const IntRect& rect, const Matrix2D& matrix, FillNode* fill, SizeClass& edgePool,
                       RasterEdge** edges, Stroker* stroker);
// One straight side: a stroker segment, or an edge from the pool with fill
// on one side (horizontal sides are dropped).
void addEdgeSegment(IntPoint from, IntPoint to, FillNode* fill, SizeClass& edgePool, RasterEdge** edges,
                    Stroker* stroker);

// Device pixels back into a fill's space: fill followed by render, scaled
// by 1 / aaFactor, inverted, in 16.16. Doubles in a version-8 context (a
// singular product gives the identity), else 16.16 arithmetic.
Matrix2D makeFillSpaceMatrix(const Matrix2D& render, const Matrix2D& fill, int32_t aaFactor, bool version8Context);
