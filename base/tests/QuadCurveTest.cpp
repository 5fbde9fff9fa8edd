// Quadratic curves: extremum, bounds, splitting, cubic form, offsets and the
// ray-crossing count used by hit tests.
#include "base/QuadCurve.h"

#include <gtest/gtest.h>

namespace {

QuadCurve curve(IntPoint start, IntPoint control, IntPoint end) {
  QuadCurve q;
  q.set(start, control, end);
  return q;
}

QuadCurve line(IntPoint start, IntPoint end) {
  QuadCurve q;
  q.setLine(start, end);
  return q;
}

TEST(QuadCurveTest, ExtremumInsideTheSegmentOnly) {
  EXPECT_EQ(quadExtremum(0, 10, 0), 5);
  EXPECT_EQ(quadExtremum(0, -10, 0), -5);
  EXPECT_EQ(quadExtremum(0, 5, 10), 0);   // monotone
  EXPECT_EQ(quadExtremum(7, 7, 7), 7);    // s = 0
  EXPECT_EQ(quadExtremum(0, 10, 30), 0);  // extremum before t = 0
}

TEST(QuadCurveTest, TightBoundsFollowTheCurveAndHullBoundsItsControlPoint) {
  const QuadCurve q = curve({0, 0}, {10, 10}, {20, 0});
  EXPECT_EQ(q.tightBounds(), (IntRect{0, 20, 0, 5}));
  EXPECT_EQ(q.hullBounds(), (IntRect{0, 20, 0, 10}));
  const QuadCurve l = line({0, 0}, {20, 10});
  EXPECT_EQ(l.control, (IntPoint{10, 5}));
  EXPECT_EQ(l.hullBounds(), (IntRect{0, 20, 0, 10}));
}

TEST(QuadCurveTest, SplitsShareTheirMiddlePointAndKeepTheLineFlag) {
  QuadCurve first;
  QuadCurve second;
  curve({0, 0}, {10, 10}, {20, 0}).splitHalf(&first, &second);
  EXPECT_EQ(first, curve({0, 0}, {5, 5}, {10, 5}));
  EXPECT_EQ(second, curve({10, 5}, {15, 5}, {20, 0}));
  line({0, 0}, {40, 0}).splitHalf(&first, &second);
  EXPECT_TRUE(first.isLine && second.isLine);
  EXPECT_EQ(first.end, (IntPoint{20, 0}));
  curve({0, 0}, {100, 100}, {200, 0}).splitAt(0x4000, &first, &second);
  EXPECT_EQ(first.end, second.start);
  EXPECT_EQ(first.end, (IntPoint{50, 38}));  // B(1/4) = (50, 37.5) rounded up
  // Splitting into the curve itself works.
  QuadCurve q = curve({0, 0}, {10, 10}, {20, 0});
  q.splitHalf(&q, &second);
  EXPECT_EQ(q, curve({0, 0}, {5, 5}, {10, 5}));
}

TEST(QuadCurveTest, CubicControlsLieTwoThirdsTowardsTheControlPoint) {
  IntPoint cubic[4];
  curve({0, 0}, {300, 300}, {600, 0}).toCubic(cubic);
  EXPECT_EQ(cubic[0], (IntPoint{0, 0}));
  EXPECT_EQ(cubic[1], (IntPoint{200, 200}));
  EXPECT_EQ(cubic[2], (IntPoint{400, 200}));
  EXPECT_EQ(cubic[3], (IntPoint{600, 0}));
}

TEST(QuadCurveTest, FlatnessReverseAndShortForm) {
  EXPECT_EQ(line({0, 0}, {100, 0}).flatness(), 0);
  EXPECT_EQ(curve({0, 0}, {50, 10}, {100, 0}).flatness(), 10);
  const QuadCurve r = curve({1, 2}, {3, 4}, {5, 6}).reverse();
  EXPECT_EQ(r, curve({5, 6}, {3, 4}, {1, 2}));
  EXPECT_TRUE(curve({0, 0}, {50, 1}, {100, 0}).toShortCurve().flat);
  const ShortCurve s = curve({0, 0}, {50, 10}, {70000, 0}).toShortCurve();
  EXPECT_FALSE(s.flat);
  EXPECT_EQ(s.endX, static_cast<int16_t>(70000));  // modular narrowing
}

TEST(QuadCurveTest, StrokeSplitTestNeedsABendAgainstAShortChord) {
  EXPECT_FALSE(line({0, 0}, {10, 0}).needsSplitForStroke());
  EXPECT_TRUE(curve({0, 0}, {5, 20}, {10, 0}).needsSplitForStroke());
  EXPECT_FALSE(curve({0, 0}, {50, 20}, {100, 0}).needsSplitForStroke());
  EXPECT_FALSE(curve({0, 0}, {5, 3}, {10, 0}).needsSplitForStroke());
}

TEST(QuadCurveTest, OffsetThroughScalesTheShorterArm) {
  const QuadCurve q = curve({0, 0}, {50, 50}, {100, 0});
  const QuadCurve moved = q.offsetThrough({0, 10}, {100, 10});
  EXPECT_EQ(moved, curve({0, 10}, {50, 60}, {100, 10}));
  // Collapsed end points give k = 0 and the control point on them.
  const QuadCurve collapsed = q.offsetThrough({7, 7}, {7, 7});
  EXPECT_EQ(collapsed.control, (IntPoint{7, 7}));
  EXPECT_FALSE(collapsed.isLine);
}

TEST(QuadCurveTest, CrossingsCountHalfOpenInY) {
  const QuadCurve vertical = line({10, 0}, {10, 10});
  EXPECT_EQ(vertical.crossingsRight({0, 10}), 0);
  EXPECT_EQ(vertical.crossingsRight({0, 0}), 1);
  EXPECT_EQ(vertical.crossingsRight({0, 5}), 1);
  EXPECT_EQ(vertical.crossingsRight({11, 5}), 0);
  // A ray from outside the hull meets the curve as its chord: a hump whose
  // ends lie on one line gives 0 (the same parity as its two true
  // crossings). From inside the hull the curve is halved until the pieces
  // count as chords.
  const QuadCurve hump = curve({0, 0}, {1000, 2000}, {2000, 0});
  EXPECT_EQ(hump.crossingsRight({-5, 500}), 0);
  EXPECT_EQ(hump.crossingsRight({1000, 500}), 1);
  EXPECT_EQ(hump.crossingsRight({100, 500}), 2);
  EXPECT_EQ(hump.crossingsRight({1000, 1500}), 0);
  const QuadCurve rising = curve({0, 0}, {1000, 2000}, {2000, 1000});
  EXPECT_EQ(rising.crossingsRight({-5, 500}), 1);
}

}  // namespace
