// Player: the offscreen buffer made for the window, drawn from the stage's
// dirty rectangles and copied to the window.
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "player/Player.h"
#include "render/PixelBuffer.h"

// Keeps an offscreen buffer for the stage, made on first need, and copies parts of it to the
// window. A new buffer is attached to the view, then the layout is computed and the target
// refreshed, all before dirty regions are drawn. Success does not promise a buffer: an area that
// covers nothing also returns true, so paintRect tests the pointer too. paintDirty paints the
// collected regions at once, while invalidateDirty passes them to invalidateWindowRect; both then
// clear them in the view.
bool Player::prepareDisplayBuffer(BufferRedraw redraw) {
  if (!canDraw()) return false;
  StageView* view = stage();
  if (view == nullptr) return false;
  if (m_displayBuffer == nullptr) {
    const IntRect area = bufferRect();
    if (rectCoversNothing(area)) return true;
    PixelBuffer* buffer = PixelBuffer::createForWindow(&m_host->renderer(), windowTarget(), rectWidth(area),
                                                       rectHeight(area));
    if (buffer == nullptr) return false;
    if (buffer->bits == nullptr) {
      delete buffer;
      return false;
    }
    m_displayBuffer = buffer;
    view->attachPixelBuffer(buffer);
    updateLayout(LayoutRedraw::kNone);
    view->refreshTarget();
  }
  if (redraw == BufferRedraw::kYes) view->redrawDirty();
  return presentBuffer();
}

void Player::paintRect(const IntRect* rect) {
  StageView* view = stage();
  if (prepareDisplayBuffer(BufferRedraw::kYes) && m_displayBuffer != nullptr) {
    const bool locked = m_displayBuffer->lockBits();
    if (locked) {
      // A null rectangle stands for the whole buffer.
      const IntRect area = rect != nullptr ? *rect : m_displayBuffer->bounds();
      if (!rectCoversNothing(area)) m_displayBuffer->copyToWindow(area.xmin, area.ymin, rectWidth(area), rectHeight(area));
    }
    m_displayBuffer->unlockBits();
    if (locked) return;
  }
  // Reached when there is no buffer or its bits could not be locked; without a view the fill
  // colour has all bits set.
  paintBackground(view != nullptr ? static_cast<uint32_t>(view->backgroundColour()) : 0xFFFFFFFFu);
}

void Player::paintDirty() {
  StageView* view = stage();
  if (view == nullptr) return;
  IntRect rects[kMaxDirtyRects];
  const int32_t count = view->collectDirtyRegions(rects);
  for (int32_t i = 0; i < count; ++i) paintRect(&rects[i]);
  view->clearPresented();
}

void Player::invalidateDirty() {
  StageView* view = stage();
  if (view == nullptr) return;
  IntRect rects[kMaxDirtyRects];
  const int32_t count = view->collectDirtyRegions(rects);
  for (int32_t i = 0; i < count; ++i) invalidateWindowRect(rects[i]);
  view->clearPresented();
}

// Without a window the buffer stays offscreen and nothing is painted later.
WindowTarget* Player::windowTarget() { return nullptr; }
void Player::invalidateWindowRect(const IntRect&) {}
