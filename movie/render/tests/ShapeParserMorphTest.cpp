// Tests of morph shape decoding: points, colours, widths and gradients at the ratio, end streams that do not match, and truncated data.
#include "movie/render/ShapeParser.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "movie/render/tests/ShapeParserTestSupport.h"

namespace {

using shape_test::kBackground;
using shape_test::kBlue;
using shape_test::kRed;
using shape_test::kRedPixel;
using shape_test::ParseOptions;
using shape_test::Parsed;
using shape_test::scale;
using shape_test::ShapeCanvas;

// Shift 16 picks red and shift 0 blue. The int result suits the signed comparisons of the tests
// below.
int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// The range is half open: y1 itself is not looked at. A partly covered row counts as painted,
// which is why callers allow a difference of one row.
int32_t paintedRows(const ShapeCanvas& canvas, int32_t x, int32_t y0, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = y0; y < y1; ++y) n += canvas.pixel(x, y) != kBackground ? 1 : 0;
  return n;
}

// A filled quadrilateral moving from start to end corners (xmin, xmax,
// ymin, ymax).
MorphShapeBuilder movingBox(const IntRect& start, const IntRect& end, int32_t endMoveX = INT32_MIN) {
  MorphShapeBuilder morph;
  // The style holds both colours, but the fill is selected in the start stream alone; the end
  // stream supplies nothing but geometry.
  morph.start().setFill1(morph.addSolidFill(kRed, kRed));
  morph.start().rectangle(start);
  // INT32_MIN means that no separate end move is wanted, and the end is then a plain rectangle
  // matching the start edge for edge.
  if (endMoveX != INT32_MIN) {
    // The end pen starts elsewhere and moves to the box before its edges.
    morph.end().moveTo(endMoveX, end.ymin);
    morph.end().lineTo(end.xmax, end.ymin);
    // This move sits between two edges and has no partner in the start stream. The end then has
    // two edges in all, fewer than the start rectangle.
    morph.end().moveTo(end.xmin, end.ymax);
    morph.end().lineTo(end.xmin, end.ymin);
    return morph;
  }
  morph.end().rectangle(end);
  return morph;
}

TEST(ShapeParserMorphs, EveryPointLiesAtTheRatioRounded) {
  struct Case {
    uint16_t ratio;
    IntRect bounds;
  };
  // Points move by 25, -25, 51 and 7 twips; halfway rounds halves away from 0.
  // The horizontal third side makes no edge.
  const IntRect start{0, 20, 0, 10};
  // These are corner coordinates, not an ordered rectangle: xmin 25 is above xmax -5, and ymin 51
  // above ymax 17, so the figure turns over on its way and steps of both signs get rounded.
  const IntRect end{25, -5, 51, 17};
  const Case cases[] = {
      {0, {0, 20, 0, 10}},
      {32768, {7, 13, 14, 26}},
      {65535, {-5, 25, 17, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    MorphShapeBuilder morph;
    morph.start().setFill1(morph.addSolidFill(kRed, kRed));
    morph.start().moveTo(start.xmin, start.ymin);
    morph.start().lineTo(start.xmax, start.ymax);
    // The slanted first side already touches all four limits, so the bounds follow from its two
    // end points.
    morph.start().lineTo(start.xmin, start.ymax);
    morph.end().moveTo(end.xmin, end.ymin);
    morph.end().lineTo(end.xmax, end.ymax);
    morph.end().lineTo(end.xmin, end.ymax);
    ShapeCanvas canvas;
    ParseOptions options;
    options.ratio = c.ratio;
    const Parsed& parsed = canvas.parseMorph(morph, 46, options);
    ASSERT_TRUE(parsed.ok);
    // At 32768, x 0 + 12.5 rounds to 13 and 20 - 12.5 to 7, while y 0 + 25.5 gives 26 and 10 + 3.5
    // gives 14. The bounds come out ordered although the corners have changed sides.
    EXPECT_EQ(parsed.bounds, c.bounds);
  }
}

TEST(ShapeParserMorphs, RatiosDrawTheStartTheMiddleAndTheEnd) {
  // The box is 20 twips wide and moves 40 along both axes, so at half ratio it covers 20..40 and
  // its centre is 30.
  const MorphShapeBuilder morph = movingBox({0, 20, 0, 20}, {40, 60, 40, 60});
  struct Case {
    uint16_t ratio;
    int32_t x;  // centre of the box drawn
  };
  for (const Case& c : {Case{0, 10}, Case{32768, 30}, Case{65535, 50}}) {
    SCOPED_TRACE(c.ratio);
    ShapeCanvas canvas;
    ParseOptions options;
    options.ratio = c.ratio;
    canvas.draw(canvas.parseMorph(morph, 46, options));
    // The box stays on the diagonal, so one number serves as both x and y.
    EXPECT_EQ(canvas.pixel(c.x, c.x), kRedPixel);
    // Twelve is two more than the half width of 10, just outside the box.
    EXPECT_EQ(canvas.pixel(c.x + 12, c.x), kBackground);
    // For the first case the probe would be at x -2, off the canvas, so it is left out.
    if (c.x >= 12) EXPECT_EQ(canvas.pixel(c.x - 12, c.x), kBackground);
  }
}

TEST(ShapeParserMorphs, ColoursWidthsAndGradientStopsFollowTheRatio) {
  {
    SCOPED_TRACE("solid colour");
    MorphShapeBuilder morph;
    morph.start().setFill1(morph.addSolidFill(kRed, kBlue));
    morph.start().rectangle({0, 20, 0, 20});
    // The end geometry equals the start's, so any change seen comes from the style.
    morph.end().rectangle({0, 20, 0, 20});
    ShapeCanvas canvas;
    ParseOptions options;
    options.ratio = 32768;
    canvas.draw(canvas.parseMorph(morph, 46, options));
    const uint32_t p = canvas.pixel(10, 10);
    // Halfway, red has fallen from 255 to about 128 and blue has risen to the same; the tolerance
    // absorbs the rounding of the half.
    EXPECT_NEAR(channel(p, 16), 128, 1);
    EXPECT_NEAR(channel(p, 0), 128, 1);
  }
  {
    SCOPED_TRACE("line width 20 to 60");
    MorphShapeBuilder morph;
    morph.start().setLine(morph.addLineStyle(20, 60, kRed, kRed));
    morph.start().moveTo(0, 40);
    morph.start().lineTo(60, 40);
    morph.end().moveTo(0, 40);
    morph.end().lineTo(60, 40);
    // Halfway the width is (20 + 60) / 2 = 40, so the line covers rows 20 to 60. A height of 80
    // leaves background on both sides to be counted as unpainted.
    ShapeCanvas canvas(64, 80);
    ParseOptions options;
    options.ratio = 32768;
    canvas.draw(canvas.parseMorph(morph, 46, options));
    EXPECT_LE(std::abs(paintedRows(canvas, 30, 0, 80) - 40), 1);
  }
  {
    SCOPED_TRACE("gradient stops and matrix");
    const Matrix2D square = Matrix2D::makeFixed(128, 0, 0, 128, 32, 32);
    MorphShapeBuilder morph;
    // Each stop lists its start position and colour, then its end position and colour. Both stops
    // go from red to blue.
    morph.start().setFill1(morph.addGradientFill(0x10, square, square,
                                                 {{0, kRed, 0, kBlue}, {255, kRed, 255, kBlue}}));
    morph.start().rectangle({0, 64, 0, 64});
    morph.end().rectangle({0, 64, 0, 64});
    ShapeCanvas canvas;
    ParseOptions options;
    options.ratio = 65535;
    canvas.draw(canvas.parseMorph(morph, 46, options));
    // At full ratio both stops are blue, so any red left in the middle would mean that a stop had
    // kept its start colour.
    EXPECT_GT(channel(canvas.pixel(32, 32), 0), 250);
    EXPECT_LT(channel(canvas.pixel(32, 32), 16), 5);
  }
}

TEST(ShapeParserMorphs, PixelWidthLinesDivideBySixteen) {
  // Flags 6: the width keeps its size in pixels; morph styles count 16
  // twips a pixel.
  MorphShapeBuilder morph;
  const uint16_t flags = static_cast<uint16_t>(0x06 | strokeFlags(StrokeJoin::kRound, StrokeCap::kNone,
                                                                  StrokeCap::kNone));
  // 160 / 16 = 10 pixels at both ends of the morph. Were the width to follow the matrix, the case
  // scaled by 2 would not give 10 rows.
  morph.start().setLine(morph.addLineStyle(160, 160, kRed, kRed, flags));
  morph.start().moveTo(0, 10);
  morph.start().lineTo(30, 10);
  morph.end().moveTo(0, 10);
  morph.end().lineTo(30, 10);
  struct Case {
    const char* what;
    Matrix2D matrix;
    int32_t rows;
  };
  // A matrix that collapses an axis leaves the line its thinnest.
  const Case cases[] = {{"scaled by 2", scale(2, 2), 10}, {"y collapsed", scale(2, 0, 0, 20), 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeCanvas canvas(64, 64);
    ParseOptions options;
    options.matrix = c.matrix;
    // Tag 84 is needed here, as its line styles carry the flags word.
    canvas.draw(canvas.parseMorph(morph, 84, options));
    EXPECT_LE(std::abs(paintedRows(canvas, 30, 0, 64) - c.rows), 1);
  }
}

TEST(ShapeParserMorphs, EndStreamsThatDoNotMatchEndTheShape) {
  {
    SCOPED_TRACE("one end move between the edges is passed over");
    const MorphShapeBuilder morph = movingBox({0, 20, 0, 20}, {0, 20, 0, 20}, 0);
    // Only two end edges: the start's third edge finds none.
    ShapeCanvas canvas;
    const Parsed& parsed = canvas.parseMorph(morph, 46);
    EXPECT_FALSE(parsed.ok);
    // The first start edge is horizontal; the second one stays built.
    EXPECT_EQ(parsed.edgeCount(), 1);
  }
  {
    SCOPED_TRACE("fewer end edges");
    MorphShapeBuilder morph;
    morph.start().setFill1(morph.addSolidFill(kRed, kRed));
    morph.start().rectangle({0, 20, 0, 20});
    morph.end().moveTo(0, 0);
    // The single end edge is used up by the horizontal first start edge, which builds nothing, so
    // the failure at the second leaves no edges at all.
    morph.end().lineTo(0, 20);
    ShapeCanvas canvas;
    const Parsed& parsed = canvas.parseMorph(morph, 46);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.edgeCount(), 0);
  }
  {
    SCOPED_TRACE("an end stream outside the data");
    ByteVector data = movingBox({0, 20, 0, 20}, {40, 60, 40, 60}).data(46);
    for (uint32_t offset : {uint32_t{0xFFFFFFFF}, static_cast<uint32_t>(data.size() - 4), uint32_t{0x7FFFFFFF}}) {
      // The data opens with the end stream's offset, four bytes with the lowest first, and each
      // pass overwrites all four. The size less 4 points at the very end if counted from behind
      // this field; the other two values would be negative or overflow in signed 32-bit sums.
      for (int i = 0; i < 4; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(offset >> (8 * i));
      ShapeCanvas canvas;
      const Parsed& parsed = canvas.parse(data, 46, {}, ShapeCanvas::Kind::kMorph);
      EXPECT_FALSE(parsed.ok);
      EXPECT_EQ(parsed.edgeCount(), 0);
      // No fill nodes either: the offset has to be rejected before the styles are read.
      EXPECT_EQ(parsed.fillCount(), 0);
    }
  }
}

TEST(ShapeParserMorphs, TruncatedMorphsEndWithoutReadingPastTheData) {
  MorphShapeBuilder morph;
  const Matrix2D square = Matrix2D::makeFixed(128, 0, 0, 128, 32, 32);
  morph.start().setFill1(morph.addGradientFill(0x13, square, square, {{0, kRed, 10, kBlue}}, 0, 100, -100));
  // Flags 0x20 bring a miter limit into the line style, so the cuts below also fall inside that
  // optional field.
  morph.start().setLine(morph.addLineStyle(20, 40, kRed, kBlue, 0x20, 0x300));
  morph.start().rectangle({0, 40, 0, 40});
  morph.end().rectangle({10, 50, 10, 50});
  const ByteVector whole = morph.data(84);
  // The loop stops short of the full size, so what is tested is each proper prefix, from no bytes
  // at all to one byte missing.
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    const ByteVector data(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    ShapeCanvas canvas;
    ParseOptions options;
    options.ratio = 20000;
    const Parsed& parsed = canvas.parse(data, 84, options, ShapeCanvas::Kind::kMorph);
    EXPECT_FALSE(parsed.ok);
    // A failed parse may leave fills and edges behind, and drawing them must still work.
    canvas.draw(parsed);
  }
}

}  // namespace
