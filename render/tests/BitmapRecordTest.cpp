// Tests of bitmap records: row sizes, allocation, locking, views and byte order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/BitmapRecord.h"
#include "render/PixelBuffer.h"

namespace {

TEST(BitmapRecord, RowBytesFollowTheFormat) {
  struct Case {
    int32_t format, width, rowBytes;
  };
  const Case cases[] = {{0, 1, 4}, {0, 33, 8}, {1, 17, 8}, {2, 9, 8},  {3, 5, 8},
                        {4, 3, 8}, {5, 3, 12}, {6, 3, 12}, {7, 3, 0}, {-1, 3, 0}};
  for (const Case& c : cases) EXPECT_EQ(bitmapRowBytes(c.format, c.width), c.rowBytes) << c.format;
}

TEST(BitmapRecord, AllocationSetsAlphaFromThePalette) {
  ColourList palette;
  palette.count = 2;
  palette.entries[0] = 0xFF000000;
  palette.entries[1] = 0xFFFFFFFF;
  BitmapRecord record;
  ASSERT_TRUE(record.allocate(3, 5, 2, &palette, RowAlignment::kSixteen));
  EXPECT_EQ(record.hasAlpha, 0);
  EXPECT_EQ(record.rowBytes, 16);
  EXPECT_EQ(record.palette->count, 2);
  record.release();
  palette.entries[1] = 0xFEFFFFFF;
  ASSERT_TRUE(record.allocate(3, 5, 2, &palette, RowAlignment::kNatural));
  EXPECT_EQ(record.hasAlpha, 1);
  record.release();
  EXPECT_FALSE(record.allocate(5, 0, 4, nullptr, RowAlignment::kNatural));
  EXPECT_EQ(record.ownedPixels, nullptr);
  EXPECT_FALSE(record.allocate(5, 1 << 20, 1 << 20, nullptr, RowAlignment::kNatural));
  EXPECT_TRUE(record.allocate(6, 4, 4, nullptr, RowAlignment::kNatural));
  EXPECT_FALSE(record.hasPixels());
  record.release();
}

TEST(BitmapRecord, LocksPublishPixelsUntilTheLastUnlock) {
  BitmapRecord record;
  ASSERT_TRUE(record.allocate(5, 2, 2, nullptr, RowAlignment::kNatural));
  EXPECT_EQ(record.pixels, nullptr);
  record.lock();
  record.lock();
  record.unlock();
  EXPECT_EQ(record.pixels, record.ownedPixels);
  record.unlock();
  EXPECT_EQ(record.pixels, nullptr);
  record.release();
  BitmapRecord frames;
  ASSERT_TRUE(frames.allocate(6, 2, 2, nullptr, RowAlignment::kNatural));
  frames.lock();
  EXPECT_EQ(frames.lockCount, 0);
  frames.release();
}

TEST(BitmapRecord, WrapsABottomUpBufferRowForRow) {
  PixelBuffer* buffer = PixelBuffer::create(nullptr, 2, 3, PixelFormat::kArgb32, nullptr, kPixelBufferBottomUp);
  ASSERT_NE(buffer, nullptr);
  buffer->fillRect(IntRect{0, 2, 0, 3}, 0);
  buffer->fillRect(IntRect{0, 2, 0, 1}, 0x11223344);
  BitmapRecord view;
  view.wrapPixelBuffer(buffer, 2, 3);
  EXPECT_EQ(view.external, 1);
  EXPECT_EQ(view.hasAlpha, 1);
  EXPECT_EQ(view.rowBytes, -8);
  uint32_t first;
  std::memcpy(&first, view.row(0), 4);
  EXPECT_EQ(first, 0x11223344u);
  view.lock();
  view.unlock();
  EXPECT_EQ(view.lockCount, 1);
  view.release();
  EXPECT_NE(view.pixels, nullptr);  // external pixels are never freed
  delete buffer;
}

TEST(BitmapRecord, SwapsMovieByteOrder) {
  uint8_t sixteen[6] = {1, 2, 3, 4, 5, 6};
  swapPixelBytes(sixteen, 6, 4);
  EXPECT_EQ((std::vector<uint8_t>(sixteen, sixteen + 6)), (std::vector<uint8_t>{2, 1, 4, 3, 5, 6}));
  uint8_t thirtyTwo[4] = {1, 2, 3, 4};
  swapPixelBytes(thirtyTwo, 4, 5);
  EXPECT_EQ((std::vector<uint8_t>(thirtyTwo, thirtyTwo + 4)), (std::vector<uint8_t>{4, 3, 2, 1}));
  swapPixelBytes(thirtyTwo, 4, 3);
  EXPECT_EQ(thirtyTwo[0], 4);
}

}  // namespace

namespace {

struct SampledBitmap {
  BitmapRecord record;
  // A 32-bit bitmap whose pixel (x, y) is opaque with blue 16 x and green
  // 16 y, so that each weight shows in the result.
  SampledBitmap(int32_t width, int32_t height) {
    record.clear();
    EXPECT_TRUE(record.allocate(5, width, height, nullptr, RowAlignment::kNatural));
    record.lock();
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        uint32_t v = 0xFF000000u | static_cast<uint32_t>(16 * y) << 8 | static_cast<uint32_t>(16 * x);
        std::memcpy(record.row(y) + 4 * x, &v, 4);
      }
  }
  ~SampledBitmap() {
    record.unlock();
    record.release();
  }
};

TEST(BitmapSamplers, BilinearWeightsSumToEight) {
  BilinearWeights weights;
  BilinearWeights::build(weights);
  for (const auto& entry : weights.entries) EXPECT_EQ(entry[0] + entry[1] + entry[2] + entry[3], 8);
  EXPECT_EQ(weights.entries[0][0], 8);
  EXPECT_EQ(weights.entries[4 * 8 + 4][0], 2);
}

TEST(BitmapSamplers, NearestAndBilinearClampAtTheEdges) {
  SampledBitmap bitmap(4, 3);
  BilinearWeights weights;
  BilinearWeights::build(weights);
  Pixel64 p;
  bitmap.record.sampleNearest(-5, 9, &p);
  EXPECT_EQ(p, (Pixel64{0, 32, 0, 255}));
  // x = -3.5 gives the first column, x beyond the width the last.
  bitmap.record.sampleBilinear(-3 * 65536 - 32768, 0, &p, weights);
  EXPECT_EQ(p.blue, 0);
  bitmap.record.sampleBilinear(9 * 65536, 0, &p, weights);
  EXPECT_EQ(p.blue, 48);
  // Half way between columns 1 and 2: 16 x 4/8 + 32 x 4/8.
  bitmap.record.sampleBilinear(65536 + 32768, 0, &p, weights);
  EXPECT_EQ(p.blue, 24);
  EXPECT_EQ(p.alpha, 255);
}

TEST(BitmapSamplers, OnePixelWideBitmapsTakeTheFullHorizontalWeight) {
  SampledBitmap bitmap(1, 2);
  BilinearWeights weights;
  BilinearWeights::build(weights);
  Pixel64 p;
  bitmap.record.sampleBilinear(32768, 32768, &p, weights);
  EXPECT_EQ(p, (Pixel64{0, 8, 0, 255}));
}

TEST(BitmapSamplers, IndexedAndSixteenBitPixelsDecode) {
  ColourList palette;
  palette.count = 2;
  palette.entries[0] = 0x80102030;
  palette.entries[1] = 0xFF405060;
  BitmapRecord record;
  ASSERT_TRUE(record.allocate(0, 9, 1, &palette, RowAlignment::kNatural));
  record.lock();
  record.row(0)[0] = 0x40;  // pixel 1 set
  record.row(0)[1] = 0x80;  // pixel 8 set
  Pixel64 p;
  record.sampleNearest(1, 0, &p);
  EXPECT_EQ(p, (Pixel64{0x60, 0x50, 0x40, 0xFF}));
  record.sampleNearest(2, 0, &p);
  EXPECT_EQ(p, (Pixel64{0x30, 0x20, 0x10, 0x80}));
  record.sampleNearest(8, 0, &p);
  EXPECT_EQ(p.alpha, 0xFF);
  record.unlock();
  record.release();
  ASSERT_TRUE(record.allocate(4, 1, 1, nullptr, RowAlignment::kNatural));
  record.lock();
  uint16_t v = 31 << 10 | 1;
  std::memcpy(record.row(0), &v, 2);
  record.sampleNearest(0, 0, &p);
  EXPECT_EQ(p, (Pixel64{8, 0, 255, 255}));
  record.unlock();
  record.release();
}

}  // namespace

namespace {

TEST(BitmapFilteredSampler, BlendsUnminifiedAndAveragesMinifiedFootprints) {
  // A 4 x 4 bitmap: left half opaque white, right half transparent.
  uint32_t pixels[16];
  for (int i = 0; i < 16; ++i) pixels[i] = (i % 4) < 2 ? 0xFFFFFFFFu : 0;
  BitmapSamplerState state;
  state.pixels = reinterpret_cast<const uint8_t*>(pixels);
  state.rowBytes = 16;
  state.width = state.height = 4;
  state.format = 5;
  state.dudx = state.dvdy = 0x10000;
  Pixel64 p;
  // Half way between columns 1 and 2 at a pixel's top edge.
  sampleBitmapFiltered(0x18000, 0x10000, &p, state);
  EXPECT_EQ(p.alpha, 127);
  // Shrunk to a quarter: the footprint of the transparent half holds only
  // transparent pixels; without keepTransparent its nearest pixel comes back.
  state.dudx = state.dvdy = 0x40000;
  p = Pixel64{1, 2, 3, 4};
  sampleBitmapFiltered(0x20000, 0, &p, state);
  EXPECT_EQ(p, Pixel64{});
  state.keepTransparent = 1;
  p = Pixel64{1, 2, 3, 4};
  sampleBitmapFiltered(0x20000, 0, &p, state);
  EXPECT_EQ(p, Pixel64{});
  // A footprint over the whole bitmap: the transparent pixels are skipped
  // and the white ones average to white, less the step the truncated
  // reciprocal of small weight sums loses.
  state.keepTransparent = 0;
  sampleBitmapFiltered(0, 0, &p, state);
  EXPECT_EQ(p, (Pixel64{254, 254, 254, 254}));
  // An absurd extent walks no further than the bitmap.
  state.dudx = state.dvdy = 0x7FFFFFFF;
  sampleBitmapFiltered(-0x40000000, -0x40000000, &p, state);
  EXPECT_EQ(p.alpha, 255);
}

}  // namespace
