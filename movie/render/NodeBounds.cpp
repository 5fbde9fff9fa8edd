// Display-node bounds from definition rectangles: local bounds, subtree
// bounds and bounds in the parent's or the window's space.
#include "movie/render/NodeBoundsRects.h"

#include "movie/definitions/DefinitionRecord.h"
#include "movie/render/DrawingCommandList.h"
#include "movie/render/ShapeParser.h"

namespace node_bounds {

namespace {

enum class Rect : uint8_t { kShape, kEdge };

IntRect definitionRect(const DisplayNode& node, Rect which) {
  const DefinitionRecord* definition = node.definition;
  if (definition == nullptr) return {};
  if (const DrawingCommandList* drawing = contentDrawing(node))
    return drawing->boundsFor(which == Rect::kShape ? DrawingBounds::kWithStrokes : DrawingBounds::kEdges);
  const IntRect& start = which == Rect::kShape ? definition->bounds : definition->edgeBounds;
  if (definition->kind != DefinitionKind::kMorphShape) return start;
  // A morph shape is drawn between its two forms, so its rectangles are too
  // (the start form's alone would miss what the node shows at other ratios).
  const IntRect& end = which == Rect::kShape ? definition->morph.endBounds : definition->morph.endEdgeBounds;
  if (start.isEmpty() || end.isEmpty()) return start.isEmpty() ? end : start;
  return IntRect::interpolate(start, end, node.ratio());
}

}  // namespace

const DrawingCommandList* contentDrawing(const DisplayNode& node) {
  if (node.definition == nullptr || node.extras->drawing == nullptr) return nullptr;
  switch (node.definition->kind) {
    case DefinitionKind::kShape:
    case DefinitionKind::kSprite:
    case DefinitionKind::kSpriteCopy:
    case DefinitionKind::kMovieRoot:
      return node.extras->drawing;
    default:
      return nullptr;
  }
}

IntRect shapeRect(const DisplayNode& node) { return definitionRect(node, Rect::kShape); }
IntRect edgeRect(const DisplayNode& node) { return definitionRect(node, Rect::kEdge); }

}  // namespace node_bounds

IntRect DisplayNode::localBounds(StrokeMode strokes) const {
  if (definition == nullptr) return {};
  // Shapes, sprites and loaded movies with a drawing list measure by the
  // list (the rectangles below are its rectangles then).
  //
  // An edit-text node would give its text field's bounds after auto-size;
  // without a field object the definition's rectangle is the field's.
  if (definition->kind == DefinitionKind::kEditText) return node_bounds::shapeRect(*this);
  // Movies before version 8 measure content by its shape rectangle alone.
  if (strokes == StrokeMode::kOn || movieVersion() < 8) return node_bounds::shapeRect(*this);
  return node_bounds::edgeRect(*this);
}

IntRect DisplayNode::subtreeBounds(const Matrix2D& parentMatrix, BoundsMatrix which,
                                   BoundsPrecision precision) const {
  Matrix2D combined;
  combined.setIdentity(MatrixForm::kFixed);
  if (which == BoundsMatrix::kNodeMatrix) {
    Matrix2D own = matrix;
    Matrix2D outer = parentMatrix;
    combined = Matrix2D::concat(&own, &outer);
  }
  // A node drawn through a filtered cache surface would report the
  // surface's filtered bounds and stop here; no node has a cache surface.
  //
  // Without text-field objects every kind's rectangle is its definition's
  // shape rectangle, or its drawing list's.
  const IntRect content =
      precision == BoundsPrecision::kExact ? localBounds(StrokeMode::kOff) : node_bounds::shapeRect(*this);
  IntRect out = Matrix2D::transformBounds(combined, content);
  for (const DisplayNode* child = firstChild; child != nullptr; child = child->nextSibling) {
    out = IntRect::unite(out, child->subtreeBounds(combined, BoundsMatrix::kNodeMatrix, precision));
  }
  return out;
}

IntRect DisplayNode::boundsInSpace(BoundsSpace space, BoundsPrecision precision) const {
  Matrix2D gathered;
  gathered.setIdentity(MatrixForm::kFixed);
  if (space == BoundsSpace::kWindow) gathered = ancestorMatrixToStage(*this);
  return subtreeBounds(gathered, BoundsMatrix::kNodeMatrix, precision);
}
