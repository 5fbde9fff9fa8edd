// The stage's hit test by content rectangles: the topmost visible node
// drawn under a window point.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "movie/render/tests/BoundsTestFixture.h"

using namespace bounds_test;

namespace {

Matrix2D at(int32_t x, int32_t y) { return Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, x, y); }

// Two overlapping squares of 100 pixels (the upper one moved by 50) and
// a sprite moved by 1000 pixels that holds a third, on a view of twenty
// twips a pixel at the given quality.
struct HitScene {
  std::unique_ptr<DefinitionRecord> square =
      makeDefinition(DefinitionKind::kShape, {0, 2000, 0, 2000}, {0, 2000, 0, 2000});
  std::unique_ptr<DefinitionRecord> group = makeDefinition(DefinitionKind::kSprite, IntRect{}, IntRect{});
  MovieStage scene{8};
  DisplayNode* lower = scene.place(nullptr, *square, 1, at(0, 0));
  DisplayNode* upper = scene.place(nullptr, *square, 2, at(1000, 1000));
  DisplayNode* holder = scene.place(nullptr, *group, 3, at(20000, 0));
  DisplayNode* held = scene.place(holder, *square, 1, at(0, 0));

  explicit HitScene(int32_t quality = 0) {
    (void)scene.stage->setViewTransform({0, 2000, 0, 2000}, {0, 100, 0, 100}, quality, ScaleWord::kNoScale);
  }
  DisplayNode* hit(int32_t x, int32_t y) { return scene.stage->hitTest({x, y}); }
  std::string nameOf(const DisplayNode* node) const {
    if (node == nullptr) return "none";
    if (node == lower) return "lower";
    if (node == upper) return "upper";
    if (node == holder) return "holder";
    if (node == held) return "held";
    return "other";
  }
};

TEST(StageHitTest, TheTopmostDrawnNodeUnderThePointIsFound) {
  HitScene s;
  ASSERT_NE(s.held, nullptr);
  struct Row {
    IntPoint point;
    const char* found;
  };
  const Row rows[] = {
      {{25, 25}, "lower"}, {{75, 75}, "upper"},    {{100, 100}, "upper"}, {{120, 140}, "upper"},
      {{151, 10}, "none"}, {{1050, 50}, "held"},   {{950, 50}, "none"},   {{-1, -1}, "none"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.point.x) + "," + std::to_string(row.point.y));
    EXPECT_EQ(s.nameOf(s.hit(row.point.x, row.point.y)), row.found);
  }
}

// Invisible nodes are not drawn, and neither is what they hold; clipping
// layers and masks shape others and are never found themselves.
TEST(StageHitTest, HiddenNodesClipLayersAndMasksAreNotFound) {
  HitScene s;
  s.upper->setFlagBits(DisplayNodeFlag::kVisible, false);
  EXPECT_EQ(s.nameOf(s.hit(75, 75)), "lower");
  EXPECT_EQ(s.nameOf(s.hit(120, 120)), "none");
  s.holder->setFlagBits(DisplayNodeFlag::kVisible, false);
  EXPECT_EQ(s.nameOf(s.hit(1050, 50)), "none");

  HitScene layers;
  layers.upper->setClipDepth(5);
  EXPECT_EQ(layers.nameOf(layers.hit(75, 75)), "lower");
  layers.holder->setFlagBits(DisplayNodeFlag::kIsMask, true);
  EXPECT_EQ(layers.nameOf(layers.hit(1050, 50)), "none");
}

// Window pixels go to the anti-aliasing grid first, so a node found under
// a pixel is the one drawn there at any quality.
TEST(StageHitTest, WindowPointsAreScaledToTheGrid) {
  for (int32_t quality : {0, 1, 2}) {
    SCOPED_TRACE(quality);
    HitScene s(quality);
    ASSERT_EQ(s.scene.stage->viewFactor(), 1 << quality);
    ASSERT_EQ(Matrix2D::transformPoint(s.scene.stage->getViewMatrix(), {2000, 1000}), (IntPoint{100, 50}));
    EXPECT_EQ(s.nameOf(s.hit(10, 90)), "lower");
    EXPECT_EQ(s.nameOf(s.hit(90, 90)), "upper");
    EXPECT_EQ(s.nameOf(s.hit(160, 90)), "none");
    EXPECT_EQ(s.nameOf(s.hit(1099, 100)), "held");
    EXPECT_EQ(s.nameOf(s.hit(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min())), "none");
  }
}

}  // namespace
