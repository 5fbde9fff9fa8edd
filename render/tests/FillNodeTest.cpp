// Tests of fill records: kind data, preparation for each target format, the direct and chunked writers, release.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/BlendModes.h"
#include "render/FillNode.h"
#include "render/FillSpans.h"
#include "render/RenderLayerStack.h"
#include "render/SolidPattern.h"
#include "render/tests/FillTestSupport.h"
#include "runtime/memory/Memory.h"

namespace {

using fill_test::Canvas;
using fill_test::SolidFill;

// A colour whose low bits the 16-bit writers' dither would change.
constexpr Pixel64 kOddColour{0x17, 0x2B, 0x3D, 0xFF};

// The row as the direct writer of a fill leaves it after writing x0..x1.
std::vector<uint8_t> rowAfterDirect(Canvas& canvas, FillNode& fill, int32_t y, int32_t x0, int32_t x1) {
  // The row must be selected before the writer runs, since drawDirect receives only columns. The
  // whole row is returned, so callers can also check the bytes outside the span.
  canvas.rasterizer.setRow(y);
  fill.drawDirect(fill, x0, x1);
  return std::vector<uint8_t>(canvas.row(y), canvas.row(y) + canvas.buffer->rowBytes);
}

TEST(FillNode, PreparedSolidFillsWriteTheRasterizersPatternDirectly) {
  struct Case {
    PixelFormat format;
    int32_t solidMode;
  };
  const Case cases[] = {{PixelFormat::kIndexed1, 1}, {PixelFormat::kIndexed1, 0}, {PixelFormat::kIndexed4, 1},
                        {PixelFormat::kIndexed8, 1}, {PixelFormat::kIndexed8, 0}, {PixelFormat::kRgb555, 1},
                        {PixelFormat::kRgb565, 1},   {PixelFormat::kRgb24, 1},    {PixelFormat::kRgb32, 1},
                        {PixelFormat::kArgb32, 1}};
  for (const Case& c : cases) {
    Canvas canvas(c.format, 40, 6);
    canvas.rasterizer.solidMode = c.solidMode;
    canvas.rasterizer.ditherOriginX = 1;
    canvas.rasterizer.ditherOriginY = 2;
    // The solid mode and dither origin are set before this line because the fill is already
    // prepared once constructed, and a prepared fill does not follow later changes.
    SolidFill solid(canvas.rasterizer, Pixel64{90, 140, 200, 255}, 0);
    // The pattern is the one of the rasterizer's format, palette, solid mode
    // and dither origin.
    uint8_t expected[kSolidPatternBytes];
    // The 1 is the value given to ditherOriginX. The vertical origin is not passed, as it only
    // picks the pattern row when a span is written: row 3 with origin 2 uses (3 + 2) & 3 = 1.
    buildSolidPattern(solid.fill.colour, formatIndex(c.format),
                      SolidPalette{canvas.rasterizer.palette, canvas.rasterizer.inverseMap},
                      c.solidMode == 0 ? SolidDither::kNearestOnly : SolidDither::kTwoColour, 1, expected);
    ASSERT_NE(solid.fill.kindData, nullptr);
    EXPECT_EQ(std::memcmp(solid.fill.kindData, expected, kSolidPatternBytes), 0) << formatIndex(c.format);
    // Written directly, the span holds the pattern row of (row + origin) & 3.
    std::vector<uint8_t> row = rowAfterDirect(canvas, solid.fill, 3, 0, 40);
    // The reference borrows the expected pattern from the stack, so it must not go through
    // dispose.
    FillNode reference;
    reference.rasterizer = &canvas.rasterizer;
    reference.kindData = expected;
    std::vector<uint8_t> reader(canvas.buffer->rowBytes, 0);
    canvas.rasterizer.setRow(3);
    // The row pointer is redirected after setRow, so the format's own writer fills a scratch row
    // instead of the canvas. It is put back at once, because the buffer dies with this iteration.
    uint8_t* saved = canvas.rasterizer.rowPointer;
    canvas.rasterizer.rowPointer = reader.data();
    canvas.records.rowFunctionTable()->solidWriters[formatIndex(c.format)](reference, 0, 40);
    canvas.rasterizer.rowPointer = saved;
    EXPECT_EQ(row, reader) << formatIndex(c.format);
  }
}

TEST(FillNode, PackedDirectSpansHoldTheColourExactlyAndNothingBeyond) {
  struct Case {
    PixelFormat format;
    int bytes;
    uint32_t value;
  };
  // The values follow from blue 0x17, green 0x2B and red 0x3D, the low bits cut off without
  // rounding. For 565 that is 7 << 11 | 10 << 5 | 2 = 0x3942, for 555 it is 7 << 10 | 5 << 5 | 2 =
  // 0x1CA2.
  const Case cases[] = {{PixelFormat::kRgb555, 2, 0x3Du >> 3 << 10 | 0x2Bu >> 3 << 5 | 0x17u >> 3},
                        {PixelFormat::kRgb565, 2, 0x3Du >> 3 << 11 | 0x2Bu >> 2 << 5 | 0x17u >> 3},
                        {PixelFormat::kRgb24, 3, 0x3D2B17u},
                        {PixelFormat::kRgb32, 4, 0xFF3D2B17u},
                        {PixelFormat::kArgb32, 4, 0xFF3D2B17u}};
  for (const Case& c : cases) {
    Canvas canvas(c.format, 20, 3);
    SolidFill solid(canvas.rasterizer, kOddColour, 0);
    std::vector<uint8_t> row = rowAfterDirect(canvas, solid.fill, 1, 5, 13);
    for (int32_t x = 0; x < 20; ++x) {
      uint32_t pixel = 0;
      // Only the pixel's own bytes are copied into a zeroed word, so a 24-bit pixel compares
      // without its neighbour's byte. This relies on a little-endian host.
      std::memcpy(&pixel, row.data() + x * c.bytes, c.bytes);
      EXPECT_EQ(pixel, x >= 5 && x < 13 ? c.value : 0u) << formatIndex(c.format) << " x " << x;
    }
  }
}

// Two vertical edges of one even-odd fill: the rectangle x0..x1 by y0..y1.
struct Rectangle {
  // The edges live inside the struct and the left one points at the right one. A copy would still
  // point into the original, and the rectangle must stay alive until the rasterizer has been
  // flushed.
  RasterEdge left, right;
  Rectangle(FillNode& fill, int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
    // Both edges carry the same fill. Under the even-odd rule the first crossing enters it and the
    // second leaves it, so no direction has to be set.
    for (RasterEdge* edge : {&left, &right}) {
      edge->fill0 = &fill;
      edge->straight = 1;
      edge->rule = static_cast<uint8_t>(EdgeRule::kEvenOdd);
      edge->y0 = y0;
      edge->y1 = y1;
    }
    left.x0 = left.x1 = x0;
    right.x0 = right.x1 = x1;
    left.next = &right;
  }
};

TEST(FillNode, AnOpaqueSolidOnTopIsWrittenDirectlyAndOtherwiseThroughTheRowWriter) {
  // On a 565 target the row writer dithers while the direct writer packs,
  // so the two paths leave different pixels.
  for (int32_t solidMode : {1, 2}) {
    // Solid mode 1 is expected to take the direct path and mode 2 the row writer, for the same
    // opaque shape.
    Canvas canvas(PixelFormat::kRgb565, 16, 6);
    canvas.rasterizer.solidMode = solidMode;
    SolidFill solid(canvas.rasterizer, kOddColour, 0);
    canvas.rasterizer.resetRows();
    Rectangle shape(solid.fill, 2, 1, 12, 5);
    ASSERT_NE(canvas.rasterizer.addShape(&shape.left, &solid.fill, nullptr, nullptr), 0);
    // The canvas is compared only after the flush, when the shape added above has been drawn.
    canvas.rasterizer.flush();
    int32_t ditheredPixels = 0;
    for (int32_t y = 0; y < 6; ++y) {
      // The dither depends on the position, so the expected pixels are produced afresh for each
      // row. All the entries hold one colour, so it does not matter which of them the writer reads
      // for a column.
      std::vector<Pixel64> colours(16, kOddColour);
      std::vector<uint8_t> written(canvas.buffer->rowBytes, 0);
      canvas.rasterizer.setRow(y);
      uint8_t* saved = canvas.rasterizer.rowPointer;
      canvas.rasterizer.rowPointer = written.data();
      canvas.rasterizer.rowWriter(canvas.rasterizer, 2, 12, colours.data());
      canvas.rasterizer.rowPointer = saved;
      for (int32_t x = 0; x < 16; ++x) {
        uint16_t pixel, throughWriter;
        std::memcpy(&pixel, canvas.row(y) + 2 * x, 2);
        std::memcpy(&throughWriter, written.data() + 2 * x, 2);
        // Right and bottom limits are exclusive: columns 2 to 11 and rows 1 to 4, 40 pixels in
        // all.
        bool inside = x >= 2 && x < 12 && y >= 1 && y < 5;
        uint16_t expected = !inside ? 0 : solidMode == 2 ? throughWriter : pack565(kOddColour);
        ASSERT_EQ(pixel, expected) << "solid mode " << solidMode << " at " << x << "," << y;
        // This counts the inside pixels where dithering differs from plain packing. Were there
        // none, both solid modes would expect the same picture and the test could not notice a
        // wrong path.
        ditheredPixels += inside && throughWriter != pack565(kOddColour);
      }
    }
    EXPECT_GT(ditheredPixels, 0) << "the row writer must tell the paths apart";
  }
}

TEST(FillNode, WithoutTargetOrKindDataFillsStillDrawSafely) {
  {
    Canvas canvas(PixelFormat::kArgb32, 8, 2);
    // The target is removed before the fill is built, so that its preparation finds none. It then
    // gets functions that do nothing rather than null pointers, and callers can call them
    // unchecked.
    canvas.rasterizer.setTarget(nullptr, nullptr, 0);
    SolidFill solid(canvas.rasterizer, kOddColour, 0);
    EXPECT_EQ(solid.fill.drawDirect, drawNothing);
    EXPECT_EQ(solid.fill.drawSpan, composeNothing);
  }
  // Kind data that cannot be had leaves the fill drawing its colour through
  // the row writer, in chunks of the span buffer's size.
  constexpr int32_t kWidth = 2 * kMaxSpanPixels + 50, kFrom = 3, kTo = 2 * kMaxSpanPixels + 30;
  Canvas canvas(PixelFormat::kArgb32, kWidth, 2);
  FillNode fill;
  fill_node::init(fill, &canvas.rasterizer);
  fill.colour = kOddColour;
  // The failure is armed only around setKind, so that the allocation of the kind data is the one
  // to fail, and is disarmed before anything else allocates.
  setAllocationFailureCountdown(1);
  fill_node::setKind(fill, FillKind::kSolid);
  setAllocationFailureCountdown(0);
  EXPECT_EQ(fill.kindData, nullptr);
  fill_node::prepareSpans(fill);
  // The span is 2 * kMaxSpanPixels + 27 pixels long: two full chunks and a short one. Checking
  // every column below catches a gap or overlap where chunks meet, and a write past either end.
  std::vector<uint8_t> row = rowAfterDirect(canvas, fill, 1, kFrom, kTo);
  for (int32_t x = 0; x < kWidth; ++x) {
    uint32_t pixel;
    std::memcpy(&pixel, row.data() + 4 * x, 4);
    ASSERT_EQ(pixel, x >= kFrom && x < kTo ? 0xFF3D2B17u : 0u) << x;
  }
  fill_node::dispose(fill);
}

TEST(FillNode, KindDataFollowsTheKindAndDisposeFreesEverything) {
  Canvas canvas(PixelFormat::kArgb32, 4, 1);
  // The count is taken after the canvas exists, so the difference at the end belongs to the fill
  // and the layer stack alone.
  MemoryUsage before = memoryUsage();
  FillNode fill;
  fill_node::init(fill, &canvas.rasterizer);
  fill_node::setKind(fill, FillKind::kSolid);
  void* solidData = fill.kindData;
  ASSERT_NE(solidData, nullptr);
  fill_node::setKind(fill, FillKind::kSolid);
  EXPECT_EQ(fill.kindData, solidData) << "an unchanged kind keeps its data";
  // The bounds are created on first request, and the second call below must return the same
  // object.
  EdgeBounds* bounds = fill_node::edgeBounds(fill);
  ASSERT_NE(bounds, nullptr);
  EXPECT_TRUE(bounds->first.isEmpty() && bounds->second.isEmpty());
  EXPECT_EQ(fill_node::edgeBounds(fill), bounds);
  fill_node::setKind(fill, FillKind::kGradient);
  EXPECT_NE(fill.kindData, nullptr);
  EXPECT_EQ(fill.edgeBounds, nullptr) << "a new kind drops the old bounds";
  EXPECT_EQ(static_cast<const uint8_t*>(fill.kindData)[0], 0);
  // A mask has no kind data, so this change must free the gradient's and leave null behind.
  fill_node::setKind(fill, FillKind::kMask);
  EXPECT_EQ(fill.kindData, nullptr);
  // A further kind and new bounds give dispose something to free besides the layer stack.
  fill_node::setKind(fill, FillKind::kGlyphCoverage);
  (void)fill_node::edgeBounds(fill);
  RenderLayerStack layers;
  layers.count = 1;
  layers.kinds[0] = static_cast<uint8_t>(BlendMode::kMultiply);
  ColourTransform half;
  half.alpha.multiplier = 128;
  // The flags are brought up to date after the multiplier is changed and before the transform goes
  // into the layer entry.
  half.updateFlags();
  layer_stack::setEntry(layers, 0, &half);
  ASSERT_TRUE(fill_node::assignLayerStack(fill, layers));
  // The local stack lets go of its entries while the fill still holds its own stack, so what
  // remains has to be freed by dispose.
  layer_stack::releaseEntries(layers);
  fill_node::dispose(fill);
  EXPECT_EQ(fill.layerStack, nullptr);
  MemoryUsage after = memoryUsage();
  // Blocks and bytes are both compared, so a leftover block cannot hide behind an unchanged total
  // of the other.
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
}

TEST(FillNode, PreparationRunsOnceUntilReleased) {
  Canvas canvas(PixelFormat::kArgb32, 4, 1);
  SolidFill solid(canvas.rasterizer, Pixel64{1, 2, 3, 255}, 0);
  // Changing the colour alone does not reach the pattern: preparing again still yields 0xFF030201,
  // built from blue 1, green 2 and red 3. Code that recolours a prepared fill has to release its
  // kind data first.
  solid.fill.colour = Pixel64{4, 5, 6, 255};
  fill_node::prepareSpans(solid.fill);
  EXPECT_EQ(solidPackedValue(solid.fill), 0xFF030201u) << "a prepared fill keeps its pattern";
  // Dropping the kind data is what lets the next preparation run, and that one picks up the new
  // colour, 0xFF060504.
  fill_node::releaseKindData(solid.fill);
  fill_node::prepareSpans(solid.fill);
  EXPECT_EQ(solidPackedValue(solid.fill), 0xFF060504u);
}

TEST(FillNode, PixelEvaluationIsCachedUnderRowAndColumn) {
  Canvas canvas(PixelFormat::kArgb32, 4, 1);
  SolidFill solid(canvas.rasterizer, Pixel64{1, 2, 3, 255}, 1);
  // Preparation leaves a key no pixel has, row 0 column 0 included.
  EXPECT_NE(solid.fill.cacheKey, 0u);
  // The key must differ from the one expected below, or the later comparison would hold even if
  // evaluatePixel never stored it.
  EXPECT_NE(solid.fill.cacheKey, 0x00070005u);
  // The first argument goes into the upper 16 bits of the key and the second into the lower: 7 <<
  // 16 | 5 = 0x00070005.
  fill_node::evaluatePixel(solid.fill, 7, 5);
  EXPECT_EQ(solid.fill.cacheKey, 0x00070005u);
  // Evaluating a pixel of a solid fill leaves its colour as it was.
  EXPECT_EQ(solid.fill.colour, (Pixel64{1, 2, 3, 255}));
}

}  // namespace
