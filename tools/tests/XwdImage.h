// XwdImage: reads the window dumps that the X server's xwd tool writes
// (true-colour Z pixmaps of 16, 24 or 32 bits a pixel) into 0x00RRGGBB words.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct XwdImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // rows top-down, 0x00RRGGBB

  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Decodes a whole dump; false with the reason in *error when the bytes are
// not a dump this reader knows, or end early.
[[nodiscard]] bool decodeXwd(const std::vector<uint8_t>& file, XwdImage* image, std::string* error);
