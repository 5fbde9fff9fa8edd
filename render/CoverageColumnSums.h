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
//   void composeList(int32_t p0, int32_t p1, FillStack& list)
//                                       what Rasterizer::composeStack draws
//                                       of the list over p0..p1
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

// Rows of at least one interval a pixel of the clip, where runs are mostly
// narrower than a pixel: the pixel sums cost a pass over the pixels, the
// runs a step for every piece between two interval ends.
inline bool rowIsDense(const Rasterizer& rasterizer) {
  int32_t intervals = 0;
  for (int32_t subRow = 0; subRow < rasterizer.aaFactor; ++subRow) intervals += rasterizer.coverage.counts[subRow];
  return intervals >= rasterizer.clip.xmax - rasterizer.clip.xmin;
}

// Lists of a pixel's sub-rows are alike as coverage_run::recordStack judges
// the lists of one run, `first` being sub-row 0's.
inline bool alike(const FillStack& first, const CoverageInterval& other) {
  if (other.stack == &first) return (other.flags & kIntervalOverflowed) == 0;
  return (other.flags & kIntervalOverflowed) == 0 && other.hash == first.hash && other.count == first.count &&
         sameFills(other.stack->fills, first.fills, other.count);
}

// Adds the intervals of every sub-row to the pixel sums and marks the
// whole pixels: sub-row 0's with its list, the later sub-rows' with a count
// of those alike with it. False, nothing changed, when a list recorded in
// another form has no valid colour in this one (the runs then resolve the
// row). [first, last] are the entries touched.
template <typename Form>
bool addIntervals(Rasterizer& rasterizer, Form& form, int32_t shift, int32_t& first, int32_t& last) {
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
  const int32_t origin = rasterizer.clipScaled.xmin >> shift;
  CoverageSum* const sums = coverage.columnSums - origin;
  FillStack** const wholeLists = coverage.wholeLists - origin;
  uint8_t* const alikeCounts = coverage.alikeCounts - origin;
  first = INT32_MAX;
  last = INT32_MIN;
  for (int32_t subRow = 0; subRow < factor; ++subRow) {
    const bool ownForm = coverage.colourForms[subRow] == Form::form();
    const CoverageInterval* interval = coverage.part(subRow);
    for (const CoverageInterval* end = interval + coverage.counts[subRow]; interval != end; ++interval) {
      if (interval->stack == nullptr) continue;
      if (ownForm)
        colour = interval->colour;
      else
        (void)form.solidColour(*interval->stack, colour);
      int32_t p0 = interval->x0 >> shift;
      const int32_t f0 = interval->x0 & columnMask;
      const int32_t p1 = interval->x1 >> shift;
      const int32_t f1 = interval->x1 & columnMask;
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
        if (subRow == 0) {
          std::fill(wholeLists + p0, wholeLists + p1, interval->stack);
        } else {
          for (int32_t px = p0; px < p1; ++px)
            if (wholeLists[px] != nullptr && alike(*wholeLists[px], *interval)) ++alikeCounts[px];
        }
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
// the runs must resolve it. The sums and marks are left clear.
template <typename Form>
bool resolveSolidRow(Rasterizer& rasterizer, Form& form, int32_t shift) {
  if (!rowIsSolid(rasterizer)) return false;
  int32_t first = 0, last = 0;
  if (!addIntervals(rasterizer, form, shift, first, last)) return false;
  if (first > last) return true;
  CoverageIntervals& coverage = rasterizer.coverage;
  const int32_t origin = rasterizer.clipScaled.xmin >> shift;
  CoverageSum* const sums = coverage.columnSums - origin;
  FillStack** const wholeLists = coverage.wholeLists - origin;
  uint8_t* const alikeCounts = coverage.alikeCounts - origin;
  // A whole pixel whose later sub-rows are all alike with sub-row 0 lies
  // under one list on every sub-row.
  const uint8_t everySubRow = static_cast<uint8_t>(rasterizer.aaFactor - 1);
  // Pixels of one sum are stored together: `running` holds from `start`.
  CoverageSum running;
  int32_t start = first;
  for (int32_t px = first; px <= last; ++px) {
    if (alikeCounts[px] == everySubRow && wholeLists[px] != nullptr) {
      storeSpan(rasterizer, form, start, px, running);
      // The pixels under one stored list are drawn as its run would draw
      // them; their sums are passed.
      FillStack& list = *wholeLists[px];
      int32_t end = px;
      for (; end <= last && alikeCounts[end] == everySubRow && wholeLists[end] == &list; ++end) {
        add(running, sums[end]);
        sums[end] = CoverageSum{};
        wholeLists[end] = nullptr;
        alikeCounts[end] = 0;
      }
      if (list.translucent != 0) {
        form.composeList(px, end, list);
      } else {
        FillNode& fill = *list.fills[0];
        if (fill.drawDirect != nullptr) fill.drawDirect(fill, px, end);
      }
      start = end;
      px = end - 1;
      continue;
    }
    const CoverageSum change = sums[px];
    wholeLists[px] = nullptr;
    alikeCounts[px] = 0;
    if ((change.low | change.high) == 0) continue;
    storeSpan(rasterizer, form, start, px, running);
    add(running, change);
    sums[px] = CoverageSum{};
    start = px;
  }
  return true;
}

}  // namespace coverage_columns
