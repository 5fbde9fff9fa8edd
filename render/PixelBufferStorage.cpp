// Creation, pixel memory, locking and memory contexts of pixel buffers.
#include "render/PixelBuffer.h"

#include "render/ColourTable.h"
#include "render/MemoryDeviceContext.h"
#include "render/RendererRecords.h"
#include "render/WindowTarget.h"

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

}  // namespace

PixelBuffer* PixelBuffer::create(RendererRecords* host, int32_t width, int32_t height, PixelFormat pixelFormat,
                                 ColourTable* palette, uint32_t flags) {
  auto* buffer = new PixelBuffer;
  if (buffer == nullptr) return nullptr;
  buffer->format = formatIndex(pixelFormat);
  buffer->bottomUp = (flags & kPixelBufferBottomUp) != 0 ? 1 : 0;
  buffer->bitsPerPixel = pixelFormatBits(buffer->format);
  if (buffer->bitsPerPixel <= 8) {
    buffer->colourTables = (host != nullptr ? *host : RendererRecords::process()).colourTableCache();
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

PixelBuffer* PixelBuffer::createForWindow(RendererRecords* host, WindowTarget* window, int32_t width,
                                          int32_t height) {
  DisplayBufferLayout layout = window != nullptr ? window->displayBufferLayout() : DisplayBufferLayout{};
  // A window that names no buffer format gets the default layout.
  if (layout.format < 0 || layout.format >= kPixelFormatCount) layout = DisplayBufferLayout{};
  PixelBuffer* buffer = create(host, width, height, static_cast<PixelFormat>(layout.format), layout.palette, layout.flags);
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

MemoryDeviceContext* PixelBuffer::memoryDc() {
  if (deviceContext != nullptr) return deviceContext;
  return new MemoryDeviceContext;
}

void PixelBuffer::releaseMemoryDc(MemoryDeviceContext* dc) {
  if (dc != deviceContext) delete dc;
}
