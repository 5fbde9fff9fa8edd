// Hit tests of display nodes by what they paint: a point is inside a node
// where its built edges fill the point's sub-row, and masks and clipping
// layers limit hits as they limit drawing.
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/TextFieldInput.h"
#include "movie/host/MovieOwner.h"
#include "movie/render/NineGrid.h"
#include "movie/render/NodeHitTestCrossings.h"
#include "movie/render/NodeHitTestSteps.h"
#include "movie/render/RenderState.h"
#include "movie/render/ShapeParser.h"
#include "render/FillNode.h"
#include "render/Rasterizer.h"
#include "runtime/values/Numeric.h"

namespace {

// Below this version a clipping layer clips by its own shape only, not by
// its subtree.
constexpr int32_t kSubtreeMaskVersion = 6;

CurveStepping steppingOf(const DisplayNode& node) {
  const Rasterizer* drawing = node.rasterizer();
  return hit_crossings::steppingForFactor(drawing != nullptr ? drawing->aaFactor : 1);
}

bool isEditText(const DisplayNode& node) { return node.kindCode() == static_cast<uint8_t>(DefinitionKind::kEditText); }

bool isFlat(const Matrix2D& m) {
  return (m.getA() == 0.0 && m.getB() == 0.0) || (m.getC() == 0.0 && m.getD() == 0.0);
}

// A text field holds the point when the point, taken back into the node's
// space, lies in the field's bounds. A flattened field holds none.
bool textFieldContains(const DisplayNode& node, const RenderState& state, const IntPoint& point) {
  MovieOwner* owner = node.stage != nullptr ? node.stage->player() : nullptr;
  if (owner == nullptr || isFlat(state.matrix)) return false;
  const TextFieldInput& input = owner->textFieldInput();
  if (!input.hasField(node)) return false;
  const Matrix2D back = Matrix2D::invert(state.matrix, state.matrix.representation);
  return IntRect::containsPoint(input.fieldBounds(node), Matrix2D::transformPoint(back, point));
}

// A clipping layer drawn alone builds its own outline with its strokes, as
// the renderer does; every other mask outline leaves its strokes out.
StrokeMode maskStrokes(const DisplayNode& node, DisplayNode::SubtreeHitMode mode, bool top) {
  const bool lonelyLayer = top && mode == DisplayNode::SubtreeHitMode::kClipStep && node.firstChild == nullptr;
  return lonelyLayer ? StrokeMode::kOn : StrokeMode::kOff;
}

// A clipping layer without children whose shape made no mask fill clips
// nothing when drawn, so its siblings are tested as they are.
bool clipsNothing(const DisplayNode& layer) {
  return layer.firstChild == nullptr &&
         (layer.fills == nullptr || layer.fills->kind != static_cast<uint8_t>(FillKind::kMask));
}

}  // namespace

namespace hit_test {

bool isOutsideMask(const DisplayNode& node, DisplayNode& mask, const IntPoint& point) {
  RenderState state;
  state.matrix = DisplayNode::ancestorMatrixToStage(mask);
  // The mask is drawn where the masked node draws: scrolling that moves
  // one and not the other is made up for.
  const IntPoint maskScroll = mask.ancestorScrollOffset();
  const IntPoint ownScroll = node.ancestorScrollOffset();
  state.matrix.tx = wrappingAdd32(state.matrix.tx, wrappingSub32(maskScroll.x, ownScroll.x));
  state.matrix.ty = wrappingAdd32(state.matrix.ty, wrappingSub32(maskScroll.y, ownScroll.y));
  state.colourTransform.setIdentity();
  return mask.subtreeContainsPoint(state, nullptr, point, DisplayNode::SubtreeHitMode::kMask, nullptr) == nullptr;
}

RenderObjectsForTest::RenderObjectsForTest(DisplayNode& node, const RenderState& state, const NineGrid* grid,
                                           StrokeMode strokes)
    : m_node(node) {
  const bool had = node.edges != nullptr || node.fills != nullptr;
  node.buildRenderObjects(state, grid, strokes);
  const Rasterizer* drawing = node.rasterizer();
  m_release = !had && (drawing == nullptr || drawing->target == nullptr);
}

RenderObjectsForTest::~RenderObjectsForTest() {
  if (m_release) m_node.releaseRenderCache();
}

DisplayNode* firstUnclippedSibling(const DisplayNode& layer) {
  int32_t lastClipped = layer.clipDepth();
  DisplayNode* sibling = layer.nextSibling;
  while (sibling != nullptr && sibling->depth <= lastClipped) {
    // A clipped layer that reaches further takes the range with it.
    if (sibling->clipDepth() > lastClipped) lastClipped = sibling->clipDepth();
    sibling = sibling->nextSibling;
  }
  return sibling;
}

}  // namespace hit_test

bool DisplayNode::shapeContainsPoint(const RenderState& state, const NineGrid* grid, const IntPoint& point,
                                     bool maskMode) {
  if (isEditText(*this)) return textFieldContains(*this, state, point);
  if (maskMode) {
    // What a mask covers is no hit, except for a sprite acting as a
    // button, which answers by the area its subtree masks.
    if (!actsAsButton()) return false;
    RenderState parentState;
    if (!parentRenderState(parentState, nullptr)) return false;
    return subtreeContainsPoint(parentState, grid, point, SubtreeHitMode::kMask, nullptr) != nullptr;
  }
  if (!IntRect::containsPoint(drawnBounds, point)) return false;
  hit_test::RenderObjectsForTest built(*this, state, grid, StrokeMode::kOn);
  return hit_crossings::fillsCover(edges, point, steppingOf(*this));
}

DisplayNode* DisplayNode::subtreeContainsPoint(const RenderState& parentState, const NineGrid* grid,
                                               const IntPoint& point, SubtreeHitMode mode, int32_t* counter) {
  RenderState state(parentState);
  state.descend(matrix, colourTransform());
  const bool top = counter == nullptr;
  int32_t local = 0;
  if (top) counter = &local;
  const bool ownShapeOnly = top && movieVersion() < kSubtreeMaskVersion;
  // Masks are built without a scaling grid, as they are drawn. The objects
  // stay until the layer's mask fill has been looked at.
  hit_test::RenderObjectsForTest built(*this, state, nullptr,
                                       ownShapeOnly ? StrokeMode::kOn : maskStrokes(*this, mode, top));
  if (ownShapeOnly) {
    hit_test::DrawnBoundsForTest bounds(*this, state.matrix);
    local = shapeContainsPoint(state, nullptr, point, false) ? 1 : 0;
  } else {
    hit_crossings::addMaskCrossings(edges, point, steppingOf(*this), *counter);
    for (DisplayNode* child = firstChild; child != nullptr; child = child->nextSibling)
      (void)child->subtreeContainsPoint(state, grid, point, mode, counter);
  }
  if (!top) return nullptr;
  if (mode == SubtreeHitMode::kMask) return local != 0 ? this : nullptr;
  if (local != 0 || clipsNothing(*this)) return nextSibling;
  return hit_test::firstUnclippedSibling(*this);
}

void DisplayNode::findHitNode(DisplayNode** slot, const RenderState& parentState, const NineGrid* grid,
                              const IntPoint& point, bool includeInvisible, bool maskMode) {
  if (!includeInvisible && !hasFlag(DisplayNodeFlag::kVisible)) return;
  // A mask is never drawn as itself; a masked node and its subtree are
  // drawn only inside their mask.
  if (hasFlag(DisplayNodeFlag::kIsMask)) {
    maskMode = true;
  } else if (DisplayNode* mask = extras->maskLink; mask != nullptr && hit_test::isOutsideMask(*this, *mask, point)) {
    return;
  }
  RenderState state(parentState);
  state.descend(matrix, colourTransform());
  NineGrid gridBuffer;
  const NineGrid* nodeGrid = nineGridFor(parentState, gridBuffer, grid);
  {
    hit_test::DrawnBoundsForTest bounds(*this, state.matrix);
    if (shapeContainsPoint(state, nodeGrid, point, maskMode)) *slot = this;
  }
  // Later children draw over earlier ones and so overwrite the slot.
  for (DisplayNode* child = firstChild; child != nullptr;) {
    if (child->clipDepth() != 0) {
      child = child->subtreeContainsPoint(state, nodeGrid, point, SubtreeHitMode::kClipStep, nullptr);
    } else {
      child->findHitNode(slot, state, nodeGrid, point, includeInvisible, maskMode);
      child = child->nextSibling;
    }
  }
  // Clipping layers themselves count only where a button sprite masks.
  for (DisplayNode* child = firstChild; child != nullptr;) {
    if (child->clipDepth() == 0) {
      child = child->nextSibling;
      continue;
    }
    child->findHitNode(slot, state, nodeGrid, point, includeInvisible, true);
    child = hit_test::firstUnclippedSibling(*child);
  }
}
