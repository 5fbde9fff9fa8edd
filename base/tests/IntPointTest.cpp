// Point operations: the table-driven length against the true length, the
// octagonal approximation, interpolation, angles and setLength.
#include "base/IntPoint.h"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace {

TEST(IntPointTest, LengthFollowsTheEuclideanLengthClosely) {
  EXPECT_EQ(IntPoint::length({0, 0}), 0);
  EXPECT_NEAR(IntPoint::length({3 << 16, 4 << 16}), 5 << 16, 8);
  EXPECT_EQ(IntPoint::length({-7, 0}), 7);
  // The table interpolation is accurate to a few parts per million over
  // every direction.
  for (int step = 0; step <= 64; ++step) {
    const double angle = step * (std::numbers::pi / 2) / 64;
    const int32_t x = static_cast<int32_t>(std::lround(1e6 * std::cos(angle)));
    const int32_t y = static_cast<int32_t>(std::lround(-1e6 * std::sin(angle)));
    const double truth = std::hypot(x, y);
    EXPECT_NEAR(IntPoint::length({x, y}), truth, truth * 2e-5 + 1) << step;
  }
  // The most negative coordinate counts as the largest positive one.
  EXPECT_EQ(IntPoint::length({INT32_MIN, 0}), INT32_MAX);
  // A length past the largest value holds there instead of wrapping negative.
  EXPECT_EQ(IntPoint::length({INT32_MIN, INT32_MIN}), INT32_MAX);
  EXPECT_EQ(IntPoint::length({2000000000, -2000000000}), INT32_MAX);
  EXPECT_NEAR(IntPoint::length({1500000000, 1500000000}), 2121320344.0, 2121320344.0 * 2e-5);
}

TEST(IntPointTest, OctagonalLengthSubtractsHalfTheShorterSide) {
  EXPECT_EQ(IntPoint::octagonalLength({10, -4}), 12);
  EXPECT_EQ(IntPoint::octagonalLength({-3, 3}), 5);
  EXPECT_EQ(IntPoint::octagonalDistance({1, 1}, {11, 5}), 12);
}

TEST(IntPointTest, MidpointScaleAndLerpUseArithmeticShiftsAndFixMul) {
  EXPECT_EQ(IntPoint::midpoint({-3, 3}, {0, 0}), (IntPoint{-2, 1}));
  EXPECT_EQ(IntPoint::scale({100, -100}, 0x8000), (IntPoint{50, -50}));
  EXPECT_EQ(IntPoint::scale({3, 0}, 0x8000), (IntPoint{2, 0}));  // 1.5 rounds up
  EXPECT_EQ(IntPoint::lerp({100, 200}, {0, 0}, 0x4000), (IntPoint{25, 50}));
  EXPECT_EQ(IntPoint::lerp({100, 200}, {50, 0}, 0x10000), (IntPoint{100, 200}));
}

TEST(IntPointTest, AnglesAndPolarPointsInFixedDegrees) {
  EXPECT_NEAR(IntPoint::angle({0, 100}), 90 << 16, 64);
  EXPECT_NEAR(IntPoint::angle({-10, 10}, {0, 0}), 135 << 16, 64);
  EXPECT_NEAR(IntPoint::angle({5, 5}, {5, 0}), 90 << 16, 64);
  const IntPoint origin{10, 20};
  const IntPoint p = IntPoint::fromPolar(1000, 90 << 16, &origin);
  EXPECT_NEAR(p.x, 10, 1);
  EXPECT_NEAR(p.y, 1020, 1);
  const IntPoint q = IntPoint::fromPolar(1000, 180 << 16, nullptr);
  EXPECT_NEAR(q.x, -1000, 1);
  EXPECT_NEAR(q.y, 0, 1);
}

TEST(IntPointTest, SetLengthKeepsDirectionAndIgnoresZeroVectors) {
  IntPoint p{30, 40};
  IntPoint::setLength(&p, 100);
  EXPECT_EQ(p, (IntPoint{60, 80}));
  IntPoint zero{0, 0};
  IntPoint::setLength(&zero, 100);
  EXPECT_EQ(zero, (IntPoint{0, 0}));
  IntPoint negative{-3, 0};
  IntPoint::setLength(&negative, 9);
  EXPECT_EQ(negative, (IntPoint{-9, 0}));
}

}  // namespace
