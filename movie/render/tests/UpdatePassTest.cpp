// The update pass: which nodes it rebuilds, the areas it invalidates (old
// and new, never the new area of an invisible node), the bounds under
// nested matrices and the change bits it consumes.
#include <gtest/gtest.h>

#include "movie/render/tests/TraversalScene.h"

namespace {

using traversal_test::Scene;

constexpr uint32_t kChangeBits =
    DisplayNodeFlag::kChanged | DisplayNodeFlag::kDescendantChanged | DisplayNodeFlag::kCompositeChanged;

bool invalidatedContains(const Scene& scene, const IntRect& rect) {
  for (const IntRect& r : scene.invalidated())
    if (IntRect::containsRect(r, rect)) return true;
  return false;
}

bool invalidatedTouches(const Scene& scene, const IntRect& rect) {
  for (const IntRect& r : scene.invalidated())
    if (IntRect::overlaps(r, rect)) return true;
  return false;
}

TEST(UpdatePass, AChangedNodeInvalidatesWhereItWasDrawnAndWhereItNowIs) {
  Scene scene;
  DisplayNode& node = scene.shape(scene.root(), 1, {0, 10, 0, 10});
  scene.updatePass();
  EXPECT_EQ(node.drawnBounds, (IntRect{0, 10, 0, 10}));
  scene.render();
  ASSERT_TRUE(node.hasFlag(DisplayNodeFlag::kDrawn));
  scene.forgetInvalidations();

  Scene::setTranslation(node, 30, 20);
  node.invalidate();
  scene.updatePass();
  EXPECT_TRUE(invalidatedContains(scene, {0, 10, 0, 10}));
  EXPECT_TRUE(invalidatedContains(scene, {30, 40, 20, 30}));
  EXPECT_EQ(node.drawnBounds, (IntRect{30, 40, 20, 30}));
  // The old area is accounted for: Drawn waits for the next render.
  EXPECT_FALSE(node.hasFlag(DisplayNodeFlag::kDrawn));
  EXPECT_EQ(node.flags & kChangeBits, 0u);
  EXPECT_EQ(scene.root().flags & kChangeBits, 0u);
  // The old render objects were let go so the next render builds anew.
  EXPECT_EQ(node.edges, nullptr);
  EXPECT_EQ(node.fills, nullptr);
}

TEST(UpdatePass, AnInvisibleNodeInvalidatesItsOldAreaButNotItsNewOne) {
  Scene scene;
  DisplayNode& node = scene.shape(scene.root(), 1, {0, 10, 0, 10});
  scene.updatePass();
  scene.render();
  scene.forgetInvalidations();

  node.flags &= ~DisplayNodeFlag::kVisible;
  Scene::setTranslation(node, 40, 40);
  node.invalidate();
  scene.updatePass();
  EXPECT_TRUE(invalidatedContains(scene, {0, 10, 0, 10}));
  EXPECT_FALSE(invalidatedTouches(scene, {40, 50, 40, 50}));
  // Its bounds follow it all the same, ready for when it shows again.
  EXPECT_EQ(node.drawnBounds, (IntRect{40, 50, 40, 50}));

  // Shown again: nothing was drawn, so only the new area is dirty.
  scene.forgetInvalidations();
  node.flags |= DisplayNodeFlag::kVisible;
  node.invalidate();
  scene.updatePass();
  EXPECT_TRUE(invalidatedContains(scene, {40, 50, 40, 50}));
  EXPECT_FALSE(invalidatedTouches(scene, {0, 10, 0, 10}));
}

TEST(UpdatePass, UnchangedSubtreesAreSkipped) {
  Scene scene;
  DisplayNode& clip = scene.sprite(scene.root(), 1);
  DisplayNode& inside = scene.shape(clip, 1, {0, 10, 0, 10});
  DisplayNode& other = scene.shape(scene.root(), 2, {20, 30, 0, 10});
  scene.updatePass();
  scene.render();
  scene.forgetInvalidations();

  // A Changed bit below a node without DescendantChanged is not reached:
  // the marking always sets the ancestors' bits, so a subtree without
  // them holds nothing to do.
  inside.flags |= DisplayNodeFlag::kChanged;
  other.invalidate();
  scene.updatePass();
  EXPECT_TRUE(inside.hasFlag(DisplayNodeFlag::kChanged));
  EXPECT_TRUE(inside.hasFlag(DisplayNodeFlag::kDrawn));
  EXPECT_NE(inside.edges, nullptr);
  EXPECT_FALSE(invalidatedTouches(scene, {0, 10, 0, 10}));
  EXPECT_EQ(other.edges, nullptr);
}

TEST(UpdatePass, AChangedGroupRebuildsItsWholeSubtreeUnderNestedMatrices) {
  Scene scene;
  DisplayNode& outer = scene.sprite(scene.root(), 1);
  DisplayNode& inner = scene.sprite(outer, 1);
  DisplayNode& leaf = scene.shape(inner, 1, {0, 4, 0, 2});
  outer.matrix = Matrix2D::makeFixed(2 << 16, 0, 0, 2 << 16, 10, 0);  // scale 2, then right by 10
  inner.matrix = Matrix2D::makeFixed(1 << 16, 0, 0, 3 << 16, 0, 5);   // y scale 3, then down by 5
  scene.updatePass();
  // leaf -> inner -> outer: x in [0, 4] * 2 + 10, y in ([0, 2] * 3 + 5) * 2.
  EXPECT_EQ(leaf.drawnBounds, (IntRect{10, 18, 10, 22}));
  scene.render();
  scene.forgetInvalidations();

  // Moving the outer group alone moves the leaf, which was not marked.
  outer.matrix.tx = 30;
  outer.invalidate();
  ASSERT_FALSE(leaf.hasFlag(DisplayNodeFlag::kChanged));
  scene.updatePass();
  EXPECT_EQ(leaf.drawnBounds, (IntRect{30, 38, 10, 22}));
  EXPECT_TRUE(invalidatedContains(scene, {10, 18, 10, 22}));
  EXPECT_TRUE(invalidatedContains(scene, {30, 38, 10, 22}));
  EXPECT_EQ(leaf.edges, nullptr);
}

TEST(UpdatePass, AChangedDescendantLeavesItsAncestorsBuilt) {
  Scene scene;
  DisplayNode& group = scene.shape(scene.root(), 1, {0, 10, 0, 10});
  DisplayNode& child = scene.shape(group, 1, {20, 30, 0, 10});
  scene.updatePass();
  scene.render();
  scene.forgetInvalidations();

  child.invalidate();
  ASSERT_TRUE(group.hasFlag(DisplayNodeFlag::kDescendantChanged));
  scene.updatePass();
  EXPECT_NE(group.edges, nullptr);
  EXPECT_TRUE(group.hasFlag(DisplayNodeFlag::kDrawn));
  EXPECT_FALSE(invalidatedTouches(scene, {0, 10, 0, 10}));
  EXPECT_TRUE(invalidatedContains(scene, {20, 30, 0, 10}));
  EXPECT_EQ(group.flags & kChangeBits, 0u);
}

TEST(UpdatePass, ACompositeChangeReachesTheChildrenWithoutRebuildingThem) {
  Scene scene;
  DisplayNode& group = scene.sprite(scene.root(), 1);
  DisplayNode& child = scene.shape(group, 1, {0, 10, 0, 10});
  scene.updatePass();
  scene.render();
  scene.forgetInvalidations();

  // Blend or cache settings change the composite, not the content. The
  // child holds no Changed or DescendantChanged bit, so only the force
  // that the group hands down makes the pass visit it and clear its bit.
  group.markAncestorsChanged();
  group.flags |= DisplayNodeFlag::kCompositeChanged | DisplayNodeFlag::kDescendantChanged;
  child.flags |= DisplayNodeFlag::kCompositeChanged;
  scene.updatePass();
  EXPECT_EQ(child.flags & kChangeBits, 0u);
  EXPECT_EQ(group.flags & kChangeBits, 0u);
  EXPECT_NE(child.edges, nullptr);
  EXPECT_TRUE(scene.invalidated().empty());
}

TEST(UpdatePass, ForceRebuildsEveryNodeAndRebuiltNodesDrawOnTheirParentsSurface) {
  Scene scene;
  DisplayNode& group = scene.sprite(scene.root(), 1);
  DisplayNode& child = scene.shape(group, 1, {0, 10, 0, 10});
  scene.updatePass();
  EXPECT_EQ(child.surface, scene.root().surface);
  scene.render();

  child.surface = nullptr;
  scene.forgetInvalidations();
  scene.updatePass(1);
  EXPECT_EQ(child.surface, scene.root().surface);
  EXPECT_EQ(child.edges, nullptr);
  EXPECT_TRUE(invalidatedContains(scene, {0, 10, 0, 10}));
}

}  // namespace
