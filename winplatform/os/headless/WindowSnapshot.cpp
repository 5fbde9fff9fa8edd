// Writing a headless window's presented pixels, with the windows shown over
// it, to an image file: PNG or binary PPM.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/HeadlessScript.h"
#include "winplatform/os/PngEncoder.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

// Saves what a screen would show of one window as an image file. writeWindowSnapshot() has
// composeWithWindowsAbove() copy the window's presented pixels and paint the visible windows above
// over them, then encodes the result and writes it in one go. The ending of the path picks PNG,
// and anything else becomes binary PPM. An empty image means nothing was presented, and then no
// file is opened.
std::vector<uint8_t> encodePpm(const uint32_t* pixels, int32_t width, int32_t height) {
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is dropped.
    // 0x00FF8000 is written as 255, 128, 0.
    out.push_back(static_cast<uint8_t>(pixels[i] >> 16));
    out.push_back(static_cast<uint8_t>(pixels[i] >> 8));
    out.push_back(static_cast<uint8_t>(pixels[i]));
  }
  return out;
}

bool endsWith(const std::string& text, const char* suffix) {
  std::string tail(suffix);
  // The length test comes first because the subtraction would wrap for a text shorter than the
  // suffix.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The window as presented with the visible top-level windows above it
// (popup menus, dialogs) laid over it where they overlap, as a screen shows it.
std::vector<uint32_t> composeWithWindowsAbove(HeadlessBackend& backend, Window* window, int32_t* width,
                                              int32_t* height) {
  const uint32_t* base = backend.presentedPixels(window, width, height);
  if (base == nullptr || *width <= 0 || *height <= 0) return {};
  // A copy, so the overlays do not change the backend's own buffer.
  std::vector<uint32_t> image(base, base + static_cast<size_t>(*width) * static_cast<size_t>(*height));
  const auto& order = windowSystem().zOrder;
  auto self = std::find(order.begin(), order.end(), window);
  if (self == order.end()) return image;
  WinRect area = windowRect(window);
  // Later entries lie higher, so painting in this order leaves the topmost window's pixels in
  // place.
  for (auto above = self + 1; above != order.end(); ++above) {
    if (!windowVisible(*above)) continue;
    int32_t aboveWidth = 0;
    int32_t aboveHeight = 0;
    const uint32_t* pixels = backend.presentedPixels(*above, &aboveWidth, &aboveHeight);
    if (pixels == nullptr) continue;
    WinRect at = windowRect(*above);
    int32_t dx = at.left - area.left;
    int32_t dy = at.top - area.top;
    // Starts at the first row inside the image: with dy = -30, row 30 of the upper window lands on
    // row 0. Columns work the same way.
    for (int32_t y = std::max(0, -dy); y < aboveHeight && y + dy < *height; ++y) {
      for (int32_t x = std::max(0, -dx); x < aboveWidth && x + dx < *width; ++x) {
        image[static_cast<size_t>(y + dy) * *width + (x + dx)] = pixels[static_cast<size_t>(y) * aboveWidth + x];
      }
    }
  }
  return image;
}

}  // namespace

bool writeWindowSnapshot(HeadlessBackend& backend, Window* window, const std::string& path) {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> image = composeWithWindowsAbove(backend, window, &width, &height);
  if (image.empty()) return false;
  const uint32_t* pixels = image.data();
  std::vector<uint8_t> bytes = endsWith(path, ".png") || endsWith(path, ".PNG") ? encodePng(pixels, width, height, width)
                                                                               : encodePpm(pixels, width, height);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes buffered data, so its failure counts too; it stands first so that the file is
  // closed even after a short write.
  return std::fclose(file) == 0 && written;
}
