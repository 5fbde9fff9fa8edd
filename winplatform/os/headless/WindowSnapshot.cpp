// Writing a headless window's presented pixels, with the windows shown over
// it, to an image file: PNG with stored (uncompressed) blocks, or binary PPM.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "winplatform/os/HeadlessBackend.h"
#include "winplatform/os/HeadlessScript.h"
#include "winplatform/os/WindowSystemState.h"

namespace {

uint32_t crc32Of(const uint8_t* bytes, size_t size, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> made{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      made[n] = c;
    }
    return made;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void putChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  putBigEndian(out, static_cast<uint32_t>(data.size()));
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBigEndian(out, crc32Of(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks: no compression, so no library is needed.
std::vector<uint8_t> storedZlib(const std::vector<uint8_t>& raw) {
  constexpr size_t kLargestStoredBlock = 65535;
  std::vector<uint8_t> out{0x78, 0x01};
  size_t at = 0;
  do {
    size_t length = std::min(kLargestStoredBlock, raw.size() - at);
    bool last = at + length == raw.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<uint8_t>(length));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(~length));
    out.push_back(static_cast<uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + static_cast<ptrdiff_t>(at), raw.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  } while (at < raw.size());
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBigEndian(out, b << 16 | a);
  return out;
}

std::vector<uint8_t> encodePng(const uint32_t* pixels, int32_t width, int32_t height) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int32_t x = 0; x < width; ++x) {
      uint32_t rgb = pixels[static_cast<size_t>(y) * width + x];
      raw.push_back(static_cast<uint8_t>(rgb >> 16));
      raw.push_back(static_cast<uint8_t>(rgb >> 8));
      raw.push_back(static_cast<uint8_t>(rgb));
    }
  }
  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  putBigEndian(header, static_cast<uint32_t>(width));
  putBigEndian(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", storedZlib(raw));
  putChunk(out, "IEND", {});
  return out;
}

std::vector<uint8_t> encodePpm(const uint32_t* pixels, int32_t width, int32_t height) {
  std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<uint8_t> out(header.begin(), header.end());
  for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
    out.push_back(static_cast<uint8_t>(pixels[i] >> 16));
    out.push_back(static_cast<uint8_t>(pixels[i] >> 8));
    out.push_back(static_cast<uint8_t>(pixels[i]));
  }
  return out;
}

bool endsWith(const std::string& text, const char* suffix) {
  std::string tail(suffix);
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The window as presented with the visible top-level windows above it
// (popup menus, dialogs) laid over it where they overlap, as a screen shows it.
std::vector<uint32_t> composeWithWindowsAbove(HeadlessBackend& backend, Window* window, int32_t* width,
                                              int32_t* height) {
  const uint32_t* base = backend.presentedPixels(window, width, height);
  if (base == nullptr || *width <= 0 || *height <= 0) return {};
  std::vector<uint32_t> image(base, base + static_cast<size_t>(*width) * static_cast<size_t>(*height));
  const auto& order = windowSystem().zOrder;
  auto self = std::find(order.begin(), order.end(), window);
  if (self == order.end()) return image;
  WinRect area = windowRect(window);
  for (auto above = self + 1; above != order.end(); ++above) {
    if (!windowVisible(*above)) continue;
    int32_t aboveWidth = 0;
    int32_t aboveHeight = 0;
    const uint32_t* pixels = backend.presentedPixels(*above, &aboveWidth, &aboveHeight);
    if (pixels == nullptr) continue;
    WinRect at = windowRect(*above);
    int32_t dx = at.left - area.left;
    int32_t dy = at.top - area.top;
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
  std::vector<uint8_t> bytes = endsWith(path, ".png") || endsWith(path, ".PNG") ? encodePng(pixels, width, height)
                                                                               : encodePpm(pixels, width, height);
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}
