// Masks and clipping layers: a subtree drawn as one mask fill, and the
// siblings a clipping layer clips.
#include "movie/display/DisplayNode.h"
#include "movie/display/DisplayNodeExtras.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/RenderObjectBuilders.h"
#include "movie/render/RenderState.h"
#include "movie/render/ShapeParser.h"
#include "render/FillNode.h"
#include "render/RasterEdge.h"
#include "render/Rasterizer.h"
#include "runtime/values/Numeric.h"

namespace {

// A mask fill with nothing around it still needs a chain end, so that the
// fills it clips see the end of their chain.
FillNode* chainOf(FillNode* clipFill) { return clipFill != nullptr ? clipFill : maskChainEnd(); }

}  // namespace

DisplayNode* DisplayNode::renderClipLayer(Rasterizer& rasterizer, const RenderState& parentState,
                                          FillNode* clipFill) {
  FillNode* layerMask = clipFill;
  if (firstChild != nullptr) {
    renderMask(rasterizer, *this, layerMask, &parentState);
  } else {
    RenderState state(parentState);
    state.descend(matrix, colourTransform());
    buildRenderObjects(state, nullptr, StrokeMode::kOn);
    // A layer without a mask fill (a shape with no fill) clips nothing:
    // the siblings it would have clipped draw as usual.
    if (fills == nullptr || fills->kind != static_cast<uint8_t>(FillKind::kMask)) return nextSibling;
    flags |= DisplayNodeFlag::kDrawn;
    rasterizer.addShape(edges, fills, chainOf(clipFill), nullptr);
    layerMask = fills;
  }
  const int32_t lastClipped = clipDepth();
  DisplayNode* sibling = nextSibling;
  while (sibling != nullptr && sibling->depth <= lastClipped) {
    if (sibling->clipDepth() != 0) {
      sibling = sibling->renderClipLayer(rasterizer, parentState, layerMask);
    } else {
      sibling->render(rasterizer, parentState, layerMask, nullptr, nullptr);
      sibling = sibling->nextSibling;
    }
  }
  return sibling;
}

void DisplayNode::renderMask(Rasterizer& rasterizer, DisplayNode& maskRoot, FillNode*& clipFill,
                             const RenderState* parentState) {
  RenderState state;
  if (parentState != nullptr) {
    state = *parentState;
  } else {
    state.matrix = ancestorMatrixToStage(maskRoot);
    // The mask is drawn where the masked node draws, so scrolling that
    // moves one and not the other is made up for.
    const IntPoint maskScroll = maskRoot.ancestorScrollOffset();
    const IntPoint ownScroll = ancestorScrollOffset();
    state.matrix.tx = wrappingAdd32(state.matrix.tx, wrappingSub32(maskScroll.x, ownScroll.x));
    state.matrix.ty = wrappingAdd32(state.matrix.ty, wrappingSub32(maskScroll.y, ownScroll.y));
  }
  FillNode* maskFills = nullptr;
  FillNode* mask = addMaskFill(rasterizer, &maskFills);
  // Without memory for the mask the content draws unmasked rather than
  // not at all.
  if (mask == nullptr) return;
  maskRoot.buildRenderObjectsTree(rasterizer, state, mask);
  freeFillList(maskRoot.fills);
  maskRoot.fills = maskFills;
  rasterizer.addShape(nullptr, mask, chainOf(clipFill), nullptr);
  clipFill = mask;
}

void DisplayNode::buildRenderObjectsTree(Rasterizer& rasterizer, const RenderState& state, FillNode* maskFill) {
  flags |= DisplayNodeFlag::kDrawn;
  RenderState own(state);
  own.descend(matrix, colourTransform());
  // Strokes would widen the mask beyond the filled area.
  buildRenderObjects(own, nullptr, StrokeMode::kOff);
  // Only the filled sides change, so an edge between two fills of one
  // shape still toggles the mask twice and leaves it as it was.
  for (RasterEdge* edge = edges; edge != nullptr; edge = edge->next) {
    if (edge->fill0 != nullptr) edge->fill0 = maskFill;
    if (edge->fill1 != nullptr) edge->fill1 = maskFill;
  }
  rasterizer.addEdges(edges);
  for (DisplayNode* child = firstChild; child != nullptr; child = child->nextSibling)
    child->buildRenderObjectsTree(rasterizer, own, maskFill);
}
