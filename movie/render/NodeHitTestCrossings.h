// Where built edges cross the sub-row of a point, counted the way the
// rasterizer counts them while it fills that row.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"
#include "render/RasterEdge.h"

namespace hit_crossings {

// The stepping the rasterizer of that anti-aliasing factor uses for curves.
inline CurveStepping steppingForFactor(int32_t aaFactor) {
  return aaFactor == 1 ? CurveStepping::kNearestStep : CurveStepping::kExact;
}

// True when the edge crosses the point's sub-row at or left of the point.
// The rasterizer scans each row from the left and changes a fill's state
// at the crossing's x, so exactly these crossings decide what covers the
// point; the x is the rasterizer's own for that row, so a point is inside
// where the row is painted, even for an outline that does not close.
bool crossesAtOrLeft(const RasterEdge& edge, IntPoint point, CurveStepping stepping);

// Whether the fills of the edges cover the point: each crossing changes
// the counters of its fills as the row fill changes their states (parity
// edges toggle, winding edges count their direction). False when no edge
// crosses. Every counter is 0 again afterwards.
bool fillsCover(RasterEdge* edges, IntPoint point, CurveStepping stepping);

// A mask draws all its edges with one mask fill: the crossings change that
// one state (counter) the same way, an edge with a fill on both sides
// toggling it twice.
void addMaskCrossings(const RasterEdge* edges, IntPoint point, CurveStepping stepping, int32_t& counter);

}  // namespace hit_crossings
