// The stage's drawing surface: what attachPlayer makes, attaching a buffer,
// the background and its priority, the change marking of nodes on the
// surface, and redraw of dirty regions into the buffer.
#include "movie/display/StageView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/host/HostContext.h"
#include "movie/render/RenderState.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "render/ColourRampCache.h"
#include "render/PixelBuffer.h"
#include "render/RendererRecords.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/MovieBuilder.h"
#include "tests/support/TestPlayer.h"

namespace {

// Drives a StageView through its surface and checks the dirty rectangles, marks and pixels that
// result. Stage makes a player and a stage attached to it; PlacedShape adds a node at depth 1, and
// Drawing adds a marker-filled buffer. An invalidation lands in the surface's dirty list, and
// redrawDirty turns that into pixels in the buffer and entries in the presented list. Set-up can
// itself leave areas dirty, so tests clear them before the call they measure.
IntRect rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) { return IntRect{xmin, xmax, ymin, ymax}; }

// Copies only the first count entries, as the rest of the array is not in use. Comparing the
// vectors checks number and order as well as the rectangles.
std::vector<IntRect> dirtyOf(const RenderTarget& target) {
  return std::vector<IntRect>(target.dirty.rects, target.dirty.rects + target.dirty.count);
}

// Lets a unique_ptr free a buffer that the test owns; the surface marks an attached buffer as not
// its own.
struct BufferDeleter {
  void operator()(PixelBuffer* buffer) const { delete buffer; }
};

struct Stage {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  // A failed attach is recorded but does not end the test: gtest's fatal assertions return from
  // the function and cannot be used in a constructor.
  Stage() { EXPECT_TRUE(stage->attachPlayer(*player)); }
  ~Stage() {
    // The stage must go while its player still exists. Left to the member's own destructor it
    // would go after this body, when the player is already deleted.
    stage.reset();
    delete player;
  }
  RenderSurface& surface() const { return *stage->surface(); }
  // The list and its bounding rectangle are separate fields, so both are emptied to keep them in
  // step.
  void forgetDirty() const {
    surface().dirty.clear();
    surface().dirtyBounds.setEmpty();
  }
};

TEST(StageSurface, AttachingThePlayerMakesTheSurfaceTheRootDrawsInto) {
  Stage s;
  RenderSurface* surface = s.stage->surface();
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->stage, s.stage.get());
  EXPECT_EQ(surface->player, s.player);
  // The surface holds its own rasterizer by value, and the stage hands out a pointer to that one
  // until another is swapped in.
  EXPECT_EQ(s.stage->rasterizer(), &surface->rasterizer);
  EXPECT_EQ(surface->rasterizer.rampCache, s.stage->rampCache());
  EXPECT_NE(s.stage->rampCache(), nullptr);
  EXPECT_EQ(surface->buffer, nullptr);
  EXPECT_EQ(surface->format, 9);
  EXPECT_EQ(surface->bounds, rect(0, 2000, 0, 2000));
  EXPECT_EQ(s.stage->rootNode()->surface, surface);
  const EdgeTarget target = s.stage->edgeTarget();
  EXPECT_EQ(target.edgePool, &s.stage->edgePool());
  EXPECT_EQ(target.aaFactor, 1);
  EXPECT_EQ(target.version, s.player->runningVersion());
  // -1 means that no colour is set. It cannot be mistaken for opaque white, because the getter's
  // range is wider than 32 bits and 0xFFFFFFFF stays positive.
  EXPECT_EQ(s.stage->backgroundColour(), -1);
  EXPECT_TRUE(s.stage->highlightOn());
  EXPECT_TRUE(s.stage->focusRect().isEmpty());
}

TEST(StageSurface, AttachingFailsCleanlyWhenMemoryRunsOut) {
  Player* player = Player::create(8);
  StageView* stage = nullptr;
  size_t allocations = 0;
  // An attempt returns false if either the stage or its attachment fails, and has then freed what
  // it made. The player is created outside, so its allocations are not part of the attempt.
  EXPECT_TRUE(failsCleanlyAtEveryAllocation(
      [&](size_t) {
        stage = new StageView();
        if (stage == nullptr) return false;
        if (stage->attachPlayer(*player)) return true;
        delete stage;
        // Nulled because the clean-up function deletes the same pointer; deleting null does
        // nothing, while a stale pointer would be freed twice.
        stage = nullptr;
        return false;
      },
      [&] {
        delete stage;
        stage = nullptr;
      },
      &allocations));
  // Guards against an empty pass: with no allocations counted, there would have been no failure to
  // survive.
  EXPECT_GT(allocations, 2u);
  delete player;
}

TEST(StageSurface, ASwappedRasterizerDrawsUntilTheSurfacesOwnIsGivenBack) {
  Stage s;
  RendererRecords records;
  Rasterizer printer(records, nullptr);
  printer.aaFactor = 2;
  s.stage->swapRasterizer(&printer);
  EXPECT_EQ(s.stage->rasterizer(), &printer);
  // The edge target takes its factor from the rasterizer in use: 2 here, against 1 from the
  // surface's own.
  EXPECT_EQ(s.stage->edgeTarget().aaFactor, 2);
  // Null means the surface's own rasterizer. It is given back before printer, a local declared
  // after the stage, goes out of scope.
  s.stage->swapRasterizer(nullptr);
  EXPECT_EQ(s.stage->rasterizer(), &s.surface().rasterizer);
}

TEST(StageSurface, AnAttachedBufferSetsTheBoundsAndMakesAllOfItDirty) {
  Stage s;
  std::unique_ptr<PixelBuffer, BufferDeleter> buffer{
      PixelBuffer::create(&s.player->host().renderer(), 40, 30, PixelFormat::kArgb32, nullptr, 0)};
  ASSERT_NE(buffer, nullptr);
  // What was dirty in the old bounds goes: it may lie outside the buffer.
  s.forgetDirty();
  // Inside the 2000 x 2000 bounds used without a buffer but outside 40 x 30, so if it survived the
  // attach the single-rectangle check below would fail.
  s.stage->invalidateRect(rect(1500, 1600, 1500, 1600));
  s.stage->attachPixelBuffer(buffer.get());
  EXPECT_EQ(s.surface().buffer, buffer.get());
  EXPECT_EQ(s.surface().bufferNotOwned, 1);
  EXPECT_EQ(s.surface().format, buffer->format);
  EXPECT_EQ(s.surface().bounds, rect(0, 40, 0, 30));
  EXPECT_EQ(dirtyOf(s.surface()), std::vector<IntRect>{rect(0, 40, 0, 30)});
  // Detached, the surface is back to its size without a buffer; the buffer
  // stays the caller's.
  s.stage->attachPixelBuffer(nullptr);
  EXPECT_EQ(s.surface().buffer, nullptr);
  EXPECT_EQ(s.surface().format, 9);
  EXPECT_EQ(s.surface().bounds, rect(0, 2000, 0, 2000));
}

TEST(StageSurface, RefreshingTheTargetMakesEverythingDirtyAndTheRootChanged) {
  Stage s;
  s.forgetDirty();
  DisplayNode* root = s.stage->rootNode();
  // Each mark that refreshTarget has to raise is lowered first; otherwise one left over from
  // attaching would satisfy the checks.
  root->flags &= ~DisplayNodeFlag::kChanged;
  s.surface().redrawNeeded = 0;
  s.stage->displayList().clearUpdatePending();
  s.stage->refreshTarget();
  EXPECT_EQ(dirtyOf(s.surface()), std::vector<IntRect>{rect(0, 2000, 0, 2000)});
  EXPECT_TRUE(root->hasFlag(DisplayNodeFlag::kChanged));
  EXPECT_EQ(s.surface().redrawNeeded, 1);
  EXPECT_TRUE(s.stage->displayList().updatePending());
}

TEST(StageBackground, TheFirstTagWinsUntilTheHostResetsTheBackground) {
  // One call on the stage and the state expected after it. kTag passes only the colour, since a
  // tag's priority is fixed at 1, and kReset passes neither value.
  struct Step {
    const char* what;
    enum Kind { kTag, kSet, kReset } kind;
    uint32_t colour;
    int32_t priority;
    // 64 bits wide so that -1, no colour, differs from all 32-bit colours.
    int64_t expectedColour;
    int32_t expectedPriority;
    bool redraws;
  };
  // The order matters, as each step starts from the background the one before left. A tag at
  // priority 1 does not replace another at 1, and a reset clears priority 1 but not 2.
  const Step steps[] = {
      {"the first tag sets the colour", Step::kTag, 0xFF332211, 1, 0xFF332211, 1, true},
      {"a later tag is ignored", Step::kTag, 0xFF0000FF, 1, 0xFF332211, 1, false},
      {"the host's reset clears a tag's colour", Step::kReset, 0, 0, -1, 0, true},
      {"after a reset the next tag sets it", Step::kTag, 0xFF00FF00, 1, 0xFF00FF00, 1, true},
      {"a higher priority replaces a tag's colour", Step::kSet, 0xFF000000, 2, 0xFF000000, 2, true},
      {"a reset leaves a colour above tag priority", Step::kReset, 0, 0, 0xFF000000, 2, false},
      {"the same colour at a higher priority draws nothing again", Step::kSet, 0xFF000000, 3, 0xFF000000, 3,
       false},
  };
  Stage s;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    s.forgetDirty();
    switch (step.kind) {
      case Step::kTag:
        s.stage->setBackgroundColour(step.colour);
        break;
      case Step::kSet:
        s.stage->setBackground(step.colour, step.priority);
        break;
      case Step::kReset:
        s.stage->resetBackground();
        break;
    }
    EXPECT_EQ(s.stage->backgroundColour(), step.expectedColour);
    EXPECT_EQ(s.stage->backgroundPriority(), step.expectedPriority);
    // A visible change dirties the whole surface as one rectangle, so the count is 1 or 0.
    EXPECT_EQ(s.surface().dirty.count, step.redraws ? 1 : 0);
  }
}

TEST(StageBackground, AMoviesLaterBackgroundTagsAreIgnored) {
  MovieBuilder builder;
  builder.backgroundColour(0x00112233);
  builder.showFrame();
  builder.backgroundColour(0x00445566);
  builder.showFrame();
  const ByteVector bytes = builder.build();
  StageView stage;
  MovieInstance* movie = MovieInstance::createMovie(&stage, nullptr, 0);
  ASSERT_NE(movie, nullptr);
  HostStream stream{movie, 0, false, 0};
  onHostStreamData(stream, bytes.data(), static_cast<int32_t>(bytes.size()));
  // The tag's 0x00112233 comes back with its alpha filled in as 0xFF.
  EXPECT_EQ(stage.backgroundColour(), 0xFF112233);
  EXPECT_EQ(movie->runToFrame(1), 0);
  EXPECT_EQ(stage.backgroundColour(), 0xFF112233);
  // Reset by the host, the colour goes back to white until a tag sets it.
  stage.resetBackground();
  EXPECT_EQ(stage.backgroundColour(), -1);
  // Deleted by hand while the stage, a local, is still alive.
  delete movie;
}

struct PlacedShape : Stage {
  DefinitionRecord shape;
  DisplayNode* node = nullptr;
  PlacedShape() {
    shape.id = 1;
    shape.kind = DefinitionKind::kShape;
    // The matrix is flagged as present but left at the record's default.
    PlacementRecord record;
    record.definition = &shape;
    record.depth = 1;
    record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    node = s().placeObject(s().rootNode(), record);
  }
  StageView& s() const { return *stage; }
};

TEST(StageSurface, NodesMarkTheirSurfaceAndRemovalDirtiesTheirDrawnArea) {
  PlacedShape p;
  ASSERT_NE(p.node, nullptr);
  EXPECT_EQ(p.node->surface, p.stage->surface());
  p.surface().redrawNeeded = 0;
  p.node->invalidate();
  EXPECT_EQ(p.surface().redrawNeeded, 1);
  // A node that was drawn leaves its old area dirty, two pixels wider.
  p.node->flags |= DisplayNodeFlag::kDrawn;
  // No render runs here, so the drawn flag and area are set by hand. Removal then widens them: 100
  // to 98, 200 to 202, 50 to 48, 60 to 62.
  p.node->drawnBounds = rect(100, 200, 50, 60);
  p.forgetDirty();
  p.surface().redrawNeeded = 0;
  EXPECT_NE(p.stage->removeObjectAtDepth(p.stage->rootNode(), 1), nullptr);
  EXPECT_EQ(dirtyOf(p.surface()), std::vector<IntRect>{rect(98, 202, 48, 62)});
  EXPECT_EQ(p.surface().redrawNeeded, 1);
}

// ---------------------------------------------------------------------------
// Redraw into the buffer

constexpr uint32_t kMarker = 0x12345678;

// A stage drawing into a 64 x 48 buffer whose pixels all start as the
// marker, at the given anti-aliasing factor.
struct Drawing : Stage {
  static constexpr int32_t kWidth = 64;
  static constexpr int32_t kHeight = 48;
  std::unique_ptr<PixelBuffer, BufferDeleter> buffer{
      PixelBuffer::create(&player->host().renderer(), kWidth, kHeight, PixelFormat::kArgb32, nullptr, 0)};
  explicit Drawing(int32_t factor = 1) {
    surface().rasterizer.aaFactor = factor;
    buffer->fillRect(buffer->bounds(), kMarker);
    stage->attachPixelBuffer(buffer.get());
    // Attaching made the whole buffer dirty; dropping that means a redraw touches only what the
    // test invalidates.
    forgetDirty();
  }
  uint32_t pixel(int32_t x, int32_t y) const {
    uint32_t v;
    // Copying the four bytes avoids reading a uint32_t through a byte pointer that may not be
    // aligned for it.
    std::memcpy(&v, buffer->bits + static_cast<ptrdiff_t>(y) * buffer->rowBytes + 4 * x, 4);
    return v;
  }
  // The pixels that no longer hold the marker.
  IntRect written(int32_t* count) const {
    // Starts empty and grows by one-pixel rectangles, xmax and ymax being exclusive. The result is
    // only a bounding box, so holes inside it show up in the count alone.
    IntRect area;
    *count = 0;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        if (pixel(x, y) != kMarker) {
          ++*count;
          area = IntRect::unite(area, IntRect{x, x + 1, y, y + 1});
        }
    return area;
  }
};

TEST(StageRedraw, ADirtyRegionIsDrawnOverTheBackgroundAndNothingOutsideIt) {
  struct Case {
    const char* what;
    int32_t factor;
    IntRect dirty;    // grid
    IntRect drawn;    // window pixels: two pixels wider on every side
  };
  // With factor 4, 41..79 on the grid is 10.25..19.75 in pixels, rounded outwards to 10..20 and
  // widened to 8..22. In the corner case, 60..90 widens to 58..92 and is cut at 64, and -10..2
  // becomes -12..4 and is cut at 0.
  const Case cases[] = {
      {"factor 1", 1, rect(10, 20, 5, 9), rect(8, 22, 3, 11)},
      {"factor 4: whole pixels", 4, rect(41, 79, 21, 35), rect(8, 22, 3, 11)},
      {"clipped at the buffer's corner", 1, rect(60, 90, -10, 2), rect(58, 64, 0, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d(c.factor);
    d.stage->setBackground(0xFF112233, 2);
    // Setting the background dirtied everything, which would hide the limits of the region under
    // test.
    d.forgetDirty();
    d.stage->invalidateRect(c.dirty);
    d.stage->redrawDirty();
    int32_t count = 0;
    EXPECT_EQ(d.written(&count), c.drawn);
    // Equal to the full area only if no pixel inside the box was missed.
    EXPECT_EQ(count, rectWidth(c.drawn) * rectHeight(c.drawn));
    // Red and blue trade places: the background keeps red in its low byte, the buffer keeps blue
    // there, so 0xFF112233 is stored as 0xFF332211.
    EXPECT_EQ(d.pixel(c.drawn.xmin, c.drawn.ymin), 0xFF332211u);
    EXPECT_EQ(d.pixel(c.drawn.xmax - 1, c.drawn.ymax - 1), 0xFF332211u);
    EXPECT_EQ(d.surface().dirty.count, 0);
    EXPECT_TRUE(d.surface().dirtyBounds.isEmpty());
    EXPECT_EQ(d.stage->presented().count, 1);
    EXPECT_EQ(d.stage->presented().rects[0], c.drawn);
  }
}

TEST(StageRedraw, ABackgroundOfZeroPaintsNothing) {
  Drawing d;
  // Zero is a colour that has been set, unlike -1, which counts as white.
  d.stage->setBackground(0, 2);
  d.stage->invalidateAll();
  d.stage->redrawDirty();
  int32_t count = 0;
  EXPECT_TRUE(d.written(&count).isEmpty());
  EXPECT_EQ(count, 0);
  // The region was still drawn and presented.
  EXPECT_EQ(d.stage->presented().count, 1);
  EXPECT_EQ(d.stage->presented().rects[0], rect(0, 64, 0, 48));
}

TEST(StageRedraw, TheFocusHighlightDrawsYellowBarsInsideTheFocusRectangle) {
  struct Case {
    const char* what;
    int32_t factor;
    IntRect focus;  // window pixels
  };
  const Case cases[] = {
      {"factor 1", 1, rect(10, 30, 5, 25)},
      {"factor 4", 4, rect(10, 30, 5, 25)},
      {"narrower than two bars: all yellow, no gap where they would cross", 1, rect(10, 14, 5, 25)},
      {"lower than two bars", 4, rect(10, 30, 5, 9)},
      {"reaching to the least coordinates: only the far bars show", 1, rect(INT32_MIN, 30, INT32_MIN, 25)},
      {"every side at an end of the range: no bar on the stage", 1, rect(INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX)},
      {"a line at the least row", 1, rect(10, 30, INT32_MIN, INT32_MIN)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d(c.factor);
    DefinitionRecord shape;
    shape.id = 1;
    shape.kind = DefinitionKind::kShape;
    PlacementRecord record;
    record.definition = &shape;
    record.depth = 1;
    record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    // The shape has no data, so it can hold the focus without adding pixels of its own.
    DisplayNode* node = d.stage->placeObject(d.stage->rootNode(), record);
    ASSERT_NE(node, nullptr);
    d.stage->displayList().setFocusNode(node);
    IntRect focus = c.focus;
    // The case is in window pixels but the stage takes grid units. The cases at the ends of the
    // range use factor 1, so scaling cannot overflow them.
    focus.scaleBy(c.factor);
    d.stage->setFocusRect(focus);
    d.stage->setBackground(0xFFFFFFFF, 2);
    d.forgetDirty();
    // With the whole buffer redrawn no marker is left, and each pixel must be either yellow or
    // white.
    d.stage->invalidateAll();
    d.stage->redrawDirty();
    constexpr uint32_t kYellow = 0xFFFFFF00;
    constexpr uint32_t kWhite = 0xFFFFFFFF;
    for (int32_t y = 0; y < Drawing::kHeight; ++y) {
      for (int32_t x = 0; x < Drawing::kWidth; ++x) {
        // Widened to 64 bits so that adding or subtracting 3 cannot overflow at the ends of the
        // range.
        const int64_t xmin = c.focus.xmin, xmax = c.focus.xmax, ymin = c.focus.ymin, ymax = c.focus.ymax;
        const bool inside = x >= xmin && x < xmax && y >= ymin && y < ymax;
        // Bars are three pixels thick and lie inside the rectangle. For x in 10..30 they cover
        // columns 10 to 12 and 27 to 29; for 10..14 the two conditions overlap and cover all four
        // columns.
        const bool bar = inside && (x < xmin + 3 || x >= xmax - 3 || y < ymin + 3 || y >= ymax - 3);
        // Fatal, so a wrong bar reports its first pixel rather than up to 3072 of them.
        ASSERT_EQ(d.pixel(x, y), bar ? kYellow : kWhite) << x << "," << y;
      }
    }
    d.stage->displayList().setFocusNode(nullptr);
  }
}

TEST(StageRedraw, CollectedRegionsAreTheDirtyRectanglesInPixelsJoinedToThePresentedOnes) {
  Drawing d(2);
  // Presented rectangles are already in pixels: this one comes out as it went in, neither divided
  // by the factor nor widened.
  d.stage->addPresented(rect(0, 4, 0, 4));
  d.stage->invalidateRect(rect(40, 48, 40, 48));   // pixels 18..26 once inflated
  d.stage->invalidateRect(rect(100, 104, 4, 8));   // pixels 48..54 x 0..6
  IntRect out[kMaxDirtyRects];
  const int32_t count = d.stage->collectDirtyRegions(out);
  // Presented rectangles come first, then the dirty ones in the order they were added; none of
  // these overlap, so none merge.
  EXPECT_EQ(std::vector<IntRect>(out, out + count),
            (std::vector<IntRect>{rect(0, 4, 0, 4), rect(18, 26, 18, 26), rect(48, 54, 0, 6)}));
  // The dirty rectangles stay for the redraw that follows.
  EXPECT_EQ(d.surface().dirty.count, 2);
}

TEST(StageRedraw, ThePresentedListMergesItsCheapestPairBeforeAFifth) {
  Stage s;
  // Nothing merges while there is room, not even the first and third,
  // whose union costs only 24 more pixels.
  const IntRect rects[] = {rect(0, 4, 0, 4), rect(100, 104, 0, 4), rect(0, 4, 10, 14), rect(200, 204, 200, 204)};
  for (const IntRect& r : rects) s.stage->addPresented(r);
  ASSERT_EQ(s.stage->presented().count, 4);
  // Four is the limit, so a pair has to merge first. The cost is the union's area less both areas:
  // first and third give 4 x 14 - 32 = 24, first and second 104 x 4 - 32 = 384. The union takes
  // the first slot, the later entries close the gap and the new one goes last.
  s.stage->addPresented(rect(6, 10, 60, 64));
  EXPECT_EQ(std::vector<IntRect>(s.stage->presented().rects, s.stage->presented().rects + s.stage->presented().count),
            (std::vector<IntRect>{rect(0, 4, 0, 14), rect(100, 104, 0, 4), rect(200, 204, 200, 204),
                                  rect(6, 10, 60, 64)}));
}

}  // namespace
