// NineGrid: the nine-region scaling grid of a node: corners keep their size,
// edges stretch one way and the centre both.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "base/Matrix2D.h"

class DisplayNode;
class MovieOwner;

// Lives on the caller's stack while a node and the shapes below it are built.
struct NineGrid {
  IntRect gridRect;          //!< the node's scaling grid, node space
  Matrix2D regions[9];       //!< row-major: index = 3 * row + column
  Matrix2D outer;            //!< applied after the region matrix (the parent's render matrix)
  Matrix2D inner;            //!< applied before the region test
  bool version8 = false;     //!< region matrices in float form

  // Identity inner and region matrices; outer as given.
  void init(bool version8Context, const Matrix2D& outerMatrix);
  // The region matrices for the node's content; false when the grid cannot
  // apply (too small, rotated or skewed node, margins not positive).
  [[nodiscard]] bool build(const DisplayNode& node, const IntRect& grid);
  // 0..8 for a point in node space (after the inner matrix).
  int32_t regionOf(IntPoint point) const;
  // inner, then the point's region matrix, then outer.
  IntPoint mapPoint(IntPoint point) const;
  // A stroke width under inner then outer: strokes are not stretched.
  int32_t strokeWidth(int32_t width) const;
};
