// The rasterizer's input edge record and its active-edge record.
#pragma once

#include <cstdint>

struct FillNode;
struct RowContext;

// Crossing rules of an edge.
enum class EdgeRule : uint8_t {
  kTwoFill = 0,   // each crossing toggles both fills
  kEvenOdd = 1,   // one fill, toggled at each crossing
  kWinding = 2,   // one fill, non-zero winding count
};

// One straight or quadratic edge in sub-pixels, with the fills on its two
// sides. The edge covers the sub-rows y with y0 <= y < y1; y0 is always the
// upper end and builders never hand over horizontal edges.
struct RasterEdge {
  RasterEdge* next = nullptr;        // the caller's list
  RasterEdge* bucketNext = nullptr;  // the row bucket chain
  FillNode* fill0 = nullptr;         // rule 0 needs both; rules 1 and 2 use fill0
  FillNode* fill1 = nullptr;
  int16_t x0 = 0;
  int16_t y0 = 0;
  int16_t cx = 0;  // control point (ignored for straight edges)
  int16_t cy = 0;
  int16_t x1 = 0;
  int16_t y1 = 0;
  uint8_t straight = 0;    // 1 for a line
  uint8_t rule = 0;        // EdgeRule
  int8_t direction = 1;    // +1 when the outline ran downwards, -1 when the ends were swapped
  int16_t builderValue = 0;  // copied from the builder; the rasterizer does not read it
};

// The stepper an active edge advances with.
enum class EdgeStepper : uint8_t {
  kNone = 0,        // vertical line
  kLine = 1,
  kCurve = 2,       // factor 1
  kCurveExact = 3,  // factors 2 and 4: interpolated to the sub-row's top
  kCurveRising = 4, // kCurveExact's steps in their form for a curve whose steps rise and stay small
};

struct ActiveEdge;
using CrossingHandler = void (*)(RowContext& rasterizer, ActiveEdge* edge);

// How the scanline loop crosses an active edge: the one-fill rules inline,
// anything else through the edge's handler. Set at activation from the
// handler the edge was given.
enum class EdgeCrossing : uint8_t { kCallHandler = 0, kEvenOdd = 1, kWinding = 2 };

// An edge of the active edge list, taken from the rasterizer's edge pool.
// Differences and accumulators are 64-bit: flat wide curves overflow 32 bits
// where the results are otherwise the same. What the sort and the crossing
// of a line read comes first, in the first 64 bytes; the curve's state and
// the handler follow.
struct ActiveEdge {
  ActiveEdge* next = nullptr;
  ActiveEdge* prev = nullptr;
  int32_t x = 0;        // integer sub-pixel x at the current row
  int32_t endRow = 0;   // y1
  int64_t xAccumulator = 0;  // 16.16
  int64_t dx = 0;       // first differences (8.24); a line keeps its 16.16 slope in dx
  FillNode* fill0 = nullptr;
  FillNode* fill1 = nullptr;
  int32_t direction = 1;
  EdgeStepper step = EdgeStepper::kNone;
  EdgeCrossing crossing = EdgeCrossing::kCallHandler;
  // What a one-fill crossing adds to the fill's count, formed at activation
  // so that the crossing does not branch on the rule: a winding edge adds
  // the sign of its direction (crossingMask all ones); an even-odd edge
  // flips the fill between out and in (crossingMask 0, crossingStep unused).
  int8_t crossingStep = 0;
  int8_t crossingMask = 0;
  int64_t dy = 0;
  int64_t ddx = 0;      // second differences (8.24)
  int64_t ddy = 0;
  int64_t yAccumulator = 0;  // 16.16
  int32_t stepsLeft = 0;
  CrossingHandler onCross = nullptr;  // the row-function table's handler of the edge's rule
};

// How a curve follows the sub-rows: at factor 1 it takes the x of the step
// that reached the row; at factors 2 and 4 it interpolates between the last
// two steps to the row's top.
enum class CurveStepping : uint8_t { kNearestStep, kExact };

// The curve steps per sub-row of height and their most: the reciprocal table
// ends at 512, and the edge builders split taller curves.
inline constexpr int32_t kCurveStepsPerRow = 2;
inline constexpr int32_t kMaxCurveSteps = 512;

// Sets an active edge up from its input edge at the given sub-row (the
// edge's first row, or a later one when its top lies above the clip): x,
// differences, accumulators, steps and stepper. Links, fills and the
// crossing handler are the caller's.
void setupActiveEdge(ActiveEdge& edge, const RasterEdge& source, int32_t row, CurveStepping stepping);
void stepCurve(ActiveEdge& edge, int32_t row);
// num / den as 16.16, rounded and saturated as fixedDiv does wherever both
// fit 32 bits; beyond that the exact rounded quotient, not wrapped.
int64_t interpolationDivide(__int128 num, int64_t den);

namespace curve_step {

// fixedDiv for operands that fit 32 bits, neither the most negative nor a
// zero divisor, in one signed division: the quotient rounded half away from
// zero is (2 num + |den| with the sign of num) / (2 den) truncated, and a
// saturated quotient is the clamped one. |den| with the sign of num is den,
// negated when the signs differ (num 0 counting as positive).
inline int64_t divide32(int32_t num, int32_t den) {
  const int32_t signsDiffer = (num ^ den) >> 31;
  const int64_t half = (den ^ signsDiffer) - signsDiffer;
  const int64_t quotient = (int64_t{num} * 0x20000 + half) / (2 * int64_t{den});
  return quotient < INT32_MIN ? INT32_MIN : quotient > INT32_MAX ? INT32_MAX : quotient;
}

// Both values in (INT32_MIN, INT32_MAX]. One comparison: a value outside
// that range makes its biased form at least 2^32; two values inside it can
// also give an OR of 2^32 - 1, which only sends them the wide way.
inline bool bothFitDivide32(int64_t a, int64_t b) {
  const uint64_t biasedA = static_cast<uint64_t>(a) + 0x7FFFFFFFu;
  const uint64_t biasedB = static_cast<uint64_t>(b) + 0x7FFFFFFFu;
  return (biasedA | biasedB) < 0xFFFFFFFFu;
}

// The interpolation of operands beyond 32 bits: the product and the
// quotient in 128 bits, not wrapped.
int64_t backToTopWide(int64_t xStep, int64_t yStep, int64_t toTop);

}  // namespace curve_step

// A curve's moving state: the accumulators (16.16), the first differences
// (8.24) and the steps left.
struct CurveSteps {
  int64_t x = 0;
  int64_t y = 0;
  int64_t dx = 0;
  int64_t dy = 0;
  int32_t stepsLeft = 0;
};

namespace curve_step {

// The exact stepper's work on a curve's state, wherever the state is kept:
// the steps until the curve reaches the row's top, or until they run out;
// then, if the curve moved, x is taken back along the steps of this row to
// the top: x + fixedDiv(round16(xStep x toTop), yStep), with toTop = top - y.
// Returns the integer x at the row.
inline int32_t exactX(CurveSteps& steps, int64_t ddx, int64_t ddy, int32_t row) {
  const int64_t top = static_cast<int64_t>(row) * 0x10000;
  const int64_t xPrevious = steps.x;
  const int64_t yPrevious = steps.y;
  // The steps run on locals: through the reference every step would store
  // all the fields back.
  int64_t x = xPrevious, y = yPrevious, dx = steps.dx, dy = steps.dy;
  int32_t stepsLeft = steps.stepsLeft;
  while (y < top && stepsLeft >= 0) {
    y += dy >> 8;
    x += dx >> 8;
    dy += ddy;
    dx += ddx;
    --stepsLeft;
  }
  steps.x = x;
  steps.y = y;
  steps.dx = dx;
  steps.dy = dy;
  steps.stepsLeft = stepsLeft;
  if (y == yPrevious) return static_cast<int32_t>((x + 0x8000) >> 16);
  // Steps within a sub-row or two keep the product and the quotient's
  // operands in 64 and 32 bits.
  const int64_t xStep = x - xPrevious, yStep = y - yPrevious, toTop = top - y;
  int64_t back;
  if (bothFitDivide32(xStep, toTop)) {
    const int64_t product = xStep * toTop;
    const int64_t num = (product + 0x8000) >> 16;
    back = bothFitDivide32(num, yStep) ? divide32(static_cast<int32_t>(num), static_cast<int32_t>(yStep))
                                       : backToTopWide(xStep, yStep, toTop);
  } else {
    back = backToTopWide(xStep, yStep, toTop);
  }
  return static_cast<int32_t>((x + back + 0x8000) >> 16);
}

// Whether `risingX` gives exactX's x and state for a curve in this state on
// each of the rows after it down to `lastRow`: every step left moves it
// down or not at all, its remaining steps reach lastRow's top, and they
// keep the interpolation's operands small enough that its quotient needs
// neither the wide division nor saturation. The curve's y accumulator and
// y differences then also stay within 32 bits.
bool takesRisingSteps(const CurveSteps& steps, int64_t ddx, int64_t ddy, int32_t lastRow);

// exactX's way back to the top, fixedDiv(round16(xStep x toTop), yStep),
// for yStep > 0, toTop in (-yStep, 0], |xStep| <= 2^30 and |xStep x toTop|
// <= 2^46: both operands fit 32 bits and the quotient needs no saturation,
// so it is divide32's rounded quotient alone.
inline int64_t risingBack(int64_t xStep, int64_t yStep, int64_t toTop) {
  const int64_t product = xStep * toTop;
  // round16: the product over 2^16 rounded half up, one add and shift.
  const int64_t num = (product + 0x8000) >> 16;
  const int64_t half = num < 0 ? -yStep : yStep;
  return (num * 0x20000 + half) / (2 * yStep);
}

// exactX for a curve of which takesRisingSteps holds: the steps need not
// look at the steps left, and the curve ends each row's steps at or below
// its top, where risingBack takes it back.
inline int32_t risingX(CurveSteps& steps, int64_t ddx, int64_t ddy, int32_t row) {
  const int64_t top = static_cast<int64_t>(row) * 0x10000;
  const int64_t xPrevious = steps.x, yPrevious = steps.y;
  if (yPrevious >= top) return static_cast<int32_t>((xPrevious + 0x8000) >> 16);
  int64_t x = xPrevious, y = yPrevious, dx = steps.dx, dy = steps.dy;
  int32_t stepsLeft = steps.stepsLeft;
  do {
    y += dy >> 8;
    x += dx >> 8;
    dy += ddy;
    dx += ddx;
    --stepsLeft;
  } while (y < top);
  steps.x = x;
  steps.y = y;
  steps.dx = dx;
  steps.dy = dy;
  steps.stepsLeft = stepsLeft;
  const int64_t back = risingBack(x - xPrevious, y - yPrevious, top - y);
  return static_cast<int32_t>((x + back + 0x8000) >> 16);
}

}  // namespace curve_step

// One of the exact stepper's forms run on a record that holds a curve's
// stepping state (an active edge's, or a narrower copy of it whose fields
// the state fits): the record takes the new state, and the x is returned.
template <int32_t (*StepX)(CurveSteps&, int64_t, int64_t, int32_t), typename Record>
[[gnu::always_inline]] inline int32_t stepCurveRecord(Record& record, int32_t row) {
  CurveSteps steps{record.xAccumulator, record.yAccumulator, record.dx, record.dy, record.stepsLeft};
  const int32_t x = StepX(steps, record.ddx, record.ddy, row);
  record.xAccumulator = steps.x;
  record.yAccumulator = static_cast<decltype(record.yAccumulator)>(steps.y);
  record.dx = steps.dx;
  record.dy = static_cast<decltype(record.dy)>(steps.dy);
  record.stepsLeft = static_cast<decltype(record.stepsLeft)>(steps.stepsLeft);
  return x;
}

// The exact stepper (factors 2 and 4) on an active edge's record. It is
// inline: every active curve takes it once a sub-row, and the call cost
// about a tenth of it.
inline void stepCurveExact(ActiveEdge& edge, int32_t row) { edge.x = stepCurveRecord<curve_step::exactX>(edge, row); }

// The exact stepper's rising form on an active edge's record.
inline void stepRisingCurve(ActiveEdge& edge, int32_t row) { edge.x = stepCurveRecord<curve_step::risingX>(edge, row); }

// Moves an active edge to the given (next) sub-row.
inline void stepActiveEdge(ActiveEdge& edge, int32_t row) {
  switch (edge.step) {
    case EdgeStepper::kNone: break;
    case EdgeStepper::kLine:
      edge.xAccumulator += edge.dx;
      edge.x = static_cast<int32_t>((edge.xAccumulator + 0x8000) >> 16);
      break;
    case EdgeStepper::kCurve: stepCurve(edge, row); break;
    case EdgeStepper::kCurveExact: stepCurveExact(edge, row); break;
    case EdgeStepper::kCurveRising: stepRisingCurve(edge, row); break;
  }
}
