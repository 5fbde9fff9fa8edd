// sdl_window_probe: one native window of the SDL backend for the real-window
// check. The window is made at one place, moved and sized while hidden,
// shown, and given a framebuffer of kOuterColour with a kInnerColour square
// in the middle; the probe then waits for the window's close request.
// Once the window is destroyed, and before the backend ends, the probe
// sends a message to a window that is gone, which the backend must let
// pass without ending the process, and makes a request that fails for
// another reason, which must still reach the handler the probe had
// installed; that handler must be back once the backend has ended. Exits 0
// when all of this holds (1 when no close request comes within
// kCloseWaitMs, the backend cannot start, or an X error check fails).
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/tests/XErrorChecks.h"
#include "winplatform/os/sdl/SdlBackend.h"

namespace {

constexpr WinRect kMadeAt{40, 30, 440, 330};
constexpr WinRect kMovedTo{300, 200, 500, 300};
constexpr uint32_t kOuterColour = 0x00A05020;
constexpr uint32_t kInnerColour = 0x000030C0;
constexpr int64_t kCloseWaitMs = 30000;

std::vector<uint32_t> framebuffer(int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, kOuterColour);
  for (int32_t y = height / 4; y < height * 3 / 4; ++y) {
    for (int32_t x = width / 4; x < width * 3 / 4; ++x) pixels[static_cast<size_t>(y) * width + x] = kInnerColour;
  }
  return pixels;
}

}  // namespace

int main() {
  installCountingErrorHandler();
  std::string error;
  PlatformBackend* backend = createSdlBackend(&error);
  if (backend == nullptr) {
    std::fprintf(stderr, "sdl_window_probe: %s\n", error.c_str());
    return 1;
  }
  NativeWindowSpec spec;
  spec.outer = kMadeAt;
  spec.title = "window probe";
  const NativeWindowId window = backend->createNativeWindow(spec);
  if (window == 0) {
    std::fprintf(stderr, "sdl_window_probe: no window\n");
    delete backend;
    return 1;
  }
  backend->setNativeGeometry(window, kMovedTo);
  backend->showNativeWindow(window, true);
  const int32_t width = kMovedTo.width();
  const int32_t height = kMovedTo.height();
  const std::vector<uint32_t> pixels = framebuffer(width, height);
  backend->present(window, pixels.data(), width, height, width, WinRect{0, 0, width, height});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCloseWaitMs);
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    std::vector<BackendEvent> events;
    backend->waitEvents(events, 100);
    for (const BackendEvent& event : events) {
      if (event.kind == BackendEventKind::kExpose) {
        backend->present(window, pixels.data(), width, height, width, WinRect{0, 0, width, height});
      }
      if (event.kind == BackendEventKind::kCloseRequest && event.window == window) closed = true;
    }
  }
  backend->destroyNativeWindow(window);
  const bool filtered = checkGoneWindowErrorFilter();
  delete backend;
  const bool restored = countingErrorHandlerInPlace();
  if (!restored) std::fprintf(stderr, "sdl_window_probe: the ended backend left another X error handler in place\n");
  if (!closed) std::fprintf(stderr, "sdl_window_probe: no close request came\n");
  return closed && filtered && restored ? 0 : 1;
}
