// Tests of shape decoding: style indexes and edge rules, record fields, line widths, new style arrays, glyphs, clipping layers and bad data, drawn through a real rasterizer.
#include "movie/render/ShapeParser.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "movie/render/NineGrid.h"
#include "movie/render/tests/ShapeParserTestSupport.h"
#include "render/RasterEdge.h"

namespace {

using shape_test::kBackground;
using shape_test::kBlue;
using shape_test::kBluePixel;
using shape_test::kGreen;
using shape_test::kGreenPixel;
using shape_test::kRed;
using shape_test::kRedPixel;
using shape_test::ParseOptions;
using shape_test::Parsed;
using shape_test::RawShape;
using shape_test::scale;
using shape_test::ShapeCanvas;

// Rows of column x, between y0 and y1, that the drawing changed.
int32_t paintedRows(const ShapeCanvas& canvas, int32_t x, int32_t y0, int32_t y1) {
  int32_t n = 0;
  // Row y1 is excluded. Any difference from the background counts, even a partly covered row, so
  // the width tests accept one row more or less.
  for (int32_t y = y0; y < y1; ++y) n += canvas.pixel(x, y) != kBackground ? 1 : 0;
  return n;
}

TEST(ShapeParser, ThreeFillsUseTwoBitIndexesAndEachSelectsItsColour) {
  ShapeBuilder shape;
  const int red = shape.addSolidFill(kRed);
  const int green = shape.addSolidFill(kGreen);
  const int blue = shape.addSolidFill(kBlue);
  const int fills[] = {red, green, blue};
  for (int i = 0; i < 3; ++i) {
    shape.setFill1(fills[i]);
    // The squares are 16 wide and start 20 apart, leaving gaps of 4 such as 16..20, where pixel 18
    // is probed later.
    shape.rectangle({i * 20, i * 20 + 16, 0, 16});
  }
  // The shape is written out here instead of through parseShape, so that its bytes can be checked
  // before they are parsed.
  RecordWriter out;
  shape.write(&out, AlphaForm::kWithoutAlpha, LineStyleForm::kPlain);
  const ByteVector data = out.bytes();
  // Count, three 4-byte solid styles, the line count, then the bit counts.
  ASSERT_GT(data.size(), 14u);
  // Byte 0 is the fill count and bytes 1 to 12 the three styles, which puts the line count, zero,
  // at byte 13.
  EXPECT_EQ(data[13], 0);
  // The high half is the number of fill bits, the low half that of line bits. Indexes 0 to 3 take
  // two bits, and with no lines there are none for those.
  EXPECT_EQ(data[14], 0x20);

  ShapeCanvas canvas;
  const Parsed& parsed = canvas.parse(data, 2);
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.fillCount(), 3);
  canvas.draw(parsed);
  EXPECT_EQ(canvas.pixel(8, 8), kRedPixel);
  EXPECT_EQ(canvas.pixel(28, 8), kGreenPixel);
  EXPECT_EQ(canvas.pixel(48, 8), kBluePixel);
  EXPECT_EQ(canvas.pixel(18, 8), kBackground);
  EXPECT_EQ(canvas.pixel(8, 20), kBackground);
}

TEST(ShapeParser, SingleFillEdgesTakeThatFillAloneAndTwoFillEdgesBoth) {
  enum class Side { kFill0, kFill1 };
  for (Side side : {Side::kFill0, Side::kFill1}) {
    SCOPED_TRACE(side == Side::kFill0 ? "fill 0" : "fill 1");
    ShapeBuilder shape;
    const int red = shape.addSolidFill(kRed);
    if (side == Side::kFill0)
      shape.setFill0(red);
    else
      shape.setFill1(red);
    shape.rectangle({10, 30, 10, 30});
    ShapeCanvas canvas;
    const Parsed& parsed = canvas.parseShape(shape, 2);
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.edgeCount(), 2);  // the horizontal sides make no edges
    for (RasterEdge* e = parsed.edges; e != nullptr; e = e->next) {
      // Whichever side the shape data named, a lone fill ends up in fill0 and fill1 stays null.
      EXPECT_EQ(e->fill0, parsed.fills);
      EXPECT_EQ(e->fill1, nullptr);
      EXPECT_EQ(e->rule, static_cast<uint8_t>(EdgeRule::kEvenOdd));
    }
    canvas.draw(parsed);
    EXPECT_EQ(canvas.pixel(20, 20), kRedPixel);
    EXPECT_EQ(canvas.pixel(5, 20), kBackground);
    EXPECT_EQ(canvas.pixel(35, 20), kBackground);
  }

  // Two squares sharing a side: the shared side carries both fills.
  ShapeBuilder shape;
  const int red = shape.addSolidFill(kRed);
  const int blue = shape.addSolidFill(kBlue);
  shape.setFill1(red);
  shape.moveTo(30, 10);
  shape.lineTo(10, 10);
  shape.lineTo(10, 30);
  shape.lineTo(30, 30);
  // Red is still selected as fill 1 here, so the next line, the side at x 30, carries both
  // colours.
  shape.setFill0(blue);
  shape.lineTo(30, 10);
  // Red is switched off after the shared side; the rest of the outline belongs to the blue square
  // alone.
  shape.setFill1(0);
  shape.lineTo(50, 10);
  shape.lineTo(50, 30);
  shape.lineTo(30, 30);
  ShapeCanvas canvas;
  const Parsed& parsed = canvas.parseShape(shape, 2);
  ASSERT_TRUE(parsed.ok);
  int32_t twoFill = 0;
  for (RasterEdge* e = parsed.edges; e != nullptr; e = e->next)
    twoFill += e->rule == static_cast<uint8_t>(EdgeRule::kTwoFill) ? 1 : 0;
  // Exactly one: the other upright sides have a single fill, and horizontal ones make no edges.
  EXPECT_EQ(twoFill, 1);
  canvas.draw(parsed);
  EXPECT_EQ(canvas.pixel(20, 20), kRedPixel);
  EXPECT_EQ(canvas.pixel(40, 20), kBluePixel);
  EXPECT_EQ(canvas.pixel(55, 20), kBackground);
}

TEST(ShapeParser, AnIndexPastTheStylesSelectsNothingAndMarksTheDataMalformed) {
  // Three fills with three-bit indexes: index 5 names no style.
  RawShape raw;
  // Written by hand because three styles would normally get two-bit indexes, which cannot hold a
  // 5.
  raw.u8(3);
  raw.solid(kRed);
  raw.solid(kGreen);
  raw.solid(kBlue);
  raw.u8(0);
  // Three bits for each fill index and none for lines.
  raw.u8(0x30);
  raw.beginBits();
  // Flag 0x02 announces a fill 0 index, so the index bits must follow the move directly. The
  // move's fields are 7 bits wide; the 40 used further down would not fit in 6 signed bits.
  raw.moveTo(10, 10, 7, 0x02);
  raw.bits(1, 3);  // fill 0 = 1
  raw.line(10, 0, 6);
  raw.line(0, 10, 6);
  raw.line(-10, 0, 6);
  raw.line(0, -10, 6);
  raw.moveTo(40, 10, 7, 0x02);
  raw.bits(5, 3);  // fill 0 = 5
  raw.line(10, 0, 6);
  raw.line(0, 10, 6);
  raw.line(-10, 0, 6);
  raw.line(0, -10, 6);
  raw.end();
  raw.endBits();
  ShapeCanvas canvas;
  const Parsed& parsed = canvas.parse(raw.data(), 2);
  EXPECT_FALSE(parsed.ok);
  // The square before the bad index stays built and draws.
  EXPECT_EQ(parsed.edgeCount(), 2);
  canvas.draw(parsed);
  EXPECT_EQ(canvas.pixel(15, 15), kRedPixel);
  // This pixel is inside the second square, which must leave no trace.
  EXPECT_EQ(canvas.pixel(45, 15), kBackground);
}

TEST(ShapeParser, EdgesOfSizeZeroReadTwoBitDeltasInEveryForm) {
  RawShape raw;
  raw.u8(1);
  raw.solid(kRed);
  raw.u8(0);
  raw.u8(0x10);
  raw.beginBits();
  // Flag 0x04 announces a fill 1 index, where 0x02 stands for fill 0.
  raw.moveTo(0, 0, 2, 0x04);
  raw.bits(1, 1);  // fill 1 = 1
  // Horizontal +1, vertical +1, then the general (-1, -1) back: each field 2 bits.
  raw.bits(0b110000, 6);
  // After the edge bit, the straight bit and a four-bit size of 0, this bit says the line is not
  // general and the next says it is horizontal. A size of 0 still means 0 + 2 = 2 bits for the
  // delta.
  raw.bits(0, 1);
  raw.bits(0, 1);
  raw.bits(1, 2);
  raw.bits(0b110000, 6);
  raw.bits(0, 1);
  // The same record, with this bit now choosing vertical.
  raw.bits(1, 1);
  raw.bits(1, 2);
  raw.bits(0b110000, 6);
  // Set, this bit makes the line general: both deltas follow, with no direction bit between.
  raw.bits(1, 1);
  // As a signed two-bit field, 3 is -1.
  raw.bits(3, 2);
  raw.bits(3, 2);
  raw.end();
  raw.endBits();
  ShapeCanvas canvas;
  ParseOptions options;
  // One twip becomes 40 pixels, so the corners (0, 0), (1, 0) and (1, 1) land on (8, 8), (48, 8)
  // and (48, 48), large enough to probe.
  options.matrix = scale(40, 40, 8, 8);
  const Parsed& parsed = canvas.parse(raw.data(), 2, options);
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(parsed.bounds, (IntRect{8, 48, 8, 48}));
  canvas.draw(parsed);
  EXPECT_EQ(canvas.pixel(40, 16), kRedPixel);  // inside the triangle
  // This point mirrors the previous one across the slanted side, so it lies outside the triangle.
  EXPECT_EQ(canvas.pixel(16, 40), kBackground);
}

TEST(ShapeParser, LineWidthsFollowTheMatrixOrTheScaleFlags) {
  struct Case {
    const char* what;
    int32_t tag;
    uint16_t flags;
    double sx, sy;
    int32_t factor;
    int32_t rows;  // painted rows across the line, in pixels
  };
  // A width of 20 gives 20 * 2 = 40 rows by the x scale or 20 * 3 = 60 by the y scale, so unequal
  // scales reveal which axis was used. With flags 6 the matrix drops out: 20 twips make one pixel
  // and 200 make ten, at either factor.
  const Case cases[] = {
      {"plain style, matrix scales by 2", 2, 0, 2, 2, 1, 40},
      {"flagged style without scale flags", 83, 0, 2, 2, 1, 40},
      {"flags 2 take the transformed x", 83, 0x02, 2, 3, 1, 40},
      {"flags 4 take the transformed y", 83, 0x04, 2, 3, 1, 60},
      {"flags 6 follow the rasterizer's factor 1", 83, 0x06, 2, 3, 1, 1},
      {"flags 6 at factor 4", 83, 0x06, 8, 8, 4, 1},
      {"flags 6 of width 200 at factor 4", 83, 0x06, 8, 8, 4, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeBuilder shape;
    // The width is derived from the expected result: the case of ten rows is the one drawn with
    // 200 twips.
    const uint16_t width = c.rows == 10 ? 200 : 20;
    const uint16_t flags = static_cast<uint16_t>(c.flags | strokeFlags(StrokeJoin::kRound, StrokeCap::kNone,
                                                                       StrokeCap::kNone));
    // Tag 2 styles hold a width and a colour; the other tag also needs the flags and a miter
    // limit, here 0.
    shape.setLine(c.tag == 2 ? shape.addLineStyle(width, kRed) : shape.addLineStyle(width, flags, 0, kRed));
    shape.moveTo(5, 40);
    shape.lineTo(100, 40);
    // At y scale 3 the line lies at row 120 and its 60 rows run from 90 to 150, well inside a
    // height of 240.
    ShapeCanvas canvas(240, 240, c.factor);
    ParseOptions options;
    options.matrix = scale(c.sx, c.sy);
    const Parsed& parsed = canvas.parseShape(shape, c.tag, options);
    ASSERT_TRUE(parsed.ok);
    canvas.draw(parsed);
    // Twip 50 is well within the line, which runs from 5 to 100. Dividing by the factor turns
    // raster columns into canvas pixels: 50 * 8 / 4 = 100.
    const int32_t x = static_cast<int32_t>(50 * c.sx / c.factor);
    const int32_t rows = paintedRows(canvas, x, 0, 240);
    EXPECT_LE(std::abs(rows - c.rows), 1) << rows << " rows";
  }
}

TEST(ShapeParser, StrokesOffLeavesLinesUndrawnAndFillsIntact) {
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(kGreen));
  // A line of width 8 is centred on the outline, so along the top side it covers rows 6 to 14.
  shape.setLine(shape.addLineStyle(8, kRed));
  shape.rectangle({10, 40, 10, 40});
  for (StrokeMode mode : {StrokeMode::kOn, StrokeMode::kOff}) {
    SCOPED_TRACE(mode == StrokeMode::kOn ? "strokes on" : "strokes off");
    ShapeCanvas canvas;
    ParseOptions options;
    options.strokes = mode;
    const Parsed& parsed = canvas.parseShape(shape, 2, options);
    ASSERT_TRUE(parsed.ok);
    canvas.draw(parsed);
    EXPECT_EQ(canvas.pixel(25, 25), kGreenPixel);
    // Row 10 is covered by the stroke and by the fill, so without strokes the green shows.
    EXPECT_EQ(canvas.pixel(25, 10), mode == StrokeMode::kOn ? kRedPixel : kGreenPixel);
    // Row 8 is outside the square and covered by the stroke alone, so without strokes nothing is
    // drawn there.
    EXPECT_EQ(canvas.pixel(25, 8), mode == StrokeMode::kOn ? kRedPixel : kBackground);
  }
}

TEST(ShapeParser, NewStyleArraysDrawAboveTheEarlierOnes) {
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(kRed));
  shape.rectangle({0, 30, 0, 30});
  // From here styles go into new arrays, and the index returned by the next add refers to those,
  // not to the first ones.
  shape.newStyles();
  shape.setFill1(shape.addSolidFill(kBlue));
  shape.rectangle({20, 50, 20, 50});
  ShapeCanvas canvas;
  const Parsed& parsed = canvas.parseShape(shape, 22);
  ASSERT_TRUE(parsed.ok);
  ASSERT_EQ(parsed.fillCount(), 2);
  // Newest first: the second array's fill lies above the first's.
  EXPECT_GT(parsed.fills->depthKey & 0xFFFF, parsed.fills->next->depthKey & 0xFFFF);
  canvas.draw(parsed);
  EXPECT_EQ(canvas.pixel(10, 10), kRedPixel);
  // Both squares cover 20..30, so this pixel shows which of them is on top.
  EXPECT_EQ(canvas.pixel(25, 25), kBluePixel);
  EXPECT_EQ(canvas.pixel(45, 45), kBluePixel);
}

TEST(ShapeParser, EscapedCountsReachTablesBeyondTheInlineOnes) {
  ShapeBuilder shape;
  // The last style alone is blue. An index cut to one byte would be 300 - 256 = 44 and draw green,
  // as would one that is off by one.
  for (int i = 1; i <= 300; ++i) shape.addSolidFill(i == 300 ? kBlue : kGreen);
  for (int j = 1; j <= 130; ++j) shape.addLineStyle(6, j == 130 ? kRed : kGreen);
  shape.setFill1(300);
  shape.setLine(130);
  shape.rectangle({10, 40, 10, 40});
  ShapeCanvas canvas;
  const Parsed& parsed = canvas.parseShape(shape, 22);
  ASSERT_TRUE(parsed.ok);
  // Line styles have fill nodes of their own: 300 + 130 = 430.
  EXPECT_EQ(parsed.fillCount(), 430);
  canvas.draw(parsed);
  EXPECT_EQ(canvas.pixel(25, 25), kBluePixel);
  // The stroke is 6 wide around y 10, so this pixel tests the line index just as the one above
  // tests the fill index.
  EXPECT_EQ(canvas.pixel(25, 10), kRedPixel);
}

TEST(ShapeParser, CountsPastTheDataEndTheShapeWithTheStylesRead) {
  struct Case {
    const char* what;
    ByteVector data;
    int32_t fills;  // fill nodes made before the data ran out
  };
  // Builds style data from leading bytes, a number of complete solid styles, and trailing bytes.
  auto styles = [](std::initializer_list<uint32_t> head, int solids, std::initializer_list<uint32_t> tail) {
    RawShape raw;
    for (uint32_t b : head) raw.u8(b);
    for (int i = 0; i < solids; ++i) raw.solid(kRed);
    for (uint32_t b : tail) raw.u8(b);
    return raw.data();
  };
  // A node is made before its style's bytes are read, so the style that runs out counts too: two
  // complete fills give 3. In the third case the trailing 0, meant as a line count, is taken for
  // the type of a fourth fill, giving 4. In the fourth, one fill, one whole line and one line
  // begun give 3.
  const Case cases[] = {
      {"200 fills, two present", styles({200}, 2, {}), 3},
      {"an escaped count of 65535", styles({255, 0xFF, 0xFF}, 1, {}), 2},
      // An escaped count below 255 is read as 255 styles.
      {"an escaped count of 3 reads 255", styles({255, 3, 0}, 3, {0, 0x20}), 4},
      {"40 lines, one present", styles({1}, 1, {40, 20, 0, 0xFF, 0, 0}), 3},
      {"a bad fill type", styles({2, 0x07}, 0, {}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShapeCanvas canvas;
    const Parsed& parsed = canvas.parse(c.data, 2);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.fillCount(), c.fills);
    // The data fails within the style arrays, so no edge record is ever reached.
    EXPECT_EQ(parsed.edgeCount(), 0);
  }
}

TEST(ShapeParser, TruncatedShapesEndWithoutReadingPastTheData) {
  ShapeBuilder shape;
  const Matrix2D gradient = Matrix2D::makeFixed(1 << 8, 0, 0, 1 << 8, 32, 32);
  // The shape mixes a gradient, a line style with a miter limit, straight edges and a curve, so
  // that the cuts fall inside many kinds of field.
  shape.setFill1(shape.addGradientFill(0x10, gradient, {{0, kRed}, {255, kBlue}}));
  shape.setLine(shape.addLineStyle(40, 0x20, 0x200, kGreen));
  shape.rectangle({4, 60, 4, 60});
  shape.curveTo(30, 0, 4, 4);
  RecordWriter out;
  shape.write(&out, AlphaForm::kWithAlpha, LineStyleForm::kFlagsWord);
  const ByteVector whole = out.bytes();
  ShapeCanvas full;
  // The edge count of the complete shape is the upper limit for the prefixes: less data must never
  // produce more edges.
  const int32_t fullEdges = full.parse(whole, 83).edgeCount();
  for (size_t length = 0; length < whole.size(); ++length) {
    SCOPED_TRACE(length);
    // A copy of exactly `length` bytes, so that the sanitizers see any read past it.
    const ByteVector data(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(length));
    ShapeCanvas canvas;
    const Parsed& parsed = canvas.parse(data, 83);
    // Even one missing byte has to be reported.
    EXPECT_FALSE(parsed.ok);
    EXPECT_LE(parsed.edgeCount(), fullEdges);
    // The edges built before the cut must still form something that can be drawn.
    canvas.draw(parsed);
  }
}

TEST(ShapeParser, GlyphsFillEveryIndexWithTheGlyphFillAndGlyphModeWinds) {
  // Two overlapping squares drawn the same way round: the overlap is inside
  // by winding, and outside by the even-odd rule.
  MorphPath glyph;
  // The index is chosen without adding a style, because glyph data has no style arrays; the fill
  // comes from the caller.
  glyph.setFill1(1);
  glyph.rectangle({8, 40, 8, 40});
  glyph.rectangle({24, 56, 24, 56});
  RecordWriter out;
  // One bit for fill indexes and none for lines, which is enough for indexes 0 and 1.
  glyph.write(&out, 1, 0);
  for (bool glyphMode : {true, false}) {
    SCOPED_TRACE(glyphMode ? "glyph mode" : "even-odd");
    ShapeCanvas canvas;
    raster_test::SolidFill glyphFill(canvas.rasterizer(), raster_test::opaque(0, 0, 255));
    ParseOptions options;
    options.glyphMode = glyphMode;
    Parsed& parsed = canvas.parse(out.bytes(), 2, options, ShapeCanvas::Kind::kGlyph, &glyphFill.node);
    ASSERT_TRUE(parsed.ok);
    // The glyph fill stays with the caller and is not listed among the shape's own fills, so the
    // draw call below has to be given it separately.
    EXPECT_EQ(parsed.fills, nullptr);
    const EdgeRule rule = glyphMode ? EdgeRule::kWinding : EdgeRule::kEvenOdd;
    for (RasterEdge* e = parsed.edges; e != nullptr; e = e->next) {
      EXPECT_EQ(e->fill0, &glyphFill.node);
      EXPECT_EQ(e->rule, static_cast<uint8_t>(rule));
    }
    canvas.draw(parsed, &glyphFill.node);
    EXPECT_EQ(canvas.pixel(16, 16), kBluePixel);
    // The squares overlap in 24..40. Two outlines run the same way round there, so the winding
    // count is 2 and inside, whereas even-odd sees two crossings and is outside.
    EXPECT_EQ(canvas.pixel(32, 32), glyphMode ? kBluePixel : kBackground);
    EXPECT_EQ(canvas.pixel(48, 48), kBluePixel);
    // Right of the first square and above the second, so outside under both rules.
    EXPECT_EQ(canvas.pixel(48, 16), kBackground);
  }
}

TEST(ShapeParser, AClippingLayerPointsEveryFillAtItsMaskAndStrokesNothing) {
  ShapeBuilder shape;
  // Both fill slots are set on the same sides, so a layer that replaced just one of them would
  // leave a colour behind.
  shape.setFill0(shape.addSolidFill(kRed));
  shape.setFill1(shape.addSolidFill(kBlue));
  shape.setLine(shape.addLineStyle(40, kGreen));
  shape.rectangle({10, 40, 10, 40});
  shape.newStyles();
  shape.setFill1(shape.addSolidFill(kGreen));
  shape.rectangle({20, 50, 20, 50});
  ShapeCanvas canvas;
  // The mask node is made by the test and merely lent to the parser through the options.
  FillNode* mask = newFillNode(&canvas.rasterizer());
  ASSERT_NE(mask, nullptr);
  fill_node::setKind(*mask, FillKind::kMask);
  ParseOptions options;
  options.maskFill = mask;
  const Parsed& parsed = canvas.parseShape(shape, 22, options);
  ASSERT_TRUE(parsed.ok);
  // Two upright sides for each of the two squares. The line style would have added more edges had
  // it been stroked.
  ASSERT_EQ(parsed.edgeCount(), 4);
  for (RasterEdge* e = parsed.edges; e != nullptr; e = e->next) {
    EXPECT_EQ(e->fill0, mask);
    // Edges of the first square name two fills and those of the second one, so fill1 may be the
    // mask or null, but no other node.
    EXPECT_TRUE(e->fill1 == nullptr || e->fill1 == mask);
  }
  // The test frees the node it made, after the last comparison against it.
  freeFillList(mask);
}

TEST(ShapeParser, AGridPlacesPointsByRegionAndKeepsStrokesUnstretched) {
  // Outer matrix 2; the bottom-right region moves its points by (10, 10).
  NineGrid grid;
  grid.init(false, scale(2, 2));
  // Points with both coordinates above 20 fall in the bottom-right region, number 8. Every point
  // of this shape does.
  grid.gridRect = {10, 20, 10, 20};
  grid.regions[8] = scale(1, 1, 10, 10);
  ShapeBuilder shape;
  shape.setFill1(shape.addSolidFill(kRed));
  // Under the grid a coordinate of 22 becomes (22 + 10) * 2 = 64 and 30 becomes (30 + 10) * 2 =
  // 80.
  shape.rectangle({22, 30, 22, 30});
  // The fill is switched off so that the line below is a stroke and nothing else.
  shape.setFill1(0);
  shape.setLine(shape.addLineStyle(4, kBlue));
  shape.moveTo(22, 40);
  shape.lineTo(40, 40);
  ShapeCanvas canvas(120, 120);
  ShapeTarget target = canvas.target({});
  RecordWriter out;
  shape.write(&out, AlphaForm::kWithoutAlpha, LineStyleForm::kPlain);
  // The parser below is given a pointer into these bytes, so they have to stay alive until the
  // edges are built.
  const ByteVector data = out.bytes();
  // The base matrix would put the square at 66..90; the grid puts it at 64..80.
  ShapeParser parser(nullptr, data.data(), static_cast<int32_t>(data.size()), 8, scale(3, 3), target);
  parser.setStyleVariant(2);
  // The grid has to be set before buildEdges, which is where the points are placed.
  parser.grid = &grid;
  Parsed parsed;
  parsed.ok = parser.buildEdges(&parsed.edges, true, StrokeMode::kOn);
  // Taking the fills hands them to the test, which therefore frees them at the end.
  parsed.fills = parser.takeFills();
  ASSERT_TRUE(parsed.ok);
  canvas.draw(parsed);
  EXPECT_EQ(canvas.pixel(72, 72), kRedPixel);
  EXPECT_EQ(canvas.pixel(62, 72), kBackground);
  // Column 84 is inside the square the base matrix would draw, 66..90, but outside the grid's, so
  // it tells the two apart.
  EXPECT_EQ(canvas.pixel(84, 72), kBackground);
  // The line at y 50 -> 100, 4 twips under the outer matrix alone: 8 rows.
  EXPECT_LE(std::abs(paintedRows(canvas, 90, 80, 120) - 8), 1);
  // The edges point at the fill nodes, so they go back to the pool before the fills are freed.
  edge_builder::returnEdges(canvas.pool(), nullptr, parsed.edges);
  freeFillList(parsed.fills);
}

}  // namespace
