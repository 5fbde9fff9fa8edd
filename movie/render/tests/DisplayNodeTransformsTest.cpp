// Transforms of nested nodes to pixels: the global matrix of a node is its
// own followed by its ancestors' and the view, with the anti-aliasing
// factor divided out; nodes without a stage draw with no rasterizer.
#include "movie/display/DisplayNode.h"

#include <gtest/gtest.h>

#include "movie/render/tests/NodeListFixture.h"

#include <memory>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/display/StageView.h"
#include "movie/render/RenderState.h"
#include "movie/render/RenderTarget.h"
#include "render/Rasterizer.h"
#include "render/RendererRecords.h"
#include "tests/support/TestPlayer.h"

namespace {

using Fixture = node_list_test::NodeListFixture;

// Where a matrix sends a point, in doubles.
struct Point {
  double x, y;
};
Point apply(const Matrix2D& m, Point p) {
  return {m.getA() * p.x + m.getC() * p.y + m.tx, m.getB() * p.x + m.getD() * p.y + m.ty};
}

TEST(DisplayNodeTransforms, NestedMatricesActInnermostFirstInTwipsPerPixel) {
  // Version 7 keeps 16.16 matrices, version 8 floats: both give one result.
  for (int32_t version : {7, 8}) {
    SCOPED_TRACE(version);
    Fixture f(version);
    // The sprite scales by 2 and moves; the shape inside turns a quarter
    // and moves; the grandchild moves only.
    const Matrix2D outerMatrix = Matrix2D::makeFixed(0x20000, 0, 0, 0x20000, 1000, 2000);
    const Matrix2D innerMatrix = Matrix2D::makeFixed(0, 0x10000, -0x10000, 0, 100, 40);
    const Matrix2D leafMatrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 7, 3);
    DisplayNode* outer = f.place(f.list->root(), f.sprite, 1, outerMatrix);
    ASSERT_NE(outer, nullptr);
    DisplayNode* inner = f.place(outer, f.sprite, 1, innerMatrix);
    ASSERT_NE(inner, nullptr);
    DisplayNode* leaf = f.place(inner, f.shape, 1, leafMatrix);
    ASSERT_NE(leaf, nullptr);
    // Without a stage there is no rasterizer: the factor is 1 and each
    // element is multiplied by 20.
    EXPECT_EQ(leaf->stageView(), nullptr);
    EXPECT_EQ(leaf->rasterizer(), nullptr);
    const Matrix2D pixels = leaf->pixelConcatenatedMatrix();
    for (const Point p : {Point{0, 0}, Point{10, 0}, Point{0, 10}, Point{-3, 5}}) {
      // The leaf's point: leaf matrix, then inner, then outer.
      const Point expected = apply(outerMatrix, apply(innerMatrix, apply(leafMatrix, p)));
      const Point got = apply(pixels, p);
      EXPECT_NEAR(got.x, expected.x * 20, 1e-3);
      EXPECT_NEAR(got.y, expected.y * 20, 1e-3);
    }
    EXPECT_EQ(pixels.isFloat(), version >= 8);
    // The stage root stands for the stage: its child's global matrix is its own.
    const Matrix2D outerPixels = outer->pixelConcatenatedMatrix();
    EXPECT_NEAR(outerPixels.getA(), 40.0, 1e-6);
    EXPECT_EQ(outerPixels.tx, 20000);
    EXPECT_EQ(outerPixels.ty, 40000);
  }
}

TEST(DisplayNodeTransforms, TheGlobalStateCarriesEveryColourTransformInnermostFirst) {
  Fixture f(8);
  Matrix2D identity;
  DisplayNode* outer = f.place(f.list->root(), f.sprite, 1, identity);
  DisplayNode* leaf = f.place(outer, f.shape, 1, Matrix2D::makeFixed(0x20000, 0, 0, 0x20000, 10, 10));
  // The outer one halves red; the leaf adds 100 to red first.
  ColourTransform halve;
  halve.setIdentity();
  halve.red.multiplier = 128;
  halve.updateFlags();
  ColourTransform add;
  add.setIdentity();
  add.red.add = 100;
  add.updateFlags();
  outer->setColourTransform(halve);
  leaf->setColourTransform(add);
  RenderState state;
  // Whatever the state held goes: the parent state starts from identities.
  state.colourTransform = add;
  ASSERT_TRUE(leaf->parentRenderState(state, nullptr));
  EXPECT_EQ(ColourTransform::applyToColour(state.colourTransform, 0xFF0000C8u) & 0xFF, 100u);
  RenderState global;
  ASSERT_TRUE(leaf->accumulateGlobalTransform(global, nullptr));
  state = global;
  // The leaf's add first, then the outer halving: (200 + 100) / 2; the
  // other order would give 200 / 2 + 100.
  EXPECT_EQ(ColourTransform::applyToColour(state.colourTransform, 0xFF0000C8u) & 0xFF, 150u);
  EXPECT_NEAR(state.matrix.getA(), 2.0, 1e-6);
  EXPECT_EQ(state.matrix.tx, 10);
}

TEST(DisplayNodeTransforms, NoScrollingSurfaceMovesAPoint) {
  Fixture f(8);
  Matrix2D identity;
  DisplayNode* outer = f.place(f.list->root(), f.sprite, 1, identity);
  DisplayNode* leaf = f.place(outer, f.shape, 1, identity);
  EXPECT_EQ(leaf->ancestorScrollOffset(), (IntPoint{0, 0}));
  IntPoint point{35, -12};
  leaf->subtractScrollOffsets(point);
  EXPECT_EQ(point, (IntPoint{35, -12}));
}

TEST(DisplayNodeTransforms, NodesOnTheStageDrawWithItsCurrentRasterizer) {
  Player* player = Player::create(8);
  {
    StageView stage;
    ASSERT_TRUE(stage.attachPlayer(*player));
    DefinitionRecord shape;
    shape.id = 1;
    shape.kind = DefinitionKind::kShape;
    PlacementRecord record;
    record.definition = &shape;
    record.depth = 1;
    record.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
    record.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 400, 800);
    DisplayNode* node = stage.placeObject(stage.rootNode(), record);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->stageView(), &stage);
    EXPECT_EQ(node->rasterizer(), &stage.surface()->rasterizer);
    // A swapped-in rasterizer (a printer's) is the one the node draws
    // with, and its factor is divided out of the pixel matrix.
    RendererRecords records;
    Rasterizer printer(records, nullptr);
    printer.aaFactor = 4;
    stage.swapRasterizer(&printer);
    EXPECT_EQ(node->rasterizer(), &printer);
    const Matrix2D pixels = node->pixelConcatenatedMatrix();
    EXPECT_NEAR(pixels.getA(), 5.0, 1e-6);
    EXPECT_EQ(pixels.tx, 400 * 20 / 4);
    EXPECT_EQ(pixels.ty, 800 * 20 / 4);
    stage.swapRasterizer(nullptr);
    EXPECT_EQ(node->rasterizer(), &stage.surface()->rasterizer);
    // A node drawn into a surface other than the stage's draws with that
    // surface's own rasterizer.
    RenderSurface other(&stage, player, records, nullptr);
    node->surface = &other;
    EXPECT_EQ(node->rasterizer(), &other.rasterizer);
    node->surface = stage.surface();
  }
  delete player;
}

}  // namespace
