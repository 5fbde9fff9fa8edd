// The edge builder: turns quadratic curves and lines in sub-pixels into the rasterizer's downward, y-monotone edge records.
#pragma once

#include <cstdint>

#include "base/Matrix2D.h"
#include "base/QuadCurve.h"
#include "render/RasterEdge.h"

class SizeClass;
struct FillNode;

// What an outline is built for: the pool its edge records come from, the
// running movie version and the anti-aliasing factor of the rasterizer it
// will be drawn with. The player owns the pool; a stage hands this over.
struct EdgeTarget {
  SizeClass* edgePool = nullptr;  // blocks of at least sizeof(RasterEdge); private to the drawing thread
  int32_t version = 0;
  int32_t aaFactor = 1;
};

// The coordinate range an edge record keeps.
inline constexpr int32_t kEdgeCoordinateMin = -16320;
inline constexpr int32_t kEdgeCoordinateMax = 16319;
// The deepest subdivision of one segment.
inline constexpr int32_t kEdgeBuilderMaxDepth = 16;

// Bits of EdgeBuilder::boundsFlags.
inline constexpr int32_t kBoundsOnly = 0x1;    // accumulate bounds, make no edges
inline constexpr int32_t kBoundsSecond = 0x2;  // into the second rectangle of the gradient and bitmap fills
inline constexpr int32_t kBoundsFirst = 0x4;   // into the first

// One builder per outline being converted. Callers set the fills, the rule,
// the bounds flags and the bounds matrix before the segments of an outline.
struct EdgeBuilder {
  int32_t version = 0;
  int32_t boundsFlags = 0;
  Matrix2D boundsMatrix;
  uint8_t useBoundsMatrix = 0;
  EdgeTarget target;
  FillNode* fill0 = nullptr;
  FillNode* fill1 = nullptr;
  uint8_t rule = 0;  // EdgeRule
  int16_t tag = 0;
  RasterEdge** output = nullptr;  // new edges are pushed at its front
  int32_t depth = 0;
  // Edges made; segments dropped because no record could be had.
  int32_t edgesMade = 0;
  int32_t allocationFailures = 0;

  // The version from the target, fills, flags and counters cleared, no
  // bounds matrix.
  void init(const EdgeTarget& edgeTarget, RasterEdge** outputList);
  // Adds the edges of one segment. Any 32-bit coordinates are accepted.
  void addCurve(const QuadCurve& segment);

 private:
  void addOriented(const QuadCurve& given);
  void addHalves(const QuadCurve& first, const QuadCurve& second, int32_t depthLimit);
  void addOutOfRange(const QuadCurve& oriented, int8_t direction);
  void accumulateBounds(const QuadCurve& segment);
  void makeEdge(const QuadCurve& oriented, int8_t direction);

  // Raised while the halves of a segment whose bounds were taken are added.
  int32_t m_boundsTaken = 0;
};

namespace edge_builder {
// Gives every edge of a list back to its pool and releases the fill's kind
// data (when a fill is given).
void returnEdges(SizeClass& pool, FillNode* fill, RasterEdge* edges);
// The halving and the parameter split of the builder, in 64-bit arithmetic
// so that coordinates anywhere in the 32-bit range split without wrapping;
// equal to QuadCurve's splits wherever those do not overflow.
void splitHalf(const QuadCurve& curve, QuadCurve* first, QuadCurve* second);
void splitAt(const QuadCurve& curve, int32_t t, QuadCurve* first, QuadCurve* second);
}  // namespace edge_builder
