// The resolution of a pixel row whose recorded fills are all solid: each sub-row's intervals mark where their colours start and end on the sub-columns, and a pass along the row gives the pixels the runs would give.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "render/Compositing.h"
#include "render/CoverageRun.h"
#include "render/FillNode.h"
#include "render/Rasterizer.h"

// Over a row of solid lists that need no background the colour sum of a
// run is the same at every pixel: the sum of its lists composed alone. A
// partly covered pixel then collects, from every sub-row, each interval's
// composed colour times the sub-columns it covers there, whatever the runs
// between; a whole pixel the runs give its average the same sum with every
// sub-row's colour counted `factor` times, so both are one sum per pixel:
// the sum over the pixel's sub-columns of the colours that cover each. An
// interval adds its colour where it starts and takes it off where it ends,
// and the pass along the row carries the running colour from sub-column to
// sub-column. The sums are words of two 16-bit lanes: the changes borrow
// across the lanes and the words, the running colours and the sums, being
// sums of valid colours, do not.
//
// Only whole pixels under one list alike on every sub-row are drawn
// otherwise, as a span of that list: the spans are found by intersecting
// the whole pixels of each sub-row's intervals with those alike on the
// sub-rows before.
//
// A Form supplies, beside composeList and form() of coverage_resolve:
//   bool solidColour(FillStack& stack, CoverageSum& colour)
//                                       the list composed alone; false when
//                                       it is not a valid premultiplied colour
//   template <int32_t Factor>
//   CoverageSum resolveColumns(int32_t p0, int32_t p1, CoverageSum* columns,
//                              CoverageSum running)
//                                       stores pixels p0..p1-1 from the changes
//                                       of their sub-columns (Factor a pixel,
//                                       from `columns`, added as numberOf
//                                       numbers) and the running colour
//                                       before them, laid over the row as the
//                                       runs store such pixels; clears the
//                                       changes, returns the running colour
//                                       after them
//   void clearColumns(int32_t n, CoverageSum* columns)
//                                       clears n changes
namespace coverage_columns {

// A row with an interval for every this many pixels it reaches is dense.
inline constexpr int32_t kDenseIntervalsPerPixel = 8;

// Rows of intervals whose stacks all are solid lists that need no
// background, on a premultiplied 32-bit target read and written by the
// 32-bit row functions. On such a target a pixel of no colour laid over
// another leaves its bytes as they are, so the pass may leave such pixels
// alone wherever the runs would lay them over.
inline bool rowIsSolid(const Rasterizer& rasterizer) {
  const RowWriter writer = rasterizer.rowWriter;
  const RowReader reader = rasterizer.rowReader;
  const bool keepsAlpha =
      rasterizer.format == 8 || (rasterizer.format == 7 && rasterizer.coverage.disabledGuard ==
                                                               CoverageIntervals::DisabledGuard::kPremultipliedTargetsOnly);
  return rasterizer.coverage.complexIntervals == 0 && keepsAlpha &&
         (writer == writeRow32 || writer == writeRow32Vector) && (reader == readRow32 || reader == readRow32Vector);
}

// Lists of a pixel's sub-rows are alike as coverage_run::recordStack judges
// the lists of one run, `first` being sub-row 0's.
inline bool alike(const FillStack& first, const CoverageInterval& other) {
  if (other.stack == &first) return (other.flags & kIntervalOverflowed) == 0;
  return (other.flags & kIntervalOverflowed) == 0 && other.hash == first.hash && other.count == first.count &&
         sameFills(other.stack->fills, first.fills, other.count);
}

// A colour sum's two words as one 64-bit number, low word first: changes
// and sums add as such numbers. A sum of colours that covers sub-columns
// has words that are true non-negative sums, so its number is exact modulo
// 2^64 whatever changes of either sign made it, and its words are the ones
// word-by-word arithmetic gives.
static_assert(std::endian::native == std::endian::little && offsetof(CoverageSum, low) == 0 &&
                  offsetof(CoverageSum, high) == 4 && sizeof(CoverageSum) == 8,
              "a colour sum's words are the halves of a 64-bit number");
inline uint64_t numberOf(const CoverageSum& sum) {
  uint64_t number;
  std::memcpy(&number, &sum, sizeof number);
  return number;
}
inline void setNumber(CoverageSum& sum, uint64_t number) { std::memcpy(static_cast<void*>(&sum), &number, sizeof number); }

// A change of colour (a number, or its negation where a colour ends) at
// sub-column x.
inline void addChange(CoverageSum* columns, int32_t x, uint64_t change) {
  setNumber(columns[x], numberOf(columns[x]) + change);
}

// A whole pixel under one translucent solid fill on every sub-row, laid
// on by the plain over rule, takes from the fill what the pass gives it:
// its sum is the colour times the sub-columns, which the pass's shift
// brings back to the colour exactly, and the pass lays it on by the over
// rule of the span compositing. Such pixels need no span. With the guard
// off, every list is taken so.
inline bool composesAsItsSum(const CoverageIntervals& coverage, const CoverageInterval& interval) {
  if (coverage.disabledGuard == CoverageIntervals::DisabledGuard::kSingleFillSpansOnly) return true;
  if (interval.count != 1 || (interval.flags & kIntervalTranslucent) == 0) return false;
  FillStack& stack = *interval.stack;
  if (stack.spanRule == kSpanRuleUnknown) stack.spanRule = coverage_run::spanRuleOf(stack);
  return stack.spanRule == kSpanRulePlainOver;
}

// The whole pixels alike on every sub-row, found in one walk along the
// row: each whole span of sub-row 0 is checked against the interval of
// each later sub-row that holds its start, and mostly one interval of the
// span's own stack covers it on every sub-row; where one does not, the
// span is cut into the pieces the later sub-rows' intervals leave of it.
// Each later sub-row's intervals are followed by one pointer that moves
// only forward, the spans and their pieces coming in x order.
class WholeSpanWalk {
 public:
  WholeSpanWalk(CoverageIntervals& coverage, int32_t subRows, int32_t shift, CoverageWholeSpan* out)
      : m_subRows(subRows), m_shift(shift), m_out(out) {
    static constexpr CoverageInterval kEnd{INT32_MAX, INT32_MAX, nullptr, 0, 0, 0, {}};
    for (int32_t subRow = 1; subRow < subRows; ++subRow) {
      // Each part ends with a marker no span reaches.
      CoverageInterval* const part = coverage.part(subRow);
      part[coverage.counts[subRow]] = kEnd;
      m_next[subRow] = part;
    }
  }

  // Offers sub-row 0's whole pixels p0..p1-1 under `stack`.
  void offer(int32_t p0, int32_t p1, FillStack* stack) {
    const int32_t x0 = p0 << m_shift;
    const int32_t x1 = p1 << m_shift;
    for (int32_t subRow = 1; subRow < m_subRows; ++subRow) {
      const CoverageInterval* interval = reach(subRow, x0);
      if (interval->stack != stack || interval->x0 > x0 || interval->x1 < x1 ||
          (interval->flags & kIntervalOverflowed) != 0) {
        cut(subRow, p0, p1, stack);
        return;
      }
    }
    m_out[m_made++] = CoverageWholeSpan{p0, p1, stack};
  }

  int32_t made() const { return m_made; }

 private:
  // The first interval of the sub-row that ends beyond x. Mostly one or
  // two end before it, as many as the way of a loop's branch could not
  // tell: those are passed by adding, the rest by the loop.
  const CoverageInterval* reach(int32_t subRow, int32_t x) {
    const CoverageInterval* interval = m_next[subRow];
    interval += interval->x1 <= x ? 1 : 0;
    interval += interval->x1 <= x ? 1 : 0;
    while (interval->x1 <= x) ++interval;
    m_next[subRow] = interval;
    return interval;
  }

  // The pieces of whole pixels p0..p1-1 that sub-row `subRow`'s intervals
  // leave under lists alike with `stack`, each taken on to the next
  // sub-row.
  void cut(int32_t subRow, int32_t p0, int32_t p1, FillStack* stack) {
    const int32_t roundUp = (1 << m_shift) - 1;
    const int32_t x1 = p1 << m_shift;
    for (const CoverageInterval* other = reach(subRow, p0 << m_shift); other->x0 < x1; ++other) {
      const int32_t from = std::max(p0, (other->x0 + roundUp) >> m_shift);
      const int32_t to = std::min(p1, other->x1 >> m_shift);
      if (from >= to || other->stack == nullptr || !alike(*stack, *other)) continue;
      if (subRow + 1 < m_subRows)
        cut(subRow + 1, from, to, stack);
      else
        m_out[m_made++] = CoverageWholeSpan{from, to, stack};
    }
  }

  const CoverageInterval* m_next[kCoverageSubRows] = {};
  int32_t m_subRows;
  int32_t m_shift;
  CoverageWholeSpan* m_out;
  int32_t m_made = 0;
};

// The whole pixels under a list alike on every sub-row, into `out`; their
// count. Pixels that the pass resolves as a span would (composesAsItsSum)
// are left to it.
inline int32_t alikeWholeSpans(CoverageIntervals& coverage, int32_t subRows, int32_t shift, CoverageWholeSpan* out) {
  const int32_t roundUp = (1 << shift) - 1;
  WholeSpanWalk walk(coverage, subRows, shift, out);
  const CoverageInterval* interval = coverage.part(0);
  for (const CoverageInterval* end = interval + coverage.counts[0]; interval != end; ++interval) {
    const int32_t p0 = (interval->x0 + roundUp) >> shift;
    const int32_t p1 = interval->x1 >> shift;
    if (p0 < p1 && interval->stack != nullptr && !composesAsItsSum(coverage, *interval))
      walk.offer(p0, p1, interval->stack);
  }
  return walk.made();
}

// Every sub-row's intervals' colours as changes of the sub-columns where
// they start and end. An interval that shows nothing keeps no colour and
// adds nothing, so that no interval is passed over on a branch whose way
// changes from interval to interval beyond prediction; nor is the change
// of one that starts where the one before ends merged with that one's.
template <typename Form>
inline void addIntervalChanges(const CoverageIntervals& coverage, int32_t subRows, Form& form, CoverageSum* columns) {
  for (int32_t subRow = 0; subRow < subRows; ++subRow) {
    const CoverageInterval* interval = coverage.part(subRow);
    const CoverageInterval* const end = interval + coverage.counts[subRow];
    if (coverage.colourForms[subRow] == Form::form()) {
      for (; interval != end; ++interval) {
        const uint64_t number = numberOf(interval->colour);
        addChange(columns, interval->x0, number);
        addChange(columns, interval->x1, 0 - number);
      }
      continue;
    }
    for (; interval != end; ++interval) {
      if (interval->stack == nullptr) continue;
      CoverageSum colour;
      (void)form.solidColour(*interval->stack, colour);
      addChange(columns, interval->x0, numberOf(colour));
      addChange(columns, interval->x1, 0 - numberOf(colour));
    }
  }
}

// Resolves the pixel row; false, nothing drawn, when the runs must resolve
// it. The changes are left clear.
template <typename Form>
bool resolveSolidRowOf(Rasterizer& rasterizer, Form& form, int32_t shift) {
  CoverageIntervals& coverage = rasterizer.coverage;
  const int32_t subRows = rasterizer.aaFactor;
  // Lists recorded in another form need a valid colour in this one.
  CoverageSum colour;
  int32_t firstX = INT32_MAX, endX = INT32_MIN;
  for (int32_t subRow = 0; subRow < subRows; ++subRow) {
    const int32_t count = coverage.counts[subRow];
    if (count == 0) continue;
    const CoverageInterval* interval = coverage.part(subRow);
    firstX = std::min(firstX, interval[0].x0);
    endX = std::max(endX, interval[count - 1].x1);
    if (coverage.colourForms[subRow] == Form::form()) continue;
    for (const CoverageInterval* end = interval + count; interval != end; ++interval)
      if (interval->stack != nullptr && !form.solidColour(*interval->stack, colour)) return false;
  }
  if (firstX >= endX) return true;
  // The changes of sub-column x are at columns[x], `subRows` a pixel.
  CoverageSum* const columns = coverage.columns - (rasterizer.clip.xmin << shift);
  addIntervalChanges(coverage, subRows, form, columns);
  // The spans alike on every sub-row: a sub-row that recorded nothing
  // leaves none.
  CoverageWholeSpan* const alikeSpans = coverage.spans;
  const int32_t alikeCount = alikeWholeSpans(coverage, subRows, shift, alikeSpans);
  // The pass: pixels from the first the intervals reach to the one holding
  // the last end, whose changes are cleared though it lies beyond the clip
  // when the end is the clip's.
  const int32_t firstPixel = firstX >> shift;
  const int32_t lastPixel = endX >> shift;
  const int32_t storeEnd = std::min(lastPixel + 1, rasterizer.clip.xmax);
  CoverageSum running;
  int32_t px = firstPixel;
  const CoverageWholeSpan* span = alikeSpans;
  const CoverageWholeSpan* const spansEnd = alikeSpans + alikeCount;
  while (px < storeEnd) {
    const int32_t next = span != spansEnd ? std::min(span->p0, storeEnd) : storeEnd;
    if (px < next) {
      running = subRows == 4 ? form.template resolveColumns<4>(px, next, columns + (px << shift), running)
                             : form.template resolveColumns<2>(px, next, columns + (px << shift), running);
      px = next;
    }
    if (span == spansEnd || px >= storeEnd) break;
    const int32_t p1 = span->p1;
    FillStack& list = *span->stack;
    if (list.translucent != 0) {
      form.composeList(px, p1, list);
    } else {
      FillNode& fill = *list.fills[0];
      if (fill.drawDirect != nullptr) fill.drawDirect(fill, px, p1);
    }
    // Over the span one interval of each sub-row covers every sub-column,
    // so only the first can hold changes: those of intervals that start or
    // end there. They carry the running colour to the one past the span.
    CoverageSum& first = columns[px << shift];
    setNumber(running, numberOf(running) + numberOf(first));
    first = CoverageSum{};
    px = p1;
    ++span;
  }
  if (storeEnd <= lastPixel)
    form.clearColumns((lastPixel + 1 - storeEnd) << shift, columns + (storeEnd << shift));
  return true;
}

// Rows whose intervals are many for the pixels they reach: the pass costs
// a step for every pixel from the first the intervals reach to the last,
// the runs several for every piece between two interval ends.
inline bool rowIsDense(const Rasterizer& rasterizer, int32_t shift) {
  const CoverageIntervals& coverage = rasterizer.coverage;
  int32_t intervals = 0;
  int32_t firstX = INT32_MAX, endX = INT32_MIN;
  for (int32_t subRow = 0; subRow < rasterizer.aaFactor; ++subRow) {
    const int32_t count = coverage.counts[subRow];
    if (count == 0) continue;
    intervals += count;
    firstX = std::min(firstX, coverage.part(subRow)[0].x0);
    endX = std::max(endX, coverage.part(subRow)[count - 1].x1);
  }
  return intervals > 0 && kDenseIntervalsPerPixel * intervals >= (endX >> shift) - (firstX >> shift);
}

// Resolves the pixel row through the pixel sums where they serve (where
// they are asked for, on any row they can resolve); false, nothing drawn,
// when the runs must resolve it.
template <typename Form>
bool resolveSolidRow(Rasterizer& rasterizer, Form& form, int32_t shift, bool denseRowsOnly) {
  return rowIsSolid(rasterizer) && (!denseRowsOnly || rowIsDense(rasterizer, shift)) &&
         rasterizer.prepareColumnSums() && resolveSolidRowOf(rasterizer, form, shift);
}

}  // namespace coverage_columns
