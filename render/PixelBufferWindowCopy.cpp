// Copies of pixel buffers to the window target, converted to its opaque 32-bit pixels.
#include <cstddef>

#include "render/ColourTable.h"
#include "render/PixelBuffer.h"
#include "render/RowConverters.h"
#include "render/WindowTarget.h"

namespace {

// One pixel of any source format as an opaque 32-bit word for the window.
uint32_t windowPixel(const PixelBuffer& buffer, const uint8_t* p) {
  switch (buffer.format) {
    case 3: {
      const ColourTable* table = buffer.palette;
      return 0xFF000000u | (table != nullptr && p[0] < table->colours.count ? table->colours.entries[p[0]] : 0);
    }
    case 6: return 0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
    default: return 0;
  }
}

}  // namespace

void PixelBuffer::copyToWindow(int32_t x, int32_t y, int32_t copyWidth, int32_t copyHeight) {
  if (window == nullptr) return;
  IntRect area = IntRect::intersect(rectFromSize(x, y, copyWidth, copyHeight), bounds());
  area = IntRect::intersect(area, IntRect{0, window->width(), 0, window->height()});
  if (rectCoversNothing(area) || !lockBits()) {
    unlockBits();
    return;
  }
  RowConverter converter = format == formatIndex(PixelFormat::kArgb32) ? copyRow32
                           : format >= 0 && format < kPixelFormatCount
                               ? rowConverterTable()[format + kPixelFormatCount * formatIndex(PixelFormat::kRgb32)]
                               : nullptr;
  ptrdiff_t step = 0;
  const uint8_t* source = pixelAddress(area, &step);
  int32_t bytes = bytesPerPixel();
  for (int32_t row = area.ymin; row < area.ymax; ++row, source += step) {
    uint32_t* target = window->row(row) + area.xmin;
    if (converter != nullptr) {
      converter(RowConversion{reinterpret_cast<uint8_t*>(target), source, rectWidth(area), row, area.xmin, 0});
    } else if (bytes > 0) {
      for (int32_t i = 0; i < rectWidth(area); ++i) target[i] = windowPixel(*this, source + i * bytes);
    }
  }
  window->copyFinished();
  unlockBits();
}
