// Integer rectangles in twips with an empty sentinel: set operations,
// insets, anchors, gaps, remapping and interpolation.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"

// An inclusive rectangle. The empty rectangle holds kEmptyValue in all four
// sides and is recognised by xmin alone, so every operation that makes an
// empty result writes the whole sentinel.
struct IntRect {
  // 0x7FFFFFF, not 0x7FFFFFFF: sums of two empty sides still fit in 32 bits.
  static constexpr int32_t kEmptyValue = 0x7FFFFFF;
  static constexpr int32_t kHugeMin = -4194304;
  static constexpr int32_t kHugeMax = 4194303;

  int32_t xmin = kEmptyValue;
  int32_t xmax = kEmptyValue;
  int32_t ymin = kEmptyValue;
  int32_t ymax = kEmptyValue;

  friend bool operator==(const IntRect&, const IntRect&) = default;

  static IntRect fromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  static IntRect fromPoints(IntPoint p, IntPoint q);

  bool isEmpty() const { return xmin == kEmptyValue; }
  void setEmpty();
  void setHuge();

  // Each of these leaves an empty rectangle empty, and makes the rectangle
  // empty when its sides cross.
  void offset(int32_t dx, int32_t dy);
  void inset(int32_t n);
  void outset(int32_t n);
  void scaleBy(int32_t k);

  // Grows to include p; an empty rectangle becomes the point.
  void includePoint(IntPoint p);

  // Corner or edge midpoint n (0..7, see the .cpp); any other n is the centre.
  static IntPoint anchorPoint(const IntRect& r, int n);

  static IntRect intersect(const IntRect& r, const IntRect& s);
  static IntRect unite(const IntRect& r, const IntRect& s);
  // Inclusive: rectangles that share only an edge overlap. False when r is empty.
  static bool overlaps(const IntRect& r, const IntRect& s);
  static bool containsPoint(const IntRect& r, IntPoint p);
  // s within r, inclusive; emptiness is not tested.
  static bool containsRect(const IntRect& r, const IntRect& s);

  static int32_t diagonalLength(const IntRect& r);
  // Length of the horizontal and vertical gaps between r and s (0 on an
  // axis where they overlap).
  static int32_t gapLength(const IntRect& r, const IntRect& s);

  // Moves each side of r by the displacement of the same side from `from` to
  // `to`, scaled by r's size over from's size.
  static void remap(const IntRect& from, const IntRect& to, IntRect* r);

  // Each side r0 + fixMul(r1 - r0, t), t a 16.16 ratio.
  static IntRect interpolate(const IntRect& r0, const IntRect& r1, int32_t t);

  // Two empty rectangles are equal, an empty and a non-empty one are not;
  // otherwise every side may differ by tolerance.
  static bool nearlyEqual(const IntRect& r, const IntRect& s, int32_t tolerance);
};

// |x - y| <= epsilon; false when either is NaN.
bool doublesNearlyEqual(double x, double y, double epsilon);
