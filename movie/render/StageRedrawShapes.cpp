// The stage's own shapes: opaque rectangles (the background and the focus
// highlight's bars) and the focus highlight around the focus node.
#include <algorithm>

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/RenderObjectBuilders.h"
#include "render/FillNode.h"
#include "render/PixelBuffer.h"

namespace {

// The highlight's bars are this many pixels wide.
constexpr int32_t kHighlightBarPixels = 3;
// Opaque yellow, red in bits 0-7.
constexpr uint32_t kHighlightColour = 0x00FFFF;

}  // namespace

void StageView::addSolidRectangles(const IntRect* rects, int32_t count, uint32_t rgb, RasterEdge** edges) {
  if (m_rasterizer == nullptr) return;
  FillNode* fill = newFillNode(m_rasterizer);
  if (fill == nullptr) return;
  fill_node::setKind(*fill, FillKind::kSolid);
  if (fill->kindData == nullptr) {
    freeFills(fill);
    return;
  }
  fill->colour = Pixel64{static_cast<uint16_t>((rgb >> 16) & 0xFF), static_cast<uint16_t>((rgb >> 8) & 0xFF),
                         static_cast<uint16_t>(rgb & 0xFF), 255};
  fill->blendMode = 0;
  fill->depthKey = 1;
  fill_node::prepareSpans(*fill);
  Matrix2D identity;
  identity.setIdentity(MatrixForm::kFixed);
  for (int32_t i = 0; i < count; ++i) {
    if (!rectCoversNothing(rects[i])) addRectangleEdges(rects[i], identity, fill, m_edgePool, edges, nullptr);
  }
  // Added before it joins the region's list: the rasterizer keys every fill
  // linked behind the one it is given.
  (void)m_rasterizer->addShape(*edges, fill, nullptr, nullptr);
  fill->next = m_regionFills;
  m_regionFills = fill;
}

void StageView::buildFocusHighlight() {
  DisplayNode* focus = hasDisplayList() ? displayList().focusNode() : nullptr;
  if (focus == nullptr || focus->surface != m_surface || m_focusRect.isEmpty() || m_rasterizer == nullptr) return;
  IntRect r = m_focusRect;
  const IntPoint scrolled = focus->ancestorScrollOffset();
  r.offset(-scrolled.x, -scrolled.y);
  // Bounds far off the stage are held to the huge rectangle, so the bar
  // sides below cannot overflow; what is cut off lies nowhere near a pixel.
  IntRect huge;
  huge.setHuge();
  r = IntRect::intersect(r, huge);
  if (r.isEmpty()) return;
  const int32_t width = kHighlightBarPixels * m_rasterizer->aaFactor;
  // The top and bottom bars run between the side bars, and a rectangle
  // narrower than two bars is shared out between them: the rectangle edges
  // toggle their fill at every crossing, so bars must not overlap.
  const int32_t leftEnd = std::min(r.xmin + width, r.xmax);
  const int32_t rightStart = std::max(r.xmax - width, leftEnd);
  const int32_t topEnd = std::min(r.ymin + width, r.ymax);
  const int32_t bottomStart = std::max(r.ymax - width, topEnd);
  const IntRect bars[4] = {
      IntRect{r.xmin, leftEnd, r.ymin, r.ymax},
      IntRect{rightStart, r.xmax, r.ymin, r.ymax},
      IntRect{leftEnd, rightStart, r.ymin, topEnd},
      IntRect{leftEnd, rightStart, bottomStart, r.ymax},
  };
  addSolidRectangles(bars, 4, kHighlightColour, &m_highlightEdges);
}

void StageView::releaseFocusHighlight() {
  // The bars go back whenever they were built, also when the setting or
  // the rectangle changed while they were drawn.
  returnEdges(nullptr, m_highlightEdges);
  m_highlightEdges = nullptr;
}

void StageView::invalidateFocusHighlight(DisplayNode* node) {
  if (m_focusRect.isEmpty()) return;
  // The highlight follows the node's interactive bounds: where it was
  // drawn and where it goes are both drawn again.
  invalidateRect(m_focusRect);
  DisplayNode* around = node != nullptr ? node : (hasDisplayList() ? displayList().focusNode() : nullptr);
  if (around == nullptr) return;
  IntRect bounds;
  around->interactiveStageBounds(&bounds, false);
  m_focusRect = bounds;
  if (!m_focusRect.isEmpty()) invalidateRect(m_focusRect);
}
