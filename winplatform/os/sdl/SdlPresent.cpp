// SdlBackend: showing a dirty rectangle of a layer framebuffer in its
// native window through the window's software surface.
#include <algorithm>
#include <cstring>

#include "winplatform/os/sdl/SdlBackend.h"

namespace {

// The layer's framebuffer words: 0x00RRGGBB.
constexpr uint32_t kFramebufferFormat = SDL_PIXELFORMAT_RGB888;

}  // namespace

void SdlBackend::present(NativeWindowId id, const uint32_t* pixels, int32_t width, int32_t height, int32_t stride,
                         const WinRect& dirty) {
  SDL_Window* window = sdlWindow(id);
  if (window == nullptr || pixels == nullptr || stride < width) return;
  // The surface is the window's current size; a resize makes SDL give a
  // new one here, and the layer's framebuffer follows the resize event.
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return;
  const int32_t right = std::min({dirty.right, width, surface->w});
  const int32_t bottom = std::min({dirty.bottom, height, surface->h});
  const int32_t left = std::max(dirty.left, 0);
  const int32_t top = std::max(dirty.top, 0);
  if (left >= right || top >= bottom) return;
  const int32_t columns = right - left;
  const int32_t rows = bottom - top;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const uint32_t* from = pixels + static_cast<ptrdiff_t>(top) * stride + left;
  const int32_t bytesPerPixel = surface->format->BytesPerPixel;
  auto* to = static_cast<uint8_t*>(surface->pixels) + static_cast<ptrdiff_t>(top) * surface->pitch +
             static_cast<ptrdiff_t>(left) * bytesPerPixel;
  if (surface->format->format == kFramebufferFormat) {
    const size_t rowBytes = static_cast<size_t>(columns) * sizeof(uint32_t);
    for (int32_t row = 0; row < rows; ++row) {
      std::memcpy(to + static_cast<ptrdiff_t>(row) * surface->pitch, from + static_cast<ptrdiff_t>(row) * stride,
                  rowBytes);
    }
  } else {
    (void)SDL_ConvertPixels(columns, rows, kFramebufferFormat, from, stride * static_cast<int>(sizeof(uint32_t)),
                            surface->format->format, to, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const SDL_Rect shown{left, top, columns, rows};
  (void)SDL_UpdateWindowSurfaceRects(window, &shown, 1);
}
