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
#include "render/ColourRampCache.h"
#include "render/PixelBuffer.h"
#include "render/RendererRecords.h"
#include "tests/support/TestPlayer.h"

namespace {

IntRect rect(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) { return IntRect{xmin, xmax, ymin, ymax}; }

std::vector<IntRect> dirtyOf(const RenderTarget& target) {
  return std::vector<IntRect>(target.dirty.rects, target.dirty.rects + target.dirty.count);
}

struct BufferDeleter {
  void operator()(PixelBuffer* buffer) const { delete buffer; }
};

struct Stage {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  Stage() { EXPECT_TRUE(stage->attachPlayer(*player)); }
  ~Stage() {
    stage.reset();
    delete player;
  }
  RenderSurface& surface() const { return *stage->surface(); }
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
  EXPECT_EQ(s.stage->backgroundColour(), -1);
  EXPECT_TRUE(s.stage->highlightOn());
  EXPECT_TRUE(s.stage->focusRect().isEmpty());
}

TEST(StageSurface, ASwappedRasterizerDrawsUntilTheSurfacesOwnIsGivenBack) {
  Stage s;
  RendererRecords records;
  Rasterizer printer(records, nullptr);
  printer.aaFactor = 2;
  s.stage->swapRasterizer(&printer);
  EXPECT_EQ(s.stage->rasterizer(), &printer);
  EXPECT_EQ(s.stage->edgeTarget().aaFactor, 2);
  s.stage->swapRasterizer(nullptr);
  EXPECT_EQ(s.stage->rasterizer(), &s.surface().rasterizer);
}

TEST(StageSurface, AnAttachedBufferSetsTheBoundsAndMakesAllOfItDirty) {
  Stage s;
  std::unique_ptr<PixelBuffer, BufferDeleter> buffer{
      PixelBuffer::create(&s.player->host().renderer(), 40, 30, PixelFormat::kArgb32, nullptr, 0)};
  ASSERT_NE(buffer, nullptr);
  s.forgetDirty();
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
  struct Step {
    const char* what;
    enum Kind { kTag, kSet, kReset } kind;
    uint32_t colour;
    int32_t priority;
    int64_t expectedColour;
    int32_t expectedPriority;
    bool redraws;
  };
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
    EXPECT_EQ(s.surface().dirty.count, step.redraws ? 1 : 0);
  }
}

struct PlacedShape : Stage {
  DefinitionRecord shape;
  DisplayNode* node = nullptr;
  PlacedShape() {
    shape.id = 1;
    shape.kind = DefinitionKind::kShape;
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
  p.node->drawnBounds = rect(100, 200, 50, 60);
  p.forgetDirty();
  p.surface().redrawNeeded = 0;
  EXPECT_NE(p.stage->removeObjectAtDepth(p.stage->rootNode(), 1), nullptr);
  EXPECT_EQ(dirtyOf(p.surface()), std::vector<IntRect>{rect(98, 202, 48, 62)});
  EXPECT_EQ(p.surface().redrawNeeded, 1);
}

}  // namespace
