// The shared, counted source of the pixels of frame-backed bitmap records.
#pragma once

#include <cstdint>

#include "runtime/memory/Memory.h"

// Which 16-bit layout a 16-bit fetch packs into.
enum class Rgb16Layout : uint8_t {
  k555,  // red bits 10-14, green 5-9, blue 0-4
  k565,  // red bits 11-15, green 5-10, blue 0-4
};

// Frame-backed bitmaps (format 6) own no pixels: each pixel comes from the
// source, a video decoder. Holders count their references. The row and
// 16-bit fetches default to the pixel fetch; a decoder overrides them with
// its codec's faster forms. Callers pass coordinates inside the frame.
class BitmapFrameSource : public EngineObject {
 public:
  virtual ~BitmapFrameSource() = default;
  void addReference() { ++m_references; }
  // Drops one reference; at zero the source deletes itself.
  void dropReference() {
    if (--m_references <= 0) delete this;
  }
  // The 32-bit premultiplied pixel nearest to (x, y), already clamped.
  virtual uint32_t nearestPixel(int32_t x, int32_t y) = 0;

  // count 32-bit pixels of row y from column x; false when the row cannot
  // be had (the output is then left alone).
  virtual bool fetchRow32(int32_t x, int32_t y, int32_t count, uint32_t* out) {
    for (int32_t i = 0; i < count; ++i) out[i] = nearestPixel(x + i, y);
    return true;
  }
  // The same as 16-bit pixels of the layout.
  virtual bool fetchRow16(int32_t x, int32_t y, int32_t count, uint16_t* out, Rgb16Layout layout) {
    for (int32_t i = 0; i < count; ++i) out[i] = fetchPixel16(x + i, y, layout);
    return true;
  }
  // One pixel packed into the layout.
  virtual uint16_t fetchPixel16(int32_t x, int32_t y, Rgb16Layout layout) {
    uint32_t p = nearestPixel(x, y);
    uint32_t red = p >> 16 & 255, green = p >> 8 & 255, blue = p & 255;
    if (layout == Rgb16Layout::k565) return static_cast<uint16_t>((red >> 3) << 11 | (green >> 2) << 5 | blue >> 3);
    return static_cast<uint16_t>((red >> 3) << 10 | (green >> 3) << 5 | blue >> 3);
  }

 private:
  int32_t m_references = 1;
};
