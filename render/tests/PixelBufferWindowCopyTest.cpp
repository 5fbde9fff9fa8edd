// Copies of pixel buffers into a window target: every format, either row order, the target's clip and refusal, display buffer layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "render/ColourTable.h"
#include "render/PixelBuffer.h"
#include "render/RendererRecords.h"
#include "render/WindowTarget.h"

namespace {

struct BufferDeleter {
  void operator()(PixelBuffer* b) const { delete b; }
};
using BufferPtr = std::unique_ptr<PixelBuffer, BufferDeleter>;

// A framebuffer that may narrow each copy to a clip or refuse it, and
// counts the copies it was told about.
class FakeWindow final : public WindowTarget {
 public:
  FakeWindow(int32_t width, int32_t height) : m_width(width), m_height(height), pixels(width * height, 0) {}
  int32_t width() const override { return m_width; }
  int32_t height() const override { return m_height; }
  bool beginCopy(IntRect& area) override {
    ++begun;
    if (refuse) return false;
    area = IntRect::intersect(area, clip);
    return true;
  }
  uint32_t* row(int32_t y) override { return pixels.data() + static_cast<ptrdiff_t>(y) * m_width; }
  void copyFinished() override { ++finished; }
  DisplayBufferLayout displayBufferLayout() override { return layout; }

  uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * m_width + x]; }

  IntRect clip{0, 1 << 20, 0, 1 << 20};
  bool refuse = false;
  int32_t begun = 0;
  int32_t finished = 0;
  DisplayBufferLayout layout;

 private:
  int32_t m_width;
  int32_t m_height;

 public:
  std::vector<uint32_t> pixels;
};

// One pixel per format at (x, y) = (1, 1) of a 3 x 2 buffer: the same
// colour in each, read back the right way up from either row order.
TEST(PixelBufferWindowCopy, EveryFormatLandsTheRightWayUp) {
  struct Case {
    PixelFormat format;
    uint32_t expected;
  };
  // Sub-byte and 8-bit pixels take palette index 1: white in the default
  // two-entry palette, 16 grey in the greys, the cube's index 1.
  ColourList cube;
  ColourTable::buildCube(cube);
  const Case cases[] = {
      {PixelFormat::kIndexed1, 0xFFFFFFFF},
      {PixelFormat::kIndexed4, 0xFF101010},
      {PixelFormat::kIndexed8, 0xFF000000 | (cube.entries[1] & 0xFFFFFF)},
      {PixelFormat::kRgb555, 0xFFFFFFFF},
      {PixelFormat::kRgb565, 0xFFFFFFFF},
      {PixelFormat::kRgb24, 0xFF112233},
      {PixelFormat::kRgb32, 0xFF112233},
  };
  for (uint32_t flags : {0u, kPixelBufferBottomUp}) {
    for (const Case& c : cases) {
      BufferPtr buffer(PixelBuffer::create(nullptr, 3, 2, c.format, nullptr, flags));
      ASSERT_NE(buffer->bits, nullptr);
      std::memset(buffer->bits, 0, static_cast<size_t>(buffer->rowBytes) * 2);
      uint8_t* row = buffer->bits + static_cast<ptrdiff_t>(buffer->rowBytes) * (flags != 0 ? 0 : 1);
      switch (c.format) {
        case PixelFormat::kIndexed1: row[0] = 0x40; break;
        case PixelFormat::kIndexed4: row[0] = 0x01; break;
        case PixelFormat::kIndexed8: row[1] = 1; break;
        case PixelFormat::kRgb555: row[2] = 0xFF, row[3] = 0x7F; break;
        case PixelFormat::kRgb565: row[2] = 0xFF, row[3] = 0xFF; break;
        case PixelFormat::kRgb24: row[3] = 0x33, row[4] = 0x22, row[5] = 0x11; break;
        default: row[4] = 0x33, row[5] = 0x22, row[6] = 0x11, row[7] = 0xFF; break;
      }
      FakeWindow window(3, 2);
      ASSERT_TRUE(copyPixelsToWindow(*buffer, window, buffer->bounds()));
      EXPECT_EQ(window.at(1, 1), c.expected) << "format " << formatIndex(c.format) << " flags " << flags;
      EXPECT_EQ(window.at(1, 0) & 0xFFFFFF, 0u) << "format " << formatIndex(c.format);
      EXPECT_EQ(window.at(0, 1) & 0xFFFFFF, 0u) << "format " << formatIndex(c.format);
      EXPECT_EQ(buffer->lockCount, 0);
    }
  }
}

// The target's clip narrows the copy; a refusal or a clip that leaves
// nothing copies nothing; every accepted copy is finished exactly once.
TEST(PixelBufferWindowCopy, TheTargetNarrowsOrRefusesACopy) {
  BufferPtr buffer(PixelBuffer::create(nullptr, 6, 6, PixelFormat::kRgb32, nullptr, kPixelBufferBottomUp));
  buffer->fillRect(buffer->bounds(), 0xFFABCDEF);
  FakeWindow window(6, 6);
  window.clip = IntRect{2, 4, 1, 3};
  ASSERT_TRUE(copyPixelsToWindow(*buffer, window, IntRect{0, 6, 0, 6}));
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(window.at(x, y), inside ? 0xFFABCDEFu : 0u) << x << "," << y;
    }
  }
  EXPECT_EQ(window.finished, 1);

  window.clip = IntRect{5, 6, 5, 6};
  EXPECT_FALSE(copyPixelsToWindow(*buffer, window, IntRect{0, 3, 0, 3}));
  EXPECT_EQ(window.finished, 2);
  window.refuse = true;
  EXPECT_FALSE(copyPixelsToWindow(*buffer, window, IntRect{0, 6, 0, 6}));
  EXPECT_EQ(window.finished, 2);
  EXPECT_EQ(buffer->lockCount, 0);
  // Nothing to copy never asks the target.
  const int32_t begun = window.begun;
  EXPECT_FALSE(copyPixelsToWindow(*buffer, window, IntRect{6, 9, 0, 6}));
  EXPECT_EQ(window.begun, begun);
}

// Display buffers take the layout their window asks for; a code outside
// the formats falls back to the default top-down 32-bit layout.
TEST(PixelBufferWindowCopy, DisplayBuffersTakeTheWindowsLayout) {
  FakeWindow window(4, 4);
  window.layout = DisplayBufferLayout{5, kPixelBufferBottomUp, nullptr};
  BufferPtr sixteen(PixelBuffer::createForWindow(nullptr, &window, 4, 4));
  EXPECT_EQ(sixteen->format, 5);
  EXPECT_EQ(sixteen->bottomUp, 1);
  EXPECT_EQ(sixteen->window, &window);

  ColourTableCache& cache = *RendererRecords::process().colourTableCache();
  ColourList greys;
  buildSixteenGreys(greys);
  ColourTable* table = cache.acquire(greys, true);
  window.layout = DisplayBufferLayout{3, 0, table};
  BufferPtr indexed(PixelBuffer::createForWindow(nullptr, &window, 4, 4));
  EXPECT_EQ(indexed->palette, table);
  indexed.reset();
  EXPECT_EQ(cache.release(table), 0);

  window.layout = DisplayBufferLayout{12, kPixelBufferBottomUp, nullptr};
  BufferPtr fallback(PixelBuffer::createForWindow(nullptr, &window, 4, 4));
  EXPECT_EQ(fallback->format, 7);
  EXPECT_EQ(fallback->bottomUp, 0);
  BufferPtr offscreen(PixelBuffer::createForWindow(nullptr, nullptr, 4, 4));
  EXPECT_EQ(offscreen->format, 7);
}

}  // namespace
