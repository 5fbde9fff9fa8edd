// The steps that the topmost-node search and the interactive search share:
// the mask test of a masked node, the clipped range of a clipping layer and
// the bounds a node is tested within.
#pragma once

#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "base/Matrix2D.h"
#include "movie/display/DisplayNode.h"

namespace hit_test {

// Whether a point is outside the mask that the node is linked to: the mask
// subtree is tested where it is drawn, under its own ancestors' matrices.
bool isOutsideMask(const DisplayNode& node, DisplayNode& mask, const IntPoint& point);

// The first sibling after a clipping layer that it does not clip: the
// clipping layers among the clipped siblings clip further siblings of their
// own, as they do when drawn.
DisplayNode* firstUnclippedSibling(const DisplayNode& layer);

// The node's render objects for a test, built when it has none. Fills made
// while the node's rasterizer has no target are not prepared for the target
// the node is later drawn into, so what was built then goes again when the
// test ends.
class RenderObjectsForTest {
 public:
  RenderObjectsForTest(DisplayNode& node, const RenderState& state, const NineGrid* grid, StrokeMode strokes);
  ~RenderObjectsForTest();
  RenderObjectsForTest(const RenderObjectsForTest&) = delete;
  RenderObjectsForTest& operator=(const RenderObjectsForTest&) = delete;

 private:
  DisplayNode& m_node;
  bool m_release = false;
};

// The node's drawn bounds recomputed under the matrix of a test, put back
// when the test ends.
class DrawnBoundsForTest {
 public:
  DrawnBoundsForTest(DisplayNode& node, const Matrix2D& matrix) : m_node(node), m_saved(node.drawnBounds) {
    node.drawnBounds = node.contentBoundsUnder(matrix);
  }
  ~DrawnBoundsForTest() { m_node.drawnBounds = m_saved; }
  DrawnBoundsForTest(const DrawnBoundsForTest&) = delete;
  DrawnBoundsForTest& operator=(const DrawnBoundsForTest&) = delete;

 private:
  DisplayNode& m_node;
  IntRect m_saved;
};

}  // namespace hit_test
