// The headless window's in-memory framebuffer that pixel buffers are copied to.
#include "winplatform/host/WindowSurface.h"

#include <cstring>

// Window buffers beyond this many pixels a side are refused; no display is
// that large and the limit keeps the byte size far inside 32 bits.
static constexpr int32_t kMaxWindowSide = 16384;

WindowSurface* WindowSurface::create(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0 || width > kMaxWindowSide || height > kMaxWindowSide) return nullptr;
  auto* surface = new WindowSurface;
  if (surface == nullptr) return nullptr;
  size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  surface->m_pixels = static_cast<uint32_t*>(allocMemory(bytes));
  if (surface->m_pixels == nullptr) {
    delete surface;
    return nullptr;
  }
  std::memset(surface->m_pixels, 0, bytes);
  surface->m_width = width;
  surface->m_height = height;
  return surface;
}

WindowSurface::~WindowSurface() { freeMemory(m_pixels); }
