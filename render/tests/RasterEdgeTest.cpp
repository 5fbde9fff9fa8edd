// Tests of active-edge setup and the line and curve steppers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "render/RasterEdge.h"
#include "render/Rasterizer.h"
#include "runtime/values/Numeric.h"

namespace {

RasterEdge lineEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  RasterEdge e;
  e.straight = 1;
  e.x0 = static_cast<int16_t>(x0);
  e.y0 = static_cast<int16_t>(y0);
  e.x1 = static_cast<int16_t>(x1);
  e.y1 = static_cast<int16_t>(y1);
  return e;
}

RasterEdge curveEdge(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1) {
  RasterEdge e = lineEdge(x0, y0, x1, y1);
  e.straight = 0;
  e.cx = static_cast<int16_t>(cx);
  e.cy = static_cast<int16_t>(cy);
  return e;
}

// The x of an edge on each of its rows, set up at `firstRow` and stepped
// down from there.
std::vector<int32_t> walk(const RasterEdge& source, int32_t firstRow, CurveStepping stepping) {
  ActiveEdge edge;
  setupActiveEdge(edge, source, firstRow, stepping);
  std::vector<int32_t> xs{edge.x};
  for (int32_t row = firstRow + 1; row < source.y1; ++row) {
    stepActiveEdge(edge, row);
    xs.push_back(edge.x);
  }
  return xs;
}

TEST(RasterEdge, LineXIsTheExactXAtTheRowTopRoundedHalfUp) {
  // Short lines: the truncated 16.16 slope stays within the rounding of the
  // exact x except at a tie, where it can only fall below it.
  std::mt19937 random(11);
  for (int i = 0; i < 2000; ++i) {
    const int32_t x0 = static_cast<int32_t>(random() % 2001) - 1000, x1 = static_cast<int32_t>(random() % 2001) - 1000;
    const int32_t y0 = static_cast<int32_t>(random() % 200) - 100, height = 1 + static_cast<int32_t>(random() % 150);
    const std::vector<int32_t> xs = walk(lineEdge(x0, y0, x1, y0 + height), y0, CurveStepping::kNearestStep);
    ASSERT_EQ(xs.size(), static_cast<size_t>(height));
    for (int32_t k = 0; k < height; ++k) {
      // exact x = x0 + k (x1 - x0) / height; twice it, over height, rounded half up
      const int64_t twice = 2 * static_cast<int64_t>(x0) * height + 2 * static_cast<int64_t>(k) * (x1 - x0) + height;
      const int64_t expected = static_cast<int64_t>(std::floor(static_cast<double>(twice) / (2.0 * height)));
      const bool tie = (twice % (2 * height)) == 0;
      if (tie && x1 > x0)
        EXPECT_TRUE(xs[k] == expected || xs[k] == expected - 1) << x0 << "," << y0 << " -> " << x1 << " row " << k;
      else
        EXPECT_EQ(xs[k], expected) << x0 << "," << y0 << " -> " << x1 << " row " << k;
    }
  }
}

TEST(RasterEdge, LineSlopeIsTruncatedSoARisingTieRoundsDown) {
  // slope = 65536 / 6 = 10922 (truncated): at row 3 the accumulator is 32766
  // and x is 0, where the exact x of 0.5 would round up.
  EXPECT_EQ(walk(lineEdge(0, 0, 1, 6), 0, CurveStepping::kNearestStep), (std::vector<int32_t>{0, 0, 0, 0, 1, 1}));
  // Falling, the truncation is towards the upper end: 0.5 rounds up to 1.
  EXPECT_EQ(walk(lineEdge(1, 0, 0, 6), 0, CurveStepping::kNearestStep), (std::vector<int32_t>{1, 1, 1, 1, 0, 0}));
}

TEST(RasterEdge, SetupBelowTheTopAdvancesToTheRowExactly) {
  // An edge whose top lies above the clip is set up at the clip's first row;
  // it must be where stepping from its top would have brought it, on every
  // row: a redraw of part of the stage draws the rows it shares with a
  // whole redraw alike.
  struct Case {
    RasterEdge edge;
  };
  const Case cases[] = {{lineEdge(-300, -40, 500, 90)},       {lineEdge(17, -5, -3, 12)},
                        {lineEdge(5, -100, 5, 10)},           {curveEdge(0, -30, 90, -10, 10, 40)},
                        {curveEdge(100, -64, -50, 0, 80, 64)}, {curveEdge(-7, -3, -7, 2, 40, 9)}};
  for (CurveStepping stepping : {CurveStepping::kNearestStep, CurveStepping::kExact}) {
    for (const Case& c : cases) {
      const std::vector<int32_t> fromTop = walk(c.edge, c.edge.y0, stepping);
      for (int32_t start = c.edge.y0 + 1; start < c.edge.y1; ++start) {
        const std::vector<int32_t> fromStart = walk(c.edge, start, stepping);
        const std::vector<int32_t> tail(fromTop.begin() + (start - c.edge.y0), fromTop.end());
        ASSERT_EQ(fromStart, tail) << "edge from " << c.edge.x0 << "," << c.edge.y0 << " set up at row " << start;
      }
    }
  }
}

TEST(RasterEdge, VerticalLineAndSetupFieldsNeedNoStepper) {
  RasterEdge source = lineEdge(12, 3, 12, 40);
  source.direction = -1;
  ActiveEdge edge;
  setupActiveEdge(edge, source, 3, CurveStepping::kNearestStep);
  EXPECT_EQ(edge.step, EdgeStepper::kNone);
  EXPECT_EQ(edge.x, 12);
  EXPECT_EQ(edge.endRow, 40);
  EXPECT_EQ(edge.direction, -1);
  setupActiveEdge(edge, lineEdge(12, 3, 13, 40), 3, CurveStepping::kNearestStep);
  EXPECT_EQ(edge.step, EdgeStepper::kLine);
  setupActiveEdge(edge, curveEdge(12, 3, 0, 9, 13, 40), 3, CurveStepping::kNearestStep);
  EXPECT_EQ(edge.step, EdgeStepper::kCurve);
  // At factors 2 and 4 a curve whose steps rise and stay small takes the
  // exact stepper's rising form; one that turns back up does not.
  setupActiveEdge(edge, curveEdge(12, 3, 0, 9, 13, 40), 3, CurveStepping::kExact);
  EXPECT_EQ(edge.step, EdgeStepper::kCurveRising);
  setupActiveEdge(edge, curveEdge(12, 3, 0, -9, 13, 40), 3, CurveStepping::kExact);
  EXPECT_EQ(edge.step, EdgeStepper::kCurveExact);
}

// ---- Curves against a table of their forward-difference points ---------------

struct Point64 {
  int64_t x;
  int64_t y;
};

// All points the forward differences visit: n = 2 x height steps (at most
// 512), 8.24 differences with c = 2^24 / n and e = c^2 / 2^24 rounded, one
// step more than n.
std::vector<Point64> curvePoints(const RasterEdge& e) {
  const int64_t n = std::min(2 * (e.y1 - e.y0), 512);
  const int64_t c = 0x1000000 / n;
  const int64_t sq = (c * c + (1 << 23)) >> 24;
  int64_t dx = 2 * (e.cx - e.x0) * c, dy = 2 * (e.cy - e.y0) * c;
  const int64_t ddx = 2 * sq * (e.x1 + e.x0 - 2 * e.cx), ddy = 2 * sq * (e.y1 + e.y0 - 2 * e.cy);
  std::vector<Point64> points{{int64_t{e.x0} * 65536, int64_t{e.y0} * 65536}};
  for (int64_t k = 0; k <= n; ++k) {
    points.push_back({points.back().x + (dx >> 8), points.back().y + (dy >> 8)});
    dx += ddx;
    dy += ddy;
  }
  return points;
}

int32_t round16x(int64_t v) { return static_cast<int32_t>((v + 0x8000) >> 16); }

// The x of every row: the first point at or below the row's top (or the
// last point); with interpolation, taken back along the line from where the
// previous row left the curve to that point.
std::vector<int32_t> referenceCurve(const RasterEdge& e, CurveStepping stepping) {
  const std::vector<Point64> points = curvePoints(e);
  std::vector<int32_t> xs{e.x0};
  size_t at = 0;
  for (int32_t row = e.y0 + 1; row < e.y1; ++row) {
    const int64_t top = int64_t{row} * 65536;
    const size_t before = at;
    while (points[at].y < top && at + 1 < points.size()) ++at;
    const Point64 p = points[at], q = points[before];
    if (stepping == CurveStepping::kNearestStep || p.y == q.y) {
      xs.push_back(round16x(p.x));
      continue;
    }
    const int64_t product = (p.x - q.x) * (top - p.y);
    const int64_t rounded = (product >> 16) + ((product >> 15) & 1);
    xs.push_back(round16x(p.x + fixedDiv(static_cast<int32_t>(rounded), static_cast<int32_t>(p.y - q.y))));
  }
  return xs;
}

// Curves whose control point's y lies between the ends, which take the
// exact stepper's rising form, and curves that turn back, which do not.
TEST(RasterEdge, CurvesFollowTheirForwardDifferencePoints) {
  std::mt19937 random(5);
  int32_t rising = 0, turning = 0;
  for (int i = 0; i < 3000; ++i) {
    const int32_t y0 = static_cast<int32_t>(random() % 100) - 50;
    const int32_t height = 1 + static_cast<int32_t>(random() % (i % 10 == 0 ? 400 : 64));
    const int32_t x0 = static_cast<int32_t>(random() % 600) - 300, x1 = static_cast<int32_t>(random() % 600) - 300;
    const int32_t cx = static_cast<int32_t>(random() % 600) - 300;
    const int32_t cy = i % 4 == 0 ? y0 - height + static_cast<int32_t>(random() % (3 * height + 1))
                                  : y0 + static_cast<int32_t>(random() % (height + 1));
    const RasterEdge e = curveEdge(x0, y0, cx, cy, x1, y0 + height);
    ActiveEdge edge;
    setupActiveEdge(edge, e, e.y0, CurveStepping::kExact);
    (edge.step == EdgeStepper::kCurveRising ? rising : turning) += 1;
    for (CurveStepping stepping : {CurveStepping::kNearestStep, CurveStepping::kExact})
      ASSERT_EQ(walk(e, e.y0, stepping), referenceCurve(e, stepping))
          << x0 << "," << y0 << " c " << cx << "," << cy << " -> " << x1 << "," << y0 + height;
  }
  EXPECT_GT(rising, 2000);
  EXPECT_GT(turning, 200);
}

TEST(RasterEdge, ACurveOnAStraightLineStaysOnIt) {
  // With the control point at the midpoint the points lie on the line; the
  // interpolated x is within a sub-pixel of the line's, the nearest step's
  // within the x change of half a row (a step moves half a row).
  std::mt19937 random(9);
  for (int i = 0; i < 500; ++i) {
    const int32_t x0 = static_cast<int32_t>(random() % 400) - 200, x1 = static_cast<int32_t>(random() % 400) - 200;
    const int32_t y0 = static_cast<int32_t>(random() % 100), height = 2 * (1 + static_cast<int32_t>(random() % 100));
    const RasterEdge e = curveEdge(x0, y0, (x0 + x1) / 2, y0 + height / 2, x1, y0 + height);
    const std::vector<int32_t> exact = walk(e, y0, CurveStepping::kExact);
    const std::vector<int32_t> nearest = walk(e, y0, CurveStepping::kNearestStep);
    for (int32_t k = 0; k < height; ++k) {
      const double lineX = x0 + static_cast<double>(k) * (x1 - x0) / height;
      const double slope = std::abs(x1 - x0) / static_cast<double>(height);
      ASSERT_LE(std::abs(exact[k] - lineX), 1.0 + slope / 100.0) << "row " << k;
      ASSERT_LE(std::abs(nearest[k] - lineX), 1.0 + slope / 2.0) << "row " << k;
    }
  }
}

TEST(RasterEdge, ExtremeCoordinatesStayFinite) {
  // Edges across the whole 16-bit range: flat wide curves whose differences
  // pass 32 bits, and lines whose slope does.
  struct Case {
    RasterEdge edge;
  };
  const Case cases[] = {
      {lineEdge(-32768, -32768, 32767, 32767)}, {lineEdge(32767, 0, -32768, 1)},
      {curveEdge(-32768, 0, 32767, 0, -32768, 1)}, {curveEdge(-32768, -32768, 32767, 32767, 32767, -32767)},
      {curveEdge(0, -32768, -32768, 32767, 32767, 32767)}};
  for (CurveStepping stepping : {CurveStepping::kNearestStep, CurveStepping::kExact}) {
    for (const Case& c : cases) {
      RasterEdge e = c.edge;
      if (e.y1 <= e.y0) e.y1 = static_cast<int16_t>(e.y0 + 1);
      ActiveEdge edge;
      setupActiveEdge(edge, e, e.y0, stepping);
      int32_t row = e.y0;
      for (int32_t k = 0; k < 600 && row + 1 < e.y1; ++k) stepActiveEdge(edge, ++row);
      // Lines stay between their ends.
      if (e.straight != 0) {
        EXPECT_GE(edge.x, std::min(e.x0, e.x1));
        EXPECT_LE(edge.x, std::max(e.x0, e.x1));
      }
    }
  }
  // The slope of the first line: (65535 << 16) / 65535.
  ActiveEdge edge;
  setupActiveEdge(edge, lineEdge(-32768, -32768, 32767, 32767), 0, CurveStepping::kNearestStep);
  EXPECT_EQ(edge.dx, 65536);
  EXPECT_EQ(edge.x, 0);
}

TEST(RasterEdge, InterpolationDivisionIsFixedDivWithin32Bits) {
  // Around the saturation edge (a whole quotient of 2^15), the rounding
  // tie, the signs, zero and the most negative operands; then random pairs.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t den : {1, 2, 3, 7, 0x10000, 0x12345, 0x7FFF, 65535, INT32_MAX, 0}) {
    const int64_t edge = static_cast<int64_t>(den) << 15;
    for (int64_t num : {edge - 1, edge, edge + 1, int64_t{den} / 2, int64_t{den} / 2 + 1, int64_t{0}, int64_t{1}}) {
      if (num > INT32_MAX) continue;
      for (int32_t sign : {1, -1}) {
        pairs.push_back({static_cast<int32_t>(sign * num), den});
        pairs.push_back({static_cast<int32_t>(sign * num), -den});
      }
    }
  }
  // Exact halves, which round away from zero.
  for (int32_t k : {1, 3, 5, 7})
    for (int32_t sign : {1, -1}) {
      pairs.push_back({sign * k, k << 17});
      pairs.push_back({k, sign * (k << 17)});
    }
  for (int32_t v : {INT32_MIN, INT32_MAX, -1, 1}) {
    pairs.push_back({INT32_MIN, v});
    pairs.push_back({v, INT32_MIN});
  }
  std::mt19937 random(23);
  for (int i = 0; i < 20000; ++i) {
    const int shiftNum = static_cast<int>(random() % 32), shiftDen = static_cast<int>(random() % 32);
    pairs.push_back({static_cast<int32_t>(random()) >> shiftNum, static_cast<int32_t>(random()) >> shiftDen});
  }
  for (const auto& [num, den] : pairs)
    ASSERT_EQ(interpolationDivide(num, den), fixedDiv(num, den)) << num << " / " << den;
  // Past 32 bits the quotient is exact and rounded, not wrapped.
  EXPECT_EQ(interpolationDivide(static_cast<__int128>(1) << 40, int64_t{1} << 36), 16 << 16);
  EXPECT_EQ(interpolationDivide(-(static_cast<__int128>(3) << 40), int64_t{1} << 42), -(3 << 14));
}

CurveSteps stepsOf(const ActiveEdge& edge) {
  return CurveSteps{edge.xAccumulator, edge.yAccumulator, edge.dx, edge.dy, edge.stepsLeft};
}

bool sameSteps(const CurveSteps& a, const CurveSteps& b) {
  return a.x == b.x && a.y == b.y && a.dx == b.dx && a.dy == b.dy && a.stepsLeft == b.stepsLeft;
}

// The rising stepper takes over a curve wherever takesRisingSteps holds,
// at its first row or a later one: from there on it gives the exact
// stepper's x and state on every row. Curves of the edge builders' kind
// (the control point's y between the ends) are taken, short or tall, narrow
// or wide; curves that turn back up, or whose control point lies far below,
// may be refused but are never taken wrongly.
TEST(RasterEdge, RisingCurvesStepAsTheExactStepper) {
  std::mt19937 random(31);
  int taken = 0, refused = 0;
  for (int i = 0; i < 4000; ++i) {
    const int32_t y0 = static_cast<int32_t>(random() % 100) - 50;
    const int32_t height = 1 + static_cast<int32_t>(random() % (i % 10 == 0 ? 400 : 64));
    const int32_t span = i % 7 == 0 ? 60000 : 600;
    auto anyX = [&] { return static_cast<int32_t>(random() % span) - span / 2; };
    const int32_t x0 = anyX(), x1 = anyX(), cx = anyX();
    const int32_t cy = i % 5 == 0 ? y0 - 2 * height + static_cast<int32_t>(random() % (5 * height + 1))
                                  : y0 + static_cast<int32_t>(random() % (height + 1));
    const RasterEdge e = curveEdge(x0, y0, cx, cy, x1, y0 + height);
    ActiveEdge edge;
    setupActiveEdge(edge, e, e.y0, CurveStepping::kExact);
    const int32_t from = e.y0 + static_cast<int32_t>(random() % height) * (i % 2);
    for (int32_t row = e.y0 + 1; row <= from; ++row) stepActiveEdge(edge, row);
    CurveSteps rising = stepsOf(edge);
    if (!curve_step::takesRisingSteps(rising, edge.ddx, edge.ddy, e.y1 - 1)) {
      ++refused;
      continue;
    }
    ++taken;
    CurveSteps exact = rising;
    for (int32_t row = from + 1; row < e.y1; ++row) {
      ASSERT_EQ(curve_step::risingX(rising, edge.ddx, edge.ddy, row), curve_step::exactX(exact, edge.ddx, edge.ddy, row))
          << x0 << "," << y0 << " c " << cx << "," << cy << " -> " << x1 << "," << e.y1 << " row " << row;
      ASSERT_TRUE(sameSteps(rising, exact)) << "row " << row;
    }
  }
  EXPECT_GT(taken, 2500);
  EXPECT_GT(refused, 100);

  // Refused: a curve that starts upwards, one whose first y difference
  // passes 32 bits, one whose x differences pass what the quotient allows,
  // and a curve left with too few steps to reach its last row.
  struct Case {
    RasterEdge edge;
    int32_t stepsLeft;  // -2: as set up
    bool taken;
  };
  const Case cases[] = {
      {curveEdge(0, 0, 20, 16, 5, 30), -2, true},
      {curveEdge(0, 0, 10, -20, 5, 30), -2, false},
      {curveEdge(0, 0, 40, 30000, 6, 25), -2, false},
      {curveEdge(-32768, 0, 32767, 2, -32768, 4), -2, false},
      {curveEdge(0, 0, 20, 16, 5, 30), 20, false},
  };
  for (const Case& c : cases) {
    ActiveEdge edge;
    setupActiveEdge(edge, c.edge, c.edge.y0, CurveStepping::kExact);
    if (c.stepsLeft != -2) edge.stepsLeft = c.stepsLeft;
    EXPECT_EQ(curve_step::takesRisingSteps(stepsOf(edge), edge.ddx, edge.ddy, c.edge.y1 - 1), c.taken)
        << c.edge.x0 << "," << c.edge.y0 << " c " << c.edge.cx << "," << c.edge.cy << " steps " << c.stepsLeft;
  }
}

// Within its bounds the rising way back is exactX's: the interpolation
// division of the rounded product. Around a quotient's rounding tie, at the
// bounds' ends and both signs of xStep, then random steps within the bounds.
TEST(RasterEdge, TheRisingWayBackIsTheInterpolationDivision) {
  struct Steps {
    int64_t xStep, yStep, toTop;
  };
  std::vector<Steps> steps = {{0, 1, 0},         {1, 2, -1},         {-1, 2, -1},         {3, 4, -2},
                              {-3, 4, -2},       {1 << 30, 1 << 16, -(1 << 16) + 1}, {-(1 << 30), 1 << 16, -(1 << 16) + 1},
                              {1 << 30, 1, 0},   {65536, 131072, -65536}, {-65536, 131072, -65536}, {5, 3, -2}};
  std::mt19937 random(41);
  for (int i = 0; i < 200000; ++i) {
    const int64_t yStep = 1 + static_cast<int64_t>(random() % (i % 3 == 0 ? 64 : 1 << 18));
    const int64_t toTop = -static_cast<int64_t>(random() % static_cast<uint64_t>(yStep));
    const int64_t largest = std::min<int64_t>(int64_t{1} << 30, toTop == 0 ? int64_t{1} << 30 : (int64_t{1} << 46) / -toTop);
    const int64_t magnitude = static_cast<int64_t>((uint64_t{random()} << 32 | random()) % static_cast<uint64_t>(largest + 1));
    steps.push_back({i % 2 == 0 ? magnitude : -magnitude, yStep, toTop});
  }
  for (const Steps& s : steps) {
    const __int128 product = static_cast<__int128>(s.xStep) * s.toTop;
    const __int128 rounded = (product >> 16) + ((product >> 15) & 1);
    ASSERT_EQ(curve_step::risingBack(s.xStep, s.yStep, s.toTop), interpolationDivide(rounded, s.yStep))
        << s.xStep << " " << s.yStep << " " << s.toTop;
  }
}

}  // namespace
