// Pixel formats of raster surfaces and their sizes.
#pragma once

#include <cstdint>

// One code per buffer; the codes index the converter table, so their values
// are fixed.
//
//   code  layout                                   bytes
//   0..2  1-, 2-, 4-bit indexed (rasterizer only)    0
//   3     8-bit indexed through the palette          1
//   4     16-bit 555: r 10-14, g 5-9, b 0-4          2
//   5     16-bit 565: r 11-15, g 5-10, b 0-4         2
//   6     24-bit, bytes b, g, r                      3
//   7     32-bit opaque, bytes b, g, r, ignored      4
//   8     32-bit premultiplied, bytes b, g, r, a     4
enum class PixelFormat : int32_t {
  kIndexed1 = 0,
  kIndexed2 = 1,
  kIndexed4 = 2,
  kIndexed8 = 3,
  kRgb555 = 4,
  kRgb565 = 5,
  kRgb24 = 6,
  kRgb32 = 7,
  kArgb32 = 8,
};

inline constexpr int kPixelFormatCount = 9;

inline constexpr int32_t formatIndex(PixelFormat format) { return static_cast<int32_t>(format); }

// Bytes per pixel of a buffer format; 0 for the sub-byte formats and for any
// code outside the table.
inline constexpr int32_t bytesPerPixelOfFormat(int32_t format) {
  switch (format) {
    case 3: return 1;
    case 4:
    case 5: return 2;
    case 6: return 3;
    case 7:
    case 8: return 4;
    default: return 0;
  }
}

// Bits per pixel of formats 0..8, as the platform layer creates bitmaps and
// picks default palettes (2 entries for 1 bit, 16 greys for 4, the cube for
// 8, none above).
inline constexpr uint8_t kPixelFormatBits[kPixelFormatCount] = {1, 2, 4, 8, 16, 16, 24, 32, 32};

inline constexpr int32_t pixelFormatBits(int32_t format) {
  return format >= 0 && format < kPixelFormatCount ? kPixelFormatBits[format] : 0;
}
