// Dirty rectangles: merging by cost on addition, the four-rectangle limit,
// clipping and dropping at the bounds, inflation, and normalising into
// disjoint bands that still cover every dirty pixel.
#include "movie/render/RenderTarget.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/PixelBuffer.h"
#include "render/RendererRecords.h"

namespace {

IntRect rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) { return IntRect{xmin, xmax, ymin, ymax}; }

std::vector<IntRect> rectsOf(const DirtyRectList& list) {
  return std::vector<IntRect>(list.rects, list.rects + list.count);
}

struct Target {
  RendererRecords records;
  RenderTarget target{nullptr, nullptr, records, nullptr};
};

TEST(DirtyRects, TheFourthAdditionMergesTheCheapestPairSoAFifthNeverExists) {
  DirtyRectList list;
  list.add(rect(0, 10, 0, 10));
  list.add(rect(100, 110, 0, 10));
  list.add(rect(0, 10, 100, 110));
  ASSERT_EQ(list.count, 3);
  // The fourth lies nearest the first: their union is the cheapest.
  list.add(rect(12, 22, 0, 10));
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(list.rects[0], rect(0, 22, 0, 10));
  EXPECT_EQ(list.areas[0], 220);
  EXPECT_EQ(list.rects[1], rect(100, 110, 0, 10));
  EXPECT_EQ(list.rects[2], rect(0, 10, 100, 110));
  for (int32_t k = 0; k < 20; ++k) {
    list.add(rect(1000 + 50 * k, 1010 + 50 * k, 500, 510));
    EXPECT_LE(list.count, 3);
  }
}

TEST(DirtyRects, AnOverlapBigEnoughMergesOnAdditionAndFarRectanglesStayApart) {
  struct Case {
    const char* what;
    IntRect second;
    std::vector<IntRect> expected;
  };
  const Case cases[] = {
      {"overlapping by half: the union is smaller than the two", rect(5, 15, 0, 10), {rect(0, 15, 0, 10)}},
      {"inside the first", rect(2, 8, 2, 8), {rect(0, 10, 0, 10)}},
      {"far apart", rect(50, 60, 50, 60), {rect(0, 10, 0, 10), rect(50, 60, 50, 60)}},
      // Union 19 x 19 = 361 against 100 + 100: no gain.
      {"overlapping by one corner pixel", rect(9, 19, 9, 19), {rect(0, 10, 0, 10), rect(9, 19, 9, 19)}},
      // Union 20 x 10 = 200 against 200: a cost of 0 is not below 0.
      {"touching side by side", rect(10, 20, 0, 10), {rect(0, 10, 0, 10), rect(10, 20, 0, 10)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirtyRectList list;
    list.add(rect(0, 10, 0, 10));
    list.add(c.second);
    EXPECT_EQ(rectsOf(list), c.expected);
  }
}

TEST(DirtyRects, InvalidationClipsToTheBoundsAndDropsWhatLiesOutside) {
  struct Case {
    const char* what;
    IntRect given;
    RenderTarget::Inflate inflate;
    std::vector<IntRect> expected;
  };
  using Inflate = RenderTarget::Inflate;
  const Case cases[] = {
      {"inside", rect(10, 20, 30, 40), Inflate::kNo, {rect(10, 20, 30, 40)}},
      {"partly outside on the left and top", rect(-5, 20, -7, 40), Inflate::kNo, {rect(0, 20, 0, 40)}},
      {"partly outside on the right and bottom", rect(1990, 2100, 1995, 2200), Inflate::kNo,
       {rect(1990, 2000, 1995, 2000)}},
      {"entirely outside", rect(2100, 2200, 10, 20), Inflate::kNo, {}},
      {"touching the right side only", rect(2000, 2010, 10, 20), Inflate::kNo, {}},
      {"without area", rect(10, 10, 10, 20), Inflate::kNo, {}},
      {"inflated by two pixels", rect(10, 20, 30, 40), Inflate::kYes, {rect(8, 22, 28, 42)}},
      {"inflated into the bounds from outside", rect(-3, -1, 10, 20), Inflate::kYes, {rect(0, 1, 8, 22)}},
      {"near the coordinate limit it clips instead of wrapping", rect(-5, INT32_MAX - 1, 100, 200), Inflate::kYes,
       {rect(0, 2000, 98, 202)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target t;
    t.target.invalidateRect(c.given, c.inflate);
    EXPECT_EQ(rectsOf(t.target.dirty), c.expected);
    const IntRect bounds = c.expected.empty() ? IntRect{} : c.expected.front();
    EXPECT_EQ(t.target.dirtyBounds, bounds);
  }
}

TEST(DirtyRects, InactiveOrFrozenTargetsIgnoreInvalidation) {
  Target inactive;
  inactive.target.active = 0;
  inactive.target.invalidateRect(rect(0, 10, 0, 10), RenderTarget::Inflate::kNo);
  EXPECT_EQ(inactive.target.dirty.count, 0);
  Target frozen;
  frozen.target.frozen = 1;
  frozen.target.invalidateRect(rect(0, 10, 0, 10), RenderTarget::Inflate::kNo);
  EXPECT_EQ(frozen.target.dirty.count, 0);
  EXPECT_TRUE(frozen.target.dirtyBounds.isEmpty());
}

TEST(DirtyRects, BoundsFollowTheBufferOnTheRasterizerGrid) {
  Target t;
  EXPECT_EQ(t.target.bounds, rect(0, 2000, 0, 2000));
  t.target.rasterizer.aaFactor = 4;
  t.target.updateBounds();
  EXPECT_EQ(t.target.bounds, rect(0, 8000, 0, 8000));
  PixelBuffer* buffer = PixelBuffer::create(&t.records, 30, 20, PixelFormat::kArgb32, nullptr, 0);
  ASSERT_NE(buffer, nullptr);
  t.target.buffer = buffer;
  t.target.updateBounds();
  EXPECT_EQ(t.target.bounds, rect(0, 120, 0, 80));
  // At factor 4 a rectangle is widened to whole pixels: a partly dirty
  // pixel is drawn again in full.
  t.target.invalidateRect(rect(5, 10, 1, 7), RenderTarget::Inflate::kNo);
  EXPECT_EQ(rectsOf(t.target.dirty), std::vector<IntRect>{rect(4, 12, 0, 8)});
}

TEST(DirtyRects, NormalisingSplitsAnOverlappingPairIntoBands) {
  struct Case {
    const char* what;
    IntRect a, b;
    std::vector<IntRect> expected;
  };
  const Case cases[] = {
      // Top 10..20 x 0..10, middle 0..30 x 10..20, bottom 10..20 x 20..30:
      // the middle grows either by 200, and a tie goes to the bottom.
      {"a cross of two strips", rect(10, 20, 0, 30), rect(0, 30, 10, 20),
       {rect(10, 20, 0, 10), rect(0, 30, 10, 30)}},
      // Top 0..20 x 0..15, middle 0..40 x 15..20, bottom 10..40 x 20..100:
      // with the top the middle adds 300, with the bottom 800.
      {"the middle goes to the top band", rect(0, 20, 0, 20), rect(10, 40, 15, 100),
       {rect(0, 40, 0, 20), rect(10, 40, 20, 100)}},
      // Top 0..100 x 0..10, middle 0..200 x 10..80, bottom 85..200 x
      // 80..90: with the top the middle adds 1000, with the bottom 850.
      {"the middle goes to the bottom band", rect(0, 100, 0, 80), rect(85, 200, 10, 90),
       {rect(0, 100, 0, 10), rect(0, 200, 10, 90)}},
      // The lower one starts on the same row: no top band is left.
      {"the same top row", rect(0, 10, 0, 30), rect(5, 40, 0, 10), {rect(0, 40, 0, 10), rect(0, 10, 10, 30)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirtyRectList list;
    list.append(c.a);
    list.append(c.b);
    list.normalise();
    EXPECT_EQ(rectsOf(list), c.expected);
  }
}

// Every pixel of the rectangles given is in exactly one rectangle of the
// normalised list, and none of its rectangles reaches outside their union.
TEST(DirtyRects, NormalisedListsAreDisjointAndCoverEveryDirtyPixel) {
  constexpr int32_t kSize = 48;
  std::mt19937 random(20);
  std::uniform_int_distribution<int32_t> coordinate(0, kSize);
  std::uniform_int_distribution<int32_t> additions(1, 9);
  for (int32_t round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    DirtyRectList list;
    std::vector<uint8_t> dirty(kSize * kSize, 0);
    IntRect all;
    const int32_t n = additions(random);
    for (int32_t k = 0; k < n; ++k) {
      int32_t x0 = coordinate(random), x1 = coordinate(random), y0 = coordinate(random), y1 = coordinate(random);
      if (x0 == x1 || y0 == y1) continue;
      const IntRect r = IntRect{std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
      for (int32_t y = r.ymin; y < r.ymax; ++y)
        for (int32_t x = r.xmin; x < r.xmax; ++x) dirty[y * kSize + x] = 1;
      all = IntRect::unite(all, r);
      // Both ways in: adding merges as it goes, appending leaves every
      // overlap to the normalising.
      if (round % 2 == 0)
        list.add(r);
      else
        list.append(r);
    }
    list.normalise();
    ASSERT_LE(list.count, kMaxDirtyRects);
    std::vector<uint8_t> covered(kSize * kSize, 0);
    for (int32_t i = 0; i < list.count; ++i) {
      const IntRect& r = list.rects[i];
      ASSERT_LT(r.xmin, r.xmax);
      ASSERT_LT(r.ymin, r.ymax);
      ASSERT_TRUE(IntRect::containsRect(all, r));
      EXPECT_EQ(list.areas[i], static_cast<int64_t>(r.xmax - r.xmin) * (r.ymax - r.ymin));
      for (int32_t y = r.ymin; y < r.ymax; ++y)
        for (int32_t x = r.xmin; x < r.xmax; ++x) ASSERT_EQ(covered[y * kSize + x]++, 0) << x << "," << y;
    }
    for (int32_t p = 0; p < kSize * kSize; ++p)
      if (dirty[p] != 0) ASSERT_EQ(covered[p], 1) << p % kSize << "," << p / kSize;
  }
}

}  // namespace
