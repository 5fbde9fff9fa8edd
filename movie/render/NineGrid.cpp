// The nine-region scaling grid: region matrices that keep a node's corners
// at their size, and the grid each node is built under.
#include "movie/render/NineGrid.h"

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/render/RenderState.h"
#include "movie/render/ShapeParser.h"
#include "runtime/values/Numeric.h"

namespace {

// The content a grid divides, in the node's own space.
IntRect gridContentBounds(const DisplayNode& node) {
  const uint8_t kind = node.kindCode();
  // A button (and a sprite acting as one) is measured by its hit-area
  // characters.
  IntRect bounds;
  if (kind == static_cast<uint8_t>(DefinitionKind::kButton) || node.actsAsButton()) {
    node.interactiveStageBounds(&bounds, true);
    return bounds;
  }
  const bool text = kind == static_cast<uint8_t>(DefinitionKind::kEditText) ||
                    kind == static_cast<uint8_t>(DefinitionKind::kStaticText);
  if (!text) bounds = node.localBounds(StrokeMode::kOn);
  // Children count in their own space: their matrices are not applied.
  for (const DisplayNode* child = node.firstChild; child != nullptr; child = child->nextSibling) {
    bounds = IntRect::unite(bounds, child->localBounds(StrokeMode::kOn));
  }
  return bounds;
}

// The four target stops along one axis: the content's ends placed by the
// node's matrix, with the margins between them at their unscaled size, or
// shrunk in proportion when the placed content is too small to hold both.
void targetStops(int32_t start, int32_t end, int32_t before, int32_t after, int32_t stops[4]) {
  stops[0] = start;
  stops[3] = end;
  stops[1] = wrappingAdd32(start, before);
  stops[2] = wrappingSub32(end, after);
  if (stops[2] >= wrappingAdd32(stops[1], 1)) return;
  const int32_t scale = fixedDiv(wrappingSub32(end, start), wrappingAdd32(wrappingAdd32(before, after), 1));
  stops[1] = wrappingAdd32(start, fixMul(scale, before));
  stops[2] = wrappingSub32(end, fixMul(scale, after));
}

}  // namespace

void NineGrid::init(bool version8Context, const Matrix2D& outerMatrix) {
  version8 = version8Context;
  const MatrixForm form = version8 ? MatrixForm::kFloat : MatrixForm::kFixed;
  gridRect.setEmpty();
  for (Matrix2D& region : regions) region.setIdentity(form);
  inner.setIdentity(form);
  outer = outerMatrix;
}

bool NineGrid::build(const DisplayNode& node, const IntRect& grid) {
  gridRect = grid;
  if (grid.isEmpty() || wrappingSub32(grid.xmax, grid.xmin) < 1 || wrappingSub32(grid.ymax, grid.ymin) < 1) {
    return false;
  }
  if (!node.matrix.isUnrotatedPositiveScale()) return false;
  const IntRect content = gridContentBounds(node);
  if (content.isEmpty()) return false;
  // The placement without the near-zero skew terms the test let through. A
  // node drawn into a cache surface would have the surface matrix applied
  // first; no node has one.
  Matrix2D placement = node.matrix;
  placement.b = 0;
  placement.c = 0;
  const int32_t left = wrappingSub32(grid.xmin, content.xmin);
  const int32_t right = wrappingSub32(content.xmax, grid.xmax);
  const int32_t top = wrappingSub32(grid.ymin, content.ymin);
  const int32_t bottom = wrappingSub32(content.ymax, grid.ymax);
  if (left <= 0 || right <= 0 || top <= 0 || bottom <= 0) return false;
  const IntPoint low = Matrix2D::transformPoint(placement, {content.xmin, content.ymin});
  const IntPoint high = Matrix2D::transformPoint(placement, {content.xmax, content.ymax});
  int32_t columns[4];
  int32_t rows[4];
  targetStops(low.x, high.x, left, right, columns);
  targetStops(low.y, high.y, top, bottom, rows);
  const int32_t sourceColumns[4] = {content.xmin, grid.xmin, grid.xmax, content.xmax};
  const int32_t sourceRows[4] = {content.ymin, grid.ymin, grid.ymax, content.ymax};
  const MatrixForm form = version8 ? MatrixForm::kFloat : MatrixForm::kFixed;
  for (int32_t row = 0; row < 3; ++row) {
    for (int32_t column = 0; column < 3; ++column) {
      const IntRect from{sourceColumns[column], sourceColumns[column + 1], sourceRows[row], sourceRows[row + 1]};
      const IntRect to{columns[column], columns[column + 1], rows[row], rows[row + 1]};
      regions[3 * row + column] = Matrix2D::rectToRect(from, to, form);
    }
  }
  return true;
}

int32_t NineGrid::regionOf(IntPoint point) const {
  const int32_t row = point.y <= gridRect.ymin ? 0 : point.y >= gridRect.ymax ? 2 : 1;
  const int32_t column = point.x <= gridRect.xmin ? 0 : point.x >= gridRect.xmax ? 2 : 1;
  return 3 * row + column;
}

IntPoint NineGrid::mapPoint(IntPoint point) const {
  const IntPoint local = Matrix2D::transformPoint(inner, point);
  const IntPoint placed = Matrix2D::transformPoint(regions[regionOf(local)], local);
  return Matrix2D::transformPoint(outer, placed);
}

int32_t NineGrid::strokeWidth(int32_t width) const {
  Matrix2D first = inner;
  Matrix2D second = outer;
  return Matrix2D::scaleLength(Matrix2D::concat(&first, &second), width);
}

const NineGrid* DisplayNode::nineGridFor(const RenderState& parentState, NineGrid& buffer,
                                         const NineGrid* parentGrid) const {
  // Only shapes are drawn through a grid above them; a sprite below a
  // gridded node scales by its matrices alone.
  const uint8_t kind = kindCode();
  const bool inherits =
      kind == static_cast<uint8_t>(DefinitionKind::kShape) || kind == static_cast<uint8_t>(DefinitionKind::kMorphShape);
  const NineGrid* inherited = inherits ? parentGrid : nullptr;
  if (!extras->scalingGrid.isEmpty()) {
    const bool version8 = stage != nullptr ? stage->isVersion8Context() : matrix.isFloat();
    buffer.init(version8, parentState.matrix);
    if (buffer.build(*this, extras->scalingGrid)) return &buffer;
    // A grid that cannot apply leaves the node under the inherited one,
    // which still has to carry the node's own matrix.
  }
  if (inherited == nullptr) return nullptr;
  buffer = *inherited;
  Matrix2D own = matrix;
  Matrix2D oldInner = inherited->inner;
  buffer.inner = Matrix2D::concat(&own, &oldInner);
  return &buffer;
}
