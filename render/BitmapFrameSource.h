// The shared, counted source of the pixels of frame-backed bitmap records.
#pragma once

#include <cstdint>

// Frame-backed bitmaps (format 6) own no pixels: each pixel comes from the
// source, a video decoder. Holders count their references.
class BitmapFrameSource {
 public:
  virtual ~BitmapFrameSource() = default;
  void addReference() { ++m_references; }
  // Drops one reference; at zero the source deletes itself.
  void dropReference() {
    if (--m_references <= 0) delete this;
  }
  // The 32-bit premultiplied pixel nearest to (x, y), already clamped.
  virtual uint32_t nearestPixel(int32_t x, int32_t y) = 0;

 private:
  int32_t m_references = 1;
};
