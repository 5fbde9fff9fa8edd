// Decoded bitmaps as the renderer samples them: formats, storage and locking.
#include "render/BitmapRecord.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "render/BitmapFrameSource.h"
#include "render/PixelBuffer.h"
#include "runtime/memory/Memory.h"

// Bitmaps wider or taller than this, or of more pixels than the second
// bound (256 MB at 32 bits), are refused: row offsets and sizes stay far
// inside 32 bits, and a few header bytes of a hostile image cannot make the
// engine commit gigabytes.
static constexpr int32_t kMaxBitmapSide = 16384;
static constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;

// Rows are padded to whole 4-byte words: 33 pixels of format 0 need 5 bytes and take 8. An unknown
// format gives 0, which makes allocate fail.
int32_t bitmapRowBytes(int32_t format, int32_t width) {
  switch (format) {
    case 0: return ((width + 31) >> 3) & ~3;
    case 1: return ((width + 15) >> 2) & ~3;
    case 2: return ((width + 7) >> 1) & ~3;
    case 3: return (width + 3) & ~3;
    case 4: return (2 * width + 3) & ~3;
    case 5:
    case 6: return 4 * width;
    default: return 0;
  }
}

void BitmapRecord::clear() { *this = BitmapRecord{}; }

// The old pointers are overwritten, not freed, so a record that still owns storage must be
// released first. A false return can leave the new palette allocated; release frees it.
bool BitmapRecord::allocate(int32_t newFormat, int32_t newWidth, int32_t newHeight, const ColourList* colours,
                            RowAlignment alignment) {
  ownedPixels = nullptr;
  pixels = nullptr;
  palette = nullptr;
  lockCount = 0;
  hasAlpha = 0;
  // One colour that is not fully opaque among the usable entries marks the whole bitmap as having
  // alpha.
  if (colours != nullptr && colours->count > 0) {
    int32_t used = std::min(colours->count, ColourList::kMaxEntries);
    for (int32_t i = 0; i < used; ++i) {
      if ((colours->entries[i] >> 24) < 255) hasAlpha = 1;
    }
  }
  format = newFormat;
  width = newWidth;
  height = newHeight;
  // The side limit alone would admit 16384 x 16384, four times the pixel bound; at full width the
  // height may reach 4096. A size that fails gets rowBytes 0 and so no pixel block.
  bool sane = newWidth > 0 && newHeight > 0 && newWidth <= kMaxBitmapSide && newHeight <= kMaxBitmapSide &&
              static_cast<int64_t>(newWidth) * newHeight <= kMaxBitmapPixels;
  rowBytes = sane ? bitmapRowBytes(newFormat, newWidth) : 0;
  if (alignment == RowAlignment::kSixteen) rowBytes = (rowBytes + 15) & ~15;
  // Frame-backed records stop here with neither palette nor pixel block, since their pixels come
  // from the source.
  if (newFormat == static_cast<int32_t>(BitmapFormat::kFrameBacked)) return true;
  if (newFormat >= 0 && newFormat <= 3) {
    // A palette-less indexed bitmap gets an empty list, so sampling reads
    // transparent black instead of following a null pointer.
    void* block = allocMemory(sizeof(ColourList));
    if (block == nullptr) return false;
    palette = new (block) ColourList;
    if (colours != nullptr) {
      palette->count = std::clamp(colours->count, 0, ColourList::kMaxEntries);
      std::memcpy(palette->entries, colours->entries, 4 * static_cast<size_t>(palette->count));
    }
  }
  size_t size = static_cast<size_t>(rowBytes) * static_cast<size_t>(sane ? newHeight : 0);
  if (size == 0) return false;
  ownedPixels = static_cast<uint8_t*>(allocMemory(size));
  return ownedPixels != nullptr;
}

// Each pointer is nulled as it is given up, so a second call cannot free or drop the same thing
// twice.
void BitmapRecord::release() {
  if (source != nullptr) std::exchange(source, nullptr)->dropReference();
  freeMemory(std::exchange(palette, nullptr));
  if (!external) freeMemory(std::exchange(ownedPixels, nullptr));
}

// The owned pixels are visible through pixels only while the count is above zero; the first lock
// publishes them and the last unlock hides them.
void BitmapRecord::lock() {
  if (external || format == static_cast<int32_t>(BitmapFormat::kFrameBacked)) return;
  if (lockCount++ == 0) pixels = ownedPixels;
}

// Calls must pair with lock: one unlock too many takes the count to -1, and the next lock then
// leaves pixels null.
void BitmapRecord::unlock() {
  if (external || format == static_cast<int32_t>(BitmapFormat::kFrameBacked)) return;
  if (lockCount-- == 1) pixels = nullptr;
}

// The record borrows the buffer's memory, so the buffer must outlive its use. With external set,
// lock and unlock do nothing and release leaves the pixels alone.
void BitmapRecord::wrapPixelBuffer(const PixelBuffer* buffer, int32_t viewWidth, int32_t viewHeight) {
  ownedPixels = nullptr;
  palette = nullptr;
  format = static_cast<int32_t>(BitmapFormat::kArgb32);
  width = viewWidth;
  height = viewHeight;
  lockCount = 1;
  external = 1;
  pixels = buffer != nullptr ? buffer->bits : nullptr;
  hasAlpha = buffer != nullptr && buffer->format == formatIndex(PixelFormat::kArgb32) ? 1 : 0;
  rowBytes = buffer != nullptr ? buffer->rowBytes : 0;
  if (buffer != nullptr && buffer->bottomUp && pixels != nullptr) {
    // Row 0 is the last one stored, so the walk starts there and steps backwards: with 3 rows of
    // 16 bytes, rows 0, 1 and 2 lie at offsets 32, 16 and 0.
    pixels += static_cast<ptrdiff_t>(buffer->rowBytes) * (buffer->height - 1);
    rowBytes = -rowBytes;
  }
}

// Format 4 swaps the bytes of two 16-bit pixels per group, format 5 reverses one 32-bit pixel, and
// other formats stay unchanged. Up to 3 bytes after the last full group are left alone.
void swapPixelBytes(uint8_t* data, size_t byteCount, int32_t format) {
  size_t groups = byteCount / 4;
  for (size_t i = 0; i < groups; ++i) {
    uint8_t* g = data + 4 * i;
    if (format == 4) {
      std::swap(g[0], g[1]);
      std::swap(g[2], g[3]);
    } else if (format == 5) {
      std::swap(g[0], g[3]);
      std::swap(g[1], g[2]);
    }
  }
}
