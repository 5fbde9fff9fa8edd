// The walk that resolves a pixel row's coverage runs into output pixels, shared by the scalar and the SSE2 arithmetic.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "render/Compositing.h"
#include "render/CoverageRun.h"
#include "render/FillNode.h"
#include "render/Rasterizer.h"
#include "render/RowFunctions.h"

// The x of the running partial pixel when there is none.
inline constexpr int32_t kNoPartialPixel = -32000;

// A Form supplies the arithmetic of the walk:
//   Sum colourSum(CoverageRun& run, int32_t px)   the run's colour sum at px
//   void addPartial(int32_t px, int32_t n, const Sum& sum)
//                                                 n sub-columns of sum to the
//                                                 running pixel px (flushing a
//                                                 running pixel elsewhere)
//   void flushPartial()                           stores the running pixel
//   Pixel64 average(const Sum& sum)               sum >> s per lane, for a
//                                                 whole pixel
namespace coverage_resolve {

// Solid lists give every pixel of a run the same sum, unless a list starts
// from the target pixel, which differs from pixel to pixel.
inline bool isUniform(const CoverageRun& run) { return run.nonSolid == 0 && run.needsBackground == 0; }

// Whole pixels p0..p1-1 of a run. Runs whose lists are all alike and fill
// every sub-row are drawn like a factor-1 span; the others pixel by pixel
// from their colour sums, in chunks of a span buffer.
template <typename Form, typename SumAt>
void resolveWholePixels(Rasterizer& rasterizer, Form& form, CoverageRun& run, int32_t p0, int32_t p1, SumAt& sumAt) {
  const bool everySubRow = run.subRows == rasterizer.aaFactor;
  if (run.listsDiffer == 0 && everySubRow) {
    if (run.translucent != 0) {
      rasterizer.composeStack(p0, p1, run.lists[0], run.counts[0]);
    } else {
      FillNode& fill = *run.lists[0][0];
      if (fill.drawDirect != nullptr) fill.drawDirect(fill, p0, p1);
    }
    return;
  }
  const bool uniform = isUniform(run);
  const bool opaque = everySubRow && run.translucent == 0;
  // Raw storage: each chunk fills what it uses.
  alignas(16) unsigned char colourStorage[sizeof(Pixel64) * kMaxSpanPixels];
  alignas(16) unsigned char belowStorage[sizeof(Pixel64) * kMaxSpanPixels];
  auto* colours = reinterpret_cast<Pixel64*>(colourStorage);
  auto* below = reinterpret_cast<Pixel64*>(belowStorage);
  Pixel64 colour;
  if (uniform) colour = form.average(sumAt(p0));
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
template <typename Form>
void resolveRun(Rasterizer& rasterizer, Form& form, CoverageRun& run, int32_t shift) {
  const int32_t factor = rasterizer.aaFactor;
  const int32_t columnMask = factor - 1;
  int32_t p0 = run.x0 >> shift;
  const int32_t f0 = run.x0 & columnMask;
  const int32_t p1 = run.x1 >> shift;
  const int32_t f1 = run.x1 & columnMask;
  // A uniform run's sum is made once for its end pixels and its span.
  const bool uniform = isUniform(run);
  bool summed = false;
  decltype(form.colourSum(run, p0)) sum{};
  auto sumAt = [&](int32_t px) {
    if (!uniform) return form.colourSum(run, px);
    if (!summed) {
      sum = form.colourSum(run, px);
      summed = true;
    }
    return sum;
  };
  if (p0 == p1) {
    form.addPartial(p0, f1 - f0, sumAt(p0));
    return;
  }
  if (f0 > 0) {
    form.addPartial(p0, factor - f0, sumAt(p0));
    ++p0;
  }
  if (p0 < p1) resolveWholePixels(rasterizer, form, run, p0, p1, sumAt);
  if (f1 > 0) form.addPartial(p1, f1, sumAt(p1));
}

// Calls onRun(run) for the runs of the pixel row, left to right: the
// pieces between the ends of every sub-row's intervals that some sub-row
// painted, each recording the list of every sub-row that painted over it,
// in sub-row order. Pieces no sub-row painted are passed over.
template <typename OnRun>
void forEachRun(const CoverageIntervals& coverage, int32_t factor, OnRun&& onRun) {
  const CoverageInterval* next[kCoverageSubRows];
  const CoverageInterval* end[kCoverageSubRows];
  int32_t parts = 0;
  int32_t x = INT32_MAX;
  for (int32_t subRow = 0; subRow < factor && subRow < kCoverageSubRows; ++subRow) {
    const int32_t count = coverage.counts[subRow];
    if (count == 0) continue;
    next[parts] = coverage.block + static_cast<ptrdiff_t>(subRow) * coverage.capacity;
    end[parts] = next[parts] + count;
    x = std::min(x, next[parts]->x0);
    ++parts;
  }
  CoverageRun run;
  while (parts > 0) {
    // The run from x to the nearest end of an interval beyond x.
    std::memset(static_cast<void*>(&run), 0, offsetof(CoverageRun, lists));
    int32_t runEnd = INT32_MAX;
    for (int32_t part = 0; part < parts; ++part) {
      const CoverageInterval& interval = *next[part];
      if (interval.x0 > x) {
        runEnd = std::min(runEnd, interval.x0);
        continue;
      }
      runEnd = std::min(runEnd, interval.x1);
      coverage_run::recordStack(run, interval.stack);
    }
    if (run.subRows != 0) {
      run.x0 = x;
      run.x1 = runEnd;
      onRun(run);
    }
    x = runEnd;
    // Parts whose interval ends here move on; a part with none left drops
    // out, the later parts keeping their sub-row order.
    int32_t kept = 0;
    for (int32_t part = 0; part < parts; ++part) {
      if (next[part]->x1 == x && ++next[part] == end[part]) continue;
      next[kept] = next[part];
      end[kept] = end[part];
      ++kept;
    }
    parts = kept;
  }
}

// Resolves the runs of the pixel row into the output row.
template <typename Form>
void resolveRow(Rasterizer& rasterizer, Form& form) {
  const int32_t factor = rasterizer.aaFactor;
  const int32_t shift = factor == 4 ? 2 : 1;
  rasterizer.setRow(rasterizer.currentRow >> shift);
  if (rasterizer.rowPointer == nullptr || rasterizer.rowWriter == nullptr || rasterizer.rowReader == nullptr) return;
  rasterizer.partialX = kNoPartialPixel;
  forEachRun(rasterizer.coverage, factor, [&](CoverageRun& run) { resolveRun(rasterizer, form, run, shift); });
  form.flushPartial();
}

}  // namespace coverage_resolve
