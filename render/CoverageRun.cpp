// Coverage runs: splitting a run, recording the visible fills of a sub-row, and the scalar colour sum of a pixel.
#include "render/CoverageRun.h"

#include <cstddef>
#include <cstring>

#include "render/Compositing.h"
#include "render/FillNode.h"
#include "render/GlyphFill.h"
#include "render/Rasterizer.h"
#include "render/RenderSimd.h"

namespace {

// Lists of movies up to version 7 keep 12 entries.
constexpr int32_t kShortListEntries = 12;
constexpr int32_t kLastShortListVersion = 7;

// The part of a run before its lists: what every split copies.
constexpr size_t kRunFixedBytes = offsetof(CoverageRun, lists);

// ---- Packed colours ---------------------------------------------------------

inline CoverageSum packed(const Pixel64& p) {
  return CoverageSum{p.blue | static_cast<uint32_t>(p.green) << 16, p.red | static_cast<uint32_t>(p.alpha) << 16};
}

inline Pixel64 unpacked(const CoverageSum& s) {
  return Pixel64{static_cast<uint16_t>(s.low), static_cast<uint16_t>(s.low >> 16), static_cast<uint16_t>(s.high),
                 static_cast<uint16_t>(s.high >> 16)};
}

// upper over lower on both words: each product is masked so that no lane
// spills into its neighbour.
inline CoverageSum over(const CoverageSum& upper, const CoverageSum& lower) {
  const uint32_t factor = 256 - (upper.high >> 16);
  return CoverageSum{upper.low + (((lower.low * factor) >> 8) & 0x00FF00FF),
                     upper.high + (((lower.high * factor) >> 8) & 0x00FF00FF)};
}

inline CoverageSum times(const CoverageSum& s, uint32_t n) { return CoverageSum{s.low * n, s.high * n}; }
inline void accumulate(CoverageSum& sum, const CoverageSum& s) {
  sum.low += s.low;
  sum.high += s.high;
}

using fill_node::colourAt;
inline CoverageSum opaqueColourAt(FillNode& fill, int32_t row, int32_t px) {
  return packed(fill_node::opaqueColourAt(fill, row, px));
}

// A recorded list that needs no background, composed at the pixel from
// its bottom entry's colour up; inline, as most lists are of this kind.
inline CoverageSum composeListAlone(const CoverageRun& run, int32_t subRow, int32_t row, int32_t px) {
  FillNode* const* list = run.lists[subRow];
  int32_t index = run.counts[subRow] - 1;
  CoverageSum colour = packed(colourAt(*list[index], row, px));
  while (--index >= 0) colour = over(packed(colourAt(*list[index], row, px)), colour);
  return colour;
}

// One recorded list composed at the pixel. With a background the target
// pixel is read and every entry laid on it bottom first (fills inside
// layers through the layered composition, which takes a layer's fills
// together); otherwise the bottom entry's colour is the start.
CoverageSum composeList(Rasterizer& rasterizer, CoverageRun& run, int32_t subRow, int32_t px) {
  FillNode** list = run.lists[subRow];
  int32_t index = run.counts[subRow] - 1;
  const int32_t row = rasterizer.rowY;
  if (run.needsBackground == 0) return composeListAlone(run, subRow, row, px);
  Pixel64 pixel;
  rasterizer.rowReader(rasterizer, px, px + 1, &pixel);
  while (index >= 0) {
    FillNode& fill = *list[index];
    if (fill.layerStack != nullptr) {
      const int32_t remaining = composeLayersPixel(rasterizer, list, index + 1, px, &pixel, -1);
      if (remaining <= index) {
        index = remaining - 1;
        continue;
      }
    }
    // Colour-word glyph coverage composes onto the pixel itself, one
    // coverage a lane; every other fill lays its evaluated colour on.
    if (fill.kind == static_cast<uint8_t>(FillKind::kGlyphCoverage))
      glyph_fill::composePixel(fill, row, px, pixel);
    else
      pixel = unpacked(over(packed(colourAt(fill, row, px)), packed(pixel)));
    --index;
  }
  return packed(pixel);
}

}  // namespace

namespace coverage_run {

CoverageRun* split(Rasterizer& rasterizer, CoverageRun& run, int32_t x) {
  CoverageRun* right = rasterizer.allocateRun();
  if (right == nullptr) return nullptr;
  // Entries past a list's count are never read, so the recorded entries
  // are all a copy needs.
  std::memcpy(static_cast<void*>(right), &run, kRunFixedBytes);
  for (int32_t subRow = 0; subRow < run.subRows; ++subRow)
    std::memcpy(right->lists[subRow], run.lists[subRow], sizeof(FillNode*) * run.counts[subRow]);
  right->x0 = x;
  right->next = run.next;
  run.x1 = x;
  run.next = right;
  return right;
}

void appendVisibleFills(CoverageRun& run, FillNode* activeFills, int32_t movieVersion) {
  const int32_t subRow = run.subRows;
  if (subRow >= kCoverageSubRows) return;
  const int32_t capacity = movieVersion <= kLastShortListVersion ? kShortListEntries : kCoverageListEntries;
  FillNode** list = run.lists[subRow];
  FillNode* const* first = run.lists[0];
  int32_t count = 0;
  for (FillNode* fill = activeFills; fill != nullptr; fill = fill->activeNext) {
    if ((fill->maskChain != nullptr || fill->kind == static_cast<uint8_t>(FillKind::kMask)) && fill_node::isHidden(*fill))
      continue;
    // A full list keeps its last slot for the fill nearest the bottom.
    const int32_t slot = count < capacity ? count++ : capacity - 1;
    list[slot] = fill;
    if (fill != first[slot]) run.listsDiffer = 1;
    if (fill->kind != static_cast<uint8_t>(FillKind::kSolid)) run.nonSolid = 1;
    if (fill->blendMode == 0) break;
    run.translucent = 1;
    if (fill->kind == static_cast<uint8_t>(FillKind::kGlyphCoverage) || fill->layerStack != nullptr)
      run.needsBackground = 1;
  }
  if (count == 0) return;
  run.counts[subRow] = static_cast<uint8_t>(count);
  if (count != run.counts[0]) run.listsDiffer = 1;
  run.subRows = static_cast<uint8_t>(subRow + 1);
}

CoverageSum colourSumScalar(Rasterizer& rasterizer, CoverageRun& run, int32_t px) {
  const int32_t subRows = run.subRows;
  const int32_t row = rasterizer.rowY;
  if (run.translucent == 0) {
    if (run.listsDiffer == 0) return times(opaqueColourAt(*run.lists[subRows - 1][0], row, px), subRows);
    CoverageSum sum;
    for (int32_t subRow = 0; subRow < subRows; ++subRow)
      accumulate(sum, opaqueColourAt(*run.lists[subRow][0], row, px));
    return sum;
  }
  if (run.needsBackground == 0) {
    if (run.listsDiffer == 0) return times(composeListAlone(run, subRows - 1, row, px), subRows);
    // A sub-row whose solid list repeats the one below it composes the
    // same colour.
    const bool reusable = run.nonSolid == 0;
    CoverageSum sum;
    CoverageSum colour;
    for (int32_t subRow = subRows - 1; subRow >= 0; --subRow) {
      if (!reusable || subRow == subRows - 1 || !sameList(run, subRow, subRow + 1))
        colour = composeListAlone(run, subRow, row, px);
      accumulate(sum, colour);
    }
    return sum;
  }
  // Lists that read the target are composed each time.
  if (run.listsDiffer == 0) return times(composeList(rasterizer, run, subRows - 1, px), subRows);
  CoverageSum sum;
  for (int32_t subRow = subRows - 1; subRow >= 0; --subRow) accumulate(sum, composeList(rasterizer, run, subRow, px));
  return sum;
}

CoverageSum colourSum(Rasterizer& rasterizer, CoverageRun& run, int32_t px) {
  return renderUsesVectorPath() ? colourSumVector(rasterizer, run, px) : colourSumScalar(rasterizer, run, px);
}

}  // namespace coverage_run
