// Integer rectangle operations.
#include "base/IntRect.h"

#include <cmath>

#include "runtime/values/Numeric.h"

namespace {

int32_t minimum(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t maximum(int32_t a, int32_t b) { return a > b ? a : b; }

// Equal sides do not count as inverted: sides are inclusive, so a rectangle of zero width or
// height is still a real one.
bool isInverted(const IntRect& r) { return r.xmax < r.xmin || r.ymax < r.ymin; }

// Distance between two sides, taken in 64 bits so that far-apart sides
// cannot overflow before the comparison.
int64_t difference(int32_t a, int32_t b) { return static_cast<int64_t>(a) - b; }

}  // namespace

IntRect IntRect::fromCorners(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // The fields are declared xmin, xmax, ymin, ymax, so the initialiser goes axis by axis; corner
  // order would mix up the sides.
  return {minimum(x1, x2), maximum(x1, x2), minimum(y1, y2), maximum(y1, y2)};
}

IntRect IntRect::fromPoints(IntPoint p, IntPoint q) { return fromCorners(p.x, p.y, q.x, q.y); }

void IntRect::setEmpty() { xmin = xmax = ymin = ymax = kEmptyValue; }

void IntRect::setHuge() {
  xmin = ymin = kHugeMin;
  xmax = ymax = kHugeMax;
}

void IntRect::offset(int32_t dx, int32_t dy) {
  // Moving the sentinel would change xmin, and the empty rectangle would then pass for a real one.
  if (isEmpty()) return;
  xmin = wrappingAdd32(xmin, dx);
  xmax = wrappingAdd32(xmax, dx);
  ymin = wrappingAdd32(ymin, dy);
  ymax = wrappingAdd32(ymax, dy);
}

void IntRect::inset(int32_t n) {
  if (isEmpty()) return;
  xmin = wrappingAdd32(xmin, n);
  ymin = wrappingAdd32(ymin, n);
  xmax = wrappingSub32(xmax, n);
  ymax = wrappingSub32(ymax, n);
  // Sides 0 and 10 inset by 5 meet at 5 and stay valid; inset by 6 they cross (6 and 4) and the
  // rectangle becomes empty.
  if (isInverted(*this)) setEmpty();
}

void IntRect::outset(int32_t n) { inset(wrappingNeg32(n)); }

void IntRect::scaleBy(int32_t k) {
  if (isEmpty()) return;
  xmin = wrappingMul32(xmin, k);
  xmax = wrappingMul32(xmax, k);
  ymin = wrappingMul32(ymin, k);
  ymax = wrappingMul32(ymax, k);
  // A negative factor reverses the order of unequal sides, so 10..20 times -1 gives -10..-20 and
  // ends up empty, not mirrored.
  if (isInverted(*this)) setEmpty();
}

void IntRect::includePoint(IntPoint p) {
  // The first point has to overwrite all four sides, since the maximum below would otherwise keep
  // xmax and ymax at the sentinel.
  if (isEmpty()) {
    xmin = xmax = p.x;
    ymin = ymax = p.y;
    return;
  }
  xmin = minimum(xmin, p.x);
  xmax = maximum(xmax, p.x);
  ymin = minimum(ymin, p.y);
  ymax = maximum(ymax, p.y);
}

IntPoint IntRect::anchorPoint(const IntRect& r, int n) {
  const int32_t midX = wrappingAdd32(r.xmin, r.xmax) >> 1;
  const int32_t midY = wrappingAdd32(r.ymin, r.ymax) >> 1;
  // Corners 0 to 3 run round the outline from (xmin, ymax), and 4 to 7 are the edge midpoints in
  // the same direction. Matrix2D::transformBounds loops over 0 to 3 and relies on these being the
  // four corners.
  switch (n) {
    case 0: return {r.xmin, r.ymax};
    case 1: return {r.xmax, r.ymax};
    case 2: return {r.xmax, r.ymin};
    case 3: return {r.xmin, r.ymin};
    case 4: return {midX, r.ymax};
    case 5: return {r.xmax, midY};
    case 6: return {midX, r.ymin};
    case 7: return {r.xmin, midY};
    default: return {midX, midY};
  }
}

IntRect IntRect::intersect(const IntRect& r, const IntRect& s) {
  IntRect result;
  if (r.isEmpty() || s.isEmpty()) return result;
  result = {maximum(r.xmin, s.xmin), minimum(r.xmax, s.xmax), maximum(r.ymin, s.ymin),
            minimum(r.ymax, s.ymax)};
  // Disjoint inputs give crossed sides. Inputs that only touch, such as 0..10 and 10..20, keep the
  // zero-width result 10..10.
  if (isInverted(result)) result.setEmpty();
  return result;
}

IntRect IntRect::unite(const IntRect& r, const IntRect& s) {
  // Without these two tests the sentinel would win the maximum and stretch the result to
  // kEmptyValue.
  if (r.isEmpty()) return s;
  if (s.isEmpty()) return r;
  return {minimum(r.xmin, s.xmin), maximum(r.xmax, s.xmax), minimum(r.ymin, s.ymin),
          maximum(r.ymax, s.ymax)};
}

bool IntRect::overlaps(const IntRect& r, const IntRect& s) {
  if (r.isEmpty()) return false;
  // An empty s fails these comparisons as long as r.xmax or r.ymax lies below kEmptyValue.
  return r.xmin <= s.xmax && s.xmin <= r.xmax && r.ymin <= s.ymax && s.ymin <= r.ymax;
}

bool IntRect::containsPoint(const IntRect& r, IntPoint p) {
  return p.x >= r.xmin && p.x <= r.xmax && p.y >= r.ymin && p.y <= r.ymax;
}

bool IntRect::containsRect(const IntRect& r, const IntRect& s) {
  return s.xmin >= r.xmin && s.xmax <= r.xmax && s.ymin >= r.ymin && s.ymax <= r.ymax;
}

int32_t IntRect::diagonalLength(const IntRect& r) {
  return IntPoint::length({wrappingSub32(r.xmax, r.xmin), wrappingSub32(r.ymax, r.ymin)});
}

int32_t IntRect::gapLength(const IntRect& r, const IntRect& s) {
  int32_t gapX = 0;
  // With s 3 units beyond r in x and 4 in y, the gaps (3, 4) give the length 5.
  if (s.xmin > r.xmax) gapX = wrappingSub32(s.xmin, r.xmax);
  else if (r.xmin > s.xmax) gapX = wrappingSub32(r.xmin, s.xmax);
  int32_t gapY = 0;
  if (s.ymin > r.ymax) gapY = wrappingSub32(s.ymin, r.ymax);
  else if (r.ymin > s.ymax) gapY = wrappingSub32(r.ymin, s.ymax);
  return IntPoint::length({gapX, gapY});
}

void IntRect::remap(const IntRect& from, const IntRect& to, IntRect* r) {
  // The products are formed in 64 bits: in 32 bits they overflow for
  // rectangles a few thousand pixels wide and the result is garbage.
  int64_t fromWidth = difference(from.xmax, from.xmin);
  int64_t fromHeight = difference(from.ymax, from.ymin);
  // A source of zero width or height counts as one unit, which keeps the division in moved
  // defined.
  if (fromWidth == 0) fromWidth = 1;
  if (fromHeight == 0) fromHeight = 1;
  const IntRect old = *r;
  const int64_t width = difference(old.xmax, old.xmin);
  const int64_t height = difference(old.ymax, old.ymin);
  auto moved = [](int32_t side, int64_t displacement, int64_t size, int64_t fromSize) {
    // Only r's size matters, not its position within from. With from 0..100, to 10..120 and r
    // 0..50, xmin moves by 10 * 50 / 100 = 5 and xmax by 20 * 50 / 100 = 10, giving 5..60.
    const int64_t shift = displacement * size / fromSize;
    return static_cast<int32_t>(static_cast<uint64_t>(side + shift));
  };
  r->xmin = moved(old.xmin, difference(to.xmin, from.xmin), width, fromWidth);
  r->xmax = moved(old.xmax, difference(to.xmax, from.xmax), width, fromWidth);
  r->ymin = moved(old.ymin, difference(to.ymin, from.ymin), height, fromHeight);
  r->ymax = moved(old.ymax, difference(to.ymax, from.ymax), height, fromHeight);
}

IntRect IntRect::interpolate(const IntRect& r0, const IntRect& r1, int32_t t) {
  auto side = [t](int32_t a, int32_t b) { return wrappingAdd32(a, fixMul(wrappingSub32(b, a), t)); };
  return {side(r0.xmin, r1.xmin), side(r0.xmax, r1.xmax), side(r0.ymin, r1.ymin), side(r0.ymax, r1.ymax)};
}

bool IntRect::nearlyEqual(const IntRect& r, const IntRect& s, int32_t tolerance) {
  // Emptiness is settled first, because a real rectangle near kEmptyValue could otherwise match
  // the sentinel within the tolerance.
  if (r.isEmpty() || s.isEmpty()) return r.isEmpty() == s.isEmpty();
  auto close = [tolerance](int32_t a, int32_t b) {
    const int64_t d = difference(a, b);
    return (d < 0 ? -d : d) <= tolerance;
  };
  return close(r.xmin, s.xmin) && close(r.xmax, s.xmax) && close(r.ymin, s.ymin) && close(r.ymax, s.ymax);
}

// Two infinities of the same sign also compare false, since their difference is NaN.
bool doublesNearlyEqual(double x, double y, double epsilon) { return std::fabs(x - y) <= epsilon; }
