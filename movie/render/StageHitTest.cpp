// The stage's hit tests: the topmost visible node and the topmost
// interactive node under a window point.
#include <cstdint>
#include <limits>

#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "movie/render/RenderState.h"
#include "movie/render/RenderTarget.h"

namespace {

// Window pixels to the rasterizer grid, held to the 32-bit range.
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
  // The root is drawn under the view, as the render pass starts it.
  RenderState state;
  state.matrix = displayList().viewMatrix();
  state.colourTransform.setIdentity();
  DisplayNode* found = nullptr;
  root->findHitNode(&found, state, nullptr, point, false, false);
  return found;
}

DisplayNode* StageView::interactiveHitTest(const IntPoint& windowPoint, bool spriteMode) const {
  DisplayNode* root = rootNode();
  if (root == nullptr || m_surface == nullptr) return nullptr;
  const int32_t factor = viewFactor();
  const IntPoint point{toGrid(windowPoint.x, factor), toGrid(windowPoint.y, factor)};
  if (!IntRect::containsPoint(m_surface->bounds, point)) return nullptr;
  RenderState state;
  state.matrix = displayList().viewMatrix();
  state.colourTransform.setIdentity();
  DisplayNode* found = nullptr;
  root->findInteractiveTarget(&found, state, nullptr, point, false, spriteMode);
  return found;
}
