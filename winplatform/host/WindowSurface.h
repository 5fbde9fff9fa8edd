// The headless window's in-memory framebuffer that pixel buffers are copied to.
#pragma once

#include <cstdint>

#include "render/WindowTarget.h"
#include "runtime/memory/Memory.h"

// A top-down 32-bit opaque framebuffer (bytes blue, green, red, ignored)
// standing for a view window's client area. Tests read it back after
// PixelBuffer::copyToWindow.
class WindowSurface final : public EngineObject, public WindowTarget {
 public:
  // Null when the pixels cannot be had or the size is not positive.
  [[nodiscard]] static WindowSurface* create(int32_t width, int32_t height);
  ~WindowSurface();
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  int32_t width() const override { return m_width; }
  int32_t height() const override { return m_height; }
  int32_t rowBytes() const { return 4 * m_width; }
  uint32_t* row(int32_t y) override { return m_pixels + static_cast<ptrdiff_t>(y) * m_width; }
  uint32_t pixel(int32_t x, int32_t y) const { return m_pixels[static_cast<ptrdiff_t>(y) * m_width + x]; }
  // The number of copies made to the window, for tests of presentation.
  int32_t copyCount() const { return m_copyCount; }
  void copyFinished() override { ++m_copyCount; }

 private:
  WindowSurface() = default;
  uint32_t* m_pixels = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_copyCount = 0;
};
