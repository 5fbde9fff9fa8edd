// Active edges: their setup from an input edge and the steppers that move them from sub-row to sub-row.
#include "render/RasterEdge.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "render/Rasterizer.h"
#include "runtime/values/Numeric.h"

static_assert(offsetof(ActiveEdge, xAccumulator) == 64 && sizeof(ActiveEdge) == 128,
              "an active edge is two cache lines, the first holding what a row reads of it");

namespace {

constexpr int64_t kHalf16 = 0x8000;

inline int32_t roundedX(int64_t accumulator) { return static_cast<int32_t>((accumulator + kHalf16) >> 16); }

inline int64_t rowTop(int32_t row) { return static_cast<int64_t>(row) * 0x10000; }

inline bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A product shifted right 16, with the last bit shifted out added. The
// product is formed in 128 bits: a flat curve's step can move both
// accumulators by more than 2^31.
inline __int128 round16(__int128 product) { return (product >> 16) + ((product >> 15) & 1); }

// fixedDiv for operands that fit 32 bits, neither the most negative nor a
// zero divisor, in one signed division: the quotient rounded half away from
// zero is (2 num + |den| with the sign of num) / (2 den) truncated, and a
// saturated quotient is the clamped one. Every exact curve takes one of
// these per sub-row.
inline int64_t divide32(int32_t num, int32_t den) {
  const int64_t magnitudeDen = den < 0 ? -int64_t{den} : int64_t{den};
  const int64_t dividend = int64_t{num} * 0x20000 + (num < 0 ? -magnitudeDen : magnitudeDen);
  return std::clamp<int64_t>(dividend / (2 * int64_t{den}), INT32_MIN, INT32_MAX);
}

inline bool fitsDivide32(int64_t v) { return v > INT32_MIN && v <= INT32_MAX; }

// Curves within the 16-bit coordinate range keep both operands in 32 bits,
// where this is fixedDiv; wider operands (a curve spanning most of the
// coordinate range in one step) are divided in 128 bits instead of wrapping.
int64_t wideDivide(__int128 num, int64_t den) {
  if (num >= INT32_MIN && num <= INT32_MAX && fitsInt32(den))
    return fixedDiv(static_cast<int32_t>(num), static_cast<int32_t>(den));
  const bool negative = (num < 0) != (den < 0);
  const unsigned __int128 magnitudeNum = static_cast<unsigned __int128>(num < 0 ? -num : num) << 16;
  const unsigned __int128 magnitudeDen = static_cast<unsigned __int128>(den < 0 ? -den : den);
  unsigned __int128 quotient = magnitudeNum / magnitudeDen;
  if ((magnitudeNum % magnitudeDen) * 2 >= magnitudeDen) ++quotient;
  const int64_t q = static_cast<int64_t>(std::min<unsigned __int128>(quotient, INT64_MAX));
  return negative ? -q : q;
}

// One forward-difference step of a curve.
inline void advanceCurveOnce(ActiveEdge& edge) {
  edge.yAccumulator += edge.dy >> 8;
  edge.xAccumulator += edge.dx >> 8;
  edge.dy += edge.ddy;
  edge.dx += edge.ddx;
  --edge.stepsLeft;
}

void setupLine(ActiveEdge& edge, const RasterEdge& source, int32_t row) {
  const int64_t slope = (static_cast<int64_t>(source.x1 - source.x0) << 16) / (source.y1 - source.y0);
  edge.dx = slope;
  edge.xAccumulator = static_cast<int64_t>(source.x0) << 16;
  if (row != source.y0) edge.xAccumulator += static_cast<int64_t>(row - source.y0) * slope;
  edge.x = roundedX(edge.xAccumulator);
  edge.step = slope == 0 ? EdgeStepper::kNone : EdgeStepper::kLine;
}

void setupCurve(ActiveEdge& edge, const RasterEdge& source, int32_t row, CurveStepping stepping) {
  const int32_t steps = std::min(kCurveStepsPerRow * (source.y1 - source.y0), kMaxCurveSteps);
  const int64_t c = reciprocalTable24()[steps];
  const int64_t e = (c * c + 0x800000) >> 24;
  edge.dx = 2 * (source.cx - source.x0) * c;
  edge.dy = 2 * (source.cy - source.y0) * c;
  edge.ddx = 2 * e * (source.x1 + source.x0 - 2 * source.cx);
  edge.ddy = 2 * e * (source.y1 + source.y0 - 2 * source.cy);
  edge.xAccumulator = static_cast<int64_t>(source.x0) << 16;
  edge.yAccumulator = static_cast<int64_t>(source.y0) << 16;
  edge.x = source.x0;
  edge.stepsLeft = steps;
  if (stepping == CurveStepping::kExact) {
    // The state stands at the edge's first row, where the curve is at x0;
    // the rows from the next one on are found as the walk finds them, so a
    // render clipped below the first row finds the edge where a whole render
    // does.
    edge.step = EdgeStepper::kCurveExact;
    edge.curveRow = source.y0 + 1 - kCurveRowsAhead;
    findCurveRows(edge, row);
    return;
  }
  edge.step = EdgeStepper::kCurve;
  // Row by row, as the edge steps when it is active from its first row.
  for (int32_t r = source.y0 + 1; r <= row; ++r) stepCurve(edge, r);
}

}  // namespace

int64_t interpolationDivide(__int128 num, int64_t den) {
  if (num > INT32_MIN && num <= INT32_MAX && fitsDivide32(den) && den != 0)
    return divide32(static_cast<int32_t>(num), static_cast<int32_t>(den));
  return wideDivide(num, den);
}

void setupActiveEdge(ActiveEdge& edge, const RasterEdge& source, int32_t row, CurveStepping stepping) {
  edge.endRow = source.y1;
  edge.direction = source.direction;
  if (source.straight != 0)
    setupLine(edge, source, row);
  else
    setupCurve(edge, source, row, stepping);
}

void stepCurve(ActiveEdge& edge, int32_t row) {
  const int64_t top = rowTop(row);
  while (edge.yAccumulator < top && edge.stepsLeft >= 0) advanceCurveOnce(edge);
  edge.x = roundedX(edge.xAccumulator);
}

namespace {

// An exact curve's stepping state, kept in registers while its rows are found.
struct CurveState {
  int64_t x, y, dx, dy, ddx, ddy;
  int32_t stepsLeft;
};

// Both values in (INT32_MIN, INT32_MAX]. One comparison: a value outside
// that range makes its biased form at least 2^32; two values inside it can
// also give an OR of 2^32 - 1, which only sends them the wide way.
inline bool bothFitDivide32(int64_t a, int64_t b) {
  const uint64_t biasedA = static_cast<uint64_t>(a) + 0x7FFFFFFFu;
  const uint64_t biasedB = static_cast<uint64_t>(b) + 0x7FFFFFFFu;
  return (biasedA | biasedB) < 0xFFFFFFFFu;
}

// The interpolation of a row whose steps moved the curve by (xStep, yStep),
// yStep not 0, and ended toTop below the row's top (toTop <= 0), or above it
// when the steps ran out: how far x goes back along the last steps.
inline int64_t backToTop(int64_t xStep, int64_t yStep, int64_t toTop) {
  if (bothFitDivide32(xStep, toTop)) {
    const int64_t product = xStep * toTop;
    const int64_t num = (product >> 16) + ((product >> 15) & 1);
    if (bothFitDivide32(num, yStep)) return divide32(static_cast<int32_t>(num), static_cast<int32_t>(yStep));
    return wideDivide(num, yStep);
  }
  return wideDivide(round16(static_cast<__int128>(xStep) * static_cast<__int128>(toTop)), yStep);
}

// One row of an exact curve: the steps until the curve reaches the row's top
// (or the steps run out), then x taken back along them to the top; a row the
// curve had already reached takes the x it stands at.
inline int32_t exactRowX(CurveState& s, int32_t row) {
  const int64_t top = rowTop(row);
  const int64_t xPrevious = s.x, yPrevious = s.y;
  while (s.y < top && s.stepsLeft >= 0) {
    s.y += s.dy >> 8;
    s.x += s.dx >> 8;
    s.dy += s.ddy;
    s.dx += s.ddx;
    --s.stepsLeft;
  }
  if (s.y == yPrevious) return roundedX(s.x);
  return roundedX(s.x + backToTop(s.x - xPrevious, s.y - yPrevious, top - s.y));
}

}  // namespace

void findCurveRows(ActiveEdge& edge, int32_t row) {
  CurveState s{edge.xAccumulator, edge.yAccumulator, edge.dx, edge.dy, edge.ddx, edge.ddy, edge.stepsLeft};
  // The rows between the ones held and `row`; none when the walk asks for
  // the row after them.
  for (int32_t r = edge.curveRow + kCurveRowsAhead; r < row; ++r) (void)exactRowX(s, r);
  for (int32_t k = 0; k < kCurveRowsAhead; ++k) edge.rowsAhead[k] = exactRowX(s, row + k);
  edge.curveRow = row;
  edge.xAccumulator = s.x;
  edge.yAccumulator = s.y;
  edge.dx = s.dx;
  edge.dy = s.dy;
  edge.stepsLeft = s.stepsLeft;
  edge.x = edge.rowsAhead[0];
}
