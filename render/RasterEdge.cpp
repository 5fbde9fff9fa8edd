// Active edges: their setup from an input edge and the steppers that move them from sub-row to sub-row.
#include "render/RasterEdge.h"

#include <algorithm>
#include <cstdlib>

#include "render/Rasterizer.h"
#include "runtime/values/Numeric.h"

namespace {

constexpr int64_t kHalf16 = 0x8000;

inline int32_t roundedX(int64_t accumulator) { return static_cast<int32_t>((accumulator + kHalf16) >> 16); }

inline int64_t rowTop(int32_t row) { return static_cast<int64_t>(row) * 0x10000; }

inline bool fitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// A product shifted right 16, with the last bit shifted out added. The
// product is formed in 128 bits: a flat curve's step can move both
// accumulators by more than 2^31.
inline __int128 round16(__int128 product) { return (product >> 16) + ((product >> 15) & 1); }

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
  edge.step = stepping == CurveStepping::kExact ? EdgeStepper::kCurveExact : EdgeStepper::kCurve;
  // A curve whose steps rise and stay small from its first row to its last
  // keeps doing so, and takes the exact stepper's rising form.
  if (edge.step == EdgeStepper::kCurveExact &&
      curve_step::takesRisingSteps(CurveSteps{edge.xAccumulator, edge.yAccumulator, edge.dx, edge.dy, edge.stepsLeft},
                                   edge.ddx, edge.ddy, source.y1 - 1))
    edge.step = EdgeStepper::kCurveRising;
  // Row by row, as the edge steps when it is active from its first row, so
  // a render clipped below that row finds it where a whole render does.
  for (int32_t r = source.y0 + 1; r <= row; ++r) stepActiveEdge(edge, r);
}

}  // namespace

int64_t interpolationDivide(__int128 num, int64_t den) {
  if (num > INT32_MIN && num <= INT32_MAX && fitsDivide32(den) && den != 0)
    return curve_step::divide32(static_cast<int32_t>(num), static_cast<int32_t>(den));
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

int64_t curve_step::backToTopWide(int64_t xStep, int64_t yStep, int64_t toTop) {
  return wideDivide(round16(static_cast<__int128>(xStep) * static_cast<__int128>(toTop)), yStep);
}

// The first differences change by ddy and ddx at each step, so their
// largest sizes over the K steps left are at the first or the last; a step
// moves y and x by at most those sizes over 256 and one. With every y step
// at least 0, the steps of a row end with y in [top, top + the last step),
// so |top - y| <= yStep, the product is below 2^46 and the quotient below
// 2^31. The sum of the y steps is at least the sum of the differences over
// 256 less one a step.
bool curve_step::takesRisingSteps(const CurveSteps& steps, int64_t ddx, int64_t ddy, int32_t lastRow) {
  constexpr int64_t kLimit = int64_t{1} << 30;
  constexpr int64_t kDifferenceLimit = int64_t{1} << 50;
  if (steps.stepsLeft < -1 || steps.stepsLeft > kMaxCurveSteps) return false;
  const int64_t k = int64_t{steps.stepsLeft} + 1;
  if (std::abs(ddx) > kDifferenceLimit || std::abs(steps.dx) > kDifferenceLimit) return false;
  if (std::abs(ddy) > INT32_MAX || steps.dy < 0 || steps.dy > INT32_MAX) return false;
  const int64_t lastDy = steps.dy + k * ddy;
  if (lastDy < 0 || lastDy > INT32_MAX) return false;
  const int64_t yMove = (std::max(steps.dy, lastDy) >> 8) + 1;
  const int64_t xMove = (std::max(std::abs(steps.dx), std::abs(steps.dx + k * ddx)) >> 8) + 1;
  if (k * xMove > kLimit || k * yMove > kLimit || k * xMove * yMove > (int64_t{1} << 46)) return false;
  if (steps.y < INT32_MIN || steps.y + k * yMove > INT32_MAX) return false;
  const int64_t differenceSum = k * steps.dy + ddy * (k * (k - 1) / 2);
  return steps.y + (differenceSum >> 8) - k >= static_cast<int64_t>(lastRow) * 0x10000;
}
