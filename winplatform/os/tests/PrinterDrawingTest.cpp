// Tests of drawing on a printer's page, read back from a cairo image
// surface behind the same context code: device pixels placed on the paper
// (300 dots per inch, quarter-inch margin), filled rectangles and paths by
// both fill rules, round strokes, rectangle and path clips with saved
// states, stretched pixel buffers, and the calls refused outside a page
// or a path.
#include "winplatform/os/PrinterDrawing.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "winplatform/os/PrinterDc.h"
#include "winplatform/os/Window.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

std::string box(const WinRect& rect) {
  return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right) + " " +
         std::to_string(rect.bottom);
}

class PrinterDrawingTest : public testing::Test {
 protected:
  void SetUp() override {
    // A4 in points, one image pixel a point, all white.
    m_surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 596, 842);
    cairo_t* white = cairo_create(m_surface);
    cairo_set_source_rgb(white, 1, 1, 1);
    cairo_paint(white);
    cairo_destroy(white);
    m_dc = createPrinterDcOnSurface(m_surface, PaperSize::kA4);
    ASSERT_NE(m_dc, nullptr);
    ASSERT_GT(startDocument(m_dc, "drawing"), 0);
    ASSERT_GT(startPage(m_dc), 0);
  }
  void TearDown() override {
    EXPECT_TRUE(deleteDc(m_dc));
    cairo_surface_destroy(m_surface);
  }

  // The colour on the paper at a device pixel: 0.24 points a pixel, from
  // the printable area's corner 18 points in.
  uint32_t at(double x, double y) {
    cairo_surface_flush(m_surface);
    const int column = static_cast<int>(std::floor(18 + x * 0.24));
    const int row = static_cast<int>(std::floor(18 + y * 0.24));
    const uint8_t* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    return reinterpret_cast<const uint32_t*>(data + row * stride)[column] & 0xFFFFFF;
  }

  void square(WinPoint corner, int32_t side) {
    ASSERT_TRUE(moveTo(m_dc, corner));
    ASSERT_TRUE(lineTo(m_dc, {corner.x + side, corner.y}));
    ASSERT_TRUE(lineTo(m_dc, {corner.x + side, corner.y + side}));
    ASSERT_TRUE(lineTo(m_dc, {corner.x, corner.y + side}));
  }

  cairo_surface_t* m_surface = nullptr;
  WindowDc* m_dc = nullptr;
};

TEST_F(PrinterDrawingTest, AFilledRectangleLandsInsideTheMargin) {
  dcFillRect(m_dc, {0, 0, 300, 300}, kRed);
  EXPECT_EQ(at(150, 150), kRed);
  EXPECT_EQ(at(5, 5), kRed);
  EXPECT_EQ(at(-20, 150), kWhite);  // the margin
  EXPECT_EQ(at(320, 150), kWhite);
  EXPECT_EQ(at(150, 320), kWhite);
  // The printable area clips: nothing reaches the margin.
  dcFillRect(m_dc, {-300, 1000, 100, 1100}, kBlue);
  EXPECT_EQ(at(50, 1050), kBlue);
  EXPECT_EQ(at(-40, 1050), kWhite);
}

TEST_F(PrinterDrawingTest, OverlappingFiguresFillByTheFillRule) {
  struct Case {
    PrinterFillRule rule;
    uint32_t overlap;
  };
  const Case cases[] = {{PrinterFillRule::kAlternate, kWhite}, {PrinterFillRule::kWinding, kRed}};
  int32_t top = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(setFillRule(m_dc, c.rule));
    ASSERT_TRUE(beginPath(m_dc));
    square({0, top}, 400);
    square({200, top + 200}, 400);
    ASSERT_TRUE(endPath(m_dc));
    ASSERT_TRUE(fillPath(m_dc, kRed));
    EXPECT_EQ(at(100, top + 100), kRed) << static_cast<int>(c.rule);
    EXPECT_EQ(at(500, top + 500), kRed) << static_cast<int>(c.rule);
    EXPECT_EQ(at(300, top + 300), c.overlap) << static_cast<int>(c.rule);
    EXPECT_EQ(at(500, top + 100), kWhite) << static_cast<int>(c.rule);
    top += 1000;
  }
  // The path was used up: filling again has none.
  EXPECT_FALSE(fillPath(m_dc, kBlue));
}

TEST_F(PrinterDrawingTest, AStrokeHasItsWidthAndRoundEnds) {
  ASSERT_TRUE(beginPath(m_dc));
  ASSERT_TRUE(moveTo(m_dc, {200, 600}));
  ASSERT_TRUE(lineTo(m_dc, {1000, 600}));
  ASSERT_TRUE(endPath(m_dc));
  ASSERT_TRUE(strokePath(m_dc, 100, kBlue));
  EXPECT_EQ(at(600, 600), kBlue);
  EXPECT_EQ(at(600, 640), kBlue);
  EXPECT_EQ(at(600, 680), kWhite);
  // A round cap reaches half the width past each end on the line, and not
  // into the corners a square cap would fill.
  EXPECT_EQ(at(1035, 600), kBlue);
  EXPECT_EQ(at(165, 600), kBlue);
  EXPECT_EQ(at(1045, 645), kWhite);
  EXPECT_EQ(at(1080, 600), kWhite);
}

TEST_F(PrinterDrawingTest, ACurveFillsTheShapeItBounds) {
  ASSERT_TRUE(beginPath(m_dc));
  ASSERT_TRUE(moveTo(m_dc, {0, 400}));
  ASSERT_TRUE(cubicTo(m_dc, {0, 0}, {800, 0}, {800, 400}));
  ASSERT_TRUE(endPath(m_dc));
  ASSERT_TRUE(fillPath(m_dc, kRed));
  EXPECT_EQ(at(400, 250), kRed);   // under the curve's top (y 100)
  EXPECT_EQ(at(400, 60), kWhite);  // above it
  EXPECT_EQ(at(400, 450), kWhite);
}

TEST_F(PrinterDrawingTest, ClipsIntersectAndASavedStateBringsTheOldClipBack) {
  const WinRect page = dcClipBox(m_dc);
  EXPECT_EQ(box(page), "0 0 2330 3358");
  const int32_t level = saveDc(m_dc);
  EXPECT_EQ(level, 1);
  ASSERT_TRUE(intersectClipRect(m_dc, {0, 0, 400, 2000}));
  ASSERT_TRUE(intersectClipRect(m_dc, {200, 0, 1000, 1000}));
  EXPECT_EQ(box(dcClipBox(m_dc)), "200 0 400 1000");
  EXPECT_EQ(saveDc(m_dc), 2);
  // A triangle clip: its box holds the triangle's box cut to the clip's.
  ASSERT_TRUE(beginPath(m_dc));
  ASSERT_TRUE(moveTo(m_dc, {0, 0}));
  ASSERT_TRUE(lineTo(m_dc, {1000, 0}));
  ASSERT_TRUE(lineTo(m_dc, {0, 1000}));
  ASSERT_TRUE(endPath(m_dc));
  ASSERT_TRUE(selectClipPath(m_dc));
  EXPECT_EQ(box(dcClipBox(m_dc)), "200 0 400 1000");
  dcFillRect(m_dc, page, kRed);
  EXPECT_EQ(at(250, 100), kRed);
  EXPECT_EQ(at(350, 750), kWhite);  // past the triangle's edge
  EXPECT_EQ(at(150, 100), kWhite);  // outside the rectangles
  ASSERT_TRUE(restoreDc(m_dc, -1));
  dcFillRect(m_dc, page, kBlue);
  EXPECT_EQ(at(350, 750), kBlue);
  EXPECT_EQ(at(150, 100), kWhite);
  ASSERT_TRUE(restoreDc(m_dc, level));
  EXPECT_EQ(box(dcClipBox(m_dc)), box(page));
  EXPECT_FALSE(restoreDc(m_dc, -1));  // nothing left saved
  dcFillRect(m_dc, {100, 2500, 200, 2600}, kBlue);
  EXPECT_EQ(at(150, 2550), kBlue);
}

TEST_F(PrinterDrawingTest, RestoringAnEarlierLevelDropsTheLaterStates) {
  EXPECT_EQ(saveDc(m_dc), 1);
  ASSERT_TRUE(setFillRule(m_dc, PrinterFillRule::kWinding));
  EXPECT_EQ(saveDc(m_dc), 2);
  ASSERT_TRUE(intersectClipRect(m_dc, {0, 0, 10, 10}));
  EXPECT_EQ(saveDc(m_dc), 3);
  EXPECT_FALSE(restoreDc(m_dc, 4));
  EXPECT_FALSE(restoreDc(m_dc, 0));
  EXPECT_FALSE(restoreDc(m_dc, -4));
  ASSERT_TRUE(restoreDc(m_dc, 2));
  EXPECT_EQ(box(dcClipBox(m_dc)), "0 0 2330 3358");
  // The winding rule set before level 2 was saved holds.
  ASSERT_TRUE(beginPath(m_dc));
  square({0, 0}, 400);
  square({200, 200}, 400);
  ASSERT_TRUE(endPath(m_dc));
  ASSERT_TRUE(fillPath(m_dc, kRed));
  EXPECT_EQ(at(300, 300), kRed);
  EXPECT_EQ(saveDc(m_dc), 2);  // level 2 is free again
}

TEST_F(PrinterDrawingTest, AStretchedBufferCoversItsRectangleInEitherLayout) {
  // Two by two: red, blue over blue, red.
  const uint32_t words[] = {kRed, kBlue, kBlue, kRed};
  const uint8_t bytes[] = {0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0, 255, 255, 0, 0};
  struct Case {
    const char* what;
    PrinterImage image;
    int32_t top;
  };
  // The same picture with its rows stored bottom first.
  const uint32_t bottomUp[] = {kBlue, kRed, kRed, kBlue};
  const uint8_t* wordBytes = reinterpret_cast<const uint8_t*>(words);
  const uint8_t* bottomUpBytes = reinterpret_cast<const uint8_t*>(bottomUp);
  const Case cases[] = {
      {"32 bits", {wordBytes, 2, 2, 8, 32}, 0},
      {"24 bits, padded rows", {bytes, 2, 2, 9, 24}, 1000},
      {"32 bits bottom up", {bottomUpBytes + 8, 2, 2, -8, 32}, 2000},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(stretchImage(m_dc, {100, c.top, 900, c.top + 800}, c.image)) << c.what;
    EXPECT_EQ(at(300, c.top + 200), kRed) << c.what;
    EXPECT_EQ(at(700, c.top + 200), kBlue) << c.what;
    EXPECT_EQ(at(300, c.top + 600), kBlue) << c.what;
    EXPECT_EQ(at(700, c.top + 600), kRed) << c.what;
    EXPECT_EQ(at(850, c.top + 750), kRed) << c.what;  // the edge, not faded
    EXPECT_EQ(at(950, c.top + 200), kWhite) << c.what;
  }
  const PrinterImage bad[] = {
      {nullptr, 2, 2, 8, 32}, {wordBytes, 0, 2, 8, 32}, {wordBytes, 2, 2, 8, 16}, {wordBytes, 2, 2, 4, 32},
      {wordBytes, 40000, 1, 160000, 32},
  };
  for (const PrinterImage& image : bad) EXPECT_FALSE(stretchImage(m_dc, {0, 0, 10, 10}, image));
}

TEST_F(PrinterDrawingTest, PathCallsNeedTheirBracketAndEveryCallAPage) {
  // Figures outside beginPath/endPath, users of a path still open.
  EXPECT_FALSE(moveTo(m_dc, {0, 0}));
  EXPECT_FALSE(lineTo(m_dc, {10, 10}));
  EXPECT_FALSE(endPath(m_dc));
  ASSERT_TRUE(beginPath(m_dc));
  square({0, 0}, 100);
  EXPECT_FALSE(fillPath(m_dc, kRed));
  EXPECT_FALSE(strokePath(m_dc, 2, kRed));
  EXPECT_FALSE(selectClipPath(m_dc));
  // A rectangle filled while a path is made leaves the path as it was.
  dcFillRect(m_dc, {1000, 1000, 1100, 1100}, kBlue);
  ASSERT_TRUE(endPath(m_dc));
  EXPECT_FALSE(lineTo(m_dc, {0, 0}));
  ASSERT_TRUE(fillPath(m_dc, kRed));
  EXPECT_EQ(at(50, 50), kRed);
  EXPECT_EQ(at(1050, 1050), kBlue);
  EXPECT_FALSE(setFillRule(m_dc, static_cast<PrinterFillRule>(3)));

  ASSERT_GT(endPage(m_dc), 0);
  EXPECT_EQ(saveDc(m_dc), 0);
  EXPECT_FALSE(beginPath(m_dc));
  EXPECT_FALSE(intersectClipRect(m_dc, {0, 0, 1, 1}));
  const uint32_t pixel = kRed;
  EXPECT_FALSE(stretchImage(m_dc, {0, 0, 10, 10}, {reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 4, 32}));
  EXPECT_FALSE(setFillRule(m_dc, PrinterFillRule::kWinding));
  EXPECT_EQ(saveDc(nullptr), 0);
  ASSERT_GT(startPage(m_dc), 0);  // TearDown's delete ends the document
}

}  // namespace
