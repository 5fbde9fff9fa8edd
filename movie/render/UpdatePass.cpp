// The update pass: changed nodes lose their render objects, and the areas
// they covered and now cover become dirty on their surfaces.
#include "movie/display/DisplayNode.h"
#include "movie/render/RenderState.h"
#include "movie/render/RenderTarget.h"

namespace {

constexpr uint32_t kRebuild = 0x1;  //!< force bit: rebuild the subtree
constexpr uint32_t kForceBits = DisplayNodeFlag::kChanged | DisplayNodeFlag::kCompositeChanged;
constexpr uint32_t kChangeBits =
    DisplayNodeFlag::kChanged | DisplayNodeFlag::kDescendantChanged | DisplayNodeFlag::kCompositeChanged;

// Dirty rectangles are grown by the anti-aliasing fringe, since edges
// bleed into the pixels beside them.
void invalidateOnSurface(const DisplayNode& node, const IntRect& area) {
  if (node.surface == nullptr || area.isEmpty()) return;
  node.surface->invalidateRect(area, RenderTarget::Inflate::kYes);
}

}  // namespace

void DisplayNode::updatePass(const RenderState& parentState, uint32_t force) {
  if (force == 0 && !hasFlag(DisplayNodeFlag::kChanged | DisplayNodeFlag::kDescendantChanged)) return;
  // Only the matrix is carried down: the colour transform matters to the
  // pass only where a cache surface or a run-time bitmap decides whether
  // its image is still valid, and neither kind of node exists, so every
  // node takes the plain path (and no text field waits for its layout).
  RenderState state;
  state.matrix = parentState.matrix;
  Matrix2D own = matrix;
  state.matrix = Matrix2D::concat(&own, &state.matrix);
  force |= flags & kForceBits;
  if ((force & kRebuild) != 0) {
    releaseRenderCache();
    if (hasFlag(DisplayNodeFlag::kDrawn)) {
      invalidateOnSurface(*this, drawnBounds);
      flags &= ~DisplayNodeFlag::kDrawn;
    }
    // The stage gives the root its surface; every other node draws where
    // its parent does.
    if (parent != nullptr) surface = parent->surface;
    drawnBounds = contentBoundsUnder(state.matrix);
    if (hasFlag(DisplayNodeFlag::kVisible)) invalidateOnSurface(*this, drawnBounds);
    flags &= ~kChangeBits;
  } else {
    flags &= ~(DisplayNodeFlag::kDescendantChanged | DisplayNodeFlag::kCompositeChanged);
  }
  for (DisplayNode* child = firstChild; child != nullptr; child = child->nextSibling) child->updatePass(state, force);
}
