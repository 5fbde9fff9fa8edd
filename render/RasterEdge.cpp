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

// fixedDiv for operands that fit 32 bits, neither the most negative nor a
// zero divisor, in one signed division: the quotient rounded half away from
// zero is (2 num + |den| with the sign of num) / (2 den) truncated, and a
// saturated quotient is the clamped one. |den| with the sign of num is den,
// negated when the signs differ (num 0 counting as positive). Every exact
// curve takes one of these per sub-row.
inline int64_t divide32(int32_t num, int32_t den) {
  const int32_t signsDiffer = (num ^ den) >> 31;
  const int64_t half = (den ^ signsDiffer) - signsDiffer;
  const int64_t dividend = int64_t{num} * 0x20000 + half;
  return std::clamp<int64_t>(dividend / (2 * int64_t{den}), INT32_MIN, INT32_MAX);
}

inline bool fitsDivide32(int64_t v) { return v > INT32_MIN && v <= INT32_MAX; }

// Both values in (INT32_MIN, INT32_MAX]. One comparison: a value outside
// that range makes its biased form at least 2^32; two values inside it can
// also give an OR of 2^32 - 1, which only sends them the wide way.
inline bool bothFitDivide32(int64_t a, int64_t b) {
  const uint64_t biasedA = static_cast<uint64_t>(a) + 0x7FFFFFFFu;
  const uint64_t biasedB = static_cast<uint64_t>(b) + 0x7FFFFFFFu;
  return (biasedA | biasedB) < 0xFFFFFFFFu;
}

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
  // Row by row, as the edge steps when it is active from its first row, so
  // a render clipped below that row finds it where a whole render does.
  for (int32_t r = source.y0 + 1; r <= row; ++r) stepActiveEdge(edge, r);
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

void stepCurveExact(ActiveEdge& edge, int32_t row) {
  const int64_t top = rowTop(row);
  const int64_t xPrevious = edge.xAccumulator;
  const int64_t yPrevious = edge.yAccumulator;
  // The steps run on locals: through the reference every step would store
  // all six fields back.
  int64_t x = xPrevious, y = yPrevious, dx = edge.dx, dy = edge.dy;
  const int64_t ddx = edge.ddx, ddy = edge.ddy;
  int32_t stepsLeft = edge.stepsLeft;
  while (y < top && stepsLeft >= 0) {
    y += dy >> 8;
    x += dx >> 8;
    dy += ddy;
    dx += ddx;
    --stepsLeft;
  }
  edge.xAccumulator = x;
  edge.yAccumulator = y;
  edge.dx = dx;
  edge.dy = dy;
  edge.stepsLeft = stepsLeft;
  if (y == yPrevious) {
    edge.x = roundedX(x);
    return;
  }
  // The last steps overshoot the row's top (or stop short of it when the
  // steps ran out); x is taken back along them to the top. Steps within a
  // sub-row or two keep the product and the quotient's operands in 64 and
  // 32 bits.
  const int64_t xStep = x - xPrevious, yStep = y - yPrevious, toTop = top - y;
  int64_t back;
  if (bothFitDivide32(xStep, toTop)) {
    const int64_t product = xStep * toTop;
    const int64_t num = (product >> 16) + ((product >> 15) & 1);
    back = bothFitDivide32(num, yStep) ? divide32(static_cast<int32_t>(num), static_cast<int32_t>(yStep))
                                       : wideDivide(num, yStep);
  } else {
    back = wideDivide(round16(static_cast<__int128>(xStep) * static_cast<__int128>(toTop)), yStep);
  }
  edge.x = roundedX(x + back);
}
