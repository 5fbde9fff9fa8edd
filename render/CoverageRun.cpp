// Coverage runs: collecting the visible fills of a sub-row, and the scalar colour sum of a pixel.
#include "render/CoverageRun.h"

#include <cstddef>
#include <cstring>

#include "render/Compositing.h"
#include "render/FillNode.h"
#include "render/FillSpans.h"
#include "render/FollowedList.h"
#include "render/GlyphFill.h"
#include "render/Rasterizer.h"
#include "render/RenderSimd.h"

namespace {

static_assert(sizeof(CoverageRun) == 64, "a run is one cache line");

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

// A list that needs no background composed at the pixel: a list of solid
// fills is composed once and its colour kept with the stack.
inline CoverageSum composedAlone(const CoverageRun& run, int32_t subRow, int32_t row, int32_t px) {
  FillStack& stack = *run.lists.stacks[subRow];
  if (stack.nonSolid != 0) return composeListAlone(run, subRow, row, px);
  return coverage_run::composedSolidScalar(stack);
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

void collectVisibleFills(FillStack& out, FillNode* activeFills, int32_t movieVersion) {
  const int32_t capacity = listCapacity(movieVersion);
  uint32_t flags = 0;
  int32_t count = 0;
  uint8_t complete = 1;
  uint32_t hash = 0;
  for (FillNode* fill = activeFills; fill != nullptr; fill = fill->activeNext) {
    if ((fill->maskChain != nullptr || fill->kind == static_cast<uint8_t>(FillKind::kMask)) && fill_node::isHidden(*fill)) {
      complete = 0;
      continue;
    }
    // A full list keeps its last slot for the fill nearest the bottom.
    if (count < capacity) {
      out.fills[count++] = fill;
      hash ^= FillStackStore::fillHash(fill);
    } else {
      out.fills[capacity - 1] = fill;
      flags |= kOverflowed;
    }
    if (fill->blendMode == 0) {
      flags |= fill->kind != static_cast<uint8_t>(FillKind::kSolid) ? kNonSolid : 0;
      if (fill->activeNext != nullptr) complete = 0;
      break;
    }
    flags |= translucentFillFlags(*fill);
  }
  out.count = static_cast<uint8_t>(count);
  // The four flag bytes in one store: the interval made from the stack
  // next reads them as one word, which a store of each byte alone could
  // not hand on to that load.
  std::memcpy(&out.nonSolid, &flags, sizeof flags);
  const bool overflowed = (flags & kOverflowed) != 0;
  out.complete = overflowed ? 0 : complete;
  // The entries hashed on the way are the list's, unless its last slot
  // was overwritten.
  out.hash = overflowed ? FillStackStore::hashOf(out) : hash;
}

void appendVisibleFills(CoverageRun& run, FillNode* activeFills, int32_t movieVersion) {
  if (run.subRows >= kCoverageSubRows || activeFills == nullptr || activeFills->rasterizer == nullptr) return;
  FillStackStore& store = static_cast<Rasterizer&>(*activeFills->rasterizer).fillStacks;
  FillStack* candidate = store.candidate();
  if (candidate == nullptr) return;
  collectVisibleFills(*candidate, activeFills, movieVersion);
  if (candidate->count != 0) recordStack(run, store.intern(*candidate));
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
    if (run.listsDiffer == 0) return times(composedAlone(run, subRows - 1, row, px), subRows);
    CoverageSum sum;
    for (int32_t subRow = subRows - 1; subRow >= 0; --subRow) accumulate(sum, composedAlone(run, subRow, row, px));
    return sum;
  }
  // Lists that read the target are composed each time.
  if (run.listsDiffer == 0) return times(composeList(rasterizer, run, subRows - 1, px), subRows);
  CoverageSum sum;
  for (int32_t subRow = subRows - 1; subRow >= 0; --subRow) accumulate(sum, composeList(rasterizer, run, subRow, px));
  return sum;
}

const CoverageSum& composedSolidScalar(FillStack& stack) {
  constexpr uint8_t kForm = 1u << static_cast<int>(ComposeForm::kScalar);
  CoverageSum& composed = stack.composed[static_cast<int>(ComposeForm::kScalar)];
  if ((stack.composedForms & kForm) == 0) {
    // Solid colours do not depend on the pixel.
    int32_t index = stack.count - 1;
    CoverageSum colour = packed(stack.fills[index]->colour);
    while (--index >= 0) colour = over(packed(stack.fills[index]->colour), colour);
    composed = colour;
    stack.composedForms |= composedBits(ComposeForm::kScalar, colour);
  }
  return composed;
}

uint8_t spanRuleOf(const FillStack& list) {
  for (int32_t i = 0; i < list.count; ++i) {
    const FillNode& fill = *list.fills[i];
    if (fill.kind != static_cast<uint8_t>(FillKind::kSolid) || fill.drawSpan != composeSolidSpan ||
        fill.blendMode >= 2 || fill.layerStack != nullptr)
      return kSpanRuleOther;
  }
  return kSpanRulePlainOver;
}

CoverageSum uniformSumScalar(CoverageRun& run) {
  CoverageSum sum;
  for (int32_t subRow = 0; subRow < run.subRows; ++subRow) accumulate(sum, composedAlone(run, subRow, 0, 0));
  return sum;
}

CoverageSum colourSum(Rasterizer& rasterizer, CoverageRun& run, int32_t px) {
  return renderUsesVectorPath() ? colourSumVector(rasterizer, run, px) : colourSumScalar(rasterizer, run, px);
}

}  // namespace coverage_run
