// Points and rectangles of the window system: screen and client pixels.
#pragma once

#include <cstdint>

struct WinPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// Left and top inclusive, right and bottom exclusive, as window rectangles
// are kept.
struct WinRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool contains(WinPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
};
