// Render objects of display nodes: the node's solid and glyph fills (their
// colours, order and failure), and the edge bounds of a subtree.
#include "movie/display/DisplayNode.h"

#include <gtest/gtest.h>

#include <memory>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/RenderObjectBuilders.h"
#include "render/EdgeBuilder.h"
#include "runtime/memory/Memory.h"
#include "runtime/memory/SmallBlockAllocator.h"
#include "tests/support/TestPlayer.h"

namespace {

struct Fixture {
  Player* player = Player::create(8);
  std::unique_ptr<DisplayList> list{new DisplayList(player->collector(), player, nullptr)};
  DefinitionRecord shape;
  DefinitionRecord sprite;
  SizeClass pool{sizeof(RasterEdge)};

  Fixture() {
    shape.id = 1;
    shape.kind = DefinitionKind::kShape;
    sprite.id = 2;
    sprite.kind = DefinitionKind::kSprite;
    EXPECT_TRUE(list->initialise());
  }
  ~Fixture() {
    list.reset();
    delete player;
  }
  DisplayNode* place(DisplayNode* parent, DefinitionRecord& definition, int32_t depth) {
    PlacementRecord record;
    record.definition = &definition;
    record.depth = depth;
    record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    return list->placeObject(parent, record);
  }
};

uint32_t rgba(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  return red | green << 8 | blue << 16 | alpha << 24;
}

TEST(AddSolidFillNode, OpaqueAboveAlpha254ElsePremultipliedByAlphaPlusOne) {
  struct Case {
    uint32_t alpha;
    Pixel64 expected;  //!< blue, green, red, alpha
    uint8_t blendMode;
  };
  // Red 200, green 100, blue 50 at each alpha.
  const Case cases[] = {
      {255, {50, 100, 200, 255}, 0},
      {254, {(50 * 255) >> 8, (100 * 255) >> 8, (200 * 255) >> 8, 254}, 1},
      {128, {(50 * 129) >> 8, (100 * 129) >> 8, (200 * 129) >> 8, 128}, 1},
      {0, {0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    Fixture f;
    DisplayNode* node = f.place(f.list->root(), f.shape, 1);
    int32_t index = 0;
    FillNode* fill = node->addSolidFillNode(rgba(200, 100, 50, c.alpha), nullptr, index);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->kind, static_cast<uint8_t>(FillKind::kSolid));
    EXPECT_EQ(fill->colour, c.expected);
    EXPECT_EQ(fill->blendMode, c.blendMode);
  }
}

TEST(AddSolidFillNode, FillsAreNumberedInBuildOrderAndLinkedNewestFirst) {
  Fixture f;
  DisplayNode* node = f.place(f.list->root(), f.shape, 1);
  int32_t index = 0;
  FillNode* first = node->addSolidFillNode(rgba(1, 2, 3, 255), nullptr, index);
  FillNode* glyph = node->addGlyphFillNode(index, FillKind::kGlyphCoverageSecond);
  FillNode* third = node->addSolidFillNode(rgba(4, 5, 6, 255), nullptr, index);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(glyph, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(node->fills, third);
  EXPECT_EQ(third->next, glyph);
  EXPECT_EQ(glyph->next, first);
  EXPECT_EQ(first->depthKey & 0xFFFF, 0u);
  EXPECT_EQ(glyph->depthKey & 0xFFFF, 1u);
  EXPECT_EQ(third->depthKey & 0xFFFF, 2u);
  // The glyph fill is a translucent coverage placeholder in green.
  EXPECT_EQ(glyph->kind, static_cast<uint8_t>(FillKind::kGlyphCoverageSecond));
  EXPECT_EQ(glyph->colour, (Pixel64{0, 255, 0, 255}));
  EXPECT_EQ(glyph->blendMode, 1);
  EXPECT_NE(glyph->kindData, nullptr);
  // Without a stage the fills have no rasterizer and are not prepared.
  EXPECT_EQ(first->rasterizer, nullptr);
  EXPECT_EQ(first->prepared, 0);
  node->releaseRenderCache();
}

TEST(AddSolidFillNode, AFailedAllocationLinksNothing) {
  // The fill record, then its colour pattern.
  for (size_t failing : {size_t{1}, size_t{2}}) {
    SCOPED_TRACE(failing);
    Fixture f;
    DisplayNode* node = f.place(f.list->root(), f.shape, 1);
    int32_t index = 4;
    setAllocationFailureCountdown(failing);
    FillNode* fill = node->addSolidFillNode(rgba(1, 2, 3, 255), nullptr, index);
    setAllocationFailureCountdown(0);
    EXPECT_EQ(fill, nullptr);
    EXPECT_EQ(node->fills, nullptr);
    EXPECT_EQ(index, 4);
  }
}

TEST(EdgeBounds, UnitesTheHullsOfTheNodeAndItsDescendants) {
  Fixture f;
  DisplayNode* outer = f.place(f.list->root(), f.sprite, 1);
  DisplayNode* leaf = f.place(outer, f.shape, 1);
  DisplayNode* sibling = f.place(f.list->root(), f.shape, 2);
  EXPECT_TRUE(outer->edgeBounds().isEmpty());
  FillNode fill;
  Matrix2D identity;
  addRectangleEdges(IntRect::fromCorners(10, 10, 20, 30), identity, &fill, f.pool, &outer->edges, nullptr);
  // A curve's control point lies outside its ends: the hull takes it in.
  EdgeBuilder builder;
  builder.init(EdgeTarget{&f.pool, 8, 1}, &leaf->edges);
  builder.fill0 = &fill;
  QuadCurve curve;
  curve.start = {40, 0};
  curve.control = {90, 8};
  curve.end = {40, 16};
  curve.isLine = 0;
  builder.addCurve(curve);
  addRectangleEdges(IntRect::fromCorners(500, 500, 600, 600), identity, &fill, f.pool, &sibling->edges, nullptr);
  const IntRect bounds = outer->edgeBounds();
  EXPECT_EQ(bounds.xmin, 10);
  EXPECT_EQ(bounds.ymin, 0);
  EXPECT_GE(bounds.xmax, 60);  // the hull reaches towards the control point
  EXPECT_LE(bounds.xmax, 90);
  EXPECT_EQ(bounds.ymax, 30);
  outer->releaseRenderCacheTree();
  sibling->releaseRenderCache();
}

}  // namespace
