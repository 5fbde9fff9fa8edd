// The quadratic Bezier segment shared by shape decoding, edge building,
// stroking and hit testing: splitting, bounds, flatness, offsets and ray
// crossings, all in integer arithmetic.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"
#include "base/IntRect.h"

// A compact copy of a curve in 16-bit coordinates.
struct ShortCurve {
  int16_t startX = 0;
  int16_t startY = 0;
  int16_t controlX = 0;
  int16_t controlY = 0;
  int16_t endX = 0;
  int16_t endY = 0;
  // Set when the curve is flat enough to be drawn as its chord.
  bool flat = false;
};

// Extreme value of one coordinate of the curve with control values a, b, c
// when it lies strictly inside the segment; otherwise a.
int32_t quadExtremum(int32_t a, int32_t b, int32_t c);

// Start, control and end point. A straight segment keeps its chord's
// midpoint as control point and the line flag set.
struct QuadCurve {
  IntPoint start;
  IntPoint control;
  IntPoint end;
  int32_t isLine = 0;  // 1 for a straight segment

  friend bool operator==(const QuadCurve&, const QuadCurve&) = default;

  void set(IntPoint start, IntPoint control, IntPoint end);
  void setLine(IntPoint start, IntPoint end);

  IntRect hullBounds() const;
  IntRect tightBounds() const;

  // De Casteljau splits; both halves keep the line flag.
  void splitHalf(QuadCurve* first, QuadCurve* second) const;
  void splitAt(int32_t t, QuadCurve* first, QuadCurve* second) const;

  // The four points of the equal cubic: start, two controls, end.
  void toCubic(IntPoint out[4]) const;

  // The stroker's test for a curve bent too much to offset in one piece.
  bool needsSplitForStroke() const;
  // The curve parallel to this one through two offset end points.
  QuadCurve offsetThrough(IntPoint newStart, IntPoint newEnd) const;

  // Octagonal distance of the control point from the chord midpoint; 0 for
  // a line.
  int32_t flatness() const;
  QuadCurve reverse() const;

  // Crossings of the ray from point towards +x. Half-open in y, so a ray
  // through a shared end point counts once. depth is 0 for the first call.
  uint16_t crossingsRight(IntPoint point, int depth = 0) const;

  ShortCurve toShortCurve() const;
};
