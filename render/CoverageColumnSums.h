// The resolution of a pixel row whose recorded fills are all solid: each sub-row's intervals add their colours to per-pixel sums, which give the pixels the runs would give.
#pragma once

#include <algorithm>
#include <cstdint>

#include "render/Compositing.h"
#include "render/CoverageRun.h"
#include "render/FillNode.h"
#include "render/Rasterizer.h"

// Over a row of solid lists that need no background the colour sum of a
// run is the same at every pixel: the sum of its lists composed alone. A
// partly covered pixel then collects, from every sub-row, each interval's
// composed colour times the sub-columns it covers there, whatever the runs
// between; a whole pixel the runs give its average the same sum with every
// sub-row's colour counted `factor` times, so both are one sum per pixel.
// Only whole pixels under one list on every sub-row are drawn otherwise, as
// a span of that list. The sums are kept as differences from the pixel to
// the left, so that an interval adds to at most four entries.
//
// A Form supplies, beside the arithmetic of coverage_resolve:
//   bool solidColour(FillStack& stack, CoverageSum& colour)
//                                       the list composed alone; false when
//                                       it is not a valid premultiplied colour
//   void storeSum(int32_t px, const CoverageSum& sum)
//                                       stores pixel px from its sum, as the
//                                       running partial pixel is stored
//   Pixel64 pixelOf(const CoverageSum& sum)
//                                       the pixel storeSum would store
namespace coverage_columns {

inline void add(CoverageSum& to, const CoverageSum& sum) {
  to.low += sum.low;
  to.high += sum.high;
}
inline void subtract(CoverageSum& to, const CoverageSum& sum) {
  to.low -= sum.low;
  to.high -= sum.high;
}
inline CoverageSum times(const CoverageSum& sum, int32_t n) {
  return CoverageSum{sum.low * static_cast<uint32_t>(n), sum.high * static_cast<uint32_t>(n)};
}

// Rows of intervals whose stacks all are solid lists that need no
// background, on a 32-bit target whose writes do not depend on their order.
inline bool rowIsSolid(const Rasterizer& rasterizer) {
  const RowWriter writer = rasterizer.rowWriter;
  return rasterizer.coverage.complexIntervals == 0 && rasterizer.coverage.columnSums != nullptr &&
         (rasterizer.format == 7 || rasterizer.format == 8) && (writer == writeRow32 || writer == writeRow32Vector);
}

// The whole pixels under one list on every sub-row, left to right, from
// each sub-row's intervals that show fills over whole pixels, kept at the
// front of its part with x0..x1 made those pixels.
class WholeSpans {
 public:
  WholeSpans(const CoverageIntervals& coverage, const int32_t* wholeCounts, int32_t factor) : m_factor(factor) {
    for (int32_t subRow = 0; subRow < factor; ++subRow) {
      m_next[subRow] = coverage.part(subRow);
      m_end[subRow] = m_next[subRow] + wholeCounts[subRow];
    }
  }
  // The next span [p0, p1) and its list; false when there is none.
  bool next(int32_t& p0, int32_t& p1, FillStack*& stack) {
    for (;;) {
      int32_t low = INT32_MIN, high = INT32_MAX;
      for (int32_t subRow = 0; subRow < m_factor; ++subRow) {
        if (m_next[subRow] == m_end[subRow]) return false;
        low = std::max(low, m_next[subRow]->x0);
        high = std::min(high, m_next[subRow]->x1);
      }
      const bool found = low < high && alike();
      if (found) {
        p0 = low;
        p1 = high;
        stack = m_next[0]->stack;
      }
      // Intervals whose whole pixels end first have no more to give.
      for (int32_t subRow = 0; subRow < m_factor; ++subRow)
        if (m_next[subRow]->x1 == high) ++m_next[subRow];
      if (found) return true;
    }
  }

 private:
  // The lists of the current intervals are alike, as coverage_run::recordStack
  // judges the lists of one run.
  bool alike() const {
    const CoverageInterval& first = *m_next[0];
    for (int32_t subRow = 1; subRow < m_factor; ++subRow) {
      const CoverageInterval& other = *m_next[subRow];
      if ((other.flags & kIntervalOverflowed) != 0) return false;
      if (other.stack == first.stack) continue;
      if (other.hash != first.hash || other.count != first.count ||
          !sameFills(other.stack->fills, first.stack->fills, other.count))
        return false;
    }
    return true;
  }

  int32_t m_factor;
  const CoverageInterval* m_next[kCoverageSubRows];
  const CoverageInterval* m_end[kCoverageSubRows];
};

// Adds the intervals of every sub-row to the pixel sums, and keeps at the
// front of each sub-row's part its intervals that show fills over whole
// pixels, as those pixels, their number in wholeCounts (the parts then no
// longer hold the row). False, nothing changed, when a list recorded in
// another form has no valid colour in this one (the runs then resolve the
// row). [first, last] are the entries touched.
template <typename Form>
bool addIntervals(Rasterizer& rasterizer, Form& form, int32_t shift, int32_t* wholeCounts, int32_t& first,
                  int32_t& last) {
  CoverageIntervals& coverage = rasterizer.coverage;
  const int32_t factor = rasterizer.aaFactor;
  const int32_t columnMask = factor - 1;
  CoverageSum colour;
  for (int32_t subRow = 0; subRow < factor; ++subRow) {
    if (coverage.colourForms[subRow] == Form::form()) continue;
    const CoverageInterval* interval = coverage.part(subRow);
    for (const CoverageInterval* end = interval + coverage.counts[subRow]; interval != end; ++interval)
      if (interval->stack != nullptr && !form.solidColour(*interval->stack, colour)) return false;
  }
  CoverageSum* sums = coverage.columnSums - (rasterizer.clipScaled.xmin >> shift);
  first = INT32_MAX;
  last = INT32_MIN;
  for (int32_t subRow = 0; subRow < factor; ++subRow) {
    const bool ownForm = coverage.colourForms[subRow] == Form::form();
    CoverageInterval* const part = coverage.part(subRow);
    const int32_t count = coverage.counts[subRow];
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
      const CoverageInterval& interval = part[i];
      if (interval.stack == nullptr) continue;
      if (ownForm)
        colour = interval.colour;
      else
        (void)form.solidColour(*interval.stack, colour);
      int32_t p0 = interval.x0 >> shift;
      const int32_t f0 = interval.x0 & columnMask;
      const int32_t p1 = interval.x1 >> shift;
      const int32_t f1 = interval.x1 & columnMask;
      first = std::min(first, p0);
      if (p0 == p1) {
        const CoverageSum piece = times(colour, f1 - f0);
        add(sums[p0], piece);
        subtract(sums[p0 + 1], piece);
        last = std::max(last, p0 + 1);
        continue;
      }
      if (f0 > 0) {
        const CoverageSum piece = times(colour, factor - f0);
        add(sums[p0], piece);
        subtract(sums[p0 + 1], piece);
        ++p0;
      }
      if (p0 < p1) {
        const CoverageSum whole = times(colour, factor);
        add(sums[p0], whole);
        subtract(sums[p1], whole);
        // kept <= i: the entry is read before it is written.
        CoverageInterval& wholePixels = part[kept++];
        wholePixels = interval;
        wholePixels.x0 = p0;
        wholePixels.x1 = p1;
      }
      if (f1 > 0) {
        const CoverageSum piece = times(colour, f1);
        add(sums[p1], piece);
        subtract(sums[p1 + 1], piece);
        last = std::max(last, p1 + 1);
      } else {
        last = std::max(last, p1);
      }
    }
    wholeCounts[subRow] = kept;
    coverage.counts[subRow] = 0;
  }
  return true;
}

// Stores pixels p0..p1-1, all of one sum, as the runs store such pixels.
template <typename Form>
void storeSpan(Rasterizer& rasterizer, Form& form, int32_t p0, int32_t p1, const CoverageSum& sum) {
  if ((sum.high >> 16) == 0) return;
  if (p1 - p0 == 1) {
    form.storeSum(p0, sum);
    return;
  }
  const Pixel64 colour = form.pixelOf(sum);
  alignas(16) unsigned char storage[sizeof(Pixel64) * kMaxSpanPixels];
  auto* pixels = reinterpret_cast<Pixel64*>(storage);
  for (int32_t start = p0; start < p1; start += kMaxSpanPixels) {
    const int32_t end = std::min(start + kMaxSpanPixels, p1);
    if (colour.alpha == 255) {
      std::fill_n(pixels, end - start, colour);
    } else {
      rasterizer.rowReader(rasterizer, start, end, pixels);
      composeOverConstant(colour, pixels, end - start);
    }
    rasterizer.rowWriter(rasterizer, start, end, pixels);
  }
}

// Resolves the pixel row from the pixel sums; false, nothing drawn, when
// the runs must resolve it.
template <typename Form>
bool resolveSolidRow(Rasterizer& rasterizer, Form& form, int32_t shift) {
  if (!rowIsSolid(rasterizer)) return false;
  int32_t first = 0, last = 0;
  int32_t wholeCounts[kCoverageSubRows];
  if (!addIntervals(rasterizer, form, shift, wholeCounts, first, last)) return false;
  if (first > last) return true;
  const int32_t factor = rasterizer.aaFactor;
  CoverageSum* sums = rasterizer.coverage.columnSums - (rasterizer.clipScaled.xmin >> shift);
  WholeSpans spans(rasterizer.coverage, wholeCounts, factor);
  int32_t span0 = INT32_MAX, span1 = INT32_MAX;
  FillStack* spanStack = nullptr;
  if (!spans.next(span0, span1, spanStack)) span0 = INT32_MAX;
  // Pixels of one sum are stored together: `running` holds from `start`.
  CoverageSum running;
  int32_t start = first;
  for (int32_t px = first; px <= last; ++px) {
    const CoverageSum change = sums[px];
    if (px == span0) {
      storeSpan(rasterizer, form, start, px, running);
      // The span is drawn as its run would draw it; its sums are passed.
      if (spanStack->translucent != 0) {
        rasterizer.composeStack(span0, span1, spanStack->fills, spanStack->count);
      } else {
        FillNode& fill = *spanStack->fills[0];
        if (fill.drawDirect != nullptr) fill.drawDirect(fill, span0, span1);
      }
      for (; px < span1; ++px) {
        add(running, sums[px]);
        sums[px] = CoverageSum{};
      }
      start = px;
      --px;
      if (!spans.next(span0, span1, spanStack)) span0 = INT32_MAX;
      continue;
    }
    if ((change.low | change.high) == 0) continue;
    storeSpan(rasterizer, form, start, px, running);
    add(running, change);
    sums[px] = CoverageSum{};
    start = px;
  }
  // The sums end clear past the last entry.
  return true;
}

}  // namespace coverage_columns
