// The stage's drawing surface: its rasterizer and client, the edge pool and
// ramp cache its render objects share, invalidation and the background.
#include <new>

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/RenderTarget.h"
#include "render/ColourRampCache.h"
#include "render/PixelBuffer.h"

int32_t StageRasterClient::runningVersion() const {
  // The player is looked up on each call, so a change of player shows at once.
  const MovieOwner* player = m_stage.player();
  return player != nullptr ? player->runningVersion() : 8;
}

bool StageRasterClient::isVersion8Context() const {
  return m_stage.hasDisplayList() && m_stage.displayList().isVersion8Context();
}

bool StageView::makeSurface(MovieOwner& player) {
  // A second call keeps the surface already made and ignores the player passed in.
  if (m_surface != nullptr) return true;
  m_rampCache = new ColourRampCache();
  if (m_rampCache == nullptr) return false;
  m_surface = new RenderSurface(this, &player, player.host().renderer(), &m_rasterClient);
  if (m_surface == nullptr) return false;
  m_surface->rasterizer.rampCache = m_rampCache;
  // The surface's own rasterizer is current until swapRasterizer puts another in its place.
  m_rasterizer = &m_surface->rasterizer;
  if (DisplayNode* root = rootNode()) root->surface = m_surface;
  return true;
}

void StageView::releaseSurface() {
  // The surface goes before the ramp cache, because its rasterizer holds a pointer to that cache.
  delete m_surface;
  m_surface = nullptr;
  m_rasterizer = nullptr;
  delete m_rampCache;
  m_rampCache = nullptr;
}

void StageView::swapRasterizer(Rasterizer* rasterizer) {
  // Null means back to the surface's own rasterizer. Without a surface the current one becomes
  // null, which edgeTarget answers with a factor of 1.
  if (rasterizer == nullptr && m_surface != nullptr) rasterizer = &m_surface->rasterizer;
  m_rasterizer = rasterizer;
}

EdgeTarget StageView::edgeTarget() const {
  EdgeTarget target;
  // Edges built for this target come from the stage's pool and go back to it through returnEdges.
  target.edgePool = &m_edgePool;
  target.version = m_rasterClient.runningVersion();
  target.aaFactor = m_rasterizer != nullptr ? m_rasterizer->aaFactor : 1;
  return target;
}

void StageView::returnEdges(FillNode* fill, RasterEdge* edges) { edge_builder::returnEdges(m_edgePool, fill, edges); }

void StageView::freeFills(FillNode* fills) { freeFillList(fills); }

// ---------------------------------------------------------------------------
// Invalidation

void StageView::invalidateAll() {
  if (m_surface != nullptr) m_surface->invalidateRect(m_surface->bounds, RenderTarget::Inflate::kYes);
}

void StageView::invalidateRect(const IntRect& rect) {
  if (m_surface != nullptr) m_surface->invalidateRect(rect, RenderTarget::Inflate::kYes);
}

namespace {

// New bounds make the whole surface dirty; rectangles of the old bounds
// could lie outside the new ones and go first, unless the surface ignores
// the invalidation that replaces them.
void restartDirtyList(RenderSurface& surface) {
  surface.updateBounds();
  // The caller's invalidation would have no effect on such a surface, so the old rectangles are
  // kept rather than lost with nothing in their place.
  if (surface.active == 0 || surface.frozen != 0) return;
  surface.dirty.clear();
  surface.dirtyBounds.setEmpty();
}

}  // namespace

void StageView::refreshTarget() {
  if (m_surface == nullptr) return;
  // The list restarts before invalidateAll, which adds the new full bounds; the other order would
  // clear them again.
  restartDirtyList(*m_surface);
  invalidateAll();
  if (DisplayNode* root = rootNode()) root->invalidate();
}

void StageView::attachPixelBuffer(PixelBuffer* buffer) {
  if (m_surface == nullptr) return;
  // A buffer the surface made itself goes before another takes its place.
  if (m_surface->bufferNotOwned == 0 && m_surface->buffer != buffer) delete m_surface->buffer;
  // Null detaches the buffer, and redrawDirty then draws nothing. From here on the surface does
  // not own what it holds, so the caller must keep the buffer alive while it is attached.
  m_surface->buffer = buffer;
  m_surface->format = buffer != nullptr ? buffer->format : 9;
  m_surface->bufferNotOwned = 1;
  restartDirtyList(*m_surface);
  invalidateAll();
}

// ---------------------------------------------------------------------------
// Background

void StageView::setBackground(uint32_t colour, int32_t priority) {
  // Only a strictly higher priority replaces the colour, so of two calls with equal priority the
  // first wins.
  if (m_backgroundPriority >= priority) return;
  // The colour is widened unsigned, so 0xFFFFFFFF compares as 4294967295 and differs from the
  // unset value -1.
  if (m_backgroundColour != static_cast<int64_t>(colour)) invalidateAll();
  m_backgroundColour = colour;
  m_backgroundPriority = priority;
}

void StageView::resetBackground() {
  // A background set above the tag priority survives a reset.
  if (m_backgroundPriority > kBackgroundTagPriority) return;
  // As a 32-bit colour, -1 has all bits set, so renderRegion still paints a background. Only a
  // stored 0 makes it leave the old pixels in place.
  m_backgroundColour = -1;
  m_backgroundPriority = 0;
  invalidateAll();
}
