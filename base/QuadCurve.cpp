// Quadratic curve operations.
#include "base/QuadCurve.h"

#include "runtime/values/Numeric.h"

namespace {

// 2/3 in 16.16, for the cubic control points.
constexpr int32_t kTwoThirds = 43690;

// Recursion limit of the crossing count: 12 halvings shrink any twip-sized
// curve below the size at which it is taken as its chord.
constexpr int kMaxCrossingDepth = 12;
// Curves whose hull diagonal is at most this long count as their chord.
constexpr int32_t kChordDiagonal = 4;

// Curves flatter than this are drawn as their chord in compact form.
constexpr int32_t kShortCurveFlatness = 2;

// A bend of this octagonal distance or less never asks for a stroke split, however short the
// chord.
constexpr int32_t kStrokeBendLimit = 6;

int32_t magnitude(int32_t v) { return v < 0 ? wrappingNeg32(v) : v; }

IntPoint difference(IntPoint p, IntPoint q) { return {wrappingSub32(p.x, q.x), wrappingSub32(p.y, q.y)}; }
IntPoint sum(IntPoint p, IntPoint q) { return {wrappingAdd32(p.x, q.x), wrappingAdd32(p.y, q.y)}; }

}  // namespace

// The coordinate is a - 2*t*e + t*t*s, level at t = e / s. That t lies between 0 and 1 only when e
// and s agree in sign and e is no larger in magnitude; s = 0 is turned away too, so it never
// divides. For 0, 100, 0: s = -200, e = -100, t = 0x8000, giving -50 + 0 + 100 = 50.
int32_t quadExtremum(int32_t a, int32_t b, int32_t c) {
  const int32_t s = wrappingAdd32(wrappingSub32(a, wrappingMul32(2, b)), c);
  const int32_t e = wrappingSub32(a, b);
  if (!(s > 0 && e >= 0) && !(s < 0 && e <= 0)) return a;
  if (magnitude(s) < magnitude(e)) return a;
  const int32_t t = fixedDiv(e, s);
  return wrappingSub32(wrappingAdd32(fixMul(fixMul(t, t), s), a), wrappingMul32(2, fixMul(t, e)));
}

void QuadCurve::set(IntPoint newStart, IntPoint newControl, IntPoint newEnd) {
  start = newStart;
  control = newControl;
  end = newEnd;
  isLine = 0;
}

void QuadCurve::setLine(IntPoint newStart, IntPoint newEnd) {
  start = newStart;
  control = IntPoint::midpoint(newStart, newEnd);
  end = newEnd;
  isLine = 1;
}

IntRect QuadCurve::hullBounds() const {
  IntRect bounds = IntRect::fromPoints(start, end);
  if (!isLine) bounds.includePoint(control);
  return bounds;
}

IntRect QuadCurve::tightBounds() const {
  IntRect bounds = IntRect::fromPoints(start, end);
  if (!isLine) {
    // The two extremes may belong to different t, so this point need not be on the curve; only its
    // coordinates matter. An axis without an extremum yields the start coordinate, which is
    // already inside the box.
    bounds.includePoint({quadExtremum(start.x, control.x, end.x), quadExtremum(start.y, control.y, end.y)});
  }
  return bounds;
}

void QuadCurve::splitHalf(QuadCurve* first, QuadCurve* second) const {
  const IntPoint q0 = IntPoint::midpoint(start, control);
  const IntPoint q1 = IntPoint::midpoint(control, end);
  const IntPoint m = IntPoint::midpoint(q0, q1);
  const QuadCurve source = *this;  // first or second may be this curve
  *first = {source.start, q0, m, source.isLine};
  *second = {m, q1, source.end, source.isLine};
}

void QuadCurve::splitAt(int32_t t, QuadCurve* first, QuadCurve* second) const {
  // lerp weights its first operand by t, so the later point comes first: t = 0 gives start and t =
  // 0x10000 gives control.
  const IntPoint q0 = IntPoint::lerp(control, start, t);
  const IntPoint q1 = IntPoint::lerp(end, control, t);
  const IntPoint m = IntPoint::lerp(q1, q0, t);
  const QuadCurve source = *this;
  *first = {source.start, q0, m, source.isLine};
  *second = {m, q1, source.end, source.isLine};
}

void QuadCurve::toCubic(IntPoint out[4]) const {
  out[0] = start;
  out[1] = sum(start, IntPoint::scale(difference(control, start), kTwoThirds));
  out[2] = sum(end, IntPoint::scale(difference(control, end), kTwoThirds));
  out[3] = end;
}

bool QuadCurve::needsSplitForStroke() const {
  if (isLine) return false;
  const int32_t bend = IntPoint::octagonalDistance(control, IntPoint::midpoint(start, end));
  // With the ends at (0, 0) and (20, 0) and the control at (10, 30), the bend is 30 and the chord
  // 20 is under 60, so the curve is split; a chord of 100 with the same bend is not.
  return bend > kStrokeBendLimit && IntPoint::octagonalDistance(start, end) < wrappingMul32(2, bend);
}

QuadCurve QuadCurve::offsetThrough(IntPoint newStart, IntPoint newEnd) const {
  const int32_t chord = IntPoint::distance(start, end);
  // Ratio of the new chord to the old in 16.16; coinciding end points keep the arm at its own size
  // instead of dividing by zero.
  const int32_t k = chord <= 0 ? 0x10000 : fixedDiv(IntPoint::distance(newStart, newEnd), chord);
  const IntPoint arm0 = difference(control, start);
  const IntPoint arm1 = difference(control, end);
  QuadCurve out;
  IntPoint newControl;
  // The longer control arm is scaled and attached to its own new end point; on a tie the end's arm
  // is used.
  if (IntPoint::octagonalLength(arm1) < IntPoint::octagonalLength(arm0)) {
    newControl = sum(newStart, IntPoint::scale(arm0, k));
  } else {
    newControl = sum(newEnd, IntPoint::scale(arm1, k));
  }
  out.set(newStart, newControl, newEnd);
  return out;
}

int32_t QuadCurve::flatness() const {
  if (isLine) return 0;
  return IntPoint::octagonalLength(difference(IntPoint::midpoint(start, end), control));
}

QuadCurve QuadCurve::reverse() const { return {end, control, start, isLine}; }

uint16_t QuadCurve::crossingsRight(IntPoint point, int depth) const {
  const IntRect bounds = hullBounds();
  if (bounds.xmax < point.x || point.y < bounds.ymin || point.y >= bounds.ymax) return 0;
  // Halving is needed only while the point is inside the hull box. With the box wholly to the
  // right, the sides on which the end points lie settle the parity: an arch that the ray enters
  // and leaves counts 0, not 2.
  if (IntRect::containsPoint(bounds, point) && depth < kMaxCrossingDepth &&
      IntRect::diagonalLength(bounds) > kChordDiagonal) {
    QuadCurve first;
    QuadCurve second;
    splitHalf(&first, &second);
    return static_cast<uint16_t>(first.crossingsRight(point, depth + 1) + second.crossingsRight(point, depth + 1));
  }
  if (start.y == end.y) return 0;
  const int32_t low = start.y < end.y ? start.y : end.y;
  const int32_t high = start.y < end.y ? end.y : start.y;
  // At y = 10, a chord from 0 to 10 gives 0 and the next one from 10 to 20 gives 1, so their joint
  // counts once.
  return (low <= point.y && point.y < high) ? 1 : 0;
}

ShortCurve QuadCurve::toShortCurve() const {
  ShortCurve out;
  // The casts keep the low 16 bits, so coordinates must lie in -32768 to 32767; flatness below
  // still uses the full values.
  out.startX = static_cast<int16_t>(start.x);
  out.startY = static_cast<int16_t>(start.y);
  out.controlX = static_cast<int16_t>(control.x);
  out.controlY = static_cast<int16_t>(control.y);
  out.endX = static_cast<int16_t>(end.x);
  out.endY = static_cast<int16_t>(end.y);
  out.flat = flatness() < kShortCurveFlatness;
  return out;
}
