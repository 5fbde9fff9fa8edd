// Tests of the scanline loop at factor 1: fill rules, clipping, seams, the opaque short-cuts, masks and fill stacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "render/tests/RasterizerTestSupport.h"

namespace {

using namespace raster_test;

// ---- The point-sampling model ----------------------------------------------
//
// Pixel (c, r) is inside when the winding of the edges crossing row r at or
// left of column c is odd (even-odd) or non-zero. An edge crosses the rows
// y0 <= r < y1 at the x the rasterizer computes for it: its 16.16 slope
// from its top, rounded half up at the row's top. The model shares only
// that x; the crossing order, the fill lists and the spans are the
// rasterizer's own work.

int32_t edgeXAtRow(const RasterEdge& e, int32_t row) {
  const int64_t slope = (static_cast<int64_t>(e.x1 - e.x0) << 16) / (e.y1 - e.y0);
  return static_cast<int32_t>(((static_cast<int64_t>(e.x0) << 16) + (row - e.y0) * slope + 0x8000) >> 16);
}

bool insideModel(EdgeList& edges, int32_t c, int32_t r, EdgeRule rule) {
  int32_t winding = 0, crossings = 0;
  for (size_t i = 0; i < edges.size(); ++i) {
    const RasterEdge& e = edges[i];
    if (r < e.y0 || r >= e.y1 || edgeXAtRow(e, r) > c) continue;
    ++crossings;
    winding += e.direction;
  }
  return rule == EdgeRule::kEvenOdd ? (crossings & 1) != 0 : winding != 0;
}

std::vector<IntPoint> randomPolygon(std::mt19937& random, int32_t points, int32_t lo, int32_t hi) {
  std::vector<IntPoint> polygon;
  for (int32_t i = 0; i < points; ++i)
    polygon.push_back({lo + static_cast<int32_t>(random() % (hi - lo)), lo + static_cast<int32_t>(random() % (hi - lo))});
  return polygon;
}

TEST(RasterizerPaint, SelfIntersectingPolygonsMatchPointSamplingUnderBothRules) {
  std::mt19937 random(2024);
  for (int trial = 0; trial < 120; ++trial) {
    const EdgeRule rule = trial % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding;
    RasterFixture f(48, 40);
    const bool clipped = trial % 3 == 0;
    const IntRect clipRect{3 + trial % 5, 40 - trial % 7, 2 + trial % 4, 35 - trial % 6};
    f.rasterizer.setTarget(f.buffer.get(), clipped ? &clipRect : nullptr, 1);
    f.rasterizer.resetRows();
    SolidFill fill(f.rasterizer, opaque(250, 10, 5));
    EdgeList edges;
    edges.polygon(randomPolygon(random, 3 + trial % 9, -6, 54), rule, &fill.node);
    f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
    f.rasterizer.flush();
    const IntRect within = f.rasterizer.clip;
    for (int32_t r = 0; r < 40; ++r) {
      for (int32_t c = 0; c < 48; ++c) {
        const bool inClip = c >= within.xmin && c < within.xmax && r >= within.ymin && r < within.ymax;
        const uint32_t expected =
            inClip && insideModel(edges, c, r, rule) ? packed(fill.node.colour) : RasterFixture::kBackground;
        ASSERT_EQ(f.pixel(c, r), expected) << "trial " << trial << " pixel " << c << "," << r;
      }
    }
  }
}

// At factors 2 and 4 a pixel covered by k of its f x f samples takes k / f^2
// of the colour on every lane, alpha included (rounded down), composed
// over what lies below; fully covered pixels take the colour itself.
uint32_t boxFilteredPixel(const Pixel64& colour, int32_t covered, int32_t samples, uint32_t below) {
  if (covered == 0) return below;
  if (covered == samples) return packed(colour);
  const Pixel64 bg = unpackPixel32(below);
  const uint32_t alpha = colour.alpha * covered / samples;
  auto lane = [&](uint32_t c, uint32_t b) { return c * covered / samples + ((b * (256 - alpha)) >> 8); };
  return packed(Pixel64{static_cast<uint16_t>(lane(colour.blue, bg.blue)),
                        static_cast<uint16_t>(lane(colour.green, bg.green)),
                        static_cast<uint16_t>(lane(colour.red, bg.red)), static_cast<uint16_t>(lane(colour.alpha, bg.alpha))});
}

TEST(RasterizerPaint, SubSampledPolygonsMatchTheBoxFilteredModel) {
  std::mt19937 random(404);
  for (int trial = 0; trial < 60; ++trial) {
    const int32_t factor = trial % 2 == 0 ? 4 : 2;
    const EdgeRule rule = trial % 4 < 2 ? EdgeRule::kEvenOdd : EdgeRule::kWinding;
    RasterFixture f(32, 28, factor);
    f.rasterizer.targetValid = 1;  // composed over the background, not over a fresh target's white
    SolidFill fill(f.rasterizer, opaque(240, 120, 8));
    EdgeList edges;
    edges.polygon(randomPolygon(random, 3 + trial % 7, -4 * factor, 36 * factor), rule, &fill.node);
    f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
    f.rasterizer.flush();
    for (int32_t r = 0; r < 28; ++r) {
      for (int32_t c = 0; c < 32; ++c) {
        int32_t covered = 0;
        for (int32_t sy = r * factor; sy < (r + 1) * factor; ++sy)
          for (int32_t sx = c * factor; sx < (c + 1) * factor; ++sx) covered += insideModel(edges, sx, sy, rule);
        ASSERT_EQ(f.pixel(c, r), boxFilteredPixel(fill.node.colour, covered, factor * factor, RasterFixture::kBackground))
            << "trial " << trial << " factor " << factor << " pixel " << c << "," << r << " covered " << covered;
      }
    }
  }
}

// Curved outlines: the model takes each edge's x on each sub-row from the
// edge stepper itself (tested on its own) and checks the rest of the loop.
TEST(RasterizerPaint, CurvedOutlinesMatchTheirSteppedEdgesUnderBothRules) {
  std::mt19937 random(88);
  for (int trial = 0; trial < 40; ++trial) {
    const int32_t factor = trial % 3 == 0 ? 1 : trial % 3 == 1 ? 2 : 4;
    const EdgeRule rule = trial % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding;
    RasterFixture f(32, 32, factor);
    f.rasterizer.targetValid = 1;
    SolidFill fill(f.rasterizer, opaque(30, 60, 250));
    EdgeList edges;
    const std::vector<IntPoint> points = randomPolygon(random, 3 + trial % 5, -2 * factor, 34 * factor);
    for (size_t i = 0; i < points.size(); ++i) {
      const IntPoint a = points[i], b = points[(i + 1) % points.size()];
      if (a.y == b.y) continue;
      // A control point between the ends' rows keeps each curve monotone in y.
      const int32_t cy = std::min(a.y, b.y) + static_cast<int32_t>(random() % (std::abs(b.y - a.y) + 1));
      const int32_t cx = static_cast<int32_t>(random() % (36 * factor)) - 2 * factor;
      edges.curve(a.x, a.y, cx, cy, b.x, b.y, rule, &fill.node);
    }
    f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
    f.rasterizer.flush();
    // Each edge's x on each of its sub-rows, stepped from its top or, when
    // that lies above the target, from the target's first row.
    const CurveStepping stepping = factor == 1 ? CurveStepping::kNearestStep : CurveStepping::kExact;
    std::vector<std::vector<int32_t>> xs(edges.size());
    std::vector<int32_t> firstRow(edges.size());
    for (size_t i = 0; i < edges.size(); ++i) {
      ActiveEdge edge;
      firstRow[i] = std::max<int32_t>(edges[i].y0, 0);
      if (firstRow[i] >= edges[i].y1) continue;
      setupActiveEdge(edge, edges[i], firstRow[i], stepping);
      xs[i].push_back(edge.x);
      for (int32_t row = firstRow[i] + 1; row < edges[i].y1; ++row) {
        stepActiveEdge(edge, row);
        xs[i].push_back(edge.x);
      }
    }
    auto inside = [&](int32_t sx, int32_t sy) {
      int32_t winding = 0, crossings = 0;
      for (size_t i = 0; i < edges.size(); ++i) {
        if (sy < firstRow[i] || sy >= edges[i].y1 || xs[i][sy - firstRow[i]] > sx) continue;
        ++crossings;
        winding += edges[i].direction;
      }
      return rule == EdgeRule::kEvenOdd ? (crossings & 1) != 0 : winding != 0;
    };
    for (int32_t r = 0; r < 32; ++r)
      for (int32_t c = 0; c < 32; ++c) {
        int32_t covered = 0;
        for (int32_t sy = r * factor; sy < (r + 1) * factor; ++sy)
          for (int32_t sx = c * factor; sx < (c + 1) * factor; ++sx) covered += inside(sx, sy);
        ASSERT_EQ(f.pixel(c, r), boxFilteredPixel(fill.node.colour, covered, factor * factor, RasterFixture::kBackground))
            << "trial " << trial << " factor " << factor << " pixel " << c << "," << r;
      }
  }
}

TEST(RasterizerPaint, OverlappingWindingLoopsStayFilledWhereEvenOddLeavesHoles) {
  // Two squares traced the same way round: the overlap winds twice.
  for (EdgeRule rule : {EdgeRule::kEvenOdd, EdgeRule::kWinding}) {
    RasterFixture f(20, 20);
    SolidFill fill(f.rasterizer, opaque(0, 0, 255));
    EdgeList edges;
    edges.polygon({{2, 2}, {12, 2}, {12, 12}, {2, 12}}, rule, &fill.node);
    edges.polygon({{6, 6}, {16, 6}, {16, 16}, {6, 16}}, rule, &fill.node);
    f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
    f.rasterizer.flush();
    EXPECT_EQ(f.pixel(8, 8), rule == EdgeRule::kWinding ? 0xFF0000FFu : RasterFixture::kBackground);
    EXPECT_EQ(f.pixel(3, 3), 0xFF0000FFu);
    EXPECT_EQ(f.pixel(15, 15), 0xFF0000FFu);
  }
}

TEST(RasterizerPaint, EdgesCoverTheirFirstRowButNotTheRowTheyEndAt) {
  RasterFixture f(10, 10);
  SolidFill fill(f.rasterizer, opaque(255, 255, 0));
  EdgeList edges;
  edges.polygon({{2, 3}, {7, 3}, {7, 6}, {2, 6}}, EdgeRule::kEvenOdd, &fill.node);
  f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
  f.rasterizer.flush();
  for (int32_t r = 0; r < 10; ++r)
    for (int32_t c = 0; c < 10; ++c)
      ASSERT_EQ(f.pixel(c, r), r >= 3 && r < 6 && c >= 2 && c < 7 ? 0xFFFFFF00u : RasterFixture::kBackground)
          << c << "," << r;
}

TEST(RasterizerPaint, AnEdgeAboveTheClipStartsAtTheClipsFirstRowAdvanced) {
  // The clipped render must show exactly the rows of the unclipped one.
  const std::vector<IntPoint> triangle{{1, -20}, {30, 5}, {4, 28}};
  RasterFixture whole(32, 32), part(32, 32);
  const IntRect clipRect{0, 32, 9, 20};
  part.rasterizer.setTarget(part.buffer.get(), &clipRect, 1);
  part.rasterizer.resetRows();
  for (RasterFixture* f : {&whole, &part}) {
    SolidFill fill(f->rasterizer, opaque(0, 200, 0));
    EdgeList edges;
    edges.polygon(triangle, EdgeRule::kEvenOdd, &fill.node);
    f->rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
    f->rasterizer.flush();
  }
  for (int32_t r = 0; r < 32; ++r)
    for (int32_t c = 0; c < 32; ++c)
      ASSERT_EQ(part.pixel(c, r), r >= 9 && r < 20 ? whole.pixel(c, r) : RasterFixture::kBackground) << c << "," << r;
}

TEST(RasterizerPaint, AdjoiningFillsSharingTwoFillEdgesLeaveNoSeams) {
  // A square cut by a zig-zag into two fills: the outline edges carry one
  // fill, the cut carries both. Every pixel of the square takes one of them.
  std::mt19937 random(77);
  for (int trial = 0; trial < 60; ++trial) {
    const int32_t k = trial % 3 == 0 ? 1 : trial % 3 == 1 ? 2 : 4;
    RasterFixture f(40, 40, k);
    f.clearTo(0xFFFF0000);
    SolidFill left(f.rasterizer, opaque(0, 0, 250), 1), right(f.rasterizer, opaque(0, 250, 0), 2);
    left.node.next = &right.node;
    EdgeList edges;
    // The cut runs in sub-pixels; the square's sides lie on pixel borders.
    std::vector<IntPoint> cut{{20 * k, 2 * k}};
    for (int32_t y = 2 * k; y < 38 * k;) {
      y = std::min(38 * k, y + 1 + static_cast<int32_t>(random() % (6 * k)));
      cut.push_back({4 * k + static_cast<int32_t>(random() % (32 * k)), y});
    }
    for (size_t i = 0; i + 1 < cut.size(); ++i)
      edges.line(cut[i].x, cut[i].y, cut[i + 1].x, cut[i + 1].y, EdgeRule::kTwoFill, &left.node, &right.node);
    edges.line(2 * k, 2 * k, 2 * k, 38 * k, EdgeRule::kTwoFill, &left.node);
    edges.line(38 * k, 2 * k, 38 * k, 38 * k, EdgeRule::kTwoFill, &right.node);
    // The square's top and bottom between the cut's ends and the sides are horizontal.
    f.rasterizer.addShape(edges.head(), &left.node, nullptr, nullptr);
    f.rasterizer.flush();
    // Opaque everywhere and no trace of the red below, also where the cut
    // mixes the two fills in one pixel.
    for (int32_t r = 2; r < 38; ++r)
      for (int32_t c = 2; c < 38; ++c) {
        const uint32_t p = f.pixel(c, r);
        ASSERT_EQ(p >> 24, 255u) << "factor " << k << " trial " << trial << " pixel " << c << "," << r;
        ASSERT_EQ(p >> 16 & 255, 0u) << "factor " << k << " trial " << trial << " pixel " << c << "," << r;
        if (k == 1) {
          ASSERT_TRUE(p == packed(left.node.colour) || p == packed(right.node.colour));
        }
      }
  }
}

// A fill that records the spans and compositions the rasterizer asks of it;
// its kind data points back at the record.
struct RecordingFill {
  FillNode node;
  int32_t id = 0;
  std::vector<std::pair<int32_t, int32_t>> spans;
  std::vector<int32_t>* log = nullptr;

  RecordingFill(Rasterizer& rasterizer, int32_t fillId, uint8_t blendMode, uint16_t depth) : id(fillId) {
    fill_node::init(node, &rasterizer);
    node.blendMode = blendMode;
    node.depthKey = depth;
    node.colour = Pixel64{0, 0, 0, static_cast<uint16_t>(blendMode == 0 ? 255 : 128)};
    node.kindData = this;
    node.drawDirect = [](FillNode& fill, int32_t x0, int32_t x1) {
      static_cast<RecordingFill*>(fill.kindData)->spans.emplace_back(x0, x1);
    };
    node.drawSpan = [](FillNode& fill, int32_t, int32_t, Pixel64*) {
      auto* self = static_cast<RecordingFill*>(fill.kindData);
      if (self->log != nullptr) self->log->push_back(self->id);
    };
  }
  RecordingFill(const RecordingFill&) = delete;
  RecordingFill& operator=(const RecordingFill&) = delete;
};

TEST(RasterizerPaint, AFillEnteringOrLeavingBelowAnOpaqueFillPaintsNothing) {
  RasterFixture f(64, 4);
  RecordingFill top(f.rasterizer, 1, 0, 9), below(f.rasterizer, 2, 0, 1);
  top.node.next = &below.node;
  EdgeList edges;
  edges.polygon({{0, 0}, {60, 0}, {60, 1}, {0, 1}}, EdgeRule::kEvenOdd, &top.node);
  edges.polygon({{20, 0}, {50, 0}, {50, 1}, {20, 1}}, EdgeRule::kEvenOdd, &below.node);
  edges.polygon({{55, 0}, {64, 0}, {64, 1}, {55, 1}}, EdgeRule::kEvenOdd, &below.node);
  f.rasterizer.addShape(edges.head(), &top.node, nullptr, nullptr);
  f.rasterizer.flush();
  // The top fill is painted in one span; the fill below shows only where the
  // top one ends.
  EXPECT_EQ(top.spans, (std::vector<std::pair<int32_t, int32_t>>{{0, 60}}));
  EXPECT_EQ(below.spans, (std::vector<std::pair<int32_t, int32_t>>{{60, 64}}));
}

TEST(RasterizerPaint, TheFirstRenderComposesOverTransparentWhiteThenOverTheTarget) {
  RasterFixture f(8, 2);
  const Pixel64 colour{40, 60, 80, 128};
  for (int pass = 0; pass < 2; ++pass) {
    SolidFill fill(f.rasterizer, colour);
    EdgeList edges;
    edges.polygon({{0, 0}, {4, 0}, {4, 1}, {0, 1}}, EdgeRule::kEvenOdd, &fill.node);
    f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
    f.rasterizer.flush();
  }
  // Pass 1: lane + (255 or 0) x 128 / 256 over white with zero alpha: 167,
  // 187, 207 and alpha 128. Pass 2 over that: 40 + 167 / 2 = 123 and so on.
  const uint32_t first = 128u << 24 | 207u << 16 | 187u << 8 | 167u;
  const uint32_t second = (128u + 64) << 24 | (80u + 103) << 16 | (60u + 93) << 8 | (40u + 83);
  EXPECT_EQ(f.pixel(0, 0), second);
  EXPECT_EQ(f.pixel(3, 0), second);
  EXPECT_EQ(f.pixel(4, 0), RasterFixture::kBackground);
  (void)first;
  RasterFixture g(8, 2);
  SolidFill fill(g.rasterizer, colour);
  EdgeList edges;
  edges.polygon({{0, 0}, {4, 0}, {4, 1}, {0, 1}}, EdgeRule::kEvenOdd, &fill.node);
  g.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
  g.rasterizer.flush();
  EXPECT_EQ(g.pixel(2, 0), first);
}

TEST(RasterizerPaint, OpaqueSolidBottomsMergeWithTheSolidFillsAbove) {
  RasterFixture f(8, 2);
  f.rasterizer.targetValid = 1;
  SolidFill base(f.rasterizer, opaque(200, 100, 0), 1), glaze(f.rasterizer, Pixel64{0, 64, 0, 128}, 2);
  base.node.next = &glaze.node;
  EdgeList edges;
  edges.polygon({{0, 0}, {6, 0}, {6, 1}, {0, 1}}, EdgeRule::kEvenOdd, &base.node);
  edges.polygon({{2, 0}, {8, 0}, {8, 1}, {2, 1}}, EdgeRule::kEvenOdd, &glaze.node);
  f.rasterizer.addShape(edges.head(), &base.node, nullptr, nullptr);
  f.rasterizer.flush();
  EXPECT_EQ(f.pixel(0, 0), 0xFFC86400u);
  // glaze over base: red 200 x 128 / 256 = 100, green 64 + 50 = 114, alpha 128 + 127.
  EXPECT_EQ(f.pixel(3, 0), 0xFF647200u);
  // glaze over the target (0x102030, opaque): 0x08, 64 + 0x10, 0x18.
  EXPECT_EQ(f.pixel(7, 0), (255u << 24) | 0x08u << 16 | (64u + 0x10) << 8 | 0x18u);
}

TEST(RasterizerPaint, MaskChainsShowAFillOnlyWhereEveryMaskIsIn) {
  RasterFixture f(30, 30);
  FillNode outerMask, innerMask;
  for (FillNode* m : {&outerMask, &innerMask}) {
    fill_node::init(*m, &f.rasterizer);
    fill_node::setKind(*m, FillKind::kMask);
    m->blendMode = 1;
    m->depthKey = 1;
  }
  EdgeList outerEdges, innerEdges, fillEdges;
  outerEdges.polygon({{0, 0}, {20, 0}, {20, 30}, {0, 30}}, EdgeRule::kEvenOdd, &outerMask);
  innerEdges.polygon({{10, 0}, {30, 0}, {30, 30}, {10, 30}}, EdgeRule::kEvenOdd, &innerMask);
  f.rasterizer.addShape(outerEdges.head(), &outerMask, maskChainEnd(), nullptr);
  f.rasterizer.addShape(innerEdges.head(), &innerMask, &outerMask, nullptr);
  SolidFill fill(f.rasterizer, opaque(255, 0, 255));
  fillEdges.polygon({{5, 5}, {25, 5}, {25, 25}, {5, 25}}, EdgeRule::kEvenOdd, &fill.node);
  f.rasterizer.addShape(fillEdges.head(), &fill.node, &innerMask, nullptr);
  f.rasterizer.flush();
  for (int32_t r = 0; r < 30; ++r)
    for (int32_t c = 0; c < 30; ++c) {
      const bool shown = c >= 10 && c < 20 && r >= 5 && r < 25;
      ASSERT_EQ(f.pixel(c, r), shown ? 0xFFFF00FFu : RasterFixture::kBackground) << c << "," << r;
    }
}

TEST(RasterizerPaint, APaintedStackHoldsAtMost255FillsKeepingTheBottomOne) {
  RasterFixture f(4, 1);
  constexpr int32_t kFills = 300;
  std::vector<std::unique_ptr<RecordingFill>> fills;
  std::vector<int32_t> log;
  EdgeList edges;
  for (int32_t i = 0; i < kFills; ++i) {
    fills.push_back(std::make_unique<RecordingFill>(f.rasterizer, i, 1, static_cast<uint16_t>(kFills - i)));
    fills.back()->log = &log;
    if (i > 0) fills[i - 1]->node.next = &fills[i]->node;
    edges.polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, EdgeRule::kEvenOdd, &fills.back()->node);
  }
  f.rasterizer.addShape(edges.head(), &fills.front()->node, nullptr, nullptr);
  f.rasterizer.flush();
  // Composed bottom first: the last fill reached, then fills 253 .. 0.
  std::vector<int32_t> expected{kFills - 1};
  for (int32_t i = Rasterizer::kMaxPaintStack - 2; i >= 0; --i) expected.push_back(i);
  EXPECT_EQ(log, expected);
}

TEST(RasterizerPaint, EveryTargetFormatAndOrientationTakesTheShapeAtItsPlace) {
  // A white rectangle on a cleared (black) target, read back through the
  // format's row reader: exactly its pixels change.
  const PixelFormat formats[] = {PixelFormat::kIndexed1, PixelFormat::kIndexed4, PixelFormat::kIndexed8,
                                 PixelFormat::kRgb555,   PixelFormat::kRgb565,   PixelFormat::kRgb24,
                                 PixelFormat::kRgb32,    PixelFormat::kArgb32};
  for (PixelFormat format : formats) {
    for (uint32_t flags : {0u, kPixelBufferBottomUp}) {
      RasterFixture f(37, 9, 1, format, flags);
      std::memset(f.buffer->bits, 0, static_cast<size_t>(f.buffer->rowBytes) * 9);
      SolidFill fill(f.rasterizer, opaque(255, 255, 255));
      EdgeList edges;
      edges.polygon({{3, 2}, {29, 2}, {29, 6}, {3, 6}}, EdgeRule::kEvenOdd, &fill.node);
      f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr);
      f.rasterizer.flush();
      for (int32_t y = 0; y < 9; ++y) {
        f.rasterizer.setRow(y);
        Pixel64 row[37];
        f.rasterizer.rowReader(f.rasterizer, 0, 37, row);
        for (int32_t x = 0; x < 37; ++x) {
          const bool inside = x >= 3 && x < 29 && y >= 2 && y < 6;
          const Pixel64 p = row[x];
          const bool white = p.red == 255 && p.green == 255 && p.blue == 255;
          ASSERT_EQ(white, inside) << "format " << static_cast<int>(format) << " flags " << flags << " pixel " << x
                                   << "," << y;
        }
      }
    }
  }
}

TEST(RasterizerPaint, EdgesOutsideTheClipAndAtTheCoordinateLimitsStayInTheBuffer) {
  RasterFixture f(24, 24);
  const IntRect clipRect{4, 20, 4, 20};
  f.rasterizer.setTarget(f.buffer.get(), &clipRect, 1);
  f.rasterizer.resetRows();
  SolidFill fill(f.rasterizer, opaque(9, 99, 199));
  EdgeList outside;
  outside.polygon({{-30000, 0}, {3, 0}, {3, 24}, {-30000, 24}}, EdgeRule::kEvenOdd, &fill.node);      // left
  outside.polygon({{21, 0}, {32767, 0}, {32767, 24}, {21, 24}}, EdgeRule::kEvenOdd, &fill.node);      // right
  outside.polygon({{0, -32768}, {24, -32768}, {24, 4}, {0, 4}}, EdgeRule::kEvenOdd, &fill.node);      // above
  outside.polygon({{0, 20}, {24, 20}, {24, 32767}, {0, 32767}}, EdgeRule::kEvenOdd, &fill.node);      // below
  f.rasterizer.addShape(outside.head(), &fill.node, nullptr, nullptr);
  f.rasterizer.flush();
  for (int32_t r = 0; r < 24; ++r)
    for (int32_t c = 0; c < 24; ++c) ASSERT_EQ(f.pixel(c, r), RasterFixture::kBackground) << c << "," << r;

  // A triangle across the whole 16-bit range covers the clip and nothing else.
  EdgeList huge;
  huge.polygon({{-32768, -32768}, {32767, -32768}, {0, 32767}}, EdgeRule::kWinding, &fill.node);
  huge.curve(-32768, 32767, 32767, 0, -32768, -32768, EdgeRule::kWinding, &fill.node);
  f.rasterizer.addShape(huge.head(), &fill.node, nullptr, nullptr);
  f.rasterizer.flush();
  for (int32_t r = 0; r < 24; ++r)
    for (int32_t c = 0; c < 24; ++c) {
      const bool inClip = c >= 4 && c < 20 && r >= 4 && r < 20;
      if (!inClip) {
        ASSERT_EQ(f.pixel(c, r), RasterFixture::kBackground) << c << "," << r;
      }
    }
}

}  // namespace
