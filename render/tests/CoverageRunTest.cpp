// Tests of the coverage runs: the interval storage, recording the visible fills, the runs of a pixel row, their resolution, and the SSE2 forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "render/BlendModes.h"
#include "render/CoverageResolve.h"
#include "render/CoverageRun.h"
#include "render/FollowedList.h"
#include "render/RenderLayerStack.h"
#include "render/RenderSimd.h"
#include "render/RowFunctions.h"
#include "render/tests/RasterizerTestSupport.h"
#include "runtime/memory/Memory.h"

namespace {

using namespace raster_test;

constexpr SimdPath kBothPaths[] = {SimdPath::kScalar, SimdPath::kVector};

struct SimdPathScope {
  explicit SimdPathScope(SimdPath path) { setSimdPathOverride(path); }
  ~SimdPathScope() { setSimdPathOverride(SimdPath::kAuto); }
};

const char* pathName(SimdPath path) { return path == SimdPath::kScalar ? "scalar" : "vector"; }

// A fixture whose target counts as rendered, so the background of every
// composition is the target's own pixels.
struct CoverageFixture : RasterFixture {
  explicit CoverageFixture(int32_t width = 32, int32_t height = 16, int32_t factor = 4,
                           uint32_t background = kBackground)
      : RasterFixture(width, height, factor) {
    clearTo(background);
    rasterizer.targetValid = 1;
  }
  // A rectangle in sub-pixels as one shape of one even-odd fill.
  void addRect(SolidFill& fill, int32_t x0, int32_t y0, int32_t x1, int32_t y1, FillNode* companion = nullptr) {
    shapes.push_back(std::make_unique<EdgeList>());
    EdgeList& edges = *shapes.back();
    edges.line(x0, y0, x0, y1, EdgeRule::kEvenOdd, &fill.node);
    edges.line(x1, y0, x1, y1, EdgeRule::kEvenOdd, &fill.node);
    fill.node.next = companion;
    if (companion != nullptr) companion->next = nullptr;
    ASSERT_NE(rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr), 0);
  }
  std::vector<std::unique_ptr<EdgeList>> shapes;
};

// Links fills into an active list, top-most first.
FillNode* linkActive(const std::vector<FillNode*>& fills) {
  for (size_t i = 0; i < fills.size(); ++i) {
    fills[i]->activeNext = i + 1 < fills.size() ? fills[i + 1] : nullptr;
    fills[i]->activePrev = i > 0 ? fills[i - 1] : nullptr;
    fills[i]->inState = 1;
  }
  return fills.empty() ? nullptr : fills.front();
}

// Random premultiplied colours, opaque or not.
Pixel64 randomColour(std::mt19937& random, bool opaqueColour) {
  std::uniform_int_distribution<int32_t> byte(0, 255);
  const uint16_t alpha = static_cast<uint16_t>(opaqueColour ? 255 : byte(random));
  auto lane = [&] { return static_cast<uint16_t>(alpha == 0 ? 0 : byte(random) % (alpha + 1)); };
  return Pixel64{lane(), lane(), lane(), alpha};
}

// A simple polygon of arbitrary slopes: vertices in angle order around a
// centre, no two more than half a turn apart.
std::vector<IntPoint> starPolygon(std::mt19937& random, int32_t size) {
  std::uniform_int_distribution<int32_t> vertices(4, 12);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int32_t n = vertices(random);
  std::vector<double> angles;
  for (int32_t i = 0; i < n; ++i) angles.push_back((i + 0.9 * unit(random)) * 2 * M_PI / n);
  const double cx = size * (0.3 + 0.4 * unit(random)), cy = size * (0.3 + 0.4 * unit(random));
  std::vector<IntPoint> points;
  for (double a : angles) {
    const double radius = size * (0.05 + 0.25 * unit(random));
    points.push_back(IntPoint{static_cast<int32_t>(std::lround(cx + radius * std::cos(a))),
                              static_cast<int32_t>(std::lround(cy + radius * std::sin(a)))});
  }
  return points;
}

// ---- Interval storage ------------------------------------------------------

// The storage grows while a later sub-row records, keeping the intervals of
// the sub-rows before it; a new pixel row starts empty and keeps the
// storage; the end of the render frees it.
TEST(CoverageIntervals, StorageGrowsKeepingWhatTheRowRecordedAndIsFreedWithTheRender) {
  CoverageFixture f(256, 4, 4);
  Rasterizer& r = f.rasterizer;
  SolidFill glass(r, Pixel64{10, 20, 30, 128});
  const MemoryUsage before = memoryUsage();
  r.activeFillsHead = linkActive({&glass.node});
  // One-sub-pixel intervals a sub-pixel apart, each sub-row shifted by one.
  const int32_t painted[] = {200, 300, 0, 40};
  for (int32_t subRow = 0; subRow < 4; ++subRow) {
    r.beginCoverageSubRow(subRow);
    for (int32_t i = 0; i < painted[subRow]; ++i) {
      r.paintX = 2 * i + subRow;
      r.paintCoverageTo(2 * i + subRow + 1);
    }
  }
  EXPECT_GE(r.coverage.capacity, 300);
  for (int32_t subRow = 0; subRow < 4; ++subRow) {
    SCOPED_TRACE(subRow);
    ASSERT_EQ(r.coverage.counts[subRow], painted[subRow]);
    const CoverageInterval* part = r.coverage.part(subRow);
    for (int32_t i = 0; i < painted[subRow]; ++i) {
      ASSERT_EQ(part[i].x0, 2 * i + subRow) << i;
      ASSERT_EQ(part[i].x1, 2 * i + subRow + 1) << i;
      ASSERT_NE(part[i].stack, nullptr) << i;
      ASSERT_EQ(part[i].stack->count, 1) << i;
      ASSERT_EQ(part[i].stack->fills[0], &glass.node) << i;
    }
  }
  const MemoryUsage recorded = memoryUsage();
  r.resetCoverageRow();
  for (int32_t subRow = 0; subRow < 4; ++subRow) EXPECT_EQ(r.coverage.counts[subRow], 0);
  r.beginCoverageSubRow(0);
  r.paintX = 0;
  r.paintCoverageTo(8);
  EXPECT_EQ(r.coverage.counts[0], 1);
  EXPECT_EQ(memoryUsage().blocks, recorded.blocks);
  r.activeFillsHead = nullptr;
  r.freeCoverageStorage();
  EXPECT_EQ(r.coverage.block, nullptr);
  EXPECT_EQ(r.coverage.capacity, 0);
  EXPECT_EQ(memoryUsage().blocks, before.blocks);
}

// ---- The runs of a pixel row ------------------------------------------------

// A run ends wherever an interval of any sub-row ends, holds the lists of
// the sub-rows that painted over it in sub-row order, and pieces no
// sub-row painted give no run.
TEST(CoverageRun, RunsArePiecesBetweenTheEndsOfEverySubRowsIntervals) {
  CoverageFixture f;
  SolidFill glass(f.rasterizer, Pixel64{10, 20, 30, 128}, 2);
  SolidFill wall(f.rasterizer, opaque(1, 2, 3), 1);
  FillStack a, b;
  a.count = b.count = 1;
  a.fills[0] = &glass.node;
  b.fills[0] = &wall.node;
  a.hash = FillStackStore::hashOf(a);
  b.hash = FillStackStore::hashOf(b);
  struct Interval {
    int32_t subRow, x0, x1;
    FillStack* stack;
  };
  struct Run {
    int32_t x0, x1;
    std::vector<FillStack*> lists;
    bool operator==(const Run& o) const { return x0 == o.x0 && x1 == o.x1 && lists == o.lists; }
  };
  struct Case {
    const char* name;
    int32_t factor;
    std::vector<Interval> intervals;  // each sub-row's in x order
    std::vector<Run> expected;
  };
  const Case cases[] = {
      {"one sub-row splits where another does not", 4,
       {{0, 4, 40, &a}, {1, 4, 17, &a}, {1, 17, 40, &b}},
       {{4, 17, {&a, &a}}, {17, 40, {&a, &b}}}},
      {"gaps, and sub-rows that start late", 4,
       {{0, 0, 8, &a}, {0, 12, 20, &a}, {2, 4, 16, &b}},
       {{0, 4, {&a}}, {4, 8, {&a, &b}}, {8, 12, {&b}}, {12, 16, {&a, &b}}, {16, 20, {&a}}}},
      {"an interval with nothing visible still ends the runs", 4,
       {{0, 0, 20, &a}, {1, 5, 10, nullptr}, {3, 0, 20, &b}},
       {{0, 5, {&a, &b}}, {5, 10, {&a, &b}}, {10, 20, {&a, &b}}}},
      {"intervals that meet", 2,
       {{0, 0, 6, &a}, {0, 6, 9, &b}, {1, 3, 6, &b}, {1, 6, 9, &a}},
       {{0, 3, {&a}}, {3, 6, {&a, &b}}, {6, 9, {&b, &a}}}},
  };
  Rasterizer& r = f.rasterizer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.resetCoverageRow();
    for (const Interval& interval : c.intervals) {
      int32_t& count = r.coverage.counts[interval.subRow];
      r.coverage.subRow = interval.subRow;
      if (count == r.coverage.capacity) ASSERT_TRUE(r.growCoverageIntervals());
      r.coverage.part(interval.subRow)[count++] = makeInterval(interval.x0, interval.x1, interval.stack);
    }
    std::vector<Run> runs;
    coverage_resolve::forEachRun(r.coverage, c.factor, [&](CoverageRun& run) {
      Run seen{run.x0, run.x1, {}};
      for (int32_t subRow = 0; subRow < run.subRows; ++subRow) seen.lists.push_back(run.lists.stacks[subRow]);
      EXPECT_EQ(run.listsDiffer, std::any_of(seen.lists.begin(), seen.lists.end(),
                                             [&](FillStack* s) { return s != seen.lists[0]; }) ? 1 : 0);
      runs.push_back(seen);
    });
    ASSERT_EQ(runs.size(), c.expected.size());
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_TRUE(runs[i] == c.expected[i]) << "run " << i << " at " << runs[i].x0;
  }
  r.resetCoverageRow();
  r.freeCoverageStorage();
}

// Stored stacks of equal entries make alike lists, so that a run over them
// is drawn as one list; a list that overflowed after the first wrote its
// last slot several times and never counts as alike, whatever its entries.
TEST(CoverageRun, ListsDifferByTheirEntriesAndOverflowedListsAlwaysDiffer) {
  CoverageFixture f;
  SolidFill glass(f.rasterizer, Pixel64{10, 20, 30, 128}, 2);
  SolidFill tint(f.rasterizer, Pixel64{40, 0, 0, 64}, 3);
  FillStack a, copy, other, overflowed;
  a.count = 2;
  a.fills[0] = &tint.node;
  a.fills[1] = &glass.node;
  a.hash = FillStackStore::hashOf(a);
  copy = a;
  overflowed = a;
  overflowed.overflowed = 1;
  other = a;
  other.fills[1] = &tint.node;
  other.hash = FillStackStore::hashOf(other);
  struct Case {
    const char* name;
    FillStack* lists[kCoverageSubRows];
    uint8_t listsDiffer;
  };
  const Case cases[] = {
      {"one record on every sub-row", {&a, &a, &a, &a}, 0},
      {"another record of the same entries", {&a, &a, &copy, &a}, 0},
      {"other entries", {&a, &a, &a, &other}, 1},
      {"an overflowed list after the first", {&a, &overflowed, &a, &a}, 1},
  };
  Rasterizer& r = f.rasterizer;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.resetCoverageRow();
    for (int32_t subRow = 0; subRow < kCoverageSubRows; ++subRow) {
      r.coverage.subRow = subRow;
      if (r.coverage.capacity == 0) ASSERT_TRUE(r.growCoverageIntervals());
      r.coverage.part(subRow)[0] = makeInterval(0, 40, c.lists[subRow]);
      r.coverage.counts[subRow] = 1;
    }
    int32_t runs = 0;
    coverage_resolve::forEachRun(r.coverage, 4, [&](CoverageRun& run) {
      ++runs;
      EXPECT_EQ(run.subRows, 4);
      EXPECT_EQ(run.listsDiffer, c.listsDiffer);
    });
    EXPECT_EQ(runs, 1);
  }
  r.resetCoverageRow();
  r.freeCoverageStorage();
}

// A stack keeps its latest transitions itself and hands the one it
// replaces to the store's table: each stays found until the store is
// reset, and one never remembered is not found. (One replacement only: the
// table may lose an entry to another of the same slot.)
TEST(CoverageRun, StoredStacksFindEveryTransitionRememberedSinceTheReset) {
  // fills[0] is never remembered, the last is the stack's own, the others
  // one more than the stack keeps.
  constexpr int32_t kFills = kStackTransitions + 3;
  std::vector<FillNode> fills(kFills);
  FillStackStore store;
  auto stored = [&](FillNode* fill) {
    FillStack* stack = store.candidate();
    EXPECT_NE(stack, nullptr);
    stack->count = 1;
    stack->complete = 1;
    stack->fills[0] = fill;
    stack->hash = FillStackStore::hashOf(*stack);
    return store.intern(*stack);
  };
  FillStack* from = stored(&fills[kFills - 1]);
  std::vector<FillStack*> to(kFills, nullptr);
  for (int32_t remembered = 1; remembered < kFills - 1; ++remembered) {
    SCOPED_TRACE(remembered);
    to[remembered] = stored(&fills[remembered]);
    store.rememberTransition(*from, &fills[remembered], to[remembered]);
    for (int32_t i = 1; i <= remembered; ++i) EXPECT_EQ(store.transition(*from, &fills[i]), to[i]) << i;
    EXPECT_EQ(store.transition(*from, &fills[0]), nullptr);
  }
  store.rememberTransition(*store.emptyList(), &fills[1], to[1]);
  EXPECT_EQ(store.transition(*store.emptyList(), &fills[1]), to[1]);
  store.reset();
  FillStack* again = stored(&fills[kFills - 1]);
  for (int32_t i = 1; i < kFills - 1; ++i) EXPECT_EQ(store.transition(*again, &fills[i]), nullptr) << i;
  EXPECT_EQ(store.transition(*store.emptyList(), &fills[1]), nullptr);
}

// Which fills a sub-row keeps, and the flags they raise.
TEST(CoverageRun, AppendVisibleFillsKeepsTheTopAndTheFillNearestTheBottom) {
  struct Case {
    const char* name;
    int32_t version;
    int32_t translucentFills;  // above one opaque fill at the bottom
    int32_t expectedCount;
  };
  const Case cases[] = {
      {"version 7, 14 fills", 7, 13, 12},
      {"version 7, 12 fills", 7, 11, 12},
      {"version 8, 14 fills", 8, 13, 14},
      {"version 8, 26 fills", 8, 25, 24},
  };
  CoverageFixture f;
  std::vector<std::unique_ptr<SolidFill>> fills;
  for (int i = 0; i < 26; ++i)
    fills.push_back(std::make_unique<SolidFill>(f.rasterizer, i < 25 ? Pixel64{1, 1, 1, 2} : opaque(9, 9, 9)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FillNode*> stack;
    for (int i = 0; i < c.translucentFills; ++i) stack.push_back(&fills[i]->node);
    stack.push_back(&fills[25]->node);
    CoverageRun run;
    coverage_run::appendVisibleFills(run, linkActive(stack), c.version);
    ASSERT_EQ(run.counts[0], c.expectedCount);
    for (int i = 0; i + 1 < c.expectedCount; ++i) EXPECT_EQ(run.lists[0][i], stack[i]) << i;
    EXPECT_EQ(run.lists[0][c.expectedCount - 1], stack.back());
    EXPECT_EQ(run.subRows, 1);
    EXPECT_EQ(run.translucent, 1);
    EXPECT_EQ(run.listsDiffer, 0);
  }
}

TEST(CoverageRun, AppendVisibleFillsStopsAtTheFirstOpaqueFillAndSkipsHiddenOnes) {
  CoverageFixture f;
  SolidFill mask(f.rasterizer, opaque(0, 0, 0), 9);
  mask.node.kind = static_cast<uint8_t>(FillKind::kMask);
  mask.node.maskChain = maskChainEnd();
  SolidFill masked(f.rasterizer, Pixel64{5, 5, 5, 100}, 8);
  masked.node.maskChain = &mask.node;
  SolidFill glass(f.rasterizer, Pixel64{5, 5, 5, 100}, 7);
  SolidFill wall(f.rasterizer, opaque(9, 9, 9), 6);
  SolidFill below(f.rasterizer, opaque(1, 1, 1), 5);

  CoverageRun run;
  // The mask is in: the masked fill shows; the mask never does.
  coverage_run::appendVisibleFills(run, linkActive({&mask.node, &masked.node, &glass.node, &wall.node, &below.node}), 8);
  ASSERT_EQ(run.counts[0], 3);
  EXPECT_EQ(run.lists[0][0], &masked.node);
  EXPECT_EQ(run.lists[0][2], &wall.node);
  // The mask is out: the masked fill is hidden, so this list differs.
  mask.node.inState = 0;
  coverage_run::appendVisibleFills(run, linkActive({&masked.node, &glass.node, &wall.node, &below.node}), 8);
  ASSERT_EQ(run.counts[1], 2);
  EXPECT_EQ(run.lists[1][0], &glass.node);
  EXPECT_EQ(run.listsDiffer, 1);
  EXPECT_EQ(run.nonSolid, 0);
  EXPECT_EQ(run.needsBackground, 0);
  // Nothing visible records no sub-row.
  coverage_run::appendVisibleFills(run, nullptr, 8);
  EXPECT_EQ(run.subRows, 2);

  // Equal lists keep listsDiffer clear; a glyph fill needs the background.
  CoverageRun equal;
  coverage_run::appendVisibleFills(equal, linkActive({&glass.node, &wall.node}), 8);
  coverage_run::appendVisibleFills(equal, linkActive({&glass.node, &wall.node}), 8);
  EXPECT_EQ(equal.listsDiffer, 0);
  glass.node.kind = static_cast<uint8_t>(FillKind::kGlyphCoverage);
  coverage_run::appendVisibleFills(equal, linkActive({&glass.node, &wall.node}), 8);
  EXPECT_EQ(equal.nonSolid, 1);
  EXPECT_EQ(equal.needsBackground, 1);
  glass.node.kind = static_cast<uint8_t>(FillKind::kSolid);
  // A full run records no more sub-rows.
  coverage_run::appendVisibleFills(equal, linkActive({&wall.node}), 8);
  coverage_run::appendVisibleFills(equal, linkActive({&wall.node}), 8);
  EXPECT_EQ(equal.subRows, kCoverageSubRows);
}

// A list that follows from the complete stack before it and the one fill
// that went in or out is the list collecting the active list gives: its
// entries, flags, completeness and hash, on random lists of translucent
// and opaque fills of several kinds, up to and past a full list.
TEST(CoverageRun, AFollowedListIsTheCollectedOne) {
  CoverageFixture f;
  constexpr int32_t kPool = 28;
  std::vector<std::unique_ptr<SolidFill>> pool;
  std::mt19937 random(18);
  for (int32_t i = 0; i < kPool; ++i) {
    const bool opaqueFill = random() % 6 == 0;
    pool.push_back(std::make_unique<SolidFill>(f.rasterizer, opaqueFill ? opaque(9, 9, 9) : Pixel64{1, 2, 3, 40},
                                               static_cast<uint32_t>(kPool - i)));
  }
  const uint8_t kinds[] = {static_cast<uint8_t>(FillKind::kSolid), static_cast<uint8_t>(FillKind::kBitmap),
                           static_cast<uint8_t>(FillKind::kGlyphCoverage)};
  int32_t followed = 0, wentIn = 0, wentOut = 0;
  for (int32_t trial = 0; trial < 4000; ++trial) {
    for (auto& fill : pool) fill->node.kind = random() % 5 == 0 ? kinds[1 + random() % 2] : kinds[0];
    const int32_t version = random() % 2 == 0 ? 7 : 8;
    std::vector<bool> in(kPool);
    const uint32_t density = 1 + random() % 8;
    for (int32_t i = 0; i < kPool; ++i) in[i] = random() % 10 < density;
    auto activeList = [&] {
      std::vector<FillNode*> list;
      for (int32_t i = 0; i < kPool; ++i)
        if (in[i]) list.push_back(&pool[i]->node);
      for (auto& fill : pool) fill->node.activeNext = fill->node.activePrev = nullptr;
      return linkActive(list);
    };
    FillStack from;
    coverage_run::collectVisibleFills(from, activeList(), version);
    if (from.complete == 0) continue;
    const int32_t toggled = static_cast<int32_t>(random() % kPool);
    in[toggled] = !in[toggled];
    FillNode* const head = activeList();
    if (head == nullptr) continue;
    FillStack collected;
    coverage_run::collectVisibleFills(collected, head, version);
    coverage_run::FollowedList list;
    if (!coverage_run::followList(list, from, pool[toggled]->node, head, version, true)) continue;
    SCOPED_TRACE(testing::Message() << "trial " << trial);
    ++followed;
    (in[toggled] ? wentIn : wentOut) += 1;
    FillStack written;
    coverage_run::writeList(written, list);
    ASSERT_EQ(written.count, collected.count);
    for (int32_t i = 0; i < collected.count; ++i) EXPECT_EQ(written.fills[i], collected.fills[i]) << i;
    EXPECT_EQ(written.nonSolid, collected.nonSolid);
    EXPECT_EQ(written.translucent, collected.translucent);
    EXPECT_EQ(written.needsBackground, collected.needsBackground);
    EXPECT_EQ(written.overflowed, collected.overflowed);
    EXPECT_EQ(written.complete, collected.complete);
    EXPECT_EQ(written.hash, collected.hash);
    EXPECT_EQ(written.hash, FillStackStore::hashOf(collected));
    EXPECT_TRUE(coverage_run::holdsList(collected, list));
    if (testing::Test::HasFailure()) break;
  }
  for (auto& fill : pool) fill->node.kind = kinds[0];
  EXPECT_GT(wentIn, 100);
  EXPECT_GT(wentOut, 100);
  EXPECT_GT(followed, 500);
}

// The lists that do not follow from the stack before alone are left to
// collecting: a mask or a masked fill, a fill going in below an opaque one,
// a list that would not hold one fill more. Without the room guard a full
// list of 12 entries takes a 13th, where the collected list keeps 12.
TEST(CoverageRun, AListThatDoesNotFollowIsCollectedAndAFullListKeepsItsGuard) {
  using Guard = CoverageIntervals::DisabledGuard;
  CoverageFixture f(64, 4, 4);
  Rasterizer& r = f.rasterizer;
  SolidFill mask(r, opaque(0, 0, 0), 40);
  mask.node.kind = static_cast<uint8_t>(FillKind::kMask);
  mask.node.maskChain = maskChainEnd();
  SolidFill masked(r, Pixel64{5, 5, 5, 100}, 39);
  masked.node.maskChain = &mask.node;
  SolidFill wall(r, opaque(9, 9, 9), 2);
  SolidFill below(r, Pixel64{5, 5, 5, 100}, 1);
  std::vector<std::unique_ptr<SolidFill>> glass;
  for (int32_t i = 0; i < 13; ++i) glass.push_back(std::make_unique<SolidFill>(r, Pixel64{1, 2, 3, 40}, 30 - i));
  auto nodes = [&](int32_t n) {
    std::vector<FillNode*> list;
    for (int32_t i = 0; i < n; ++i) list.push_back(&glass[i]->node);
    return list;
  };
  auto follows = [&](std::vector<FillNode*> before, std::vector<FillNode*> after, FillNode& toggled, int32_t version) {
    FillStack from;
    coverage_run::collectVisibleFills(from, linkActive(before), version);
    EXPECT_EQ(from.complete, 1);
    for (FillNode* fill : before) fill->activeNext = fill->activePrev = nullptr;
    FillNode* head = linkActive(after);
    coverage_run::FollowedList list;
    return coverage_run::followList(list, from, toggled, head, version, true);
  };
  EXPECT_TRUE(follows({&glass[0]->node}, {&glass[0]->node, &glass[1]->node}, glass[1]->node, 8));
  EXPECT_FALSE(follows({&glass[0]->node}, {&mask.node, &glass[0]->node}, mask.node, 8));
  EXPECT_FALSE(follows({&glass[0]->node}, {&masked.node, &glass[0]->node}, masked.node, 8));
  EXPECT_FALSE(follows({&glass[0]->node, &wall.node}, {&glass[0]->node, &wall.node, &below.node}, below.node, 8));
  EXPECT_FALSE(follows(nodes(12), nodes(13), glass[12]->node, 7));
  EXPECT_TRUE(follows(nodes(12), nodes(13), glass[12]->node, 8));

  // Through the recording: the 13th fill goes in after the 12 of a stack
  // the sub-row knows.
  for (Guard guard : {Guard::kNone, Guard::kRoomInTheFollowedList}) {
    SCOPED_TRACE(guard == Guard::kNone ? "guarded" : "guard off");
    r.movieVersion = 7;
    r.coverage.disabledGuard = guard;
    r.beginCoverageSubRow(0);
    FillStack* known = r.fillStacks.candidate();
    ASSERT_NE(known, nullptr);
    coverage_run::collectVisibleFills(*known, linkActive(nodes(12)), 7);
    known = r.fillStacks.intern(*known);
    r.activeFillsHead = linkActive(nodes(13));
    r.knownStack = known;
    r.pendingToggle = &glass[12]->node;
    r.paintX = 0;
    r.paintCoverageTo(8);
    ASSERT_EQ(r.coverage.counts[0], 1);
    const FillStack* recorded = r.coverage.part(0)[0].stack;
    ASSERT_NE(recorded, nullptr);
    EXPECT_EQ(recorded->count == 12 && recorded->overflowed == 1, guard == Guard::kNone) << int{recorded->count};
    r.activeFillsHead = nullptr;
    r.resetCoverageRow();
    r.fillStacks.reset();
  }
  r.coverage.disabledGuard = Guard::kNone;
  mask.node.kind = static_cast<uint8_t>(FillKind::kSolid);
  mask.node.maskChain = nullptr;
  masked.node.maskChain = nullptr;
}

// ---- Worked cases of the resolution ---------------------------------------

struct Rect {
  int32_t x0, y0, x1, y1;  // sub-pixels
  Pixel64 colour;
  // The shape's fill list also holds an opaque fill without edges, so that
  // a shape of one clear fill is added.
  bool withCompanion = false;
};

struct WorkedCase {
  const char* name;
  std::vector<Rect> rects;  // back to front
  int32_t x, y;             // the pixel checked
  uint32_t expected;
  std::vector<IntPoint> untouched;
};

// The background is blue 0x30, green 0x20, red 0x10, opaque; the fill is red
// 200, green 100, blue 50.
const Pixel64 kOrange{50, 100, 200, 255};
const Pixel64 kBlue{240, 0, 0, 255};
const Pixel64 kClearBlue{40, 0, 0, 0};

TEST(CoverageResolution, WorkedCasesAtFactor4) {
  const WorkedCase cases[] = {
      // 3 of 4 sub-columns: 150, 75, 37 and alpha 191 over the background.
      {"vertical edge at 4k + 1", {{13, 0, 24, 16, kOrange}}, 3, 1, 0xFF9A5331, {{2, 1}}},
      {"the pixels right of it are whole", {{13, 0, 24, 16, kOrange}}, 4, 1, 0xFFC86432, {{6, 1}}},
      // Sub-rows 2 and 3 of pixel row 1: 100, 50, 25 and alpha 127 over it.
      {"two of four sub-rows", {{8, 6, 24, 8, kOrange}}, 3, 1, 0xFF6C4231, {{3, 0}, {3, 2}}},
      // 2 sub-columns of all 4 sub-rows inside pixel 3: the same half.
      {"run inside one pixel", {{13, 0, 15, 16, kOrange}}, 3, 1, 0xFF6C4231, {{2, 1}, {4, 1}}},
      // 1 orange sub-column and 3 blue: 4 x 200 / 16, 4 x 100 / 16, (4 x 50 + 12 x 240) / 16.
      {"two runs meet in a pixel", {{0, 0, 13, 16, kOrange}, {13, 0, 32, 16, kBlue}}, 3, 1, 0xFF3219C0, {}},
      // Written, it would add its blue to the pixel.
      {"a zero alpha sum is not written", {{13, 0, 15, 16, kClearBlue, true}}, 3, 1, CoverageFixture::kBackground, {}},
  };
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    for (const WorkedCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + pathName(path));
      CoverageFixture f;
      std::vector<std::unique_ptr<SolidFill>> fills;
      for (const Rect& r : c.rects) {
        fills.push_back(std::make_unique<SolidFill>(f.rasterizer, r.colour));
        SolidFill& fill = *fills.back();
        FillNode* companion = nullptr;
        if (r.withCompanion) {
          fills.push_back(std::make_unique<SolidFill>(f.rasterizer, kOrange));
          companion = &fills.back()->node;
        }
        f.addRect(fill, r.x0, r.y0, r.x1, r.y1, companion);
      }
      f.rasterizer.flush();
      EXPECT_EQ(f.pixel(c.x, c.y), c.expected) << std::hex << f.pixel(c.x, c.y);
      for (const IntPoint& p : c.untouched) EXPECT_EQ(f.pixel(p.x, p.y), CoverageFixture::kBackground);
    }
  }
}

// Sub-rows of two opaque fills meeting along a horizontal line inside a
// pixel row average to an opaque pixel without any background.
TEST(CoverageResolution, OpaqueFillsSharingAPixelRowLeaveNoBackground) {
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    for (int32_t factor : {2, 4}) {
      SCOPED_TRACE(testing::Message() << pathName(path) << " factor " << factor);
      CoverageFixture f(16, 4, factor);
      SolidFill top(f.rasterizer, kOrange);
      SolidFill bottom(f.rasterizer, kBlue);
      EdgeList edges;
      const int32_t middle = factor + factor / 2, end = 16 * factor;
      edges.line(0, 0, 0, middle, EdgeRule::kEvenOdd, &top.node);
      edges.line(end, 0, end, middle, EdgeRule::kEvenOdd, &top.node);
      edges.line(0, middle, 0, 3 * factor, EdgeRule::kEvenOdd, &bottom.node);
      edges.line(end, middle, end, 3 * factor, EdgeRule::kEvenOdd, &bottom.node);
      top.node.next = &bottom.node;
      bottom.node.next = nullptr;
      ASSERT_NE(f.rasterizer.addShape(edges.head(), &top.node, nullptr, nullptr), 0);
      f.rasterizer.flush();
      // Half the sub-rows each: (200 + 0) / 2, (100 + 0) / 2, (50 + 240) / 2.
      for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(f.pixel(x, 1), 0xFF643291u) << x;
      EXPECT_EQ(f.pixel(5, 0), packed(kOrange));
      EXPECT_EQ(f.pixel(5, 2), packed(kBlue));
    }
  }
}

// A translucent fill inside a layer starts each sub-row from the target
// pixel; on two of four sub-rows every pixel gets the average of its own
// composition, laid over its own background.
TEST(CoverageResolution, LayeredFillsOnPartSubRowsComposeOverEachPixelsBackground) {
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    SCOPED_TRACE(pathName(path));
    CoverageFixture f(8, 3, 4);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        const uint32_t v = x % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
        std::memcpy(f.buffer->bits + y * f.buffer->rowBytes + 4 * x, &v, 4);
      }
    RenderLayerStack layers;
    layers.count = 1;
    layers.kinds[0] = static_cast<uint8_t>(BlendMode::kNormal);
    SolidFill glass(f.rasterizer, Pixel64{0, 0, 128, 128});
    EdgeList edges;
    edges.line(8, 6, 8, 8, EdgeRule::kEvenOdd, &glass.node);
    edges.line(24, 6, 24, 8, EdgeRule::kEvenOdd, &glass.node);
    glass.node.next = nullptr;
    ASSERT_NE(f.rasterizer.addShape(edges.head(), &glass.node, nullptr, &layers), 0);
    ASSERT_NE(glass.node.layerStack, nullptr);
    f.rasterizer.flush();
    // Over black: red 128 opaque; halved and laid over black again.
    // Over white: 127, 127, 255 opaque; halved and laid over white again.
    for (int32_t x = 2; x < 6; ++x) EXPECT_EQ(f.pixel(x, 1), x % 2 == 0 ? 0xFF400000u : 0xFFFFBFBFu) << x;
    EXPECT_EQ(f.pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(f.pixel(6, 1), 0xFF000000u);
  }
}

// Shapes on whole pixels give every pixel all its samples of one stack, so
// factor 4 draws exactly what factor 1 draws.
TEST(CoverageResolution, ShapesOnWholePixelsMatchFactor1) {
  constexpr int32_t kWidth = 24, kHeight = 12;
  std::mt19937 random(1071);
  std::uniform_int_distribution<int32_t> xs(0, kWidth), ys(0, kHeight);
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    for (int trial = 0; trial < 20; ++trial) {
      struct Shape {
        int32_t x0, y0, x1, y1;
        Pixel64 colour;
      };
      std::vector<Shape> shapes;
      for (int i = 0; i < 6; ++i) {
        int32_t x0 = xs(random), x1 = xs(random), y0 = ys(random), y1 = ys(random);
        if (x0 == x1 || y0 == y1) continue;
        Pixel64 colour = randomColour(random, i % 3 == 0);
        colour.alpha = std::max<uint16_t>(colour.alpha, 1);  // a shape of a clear fill is not added
        shapes.push_back({std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), colour});
      }
      std::vector<uint32_t> results[2];
      for (int32_t pass = 0; pass < 2; ++pass) {
        const int32_t factor = pass == 0 ? 1 : 4;
        CoverageFixture f(kWidth, kHeight, factor);
        std::vector<std::unique_ptr<SolidFill>> fills;
        for (const Shape& shape : shapes) {
          fills.push_back(std::make_unique<SolidFill>(f.rasterizer, shape.colour));
          f.addRect(*fills.back(), shape.x0 * factor, shape.y0 * factor, shape.x1 * factor, shape.y1 * factor);
        }
        f.rasterizer.flush();
        for (int32_t y = 0; y < kHeight; ++y)
          for (int32_t x = 0; x < kWidth; ++x) results[pass].push_back(f.pixel(x, y));
      }
      EXPECT_EQ(results[0], results[1]) << pathName(path) << " trial " << trial;
    }
  }
}

// The scalar resolution composes a list over whole pixels in place only
// when every fill of it composes by the plain over rule: a multiplying fill
// is composed as at factor 1, and without the guard it is laid on as a
// plain one.
TEST(CoverageResolution, TheInPlaceCompositionOfAListKeepsItsGuard) {
  SimdPathScope scope(SimdPath::kScalar);
  std::vector<uint32_t> results[3];  // factor 1, factor 4, factor 4 with the guard off
  for (int32_t pass = 0; pass < 3; ++pass) {
    const int32_t factor = pass == 0 ? 1 : 4;
    CoverageFixture f(12, 4, factor);
    if (pass == 2) f.rasterizer.coverage.disabledGuard = CoverageIntervals::DisabledGuard::kPlainOverLists;
    SolidFill glass(f.rasterizer, Pixel64{40, 80, 120, 160});
    glass.node.blendMode = static_cast<uint8_t>(BlendMode::kMultiply);
    fill_node::prepareSpans(glass.node);
    f.addRect(glass, 2 * factor, 0, 10 * factor, 4 * factor);
    f.rasterizer.flush();
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 12; ++x) results[pass].push_back(f.pixel(x, y));
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_NE(results[2], results[0]);
}

// A clip inside the target: the runs span the clip alone, so the pixels
// inside it are those of the unclipped frame and the others keep their
// values, whatever the shapes do outside.
TEST(CoverageResolution, ClippedFramesMatchTheUnclippedFrameInsideTheClip) {
  constexpr int32_t kWidth = 40, kHeight = 20;
  const IntRect clip{7, 29, 3, 16};
  std::mt19937 random(77);
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    for (int32_t factor : {2, 4}) {
      for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(testing::Message() << pathName(path) << " factor " << factor << " trial " << trial);
        std::vector<std::vector<IntPoint>> outlines;
        std::vector<Pixel64> colours;
        for (int i = 0; i < 5; ++i) {
          outlines.push_back(starPolygon(random, kWidth * factor));
          colours.push_back(randomColour(random, i == 0));
          colours.back().alpha = std::max<uint16_t>(colours.back().alpha, 1);
        }
        std::vector<uint32_t> frames[2];
        for (int clipped = 0; clipped < 2; ++clipped) {
          CoverageFixture f(kWidth, kHeight, factor);
          if (clipped != 0) {
            f.rasterizer.setTarget(f.buffer.get(), &clip, factor);
            f.rasterizer.resetRows();
          }
          std::vector<std::unique_ptr<SolidFill>> fills;
          std::vector<std::unique_ptr<EdgeList>> shapes;
          for (size_t i = 0; i < outlines.size(); ++i) {
            fills.push_back(std::make_unique<SolidFill>(f.rasterizer, colours[i]));
            shapes.push_back(std::make_unique<EdgeList>());
            shapes.back()->polygon(outlines[i], EdgeRule::kEvenOdd, &fills.back()->node);
            fills.back()->node.next = nullptr;
            (void)f.rasterizer.addShape(shapes.back()->head(), &fills.back()->node, nullptr, nullptr);
          }
          f.rasterizer.flush();
          for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) frames[clipped].push_back(f.pixel(x, y));
        }
        for (int32_t y = 0; y < kHeight; ++y)
          for (int32_t x = 0; x < kWidth; ++x) {
            const bool inside = x >= clip.xmin && x < clip.xmax && y >= clip.ymin && y < clip.ymax;
            ASSERT_EQ(frames[1][y * kWidth + x], inside ? frames[0][y * kWidth + x] : CoverageFixture::kBackground)
                << x << "," << y;
          }
      }
    }
  }
}

// The coverage keeps the visible stacks it met, and which stack followed
// which when a fill went in or out, from one pixel row to the next. Scenes
// of opaque, translucent, masked and two-fill shapes therefore draw every
// pixel row as they draw it when that row is the whole clip.
TEST(CoverageResolution, PixelRowsDrawAsWhenEachIsTheClip) {
  constexpr int32_t kWidth = 48, kHeight = 16;
  std::mt19937 random(4107);
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    for (int32_t factor : {2, 4}) {
      for (int trial = 0; trial < 6; ++trial) {
        SCOPED_TRACE(testing::Message() << pathName(path) << " factor " << factor << " trial " << trial);
        struct Shape {
          std::vector<IntPoint> outline;
          Pixel64 colour, second;
          int kind;  // 0 one fill, 1 a mask and a fill it masks, 2 two-fill edges
          EdgeRule rule;
        };
        std::vector<Shape> shapes;
        for (int i = 0; i < 10; ++i) {
          Shape shape{starPolygon(random, kWidth * factor), randomColour(random, i % 3 == 0),
                      randomColour(random, false), i % 3, i % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding};
          shape.colour.alpha = std::max<uint16_t>(shape.colour.alpha, 1);
          shape.second.alpha = std::max<uint16_t>(shape.second.alpha, 1);
          for (IntPoint& p : shape.outline) p.y = p.y * kHeight / kWidth;
          shapes.push_back(shape);
        }
        auto render = [&](const IntRect* clip, CoverageFixture& f) {
          if (clip != nullptr) {
            f.rasterizer.setTarget(f.buffer.get(), clip, factor);
            f.rasterizer.resetRows();
          }
          std::vector<std::unique_ptr<SolidFill>> fills;
          std::vector<std::unique_ptr<FillNode>> masks;
          std::vector<std::unique_ptr<EdgeList>> edges;
          for (const Shape& shape : shapes) {
            fills.push_back(std::make_unique<SolidFill>(f.rasterizer, shape.colour));
            FillNode& fill = fills.back()->node;
            edges.push_back(std::make_unique<EdgeList>());
            if (shape.kind == 1) {
              // The mask is the outline; the fill it masks, the outline moved right.
              masks.push_back(std::make_unique<FillNode>());
              FillNode& mask = *masks.back();
              fill_node::init(mask, &f.rasterizer);
              fill_node::setKind(mask, FillKind::kMask);
              mask.blendMode = 1;
              mask.depthKey = 1;
              edges.back()->polygon(shape.outline, shape.rule, &mask);
              (void)f.rasterizer.addShape(edges.back()->head(), &mask, maskChainEnd(), nullptr);
              std::vector<IntPoint> moved = shape.outline;
              for (IntPoint& p : moved) p.x += 3 * factor;
              edges.push_back(std::make_unique<EdgeList>());
              edges.back()->polygon(moved, shape.rule, &fill);
              fill.next = nullptr;
              (void)f.rasterizer.addShape(edges.back()->head(), &fill, &mask, nullptr);
            } else if (shape.kind == 2) {
              fills.push_back(std::make_unique<SolidFill>(f.rasterizer, shape.second, 2));
              FillNode& upper = fills.back()->node;
              for (size_t i = 0; i < shape.outline.size(); ++i) {
                const IntPoint a = shape.outline[i], b = shape.outline[(i + 1) % shape.outline.size()];
                if (a.y != b.y) edges.back()->line(a.x, a.y, b.x, b.y, EdgeRule::kTwoFill, &fill, &upper);
              }
              fill.next = &upper;
              upper.next = nullptr;
              (void)f.rasterizer.addShape(edges.back()->head(), &fill, nullptr, nullptr);
            } else {
              edges.back()->polygon(shape.outline, shape.rule, &fill);
              fill.next = nullptr;
              (void)f.rasterizer.addShape(edges.back()->head(), &fill, nullptr, nullptr);
            }
          }
          f.rasterizer.flush();
          for (auto& mask : masks) fill_node::dispose(*mask);
        };
        CoverageFixture whole(kWidth, kHeight, factor);
        render(nullptr, whole);
        CoverageFixture rows(kWidth, kHeight, factor);
        for (int32_t y = 0; y < kHeight; ++y) {
          const IntRect clip{0, kWidth, y, y + 1};
          render(&clip, rows);
        }
        int32_t changed = 0;
        for (int32_t y = 0; y < kHeight; ++y)
          for (int32_t x = 0; x < kWidth; ++x) {
            changed += whole.pixel(x, y) != CoverageFixture::kBackground;
            ASSERT_EQ(rows.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
          }
        // The scene covers a good part of the frame, or this shows nothing.
        EXPECT_GT(changed, kWidth * kHeight / 4);
      }
    }
  }
}

// Rows of solid lists resolve through per-pixel colour sums or through the
// runs: dense and sparse scenes of opaque, translucent and mixed polygons,
// clipped or not, on both 32-bit formats give the same pixels either way.
TEST(CoverageResolution, PixelSumsAndRunsResolveRowsAlike) {
  constexpr int32_t kWidth = 53, kHeight = 19;
  const IntRect clipped{5, kWidth - 3, 2, kHeight - 1};
  std::mt19937 random(8117);
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    for (PixelFormat format : {PixelFormat::kArgb32, PixelFormat::kRgb32}) {
      for (int32_t factor : {2, 4}) {
        for (int32_t shapesCount : {3, 30}) {
          for (const IntRect* clip : {static_cast<const IntRect*>(nullptr), &clipped}) {
            SCOPED_TRACE(testing::Message() << pathName(path) << " format " << static_cast<int>(format) << " factor "
                                            << factor << " shapes " << shapesCount << (clip ? " clipped" : ""));
            std::vector<std::pair<std::vector<IntPoint>, Pixel64>> shapes;
            for (int32_t i = 0; i < shapesCount; ++i) {
              std::vector<IntPoint> outline = starPolygon(random, kWidth * factor);
              for (IntPoint& p : outline) p.y = p.y * kHeight / kWidth;
              shapes.emplace_back(outline, randomColour(random, i % 3 == 0));
            }
            std::vector<uint8_t> results[2];
            const RowResolution ways[2] = {RowResolution::kRuns, RowResolution::kPixelSums};
            for (int way = 0; way < 2; ++way) {
              RasterFixture f(kWidth, kHeight, factor, format);
              f.clearTo(0xFF405060);
              f.rasterizer.setTarget(f.buffer.get(), clip, factor);
              f.rasterizer.resetRows();
              f.rasterizer.targetValid = 1;
              f.rasterizer.rowResolution = ways[way];
              std::vector<std::unique_ptr<SolidFill>> fills;
              std::vector<std::unique_ptr<EdgeList>> edges;
              for (size_t i = 0; i < shapes.size(); ++i) {
                fills.push_back(std::make_unique<SolidFill>(f.rasterizer, shapes[i].second));
                edges.push_back(std::make_unique<EdgeList>());
                edges.back()->polygon(shapes[i].first, i % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding,
                                      &fills.back()->node);
                fills.back()->node.next = nullptr;
                (void)f.rasterizer.addShape(edges.back()->head(), &fills.back()->node, nullptr, nullptr);
              }
              f.rasterizer.flush();
              results[way].assign(f.buffer->bits, f.buffer->bits + static_cast<size_t>(f.buffer->rowBytes) * kHeight);
            }
            EXPECT_EQ(results[0], results[1]);
          }
        }
      }
    }
  }
}

// Scenes where the pixel sums must find exactly the whole pixels the runs
// draw as a span of one list: lists that overflow their 12 entries (alike
// with nothing after the first sub-row), slivers a sub-row or two tall
// (whole pixels on some sub-rows only), fills of no alpha, columns of
// narrow shapes whose ends fall inside and on the edges of pixels, and
// shapes cut by the clip. Both ways give the same pixels at both factors,
// whole rows or clipped, on both paths.
TEST(CoverageResolution, PixelSumsFindTheWholePixelsTheRunsDraw) {
  constexpr int32_t kWidth = 61, kHeight = 13;
  const IntRect clipped{3, kWidth - 4, 1, kHeight - 2};
  struct Shape {
    int32_t x0, y0, x1, y1;  // sub-pixels, scaled by the factor over 4
    Pixel64 colour;
  };
  enum class Scene { kOverflowing, kSlivers, kNoAlpha, kNarrowColumns };
  const Scene scenes[] = {Scene::kOverflowing, Scene::kSlivers, Scene::kNoAlpha, Scene::kNarrowColumns};
  std::mt19937 random(4411);
  std::uniform_int_distribution<int32_t> unit(0, 1 << 20);
  for (Scene scene : scenes) {
    std::vector<Shape> shapes;
    const int32_t w = kWidth * 4, h = kHeight * 4;
    for (int32_t i = 0; i < 40; ++i) {
      Pixel64 colour = randomColour(random, i % 5 == 0);
      Shape shape{};
      switch (scene) {
        case Scene::kOverflowing:  // 40 faint rectangles over the middle of the frame, which show what is below
          colour = Pixel64{0, static_cast<uint16_t>(i % 3), static_cast<uint16_t>(i % 5), static_cast<uint16_t>(5 + i % 11)};
          shape = Shape{unit(random) % 20, unit(random) % 8, w - unit(random) % 20, h - unit(random) % 8, colour};
          break;
        case Scene::kSlivers: {
          const int32_t y = unit(random) % h;
          const int32_t x = unit(random) % (w - 40);
          shape = Shape{x, y, x + 8 + unit(random) % 120, y + 1 + unit(random) % 2, colour};
          break;
        }
        case Scene::kNoAlpha: {
          const int32_t x = unit(random) % (w - 40), y = unit(random) % (h - 8);
          if (i % 2 == 0) colour = Pixel64{0, 0, 0, 0};
          shape = Shape{x, y, x + 4 + unit(random) % 60, y + 1 + unit(random) % 12, colour};
          break;
        }
        case Scene::kNarrowColumns: {
          const int32_t x = unit(random) % (w - 12);
          shape = Shape{x, 0, x + 1 + unit(random) % 9, h - unit(random) % 6, colour};
          break;
        }
      }
      shapes.push_back(shape);
    }
    for (SimdPath path : kBothPaths) {
      SimdPathScope scope(path);
      for (int32_t factor : {2, 4}) {
        for (const IntRect* clip : {static_cast<const IntRect*>(nullptr), &clipped}) {
          SCOPED_TRACE(testing::Message() << pathName(path) << " scene " << static_cast<int>(scene) << " factor "
                                          << factor << (clip ? " clipped" : ""));
          std::vector<uint8_t> results[2];
          const RowResolution ways[2] = {RowResolution::kRuns, RowResolution::kPixelSums};
          for (int way = 0; way < 2; ++way) {
            RasterFixture f(kWidth, kHeight, factor);
            f.clearTo(0xFF405060);
            f.rasterizer.setTarget(f.buffer.get(), clip, factor);
            f.rasterizer.resetRows();
            f.rasterizer.targetValid = 1;
            f.rasterizer.rowResolution = ways[way];
            // A companion of some alpha keeps a shape of a fill of no alpha.
            SolidFill companion(f.rasterizer, kOrange);
            std::vector<std::unique_ptr<SolidFill>> fills;
            std::vector<std::unique_ptr<EdgeList>> edges;
            for (size_t i = 0; i < shapes.size(); ++i) {
              const Shape& shape = shapes[i];
              const int32_t x0 = shape.x0 * factor / 4, x1 = shape.x1 * factor / 4;
              const int32_t y0 = shape.y0 * factor / 4, y1 = std::max(shape.y1 * factor / 4, y0 + 1);
              fills.push_back(std::make_unique<SolidFill>(f.rasterizer, shape.colour, static_cast<uint32_t>(i + 1)));
              edges.push_back(std::make_unique<EdgeList>());
              edges.back()->line(x0, y0, x0, y1, EdgeRule::kEvenOdd, &fills.back()->node);
              edges.back()->line(std::max(x1, x0 + 1), y0, std::max(x1, x0 + 1), y1, EdgeRule::kEvenOdd,
                                 &fills.back()->node);
              fills.back()->node.next = &companion.node;
              companion.node.next = nullptr;
              (void)f.rasterizer.addShape(edges.back()->head(), &fills.back()->node, nullptr, nullptr);
            }
            f.rasterizer.flush();
            results[way].assign(f.buffer->bits, f.buffer->bits + static_cast<size_t>(f.buffer->rowBytes) * kHeight);
          }
          EXPECT_EQ(results[0], results[1]);
        }
      }
    }
  }
}

// The pixel sums leave a pixel of no colour as it is, which only a target
// that keeps alpha allows: on a target that keeps none, reading a pixel
// gives it full alpha, so the runs, laying a whole pixel of no colour over
// it, write that alpha back. A sliver one sub-row tall of a fill of no
// alpha leaves its whole pixels so on such a target; with the guard off
// the pixel sums resolve its row and leave the stored alpha byte.
TEST(CoverageResolution, PixelSumsResolveOnlyTargetsThatKeepAlpha) {
  using Guard = CoverageIntervals::DisabledGuard;
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    for (Guard guard : {Guard::kNone, Guard::kPremultipliedTargetsOnly}) {
      SCOPED_TRACE(testing::Message() << pathName(path) << (guard == Guard::kNone ? " guard on" : " guard off"));
      uint32_t results[2];
      const RowResolution ways[2] = {RowResolution::kRuns, RowResolution::kPixelSums};
      for (int way = 0; way < 2; ++way) {
        RasterFixture f(16, 2, 4, PixelFormat::kRgb32);
        f.clearTo(0x00405060);
        ASSERT_EQ(f.pixel(5, 0), 0x00405060u);
        f.rasterizer.targetValid = 1;
        f.rasterizer.rowResolution = ways[way];
        f.rasterizer.coverage.disabledGuard = guard;
        SolidFill none(f.rasterizer, Pixel64{0, 0, 0, 0}, 2);
        SolidFill companion(f.rasterizer, kOrange);
        EdgeList edges;
        edges.line(8, 1, 8, 2, EdgeRule::kEvenOdd, &none.node);
        edges.line(40, 1, 40, 2, EdgeRule::kEvenOdd, &none.node);
        none.node.next = &companion.node;
        companion.node.next = nullptr;
        ASSERT_NE(f.rasterizer.addShape(edges.head(), &none.node, nullptr, nullptr), 0);
        f.rasterizer.flush();
        results[way] = f.pixel(5, 0);
      }
      EXPECT_EQ(results[0], 0xFF405060u);
      if (guard == Guard::kNone)
        EXPECT_EQ(results[1], results[0]);
      else
        EXPECT_EQ(results[1], 0x00405060u);
    }
  }
}

// A 24x3 target's bytes after addShapes (which adds its shapes to the
// rasterizer it is given and flushes) under the guard, the row resolved by
// runs and by pixel sums. The two must match with the guard on and differ
// with it off.
template <typename AddShapes>
void expectPixelSumsMatchRunsOnlyGuarded(int32_t factor, CoverageIntervals::DisabledGuard guard,
                                         AddShapes&& addShapes) {
  std::vector<uint8_t> results[2];
  const RowResolution ways[2] = {RowResolution::kRuns, RowResolution::kPixelSums};
  for (int way = 0; way < 2; ++way) {
    RasterFixture f(24, 3, factor);
    f.clearTo(0xFF405060);
    f.rasterizer.setTarget(f.buffer.get(), nullptr, factor);
    f.rasterizer.resetRows();
    f.rasterizer.targetValid = 1;
    f.rasterizer.rowResolution = ways[way];
    f.rasterizer.coverage.disabledGuard = guard;
    addShapes(f.rasterizer);
    results[way].assign(f.buffer->bits, f.buffer->bits + static_cast<size_t>(f.buffer->rowBytes) * 3);
  }
  if (guard == CoverageIntervals::DisabledGuard::kNone)
    EXPECT_EQ(results[1], results[0]);
  else
    EXPECT_NE(results[1], results[0]);
}

// The vector pass lays the running colour alone on pixels whose sub-columns
// hold no change. A translucent shape with slanted sides over the middle of
// a row changes colour on the pixels its sides cross; with the guard off
// the pass takes those as unchanged too, and its pixels leave the runs'.
TEST(CoverageResolution, ThePassLaysTheRunningColourOnlyOnUnchangedPixels) {
  using Guard = CoverageIntervals::DisabledGuard;
  SimdPathScope scope(SimdPath::kVector);
  for (int32_t factor : {2, 4}) {
    for (Guard guard : {Guard::kNone, Guard::kUnchangedPixelsOnly}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << (guard == Guard::kNone ? " guard on" : " guard off"));
      expectPixelSumsMatchRunsOnlyGuarded(factor, guard, [factor](Rasterizer& rasterizer) {
        SolidFill fill(rasterizer, Pixel64{40, 60, 20, 128});
        EdgeList edges;
        const std::vector<IntPoint> outline = {
            {3 * factor + 1, 0}, {17 * factor + 3, 0}, {20 * factor, 3 * factor}, {5 * factor + 2, 3 * factor}};
        edges.polygon(outline, EdgeRule::kEvenOdd, &fill.node);
        fill.node.next = nullptr;
        ASSERT_NE(rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr), 0);
        rasterizer.flush();
      });
    }
  }
}

// The pixel sums leave whole pixels under one translucent fill on every
// sub-row to the pass, which gives them the fill's colour laid over the
// row as a span of it would. Under two translucent fills a span lays one
// on the row and then the other, which rounds otherwise than laying their
// colour composed alone: with the guard off the pass takes those pixels
// too, and the overlap of two rectangles leaves the runs' pixels.
TEST(CoverageResolution, ThePassTakesOnlyWholePixelsUnderOneFill) {
  using Guard = CoverageIntervals::DisabledGuard;
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    for (int32_t factor : {2, 4}) {
      for (Guard guard : {Guard::kNone, Guard::kSingleFillSpansOnly}) {
        SCOPED_TRACE(testing::Message() << pathName(path) << " factor " << factor
                                        << (guard == Guard::kNone ? " guard on" : " guard off"));
        expectPixelSumsMatchRunsOnlyGuarded(factor, guard, [factor](Rasterizer& rasterizer) {
          SolidFill lower(rasterizer, Pixel64{50, 10, 66, 77}, 1);
          SolidFill upper(rasterizer, Pixel64{30, 70, 20, 101}, 2);
          EdgeList lowerEdges, upperEdges;
          lowerEdges.polygon({{2 * factor, 0}, {14 * factor, 0}, {14 * factor, 3 * factor}, {2 * factor, 3 * factor}},
                             EdgeRule::kEvenOdd, &lower.node);
          upperEdges.polygon(
              {{8 * factor + 1, 0}, {21 * factor, 0}, {21 * factor, 3 * factor}, {8 * factor + 1, 3 * factor}},
              EdgeRule::kEvenOdd, &upper.node);
          lower.node.next = upper.node.next = nullptr;
          ASSERT_NE(rasterizer.addShape(lowerEdges.head(), &lower.node, nullptr, nullptr), 0);
          ASSERT_NE(rasterizer.addShape(upperEdges.head(), &upper.node, nullptr, nullptr), 0);
          rasterizer.flush();
        });
      }
    }
  }
}

// ---- Exhaustion and allocation failure -------------------------------------

// An interval that finds no room in the storage is left out of its
// sub-row alone: the sub-row's later intervals and the other sub-rows
// resolve as recorded.
TEST(CoverageResolution, AnIntervalThatFindsNoRoomIsLeftOutOfItsSubRow) {
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    SCOPED_TRACE(pathName(path));
    CoverageFixture f(16, 4, 4);
    Rasterizer& r = f.rasterizer;
    SolidFill first(r, kOrange, 2);
    r.currentRow = 0;
    for (int32_t subRow = 0; subRow < 4; ++subRow) {
      r.beginCoverageSubRow(subRow);
      r.paintX = r.clipScaled.xmin;
      r.activeFillsHead = linkActive({&first.node});
      if (subRow == 0) setAllocationFailureCountdown(1);
      r.paintCoverageTo(16);
      setAllocationFailureCountdown(0);
      r.paintCoverageTo(32);
    }
    r.activeFillsHead = nullptr;
    EXPECT_EQ(r.coverage.counts[0], 1);
    EXPECT_EQ(r.coverage.counts[3], 2);
    r.currentRow = 3;
    r.accumulateCoverage();
    // Three of four sub-rows, as in the worked case of three sub-columns.
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(f.pixel(x, 0), 0xFF9A5331u) << x;
    for (int32_t x = 4; x < 8; ++x) EXPECT_EQ(f.pixel(x, 0), packed(kOrange)) << x;
    for (int32_t x = 8; x < 16; ++x) EXPECT_EQ(f.pixel(x, 0), CoverageFixture::kBackground) << x;
    r.freeCoverageStorage();
  }
}

// An interval that follows the last one by a remembered transition is
// recorded without a call only where its part has room and the stack keeps
// a valid colour composed in the sub-row's form. Each interval here is the
// list of one fill starting again after a gap, the emptied list's
// transition to it being remembered by the first one. Without the room
// guard a full part takes one interval more than it holds; without the
// colour guard an interval takes a colour the stack never composed in the
// vector form, or an invalid one without marking the row to be resolved
// through the runs.
TEST(CoverageResolution, TheRecordingWithoutACallKeepsItsGuards) {
  using Guard = CoverageIntervals::DisabledGuard;
  enum class Fault : uint8_t { kNoRoom, kOtherForm, kInvalidColour };
  const struct {
    const char* name;
    Fault fault;
    Guard guard;
    bool holds;
  } cases[] = {
      {"full part, guarded", Fault::kNoRoom, Guard::kNone, true},
      {"full part, guard off", Fault::kNoRoom, Guard::kRoomInThePart, false},
      {"colour of the other form, guarded", Fault::kOtherForm, Guard::kNone, true},
      {"colour of the other form, guard off", Fault::kOtherForm, Guard::kKeptValidColour, false},
      {"invalid colour, guarded", Fault::kInvalidColour, Guard::kNone, true},
      {"invalid colour, guard off", Fault::kInvalidColour, Guard::kKeptValidColour, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CoverageFixture f(256, 4, 4);
    Rasterizer& r = f.rasterizer;
    // An invalid premultiplied colour: a channel above its alpha.
    SolidFill glass(r, c.fault == Fault::kInvalidColour ? Pixel64{200, 20, 30, 128} : Pixel64{10, 20, 30, 128});
    r.coverage.disabledGuard = c.guard;
    int32_t x = 0;
    auto record = [&] {
      r.activeFillsHead = linkActive({&glass.node});
      r.knownStack = r.fillStacks.emptyList();
      r.pendingToggle = &glass.node;
      r.paintX = x;
      r.paintCoverageTo(x + 1);
      x += 2;
    };
    {
      SimdPathScope scope(SimdPath::kScalar);
      r.beginCoverageSubRow(0);
      record();
    }
    switch (c.fault) {
      case Fault::kNoRoom: {
        SimdPathScope scope(SimdPath::kScalar);
        while (r.coverage.counts[0] < r.coverage.capacity) record();
        const int32_t capacity = r.coverage.capacity;
        setAllocationFailureCountdown(1);
        record();
        setAllocationFailureCountdown(0);
        EXPECT_EQ(r.coverage.counts[0] == capacity, c.holds) << r.coverage.counts[0];
        break;
      }
      case Fault::kOtherForm: {
        SimdPathScope scope(SimdPath::kVector);
        r.beginCoverageSubRow(1);
        record();
        ASSERT_EQ(r.coverage.counts[1], 1);
        const CoverageInterval& interval = r.coverage.part(1)[0];
        ASSERT_NE(interval.stack, nullptr);
        const CoverageSum expected = coverage_run::composedSolidVector(*interval.stack);
        EXPECT_EQ(interval.colour.low == expected.low && interval.colour.high == expected.high, c.holds);
        break;
      }
      case Fault::kInvalidColour: {
        SimdPathScope scope(SimdPath::kScalar);
        record();
        ASSERT_EQ(r.coverage.counts[0], 2);
        EXPECT_EQ(r.coverage.complexIntervals == 2, c.holds) << r.coverage.complexIntervals;
        break;
      }
    }
    r.activeFillsHead = nullptr;
    r.resetCoverageRow();
    r.coverage.disabledGuard = Guard::kNone;
  }
}

// The recording without a call writes an interval as whole words: it
// holds what makeInterval makes of the stack, with the colour, whatever
// the hash, the count and the flag bytes beside them, and whatever the
// storage held before.
TEST(CoverageResolution, AnIntervalWrittenAsWordsHoldsWhatMakeIntervalMakes) {
  const struct {
    int32_t x0, x1;
    uint32_t hash;
    uint8_t count;
    uint8_t flagBytes;  // nonSolid, translucent, needsBackground, overflowed in bits 0..3
    CoverageSum colour;
  } cases[] = {
      {0, 1, 0, 1, 0, {0, 0}},
      {-5, 3, 0xFFFFFFFFu, 255, 0x0F, {0xFFFFFFFFu, 0xFFFFFFFFu}},
      {1000, 4096, 0x80000001u, 24, 0x02, {0x00FF00FFu, 0x01000080u}},
      {INT32_MIN, INT32_MAX, 0x7FFFFFFFu, 0, 0x09, {1, 0x80000000u}},
      {7, 8, 0x12345678u, 12, 0x06, {0x00120034u, 0x00FF0056u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "hash " << c.hash << " count " << int{c.count});
    FillStack stack;
    stack.hash = c.hash;
    stack.count = c.count;
    stack.nonSolid = c.flagBytes & 1;
    stack.translucent = (c.flagBytes >> 1) & 1;
    stack.needsBackground = (c.flagBytes >> 2) & 1;
    stack.overflowed = (c.flagBytes >> 3) & 1;
    // The bytes after the ones an interval takes are set, to show they stay out.
    stack.composedForms = 0xFF;
    stack.complete = 1;
    const CoverageInterval expected = makeInterval(c.x0, c.x1, &stack);
    CoverageInterval written;
    std::memset(&written, 0xA5, sizeof written);
    coverage_interval::store(written, coverage_interval::ends(c.x0, c.x1), stack, intervalFlagsOf(stack), c.colour);
    EXPECT_EQ(written.x0, c.x0);
    EXPECT_EQ(written.x1, c.x1);
    EXPECT_EQ(written.stack, &stack);
    EXPECT_EQ(written.hash, expected.hash);
    EXPECT_EQ(written.count, expected.count);
    EXPECT_EQ(written.flags, expected.flags);
    EXPECT_EQ(written.colour.low, c.colour.low);
    EXPECT_EQ(written.colour.high, c.colour.high);
  }
}

// A fill whose state came from elsewhere is not in the active list: going
// out at a crossing of either one-fill rule, it leaves the list and the
// fills in it as they were, whether it would have been first or last.
TEST(CoverageResolution, AFillNeverLinkedGoesOutWithoutTouchingTheList) {
  const struct {
    const char* name;
    CrossingHandler cross;
    int8_t state;  // the stray fill's, which the crossing takes to 0
  } cases[] = {
      {"even-odd", &Rasterizer::crossOneFillEdge, 1},
      {"winding", &Rasterizer::crossWindingEdge, -1},
  };
  for (const auto& c : cases) {
    for (size_t length : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << length << " in the list");
      CoverageFixture f(32, 4, 4);
      Rasterizer& r = f.rasterizer;
      SolidFill top(r, Pixel64{10, 20, 30, 128}, 3), bottom(r, Pixel64{30, 20, 10, 128}, 2);
      SolidFill stray(r, Pixel64{20, 20, 20, 128}, 1);
      std::vector<FillNode*> list = {&top.node};
      if (length == 2) list.push_back(&bottom.node);
      r.beginCoverageSubRow(0);
      r.activeFillsHead = linkActive(list);
      r.activeFillsTail = list.back();
      r.paintX = 0;
      stray.node.inState = c.state;
      ActiveEdge edge;
      edge.x = 8;
      edge.fill0 = &stray.node;
      edge.direction = 1;
      c.cross(r, &edge);
      EXPECT_EQ(stray.node.inState, 0);
      EXPECT_EQ(r.activeFillsHead, list.front());
      EXPECT_EQ(r.activeFillsTail, list.back());
      EXPECT_EQ(list.front()->activeNext, length == 2 ? list.back() : nullptr);
      EXPECT_EQ(list.back()->activePrev, length == 2 ? list.front() : nullptr);
      EXPECT_EQ(stray.node.activeNext, nullptr);
      EXPECT_EQ(stray.node.activePrev, nullptr);
      r.activeFillsHead = r.activeFillsTail = nullptr;
      for (FillNode* fill : list) fill->activeNext = fill->activePrev = nullptr;
      r.resetCoverageRow();
    }
  }
}

// Failing allocations during a render leave intervals or stacks out of
// their sub-rows; the pixels outside the shape stay as they were and
// nothing runs outside the buffer.
TEST(CoverageResolution, AllocationFailuresDuringARenderStayInsideTheShape) {
  constexpr int32_t kTeeth = 24;
  auto render = [](size_t failure, std::vector<uint32_t>& pixels) {
    CoverageFixture f(32, 6, 4);
    SolidFill glass(f.rasterizer, Pixel64{60, 50, 40, 128});
    EdgeList edges;
    for (int32_t tooth = 0; tooth < kTeeth; ++tooth) {
      const int32_t x = 8 + 5 * tooth;
      edges.line(x, 4 + tooth % 3, x, 17, EdgeRule::kEvenOdd, &glass.node);
      edges.line(x + 2, 4, x + 2, 19 - tooth % 4, EdgeRule::kEvenOdd, &glass.node);
    }
    glass.node.next = nullptr;
    ASSERT_NE(f.rasterizer.addShape(edges.head(), &glass.node, nullptr, nullptr), 0);
    setAllocationFailureCountdown(failure);
    f.rasterizer.flush();
    setAllocationFailureCountdown(0);
    pixels.clear();
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 32; ++x) pixels.push_back(f.pixel(x, y));
  };
  std::vector<uint32_t> whole, failed;
  render(0, whole);
  int32_t changed = 0;
  for (size_t failure = 1; failure <= 8; ++failure) {
    SCOPED_TRACE(failure);
    render(failure, failed);
    changed += failed != whole;
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 32; ++x)
        if (x < 2 || y < 1 || y > 4) {
          EXPECT_EQ(failed[y * 32 + x], CoverageFixture::kBackground) << x << "," << y;
        }
  }
  // Some of the failures hit the recording, or this shows nothing.
  EXPECT_GT(changed, 0);
}

// ---- Properties on random polygons -----------------------------------------

// A closed polygon whose every side spans a power of two of sub-rows, so the
// rasterizer's 16.16 slopes hold its sides exactly and the point-sampling
// reference below needs no tolerance.
std::vector<IntPoint> dyadicPolygon(std::mt19937& random, int32_t width, int32_t height) {
  std::uniform_int_distribution<int32_t> sides(2, 4), power(0, 5);
  std::vector<int32_t> steps;
  for (int32_t i = sides(random); i > 0; --i) {
    const int32_t step = 1 << power(random);
    steps.push_back(step);
    steps.push_back(-step);
  }
  std::shuffle(steps.begin(), steps.end(), random);
  std::vector<int32_t> ys{0};
  for (size_t i = 0; i + 1 < steps.size(); ++i) ys.push_back(ys.back() + steps[i]);
  const auto [low, high] = std::minmax_element(ys.begin(), ys.end());
  const int32_t lowest = -8 - *low;
  std::uniform_int_distribution<int32_t> xs(-8, width + 8), offset(lowest, std::max(lowest, height + 8 - *high));
  const int32_t dy = offset(random);
  std::vector<IntPoint> points;
  for (int32_t y : ys) points.push_back(IntPoint{xs(random), y + dy});
  return points;
}

// Covered sample counts per pixel: sample (c, r) is covered when the fill
// rule holds right of every crossing at x <= c, a side's crossing on
// sub-row r lying at its exact x at the sub-row's top, rounded half up.
std::vector<int32_t> sampleCounts(const std::vector<IntPoint>& points, EdgeRule rule, int32_t factor, int32_t width,
                                  int32_t height) {
  std::vector<int32_t> counts(static_cast<size_t>(width * height));
  for (int32_t r = 0; r < height * factor; ++r) {
    std::vector<std::pair<int32_t, int32_t>> crossings;
    for (size_t i = 0; i < points.size(); ++i) {
      IntPoint a = points[i], b = points[(i + 1) % points.size()];
      const int32_t direction = b.y > a.y ? 1 : -1;
      if (b.y < a.y) std::swap(a, b);
      if (r < a.y || r >= b.y) continue;
      const double x = a.x + static_cast<double>(r - a.y) * (b.x - a.x) / (b.y - a.y);
      crossings.emplace_back(static_cast<int32_t>(std::floor(x + 0.5)), direction);
    }
    std::stable_sort(crossings.begin(), crossings.end(),
                     [](const auto& p, const auto& q) { return p.first < q.first; });
    size_t next = 0;
    int32_t winding = 0, parity = 0;
    for (int32_t c = 0; c < width * factor; ++c) {
      for (; next < crossings.size() && crossings[next].first <= c; ++next) {
        winding += crossings[next].second;
        parity ^= 1;
      }
      if (rule == EdgeRule::kEvenOdd ? parity != 0 : winding != 0) ++counts[(r / factor) * width + c / factor];
    }
  }
  return counts;
}

// An opaque colour over an opaque background with k of the pixel's
// samples: the sum of k samples scaled down by the sample count, laid over
// the background.
uint32_t expectedPixel(const Pixel64& colour, uint32_t background, int32_t k, int32_t factor) {
  const int32_t samples = factor * factor;
  if (k == 0) return background;
  if (k == samples) return packed(colour);
  const Pixel64 below = unpackPixel32(background);
  auto lane = [&](uint16_t c, uint16_t b, int32_t alpha) {
    return static_cast<uint16_t>(c * k / samples + ((b * (256 - alpha)) >> 8));
  };
  const int32_t alpha = 255 * k / samples;
  return packed(Pixel64{lane(colour.blue, below.blue, alpha), lane(colour.green, below.green, alpha),
                        lane(colour.red, below.red, alpha), lane(colour.alpha, below.alpha, alpha)});
}

TEST(CoverageResolution, RandomPolygonsMatchPointSampling) {
  constexpr int32_t kWidth = 40, kHeight = 24;
  std::mt19937 random(1807);
  for (SimdPath path : kBothPaths) {
    SimdPathScope scope(path);
    for (int32_t factor : {2, 4}) {
      for (int trial = 0; trial < 60; ++trial) {
        const EdgeRule rule = trial % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding;
        const std::vector<IntPoint> points = dyadicPolygon(random, kWidth * factor, kHeight * factor);
        SCOPED_TRACE(testing::Message() << pathName(path) << " factor " << factor << " trial " << trial);
        CoverageFixture f(kWidth, kHeight, factor);
        SolidFill fill(f.rasterizer, kOrange);
        EdgeList edges;
        edges.polygon(points, rule, &fill.node);
        fill.node.next = nullptr;
        if (f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr) == 0) continue;
        f.rasterizer.flush();
        const std::vector<int32_t> counts = sampleCounts(points, rule, factor, kWidth, kHeight);
        int32_t mismatches = 0;
        for (int32_t y = 0; y < kHeight; ++y)
          for (int32_t x = 0; x < kWidth; ++x) {
            const uint32_t expected = expectedPixel(kOrange, CoverageFixture::kBackground, counts[y * kWidth + x], factor);
            if (f.pixel(x, y) != expected && ++mismatches <= 3)
              ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << f.pixel(x, y) << " expected "
                            << expected;
          }
        ASSERT_EQ(mismatches, 0);
      }
    }
  }
}

double shoelaceArea(const std::vector<IntPoint>& points) {
  double twice = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const IntPoint a = points[i], b = points[(i + 1) % points.size()];
    twice += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
  }
  return std::fabs(twice) / 2;
}

// Opaque white over transparent black: the alpha of the target adds up to
// the polygon's area. Each side can misplace the samples within about one
// sub-pixel of it (rounding at the crossings, x taken at the sub-row's
// top), and every partly covered pixel loses less than one level to the
// floor of its sum.
TEST(CoverageResolution, CoverageOfRandomPolygonsEqualsTheirArea) {
  constexpr int32_t kSize = 96;
  std::mt19937 random(3107);
  for (int32_t factor : {2, 4}) {
    double totalArea = 0, totalCoverage = 0;
    for (int trial = 0; trial < 40; ++trial) {
      const std::vector<IntPoint> points = starPolygon(random, kSize * factor);
      SCOPED_TRACE(testing::Message() << "factor " << factor << " trial " << trial);
      CoverageFixture f(kSize, kSize, factor, 0);
      SolidFill white(f.rasterizer, opaque(255, 255, 255));
      EdgeList edges;
      edges.polygon(points, trial % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding, &white.node);
      white.node.next = nullptr;
      if (f.rasterizer.addShape(edges.head(), &white.node, nullptr, nullptr) == 0) continue;
      f.rasterizer.flush();
      double coverage = 0;
      int32_t partial = 0;
      for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
          const uint32_t alpha = f.pixel(x, y) >> 24;
          coverage += alpha / 255.0;
          partial += alpha != 0 && alpha != 255;
        }
      double band = 0;  // sub-pixels within reach of a side
      for (size_t i = 0; i < points.size(); ++i) {
        const IntPoint a = points[i], b = points[(i + 1) % points.size()];
        band += 2.0 * std::abs(b.y - a.y) + std::abs(b.x - a.x) + 2;
      }
      const double area = shoelaceArea(points) / (factor * factor);
      EXPECT_NEAR(coverage, area, band / (factor * factor) + partial / 255.0) << [&] {
        std::string text;
        for (const IntPoint& p : points) text += std::to_string(p.x) + "," + std::to_string(p.y) + " ";
        return text;
      }();
      totalArea += area;
      totalCoverage += coverage;
    }
    // Over many polygons the rounding errors cancel out.
    EXPECT_NEAR(totalCoverage / totalArea, 1.0, 0.002) << "factor " << factor;
  }
}

// ---- The SSE2 forms against the scalar forms --------------------------------

TEST(CoverageRunSimd, ColourSumsAgreeOnRandomRuns) {
  CoverageFixture f(64, 4, 4);
  std::mt19937 random(2026);
  for (int32_t x = 0; x < 64; ++x)
    for (int32_t y = 0; y < 4; ++y) {
      const Pixel64 p = randomColour(random, (random() & 1) != 0);
      const uint32_t word = packed(p);
      std::memcpy(f.buffer->bits + y * f.buffer->rowBytes + 4 * x, &word, 4);
    }
  f.rasterizer.setRow(1);
  std::vector<std::unique_ptr<SolidFill>> fills;
  for (int i = 0; i < 12; ++i) fills.push_back(std::make_unique<SolidFill>(f.rasterizer, randomColour(random, i % 3 == 0)));
  std::uniform_int_distribution<int32_t> pick(0, 11), subRows(1, 4), depth(1, 6), chance(0, 3);
  for (int trial = 0; trial < 2000; ++trial) {
    CoverageRun run;
    bool glyph = chance(random) == 0;
    for (int32_t s = subRows(random); s > 0; --s) {
      std::vector<FillNode*> stack;
      for (int32_t d = depth(random); d > 0; --d) stack.push_back(&fills[pick(random)]->node);
      std::sort(stack.begin(), stack.end());
      stack.erase(std::unique(stack.begin(), stack.end()), stack.end());
      std::shuffle(stack.begin(), stack.end(), random);
      coverage_run::appendVisibleFills(run, linkActive(stack), 8);
    }
    if (glyph) run.needsBackground = 1;
    const int32_t px = trial % 64;
    const CoverageSum scalar = coverage_run::colourSumScalar(f.rasterizer, run, px);
    const CoverageSum vector = coverage_run::colourSumVector(f.rasterizer, run, px);
    ASSERT_EQ(scalar.low, vector.low) << trial;
    ASSERT_EQ(scalar.high, vector.high) << trial;
  }
}

// Runs whose sub-rows repeat lists, from a few lists of solid fills: the
// colour sum of both forms equals the sum of each sub-row's list composed on
// its own, bottom first.
TEST(CoverageRunSimd, ColourSumsOfRepeatedListsEqualEachListComposed) {
  CoverageFixture f(8, 4, 4);
  f.rasterizer.setRow(0);
  std::mt19937 random(718);
  std::vector<std::unique_ptr<SolidFill>> fills;
  for (int i = 0; i < 6; ++i) fills.push_back(std::make_unique<SolidFill>(f.rasterizer, randomColour(random, i == 0)));
  const std::vector<std::vector<FillNode*>> lists = {{&fills[1]->node, &fills[0]->node},
                                                     {&fills[2]->node, &fills[1]->node, &fills[0]->node},
                                                     {&fills[2]->node, &fills[0]->node},
                                                     {&fills[3]->node, &fills[4]->node, &fills[5]->node}};
  auto composed = [](const std::vector<FillNode*>& list) {
    Pixel64 colour = list.back()->colour;
    for (size_t i = list.size() - 1; i-- > 0;) {
      const Pixel64& upper = list[i]->colour;
      auto lane = [&](uint16_t u, uint16_t l) { return static_cast<uint16_t>(u + ((l * (256 - upper.alpha)) >> 8)); };
      colour = Pixel64{lane(upper.blue, colour.blue), lane(upper.green, colour.green), lane(upper.red, colour.red),
                       lane(upper.alpha, colour.alpha)};
    }
    return colour;
  };
  std::uniform_int_distribution<int32_t> pick(0, static_cast<int32_t>(lists.size()) - 1), subRows(2, 4);
  for (int trial = 0; trial < 500; ++trial) {
    CoverageRun run;
    uint32_t low = 0, high = 0;
    for (int32_t s = subRows(random); s > 0; --s) {
      const std::vector<FillNode*>& list = lists[pick(random)];
      coverage_run::appendVisibleFills(run, linkActive(list), 8);
      const Pixel64 c = composed(list);
      low += c.blue | static_cast<uint32_t>(c.green) << 16;
      high += c.red | static_cast<uint32_t>(c.alpha) << 16;
    }
    for (auto form : {coverage_run::colourSumScalar, coverage_run::colourSumVector}) {
      const CoverageSum sum = form(f.rasterizer, run, trial % 8);
      ASSERT_EQ(sum.low, low) << trial;
      ASSERT_EQ(sum.high, high) << trial;
    }
  }
}

// The single-pixel store of the vector path equals the scalar store on the
// target formats, and over the white-transparent background of a first
// render, where the 32-bit reader is not the one bound.
TEST(CoverageRunSimd, SinglePixelStoresAgreeOnBothForms) {
  for (PixelFormat format : {PixelFormat::kArgb32, PixelFormat::kRgb32, PixelFormat::kRgb565}) {
    for (bool firstRender : {false, true}) {
      SimdPathScope scope(SimdPath::kVector);
      std::mt19937 random(static_cast<uint32_t>(format) * 2 + firstRender);
      RasterFixture scalarTarget(16, 1, 4, format), vectorTarget(16, 1, 4, format);
      for (RasterFixture* f : {&scalarTarget, &vectorTarget}) {
        f->clearTo(0xFF405060);
        f->rasterizer.setRow(0);
        if (firstRender) f->rasterizer.rowReader = readWhiteTransparentRow;
      }
      for (int32_t x = 0; x < 16; ++x) {
        const Pixel64 pixel = randomColour(random, x % 5 == 0);
        scalarTarget.rasterizer.storePixel(x, pixel);
        vectorTarget.rasterizer.storePixelVector(x, pixel);
      }
      const size_t bytes = static_cast<size_t>(scalarTarget.buffer->rowBytes);
      EXPECT_EQ(std::memcmp(scalarTarget.buffer->bits, vectorTarget.buffer->bits, bytes), 0)
          << "format " << static_cast<int>(format) << (firstRender ? " first render" : "");
    }
  }
}

// Scenes of overlapping translucent and opaque polygons resolve to the same
// pixels on both paths, on every 32-bit and 16-bit target.
TEST(CoverageRunSimd, ScenesResolveAlikeOnBothPaths) {
  constexpr int32_t kWidth = 61, kHeight = 23;
  for (PixelFormat format : {PixelFormat::kArgb32, PixelFormat::kRgb32, PixelFormat::kRgb565}) {
    for (int32_t factor : {2, 4}) {
      std::vector<uint8_t> results[2];
      for (int p = 0; p < 2; ++p) {
        SimdPathScope scope(kBothPaths[p]);
        std::mt19937 random(static_cast<uint32_t>(factor * 100 + static_cast<int32_t>(format)));
        RasterFixture f(kWidth, kHeight, factor, format);
        f.clearTo(0xFF405060);
        f.rasterizer.targetValid = 1;
        std::vector<std::unique_ptr<SolidFill>> fills;
        std::vector<std::unique_ptr<EdgeList>> shapes;
        for (int shape = 0; shape < 12; ++shape) {
          fills.push_back(std::make_unique<SolidFill>(f.rasterizer, randomColour(random, shape % 4 == 0)));
          shapes.push_back(std::make_unique<EdgeList>());
          shapes.back()->polygon(starPolygon(random, kWidth * factor), EdgeRule::kWinding, &fills.back()->node);
          fills.back()->node.next = nullptr;
          (void)f.rasterizer.addShape(shapes.back()->head(), &fills.back()->node, nullptr, nullptr);
        }
        f.rasterizer.flush();
        results[p].assign(f.buffer->bits, f.buffer->bits + static_cast<size_t>(f.buffer->rowBytes) * kHeight);
      }
      EXPECT_EQ(results[0], results[1]) << "format " << static_cast<int>(format) << " factor " << factor;
    }
  }
}

}  // namespace
