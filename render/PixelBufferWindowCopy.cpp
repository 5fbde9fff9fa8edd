// Copies of pixel buffers to the window target, converted to its opaque 32-bit pixels.
#include <cstddef>

#include "render/ColourTable.h"
#include "render/PixelBuffer.h"
#include "render/WindowRowConverters.h"
#include "render/WindowTarget.h"

namespace {

// The window pixels of an indexed buffer's palette entries; indices past the
// palette's end show black, as they do on a palette display.
void windowColours(const PixelBuffer& buffer, uint32_t* colours, int32_t count) {
  const ColourTable* table = buffer.palette;
  for (int32_t i = 0; i < count; ++i) {
    colours[i] = 0xFF000000u | (table != nullptr && i < table->colours.count ? table->colours.entries[i] & 0xFFFFFF : 0);
  }
}

// The first byte of pixel x of row y, and the bit offset of the pixel in it
// for the formats below 8 bits (whose pixelAddress has no column).
const uint8_t* pixelStart(const PixelBuffer& buffer, int32_t x, int32_t y, int32_t* firstBit) {
  const int64_t bitColumn = int64_t{x} * buffer.bitsPerPixel;
  *firstBit = static_cast<int32_t>(bitColumn & 7);
  const ptrdiff_t memoryRow = buffer.bottomUp ? buffer.height - y - 1 : y;
  return buffer.bits + static_cast<ptrdiff_t>(bitColumn >> 3) + static_cast<ptrdiff_t>(buffer.rowBytes) * memoryRow;
}

}  // namespace

bool copyPixelsToWindow(PixelBuffer& buffer, WindowTarget& window, const IntRect& rect) {
  IntRect area = IntRect::intersect(rect, buffer.bounds());
  area = IntRect::intersect(area, IntRect{0, window.width(), 0, window.height()});
  const WindowRowConverter converter = windowRowConverter(buffer.format);
  if (rectCoversNothing(area) || converter == nullptr) return false;
  const bool hasBits = buffer.lockBits();
  if (!hasBits || !window.beginCopy(area)) {
    buffer.unlockBits();
    return false;
  }
  // The target may only narrow the area.
  area = IntRect::intersect(area, IntRect::intersect(rect, buffer.bounds()));
  if (rectCoversNothing(area)) {
    window.copyFinished();
    buffer.unlockBits();
    return false;
  }
  uint32_t colours[256];
  WindowRow row;
  if (buffer.bitsPerPixel <= 8) {
    windowColours(buffer, colours, 1 << buffer.bitsPerPixel);
    row.colours = colours;
  }
  row.count = rectWidth(area);
  row.source = pixelStart(buffer, area.xmin, area.ymin, &row.firstBit);
  const ptrdiff_t step = buffer.rowStep();
  for (int32_t y = area.ymin; y < area.ymax; ++y, row.source += step) {
    row.destination = window.row(y) + area.xmin;
    converter(row);
  }
  window.copyFinished();
  buffer.unlockBits();
  return true;
}

void PixelBuffer::copyToWindow(int32_t x, int32_t y, int32_t copyWidth, int32_t copyHeight) {
  if (window != nullptr) (void)copyPixelsToWindow(*this, *window, rectFromSize(x, y, copyWidth, copyHeight));
}
