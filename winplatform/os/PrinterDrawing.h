// Drawing on a printer's context: saved states, rectangle and path clips,
// paths filled and stroked, and pixel buffers stretched onto the page. All
// coordinates are the printer's device pixels; colours are 0x00RRGGBB.
// Every call fails (false, or 0 for saveDc) on a context that is not a
// printer's or has no page open.
#pragma once

#include <cstddef>
#include <cstdint>

#include "winplatform/os/WinRect.h"

struct WindowDc;

// How a path's inside is decided, by the system's numbers: alternate is
// even-odd, winding is non-zero.
enum class PrinterFillRule : int32_t { kAlternate = 1, kWinding = 2 };

// Saves the clip and the fill rule; the state's level (1 for the first
// save on a page), or 0 on failure.
[[nodiscard]] int32_t saveDc(WindowDc* dc);
// Restores the state saved at that level, dropping the later ones; a
// negative level counts back from the last (-1 is the last). False when
// no such state was saved.
[[nodiscard]] bool restoreDc(WindowDc* dc, int32_t level);
// The clip becomes its intersection with the rectangle.
[[nodiscard]] bool intersectClipRect(WindowDc* dc, const WinRect& rect);

// A path is made between beginPath and endPath (beginPath drops any path
// before it); fillPath, strokePath and selectClipPath then use it up. The
// figure calls fail outside the bracket, the three users inside it or
// without a path.
[[nodiscard]] bool beginPath(WindowDc* dc);
[[nodiscard]] bool moveTo(WindowDc* dc, WinPoint point);
[[nodiscard]] bool lineTo(WindowDc* dc, WinPoint point);
[[nodiscard]] bool cubicTo(WindowDc* dc, WinPoint control1, WinPoint control2, WinPoint end);
[[nodiscard]] bool endPath(WindowDc* dc);
[[nodiscard]] bool setFillRule(WindowDc* dc, PrinterFillRule rule);
// Fills the path with a solid colour by the fill rule; open figures close.
[[nodiscard]] bool fillPath(WindowDc* dc, uint32_t rgb);
// Strokes the path with a solid pen of that width in pixels (at least
// one), round at its ends and joins.
[[nodiscard]] bool strokePath(WindowDc* dc, double width, uint32_t rgb);
// The clip becomes its intersection with the path's inside (by the fill
// rule).
[[nodiscard]] bool selectClipPath(WindowDc* dc);

// A pixel buffer: rows of width pixels, stride bytes apart (negative for
// rows stored bottom up, pixels then pointing at the top row). 24 bits a
// pixel are blue, green, red bytes; 32 bits are 0x00RRGGBB words.
struct PrinterImage {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ptrdiff_t stride = 0;
  int32_t bitsPerPixel = 32;
};
// Stretches the whole buffer onto the rectangle, inside the clip. False for
// a buffer that is empty, too large or not 24 or 32 bits a pixel.
[[nodiscard]] bool stretchImage(WindowDc* dc, const WinRect& destination, const PrinterImage& image);
