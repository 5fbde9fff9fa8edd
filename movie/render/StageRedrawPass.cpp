// The stage's redraw: the pending update pass, drawing each dirty rectangle
// into the buffer over the background, the presented list the host copies
// from, and the release of the tree's render objects.
#include "base/ColourTransform.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/RenderState.h"
#include "movie/render/RenderTarget.h"
#include "render/PixelBuffer.h"

namespace {

// The surface's grid to window pixels; its dirty rectangles lie on whole
// pixels.
IntRect toPixels(const RenderSurface& surface, IntRect rect) {
  surface.rasterizer.unscaleRect(rect);
  return rect;
}

}  // namespace

void StageView::flushPendingUpdate() {
  if (!hasDisplayList() || !displayList().updatePending()) return;
  // With cache surfaces in use the whole tree's bounds would be recomputed
  // with their caches first; cache surfaces are not made.
  RenderState state;
  state.matrix = displayList().viewMatrix();
  state.colourTransform.setIdentity();
  if (DisplayNode* root = rootNode()) root->updatePass(state, 0);
  displayList().clearUpdatePending();
}

void StageView::redrawDirty() {
  flushPendingUpdate();
  if (m_surface == nullptr) return;
  RenderSurface& surface = *m_surface;
  PixelBuffer* buffer = surface.buffer;
  if (surface.dirty.count > 0 && buffer != nullptr && m_rasterizer != nullptr) {
    if (buffer->lockBits()) {
      surface.dirty.normalise();
      // The later revision would stop after the rectangle drawn when its
      // fatal-error flag is set; the player keeps no such flag.
      for (int32_t i = 0; i < surface.dirty.count; ++i) {
        const IntRect region = toPixels(surface, surface.dirty.rects[i]);
        addPresented(region);
        renderRegion(region);
      }
    }
    buffer->unlockBits();
  }
  surface.dirtyBounds.setEmpty();
  surface.dirty.clear();
}

void StageView::renderRegion(const IntRect& rect) {
  if (m_surface == nullptr || m_rasterizer == nullptr) return;
  Rasterizer& rasterizer = *m_rasterizer;
  rasterizer.setTarget(m_surface->buffer, &rect, 0);
  rasterizer.resetRows();
  RasterEdge* backgroundEdges = nullptr;
  if (m_backgroundColour != 0) {
    const IntRect whole = rasterizer.clipScaled;
    addSolidRectangles(&whole, 1, static_cast<uint32_t>(m_backgroundColour), &backgroundEdges);
  } else {
    // Without a background the content composes over the pixels there.
    rasterizer.targetValid = 1;
  }
  // Device text would draw through a device context opened on the buffer
  // for the render; device fonts are not built, so none is opened.
  if (DisplayNode* root = rootNode()) {
    RenderState state;
    state.matrix = displayList().viewMatrix();
    state.colourTransform.setIdentity();
    const IntRect dirty = rasterizer.clipScaled;
    root->render(rasterizer, state, nullptr, &dirty, nullptr);
  }
  buildFocusHighlight();
  rasterizer.renderRows();
  releaseFocusHighlight();
  returnEdges(nullptr, backgroundEdges);
  freeFills(m_regionFills);
  m_regionFills = nullptr;
}

void StageView::addPresented(const IntRect& rect) { m_presented.append(rect); }

int32_t StageView::collectDirtyRegions(IntRect out[kMaxDirtyRects]) {
  flushPendingUpdate();
  if (m_surface != nullptr) {
    const DirtyRectList& dirty = m_surface->dirty;
    for (int32_t i = 0; i < dirty.count; ++i) addPresented(toPixels(*m_surface, dirty.rects[i]));
  }
  m_presented.normalise();
  for (int32_t i = 0; i < m_presented.count; ++i) out[i] = m_presented.rects[i];
  return m_presented.count;
}

void StageView::releaseRenderCaches() {
  if (DisplayNode* root = rootNode()) root->releaseRenderCacheTree();
}
