// A headless backend with one shown top-level window, for the tests of what is drawn into windows.
#pragma once

#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/Window.h"

struct HeadlessWindowFixture {
  HeadlessBackend backend;
  uint16_t atom = 0;
  Window* window = nullptr;

  explicit HeadlessWindowFixture(int32_t width, int32_t height, ScreenInfo screen = ScreenInfo())
      : backend(HeadlessPacing::kVirtual, screen) {
    setPlatformBackend(&backend);
    WindowClass windowClass;
    windowClass.procedure = defaultWindowProc;
    windowClass.name = "host test window";
    windowClass.backgroundRgb = 0;
    atom = registerWindowClass(windowClass);
    const WinRect rect{10, 10, 10 + width, 10 + height};
    window = createWindow(atom, "host test", kStylePopup | kStyleVisible, &rect, nullptr);
  }
  ~HeadlessWindowFixture() {
    if (window != nullptr) destroyWindow(window);
    (void)unregisterWindowClass(atom);
    setPlatformBackend(nullptr);
  }
  HeadlessWindowFixture(const HeadlessWindowFixture&) = delete;
  HeadlessWindowFixture& operator=(const HeadlessWindowFixture&) = delete;

  // A client pixel as the window's framebuffer holds it (colour bits only).
  uint32_t pixel(int32_t x, int32_t y) const {
    const WindowPixels pixels = windowPixels(window);
    return pixels.pixels[static_cast<ptrdiff_t>(y) * pixels.stride + x] & 0xFFFFFF;
  }
};
