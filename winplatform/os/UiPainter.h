// The drawing interface of the window system's own controls: menu bars,
// popup menus, dialogs and message boxes are drawn through it.
#pragma once

#include <cstdint>

#include "winplatform/os/WinRect.h"

struct WindowPixels;

// Draws into a window's pixels. Every operation clips to the pixels' size;
// drawText clips to `clip` as well. Colours are 0x00RRGGBB.
class UiPainter {
 public:
  virtual ~UiPainter() = default;

  virtual void fillRect(WindowPixels& target, const WinRect& rect, uint32_t rgb) = 0;
  // A one-pixel frame just inside rect.
  virtual void frameRect(WindowPixels& target, const WinRect& rect, uint32_t rgb) = 0;
  // UTF-8 text whose first line's top-left corner is at origin.
  virtual void drawText(WindowPixels& target, WinPoint origin, const char* utf8, uint32_t rgb,
                        const WinRect& clip) = 0;
  // The width in pixels of one line of text.
  virtual int32_t textWidth(const char* utf8) = 0;
  // The distance from one line's top to the next.
  virtual int32_t lineHeight() = 0;
};

// Installs the painter every control draws with; null restores the built-in
// painter. The painter must outlive its installation.
void setUiPainter(UiPainter* painter);
// The installed painter, or the built-in one (solid rectangles and the
// layer's bitmap font).
UiPainter* uiPainter();
