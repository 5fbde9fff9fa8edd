// A display node's bounds in window pixels.
#include "movie/render/NodeBoundsRects.h"

#include "movie/render/DrawingCommandList.h"
#include "runtime/values/Numeric.h"

namespace {

int32_t ceilDivide(int64_t value, int32_t factor) {
  return static_cast<int32_t>((value + factor - 1) / factor);
}

}  // namespace

IntRect DisplayNode::pixelBounds() const {
  // The node's own content counts only through a drawing list; its
  // children count with their definitions' rectangles.
  Matrix2D identity;
  identity.setIdentity(MatrixForm::kFixed);
  IntRect rect;
  if (const DrawingCommandList* drawing = extras->drawing) rect = drawing->bounds();
  for (const DisplayNode* child = firstChild; child != nullptr; child = child->nextSibling) {
    rect = IntRect::unite(rect, child->subtreeBounds(identity, BoundsMatrix::kNodeMatrix, BoundsPrecision::kDefinition));
  }
  if (rect.isEmpty()) rect = IntRect{0, 0, 0, 0};
  // Without scrolling cache surfaces the global matrix is the ancestors'
  // product with the view matrix last.
  Matrix2D global = ancestorMatrixToStage(*this);
  Matrix2D own = matrix;
  global = Matrix2D::concat(&own, &global);
  rect = Matrix2D::transformBounds(global, rect);
  const int32_t factor = node_bounds::rasterizerFactor(*this);
  const int32_t x = rect.xmin / factor;
  const int32_t y = rect.ymin / factor;
  const int32_t width = ceilDivide(static_cast<int64_t>(rect.xmax) - rect.xmin, factor);
  const int32_t height = ceilDivide(static_cast<int64_t>(rect.ymax) - rect.ymin, factor);
  return IntRect{x, wrappingAdd32(x, width), y, wrappingAdd32(y, height)};
}
