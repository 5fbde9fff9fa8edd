// WindowTarget: the window a pixel buffer copies to, as the platform layer gives it.
#pragma once

#include <cstdint>

#include "base/IntRect.h"

class ColourTable;

// The buffer a window takes best: its pixel format (PixelFormat code),
// creation flags (kPixelBufferBottomUp) and, for formats of 8 bits or fewer,
// the palette (borrowed; the buffer adds its own reference). The default is
// what every window takes: top-down 32-bit opaque rows.
struct DisplayBufferLayout {
  int32_t format = 7;
  uint32_t flags = 0;
  ColourTable* palette = nullptr;
};

// A top-down 32-bit opaque framebuffer (bytes blue, green, red, ignored)
// standing for a view window's client area. The platform layer implements
// it; the renderer converts rows into it and tells it when a copy is done.
class WindowTarget {
 public:
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  // Called before each copy with the rectangle it will write (inside the
  // window), which the target may narrow to what can be drawn now (a clip);
  // false, or an area left empty, skips the copy. Rows are asked for only
  // between this call and copyFinished.
  virtual bool beginCopy(IntRect& area) {
    (void)area;
    return true;
  }
  // The first pixel of row y, 0 <= y < height(); width() pixels follow.
  virtual uint32_t* row(int32_t y) = 0;
  // Called after every beginCopy that returned true, once the rows are
  // written (none when the narrowed area was empty).
  virtual void copyFinished() = 0;
  // The layout of the display buffers made for this window
  // (PixelBuffer::createForWindow).
  virtual DisplayBufferLayout displayBufferLayout() { return DisplayBufferLayout{}; }

 protected:
  // Targets are deleted by their owner, never through this interface.
  ~WindowTarget() = default;
};
