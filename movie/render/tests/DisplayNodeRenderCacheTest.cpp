// The node's render cache: released edges go back to the pool that owns
// their pages and fills are freed, for one node, a subtree and a disposed
// node; cached edges are handed to a rasterizer again.
#include "movie/display/DisplayNode.h"

#include <gtest/gtest.h>

#include <memory>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/RenderObjectBuilders.h"
#include "movie/render/tests/NodeListFixture.h"
#include "render/EdgeBuilder.h"
#include "render/Rasterizer.h"
#include "render/RendererRecords.h"
#include "render/tests/RasterizerTestSupport.h"
#include "runtime/memory/SmallBlockAllocator.h"
#include "tests/support/LeakCheck.h"
#include "tests/support/TestPlayer.h"

namespace {

struct Fixture : node_list_test::NodeListFixture {
  // Gives the node a solid fill and the four sides of a rectangle per count
  // (its two upright sides become edges).
  void build(DisplayNode& node, int32_t rectangles) {
    FillNode* fill = newFillNode(nullptr);
    ASSERT_NE(fill, nullptr);
    fill_node::setKind(*fill, FillKind::kSolid);
    fill->next = node.fills;
    node.fills = fill;
    Matrix2D identity;
    for (int32_t i = 0; i < rectangles; ++i) {
      addRectangleEdges(IntRect::fromCorners(i, i, i + 10, i + 20), identity, fill, pool, &node.edges, nullptr);
    }
  }
  // Blocks of the pool handed out and not returned.
  bool poolIsEmpty() const { return pool.pagesHeld() == pool.emptyPagesHeld(); }
};

int32_t countEdges(const RasterEdge* edges) {
  int32_t n = 0;
  for (; edges != nullptr; edges = edges->next) ++n;
  return n;
}

TEST(DisplayNodeRenderCache, ReleaseReturnsEveryEdgeAndFreesTheFills) {
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  ASSERT_NE(node, nullptr);
  LeakCheckScope scope;
  // More edges than one page holds, so that full pages go back too.
  const int32_t rectangles = f.pool.blocksPerPage() * 2;
  f.build(*node, rectangles);
  EXPECT_EQ(countEdges(node->edges), 2 * rectangles);
  EXPECT_GT(f.pool.pagesHeld(), 2);
  node->releaseRenderCache();
  EXPECT_EQ(node->edges, nullptr);
  EXPECT_EQ(node->fills, nullptr);
  EXPECT_TRUE(f.poolIsEmpty());
  EXPECT_TRUE(scope.leftNothing());
  node->releaseRenderCache();  // nothing left to release
}

TEST(DisplayNodeRenderCache, EdgesFromTwoPoolsEachGoBackToTheirOwn) {
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  SizeClass other(sizeof(RasterEdge));
  FillNode fill;
  Matrix2D identity;
  addRectangleEdges(IntRect::fromCorners(0, 0, 4, 4), identity, &fill, f.pool, &node->edges, nullptr);
  addRectangleEdges(IntRect::fromCorners(0, 0, 4, 4), identity, &fill, other, &node->edges, nullptr);
  addRectangleEdges(IntRect::fromCorners(0, 0, 4, 4), identity, &fill, f.pool, &node->edges, nullptr);
  node->releaseRenderCache();
  EXPECT_TRUE(f.poolIsEmpty());
  EXPECT_EQ(other.pagesHeld(), other.emptyPagesHeld());
}

TEST(DisplayNodeRenderCache, TheTreeReleaseReachesEveryDescendantAndDisposalReleasesToo) {
  Fixture f;
  DisplayNode* outer = f.place(f.list->root(), f.sprite, 1);
  ASSERT_NE(outer, nullptr);
  DisplayNode* inner = f.place(outer, f.sprite, 1);
  ASSERT_NE(inner, nullptr);
  DisplayNode* leafA = f.place(inner, f.shape, 1);
  DisplayNode* leafB = f.place(inner, f.shape, 2);
  DisplayNode* sibling = f.place(f.list->root(), f.shape, 2);
  for (DisplayNode* node : {outer, inner, leafA, leafB, sibling}) f.build(*node, 3);
  outer->releaseRenderCacheTree();
  for (DisplayNode* node : {outer, inner, leafA, leafB}) {
    EXPECT_EQ(node->edges, nullptr);
    EXPECT_EQ(node->fills, nullptr);
  }
  // The tree's release stops at the node it was asked for.
  EXPECT_EQ(countEdges(sibling->edges), 6);
  EXPECT_NE(sibling->fills, nullptr);
  // Removal disposes of the node, which gives its objects back.
  (void)f.list->removeObjectAtDepth(f.list->root(), 2);
  EXPECT_TRUE(f.poolIsEmpty());
}

TEST(DisplayNodeRenderCache, SubtreeEdgesAreDrawnAgainWithoutRebuilding) {
  Fixture f;
  DisplayNode* outer = f.place(f.list->root(), f.sprite, 1);
  DisplayNode* leaf = f.place(outer, f.shape, 1);
  DisplayNode* deeper = f.place(leaf, f.shape, 1);
  raster_test::RasterFixture target(32, 32);
  raster_test::SolidFill fill(target.rasterizer, raster_test::opaque(0, 200, 0));
  Matrix2D identity;
  addRectangleEdges(IntRect::fromCorners(0, 0, 4, 4), identity, &fill.node, f.pool, &outer->edges, nullptr);
  addRectangleEdges(IntRect::fromCorners(10, 0, 15, 4), identity, &fill.node, f.pool, &leaf->edges, nullptr);
  addRectangleEdges(IntRect::fromCorners(20, 10, 26, 12), identity, &fill.node, f.pool, &deeper->edges, nullptr);
  // The fill joins the rasterizer as a shape of its own; the cached edges follow.
  (void)target.rasterizer.addShape(nullptr, &fill.node, nullptr, nullptr);
  outer->addSubtreeEdges(target.rasterizer);
  target.rasterizer.flush();
  int32_t painted = 0;
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32; ++x) painted += target.pixel(x, y) != raster_test::RasterFixture::kBackground ? 1 : 0;
  EXPECT_EQ(painted, 4 * 4 + 5 * 4 + 6 * 2);
  // The nodes keep their lists: the rasterizer links through its buckets.
  EXPECT_EQ(countEdges(outer->edges), 2);
  EXPECT_EQ(countEdges(deeper->edges), 2);
  outer->releaseRenderCacheTree();
  EXPECT_TRUE(f.poolIsEmpty());
}

}  // namespace
