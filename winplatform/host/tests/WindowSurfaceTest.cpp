// Presentation of pixel buffers on the headless window: copies clipped to the window, through the palette.
#include "winplatform/host/WindowSurface.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/ColourTable.h"
#include "render/PixelBuffer.h"
#include "render/RendererRecords.h"

namespace {

struct BufferDeleter {
  void operator()(PixelBuffer* b) const { delete b; }
};
using BufferPtr = std::unique_ptr<PixelBuffer, BufferDeleter>;

BufferPtr makeBuffer(int32_t width, int32_t height, PixelFormat format, uint32_t flags = 0) {
  return BufferPtr(PixelBuffer::create(nullptr, width, height, format, nullptr, flags));
}

void fill32(PixelBuffer& b, uint32_t value) { b.fillRect(b.bounds(), value); }

TEST(PixelBuffer, CopiesToTheWindowThroughThePalette) {
  WindowSurface* window = WindowSurface::create(8, 8);
  ASSERT_NE(window, nullptr);
  BufferPtr frame(PixelBuffer::createForWindow(nullptr, window, 4, 4));
  ASSERT_TRUE(frame->lockBits());
  frame->unlockBits();
  fill32(*frame, 0xFF336699);
  frame->copyToWindow(1, 1, 10, 2);
  EXPECT_EQ(window->pixel(1, 1), 0xFF336699u);
  EXPECT_EQ(window->pixel(3, 2), 0xFF336699u);
  EXPECT_EQ(window->pixel(0, 0), 0u);
  EXPECT_EQ(window->pixel(1, 3), 0u);

  // Buffers without a host take their palettes from the process's renderer records.
  ColourTableCache& cache = *RendererRecords::process().colourTableCache();
  BufferPtr indexed = makeBuffer(2, 1, PixelFormat::kIndexed8, kPixelBufferBottomUp);
  indexed->window = window;
  indexed->bits[0] = 215;  // the cube's white
  indexed->bits[1] = 5;    // full red
  indexed->copyToWindow(0, 0, 2, 1);
  EXPECT_EQ(window->pixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(window->pixel(1, 0), 0xFFFF0000u);
  EXPECT_EQ(window->copyCount(), 2);
  indexed.reset();
  EXPECT_EQ(cache.count, 0);
  delete window;
}

}  // namespace
