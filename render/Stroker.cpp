// Stroke outlines: offset sides, round, bevel and cut-miter joins, caps, dots, hinting snaps and thin bands.
#include "render/Stroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/values/FixedTrig.h"
#include "runtime/values/Numeric.h"

namespace {

constexpr int32_t kDegree = 1 << 16;
constexpr int32_t kFullTurn = 360 * kDegree;
constexpr int32_t kArcPiece = 45 * kDegree;
// Arcs between points closer than this are drawn as their chord.
constexpr int32_t kArcChordDistance = 5;
// Widths up to this many sub-pixels are drawn as thin bands.
constexpr int32_t kThinWidth = 3;
// Thin curves at most this far from their chord are drawn as the chord.
constexpr int32_t kThinFlatness = 2;
// Parameters of the miter's tangent points near the ends of the sides.
constexpr double kMiterEndTangent = 0.9375;
constexpr double kMiterStartTangent = 0.0625;
// The miter limit is 8.8 and counts in line widths.
constexpr double kMiterLimitScale = 1.0 / 256.0;

int32_t saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

IntPoint plus(IntPoint p, IntPoint d) { return {saturate(int64_t{p.x} + d.x), saturate(int64_t{p.y} + d.y)}; }
IntPoint minus(IntPoint p, IntPoint d) { return {saturate(int64_t{p.x} - d.x), saturate(int64_t{p.y} - d.y)}; }

bool coincide(const QuadCurve& c) { return c.start == c.end && (c.isLine || c.control == c.start); }

// The perpendicular (dy, -dx) of a leg scaled to the given length.
IntPoint offsetVector(IntPoint from, IntPoint to, int32_t length) {
  const int64_t dx = int64_t{to.x} - from.x;
  const int64_t dy = int64_t{to.y} - from.y;
  if (std::abs(dx) < (int64_t{1} << 30) && std::abs(dy) < (int64_t{1} << 30)) {
    IntPoint v{static_cast<int32_t>(dy), static_cast<int32_t>(-dx)};
    IntPoint::setLength(&v, length);
    return v;
  }
  const double current = std::hypot(static_cast<double>(dx), static_cast<double>(dy));
  const double factor = length / current;
  return {saturate(std::llround(static_cast<double>(dy) * factor)), saturate(std::llround(static_cast<double>(-dx) * factor))};
}

struct Vec {
  double x, y;
};

Vec toVec(IntPoint p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }
IntPoint toPoint(Vec v) { return {saturate(std::llround(v.x)), saturate(std::llround(v.y))}; }
double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }
Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec mul(Vec a, double k) { return {a.x * k, a.y * k}; }

Vec pointAt(const QuadCurve& c, double t) {
  const double u = 1 - t;
  const Vec s = toVec(c.start), k = toVec(c.control), e = toVec(c.end);
  return {u * u * s.x + 2 * t * u * k.x + t * t * e.x, u * u * s.y + 2 * t * u * k.y + t * t * e.y};
}

// The point where the line through a along direction d meets the line
// through c perpendicular to axis; false when they are parallel.
bool meetPerpendicular(Vec a, Vec d, Vec c, Vec axis, Vec* out) {
  const double den = dot(d, axis);
  if (den == 0) return false;
  *out = add(a, mul(d, dot(sub(c, a), axis) / den));
  return true;
}

QuadCurve displaced(const QuadCurve& c, bool alongY, int32_t amount) {
  const IntPoint d = alongY ? IntPoint{0, amount} : IntPoint{amount, 0};
  return {plus(c.start, d), plus(c.control, d), plus(c.end, d), c.isLine};
}

}  // namespace

bool pointsWithin(IntPoint p, IntPoint q, int32_t tolerance) {
  return std::abs(int64_t{p.x} - q.x) <= tolerance && std::abs(int64_t{p.y} - q.y) <= tolerance;
}

Stroker::Stroker(const EdgeTarget& edgeTarget, RasterEdge** outputList, uint16_t strokeFlags, uint16_t limit) {
  init(edgeTarget, outputList);
  rule = static_cast<uint8_t>(EdgeRule::kWinding);
  flags = strokeFlags;
  miterLimit = limit;
  aaFactor = edgeTarget.aaFactor >= 1 ? edgeTarget.aaFactor : 1;
}

void Stroker::beginPath(int32_t requestedWidth, FillNode* fill) {
  started = 0;
  fill0 = fill;
  fill1 = nullptr;
  penPoint = kNoPoint;
  width = std::clamp(std::max(requestedWidth, aaFactor), 1, kMaxStrokeWidth);
  if (hinted()) {
    if (aaFactor == 4 && (width & 3) != 0) {
      width = (width & ~3) >= 4 ? (width & ~3) : std::max(width, 4);
    } else if (aaFactor == 2 && (width & 1) != 0) {
      width = (width & ~1) >= 2 ? (width & ~1) : std::max(width, 2);
    }
  }
  thick = width > kThinWidth ? 1 : 0;
}

void Stroker::addSegment(const QuadCurve& segment) {
  if (coincide(segment)) return;
  if (generalStroke()) {
    const QuadCurve copy = snapped(segment);
    // A hinted segment shorter than a pixel may snap onto one point; the
    // path then ends as a dot when nothing else is drawn.
    if (!coincide(copy)) strokeGeneral(copy, 0);
  } else {
    strokeThin(segment, 0);
  }
  penPoint = segment.end;
}

int32_t Stroker::snapHinted(int32_t c) const {
  if (aaFactor == 4) return saturate((width / 4) % 2 == 1 ? ((int64_t{c} & ~int64_t{3}) | 2) : ((int64_t{c} + 2) & ~int64_t{3}));
  if (aaFactor == 2) return saturate((width / 2) % 2 == 1 ? (int64_t{c} | 1) : ((int64_t{c} + 1) & ~int64_t{1}));
  return c;
}

QuadCurve Stroker::snapped(const QuadCurve& segment) const {
  QuadCurve c = segment;
  if (aaFactor != 4 && aaFactor != 2) return c;
  if (hinted()) {
    for (IntPoint* p : {&c.start, &c.control, &c.end}) {
      p->x = snapHinted(p->x);
      p->y = snapHinted(p->y);
    }
    return c;
  }
  if (!c.isLine) return c;
  const bool vertical = c.start.x == c.end.x;
  const bool horizontal = c.start.y == c.end.y;
  const int64_t length = vertical ? std::abs(int64_t{c.end.y} - c.start.y) : std::abs(int64_t{c.end.x} - c.start.x);
  // Pixel centres for odd pixel widths, pixel edges for even ones.
  int64_t (*snap)(int64_t) = nullptr;
  int64_t minLength = 0;
  if (aaFactor == 4) {
    minLength = 12;
    if (width == 4 || width == 12) snap = [](int64_t v) { return (v & ~int64_t{3}) | 2; };
    if (width == 8) snap = [](int64_t v) { return (v + 2) & ~int64_t{3}; };
  } else {
    minLength = 6;
    if (width == 2 || width == 6) snap = [](int64_t v) { return v | 1; };
    if (width == 4) snap = [](int64_t v) { return (v + 1) & ~int64_t{1}; };
  }
  if (snap == nullptr || length <= minLength) return c;
  if (vertical) {
    c.start.x = c.end.x = c.control.x = saturate(snap(c.start.x));
  } else if (horizontal) {
    c.start.y = c.end.y = c.control.y = saturate(snap(c.start.y));
  }
  return c;
}

void Stroker::strokeGeneral(const QuadCurve& segment, int32_t splitDepth) {
  if (!segment.isLine && splitDepth < kMaxStrokeSplitDepth && segment.needsSplitForStroke()) {
    QuadCurve first, second;
    edge_builder::splitHalf(segment, &first, &second);
    strokeGeneral(first, splitDepth + 1);
    strokeGeneral(second, splitDepth + 1);
    return;
  }
  const int32_t half = width / 2;
  const bool straight = segment.isLine || segment.control == segment.start || segment.control == segment.end;
  const IntPoint startOffset =
      offsetVector(segment.start, segment.isLine || segment.control == segment.start ? segment.end : segment.control, half);
  const IntPoint endOffset = segment.isLine ? startOffset
                             : offsetVector(segment.control == segment.end ? segment.start : segment.control, segment.end, half);
  const IntPoint leftStart = plus(segment.start, startOffset), leftEnd = plus(segment.end, endOffset);
  const IntPoint rightStart = minus(segment.start, startOffset), rightEnd = minus(segment.end, endOffset);
  QuadCurve left, right;
  if (segment.isLine) {
    left.setLine(leftStart, leftEnd);
    right.setLine(rightStart, rightEnd);
  } else {
    left = segment.offsetThrough(leftStart, leftEnd);
    right = segment.offsetThrough(rightStart, rightEnd);
    if (straight) {
      // A curve whose control point sits on an end is a line with its
      // parameter bunched; its sides are the offset chords.
      left.setLine(leftStart, leftEnd);
      right.setLine(rightStart, rightEnd);
    }
  }
  if (started) {
    joinSides(leftStart, rightStart, left, right, segment.start);
  } else {
    startLeft = leftStart;
    startPoint = segment.start;
    startRight = rightStart;
    firstLeft = left;
    firstRight = right;
    started = 1;
  }
  addCurve(left.reverse());
  addCurve(right);
  currentLeft = left;
  currentRight = right;
  previousLeft = currentLeft;
  previousRight = currentRight;
  lastLeft = leftEnd;
  lastPoint = segment.end;
  lastRight = rightEnd;
}

void Stroker::joinSides(IntPoint left, IntPoint right, const QuadCurve& nextLeft, const QuadCurve& nextRight,
                        IntPoint start) {
  // The right sides run forward and the left sides backward, so the join
  // runs from the previous right end to this right start and from this left
  // start to the previous left end. Of each pair the outer one turns by at
  // most 180 degrees towards decreasing angles and becomes the arc; the
  // inner one turns the other way and becomes a chord inside the overlap of
  // the two segments.
  const IntPoint centre = lastPoint;
  const bool contiguous = start == centre;
  switch (join()) {
    case StrokeJoin::kBevel:
      if (contiguous) {
        addLine(left, lastLeft);
        addLine(lastRight, right);
        return;
      }
      break;
    case StrokeJoin::kMiter:
      if (contiguous) {
        addMiter(previousLeft, nextLeft, centre, Emit::kReversed);
        addMiter(previousRight, nextRight, centre, Emit::kForward);
        return;
      }
      break;
    case StrokeJoin::kNone:
      // No join is drawn, but the outline stays closed.
      addLine(left, lastLeft);
      addLine(lastRight, right);
      return;
    case StrokeJoin::kRound: break;
  }
  addRoundArc(left, lastLeft, centre);
  addRoundArc(lastRight, right, centre);
}

void Stroker::addMiter(const QuadCurve& e, const QuadCurve& s, IntPoint p, Emit emit) {
  IntPoint points[4];
  int count = 0;
  const Vec eEnd = toVec(e.end);
  const Vec eFrom = e.isLine ? toVec(e.start) : pointAt(e, kMiterEndTangent);
  const Vec sStart = toVec(s.start);
  const Vec sTo = s.isLine ? toVec(s.end) : pointAt(s, kMiterStartTangent);
  const Vec dE = sub(eEnd, eFrom);
  const Vec dS = sub(sTo, sStart);
  const double m = cross(dE, dS);
  points[count++] = e.end;
  if (m != 0) {
    const Vec gap = sub(sStart, eFrom);
    const double u = cross(gap, dS) / m;  // on E's line, e at 1
    const double v = cross(gap, dE) / m;  // on S's line, s at 0
    if (u > 1 && v < 0) {
      const Vec tip = add(eFrom, mul(dE, u));
      const IntPoint t = toPoint(tip);
      const Vec axis = sub(toVec(p), toVec(t));
      const double f = std::hypot(axis.x, axis.y);
      const double limit = miterLimit * static_cast<double>(width) * kMiterLimitScale;
      if (2 * f <= limit || f <= 0) {
        points[count++] = t;
      } else {
        const Vec cut = add(toVec(t), mul(axis, 1 - limit / (2 * f)));
        Vec x, y;
        if (meetPerpendicular(eFrom, dE, cut, axis, &x) && meetPerpendicular(sStart, dS, cut, axis, &y)) {
          points[count++] = toPoint(x);
          points[count++] = toPoint(y);
        }
      }
    }
  }
  points[count++] = s.start;
  if (emit == Emit::kReversed) std::reverse(points, points + count);
  for (int i = 0; i + 1 < count; ++i) addLine(points[i], points[i + 1]);
}

void Stroker::addLine(IntPoint p0, IntPoint p1) {
  QuadCurve line;
  line.start = p0;
  line.end = p1;
  line.control = p0;
  line.isLine = 1;
  addCurve(line);
}

void Stroker::addRoundArc(IntPoint a, IntPoint b, IntPoint centre) {
  const int64_t gapX = std::abs(int64_t{a.x} - b.x), gapY = std::abs(int64_t{a.y} - b.y);
  const bool near = gapX < (int64_t{1} << 30) && gapY < (int64_t{1} << 30) && IntPoint::distance(a, b) < kArcChordDistance;
  if (near) {
    addLine(a, b);
    return;
  }
  int64_t angleA = IntPoint::angle(a, centre);
  const int64_t angleB = IntPoint::angle(b, centre);
  while (angleA < angleB) angleA += kFullTurn;
  const int64_t sweep = angleA - angleB;
  if (sweep <= kDegree || sweep > 180 * int64_t{kDegree}) {
    addLine(a, b);
    return;
  }
  const int32_t pieces = static_cast<int32_t>((sweep + 44 * kDegree) / kArcPiece);
  const int32_t step = static_cast<int32_t>(sweep / pieces);
  const int32_t radius = fixedDiv(width / 2, fixedCos(step / 2, 16, 16));
  IntPoint controls[4];
  for (int32_t k = 0; k < pieces; ++k) {
    const int32_t angle = static_cast<int32_t>(angleA - step / 2 - int64_t{k} * step);
    controls[k] = plus(centre, IntPoint::fromPolar(radius, angle, nullptr));
  }
  IntPoint from = a;
  for (int32_t k = 0; k < pieces; ++k) {
    const IntPoint to = k + 1 == pieces ? b
                        : IntPoint{saturate((int64_t{controls[k].x} + controls[k + 1].x) >> 1),
                                   saturate((int64_t{controls[k].y} + controls[k + 1].y) >> 1)};
    QuadCurve piece;
    piece.set(from, controls[k], to);
    addCurve(piece);
    from = to;
  }
}

void Stroker::addSquareCap(IntPoint a, IntPoint b) {
  const int64_t hx = (int64_t{b.x} - a.x) / 2, hy = (int64_t{b.y} - a.y) / 2;
  const IntPoint p{saturate(a.x - hy), saturate(a.y + hx)};
  const IntPoint q{saturate(b.x - hy), saturate(b.y + hx)};
  addLine(a, p);
  addLine(p, q);
  addLine(q, b);
}

void Stroker::addCap(StrokeCap cap, IntPoint from, IntPoint to, IntPoint centre) {
  switch (cap) {
    case StrokeCap::kRound: addRoundArc(from, to, centre); return;
    case StrokeCap::kSquare: addSquareCap(from, to); return;
    case StrokeCap::kNone:
    case StrokeCap::kNothing:
      // Without a cap the outline is still closed across the end.
      addLine(from, to);
      return;
  }
}

void Stroker::strokeThin(const QuadCurve& segment, int32_t splitDepth) {
  if (!segment.isLine && segment.flatness() > kThinFlatness && splitDepth < kMaxStrokeSplitDepth) {
    const int64_t ax = int64_t{segment.control.x} - segment.start.x, ay = int64_t{segment.control.y} - segment.start.y;
    const int64_t bx = int64_t{segment.end.x} - segment.control.x, by = int64_t{segment.end.y} - segment.control.y;
    const bool sameAxis = (std::abs(ax) >= std::abs(ay)) == (std::abs(bx) >= std::abs(by));
    const bool backwards = (ax > 0 && bx < 0) || (ax < 0 && bx > 0) || (ay > 0 && by < 0) || (ay < 0 && by > 0);
    if (!sameAxis || backwards) {
      QuadCurve first, second;
      edge_builder::splitHalf(segment, &first, &second);
      strokeThin(first, splitDepth + 1);
      strokeThin(second, splitDepth + 1);
      return;
    }
  }
  addThinSides(segment);
}

void Stroker::addThinSides(const QuadCurve& segment) {
  QuadCurve path = segment;
  if (!path.isLine && path.flatness() <= kThinFlatness) path.setLine(path.start, path.end);
  const int64_t dx = int64_t{path.end.x} - path.start.x, dy = int64_t{path.end.y} - path.start.y;
  const bool alongY = std::abs(dx) >= std::abs(dy);  // displaced in y when x is the major axis
  const int32_t t = (alongY ? dx : dy) >= 0 ? 1 : -1;
  const int32_t first = t;
  const int32_t second = width <= 1 ? 0 : width == 2 ? -t : -2 * t;
  // Displacing by +t lies right of the direction of travel when x is the
  // major axis and left of it when y is: the right side runs forward.
  const QuadCurve right = displaced(path, alongY, alongY ? first : second);
  const QuadCurve left = displaced(path, alongY, alongY ? second : first);
  if (started) {
    addLine(lastRight, right.start);
    addLine(left.start, lastLeft);
  } else {
    startLeft = left.start;
    startPoint = path.start;
    startRight = right.start;
    started = 1;
  }
  addCurve(right);
  addCurve(left.reverse());
  lastLeft = left.end;
  lastPoint = path.end;
  lastRight = right.end;
}

void Stroker::endPath() {
  if (!started) {
    if (penPoint != kNoPoint) addDot();
    return;
  }
  started = 0;
  const bool closed = (flags & kStrokeNeverClose) == 0 && lastPoint == startPoint;
  if (generalStroke()) {
    if (closed) {
      joinSides(startLeft, startRight, firstLeft, firstRight, startPoint);
    } else {
      addCap(endCap(), lastRight, lastLeft, lastPoint);
      addCap(startCap(), startLeft, startRight, startPoint);
    }
    return;
  }
  if (closed) {
    addLine(lastRight, startRight);
    addLine(startLeft, lastLeft);
  } else {
    addLine(lastRight, lastLeft);
    addLine(startLeft, startRight);
  }
}

void Stroker::addDot() {
  const int32_t w = width;
  IntPoint upper{penPoint.x, saturate(int64_t{penPoint.y} - w / 2)};
  IntPoint lower{penPoint.x, saturate(int64_t{upper.y} + w)};
  if (hinted()) {
    for (IntPoint* p : {&upper, &lower}) {
      p->x = snapHinted(p->x);
      p->y = snapHinted(p->y);
    }
  }
  const IntPoint centre{upper.x, saturate((int64_t{upper.y} + lower.y) >> 1)};
  if (generalStroke() || hinted()) {
    // The start cap runs up the right half, the end cap down the left.
    addCap(startCap(), lower, upper, centre);
    addCap(endCap(), upper, lower, centre);
    return;
  }
  if (endCap() == StrokeCap::kNone || endCap() == StrokeCap::kNothing) return;
  addSquareCap(lower, upper);
  addSquareCap(upper, lower);
}
