// The line stroker: join coverage on both sides of every join kind, caps, arcs, miter cuts, closing, dots, thin bands, hinting, and bad widths.
#include "render/Stroker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "render/tests/OutlineTestSupport.h"
#include "render/tests/RasterizerTestSupport.h"

namespace {

using outline_test::distanceToSegment;
using outline_test::EdgePool;
using outline_test::windingAt;

constexpr double kPi = 3.14159265358979323846;

QuadCurve line(IntPoint a, IntPoint b) {
  QuadCurve c;
  c.setLine(a, b);
  return c;
}

// Strokes a polyline (open unless it returns to its start) and returns the
// outline's edges.
std::vector<RasterEdge> strokePolyline(EdgePool& pool, const std::vector<IntPoint>& points, int32_t width, uint16_t flags,
                                       uint16_t miterLimit = 4 << 8, int32_t factor = 1) {
  Stroker stroker(pool.target(8, factor), &pool.head, flags, miterLimit);
  stroker.beginPath(width, nullptr);
  for (size_t i = 0; i + 1 < points.size(); ++i) stroker.addSegment(line(points[i], points[i + 1]));
  stroker.endPath();
  return pool.edges();
}

IntPoint polar(IntPoint centre, double radius, double degrees) {
  return {centre.x + static_cast<int32_t>(std::lround(radius * std::cos(degrees * kPi / 180))),
          centre.y + static_cast<int32_t>(std::lround(radius * std::sin(degrees * kPi / 180)))};
}

// Every join kind at several turns, both ways: each sample lying over one
// of the two segments (its foot inside the segment) closer than the half
// width is filled, which includes the inner corner, and no sample farther
// than the half width from the path is filled, except beyond a miter's
// outer corner.
TEST(Stroker, JoinsCoverTheWholeStrokeOnBothSides) {
  constexpr int32_t kWidth = 40;
  constexpr double kHalf = kWidth / 2.0;
  const IntPoint p{200, 200};
  const StrokeJoin joins[] = {StrokeJoin::kRound, StrokeJoin::kBevel, StrokeJoin::kMiter, StrokeJoin::kNone};
  for (StrokeJoin join : joins) {
    for (double turn : {-170.0, -135.0, -90.0, -45.0, -20.0, 20.0, 45.0, 90.0, 135.0, 170.0}) {
      EdgePool pool;
      const IntPoint a = polar(p, 150, 180);
      const IntPoint b = polar(p, 150, turn);
      const std::vector<RasterEdge> edges =
          strokePolyline(pool, {a, p, b}, kWidth, strokeFlags(join, StrokeCap::kNone, StrokeCap::kNone), 255 << 8);
      int missed = 0, spilled = 0;
      for (int y = 20; y < 380; y += 2) {
        for (int x = 20; x < 380; x += 2) {
          const double sx = x + 0.5, sy = y;
          double along1, along2;
          const double d1 = distanceToSegment(sx, sy, a.x, a.y, p.x, p.y, &along1);
          const double d2 = distanceToSegment(sx, sy, p.x, p.y, b.x, b.y, &along2);
          // The rows end half-open at the far end of the path.
          const bool over1 = along1 >= 0.01 && along1 <= 0.99, over2 = along2 >= 0.01 && along2 <= 0.99;
          const bool inside = (over1 && d1 < kHalf - 1.5) || (over2 && d2 < kHalf - 1.5);
          const bool nearJoin = std::hypot(sx - p.x, sy - p.y) < kHalf + 1.5;
          const bool outside = std::min(d1, d2) > kHalf + 1.5 && !(join == StrokeJoin::kMiter && !nearJoin);
          const bool filled = windingAt(edges, sx, sy) != 0;
          if (inside && !filled) ++missed;
          if (outside && filled && join != StrokeJoin::kMiter) ++spilled;
          if (join == StrokeJoin::kRound && std::hypot(sx - p.x, sy - p.y) < kHalf - 1.5 && !filled) ++missed;
        }
      }
      EXPECT_EQ(missed, 0) << "join " << static_cast<int>(join) << " turn " << turn;
      EXPECT_EQ(spilled, 0) << "join " << static_cast<int>(join) << " turn " << turn;
    }
  }
}

// The round join's outer corner is the disc around the join point, the
// bevel's the chord between the side ends: a sample on the bisector just
// inside the half width tells them apart.
TEST(Stroker, OuterCornersOfRoundBevelAndMiter) {
  const IntPoint p{200, 200};
  const IntPoint a{50, 200}, b{200, 50};  // right, then up: the outer corner lies right and below
  const double probe = 20 - 2.0;           // on the bisector, inside the round join's disc
  const double bx = p.x + probe * std::sqrt(0.5), by = p.y + probe * std::sqrt(0.5);
  struct Case {
    StrokeJoin join;
    bool filled;
  };
  for (const Case& c : {Case{StrokeJoin::kRound, true}, Case{StrokeJoin::kBevel, false}, Case{StrokeJoin::kMiter, true}}) {
    EdgePool pool;
    const auto edges = strokePolyline(pool, {a, p, b}, 40, strokeFlags(c.join, StrokeCap::kNone, StrokeCap::kNone));
    EXPECT_EQ(windingAt(edges, bx, by) != 0, c.filled) << static_cast<int>(c.join);
  }
  // The miter's tip reaches the corner of the two outer sides.
  EdgePool pool;
  const auto edges = strokePolyline(pool, {a, p, b}, 40, strokeFlags(StrokeJoin::kMiter, StrokeCap::kNone, StrokeCap::kNone));
  EXPECT_NE(windingAt(edges, 218.5, 218), 0);
  EXPECT_EQ(windingAt(edges, 221.5, 221), 0);
}

// The farthest outline point from the join point: a sharp miter within
// its limit reaches (w/2) / sin(angle/2); past the limit it is cut at half
// the limit length (in widths) from the point.
TEST(Stroker, MitersAreCutAtTheLimit) {
  const IntPoint p{300, 300};
  const IntPoint a = polar(p, 250, 180);
  const IntPoint b = polar(p, 250, 180 + 30);  // a 30-degree wedge
  auto reach = [&](uint16_t limit) {
    EdgePool pool;
    const auto edges = strokePolyline(pool, {a, p, b}, 20, strokeFlags(StrokeJoin::kMiter, StrokeCap::kNone, StrokeCap::kNone), limit);
    double farthest = 0;
    for (const RasterEdge& e : edges)
      for (IntPoint q : {IntPoint{e.x0, e.y0}, IntPoint{e.x1, e.y1}})
        if (std::hypot(q.x - a.x, q.y - a.y) > 30 && std::hypot(q.x - b.x, q.y - b.y) > 30)
          farthest = std::max(farthest, std::hypot(q.x - p.x, q.y - p.y));
    return farthest;
  };
  const double tip = 10 / std::sin(15 * kPi / 180);  // 38.6
  EXPECT_NEAR(reach(8 << 8), tip, 1.5);              // 1/sin(15) = 3.86 widths is within 8
  // Limit 2 widths: the cut lies 20 from the point, its ends a little
  // beyond on the sides.
  const double cut = reach(2 << 8);
  EXPECT_GT(cut, 20.0);
  EXPECT_LT(cut, 24.0);
}

TEST(Stroker, StraightAndReversedContinuationsFallBackToTheBevel) {
  // Collinear segments: the outline is one rectangle.
  EdgePool pool;
  const auto edges = strokePolyline(pool, {{50, 100}, {150, 100}, {250, 100}}, 20,
                                    strokeFlags(StrokeJoin::kMiter, StrokeCap::kNone, StrokeCap::kNone));
  for (int x = 52; x < 248; x += 3) {
    EXPECT_NE(windingAt(edges, x + 0.5, 91), 0) << x;
    EXPECT_NE(windingAt(edges, x + 0.5, 108), 0) << x;
    EXPECT_EQ(windingAt(edges, x + 0.5, 88), 0) << x;
    EXPECT_EQ(windingAt(edges, x + 0.5, 111), 0) << x;
  }
  // A full reversal: the miter lines never meet; nothing reaches past the
  // turning point's half width.
  EdgePool back;
  const auto reversed = strokePolyline(back, {{50, 100}, {150, 100}, {60, 100}}, 20,
                                       strokeFlags(StrokeJoin::kMiter, StrokeCap::kNone, StrokeCap::kNone));
  EXPECT_NE(windingAt(reversed, 140.5, 100), 0);
  EXPECT_EQ(windingAt(reversed, 152.5, 100), 0);
}

// Caps at the end of a horizontal line from (50, 100) to (150, 100), width
// 20: round reaches 10 along the axis, square fills the corner, none stops
// at the end.
TEST(Stroker, CapsAtBothEnds) {
  struct Case {
    StrokeCap cap;
    bool axis;    // (157, 100): inside round and square caps
    bool corner;  // (158, 108): only the square cap
  };
  for (const Case& c : {Case{StrokeCap::kRound, true, false}, Case{StrokeCap::kSquare, true, true},
                        Case{StrokeCap::kNone, false, false}, Case{StrokeCap::kNothing, false, false}}) {
    EdgePool pool;
    const auto edges = strokePolyline(pool, {{50, 100}, {150, 100}}, 20, strokeFlags(StrokeJoin::kRound, c.cap, c.cap));
    EXPECT_EQ(windingAt(edges, 157.5, 100) != 0, c.axis) << static_cast<int>(c.cap);
    EXPECT_EQ(windingAt(edges, 158.5, 108) != 0, c.corner) << static_cast<int>(c.cap);
    EXPECT_EQ(windingAt(edges, 42.5, 100) != 0, c.axis) << static_cast<int>(c.cap);
    EXPECT_EQ(windingAt(edges, 41.5, 92) != 0, c.corner) << static_cast<int>(c.cap);
    // The outline is closed whatever the cap: no row beyond it is filled.
    EXPECT_EQ(windingAt(edges, 175.5, 100), 0);
    EXPECT_EQ(windingAt(edges, 10.5, 95), 0);
  }
}

// A 90-degree arc is two quadratic pieces, a half turn four, each monotone
// in y here, so one edge per piece; the pieces stay on the circle.
TEST(Stroker, RoundArcsAreCutIntoPiecesOfAtMost45Degrees) {
  struct Case {
    IntPoint a, b;
    size_t pieces;
  };
  const IntPoint c{100, 100};
  for (const Case& k : {Case{{140, 100}, {100, 60}, 2}, Case{{100, 140}, {100, 60}, 4}, Case{{100, 140}, {103, 137}, 1}}) {
    EdgePool pool;
    Stroker stroker(pool.target(), &pool.head, 0, 0);
    stroker.beginPath(80, nullptr);
    stroker.addRoundArc(k.a, k.b, c);
    const auto edges = pool.edges();
    EXPECT_EQ(edges.size(), k.pieces);
    for (const RasterEdge& e : edges) {
      for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0, u = 1 - t;
        const double x = u * u * e.x0 + 2 * t * u * e.cx + t * t * e.x1;
        const double y = u * u * e.y0 + 2 * t * u * e.cy + t * t * e.y1;
        if (k.pieces > 1) EXPECT_NEAR(std::hypot(x - c.x, y - c.y), 40, 1.0);
      }
    }
  }
}

// A closed rectangle is joined at its start point too; with never-close it
// gets caps there instead (none: the corner stays open).
TEST(Stroker, ClosedAndNeverClosedRectangles) {
  const std::vector<IntPoint> rectangle{{100, 100}, {300, 100}, {300, 200}, {100, 200}, {100, 100}};
  for (uint16_t extra : {uint16_t{0}, kStrokeNeverClose}) {
    EdgePool pool;
    const auto edges =
        strokePolyline(pool, rectangle, 20, strokeFlags(StrokeJoin::kMiter, StrokeCap::kNone, StrokeCap::kNone, extra));
    const bool startCorner = windingAt(edges, 92.5, 92) != 0;
    EXPECT_EQ(startCorner, extra == 0);
    EXPECT_NE(windingAt(edges, 307.5, 92), 0);  // a mitred corner in the middle of the path
    EXPECT_EQ(windingAt(edges, 200.5, 150), 0);  // the hole
    EXPECT_NE(windingAt(edges, 95.5, 150), 0);
  }
}

TEST(Stroker, PathsOfCoincidentPointsDrawNothing) {
  EdgePool pool;
  Stroker stroker(pool.target(), &pool.head, 0, 0);
  stroker.beginPath(20, nullptr);
  stroker.addSegment(line({5, 5}, {5, 5}));
  QuadCurve point;
  point.set({7, 7}, {7, 7}, {7, 7});
  stroker.addSegment(point);
  EXPECT_EQ(stroker.penPoint, Stroker::kNoPoint);
  stroker.endPath();
  EXPECT_EQ(pool.head, nullptr);
}

// A pen point with no segment draws a dot: a disc for round caps, a square
// of the width for square ones.
TEST(Stroker, DotsAtAPenPoint) {
  struct Case {
    StrokeCap cap;
    bool corner;
  };
  for (const Case& c : {Case{StrokeCap::kRound, false}, Case{StrokeCap::kSquare, true}}) {
    EdgePool pool;
    Stroker stroker(pool.target(), &pool.head, strokeFlags(StrokeJoin::kRound, c.cap, c.cap), 0);
    stroker.beginPath(40, nullptr);
    stroker.penPoint = {100, 100};
    stroker.endPath();
    const auto edges = pool.edges();
    EXPECT_NE(windingAt(edges, 100.5, 100), 0);
    EXPECT_NE(windingAt(edges, 118.5, 100), 0);
    EXPECT_NE(windingAt(edges, 81.5, 100), 0);
    EXPECT_EQ(windingAt(edges, 117.5, 117) != 0, c.corner);
    EXPECT_EQ(windingAt(edges, 82.5, 83) != 0, c.corner);
    EXPECT_EQ(windingAt(edges, 125.5, 100), 0);
  }
}

// Thin bands are exactly `width` sub-rows (or columns) across, whichever
// way the line runs.
TEST(Stroker, ThinBandsHaveTheirWidth) {
  struct Direction {
    IntPoint a, b;
    bool horizontal;
  };
  const Direction directions[] = {{{20, 50}, {180, 50}, true},
                                  {{180, 50}, {20, 50}, true},
                                  {{100, 10}, {100, 150}, false},
                                  {{100, 150}, {100, 10}, false},
                                  {{20, 40}, {180, 90}, true}};
  for (int32_t width : {1, 2, 3}) {
    for (const Direction& d : directions) {
      EdgePool pool;
      const auto edges = strokePolyline(pool, {d.a, d.b}, width, 0);
      for (int along = 60; along < 140; along += 7) {
        int count = 0;
        for (int across = -10; across <= 200; ++across) {
          const double x = d.horizontal ? along + 0.5 : across + 0.5;
          const double y = d.horizontal ? across : along;
          if (windingAt(edges, x, y) != 0) ++count;
        }
        EXPECT_EQ(count, width) << "width " << width << " from " << d.a.x << "," << d.a.y;
      }
    }
  }
}

// Thin polylines join their bands and close at both ends.
TEST(Stroker, ThinPolylinesStayClosed) {
  EdgePool pool;
  const auto edges = strokePolyline(pool, {{20, 20}, {120, 30}, {60, 140}, {150, 160}}, 2, 0);
  for (int y = 0; y < 200; y += 3) EXPECT_EQ(windingAt(edges, 199.5, y), 0) << y;
  EXPECT_NE(windingAt(edges, 70.5, 25), 0);
}

// Stroke widths at each anti-aliasing factor: 0 becomes one pixel, hinting
// rounds to whole pixels; huge widths are held.
TEST(Stroker, WidthsAtEachFactor) {
  struct Case {
    int32_t factor;
    int32_t requested;
    uint16_t flags;
    int32_t width;
    int32_t thick;
  };
  const Case cases[] = {
      {1, 0, 0, 1, 0},     {2, 0, 0, 2, 0},     {4, 0, 0, 4, 1},
      {4, 7, kStrokePixelHinting, 4, 1},         {4, 13, kStrokePixelHinting, 12, 1},
      {4, 13, 0, 13, 1},   {2, 5, kStrokePixelHinting, 4, 1},
      {2, 3, 0, 3, 0},     {1, 3, kStrokePixelHinting, 3, 0},
      {4, INT32_MAX, 0, kMaxStrokeWidth, 1},      {1, -50, 0, 1, 0},
  };
  for (const Case& c : cases) {
    EdgePool pool;
    Stroker stroker(pool.target(8, c.factor), &pool.head, c.flags, 0);
    stroker.beginPath(c.requested, nullptr);
    EXPECT_EQ(stroker.width, c.width) << c.factor << " " << c.requested;
    EXPECT_EQ(stroker.thick, c.thick) << c.factor << " " << c.requested;
  }
}

// A hinted one-pixel horizontal line at factor 4 fills exactly one pixel
// row at full alpha, wherever it starts within the pixel; so does an
// unhinted one-pixel line at the pixel centre snap for widths 4.
TEST(Stroker, HintedOnePixelLineFillsOneRow) {
  for (int32_t y : {40, 41, 42, 43}) {
    for (uint16_t flags : {kStrokePixelHinting, uint16_t{0}}) {
      raster_test::RasterFixture f(64, 32, 4);
      raster_test::SolidFill fill(f.rasterizer, raster_test::opaque(255, 255, 255));
      SizeClass pool(sizeof(RasterEdge));
      const EdgeTarget target{&pool, 8, 4};
      RasterEdge* head = nullptr;
      Stroker stroker(target, &head, flags | strokeFlags(StrokeJoin::kRound, StrokeCap::kNone, StrokeCap::kNone), 0);
      stroker.beginPath(4, &fill.node);
      stroker.addSegment(line({16, y}, {200, y}));
      stroker.endPath();
      (void)f.rasterizer.addShape(head, &fill.node, nullptr, nullptr);
      f.rasterizer.flush();
      for (int row = 8; row <= 12; ++row) {
        const uint32_t expected = row == 10 ? 0xFFFFFFFFu : raster_test::RasterFixture::kBackground;
        EXPECT_EQ(f.pixel(30, row), expected) << "y " << y << " row " << row << " flags " << flags;
      }
      edge_builder::returnEdges(pool, nullptr, head);
    }
  }
}

// Extreme widths and coordinates make edges inside the edge range and a
// closed outline.
TEST(Stroker, HugeWidthsAndCoordinatesStayClosed) {
  const std::vector<std::vector<IntPoint>> paths{
      {{0, 0}, {100, 100}, {200, 0}},
      {{INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX}},
      {{-100000, 50}, {100000, 60}},
  };
  for (const auto& path : paths) {
    for (int32_t width : {INT32_MAX, 1 << 20, 200}) {
      for (StrokeJoin join : {StrokeJoin::kRound, StrokeJoin::kMiter, StrokeJoin::kBevel}) {
        EdgePool pool;
        const auto edges = strokePolyline(pool, path, width, strokeFlags(join, StrokeCap::kSquare, StrokeCap::kRound));
        std::map<int, int> rowSum;
        for (const RasterEdge& e : edges) {
          ASSERT_LT(e.y0, e.y1);
          rowSum[e.y0] += e.direction;
          rowSum[e.y1] -= e.direction;
        }
        int open = 0;
        for (const auto& [row, change] : rowSum) {
          open += change;
          // Non-zero winding needs the sum to return to zero at every row's
          // right end: the outline has as many up as down crossings.
          EXPECT_EQ(open, 0) << "width " << width << " row " << row << " path " << path[0].x << " join " << int(join);
          if (open != 0) break;
        }
      }
    }
  }
}

}  // namespace

namespace {

// Thick and thin horizontal strokes at every anti-aliasing factor cover
// their length times their width (in pixels), caps none.
TEST(Stroker, StrokesAtEachFactorCoverTheirArea) {
  struct Case {
    int32_t factor;
    int32_t width;  // sub-pixels
    int32_t y;      // sub-pixels
  };
  const Case cases[] = {{1, 1, 16}, {1, 3, 16}, {1, 6, 16}, {2, 2, 32}, {2, 3, 33}, {2, 6, 32},
                        {4, 4, 64}, {4, 8, 66}, {4, 12, 64}, {4, 16, 65}};
  for (const Case& c : cases) {
    raster_test::RasterFixture f(64, 32, c.factor);
    f.clearTo(0xFF000000);
    f.rasterizer.targetValid = 1;  // compose over the black rows
    raster_test::SolidFill fill(f.rasterizer, raster_test::opaque(255, 255, 255));
    SizeClass pool(sizeof(RasterEdge));
    RasterEdge* head = nullptr;
    Stroker stroker(EdgeTarget{&pool, 8, c.factor}, &head, strokeFlags(StrokeJoin::kMiter, StrokeCap::kNone, StrokeCap::kNone), 0);
    stroker.beginPath(c.width, &fill.node);
    stroker.addSegment(line({8 * c.factor, c.y}, {56 * c.factor, c.y}));
    stroker.endPath();
    (void)f.rasterizer.addShape(head, &fill.node, nullptr, nullptr);
    f.rasterizer.flush();
    int64_t total = 0;
    for (int32_t y = 0; y < 32; ++y)
      for (int32_t x = 0; x < 64; ++x) total += (f.pixel(x, y) >> 16) & 0xFF;
    const double expected = 48.0 * c.width / c.factor * 255;
    EXPECT_NEAR(static_cast<double>(total), expected, 48 * 2) << "factor " << c.factor << " width " << c.width;
    edge_builder::returnEdges(pool, nullptr, head);
  }
}

}  // namespace

namespace {

// A thick stroked curve (split where it bends, sides offset through the
// offset ends) covers the samples within its half width of the exact curve
// and none much beyond it, round caps included.
TEST(Stroker, CurvesAreStrokedAlongTheExactCurve) {
  struct Case {
    IntPoint start, control, end;
  };
  const Case cases[] = {{{50, 300}, {200, 20}, {350, 300}}, {{60, 60}, {340, 80}, {80, 320}}, {{50, 200}, {200, 190}, {350, 200}}};
  constexpr double kHalf = 20;
  for (const Case& c : cases) {
    EdgePool pool;
    Stroker stroker(pool.target(), &pool.head, strokeFlags(StrokeJoin::kRound, StrokeCap::kRound, StrokeCap::kRound), 0);
    stroker.beginPath(40, nullptr);
    QuadCurve curve;
    curve.set(c.start, c.control, c.end);
    stroker.addSegment(curve);
    stroker.endPath();
    const auto edges = pool.edges();
    std::vector<std::pair<double, double>> points;
    for (int i = 0; i <= 2000; ++i) {
      const double t = i / 2000.0, u = 1 - t;
      points.emplace_back(u * u * c.start.x + 2 * t * u * c.control.x + t * t * c.end.x,
                          u * u * c.start.y + 2 * t * u * c.control.y + t * t * c.end.y);
    }
    int missed = 0, spilled = 0;
    for (int y = 0; y < 400; y += 3) {
      for (int x = 0; x < 400; x += 3) {
        double d = 1e9;
        for (const auto& [px, py] : points) d = std::min(d, std::hypot(x + 0.5 - px, y - py));
        const bool filled = windingAt(edges, x + 0.5, y) != 0;
        if (d < kHalf - 2 && !filled) ++missed;
        if (d > kHalf + 2 && filled) ++spilled;
      }
    }
    EXPECT_EQ(missed, 0) << c.control.x;
    EXPECT_EQ(spilled, 0) << c.control.x;
  }
}

}  // namespace
