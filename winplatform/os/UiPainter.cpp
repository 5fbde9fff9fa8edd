// The installed control painter and the built-in one: solid rectangles and
// the layer's bitmap font written straight into the window's pixels.
#include "winplatform/os/UiPainter.h"

#include <algorithm>
#include <cstddef>

#include "winplatform/os/UiFont.h"
#include "winplatform/os/Window.h"

namespace {

// Rectangles that do not overlap give right below left or bottom below top. The callers do not
// test for that; their loops and comparisons then simply draw nothing.
WinRect intersect(const WinRect& a, const WinRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

WinRect bounds(const WindowPixels& target) { return {0, 0, target.width, target.height}; }

class BuiltinUiPainter final : public UiPainter {
 public:
  void fillRect(WindowPixels& target, const WinRect& rect, uint32_t rgb) override {
    if (target.pixels == nullptr) return;
    WinRect area = intersect(rect, bounds(target));
    for (int32_t y = area.top; y < area.bottom; ++y) {
      // The stride is counted in pixels, not bytes. A width of zero or less makes fill_n write
      // nothing, which covers an area without columns.
      std::fill_n(target.pixels + static_cast<std::ptrdiff_t>(y) * target.stride + area.left, area.width(), rgb);
    }
  }

  void frameRect(WindowPixels& target, const WinRect& rect, uint32_t rgb) override {
    if (rect.isEmpty()) return;
    // Each strip is clipped on its own by fillRect, so a frame partly outside the pixels loses
    // only what lies outside. As right and bottom are exclusive, a rect of 0, 0, 10, 5 has its
    // bottom strip in row 4 and its right strip in column 9.
    fillRect(target, {rect.left, rect.top, rect.right, rect.top + 1}, rgb);
    fillRect(target, {rect.left, rect.bottom - 1, rect.right, rect.bottom}, rgb);
    fillRect(target, {rect.left, rect.top, rect.left + 1, rect.bottom}, rgb);
    fillRect(target, {rect.right - 1, rect.top, rect.right, rect.bottom}, rgb);
  }

  void drawText(WindowPixels& target, WinPoint origin, const char* utf8, uint32_t rgb,
                const WinRect& clip) override {
    if (target.pixels == nullptr || utf8 == nullptr) return;
    WinRect area = intersect(clip, bounds(target));
    int32_t x = origin.x;
    // Characters left of the clip still advance x, so the ones after them land in their proper
    // cells.
    while (uint32_t codePoint = nextUtf8CodePoint(&utf8)) {
      // x only grows, so nothing after this point could show.
      if (x >= area.right) break;
      drawGlyph(target, area, uiGlyphRows(codePoint), x, origin.y + kUiGlyphTop, rgb);
      x += kUiCellWidth;
    }
  }

  int32_t textWidth(const char* utf8) override { return uiTextWidth(utf8); }
  int32_t lineHeight() override { return kUiLineHeight; }

 private:
  static void drawGlyph(WindowPixels& target, const WinRect& area, const uint8_t* rows, int32_t left,
                        int32_t top, uint32_t rgb) {
    for (int32_t row = 0; row < kUiGlyphRows; ++row) {
      int32_t y = top + row;
      if (y < area.top || y >= area.bottom) continue;
      uint32_t* line = target.pixels + static_cast<std::ptrdiff_t>(y) * target.stride;
      for (int32_t column = 0; column < kUiGlyphColumns; ++column) {
        int32_t x = left + column;
        // Column 0 tests bit 4 and column 4 tests bit 0. The clip is tested for each pixel, so a
        // glyph across an edge is drawn in part; clear bits leave the background as it was.
        if ((rows[row] >> (kUiGlyphColumns - 1 - column) & 1) != 0 && x >= area.left && x < area.right) {
          line[x] = rgb;
        }
      }
    }
  }
};

UiPainter* g_painter = nullptr;

}  // namespace

void setUiPainter(UiPainter* painter) { g_painter = painter; }

// Gives a usable painter even when none was installed, so callers need no null check.
UiPainter* uiPainter() {
  static BuiltinUiPainter builtin;
  return g_painter != nullptr ? g_painter : &builtin;
}
