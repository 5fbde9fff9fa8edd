// The walk that resolves a pixel row's coverage runs into output pixels, shared by the scalar and the SSE2 arithmetic.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "render/Compositing.h"
#include "render/CoverageColumnSums.h"
#include "render/CoverageRun.h"
#include "render/FillNode.h"
#include "render/Rasterizer.h"
#include "render/RowFunctions.h"

// The x of the running partial pixel when there is none.
inline constexpr int32_t kNoPartialPixel = -32000;

// A Form supplies the arithmetic of the walk:
//   Sum colourSum(CoverageRun& run, int32_t px)   the run's colour sum at px
//   Sum uniformSum(CoverageRun& run)              the sum of a run for which
//                                                 isUniform holds
//   Sum keptSum(const CoverageRun& run)           the same from the colours
//                                                 the intervals keep, when
//                                                 they are in this form
//   Sum keptSum(const CoverageSum& sum)           such a kept sum in the
//                                                 form's arithmetic
//   static ComposeForm form()                     the form of its colours
//   void addPartial(int32_t px, int32_t n, const Sum& sum)
//                                                 n sub-columns of sum to the
//                                                 running pixel px (flushing a
//                                                 running pixel elsewhere)
//   void flushPartial()                           stores the running pixel
//   Pixel64 average(const Sum& sum)               sum >> s per lane, for a
//                                                 whole pixel
//   void composeList(int32_t p0, int32_t p1, FillStack& list)
//                                                 composes the list over whole
//                                                 pixels p0..p1-1 of the row
namespace coverage_resolve {

// Solid lists give every pixel of a run the same sum, unless a list starts
// from the target pixel, which differs from pixel to pixel.
inline bool isUniform(const CoverageRun& run) { return run.nonSolid == 0 && run.needsBackground == 0; }

// Whole pixels p0..p1-1 of a run. Runs whose lists are all alike and fill
// every sub-row are drawn like a factor-1 span; the others pixel by pixel
// from their colour sums, in chunks of a span buffer.
template <typename Form, typename Sum>
void resolveWholePixels(Rasterizer& rasterizer, Form& form, CoverageRun& run, int32_t p0, int32_t p1, bool uniform,
                        const Sum& uniformSum) {
  const bool everySubRow = run.subRows == rasterizer.aaFactor;
  if (run.listsDiffer == 0 && everySubRow) {
    if (run.translucent != 0) {
      form.composeList(p0, p1, *run.lists.stacks[0]);
    } else {
      FillNode& fill = *run.lists[0][0];
      if (fill.drawDirect != nullptr) fill.drawDirect(fill, p0, p1);
    }
    return;
  }
  const bool opaque = everySubRow && run.translucent == 0;
  // Raw storage: each chunk fills what it uses.
  alignas(16) unsigned char colourStorage[sizeof(Pixel64) * kMaxSpanPixels];
  alignas(16) unsigned char belowStorage[sizeof(Pixel64) * kMaxSpanPixels];
  auto* colours = reinterpret_cast<Pixel64*>(colourStorage);
  auto* below = reinterpret_cast<Pixel64*>(belowStorage);
  Pixel64 colour;
  if (uniform) colour = form.average(uniformSum);
  for (int32_t start = p0; start < p1; start += kMaxSpanPixels) {
    const int32_t end = std::min(start + kMaxSpanPixels, p1);
    const int32_t n = end - start;
    if (uniform && !opaque) {
      // One colour over the span: the constant form of the same rule.
      rasterizer.rowReader(rasterizer, start, end, below);
      composeOverConstant(colour, below, n);
      rasterizer.rowWriter(rasterizer, start, end, below);
      continue;
    }
    if (uniform)
      std::fill_n(colours, n, colour);
    else
      for (int32_t i = 0; i < n; ++i) colours[i] = form.average(form.colourSum(run, start + i));
    if (opaque) {
      rasterizer.rowWriter(rasterizer, start, end, colours);
      continue;
    }
    rasterizer.rowReader(rasterizer, start, end, below);
    composeOver(colours, below, n);
    rasterizer.rowWriter(rasterizer, start, end, below);
  }
}

// One run of the pixel row. Its partly covered end pixels collect their
// sub-columns in the running pixel, which is stored once the walk moves to
// another pixel.
enum class KeptColours : uint8_t { kOtherForm, kThisForm };

// `uniform` is isUniform(run), passed from the flags the walk holds in a
// register: read back from the run just written, the two bytes come as one
// load that spans two stores and cannot be forwarded from them.
template <typename Form>
void resolveRun(Rasterizer& rasterizer, Form& form, CoverageRun& run, bool uniform, int32_t shift, KeptColours kept) {
  const int32_t factor = rasterizer.aaFactor;
  const int32_t columnMask = factor - 1;
  int32_t p0 = run.x0 >> shift;
  const int32_t f0 = run.x0 & columnMask;
  const int32_t p1 = run.x1 >> shift;
  const int32_t f1 = run.x1 & columnMask;
  // A uniform run's sum is made once for its end pixels and its span.
  decltype(form.uniformSum(run)) sum{};
  if (uniform) sum = kept == KeptColours::kThisForm ? form.keptSum(run) : form.uniformSum(run);
  if (p0 == p1) {
    form.addPartial(p0, f1 - f0, uniform ? sum : form.colourSum(run, p0));
    return;
  }
  if (f0 > 0) {
    form.addPartial(p0, factor - f0, uniform ? sum : form.colourSum(run, p0));
    ++p0;
  }
  if (p0 < p1) resolveWholePixels(rasterizer, form, run, p0, p1, uniform, sum);
  if (f1 > 0) form.addPartial(p1, f1, uniform ? sum : form.colourSum(run, p1));
}

// The walk with a fixed number of parts, so that the parts' positions stay
// in registers: each run's step reads them back otherwise, a chain of
// stores and loads from one run to the next. Sub-rows that painted nothing
// take a part that is its end marker alone. onPiece(x0, x1, keptSum,
// uniform) is offered each piece some sub-row painted before its run is
// made, and returns true when it resolved the piece from those alone.
//
// Most pieces are resolved so, from the kept colours and flags; each step
// first takes only what onPiece needs, and gathers the lists of a run in a
// second pass over the parts when onPiece declines it.
template <int32_t Parts, typename OnPiece, typename OnRun>
void forEachRunOf(CoverageIntervals& coverage, OnPiece&& onPiece, OnRun&& onRun) {
  static constexpr CoverageInterval kEnd{INT32_MAX, INT32_MAX, nullptr, 0, 0, 0, {}};
  const CoverageInterval* next[Parts];
  int32_t x = INT32_MAX;
  for (int32_t subRow = 0; subRow < Parts; ++subRow) {
    const int32_t count = coverage.counts[subRow];
    if (count == 0) {
      next[subRow] = &kEnd;
      continue;
    }
    // Each part ends with a marker no run reaches.
    CoverageInterval* part = coverage.part(subRow);
    part[count] = kEnd;
    next[subRow] = part;
    x = std::min(x, part->x0);
  }
  CoverageRun run;
  while (x != INT32_MAX) {
    // The piece from x to the nearest end of an interval beyond x. Whether
    // a part shows a list over it changes from piece to piece beyond
    // prediction, so the parts are taken without branching on it: a part
    // that does not reach x reads the end marker, which shows nothing and
    // adds nothing.
    int32_t runEnd = INT32_MAX;
    uint32_t flags = 0;
    CoverageSum keptSum;
#pragma GCC unroll 4
    for (int32_t part = 0; part < Parts; ++part) {
      const CoverageInterval* interval = next[part];
      const bool holdsX = interval->x0 <= x;
      runEnd = std::min(runEnd, holdsX ? interval->x1 : interval->x0);
      const CoverageInterval* shown = holdsX ? interval : &kEnd;
      keptSum.low += shown->colour.low;
      keptSum.high += shown->colour.high;
      flags |= shown->flags;
    }
    const bool uniform = (flags & (kIntervalNonSolid | kIntervalNeedsBackground)) == 0;
    if ((flags & kIntervalShows) != 0 && !onPiece(x, runEnd, keptSum, uniform)) {
      // The run's lists, recorded as coverage_run::recordStack records
      // them, from the copies the intervals keep; every part writes the
      // next slot, which only one that shows a list keeps. Lists differ
      // from the first when their entries do: at once where the hash or
      // count differs, after a look at the entries where only the stored
      // stacks do (stacks of equal entries are mostly one record). An
      // overflowed list after the first, which is rare, always differs
      // from it.
      // The two findings are words: kept in bytes, they are spilled a byte
      // at a time and read back as words, a load the stores cannot be
      // forwarded to.
      int32_t subRows = 0;
      const CoverageInterval* first = nullptr;
      uint32_t differs = 0;
      uint32_t otherStack = 0;
#pragma GCC unroll 4
      for (int32_t part = 0; part < Parts; ++part) {
        const CoverageInterval* interval = next[part];
        const CoverageInterval* shown = interval->x0 <= x ? interval : &kEnd;
        FillStack* const stack = shown->stack;
        const uint32_t shows = stack != nullptr ? 1u : 0u;
        first = first == nullptr && shows != 0 ? shown : first;
        const CoverageInterval& lead = first != nullptr ? *first : *shown;
        const uint32_t another = shows & (stack != lead.stack ? 1u : 0u);
        otherStack |= another;
        differs |= another & ((shown->hash != lead.hash ? 1u : 0u) | (shown->count != lead.count ? 1u : 0u));
        run.lists.stacks[subRows] = stack;
        run.counts[subRows] = shown->count;
        subRows += static_cast<int32_t>(shows);
      }
      if ((otherStack > differs) || (flags & kIntervalOverflowed) != 0) {
        for (int32_t part = 0; part < Parts; ++part) {
          const CoverageInterval& interval = *next[part];
          if (interval.x0 > x || interval.stack == nullptr || &interval == first) continue;
          if ((interval.flags & kIntervalOverflowed) != 0 ||
              (interval.stack != first->stack && !sameFills(interval.stack->fills, first->stack->fills, interval.count)))
            differs = 1;
        }
      }
      run.x0 = x;
      run.x1 = runEnd;
      run.subRows = static_cast<uint8_t>(subRows);
      run.nonSolid = (flags & kIntervalNonSolid) != 0 ? 1 : 0;
      run.listsDiffer = differs != 0 ? 1 : 0;
      run.translucent = (flags & kIntervalTranslucent) != 0 ? 1 : 0;
      run.needsBackground = (flags & kIntervalNeedsBackground) != 0 ? 1 : 0;
      run.keptSum = keptSum;
      if constexpr (std::is_invocable_v<OnRun&, CoverageRun&, bool>)
        onRun(run, uniform);
      else
        onRun(run);
    }
    x = runEnd;
    // Parts whose interval ends here move on (a part at its marker stays).
#pragma GCC unroll 4
    for (int32_t part = 0; part < Parts; ++part) next[part] += next[part]->x1 == x ? 1 : 0;
  }
}

// Calls onRun(run) for the runs of the pixel row, left to right: the
// pieces between the ends of every sub-row's intervals that some sub-row
// painted, each recording the list of every sub-row that painted over it,
// in sub-row order. Pieces no sub-row painted are passed over. An onRun
// that also takes a bool is given isUniform(run) with it.
template <typename OnPiece, typename OnRun>
void forEachRun(CoverageIntervals& coverage, int32_t factor, OnPiece&& onPiece, OnRun&& onRun) {
  if (factor <= 2)
    forEachRunOf<2>(coverage, onPiece, onRun);
  else
    forEachRunOf<kCoverageSubRows>(coverage, onPiece, onRun);
}
template <typename OnRun>
void forEachRun(CoverageIntervals& coverage, int32_t factor, OnRun&& onRun) {
  forEachRun(coverage, factor, [](int32_t, int32_t, const CoverageSum&, bool) { return false; }, onRun);
}

// Resolves the runs of the pixel row into the output row.
template <typename Form>
void resolveRow(Rasterizer& rasterizer, Form& form) {
  const int32_t factor = rasterizer.aaFactor;
  const int32_t shift = factor == 4 ? 2 : 1;
  rasterizer.setRow(rasterizer.currentRow >> shift);
  if (rasterizer.rowPointer == nullptr || rasterizer.rowWriter == nullptr || rasterizer.rowReader == nullptr) return;
  rasterizer.partialX = kNoPartialPixel;
  const RowResolution way = rasterizer.rowResolution;
  if (way != RowResolution::kRuns &&
      coverage_columns::resolveSolidRow(rasterizer, form, shift, way == RowResolution::kByDensity))
    return;
  // The intervals keep their colours in the form their sub-row was
  // recorded in; both forms agree on valid colours only.
  KeptColours kept = KeptColours::kThisForm;
  for (int32_t subRow = 0; subRow < factor && subRow < kCoverageSubRows; ++subRow)
    if (rasterizer.coverage.counts[subRow] != 0 && rasterizer.coverage.colourForms[subRow] != Form::form())
      kept = KeptColours::kOtherForm;
  // Most runs are uniform pieces near edges that cover no whole pixel:
  // they only add their kept sum to the running pixel, one or two pixels,
  // as resolveRun would, here before the run is made.
  const int32_t columnMask = factor - 1;
  forEachRun(
      rasterizer.coverage, factor,
      [&](int32_t x0, int32_t x1, const CoverageSum& keptSum, bool uniform) {
        if (!uniform || kept != KeptColours::kThisForm) return false;
        const int32_t p0 = x0 >> shift;
        const int32_t p1 = x1 >> shift;
        if (p0 == p1) {
          form.addPartial(p0, x1 - x0, form.keptSum(keptSum));
          return true;
        }
        const int32_t f0 = x0 & columnMask;
        if (f0 == 0 || p1 != p0 + 1) return false;
        const auto sum = form.keptSum(keptSum);
        form.addPartial(p0, factor - f0, sum);
        const int32_t f1 = x1 & columnMask;
        if (f1 > 0) form.addPartial(p1, f1, sum);
        return true;
      },
      [&](CoverageRun& run, bool uniform) { resolveRun(rasterizer, form, run, uniform, shift, kept); });
  form.flushPartial();
}

}  // namespace coverage_resolve
