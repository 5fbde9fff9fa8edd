// WindowTarget: the window a pixel buffer copies to, as the platform layer gives it.
#pragma once

#include <cstdint>

// A top-down 32-bit opaque framebuffer (bytes blue, green, red, ignored)
// standing for a view window's client area. The platform layer implements
// it; the renderer converts rows into it and tells it when a copy is done.
class WindowTarget {
 public:
  virtual int32_t width() const = 0;
  virtual int32_t height() const = 0;
  // The first pixel of row y, 0 <= y < height(); width() pixels follow.
  virtual uint32_t* row(int32_t y) = 0;
  // Called after each copy that reached the window, once its rows are written.
  virtual void copyFinished() = 0;

 protected:
  // Targets are deleted by their owner, never through this interface.
  ~WindowTarget() = default;
};
