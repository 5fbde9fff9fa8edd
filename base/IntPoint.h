// Integer points in twips: midpoints, fixed-point scaling and interpolation,
// table-driven lengths, angles and polar construction.
#pragma once

#include <cstdint>

// A point in twips (or sub-pixel units). Factors and parameters taken by the
// operations below are 16.16 fixed point; angles are 16.16 degrees.
struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;

  friend bool operator==(const IntPoint&, const IntPoint&) = default;

  // ((p.x + q.x) >> 1, (p.y + q.y) >> 1) with 32-bit sums and arithmetic shifts.
  static IntPoint midpoint(IntPoint p, IntPoint q);
  // Each coordinate multiplied by a 16.16 factor with fixMul.
  static IntPoint scale(IntPoint p, int32_t factor);
  // from + fixMul(to - from, t) per coordinate (t = 0 gives from, 65536 gives to).
  static IntPoint lerp(IntPoint to, IntPoint from, int32_t t);

  // |x| + |y| - min(|x|, |y|) / 2: a cheap length accurate to about 8%.
  static int32_t octagonalLength(IntPoint p);
  static int32_t octagonalDistance(IntPoint p, IntPoint q);

  // The Euclidean length from a 66-entry table of sqrt(1 + r^2), where r is
  // the ratio of the shorter to the longer coordinate.
  static int32_t length(IntPoint p);
  static int32_t distance(IntPoint p, IntPoint q);

  // Direction of p seen from origin (or from (0, 0)), 16.16 degrees.
  static int32_t angle(IntPoint p);
  static int32_t angle(IntPoint p, IntPoint origin);

  // The point at a radius and a 16.16-degree angle, moved by origin when one
  // is given.
  static IntPoint fromPolar(int32_t radius, int32_t angle, const IntPoint* origin);

  // Rescales p to the given length; a zero vector stays as it is.
  static void setLength(IntPoint* p, int32_t length);
};

struct FloatPoint {
  float x = 0;
  float y = 0;

  static float length(FloatPoint p);
};
