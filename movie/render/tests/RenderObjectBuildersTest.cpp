// The shared builders of render objects: mask fills, rectangle edges and
// single sides drawn by a real rasterizer, and the fill-space matrix of
// both arithmetic paths checked against the forward mapping.
#include "movie/render/RenderObjectBuilders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "movie/render/FillNodeStore.h"
#include "render/EdgeBuilder.h"
#include "render/Stroker.h"
#include "render/tests/RasterizerTestSupport.h"
#include "runtime/memory/SmallBlockAllocator.h"

namespace {

using raster_test::RasterFixture;

// Edges built into a private pool; every one goes back with the fixture.
struct Edges {
  SizeClass pool{sizeof(RasterEdge)};
  RasterEdge* head = nullptr;
  ~Edges() { edge_builder::returnEdges(pool, nullptr, head); }
  std::vector<RasterEdge> list() const {
    std::vector<RasterEdge> out;
    for (const RasterEdge* e = head; e != nullptr; e = e->next) out.push_back(*e);
    return out;
  }
};

// Pixels of the fixture's buffer that differ from the background.
int32_t paintedPixels(const RasterFixture& f, int32_t width, int32_t height) {
  int32_t count = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) count += f.pixel(x, y) != RasterFixture::kBackground ? 1 : 0;
  return count;
}

// ---------------------------------------------------------------------------
// Mask fills

TEST(AddMaskFill, LinksATranslucentMaskOfIndexZeroAtTheHead) {
  RasterFixture f;
  FillNode* fills = nullptr;
  FillNode* first = addMaskFill(f.rasterizer, &fills);
  FillNode* second = addMaskFill(f.rasterizer, &fills);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(fills, second);
  EXPECT_EQ(second->next, first);
  for (FillNode* fill : {first, second}) {
    EXPECT_EQ(fill->kind, static_cast<uint8_t>(FillKind::kMask));
    EXPECT_EQ(fill->depthKey & 0xFFFF, 0u);
    EXPECT_EQ(fill->blendMode, 1);
    EXPECT_EQ(fill->rasterizer, &f.rasterizer);
    EXPECT_EQ(fill->prepared, 1);  // the rasterizer has a target
  }
  freeFillList(fills);
}

TEST(AddMaskFill, WaitsForATargetBeforePreparingItsSpans) {
  RendererRecords records;
  Rasterizer bare(records, nullptr);
  FillNode* fills = nullptr;
  ASSERT_NE(addMaskFill(bare, &fills), nullptr);
  EXPECT_EQ(fills->prepared, 0);
  freeFillList(fills);
}

// ---------------------------------------------------------------------------
// Rectangle edges and single sides

TEST(AddRectangleEdges, AnAxisAlignedRectangleGivesItsTwoUprightSides) {
  Edges e;
  FillNode fill;
  Matrix2D identity;
  addRectangleEdges(IntRect::fromCorners(2, 3, 12, 9), identity, &fill, e.pool, &e.head, nullptr);
  const std::vector<RasterEdge> list = e.list();
  ASSERT_EQ(list.size(), 2u);  // top and bottom are horizontal
  for (const RasterEdge& edge : list) {
    EXPECT_EQ(edge.y0, 3);
    EXPECT_EQ(edge.y1, 9);
    EXPECT_EQ(edge.x0, edge.x1);
    EXPECT_EQ(edge.straight, 1);
    EXPECT_EQ(edge.fill0, &fill);
    EXPECT_EQ(edge.fill1, nullptr);
  }
  // The right side runs down, the left side up (swapped, direction -1).
  const RasterEdge& left = list[0].x0 == 2 ? list[0] : list[1];
  const RasterEdge& right = list[0].x0 == 12 ? list[0] : list[1];
  EXPECT_EQ(right.direction, 1);
  EXPECT_EQ(left.direction, -1);
}

TEST(AddRectangleEdges, FillsExactlyTheMappedRectangleWhenDrawn) {
  // The matrix moves and scales the rectangle; a rotation of a quarter
  // turn lands it on whole pixels too.
  struct Case {
    const char* name;
    Matrix2D matrix;
    IntRect expected;  //!< pixels, inclusive on the left/top, exclusive right/bottom
  };
  const Case cases[] = {
      {"translated", Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 5, 7), IntRect::fromCorners(7, 8, 17, 14)},
      {"scaled", Matrix2D::makeFixed(0x20000, 0, 0, 0x10000, 0, 0), IntRect::fromCorners(4, 1, 24, 7)},
      {"quarter turn", Matrix2D::makeFixed(0, 0x10000, -0x10000, 0, 30, 0), IntRect::fromCorners(23, 2, 29, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterFixture f;
    raster_test::SolidFill fill(f.rasterizer, raster_test::opaque(200, 10, 10));
    Edges e;
    addRectangleEdges(IntRect::fromCorners(2, 1, 12, 7), c.matrix, &fill.node, e.pool, &e.head, nullptr);
    (void)f.rasterizer.addShape(e.head, &fill.node, nullptr, nullptr);
    f.rasterizer.flush();
    const int32_t width = c.expected.xmax - c.expected.xmin, height = c.expected.ymax - c.expected.ymin;
    EXPECT_EQ(paintedPixels(f, 64, 64), width * height);
    EXPECT_NE(f.pixel(c.expected.xmin, c.expected.ymin), RasterFixture::kBackground);
    EXPECT_NE(f.pixel(c.expected.xmax - 1, c.expected.ymax - 1), RasterFixture::kBackground);
  }
}

TEST(AddRectangleEdges, WithAStrokerOutlinesTheRectangle) {
  RasterFixture f(64, 64, 1);
  raster_test::SolidFill fill(f.rasterizer, raster_test::opaque(0, 0, 250));
  Edges e;
  Stroker stroker(EdgeTarget{&e.pool, 8, 1}, &e.head, 0, 0);
  Matrix2D identity;
  addRectangleEdges(IntRect::fromCorners(10, 10, 40, 30), identity, &fill.node, e.pool, &e.head, &stroker);
  ASSERT_NE(e.head, nullptr);
  for (const RasterEdge& edge : e.list()) EXPECT_EQ(edge.rule, static_cast<uint8_t>(EdgeRule::kWinding));
  (void)f.rasterizer.addShape(e.head, &fill.node, nullptr, nullptr);
  f.rasterizer.flush();
  // A one-pixel outline on all four sides (the thin stroke lies beside
  // the path, within a pixel of it); the inside stays clear.
  std::vector<int32_t> across, down;
  for (int32_t x = 0; x < 64; ++x)
    if (f.pixel(x, 20) != RasterFixture::kBackground) across.push_back(x);
  for (int32_t y = 0; y < 64; ++y)
    if (f.pixel(25, y) != RasterFixture::kBackground) down.push_back(y);
  ASSERT_EQ(across.size(), 2u);
  ASSERT_EQ(down.size(), 2u);
  EXPECT_NEAR(across[0], 10, 1);
  EXPECT_NEAR(across[1], 40, 1);
  EXPECT_NEAR(down[0], 10, 1);
  EXPECT_NEAR(down[1], 30, 1);
}

TEST(AddEdgeSegment, OrdersEndsDownwardsAndDropsHorizontalSides) {
  Edges e;
  FillNode fill;
  addEdgeSegment({4, 20}, {8, 20}, &fill, e.pool, &e.head, nullptr);
  EXPECT_EQ(e.head, nullptr);
  addEdgeSegment({4, 20}, {8, 2}, &fill, e.pool, &e.head, nullptr);
  ASSERT_NE(e.head, nullptr);
  EXPECT_EQ(e.head->x0, 8);
  EXPECT_EQ(e.head->y0, 2);
  EXPECT_EQ(e.head->x1, 4);
  EXPECT_EQ(e.head->y1, 20);
  EXPECT_EQ(e.head->direction, -1);
  EXPECT_EQ(e.head->rule, static_cast<uint8_t>(EdgeRule::kTwoFill));
}

TEST(AddEdgeSegment, ASideBeyondTheEdgeRangeIsCutToItNotWrapped) {
  Edges e;
  FillNode fill;
  addEdgeSegment({100, -200000}, {100, 200000}, &fill, e.pool, &e.head, nullptr);
  ASSERT_NE(e.head, nullptr);
  for (const RasterEdge& edge : e.list()) {
    EXPECT_EQ(edge.x0, 100);
    EXPECT_LE(edge.y0, edge.y1);
    EXPECT_GE(edge.y0, kEdgeCoordinateMin);
    EXPECT_LE(edge.y1, kEdgeCoordinateMax);
    EXPECT_EQ(edge.fill0, &fill);
  }
  EXPECT_EQ(e.head->direction, 1);
}

// ---------------------------------------------------------------------------
// The fill-space matrix

// Where the fill-space matrix sends device pixel (x, y), in fill units.
struct FillPoint {
  double u, v;
};
FillPoint mapDevice(const Matrix2D& m, double x, double y) {
  const double a = Matrix2D::asFixed(m.a), b = Matrix2D::asFixed(m.b);
  const double c = Matrix2D::asFixed(m.c), d = Matrix2D::asFixed(m.d);
  return {(a * x + c * y + m.tx) / 65536.0, (b * x + d * y + m.ty) / 65536.0};
}

// Forward: a fill point through the fill matrix, then the render matrix, in
// doubles, then from sub-pixels to pixels.
void forward(const Matrix2D& render, const Matrix2D& fill, int32_t factor, double u, double v, double& x, double& y) {
  const double fx = fill.getA() * u + fill.getC() * v + fill.tx;
  const double fy = fill.getB() * u + fill.getD() * v + fill.ty;
  x = (render.getA() * fx + render.getC() * fy + render.tx) / factor;
  y = (render.getB() * fx + render.getD() * fy + render.ty) / factor;
}

TEST(MakeFillSpaceMatrix, MapsDevicePixelsBackOntoTheFillInBothPaths) {
  struct Case {
    const char* name;
    Matrix2D render;
    Matrix2D fill;
    int32_t factor;
  };
  // A bitmap fill: 20 twips per bitmap pixel, moved; render matrices from
  // twips to sub-pixels at factors 1 and 4, some rotated or skewed.
  const Matrix2D bitmap = Matrix2D::makeFixed(20 << 16, 0, 0, 20 << 16, 400, -260);
  const Case cases[] = {
      {"plain", Matrix2D::makeFixed(0x10000 / 20, 0, 0, 0x10000 / 20, 10, 20), bitmap, 1},
      {"factor 4", Matrix2D::makeFixed(0x10000 / 5, 0, 0, 0x10000 / 5, 37, 81), bitmap, 4},
      {"mirrored", Matrix2D::makeFixed(-0x10000 / 10, 0, 0, 0x10000 / 8, 500, 3), bitmap, 2},
      {"rotated", Matrix2D::makeFixed(0x0B505, 0x0B505, -0x0B505, 0x0B505, 120, 40), bitmap, 4},
      {"skewed fill", Matrix2D::makeFixed(0x10000 / 20, 0, 0, 0x10000 / 20, 0, 0),
       Matrix2D::makeFixed(20 << 16, 5 << 16, 3 << 16, 20 << 16, 100, 100), 1},
      {"float render", Matrix2D::makeFloat(0.15f, 0.02f, -0.01f, 0.2f, 64, 12), bitmap, 4},
  };
  for (const Case& c : cases) {
    for (bool version8 : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (version8 ? " doubles" : " fixed"));
      const Matrix2D out = makeFillSpaceMatrix(c.render, c.fill, c.factor, version8);
      EXPECT_EQ(out.representation, MatrixForm::kFixed);
      for (const FillPoint p : {FillPoint{0, 0}, FillPoint{7.5, 3.25}, FillPoint{-12, 40}}) {
        double x, y;
        forward(c.render, c.fill, c.factor, p.u, p.v, x, y);
        const FillPoint back = mapDevice(out, x, y);
        // Measured where it lands on the device again: the fixed path keeps
        // the product's translation in whole sub-pixels, so it may miss by
        // half a sub-pixel; the double path only by its 16.16 rounding.
        double x2, y2;
        forward(c.render, c.fill, c.factor, back.u, back.v, x2, y2);
        const double tolerance = version8 ? 0.01 : 0.01 + 0.5 / c.factor;
        EXPECT_NEAR(x2, x, tolerance);
        EXPECT_NEAR(y2, y, tolerance);
      }
    }
  }
}

TEST(MakeFillSpaceMatrix, ASingularCombinationGivesTheIdentity) {
  const Matrix2D bitmap = Matrix2D::makeFixed(20 << 16, 0, 0, 20 << 16, 0, 0);
  const Matrix2D flat[] = {
      Matrix2D::makeFixed(0, 0, 0, 0x10000, 5, 5),            // first column zero
      Matrix2D::makeFixed(0x10000, 0x10000, 0x20000, 0x20000, 0, 0),  // columns parallel
      Matrix2D::makeFloat(0, 0, 0, 0, 9, 9),
  };
  Matrix2D identity;
  identity.setIdentity(MatrixForm::kFixed);
  for (const Matrix2D& render : flat) {
    EXPECT_EQ(makeFillSpaceMatrix(render, bitmap, 1, false), identity);
    EXPECT_EQ(makeFillSpaceMatrix(render, bitmap, 4, true), identity);
  }
}

TEST(MakeFillSpaceMatrix, TheDiagonalFormulaAgreesWithTheGeneralOne) {
  // A tiny skew takes the fixed path off its diagonal formula; the two
  // results must be neighbours.
  const Matrix2D bitmap = Matrix2D::makeFixed(20 << 16, 0, 0, 20 << 16, 300, 200);
  const Matrix2D diagonal = Matrix2D::makeFixed(0x10000 / 5, 0, 0, 0x10000 / 5, 40, 60);
  const Matrix2D nearly = Matrix2D::makeFixed(0x10000 / 5, 1, 0, 0x10000 / 5, 40, 60);
  const Matrix2D a = makeFillSpaceMatrix(diagonal, bitmap, 4, false);
  const Matrix2D b = makeFillSpaceMatrix(nearly, bitmap, 4, false);
  EXPECT_NEAR(Matrix2D::asFixed(a.a), Matrix2D::asFixed(b.a), 2);
  EXPECT_NEAR(Matrix2D::asFixed(a.d), Matrix2D::asFixed(b.d), 2);
  EXPECT_NEAR(a.tx, b.tx, 256);
  EXPECT_NEAR(a.ty, b.ty, 256);
  // About one bitmap pixel per device pixel at factor 4: 20 twips times
  // 0.2 (truncated in 16.16) is 4 sub-pixels.
  EXPECT_NEAR(Matrix2D::asFixed(a.a), 0x10000, 1);
}

}  // namespace
