// Tests of pixel buffers: creation, addressing, blits, masks and fills.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "render/ColourTable.h"
#include "render/PixelBuffer.h"

namespace {

// Exercises pixel buffers from creation through addressing, blits, masks and fills, and compares
// exact pixel words. The tests write known values, run an operation and read pixels back by
// top-down coordinates, so the stored row order drops out unless a test looks at addresses.
// Rectangles are written left, right, top, bottom, with the right and bottom edges excluded. A
// blit takes a source rectangle and a destination point, clips them, and reports whether it drew.
// Several tests also check that the lock counts are back at zero afterwards.
struct BufferDeleter {
  void operator()(PixelBuffer* b) const { delete b; }
};
using BufferPtr = std::unique_ptr<PixelBuffer, BufferDeleter>;

// The caller owns the result. A refused size still yields an object, only without bits, so tests
// of a refusal look at bits and not at the pointer.
BufferPtr makeBuffer(int32_t width, int32_t height, PixelFormat format, uint32_t flags = 0) {
  return BufferPtr(PixelBuffer::create(nullptr, width, height, format, nullptr, flags));
}

// Asks for the address of a 1 x 1 rectangle, which leaves the row order to the buffer. The buffer
// must have 32-bit pixels, since the reference covers four bytes, and must have bits.
uint32_t& pixel32(PixelBuffer& b, int32_t x, int32_t y) {
  return *reinterpret_cast<uint32_t*>(b.pixelAddress(IntRect{x, x + 1, y, y + 1}, nullptr));
}

// Works on 32-bit buffers only, as fillRect leaves the others untouched; 16-bit buffers are set
// with memset instead.
void fill32(PixelBuffer& b, uint32_t value) { b.fillRect(b.bounds(), value); }

TEST(PixelBuffer, CreatesRowsOfTheFormatAndRefusesAbsurdSizes) {
  struct Case {
    PixelFormat format;
    int32_t width;
    int32_t rowBytes;
  };
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes and get 16, 5
  // of 16 bits take 10 and get 12, and a single 16-bit pixel takes 2 and gets 4.
  const Case cases[] = {{PixelFormat::kArgb32, 5, 20}, {PixelFormat::kRgb32, 5, 20}, {PixelFormat::kRgb24, 5, 16},
                        {PixelFormat::kRgb565, 5, 12}, {PixelFormat::kRgb555, 1, 4}, {PixelFormat::kIndexed8, 5, 8}};
  for (const Case& c : cases) {
    BufferPtr b = makeBuffer(c.width, 3, c.format);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b->bits, nullptr);
    EXPECT_EQ(b->rowBytes, c.rowBytes) << formatIndex(c.format);
  }
  BufferPtr indexed = makeBuffer(4, 4, PixelFormat::kIndexed8);
  ASSERT_NE(indexed->palette, nullptr);
  EXPECT_EQ(indexed->palette->colours.count, 216);
  for (int32_t side : {0, -1, 1 << 20, INT32_MAX}) {
    BufferPtr b = makeBuffer(side, 4, PixelFormat::kArgb32);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bits, nullptr);
    // Without pixels a lock fails and takes no count, and the unlock that follows must not drive
    // the count below zero.
    EXPECT_FALSE(b->lockBits());
    b->unlockBits();
    EXPECT_EQ(b->lockCount, 0);
  }
  // Each side is capped and so is the area.
  struct Size {
    int32_t width, height;
    bool made;
  };
  // 16384 is the longest side that passes. The last two sizes keep both sides within that cap and
  // fail by their area: 8192 x 8193 is 67,117,056 pixels.
  const Size sizes[] = {{16384, 2, true}, {2, 16384, true}, {16385, 2, false}, {16384, 16384, false}, {8192, 8193, false}};
  for (const Size& size : sizes) {
    BufferPtr b = makeBuffer(size.width, size.height, PixelFormat::kArgb32);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bits != nullptr, size.made) << size.width << " x " << size.height;
  }
}

// Indexed buffers take a default palette by their bits per pixel; a depth
// without one (2 bits) cannot be made and stays without pixels.
TEST(PixelBuffer, IndexedBuffersTakeTheDefaultPaletteOfTheirDepth) {
  struct Case {
    PixelFormat format;
    int32_t count;
    uint32_t entry1;
    uint32_t last;
  };
  // The 216 colours are 6 x 6 x 6 with components 51 apart (255 / 5), the first component changing
  // fastest. The 16 greys go up by 16, so entry 14 is 224, but the last one is 255 and not 15 x 16
  // = 240.
  const Case cases[] = {{PixelFormat::kIndexed1, 2, colourEntry(255, 255, 255, 0), colourEntry(255, 255, 255, 0)},
                        {PixelFormat::kIndexed4, 16, colourEntry(16, 16, 16, 0), colourEntry(255, 255, 255, 0)},
                        {PixelFormat::kIndexed8, 216, colourEntry(51, 0, 0, 0), colourEntry(255, 255, 255, 0)}};
  for (const Case& c : cases) {
    BufferPtr b = makeBuffer(8, 2, c.format);
    ASSERT_NE(b->palette, nullptr);
    EXPECT_NE(b->bits, nullptr);
    EXPECT_EQ(b->palette->colours.count, c.count);
    EXPECT_EQ(b->palette->colours.entries[1], c.entry1);
    EXPECT_EQ(b->palette->colours.entries[c.count - 1], c.last);
    if (c.format == PixelFormat::kIndexed4) EXPECT_EQ(b->palette->colours.entries[14], colourEntry(224, 224, 224, 0));
  }
  BufferPtr twoBit = makeBuffer(8, 2, PixelFormat::kIndexed2);
  EXPECT_EQ(twoBit->palette, nullptr);
  EXPECT_EQ(twoBit->bits, nullptr);
}

TEST(PixelBuffer, AddressesBottomUpRowsFromTheEnd) {
  BufferPtr top = makeBuffer(4, 3, PixelFormat::kArgb32);
  BufferPtr bottom = makeBuffer(4, 3, PixelFormat::kArgb32, kPixelBufferBottomUp);
  ptrdiff_t step = 0;
  // Column 1 is 4 bytes into the row, and row 2 follows two rows of 16 bytes.
  EXPECT_EQ(top->pixelAddress(IntRect{1, 2, 2, 3}, &step), top->bits + 4 + 2 * 16);
  EXPECT_EQ(step, 16);
  // Row 2 is the last of three and so is stored first, which leaves only the column offset. The
  // step to the next row down is negative.
  EXPECT_EQ(bottom->pixelAddress(IntRect{1, 2, 2, 3}, &step), bottom->bits + 4);
  EXPECT_EQ(step, -16);
}

TEST(PixelBuffer, BlitClipsToBothBuffersAtTheMatchingOffset) {
  BufferPtr src = makeBuffer(4, 4, PixelFormat::kArgb32);
  BufferPtr dst = makeBuffer(4, 4, PixelFormat::kArgb32, kPixelBufferBottomUp);
  // Each source pixel holds its own coordinates, so the value found at the destination tells which
  // pixel landed there.
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 4; ++x) pixel32(*src, x, y) = 0xFF000000u | (y << 8) | x;
  fill32(*dst, 0);
  IntRect touched;
  // Source rectangle from (-1, -1) of 3 x 3, drawn at (2, 2): only source
  // pixels (0..1, 0..1) survive, at destination (3, 3) alone (the rest falls
  // outside the destination).
  ASSERT_TRUE(PixelBuffer::blit(src.get(), dst.get(), IntRect{-1, 2, -1, 2}, IntPoint{2, 2}, nullptr, nullptr,
                                BlitMode::kBlend, &touched));
  EXPECT_EQ(touched, (IntRect{3, 4, 3, 4}));
  // Cutting column -1 and row -1 off the source moves the destination point from (2, 2) to (3, 3)
  // as well, so source pixel (0, 0) lands there.
  EXPECT_EQ(pixel32(*dst, 3, 3), 0xFF000000u);
  EXPECT_EQ(pixel32(*dst, 2, 2), 0u);
  // Wholly outside either buffer: nothing, false.
  EXPECT_FALSE(PixelBuffer::blit(src.get(), dst.get(), IntRect{4, 8, 0, 2}, IntPoint{0, 0}, nullptr, nullptr,
                                 BlitMode::kBlend, nullptr));
  EXPECT_FALSE(PixelBuffer::blit(src.get(), dst.get(), IntRect{0, 2, 0, 2}, IntPoint{-2, 0}, nullptr, nullptr,
                                 BlitMode::kBlend, nullptr));
  EXPECT_FALSE(PixelBuffer::blit(src.get(), dst.get(), IntRect{}, IntPoint{0, 0}, nullptr, nullptr,
                                 BlitMode::kBlend, nullptr));
  // One blit that drew and three that refused have run; each path must release the locks it took.
  EXPECT_EQ(src->lockCount, 0);
  EXPECT_EQ(dst->lockCount, 0);
}

// Rows of two bottom-up buffers are converted from the last to the first;
// every pixel, dither phase included, must be what the other orders give.
TEST(PixelBuffer, BlitGivesTheSamePixelsWhicheverWayRowsAreStored) {
  constexpr int32_t kSide = 12;
  // One result for each pair of row orders: 0 has both buffers top-down, 3 has both bottom-up, and
  // the source order changes slowest.
  uint16_t results[4][kSide][kSide] = {};
  int combination = 0;
  for (uint32_t sourceFlags : {0u, kPixelBufferBottomUp}) {
    for (uint32_t destinationFlags : {0u, kPixelBufferBottomUp}) {
      BufferPtr src = makeBuffer(kSide, kSide, PixelFormat::kRgb32, sourceFlags);
      BufferPtr dst = makeBuffer(kSide, kSide, PixelFormat::kRgb565, destinationFlags);
      // The ramps stay within a byte (11 x 21 = 231, 11 x 19 = 209) and differ from pixel to
      // pixel, so a swapped or shifted row shows up in the comparison.
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) pixel32(*src, x, y) = 0xFF000000u | (x * 21) << 16 | (y * 19) << 8 | 0x83;
      // The bytes outside the blitted rectangle are compared too, so they need a known value.
      std::memset(dst->bits, 0, static_cast<size_t>(dst->rowBytes) * kSide);
      ASSERT_TRUE(PixelBuffer::blit(src.get(), dst.get(), IntRect{1, 10, 2, 11}, IntPoint{2, 1}, nullptr, nullptr,
                                    BlitMode::kBlend, nullptr));
      for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
          results[combination][y][x] =
              *reinterpret_cast<uint16_t*>(dst->pixelAddress(IntRect{x, x + 1, y, y + 1}, nullptr));
      ++combination;
    }
  }
  for (int other = 1; other < 4; ++other) {
    for (int32_t y = 0; y < kSide; ++y)
      for (int32_t x = 0; x < kSide; ++x) ASSERT_EQ(results[other][y][x], results[0][y][x]) << other << " " << x << "," << y;
  }
  // The rectangle lands one row down and two columns in.
  EXPECT_EQ(results[0][0][5], 0);
  // Destination (5, 1) takes source (4, 2), three columns into the rectangle and on its first row.
  // Its red is 84 and its green 38, so it cannot come out as zero.
  EXPECT_NE(results[0][1][5], 0);
}

// A blit within one buffer keeps converting the first row first, whichever
// way the rows are stored: moving rows 0..2 down by one copies row 0 on.
TEST(PixelBuffer, BlitWithinOneBufferConvertsTheFirstRowFirst) {
  for (uint32_t flags : {0u, kPixelBufferBottomUp}) {
    BufferPtr buffer = makeBuffer(2, 4, PixelFormat::kArgb32, flags);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 2; ++x) pixel32(*buffer, x, y) = 0xFF000000u | static_cast<uint32_t>(y);
    ASSERT_TRUE(PixelBuffer::blit(buffer.get(), buffer.get(), IntRect{0, 2, 0, 3}, IntPoint{0, 1}, nullptr, nullptr,
                                  BlitMode::kCopy, nullptr));
    // Row 0 goes to row 1, the new row 1 to row 2, and that to row 3, so row 0's value fills the
    // buffer. Converting the last row first would leave 0, 0, 1, 2 instead.
    for (int32_t y = 0; y < 4; ++y) EXPECT_EQ(pixel32(*buffer, 1, y), 0xFF000000u) << flags << " " << y;
  }
}

TEST(PixelBuffer, BlitRefusesUnsupportedPairs) {
  BufferPtr indexed = makeBuffer(4, 4, PixelFormat::kIndexed8);
  BufferPtr rgb24 = makeBuffer(4, 4, PixelFormat::kRgb24);
  BufferPtr argb = makeBuffer(4, 4, PixelFormat::kArgb32);
  IntRect all{0, 4, 0, 4};
  EXPECT_FALSE(PixelBuffer::blit(indexed.get(), argb.get(), all, {}, nullptr, nullptr, BlitMode::kBlend, nullptr));
  EXPECT_FALSE(PixelBuffer::blit(argb.get(), indexed.get(), all, {}, nullptr, nullptr, BlitMode::kBlend, nullptr));
  // The refusal concerns 24-bit pixels as a source; as the destination of a 32-bit source they are
  // accepted.
  EXPECT_FALSE(PixelBuffer::blit(rgb24.get(), argb.get(), all, {}, nullptr, nullptr, BlitMode::kBlend, nullptr));
}

TEST(PixelBuffer, CopyModeReplacesAndBlendModeBlends) {
  BufferPtr src = makeBuffer(2, 1, PixelFormat::kArgb32);
  BufferPtr dst = makeBuffer(2, 1, PixelFormat::kArgb32);
  // Premultiplied: alpha 128 with red 64, laid over opaque blue.
  fill32(*src, 0x80400000);
  fill32(*dst, 0xFF0000FF);
  ASSERT_TRUE(PixelBuffer::blit(src.get(), dst.get(), src->bounds(), {}, nullptr, nullptr, BlitMode::kCopy, nullptr));
  EXPECT_EQ(pixel32(*dst, 0, 0), 0x80400000u);
  // The copy has replaced the destination, so the blend needs the blue background again.
  fill32(*dst, 0xFF0000FF);
  ASSERT_TRUE(PixelBuffer::blit(src.get(), dst.get(), src->bounds(), {}, nullptr, nullptr, BlitMode::kBlend, nullptr));
  // The source's alpha of 128 leaves 127 of each destination lane at 255: blue becomes 127, alpha
  // 128 + 127 = 255, and red is the source's 64.
  EXPECT_EQ(pixel32(*dst, 0, 0), 0xFF40007Fu);

  // An opaque 32-bit source gives alpha 255 in a format 8 destination.
  BufferPtr opaque = makeBuffer(2, 1, PixelFormat::kRgb32);
  fill32(*opaque, 0x00123456);
  ASSERT_TRUE(PixelBuffer::blit(opaque.get(), dst.get(), opaque->bounds(), {}, nullptr, nullptr, BlitMode::kBlend, nullptr));
  EXPECT_EQ(pixel32(*dst, 1, 0), 0xFF123456u);
}

TEST(PixelBuffer, LargeCopiesStreamAndSixteenBitSourcesExpand) {
  // 200 x 100 x 4 bytes passes the streaming threshold; the copy is exact
  // in both orientations.
  for (uint32_t flags : {0u, kPixelBufferBottomUp}) {
    BufferPtr src = makeBuffer(200, 100, PixelFormat::kRgb32, flags);
    // The copy starts 12 bytes into rows that are 812 bytes apart. As 812 is not a multiple of 16,
    // the alignment of the first written pixel changes from row to row.
    BufferPtr dst = makeBuffer(203, 100, PixelFormat::kRgb32);
    // With x below 1000 each pixel gets a value of its own, so a misplaced run cannot match by
    // chance.
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 200; ++x) pixel32(*src, x, y) = static_cast<uint32_t>(y * 1000 + x);
    ASSERT_TRUE(PixelBuffer::blit(src.get(), dst.get(), src->bounds(), IntPoint{3, 0}, nullptr, nullptr, BlitMode::kBlend, nullptr));
    for (int32_t y = 0; y < 100; ++y)
      for (int32_t x = 0; x < 200; ++x) ASSERT_EQ(pixel32(*dst, x + 3, y), static_cast<uint32_t>(y * 1000 + x));
  }
  BufferPtr rgb565 = makeBuffer(2, 1, PixelFormat::kRgb565);
  // The first word has all five red bits set, the second all six green bits. Both must widen to a
  // full 255, not to the 248 or 252 that a plain shift would give.
  uint16_t source[2] = {0xF800, 0x07E0};
  std::memcpy(rgb565->bits, source, 4);
  BufferPtr argb = makeBuffer(2, 1, PixelFormat::kArgb32);
  ASSERT_TRUE(PixelBuffer::blit(rgb565.get(), argb.get(), rgb565->bounds(), {}, nullptr, nullptr, BlitMode::kBlend, nullptr));
  EXPECT_EQ(pixel32(*argb, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pixel32(*argb, 1, 0), 0xFF00FF00u);
  BufferPtr rgb24 = makeBuffer(2, 1, PixelFormat::kRgb24);
  ASSERT_TRUE(PixelBuffer::blit(argb.get(), rgb24.get(), argb->bounds(), {}, nullptr, nullptr, BlitMode::kBlend, nullptr));
  // Bytes are stored blue, green, red: the red of pixel 0 is byte 2, and the green of pixel 1 is
  // byte 3 + 1 = 4.
  EXPECT_EQ(rgb24->bits[2], 0xFF);
  EXPECT_EQ(rgb24->bits[4], 0xFF);
}

TEST(PixelBuffer, MaskedBlitTakesTheMaskAlpha) {
  BufferPtr src = makeBuffer(3, 1, PixelFormat::kRgb32);
  BufferPtr dst = makeBuffer(3, 1, PixelFormat::kArgb32);
  BufferPtr mask = makeBuffer(4, 1, PixelFormat::kArgb32);
  fill32(*src, 0x00FFFFFF);
  fill32(*dst, 0xFF000000);
  // The mask is read from its column 1 on: alpha 0, 128, 255.
  pixel32(*mask, 1, 0) = 0x00000000;
  pixel32(*mask, 2, 0) = 0x80000000;
  pixel32(*mask, 3, 0) = 0xFF000000;
  IntPoint maskPoint{1, 0};
  ASSERT_TRUE(PixelBuffer::blit(src.get(), dst.get(), src->bounds(), {}, mask.get(), &maskPoint, BlitMode::kBlend, nullptr));
  EXPECT_EQ(pixel32(*dst, 0, 0), 0xFF000000u);  // alpha 0 leaves the destination
  EXPECT_EQ(pixel32(*dst, 1, 0), 0xFF7F7F7Fu);  // 255 x 128 >> 8 = 127, over black
  EXPECT_EQ(pixel32(*dst, 2, 0), 0xFFFFFFFFu);
  // In copy mode the masked (premultiplied) pixels replace the destination.
  fill32(*dst, 0xFF000000);
  ASSERT_TRUE(PixelBuffer::blit(src.get(), dst.get(), src->bounds(), {}, mask.get(), &maskPoint, BlitMode::kCopy, nullptr));
  EXPECT_EQ(pixel32(*dst, 0, 0), 0u);
  // The mask scales all four lanes alike, alpha included, so the stored pixel stays premultiplied.
  EXPECT_EQ(pixel32(*dst, 1, 0), 0x7F7F7F7Fu);
  EXPECT_EQ(pixel32(*dst, 2, 0), 0xFFFFFFFFu);
  // A mask point that pushes the mask rectangle partly outside clips the
  // blit to the columns that have mask pixels.
  fill32(*dst, 0xFF000000);
  IntPoint shifted{2, 0};
  IntRect touched;
  ASSERT_TRUE(PixelBuffer::blit(src.get(), dst.get(), src->bounds(), {}, mask.get(), &shifted, BlitMode::kCopy, &touched));
  // The mask has four columns, so starting at column 2 leaves two of them, and the third
  // destination column keeps its black. Destination column 0 now reads mask column 2, whose alpha
  // is 128.
  EXPECT_EQ(touched, (IntRect{0, 2, 0, 1}));
  EXPECT_EQ(pixel32(*dst, 0, 0), 0x7F7F7F7Fu);
  EXPECT_EQ(pixel32(*dst, 2, 0), 0xFF000000u);
  EXPECT_EQ(mask->lockCount, 0);
}

// A mask without 32-bit pixels has no alpha to take (and reading it as
// 32-bit words would run past its rows): the blit refuses it.
TEST(PixelBuffer, MaskedBlitRefusesMasksNarrowerThanThirtyTwoBits) {
  BufferPtr src = makeBuffer(3, 2, PixelFormat::kRgb32);
  BufferPtr dst = makeBuffer(3, 2, PixelFormat::kArgb32);
  fill32(*src, 0x00FFFFFF);
  fill32(*dst, 0xFF000000);
  IntPoint maskPoint{0, 0};
  for (PixelFormat format : {PixelFormat::kRgb565, PixelFormat::kRgb24, PixelFormat::kIndexed8}) {
    BufferPtr mask = makeBuffer(3, 2, format);
    // The mask does have pixels, so the refusal below comes from its format and not from absent
    // bits.
    ASSERT_NE(mask->bits, nullptr);
    EXPECT_FALSE(PixelBuffer::blit(src.get(), dst.get(), src->bounds(), {}, mask.get(), &maskPoint, BlitMode::kBlend,
                                   nullptr));
    // The far corner is checked because it would be written last in a top-down pass.
    EXPECT_EQ(pixel32(*dst, 2, 1), 0xFF000000u);
    EXPECT_EQ(mask->lockCount, 0);
  }
}

TEST(PixelBuffer, FillRectClipsAndTouchesOnlyThirtyTwoBitBuffers) {
  BufferPtr argb = makeBuffer(4, 4, PixelFormat::kArgb32);
  fill32(*argb, 0);
  // The rectangle is cut to columns 2 and 3 of row 0. The checks take one pixel inside it, one to
  // its left and one below it.
  argb->fillRect(IntRect{2, 9, -3, 1}, 0x11223344);
  EXPECT_EQ(pixel32(*argb, 3, 0), 0x11223344u);
  EXPECT_EQ(pixel32(*argb, 1, 0), 0u);
  EXPECT_EQ(pixel32(*argb, 3, 1), 0u);
  BufferPtr rgb16 = makeBuffer(4, 4, PixelFormat::kRgb565);
  // The pattern differs from the fill value in every byte, so even a partial write would be
  // noticed.
  std::memset(rgb16->bits, 0x5A, static_cast<size_t>(rgb16->rowBytes) * 4);
  rgb16->fillRect(rgb16->bounds(), 0xFFFFFFFF);
  for (int32_t i = 0; i < rgb16->rowBytes * 4; ++i) ASSERT_EQ(rgb16->bits[i], 0x5A);
}

}  // namespace
