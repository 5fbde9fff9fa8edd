// The edge builder: orientation, monotone and size splits, the range clamp, bounds accumulation, and fidelity to the exact curve.
#include "render/EdgeBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "render/FillNode.h"
#include "render/tests/OutlineTestSupport.h"

namespace {

using outline_test::EdgePool;

QuadCurve line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  QuadCurve c;
  c.setLine({x0, y0}, {x1, y1});
  return c;
}

QuadCurve curve(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1) {
  QuadCurve c;
  c.set({x0, y0}, {cx, cy}, {x1, y1});
  return c;
}

// Distance from a point to a curve: a coarse search, then a ternary
// refinement around the best sample.
double nearestDistance(const QuadCurve& s, double px, double py) {
  auto at = [&](double v) {
    const double w = 1 - v;
    const double qx = w * w * s.start.x + 2 * v * w * s.control.x + v * v * s.end.x;
    const double qy = w * w * s.start.y + 2 * v * w * s.control.y + v * v * s.end.y;
    return std::hypot(px - qx, py - qy);
  };
  constexpr int kSamples = 200;
  int bestJ = 0;
  for (int j = 1; j <= kSamples; ++j)
    if (at(j / double(kSamples)) < at(bestJ / double(kSamples))) bestJ = j;
  double lo = std::max(0.0, (bestJ - 1) / double(kSamples)), hi = std::min(1.0, (bestJ + 1) / double(kSamples));
  for (int i = 0; i < 40; ++i) {
    const double a = lo + (hi - lo) / 3, b = hi - (hi - lo) / 3;
    if (at(a) < at(b)) {
      hi = b;
    } else {
      lo = a;
    }
  }
  return at((lo + hi) / 2);
}

std::vector<RasterEdge> build(const QuadCurve& segment, int32_t version = 8) {
  EdgePool pool;
  EdgeBuilder builder;
  builder.init(pool.target(version), &pool.head);
  builder.rule = static_cast<uint8_t>(EdgeRule::kWinding);
  builder.addCurve(segment);
  return pool.edges();
}

TEST(EdgeBuilder, EdgeCountsOfTheWorkedSegments) {
  struct Case {
    const char* name;
    QuadCurve segment;
    int32_t version;
    size_t edges;
  };
  const Case cases[] = {
      {"upward line", line(0, 100, 0, 0), 8, 1},
      {"arched curve splits at its extremum", curve(0, 0, 50, 100, 100, 0), 8, 2},
      {"control 2 above the start is snapped", curve(0, 10, 20, 8, 40, 100), 8, 1},
      {"control 2 below the end is snapped", curve(0, 10, 20, 102, 40, 100), 8, 1},
      {"control well above the start splits", curve(0, 10, 20, 0, 40, 100), 8, 2},
      {"vertical line of 600", line(5, 0, 5, 600), 8, 1},
      {"monotone curve 600 tall", curve(0, 0, 10, 300, 0, 600), 8, 4},
      {"horizontal line", line(0, 7, 500, 7), 8, 0},
      {"flat curve", curve(0, 7, 100, 8, 200, 7), 8, 0},
      {"wide curve from version 8", curve(0, 0, 300, 10, 600, 20), 8, 4},
      {"wide curve before version 8", curve(0, 0, 300, 10, 600, 20), 7, 1},
      {"wide line is never split", line(0, 0, 600, 20), 8, 1},
      {"coincident points", curve(9, 9, 9, 9, 9, 9), 8, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(build(c.segment, c.version).size(), c.edges) << c.name;
}

TEST(EdgeBuilder, EdgesRunDownwardsWithTheDirectionOfTheSwap) {
  std::vector<RasterEdge> up = build(line(0, 100, 0, 0));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].y0, 0);
  EXPECT_EQ(up[0].y1, 100);
  EXPECT_EQ(up[0].direction, -1);
  EXPECT_EQ(up[0].straight, 1);
  EXPECT_EQ(up[0].rule, static_cast<uint8_t>(EdgeRule::kWinding));

  std::vector<RasterEdge> arch = build(curve(0, 0, 50, 100, 100, 0));
  ASSERT_EQ(arch.size(), 2u);
  for (const RasterEdge& e : arch) {
    EXPECT_EQ(e.y0, 0);
    EXPECT_EQ(e.y1, 50);
    EXPECT_EQ(e.x1, 50);
    EXPECT_LE(e.y0, e.cy);
    EXPECT_LE(e.cy, e.y1);
  }
  EXPECT_NE(arch[0].direction, arch[1].direction);

  std::vector<RasterEdge> snapped = build(curve(0, 10, 20, 8, 40, 100));
  ASSERT_EQ(snapped.size(), 1u);
  EXPECT_EQ(snapped[0].cy, 10);
}

TEST(EdgeBuilder, SegmentsOutsideTheRangeKeepTheirRows) {
  // Left of the range: a vertical edge on the range's left edge, over the
  // rows the segment covers inside the range.
  std::vector<RasterEdge> left = build(line(-20000, -20000, -30000, 100));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].x0, kEdgeCoordinateMin);
  EXPECT_EQ(left[0].x1, kEdgeCoordinateMin);
  EXPECT_EQ(left[0].y0, kEdgeCoordinateMin);
  EXPECT_EQ(left[0].y1, 100);

  std::vector<RasterEdge> right = build(line(40000, 100, 40000, 0));
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].x0, kEdgeCoordinateMax);
  EXPECT_EQ(right[0].direction, -1);

  EXPECT_TRUE(build(line(0, -20000, 50, -17000)).empty());
  EXPECT_TRUE(build(line(0, 17000, 50, 20000)).empty());
}

TEST(EdgeBuilder, ExtremeCoordinatesStayInsideTheEdgeRange) {
  const QuadCurve segments[] = {
      line(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
      line(INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX),
      curve(INT32_MIN, 0, INT32_MAX, INT32_MAX, 0, INT32_MIN),
      curve(-100000, -100000, 100000, 0, -100000, 100000),
      line(-1, INT32_MIN, 1, INT32_MAX),
  };
  for (const QuadCurve& s : segments) {
    std::vector<RasterEdge> edges = build(s);
    EXPECT_FALSE(edges.empty()) << s.start.x << "," << s.start.y;
    for (const RasterEdge& e : edges) {
      EXPECT_LT(e.y0, e.y1);
      for (int16_t v : {e.x0, e.y0, e.cx, e.cy, e.x1, e.y1}) {
        EXPECT_GE(v, kEdgeCoordinateMin);
        EXPECT_LE(v, kEdgeCoordinateMax);
      }
    }
  }
}

TEST(EdgeBuilder, BoundsGoToGradientAndBitmapFillsOnly) {
  FillNode gradient, solid;
  fill_node::init(gradient, nullptr);
  fill_node::init(solid, nullptr);
  gradient.kind = static_cast<uint8_t>(FillKind::kGradient);
  solid.kind = static_cast<uint8_t>(FillKind::kSolid);

  EdgePool pool;
  EdgeBuilder builder;
  builder.init(pool.target(), &pool.head);
  builder.fill0 = &gradient;
  builder.fill1 = &solid;
  builder.boundsFlags = kBoundsOnly | kBoundsFirst;
  builder.addCurve(curve(0, 0, 50, 100, 100, 0));
  builder.addCurve(line(-10, 5, 20, 30));
  EXPECT_EQ(pool.head, nullptr);
  EXPECT_EQ(pool.pool.pagesHeld(), 0) << "bounds-only building takes no records";
  ASSERT_NE(gradient.edgeBounds, nullptr);
  EXPECT_EQ(gradient.edgeBounds->first, IntRect::fromCorners(-10, 0, 100, 50));
  EXPECT_TRUE(gradient.edgeBounds->second.isEmpty());
  EXPECT_EQ(solid.edgeBounds, nullptr);

  // Through the bounds matrix, into the second rectangle, with edges.
  builder.boundsFlags = kBoundsSecond;
  builder.useBoundsMatrix = 1;
  builder.boundsMatrix = Matrix2D::makeFixed(2 << 16, 0, 0, 2 << 16, 1000, 0);
  builder.addCurve(line(0, 0, 10, 10));
  EXPECT_EQ(gradient.edgeBounds->second, IntRect::fromCorners(1000, 0, 1020, 20));
  EXPECT_NE(pool.head, nullptr);
  fill_node::dispose(gradient);
  fill_node::dispose(solid);
}

TEST(EdgeBuilder, ANullPoolDropsTheSegment) {
  RasterEdge* head = nullptr;
  EdgeBuilder builder;
  builder.init(EdgeTarget{}, &head);
  builder.addCurve(line(0, 0, 0, 10));
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(builder.allocationFailures, 1);
}

// Random closed outlines of curves: every edge is y-monotone and within the
// split limits, its pieces follow the exact curve, and the pieces of
// neighbouring segments share their end points exactly (no cracks).
TEST(EdgeBuilder, PiecesFollowTheExactCurveWithoutCracks) {
  std::mt19937 random(1905);
  std::uniform_int_distribution<int32_t> coordinate(-3000, 3000);
  double worst = 0;
  for (int outline = 0; outline < 24; ++outline) {
    EdgePool pool;
    EdgeBuilder builder;
    builder.init(pool.target(8), &pool.head);
    std::vector<QuadCurve> segments;
    const int n = 3 + outline % 6;
    std::vector<IntPoint> corners;
    for (int i = 0; i < n; ++i) corners.push_back({coordinate(random), coordinate(random)});
    for (int i = 0; i < n; ++i) {
      QuadCurve c;
      c.set(corners[i], {coordinate(random), coordinate(random)}, corners[(i + 1) % n]);
      segments.push_back(c);
      builder.addCurve(c);
    }
    // On every sub-row the crossings of a closed outline sum to zero; a
    // crack between two pieces would leave the row's winding open.
    std::map<int, int> rowSum;
    for (const RasterEdge& e : pool.edges()) {
      ASSERT_LT(e.y0, e.y1);
      ASSERT_GE(e.cy, e.y0);
      ASSERT_LE(e.cy, e.y1);
      ASSERT_LE(e.y1 - e.y0, 256);
      ASSERT_LE(std::abs(e.x1 - e.x0), 256);
      rowSum[e.y0] += e.direction;
      rowSum[e.y1] -= e.direction;
      // Distance of the piece (as drawn: its chord when flagged straight)
      // from the nearest original curve, sampled densely.
      for (int k = 0; k <= 8; ++k) {
        const double t = k / 8.0, u = 1 - t;
        double px, py;
        if (e.straight) {
          px = e.x0 + t * (e.x1 - e.x0);
          py = e.y0 + t * (e.y1 - e.y0);
        } else {
          px = u * u * e.x0 + 2 * t * u * e.cx + t * t * e.x1;
          py = u * u * e.y0 + 2 * t * u * e.cy + t * t * e.y1;
        }
        double best = 1e18;
        for (const QuadCurve& s : segments) best = std::min(best, nearestDistance(s, px, py));
        worst = std::max(worst, best);
      }
    }
    int open = 0;
    for (const auto& [row, change] : rowSum) {
      open += change;
      ASSERT_EQ(open, 0) << "rows from " << row << " left open";
    }
  }
  // A piece drawn as its chord lies about a sub-pixel from the curve; the
  // snapped control points and the rounded split points add a few more
  // sub-pixel roundings. One pixel at factor 4 bounds it all.
  EXPECT_LE(worst, 4.0);
}

}  // namespace
