// Player: the offscreen buffer made for the host's window, laid out and
// brought up to date before the host shows it.
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "player/Player.h"
#include "render/PixelBuffer.h"

bool Player::prepareDisplayBuffer(BufferRedraw redraw) {
  if (!canDraw()) return false;
  if (m_displayBuffer == nullptr) {
    const IntRect size = bufferRect();
    // A window without a size has nothing to show yet.
    if (rectCoversNothing(size)) return true;
    // The platform layer gives its buffers their window; this layer knows
    // none, so the buffer is copied nowhere until a host shows it.
    PixelBuffer* buffer = PixelBuffer::createForWindow(&host().renderer(), nullptr, rectWidth(size), rectHeight(size));
    if (buffer == nullptr) return false;
    if (buffer->bits == nullptr) {
      delete buffer;
      return false;
    }
    // The stage draws into the player's buffer from now on.
    setDisplayBuffer(buffer);
    updateLayout(LayoutRedraw::kNone);
    if (StageView* view = stage()) view->refreshTarget();
  }
  if (redraw == BufferRedraw::kYes) {
    if (StageView* view = stage()) view->redrawDirty();
  }
  return presentBuffer();
}
