// Decoded bitmaps as the renderer samples them: formats, storage and locking.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/Pixel64.h"
#include "render/ColourList.h"

class BitmapFrameSource;
class PixelBuffer;

// Bitmap pixel formats.
//
//   code  pixels                                       row bytes for width w
//   0     1 bit palette index, most significant first  ((w + 31) >> 3) & ~3
//   1     2 bits palette index, highest pair first     ((w + 15) >> 2) & ~3
//   2     4 bits palette index, high nibble first      ((w + 7) >> 1) & ~3
//   3     8 bits palette index                         (w + 3) & ~3
//   4     16 bits 555, opaque                          (2w + 3) & ~3
//   5     32 bits premultiplied b, g, r, a             4w
//   6     frames of a shared source, no own pixels     4w
enum class BitmapFormat : int32_t {
  kIndexed1 = 0,
  kIndexed2 = 1,
  kIndexed4 = 2,
  kIndexed8 = 3,
  kRgb555 = 4,
  kArgb32 = 5,
  kFrameBacked = 6,
};

[[nodiscard]] int32_t bitmapRowBytes(int32_t format, int32_t width);

// Whether allocate rounds rows up to a multiple of 16 bytes.
enum class RowAlignment : uint8_t { kNatural, kSixteen };

// Weights of the bilinear sampler in eighths, indexed [fx x 8 + fy] by the
// 3-bit fractions: w00 (x, y), w10 (x + 1, y), w01 (x, y + 1), w11
// (x + 1, y + 1). Each entry sums to 8. Built once per host context.
struct BilinearWeights {
  uint8_t entries[64][4];
  static void build(BilinearWeights& weights);
};

// What a bitmap fill hands the filtered sampler: the bitmap and the 16.16
// derivatives of bitmap coordinates per destination pixel.
struct BitmapSamplerState {
  const uint8_t* pixels = nullptr;
  int32_t rowBytes = 0;  // signed row step
  int32_t width = 0;
  int32_t height = 0;
  const uint32_t* paletteEntries = nullptr;  // format 3
  int32_t format = 0;                        // 3, 4 or 5
  int32_t keepTransparent = 0;  // set when the fill's blend mode is not 0
  int32_t dudx = 0, dvdx = 0, dudy = 0, dvdy = 0;
};

// Bilinear sampling with 8-bit fractions, or an area average over the
// footprint when the bitmap is minified. x and y are 16.16.
void sampleBitmapFiltered(int32_t x, int32_t y, Pixel64* out, const BitmapSamplerState& state);

// A plain value held inside its owner; not collected.
struct BitmapRecord {
  uint8_t* ownedPixels = nullptr;  // owned memory; null for external and frame-backed records
  uint8_t* pixels = nullptr;       // published while locked; external records keep it
  ColourList* palette = nullptr;   // own copy, formats 0..3
  int32_t format = 0;              // BitmapFormat code
  int32_t width = 0;               // pixels
  int32_t height = 0;              // pixels
  int32_t rowBytes = 0;            // signed row step; negative for a bottom-up view
  int32_t lockCount = 0;
  int32_t hasAlpha = 0;  // 1 when some pixels may be transparent
  BitmapFrameSource* source = nullptr;  // counted; format 6 only
  uint8_t changed = 0;
  uint8_t external = 0;  // 1 when the pixels belong to someone else

  void clear();
  // Storage for a bitmap (pixels not cleared). False when the size is 0 or
  // memory runs out; ownedPixels is then null.
  [[nodiscard]] bool allocate(int32_t format, int32_t width, int32_t height, const ColourList* palette,
                              RowAlignment alignment);
  bool hasPixels() const { return external != 0 || ownedPixels != nullptr; }
  void release();
  void lock();
  void unlock();
  // Makes the record a format 5 view of a buffer's bits; row 0 of the record
  // is the buffer's row 0 whatever its orientation.
  void wrapPixelBuffer(const PixelBuffer* buffer, int32_t width, int32_t height);
  // The pixel at whole-pixel (x, y), clamped into the bitmap. Needs the
  // record locked; unknown formats leave out untouched.
  void sampleNearest(int32_t x, int32_t y, Pixel64* out) const;
  // Bilinear sample at 16.16 (x, y) with 3-bit fractions; edges fold their
  // weights onto the last row or column.
  void sampleBilinear(int32_t x, int32_t y, Pixel64* out, const BilinearWeights& weights) const;
  // Address of row y (0 <= y < height) while the record is locked.
  uint8_t* row(int32_t y) const { return pixels + static_cast<ptrdiff_t>(rowBytes) * y; }
};

// Turns movie byte order into native pixel order, in byteCount / 4 groups:
// format 4 swaps the bytes of each 16-bit pixel, format 5 reverses the four
// bytes of each pixel; other formats are left alone.
void swapPixelBytes(uint8_t* data, size_t byteCount, int32_t format);
