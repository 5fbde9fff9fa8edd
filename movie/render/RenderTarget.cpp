// RenderTarget: the dirty-rectangle list (adding, merging by cost, splitting
// overlaps into bands), invalidation clipped to the bounds, and the bounds.
#include "movie/render/RenderTarget.h"

#include <algorithm>

#include "render/PixelBuffer.h"
#include "runtime/memory/Memory.h"

namespace {

int64_t areaOf(const IntRect& r) {
  return (static_cast<int64_t>(r.xmax) - r.xmin) * (static_cast<int64_t>(r.ymax) - r.ymin);
}

int32_t clampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Each rectangle's min lies below the other's max on both axes: the two
// share at least one pixel.
bool overlapStrictly(const IntRect& a, const IntRect& b) {
  return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

// Splitting one overlapping pair can widen a band into a third rectangle;
// after this many passes the whole list becomes its bounding rectangle,
// which is always disjoint and covers every pixel.
constexpr int32_t kMaxSplitPasses = 64;

}  // namespace

// ---------------------------------------------------------------------------
// The dirty list

void DirtyRectList::append(const IntRect& rect) {
  if (count >= kMaxDirtyRects) (void)mergeStep(Merge::kForced);
  rects[count] = rect;
  areas[count] = areaOf(rect);
  ++count;
}

void DirtyRectList::add(const IntRect& rect) {
  append(rect);
  (void)mergeStep(count == kMaxDirtyRects ? Merge::kForced : Merge::kOptional);
}

bool DirtyRectList::mergeStep(Merge merge) {
  if (count < 2) return false;
  int32_t bestI = -1;
  int32_t bestJ = -1;
  int64_t bestCost = 0;
  IntRect bestUnion;
  for (int32_t i = 0; i < count; ++i) {
    for (int32_t j = i + 1; j < count; ++j) {
      const IntRect united = IntRect::unite(rects[i], rects[j]);
      const int64_t cost = areaOf(united) - areas[i] - areas[j];
      // Strictly smaller: ties keep the first pair found.
      if (bestI < 0 || cost < bestCost) {
        bestI = i;
        bestJ = j;
        bestCost = cost;
        bestUnion = united;
      }
    }
  }
  if (merge == Merge::kOptional && bestCost >= 0) return false;
  rects[bestI] = bestUnion;
  areas[bestI] = areaOf(bestUnion);
  removeAt(bestJ);
  return true;
}

void DirtyRectList::removeAt(int32_t index) {
  for (int32_t k = index; k + 1 < count; ++k) {
    rects[k] = rects[k + 1];
    areas[k] = areas[k + 1];
  }
  --count;
}

void DirtyRectList::splitPair(int32_t i, int32_t j) {
  const bool iUpper = rects[i].ymin <= rects[j].ymin;
  const IntRect upper = iUpper ? rects[i] : rects[j];
  const IntRect lower = iUpper ? rects[j] : rects[i];
  const IntRect& lowest = rects[i].ymax >= rects[j].ymax ? rects[i] : rects[j];
  const int32_t middleEnd = std::min(rects[i].ymax, rects[j].ymax);
  const IntRect top{upper.xmin, upper.xmax, upper.ymin, lower.ymin};
  const IntRect middle{std::min(upper.xmin, lower.xmin), std::max(upper.xmax, lower.xmax), lower.ymin, middleEnd};
  const IntRect bottom{lowest.xmin, lowest.xmax, middleEnd, lowest.ymax};
  const IntRect withTop{middle.xmin, middle.xmax, top.ymin, middle.ymax};
  const IntRect withBottom{middle.xmin, middle.xmax, middle.ymin, bottom.ymax};
  // The band that grows least takes the middle; a tie goes to the bottom.
  const int64_t topCost = areaOf(withTop) - areaOf(top) - areaOf(middle);
  const int64_t bottomCost = areaOf(withBottom) - areaOf(bottom) - areaOf(middle);
  const IntRect first = topCost < bottomCost ? withTop : top;
  const IntRect second = topCost < bottomCost ? bottom : withBottom;
  rects[i] = first;
  areas[i] = areaOf(first);
  rects[j] = second;
  areas[j] = areaOf(second);
  // A band without height covers nothing and leaves the list.
  if (areas[j] <= 0) removeAt(j);
  if (areas[i] <= 0) removeAt(i);
}

void DirtyRectList::normalise() {
  while (mergeStep(Merge::kOptional)) {
  }
  for (int32_t pass = 0; pass < kMaxSplitPasses; ++pass) {
    bool split = false;
    for (int32_t i = 0; i < count; ++i) {
      for (int32_t j = i + 1; j < count; ++j) {
        if (!overlapStrictly(rects[i], rects[j])) continue;
        splitPair(i, j);
        split = true;
      }
    }
    if (!split) return;
  }
  IntRect all;
  for (int32_t k = 0; k < count; ++k) all = IntRect::unite(all, rects[k]);
  count = 0;
  if (!all.isEmpty()) append(all);
}

// ---------------------------------------------------------------------------
// The target

RenderTarget::RenderTarget(StageView* stageView, MovieOwner* owner, RendererRecords& records, RasterClient* client)
    : stage(stageView), player(owner), rasterizer(records, client) {
  updateBounds();
}

RenderTarget::~RenderTarget() {
  if (bufferNotOwned == 0) delete buffer;
}

void RenderTarget::invalidateRect(const IntRect& rect, Inflate inflate) {
  if (active == 0 || frozen != 0 || rect.isEmpty()) return;
  const int64_t factor = rasterizer.aaFactor;
  const int64_t grow = inflate == Inflate::kYes ? 2 * factor : 0;
  // Whole pixels: a partly dirty pixel is drawn again in full. The sums are
  // taken in 64 bits so that rectangles near the coordinate limits clip
  // instead of wrapping.
  auto floorTo = [factor](int64_t v) { return v >= 0 ? v / factor * factor : -((-v + factor - 1) / factor) * factor; };
  auto ceilTo = [&floorTo, factor](int64_t v) { return -floorTo(-v); };
  const IntRect grown{clampToInt32(floorTo(rect.xmin - grow)), clampToInt32(ceilTo(rect.xmax + grow)),
                      clampToInt32(floorTo(rect.ymin - grow)), clampToInt32(ceilTo(rect.ymax + grow))};
  if (!overlapStrictly(grown, bounds)) return;
  const IntRect clipped = IntRect::intersect(grown, bounds);
  if (rectCoversNothing(clipped)) return;
  dirty.add(clipped);
  dirtyBounds = IntRect::unite(dirtyBounds, clipped);
}

void RenderTarget::updateBounds() {
  constexpr int32_t kSizeWithoutBuffer = 2000;
  bounds = buffer != nullptr ? IntRect{0, buffer->width, 0, buffer->height}
                             : IntRect{0, kSizeWithoutBuffer, 0, kSizeWithoutBuffer};
  rasterizer.scaleRect(bounds);
}
