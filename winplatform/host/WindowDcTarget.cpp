// The window target of a view window: display buffer copies drawn through the window's device context.
#include "winplatform/host/WindowDcTarget.h"

#include "render/PixelBuffer.h"
#include "winplatform/host/BlitBenchmark.h"
#include "winplatform/host/ScreenPixelFormat.h"

// Lends a window's pixels to one copy at a time. beginCopy takes the device context, narrows the
// area and keeps both in members; copyFinished marks that area drawn and gives the context back.
// The window must stay the same between the two calls, since the release names it again.
int32_t WindowDcTarget::width() const {
  return m_window != nullptr && isWindow(m_window) ? clientRect(m_window).width() : 0;
}

int32_t WindowDcTarget::height() const {
  return m_window != nullptr && isWindow(m_window) ? clientRect(m_window).height() : 0;
}

bool WindowDcTarget::beginCopy(IntRect& area) {
  if (m_window == nullptr || !isWindow(m_window)) return false;
  WindowDc* dc = getWindowDc(m_window);
  if (dc == nullptr) return false;
  const WindowPixels pixels = dcPixels(dc);
  const WinRect clip = dcClipBox(dc);
  // IntRect takes both x bounds before the y bounds, unlike WinRect. A clip of 10 to 50 across 40
  // pixels leaves 10 to 40.
  IntRect drawable = IntRect::intersect(IntRect{clip.left, clip.right, clip.top, clip.bottom},
                                        IntRect{0, pixels.width, 0, pixels.height});
  area = IntRect::intersect(area, drawable);
  // Released here because m_dc is still unset, so copyFinished would not do it.
  if (pixels.pixels == nullptr || rectCoversNothing(area)) {
    releaseWindowDc(m_window, dc);
    return false;
  }
  m_dc = dc;
  m_pixels = pixels;
  m_area = area;
  return true;
}

void WindowDcTarget::copyFinished() {
  if (m_dc == nullptr) return;
  dcMarkDrawn(m_dc, WinRect{m_area.xmin, m_area.ymin, m_area.xmax, m_area.ymax});
  releaseWindowDc(m_window, m_dc);
  m_dc = nullptr;
  m_pixels = WindowPixels{};
}

DisplayBufferLayout WindowDcTarget::displayBufferLayout() {
  DisplayBufferLayout layout;
  layout.format = screenBufferFormat(screenInfo().bitsPerPixel, m_timing != nullptr ? *m_timing : systemBlitTiming());
  layout.flags = kPixelBufferBottomUp;
  if (pixelFormatBits(layout.format) <= 8 && m_paletteSource != nullptr) layout.palette = m_paletteSource(m_paletteUser);
  return layout;
}

void paintWindowBackground(WindowDc* dc, uint32_t colour) {
  if (dc == nullptr) return;
  const uint32_t red = colour & 0xFF;
  const uint32_t green = colour >> 8 & 0xFF;
  const uint32_t blue = colour >> 16 & 0xFF;
  // Swaps red and blue: 0x332211 is filled as 0x112233.
  dcFillRect(dc, dcClipBox(dc), red << 16 | green << 8 | blue);
}
