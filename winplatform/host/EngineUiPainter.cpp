// The window system's control painter drawn with the engine's renderer.
#include "winplatform/host/EngineUiPainter.h"

#include <algorithm>

#include "base/IntRect.h"
#include "base/Pixel64.h"
#include "render/GlyphCompose.h"
#include "render/PixelBuffer.h"
#include "render/PixelFormat.h"
#include "winplatform/os/UiFont.h"
#include "winplatform/os/Window.h"

namespace {

// A 32-bit opaque pixel buffer descriptor over a window's pixels, which it
// borrows: the memory goes back to the window, not to the engine allocator.
class BorrowedPixelBuffer {
 public:
  // The descriptor starts with null bits and no size, so a target rejected by the checks below
  // leaves buffer() answering null.
  explicit BorrowedPixelBuffer(WindowPixels& target)
      : m_buffer(PixelBuffer::create(nullptr, 0, 0, PixelFormat::kRgb32, nullptr, 0)) {
    if (m_buffer == nullptr || target.pixels == nullptr || target.width <= 0 || target.height <= 0) return;
    m_buffer->bits = reinterpret_cast<uint8_t*>(target.pixels);
    m_buffer->width = target.width;
    m_buffer->height = target.height;
    // The stride counts pixels and rowBytes counts bytes, at four bytes a pixel: a stride of 640
    // gives 2560.
    m_buffer->rowBytes = 4 * target.stride;
  }
  ~BorrowedPixelBuffer() {
    if (m_buffer == nullptr) return;
    // The pointer is detached before the delete, so destroying the descriptor finds no pixels to
    // free.
    m_buffer->bits = nullptr;
    delete m_buffer;
  }
  BorrowedPixelBuffer(const BorrowedPixelBuffer&) = delete;
  BorrowedPixelBuffer& operator=(const BorrowedPixelBuffer&) = delete;

  PixelBuffer* buffer() const { return m_buffer != nullptr && m_buffer->bits != nullptr ? m_buffer : nullptr; }

 private:
  PixelBuffer* m_buffer;
};

// IntRect takes left, right, top, bottom, so the middle two values swap places here.
IntRect toIntRect(const WinRect& rect) { return IntRect{rect.left, rect.right, rect.top, rect.bottom}; }

Pixel64 unpack(uint32_t rgb, uint16_t alpha) {
  return Pixel64{static_cast<uint16_t>(rgb & 0xFF), static_cast<uint16_t>((rgb >> 8) & 0xFF),
                 static_cast<uint16_t>((rgb >> 16) & 0xFF), alpha};
}

// The alpha is dropped and the top byte stays 0. Nothing is masked, so each channel must be at
// most 255 or it would spill into its neighbour.
uint32_t pack(const Pixel64& pixel) {
  return static_cast<uint32_t>(pixel.blue) | static_cast<uint32_t>(pixel.green) << 8 |
         static_cast<uint32_t>(pixel.red) << 16;
}

}  // namespace

void EngineUiPainter::fillRect(WindowPixels& target, const WinRect& rect, uint32_t rgb) {
  if (rect.isEmpty()) return;
  BorrowedPixelBuffer view(target);
  if (PixelBuffer* buffer = view.buffer()) buffer->fillRect(toIntRect(rect), rgb & 0xFFFFFF);
}

// Draws four strips one pixel thick, all inside the rectangle: with left 10 and right 20 the
// vertical strips are at x = 10 and x = 19. The corners are filled twice with the same colour.
void EngineUiPainter::frameRect(WindowPixels& target, const WinRect& rect, uint32_t rgb) {
  if (rect.isEmpty()) return;
  BorrowedPixelBuffer view(target);
  PixelBuffer* buffer = view.buffer();
  if (buffer == nullptr) return;
  buffer->fillRect(IntRect{rect.left, rect.right, rect.top, rect.top + 1}, rgb & 0xFFFFFF);
  buffer->fillRect(IntRect{rect.left, rect.right, rect.bottom - 1, rect.bottom}, rgb & 0xFFFFFF);
  buffer->fillRect(IntRect{rect.left, rect.left + 1, rect.top, rect.bottom}, rgb & 0xFFFFFF);
  buffer->fillRect(IntRect{rect.right - 1, rect.right, rect.top, rect.bottom}, rgb & 0xFFFFFF);
}

void EngineUiPainter::drawText(WindowPixels& target, WinPoint origin, const char* utf8, uint32_t rgb,
                               const WinRect& clip) {
  if (target.pixels == nullptr || utf8 == nullptr) return;
  // Cutting the clip to the target keeps the direct pixel writes below in bounds. An empty
  // intersection fails the row or column tests, so nothing is drawn.
  WinRect area{std::max(clip.left, 0), std::max(clip.top, 0), std::min(clip.right, target.width),
               std::min(clip.bottom, target.height)};
  GlyphPixelComposer compose = glyphPixelComposer();
  const Pixel64 colour = unpack(rgb, 255);
  const Pixel64 fullCoverage{255, 255, 255, 255};
  int32_t left = origin.x;
  while (uint32_t codePoint = nextUtf8CodePoint(&utf8)) {
    // The pen only moves right, so no later glyph can be visible. A glyph cut by the left edge is
    // handled column by column instead.
    if (left >= area.right) break;
    const uint8_t* rows = uiGlyphRows(codePoint);
    for (int32_t row = 0; row < kUiGlyphRows; ++row) {
      int32_t y = origin.y + kUiGlyphTop + row;
      if (y < area.top || y >= area.bottom || rows[row] == 0) continue;
      uint32_t* line = target.pixels + static_cast<ptrdiff_t>(y) * target.stride;
      for (int32_t column = 0; column < kUiGlyphColumns; ++column) {
        int32_t x = left + column;
        // The leftmost column is the highest of the kUiGlyphColumns bits; were there 8 columns,
        // column 0 would test bit 7 and column 7 bit 0.
        if ((rows[row] >> (kUiGlyphColumns - 1 - column) & 1) == 0 || x < area.left || x >= area.right) continue;
        Pixel64 pixel = unpack(line[x], 255);
        compose(pixel, colour, fullCoverage);
        line[x] = pack(pixel);
      }
    }
    // Every code point advances by one cell, including one whose rows are all blank.
    left += kUiCellWidth;
  }
}

int32_t EngineUiPainter::textWidth(const char* utf8) { return uiTextWidth(utf8); }

int32_t EngineUiPainter::lineHeight() { return kUiLineHeight; }

void installEngineUiPainter() {
  // The static object outlives this call, as the window system keeps using its address; calling
  // again installs the same painter.
  static EngineUiPainter painter;
  setUiPainter(&painter);
}
