// Creation, pixel memory, locking and presentation of pixel buffers (headless platform).
#include <cstring>

#include "movie/HostContext.h"
#include "movie/Player.h"
#include "render/ColourTable.h"
#include "render/MemoryDeviceContext.h"
#include "render/PixelBuffer.h"
#include "render/PlatformPalette.h"
#include "render/RowConverters.h"
#include "render/WindowSurface.h"

namespace {

// Buffers beyond this many pixels a side are refused (bits stay null): the
// largest surface the engine makes is a cached node or script bitmap well
// below it, and the limit keeps every byte offset far inside 32 bits.
constexpr int32_t kMaxBufferSide = 16384;
// The same cap on the area that bitmap records have: two sides within the
// limit could still ask for a gigabyte.
constexpr int64_t kMaxBufferPixels = int64_t{1} << 26;

ColourTable* defaultPalette(ColourTableCache* cache, int32_t bits) {
  if (cache == nullptr) return nullptr;
  ColourList colours;
  switch (bits) {
    case 1: return cache->acquire(buildBlackAndWhite(colours), false);
    case 4: return cache->acquire(buildSixteenGreys(colours), false);
    case 8: return cache->acquire(ColourTable::buildCube(colours), false);
    default: return nullptr;
  }
}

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

PixelBuffer* PixelBuffer::create(Player* owner, int32_t width, int32_t height, PixelFormat pixelFormat,
                                 ColourTable* palette, uint32_t flags) {
  auto* buffer = new PixelBuffer;
  if (buffer == nullptr) return nullptr;
  buffer->player = owner;
  buffer->format = formatIndex(pixelFormat);
  buffer->bottomUp = (flags & kPixelBufferBottomUp) != 0 ? 1 : 0;
  buffer->bitsPerPixel = pixelFormatBits(buffer->format);
  if (buffer->bitsPerPixel <= 8) {
    HostContext& host = owner != nullptr ? owner->host() : HostContext::process();
    buffer->colourTables = host.colourTableCache();
    if (palette != nullptr) {
      ColourTableCache::retain(palette);
      buffer->palette = palette;
    } else {
      buffer->palette = defaultPalette(buffer->colourTables, buffer->bitsPerPixel);
    }
    // An indexed buffer is useless without its palette: creation fails.
    if (buffer->palette == nullptr) return buffer;
  }
  if (width <= 0 || height <= 0 || width > kMaxBufferSide || height > kMaxBufferSide ||
      int64_t{width} * height > kMaxBufferPixels)
    return buffer;
  buffer->width = width;
  buffer->height = height;
  if (pixelFormat == PixelFormat::kArgb32) {
    buffer->rowBytes = 4 * width;
  } else {
    buffer->rowBytes = ((width * buffer->bitsPerPixel + 31) / 32) * 4;
  }
  buffer->bits = static_cast<uint8_t*>(allocMemory(static_cast<size_t>(buffer->rowBytes) * height));
  return buffer;
}

PixelBuffer* PixelBuffer::createForWindow(Player* owner, WindowSurface* window, int32_t width, int32_t height) {
  PixelBuffer* buffer = create(owner, width, height, PixelFormat::kRgb32, nullptr, 0);
  if (buffer != nullptr) buffer->window = window;
  return buffer;
}

PixelBuffer::~PixelBuffer() {
  freeMemory(bits);
  if (palette != nullptr) {
    if (colourTables != nullptr) {
      colourTables->release(palette);
    } else {
      --palette->refCount;
    }
  }
}

bool PixelBuffer::lockBits() {
  ++lockCount;
  return bits != nullptr;
}

void PixelBuffer::unlockBits() { --lockCount; }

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
  window->countCopy();
  unlockBits();
}

MemoryDeviceContext* PixelBuffer::memoryDc() {
  if (deviceContext != nullptr) return deviceContext;
  return new MemoryDeviceContext;
}

void PixelBuffer::releaseMemoryDc(MemoryDeviceContext* dc) {
  if (dc != deviceContext) delete dc;
}
