// The stage's hit test by content rectangles: the topmost visible node
// under a window point.
#include <cstdint>
#include <limits>

#include "movie/display/StageView.h"
#include "movie/render/NodeBoundsRects.h"

namespace {

// Masks and clipping layers shape what others show; they are not drawn.
bool isDrawn(const DisplayNode& node) {
  return node.hasFlag(DisplayNodeFlag::kVisible) && !node.hasFlag(DisplayNodeFlag::kIsMask) && node.clipDepth() == 0;
}

// Visits node and its subtree in drawing order under parentMatrix (twips
// to the grid); each node whose rectangle holds the point replaces *found,
// so the last one drawn stays.
void findTopmost(DisplayNode& node, const Matrix2D& parentMatrix, IntPoint point, DisplayNode** found) {
  if (!isDrawn(node)) return;
  Matrix2D own = node.matrix;
  Matrix2D outer = parentMatrix;
  const Matrix2D global = Matrix2D::concat(&own, &outer);
  const IntRect content = node_bounds::shapeRect(node);
  if (!content.isEmpty() && IntRect::containsPoint(Matrix2D::transformBounds(global, content), point)) *found = &node;
  for (DisplayNode* child = node.firstChild; child != nullptr; child = child->nextSibling) {
    findTopmost(*child, global, point, found);
  }
}

int32_t toGrid(int32_t pixels, int32_t factor) {
  const int64_t scaled = static_cast<int64_t>(pixels) * factor;
  if (scaled > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (scaled < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(scaled);
}

}  // namespace

DisplayNode* StageView::hitTest(const IntPoint& windowPoint) const {
  DisplayNode* root = rootNode();
  if (root == nullptr) return nullptr;
  const int32_t factor = viewFactor();
  const IntPoint point{toGrid(windowPoint.x, factor), toGrid(windowPoint.y, factor)};
  // The stage root's own matrix is not drawn with: the view takes its place.
  const Matrix2D view = viewMatrix();
  DisplayNode* found = nullptr;
  for (DisplayNode* child = root->firstChild; child != nullptr; child = child->nextSibling) {
    findTopmost(*child, view, point, &found);
  }
  return found;
}
