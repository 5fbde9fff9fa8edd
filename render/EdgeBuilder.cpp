// Segment to edge conversion: orientation, monotone and size splits, the coordinate range clamp and the bounds of gradient and bitmap fills.
#include "render/EdgeBuilder.h"

#include <algorithm>
#include <new>

#include "render/FillNode.h"
#include "runtime/memory/SmallBlockAllocator.h"

namespace {

// A control point this close outside the span of its ends is moved onto the
// nearer end instead of splitting the curve for a sliver.
constexpr int64_t kControlSnap = 3;
// Taller (and, from version 8, wider) curves are halved so that the
// rasterizer's curve steppers stay within their step table.
constexpr int64_t kMaxCurveSpan = 256;
// Halvings that bring any curve inside the range within the spans above.
constexpr int32_t kSpanSplitDepth = 8;
// Curves flatter than this are scanned as their chord.
constexpr int64_t kLineFlatness = 2;

int32_t narrow(int64_t v) { return static_cast<int32_t>(v); }

int64_t mid64(int64_t a, int64_t b) { return (a + b) >> 1; }

IntPoint midpoint64(IntPoint p, IntPoint q) { return {narrow(mid64(p.x, q.x)), narrow(mid64(p.y, q.y))}; }

// from + fixMul(to - from, t) without wrapping: the result lies between the
// two, so it fits 32 bits whenever 0 <= t <= 1.
int32_t lerp64(int64_t to, int64_t from, int32_t t) {
  const int64_t product = (to - from) * t;
  return narrow(from + (product >> 16) + ((product >> 15) & 1));
}

IntPoint lerpPoint(IntPoint to, IntPoint from, int32_t t) { return {lerp64(to.x, from.x, t), lerp64(to.y, from.y, t)}; }

struct Hull {
  int64_t xmin, ymin, xmax, ymax;
};

Hull hullOf(const QuadCurve& c) {
  Hull h{std::min<int64_t>(c.start.x, c.end.x), std::min<int64_t>(c.start.y, c.end.y),
         std::max<int64_t>(c.start.x, c.end.x), std::max<int64_t>(c.start.y, c.end.y)};
  if (!c.isLine) {
    h.xmin = std::min<int64_t>(h.xmin, c.control.x);
    h.xmax = std::max<int64_t>(h.xmax, c.control.x);
    h.ymin = std::min<int64_t>(h.ymin, c.control.y);
    h.ymax = std::max<int64_t>(h.ymax, c.control.y);
  }
  return h;
}

bool inRange(int32_t v) { return v >= kEdgeCoordinateMin && v <= kEdgeCoordinateMax; }

int32_t clampToRange(int32_t v) { return std::clamp(v, kEdgeCoordinateMin, kEdgeCoordinateMax); }

bool fitsRange(const QuadCurve& c) {
  return inRange(c.start.x) && inRange(c.start.y) && inRange(c.end.x) && inRange(c.end.y) &&
         (c.isLine || (inRange(c.control.x) && inRange(c.control.y)));
}

bool isFlat(const QuadCurve& c) {
  if (c.isLine) return true;
  const int64_t dx = std::abs(mid64(c.start.x, c.end.x) - c.control.x);
  const int64_t dy = std::abs(mid64(c.start.y, c.end.y) - c.control.y);
  return dx + dy - std::min(dx, dy) / 2 < kLineFlatness;
}

}  // namespace

void EdgeBuilder::init(const EdgeTarget& edgeTarget, RasterEdge** outputList) {
  *this = EdgeBuilder{};
  target = edgeTarget;
  version = edgeTarget.version;
  output = outputList;
}

void EdgeBuilder::addCurve(const QuadCurve& segment) { addOriented(segment); }

void EdgeBuilder::addHalves(const QuadCurve& first, const QuadCurve& second, int32_t depthLimit) {
  if (depth >= depthLimit) return;
  ++depth;
  addOriented(first);
  addOriented(second);
  --depth;
}

void EdgeBuilder::addOriented(const QuadCurve& given) {
  QuadCurve c = given;
  int8_t direction = 1;
  if (c.end.y < c.start.y) {
    std::swap(c.start, c.end);
    direction = -1;
  }
  if (c.isLine) {
    c.control = midpoint64(c.start, c.end);
  } else {
    const int64_t y0 = c.start.y, y1 = c.end.y, cy = c.control.y;
    if (cy < y0 && y0 - cy < kControlSnap) {
      c.control.y = c.start.y;
    } else if (cy > y1 && cy - y1 < kControlSnap) {
      c.control.y = c.end.y;
    } else if (cy < y0 || cy > y1) {
      // Split at the y extremum, on the segment as given.
      // Both differences have the sign of y0 - cy and the second is the
      // larger, so t lies in (0, 1); rounded to the nearest 16.16 step.
      const uint64_t num = static_cast<uint64_t>(std::abs(int64_t{given.start.y} - cy));
      const uint64_t den = static_cast<uint64_t>(std::abs(int64_t{given.start.y} + given.end.y - 2 * cy));
      const int32_t t = narrow(static_cast<int64_t>((num * 131072 + den) / (2 * den)));
      QuadCurve first, second;
      edge_builder::splitAt(given, t, &first, &second);
      addHalves(first, second, kEdgeBuilderMaxDepth);
      return;
    }
    if (!fitsRange(c)) {
      // Size splits cannot bring a curve beyond the range back into it;
      // the range step resolves it first, so no piece is lost to the depth
      // limit.
      addOutOfRange(c, direction);
      return;
    }
    if (y1 - y0 > kMaxCurveSpan ||
        (version >= 8 && std::abs(int64_t{c.end.x} - c.start.x) > kMaxCurveSpan)) {
      // A curve inside the range needs at most 7 halvings here, whatever
      // depth the range step reached before.
      QuadCurve first, second;
      edge_builder::splitHalf(direction < 0 ? c.reverse() : c, &first, &second);
      addHalves(first, second, kEdgeBuilderMaxDepth + kSpanSplitDepth);
      return;
    }
  }
  if (c.start.y == c.end.y) return;
  if (!fitsRange(c)) {
    addOutOfRange(c, direction);
    return;
  }
  if (m_boundsTaken == 0 && boundsFlags != 0) {
    accumulateBounds(c);
    if (boundsFlags & kBoundsOnly) return;
  }
  makeEdge(c, direction);
}

void EdgeBuilder::addOutOfRange(const QuadCurve& c, int8_t direction) {
  if (c.start.y == c.end.y) return;
  if (m_boundsTaken == 0 && boundsFlags != 0) {
    accumulateBounds(c);
    if (boundsFlags & kBoundsOnly) return;
  }
  const Hull h = hullOf(c);
  if (h.ymax < kEdgeCoordinateMin || h.ymin > kEdgeCoordinateMax) return;
  if (h.xmax < kEdgeCoordinateMin || h.xmin > kEdgeCoordinateMax) {
    // Wholly beside the range: the rows it covers still change the fills,
    // so it becomes a vertical line on the range's edge.
    const int32_t x = h.xmax < kEdgeCoordinateMin ? kEdgeCoordinateMin : kEdgeCoordinateMax;
    QuadCurve side;
    side.setLine({x, std::max(c.start.y, kEdgeCoordinateMin)}, {x, std::min(c.end.y, kEdgeCoordinateMax)});
    if (side.start.y < side.end.y) makeEdge(side, direction);
    return;
  }
  if (depth < kEdgeBuilderMaxDepth) {
    // The halves' bounds are this segment's, taken above.
    QuadCurve first, second;
    edge_builder::splitHalf(direction < 0 ? c.reverse() : c, &first, &second);
    ++m_boundsTaken;
    addHalves(first, second, kEdgeBuilderMaxDepth);
    --m_boundsTaken;
    return;
  }
  const bool flat = isFlat(c);
  QuadCurve clamped;
  clamped.start = {clampToRange(c.start.x), std::max(c.start.y, kEdgeCoordinateMin)};
  clamped.end = {clampToRange(c.end.x), std::min(c.end.y, kEdgeCoordinateMax)};
  clamped.control = {(clamped.start.x + clamped.end.x) / 2, (clamped.start.y + clamped.end.y) / 2};
  clamped.isLine = flat ? 1 : 0;
  if (clamped.start.y < clamped.end.y) makeEdge(clamped, direction);
}

void EdgeBuilder::accumulateBounds(const QuadCurve& segment) {
  QuadCurve mapped = segment;
  if (useBoundsMatrix) {
    mapped.start = Matrix2D::transformPoint(boundsMatrix, segment.start);
    mapped.control = Matrix2D::transformPoint(boundsMatrix, segment.control);
    mapped.end = Matrix2D::transformPoint(boundsMatrix, segment.end);
  }
  const IntRect bounds = mapped.tightBounds();
  for (FillNode* fill : {fill0, fill1}) {
    if (fill == nullptr) continue;
    if (fill->kind != static_cast<uint8_t>(FillKind::kBitmap) && fill->kind != static_cast<uint8_t>(FillKind::kGradient))
      continue;
    EdgeBounds* record = fill_node::edgeBounds(*fill);
    if (record == nullptr) continue;
    if (boundsFlags & kBoundsFirst) record->first = IntRect::unite(record->first, bounds);
    if (boundsFlags & kBoundsSecond) record->second = IntRect::unite(record->second, bounds);
  }
}

void EdgeBuilder::makeEdge(const QuadCurve& c, int8_t direction) {
  void* block = target.edgePool != nullptr ? target.edgePool->allocateBlock() : nullptr;
  if (block == nullptr) {
    ++allocationFailures;
    return;
  }
  RasterEdge* edge = new (block) RasterEdge;
  edge->x0 = static_cast<int16_t>(c.start.x);
  edge->y0 = static_cast<int16_t>(c.start.y);
  edge->cx = static_cast<int16_t>(c.control.x);
  edge->cy = static_cast<int16_t>(c.control.y);
  edge->x1 = static_cast<int16_t>(c.end.x);
  edge->y1 = static_cast<int16_t>(c.end.y);
  edge->straight = isFlat(c) ? 1 : 0;
  edge->rule = rule;
  edge->direction = direction;
  edge->builderValue = tag;
  edge->fill0 = fill0;
  edge->fill1 = fill1;
  edge->next = output != nullptr ? *output : nullptr;
  if (output != nullptr) *output = edge;
  ++edgesMade;
}

namespace edge_builder {

void returnEdges(SizeClass& pool, FillNode* fill, RasterEdge* edges) {
  while (edges != nullptr) {
    RasterEdge* next = edges->next;
    edges->~RasterEdge();
    pool.freeBlock(edges);
    edges = next;
  }
  if (fill != nullptr) fill_node::releaseKindData(*fill);
}

void splitHalf(const QuadCurve& curve, QuadCurve* first, QuadCurve* second) {
  const QuadCurve source = curve;  // first or second may be the curve
  const IntPoint q0 = midpoint64(source.start, source.control);
  const IntPoint q1 = midpoint64(source.control, source.end);
  const IntPoint m = midpoint64(q0, q1);
  *first = {source.start, q0, m, source.isLine};
  *second = {m, q1, source.end, source.isLine};
}

void splitAt(const QuadCurve& curve, int32_t t, QuadCurve* first, QuadCurve* second) {
  const QuadCurve source = curve;
  const IntPoint q0 = lerpPoint(source.control, source.start, t);
  const IntPoint q1 = lerpPoint(source.end, source.control, t);
  const IntPoint m = lerpPoint(q1, q0, t);
  *first = {source.start, q0, m, source.isLine};
  *second = {m, q1, source.end, source.isLine};
}

}  // namespace edge_builder
