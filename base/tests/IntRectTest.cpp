// Rectangle operations: the empty sentinel through every operation, set
// operations at touching edges, insets, anchors, gaps and remapping.
#include "base/IntRect.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// The default constructor yields the empty sentinel, so this constant serves both as an operand
// and as an expected result. Braced rectangles list low x, high x, low y, high y: {0, 10, 0, 20}
// moved by (-5, 7) is {-5, 5, 7, 27}.
const IntRect kEmpty;

TEST(IntRectTest, EmptySentinelSurvivesMovesAndResizes) {
  IntRect r;
  EXPECT_TRUE(r.isEmpty());
  r.offset(100, -100);
  r.inset(3);
  r.outset(3);
  // Each of these calls has to leave the sentinel untouched. Plain arithmetic would turn 0x7FFFFFF
  // into other numbers, and the exact comparison below would fail.
  r.scaleBy(-2);
  EXPECT_EQ(r, (IntRect{0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF}));
}

TEST(IntRectTest, InsetOutsetAndScaleEmptyTheRectangleWhenItInverts) {
  struct Case {
    const char* what;
    void (*change)(IntRect*);
    IntRect expected;
  };
  // Inset by n gives {n, 10 - n, n, 20 - n}. At 5 the x sides meet at 5, which is still a
  // rectangle. At 6 they would be 6 and 4, and the whole rectangle becomes the sentinel although
  // y, 6 to 14, is still in order.
  const Case cases[] = {
      {"inset 2", [](IntRect* r) { r->inset(2); }, {2, 8, 2, 18}},
      {"inset 5 keeps a one-line rectangle", [](IntRect* r) { r->inset(5); }, {5, 5, 5, 15}},
      {"inset 6 inverts x", [](IntRect* r) { r->inset(6); }, kEmpty},
      {"outset -6 inverts x", [](IntRect* r) { r->outset(-6); }, kEmpty},
      {"outset 4", [](IntRect* r) { r->outset(4); }, {-4, 14, -4, 24}},
      {"scale by 3", [](IntRect* r) { r->scaleBy(3); }, {0, 30, 0, 60}},
      {"scale by -1 inverts", [](IntRect* r) { r->scaleBy(-1); }, kEmpty},
      {"offset", [](IntRect* r) { r->offset(-5, 7); }, {-5, 5, 7, 27}},
  };
  for (const Case& c : cases) {
    IntRect r{0, 10, 0, 20};
    c.change(&r);
    EXPECT_EQ(r, c.expected) << c.what;
  }
}

TEST(IntRectTest, IntersectUniteAndOverlapAtTouchingEdges) {
  const IntRect a{0, 10, 0, 10};
  const IntRect corner{10, 20, 10, 20};
  const IntRect apart{11, 20, 0, 10};
  // Sides are inclusive, so the shared corner gives a rectangle of zero size at (10, 10), which is
  // not the same as empty.
  EXPECT_EQ(IntRect::intersect(a, corner), (IntRect{10, 10, 10, 10}));
  EXPECT_TRUE(IntRect::intersect(a, apart).isEmpty());
  EXPECT_TRUE(IntRect::intersect(a, kEmpty).isEmpty());
  EXPECT_TRUE(IntRect::intersect(kEmpty, a).isEmpty());
  EXPECT_TRUE(IntRect::overlaps(a, corner));
  EXPECT_FALSE(IntRect::overlaps(a, apart));
  EXPECT_FALSE(IntRect::overlaps(kEmpty, a));
  // The sentinel's sides must stay out of the minimum and maximum, or the high sides of the union
  // would become 0x7FFFFFF.
  EXPECT_EQ(IntRect::unite(kEmpty, a), a);
  EXPECT_EQ(IntRect::unite(a, kEmpty), a);
  EXPECT_EQ(IntRect::unite(a, apart), (IntRect{0, 20, 0, 10}));
}

TEST(IntRectTest, ContainmentIsInclusive) {
  const IntRect r{0, 10, 0, 10};
  EXPECT_TRUE(IntRect::containsPoint(r, {10, 0}));
  EXPECT_FALSE(IntRect::containsPoint(r, {11, 0}));
  EXPECT_TRUE(IntRect::containsRect(r, r));
  EXPECT_FALSE(IntRect::containsRect(r, {0, 11, 0, 10}));
}

TEST(IntRectTest, IncludePointGrowsFromEmpty) {
  IntRect r;
  // The first point sets all four sides. Merely widening the sentinel would leave 0x7FFFFFF as the
  // high sides.
  r.includePoint({5, -3});
  EXPECT_EQ(r, (IntRect{5, 5, -3, -3}));
  r.includePoint({-1, 4});
  EXPECT_EQ(r, (IntRect{-1, 5, -3, 4}));
}

TEST(IntRectTest, AnchorPointsGoRoundCornersThenEdgeMidpoints) {
  const IntRect r{0, 10, 0, 21};
  // The odd height shows the rounding: 21 / 2 = 10.5 becomes 10. Index 8 is the centre, and so is
  // -1.
  const IntPoint expected[] = {{0, 21}, {10, 21}, {10, 0}, {0, 0}, {5, 21}, {10, 10}, {5, 0}, {0, 10}, {5, 10}};
  for (int n = 0; n < 9; ++n) EXPECT_EQ(IntRect::anchorPoint(r, n), expected[n]) << n;
  EXPECT_EQ(IntRect::anchorPoint(r, -1), (IntPoint{5, 10}));
}

TEST(IntRectTest, GapAndDiagonalLengths) {
  // A 3-4-5 triangle in 16.16. The shift drops the low 8 bits, so a result up to 255 units above
  // the exact length still passes.
  EXPECT_EQ(IntRect::diagonalLength({0, 3 << 16, 0, 4 << 16}) >> 8, (5 << 16) >> 8);
  // Overlapping in y: only the x gap counts.
  EXPECT_EQ(IntRect::gapLength({0, 10, 0, 10}, {30, 40, 5, 50}), 20);
  EXPECT_EQ(IntRect::gapLength({0, 10, 0, 10}, {5, 6, 5, 6}), 0);
}

TEST(IntRectTest, RemapMovesSidesByScaledDisplacement) {
  // from grows by 10 on the right; r is half as wide, so its right side
  // moves by 5.
  IntRect r{0, 50, 0, 100};
  IntRect::remap({0, 100, 0, 100}, {0, 110, -20, 100}, &r);
  EXPECT_EQ(r, (IntRect{0, 55, -20, 100}));
  // Products past 32 bits (50000 * 100000) still give the right side.
  IntRect wide{0, 100000, 0, 10};
  IntRect::remap({0, 100000, 0, 10}, {0, 150000, 0, 10}, &wide);
  EXPECT_EQ(wide, (IntRect{0, 150000, 0, 10}));
  // A zero-sized source counts as one unit wide.
  IntRect small{0, 3, 0, 3};
  // The x sides move by -1 and +1, each scaled by 3 / 1, so 0 becomes -3 and 3 becomes 6. The y
  // sides of the source stay put.
  IntRect::remap({5, 5, 5, 5}, {4, 6, 5, 5}, &small);
  EXPECT_EQ(small, (IntRect{-3, 6, 0, 3}));
}

TEST(IntRectTest, InterpolateAndNearlyEqual) {
  const IntRect r0{0, 100, 0, 100};
  const IntRect r1{100, 300, -100, 100};
  EXPECT_EQ(IntRect::interpolate(r0, r1, 0), r0);
  EXPECT_EQ(IntRect::interpolate(r0, r1, 0x10000), r1);
  // The position is a 16.16 fraction, so 0x8000 is one half: the high x side goes halfway from 100
  // to 300.
  EXPECT_EQ(IntRect::interpolate(r0, r1, 0x8000), (IntRect{50, 200, -50, 100}));
  EXPECT_TRUE(IntRect::nearlyEqual(kEmpty, kEmpty, 0));
  EXPECT_FALSE(IntRect::nearlyEqual(kEmpty, r0, 1000));
  EXPECT_TRUE(IntRect::nearlyEqual(r0, {2, 98, -2, 102}, 2));
  EXPECT_FALSE(IntRect::nearlyEqual(r0, {3, 98, -2, 102}, 2));
}

TEST(IntRectTest, FromCornersOrders) {
  // The arguments run x, y, x, y, unlike the braced order of the sides.
  EXPECT_EQ(IntRect::fromCorners(10, -5, -10, 5), (IntRect{-10, 10, -5, 5}));
  EXPECT_EQ(IntRect::fromPoints({3, 4}, {1, 2}), (IntRect{1, 3, 2, 4}));
  IntRect huge;
  huge.setHuge();
  EXPECT_EQ(huge, (IntRect{-4194304, 4194303, -4194304, 4194303}));
}

TEST(DoublesNearlyEqualTest, NanIsNeverEqual) {
  EXPECT_TRUE(doublesNearlyEqual(1.0, 1.25, 0.25));
  EXPECT_FALSE(doublesNearlyEqual(1.0, 1.26, 0.25));
  // A comparison with NaN is false, so even a huge tolerance must not let two NaNs match.
  EXPECT_FALSE(doublesNearlyEqual(std::nan(""), std::nan(""), 1e9));
}

}  // namespace
