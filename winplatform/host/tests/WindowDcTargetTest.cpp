// Display buffers on a headless window: their screen layout, copies through the window's context, the background fill.
#include "winplatform/host/WindowDcTarget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/ColourTable.h"
#include "render/PixelBuffer.h"
#include "render/RendererRecords.h"
#include "winplatform/host/BlitBenchmark.h"
#include "winplatform/host/ScreenPixelFormat.h"
#include "winplatform/host/tests/HeadlessWindowFixture.h"
#include "winplatform/os/MessageQueue.h"

namespace {

struct BufferDeleter {
  void operator()(PixelBuffer* b) const { delete b; }
};
using BufferPtr = std::unique_ptr<PixelBuffer, BufferDeleter>;

// A display buffer whose every pixel tells its own position.
uint32_t patternAt(int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8 | 0x5A; }

void fillPattern(PixelBuffer& buffer) {
  for (int32_t y = 0; y < buffer.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(buffer.pixelAddress(IntRect{0, 1, y, y + 1}, nullptr));
    for (int32_t x = 0; x < buffer.width; ++x) row[x] = patternAt(x, y);
  }
}

struct FormatScope {
  FormatScope() { forgetPreferredScreenFormat(); }
  ~FormatScope() { forgetPreferredScreenFormat(); }
};

// On the default 32-bit screen the buffer takes the 32-bit layout with
// bottom-up rows; a copy writes exactly its rectangle at the same place of
// the client area, the right way up, and presents it.
TEST(WindowDcTarget, CopiesExactlyTheRectangleAndPresentsIt) {
  FormatScope formats;
  HeadlessWindowFixture fixture(40, 30);
  ASSERT_NE(fixture.window, nullptr);
  (void)pumpPendingMessages();
  WindowDcTarget target(fixture.window);
  EXPECT_EQ(target.width(), 40);
  EXPECT_EQ(target.height(), 30);
  BufferPtr buffer(PixelBuffer::createForWindow(nullptr, &target, 40, 30));
  ASSERT_NE(buffer, nullptr);
  ASSERT_NE(buffer->bits, nullptr);
  EXPECT_EQ(buffer->format, 7);
  EXPECT_EQ(buffer->bottomUp, 1);
  EXPECT_EQ(preferredScreenFormat(), 7);
  fillPattern(*buffer);

  (void)fixture.backend.takePresentedArea(fixture.window);
  const int32_t presentsBefore = fixture.backend.presentCount();
  buffer->copyToWindow(5, 4, 7, 3);
  for (int32_t y = 0; y < 30; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const bool inside = x >= 5 && x < 12 && y >= 4 && y < 7;
      if (inside) {
        ASSERT_EQ(fixture.pixel(x, y), patternAt(x, y) & 0xFFFFFF) << x << "," << y;
      } else {
        ASSERT_EQ(fixture.pixel(x, y), 0u) << x << "," << y;
      }
    }
  }
  EXPECT_GT(fixture.backend.presentCount(), presentsBefore);
  const WinRect presented = fixture.backend.takePresentedArea(fixture.window);
  const WinRect client = windowRect(fixture.window);
  const WinPoint origin = clientToScreen(fixture.window, WinPoint{0, 0});
  const int32_t left = origin.x - client.left, top = origin.y - client.top;
  EXPECT_EQ(presented.left, left + 5);
  EXPECT_EQ(presented.top, top + 4);
  EXPECT_EQ(presented.right, left + 12);
  EXPECT_EQ(presented.bottom, top + 7);
}

// A buffer without pixels copies nothing and presents nothing; neither does
// a target whose window is gone.
TEST(WindowDcTarget, NothingToCopyDrawsNothing) {
  FormatScope formats;
  HeadlessWindowFixture fixture(16, 16);
  ASSERT_NE(fixture.window, nullptr);
  WindowDcTarget target(fixture.window);
  BufferPtr empty(PixelBuffer::createForWindow(nullptr, &target, 0, 16));
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(empty->bits, nullptr);
  const int32_t presents = fixture.backend.presentCount();
  empty->copyToWindow(0, 0, 16, 16);
  EXPECT_FALSE(copyPixelsToWindow(*empty, target, IntRect{0, 16, 0, 16}));
  EXPECT_EQ(empty->lockCount, 0);
  EXPECT_EQ(fixture.backend.presentCount(), presents);

  BufferPtr buffer(PixelBuffer::createForWindow(nullptr, &target, 16, 16));
  fillPattern(*buffer);
  WindowDcTarget orphan(nullptr);
  EXPECT_FALSE(copyPixelsToWindow(*buffer, orphan, IntRect{0, 16, 0, 16}));
  EXPECT_EQ(buffer->lockCount, 0);
  EXPECT_EQ(fixture.pixel(3, 3), 0u);
}

// While the window paints, copies keep inside the paint's clip box.
TEST(WindowDcTarget, CopiesDuringPaintKeepToTheClipBox) {
  FormatScope formats;
  HeadlessWindowFixture fixture(20, 20);
  ASSERT_NE(fixture.window, nullptr);
  (void)pumpPendingMessages();
  validateRect(fixture.window, nullptr);
  WindowDcTarget target(fixture.window);
  BufferPtr buffer(PixelBuffer::createForWindow(nullptr, &target, 20, 20));
  fillPattern(*buffer);
  const WinRect invalid{2, 3, 6, 8};
  invalidateRect(fixture.window, &invalid, false);
  WinRect clip;
  ASSERT_TRUE(beginPaint(fixture.window, &clip));
  buffer->copyToWindow(0, 0, 20, 20);
  endPaint(fixture.window);
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      const bool inside = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
      ASSERT_EQ(fixture.pixel(x, y), inside ? patternAt(x, y) & 0xFFFFFF : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(clip.left, 2);
  EXPECT_EQ(clip.bottom, 8);
}

// The background request fills the context's clip box with the colour whose
// first three bytes are red, green and blue, whatever the fourth.
TEST(WindowDcTarget, BackgroundFillsTheClipBox) {
  HeadlessWindowFixture fixture(12, 10);
  ASSERT_NE(fixture.window, nullptr);
  // The first paint (with the class's black erase) is over before the fills.
  (void)pumpPendingMessages();
  validateRect(fixture.window, nullptr);
  WindowDc* dc = getWindowDc(fixture.window);
  ASSERT_NE(dc, nullptr);
  paintWindowBackground(dc, 0x7F332211u);
  releaseWindowDc(fixture.window, dc);
  EXPECT_EQ(fixture.pixel(0, 0), 0x112233u);
  EXPECT_EQ(fixture.pixel(11, 9), 0x112233u);

  const WinRect invalid{4, 4, 6, 6};
  invalidateRect(fixture.window, &invalid, false);
  WinRect clip;
  ASSERT_TRUE(beginPaint(fixture.window, &clip));
  WindowDc* paintDc = getWindowDc(fixture.window);
  paintWindowBackground(paintDc, 0x00FF0000u);
  releaseWindowDc(fixture.window, paintDc);
  endPaint(fixture.window);
  EXPECT_EQ(fixture.pixel(4, 4), 0x0000FFu);
  EXPECT_EQ(fixture.pixel(5, 5), 0x0000FFu);
  EXPECT_EQ(fixture.pixel(3, 4), 0x112233u);
  EXPECT_EQ(fixture.pixel(6, 5), 0x112233u);
}

// Screens of other depths give the benchmark's choice; indexed formats take
// the palette the source gives, and a buffer without palette source falls
// back to the engine's default table.
TEST(WindowDcTarget, DisplayBuffersTakeTheScreensMeasuredLayout) {
  struct SixteenBitCosts final : BlitTiming {
    int64_t now = 0;
    bool readCounter(int64_t* out) override {
      *out = now;
      return true;
    }
    uint32_t readMilliseconds() override { return 0; }
    void beginFineResolution() override {}
    void endFineResolution() override {}
    bool copy(PixelBuffer& sample, WindowTarget&) override {
      now += sample.format == 5 ? 100 : 400;
      return true;
    }
  } timing;
  {
    FormatScope formats;
    HeadlessWindowFixture fixture(8, 8, ScreenInfo{1024, 768, 16, false});
    ASSERT_NE(fixture.window, nullptr);
    WindowDcTarget target(fixture.window);
    target.setBlitTiming(&timing);
    BufferPtr buffer(PixelBuffer::createForWindow(nullptr, &target, 8, 8));
    EXPECT_EQ(buffer->format, 5);
    EXPECT_EQ(buffer->bottomUp, 1);
    // A 565 white pixel copies as white.
    buffer->fillRect(buffer->bounds(), 0);
    const uint16_t white = 0xFFFF;
    std::memcpy(buffer->pixelAddress(IntRect{2, 3, 1, 2}, nullptr), &white, 2);
    buffer->copyToWindow(0, 0, 8, 8);
    EXPECT_EQ(fixture.pixel(2, 1), 0xFFFFFFu);
  }
  {
    FormatScope formats;
    HeadlessWindowFixture fixture(8, 8, ScreenInfo{1024, 768, 8, true});
    ASSERT_NE(fixture.window, nullptr);
    ColourTableCache& cache = *RendererRecords::process().colourTableCache();
    ColourList greys;
    buildSixteenGreys(greys);
    ColourTable* table = cache.acquire(greys, true);
    WindowDcTarget target(fixture.window);
    target.setPaletteSource([](void* user) { return static_cast<ColourTable*>(user); }, table);
    BufferPtr buffer(PixelBuffer::createForWindow(nullptr, &target, 8, 8));
    EXPECT_EQ(buffer->format, 3);
    EXPECT_EQ(buffer->palette, table);
    buffer->bits[0] = 15;
    buffer->copyToWindow(0, 0, 8, 8);
    // Row 0 of memory is the bottom row of a bottom-up buffer.
    EXPECT_EQ(fixture.pixel(0, 7), 0xFFFFFFu);
    WindowDcTarget withoutPalette(fixture.window);
    BufferPtr cube(PixelBuffer::createForWindow(nullptr, &withoutPalette, 8, 8));
    ASSERT_NE(cube->palette, nullptr);
    EXPECT_EQ(cube->palette->colours.count, 216);
    buffer.reset();
    cube.reset();
    EXPECT_EQ(cache.release(table), 0);
  }
}

}  // namespace
