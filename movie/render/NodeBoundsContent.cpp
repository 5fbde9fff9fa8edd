// A display node's own content bounds under a matrix, with the outset that
// keeps its strokes inside them.
#include <algorithm>
#include <cstdlib>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNodeExtras.h"
#include "movie/render/DrawingCommandList.h"
#include "movie/render/NodeBoundsRects.h"
#include "movie/render/ShapeParser.h"
#include "runtime/values/Numeric.h"

namespace {

// Bits of a definition's stroke flags byte.
constexpr uint8_t kScalingStrokes = 0x1;
constexpr uint8_t kNonScalingStrokes = 0x2;
// Content whose strokes are not known: both kinds are assumed.
constexpr uint8_t kUnknownStrokes = 0xFF;
// The half-width of a stroke grows by this over 100 when the matrix
// rotates or skews: along the axes a turned stroke reaches up to the
// square root of 2 times its half-width.
constexpr int32_t kRotatedStrokeGrowth = 142;

// A drawing list's stroke-scale bits as stroke flags: strokes that scale
// in some direction give 1, strokes that do not scale in both give 2.
uint8_t drawingStrokeFlags(const DrawingCommandList* drawing) {
  if (drawing == nullptr) return kUnknownStrokes;
  uint8_t flags = 0;
  if ((drawing->strokeScaleFlags() & DrawingStrokeScale::kSomeScaling) != 0) flags |= kScalingStrokes;
  if ((drawing->strokeScaleFlags() & DrawingStrokeScale::kSomeNotScalingBoth) != 0) flags |= kNonScalingStrokes;
  return flags;
}

bool hasScalingGrid(const DisplayNode* node) { return node != nullptr && !node->extras->scalingGrid.isEmpty(); }

int32_t largerMagnitude(IntPoint vector) {
  const int64_t x = std::llabs(static_cast<int64_t>(vector.x));
  const int64_t y = std::llabs(static_cast<int64_t>(vector.y));
  return static_cast<int32_t>(std::min<int64_t>(std::max(x, y), INT32_MAX));
}

}  // namespace

IntRect DisplayNode::contentBoundsUnder(const Matrix2D& transform) const {
  if (movieVersion() >= 8) return exactContentBounds(transform);
  if (definition == nullptr) return {};
  // Every kind's rectangle is its definition's shape rectangle, or its
  // drawing list's: the text field that edit texts would take theirs from
  // is not carried by any node.
  IntRect out = Matrix2D::transformBounds(transform, node_bounds::shapeRect(*this));
  // A text field draws up to one pixel (a factor of sub-pixels) past its
  // rectangle.
  if (extras->editableText.get() != nullptr) out.outset(node_bounds::rasterizerFactor(*this));
  // A static text's selection highlight would add its glyph runs; no node
  // carries a selection record.
  return out;
}

IntRect DisplayNode::exactContentBounds(const Matrix2D& transform) const {
  if (definition == nullptr) return {};
  if (definition->kind == DefinitionKind::kMorphShape) {
    return strokeOutsetBounds(node_bounds::edgeRect(*this), node_bounds::shapeRect(*this), transform,
                              definition->morph.flags);
  }
  if (definition->kind == DefinitionKind::kShape) {
    return strokeOutsetBounds(localBounds(StrokeMode::kOff), node_bounds::shapeRect(*this), transform,
                              definition->shape.flags);
  }
  const IntRect edge = node_bounds::edgeRect(*this);
  const IntRect shape = node_bounds::shapeRect(*this);
  IntRect out;
  if (edge == shape || transform.isNearlyIdentity()) {
    out = Matrix2D::transformBounds(transform, shape);
  } else {
    // A drawing list says which strokes it holds; without one both kinds
    // are assumed.
    out = strokeOutsetBounds(edge, shape, transform, drawingStrokeFlags(node_bounds::contentDrawing(*this)));
  }
  if (extras->editableText.get() != nullptr) out.outset(node_bounds::rasterizerFactor(*this));
  return out;
}

IntRect DisplayNode::strokeOutsetBounds(const IntRect& edgeRect, const IntRect& shapeRect, const Matrix2D& transform,
                                        uint8_t strokeFlags) const {
  // Under a scaling grid strokes keep their width, whatever the content says.
  const bool gridShape = kindCode() == static_cast<uint8_t>(DefinitionKind::kShape) ||
                         kindCode() == static_cast<uint8_t>(DefinitionKind::kMorphShape);
  if (hasScalingGrid(this) || (gridShape && hasScalingGrid(parent))) strokeFlags = kNonScalingStrokes;
  IntRect out = Matrix2D::transformBounds(transform, edgeRect);
  if (out.isEmpty()) return out;
  // The stroke half-width in twips is how far the shape rectangle reaches
  // past the edges. A shape rectangle that is empty or falls inside the
  // edges (damaged data) gives no stroke rather than a huge or negative one.
  int32_t halfWidth = 0;
  if (!shapeRect.isEmpty()) {
    halfWidth = std::max({wrappingSub32(edgeRect.xmin, shapeRect.xmin), wrappingSub32(shapeRect.xmax, edgeRect.xmax),
                          wrappingSub32(edgeRect.ymin, shapeRect.ymin), wrappingSub32(shapeRect.ymax, edgeRect.ymax),
                          0});
  }
  if (transform.isNotAxisAligned()) halfWidth = wrappingMul32(halfWidth, kRotatedStrokeGrowth) / 100;
  const int32_t width = wrappingAdd32(halfWidth, halfWidth);
  const int32_t scaledOutset = wrappingAdd32(Matrix2D::scaleLength(transform, width), 1) / 2;
  int32_t outset = scaledOutset;
  if ((strokeFlags & kNonScalingStrokes) != 0) {
    // A stroke that does not scale is drawn a fixed number of pixels wide:
    // its half-width in sub-pixels of the rasterizer the node draws with.
    const int32_t pixelOutset =
        timeline != nullptr ? wrappingMul32(halfWidth, node_bounds::rasterizerFactor(*this)) / 20 : 0;
    const int32_t vectorOutset =
        static_cast<int32_t>((static_cast<int64_t>(largerMagnitude(Matrix2D::transformVector(transform, {width, width}))) + 1) / 2);
    outset = std::max(pixelOutset, vectorOutset);
    if ((strokeFlags & kScalingStrokes) != 0) outset = std::max(outset, scaledOutset);
  }
  out.outset(outset);
  return out;
}
