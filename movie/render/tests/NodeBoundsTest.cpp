// Display-node bounds: the stroke outset under rotation, scaling and a
// scaling grid, the two version paths, morph rectangles at the node's
// ratio, subtree bounds in the parent's and the window's space, pixel
// bounds, and the width and height setters built on them.
#include <memory>

#include <gtest/gtest.h>

#include "movie/render/NodeBoundsRects.h"
#include "movie/render/ShapeParser.h"
#include "movie/render/tests/BoundsTestFixture.h"

// The nodes here have no stage, so they draw with no rasterizer. Weak: the
// library's own definition takes its place wherever it is linked, and
// answers the same for a node without a stage.
__attribute__((weak)) Rasterizer* DisplayNode::rasterizer() const { return nullptr; }

namespace {

using bounds_test::BareList;
using bounds_test::makeDefinition;
using bounds_test::MovieStage;
using bounds_test::rotated;
using bounds_test::scaled;

constexpr IntRect kEdges{0, 2000, 0, 1000};

IntRect grown(IntRect rect, int32_t by) {
  rect.outset(by);
  return rect;
}

// Each side of actual within tolerance of expected.
void expectNear(const IntRect& actual, const IntRect& expected, int32_t tolerance) {
  EXPECT_NEAR(actual.xmin, expected.xmin, tolerance);
  EXPECT_NEAR(actual.xmax, expected.xmax, tolerance);
  EXPECT_NEAR(actual.ymin, expected.ymin, tolerance);
  EXPECT_NEAR(actual.ymax, expected.ymax, tolerance);
}

Matrix2D identity() {
  Matrix2D m;
  m.setIdentity(MatrixForm::kFixed);
  return m;
}

// ---------------------------------------------------------------------------
// Stroke outset

TEST(NodeBounds, ShapeBoundsGrowByTheStrokeHalfWidthAsTheMatrixCarriesIt) {
  struct Case {
    const char* what;
    Matrix2D matrix;
    uint8_t strokeFlags;
    int32_t halfWidth;  // how far the shape rectangle reaches past the edges
    int32_t outset;     // expected, on the transformed edge rectangle
  } cases[] = {
      {"unrotated: exactly the half-width", identity(), 0, 40, 40},
      {"unrotated, scaled 2, scaling strokes", scaled(2, 2), 1, 40, 80},
      {"rotated 30 degrees: 1.42 times", rotated(30), 1, 40, 56},
      {"rotated 45 degrees and scaled 2", rotated(45, 2), 0, 40, 112},
      {"scaling strokes under 3 x 1 take the diagonal length", scaled(3, 1), 1, 40, 90},
      {"non-scaling strokes under 3 x 1 take the larger axis", scaled(3, 1), 2, 40, 120},
      {"both kinds take the larger", scaled(3, 1), 3, 40, 120},
      {"non-scaling strokes mirrored on both axes still grow", scaled(-1, -1), 2, 40, 40},
      {"a shape rectangle inside the edges gives no stroke", scaled(2, 2), 1, -10, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<DefinitionRecord> shape = makeDefinition(DefinitionKind::kShape, grown(kEdges, c.halfWidth), kEdges);
    shape->shape.flags = c.strokeFlags;
    BareList f;
    DisplayNode* node = f.place(nullptr, *shape, 1, identity());
    ASSERT_NE(node, nullptr);
    const IntRect expected = grown(Matrix2D::transformBounds(c.matrix, kEdges), c.outset);
    expectNear(node->contentBoundsUnder(c.matrix), expected, 1);
  }
}

TEST(NodeBounds, UnderAScalingGridShapeStrokesKeepTheirWidth) {
  std::unique_ptr<DefinitionRecord> sprite = makeDefinition(DefinitionKind::kSprite, IntRect{}, IntRect{});
  std::unique_ptr<DefinitionRecord> shape = makeDefinition(DefinitionKind::kShape, grown(kEdges, 40), kEdges);
  shape->shape.flags = 1;  // scaling strokes
  BareList f;
  DisplayNode* clip = f.place(nullptr, *sprite, 1, identity());
  DisplayNode* child = f.place(clip, *shape, 1, identity());
  ASSERT_NE(child, nullptr);
  const Matrix2D uneven = scaled(3, 1);
  const IntRect edges = Matrix2D::transformBounds(uneven, kEdges);
  expectNear(child->contentBoundsUnder(uneven), grown(edges, 90), 1);
  clip->setExtrasRect(IntRect{100, 1900, 100, 900});
  // The stroke is drawn unscaled, so the larger axis bounds it.
  expectNear(child->contentBoundsUnder(uneven), grown(edges, 120), 1);
}

// ---------------------------------------------------------------------------
// Version paths and kinds

TEST(NodeBounds, MoviesBelowVersion8MeasureByTheShapeRectangleAlone) {
  const IntRect strokes = grown(kEdges, 40);
  const Matrix2D turn = rotated(30);
  for (int version : {6, 7, 8}) {
    SCOPED_TRACE(version);
    std::unique_ptr<DefinitionRecord> shape = makeDefinition(DefinitionKind::kShape, strokes, kEdges);
    MovieStage s(version);
    DisplayNode* node = s.place(nullptr, *shape, 1, identity());
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->movieVersion(), version);
    EXPECT_EQ(node->localBounds(StrokeMode::kOn), strokes);
    if (version < 8) {
      EXPECT_EQ(node->localBounds(StrokeMode::kOff), strokes);
      // The rotation does not grow a stroke that the shape rectangle holds.
      EXPECT_EQ(node->contentBoundsUnder(turn), Matrix2D::transformBounds(turn, strokes));
    } else {
      EXPECT_EQ(node->localBounds(StrokeMode::kOff), kEdges);
      expectNear(node->contentBoundsUnder(turn), grown(Matrix2D::transformBounds(turn, kEdges), 56), 1);
    }
  }
}

TEST(NodeBounds, OtherKindsTakeTheShapeRectangleUnlessTheMatrixTurnsOrScalesThem) {
  const IntRect strokes = grown(kEdges, 40);
  std::unique_ptr<DefinitionRecord> text = makeDefinition(DefinitionKind::kStaticText, strokes, kEdges);
  std::unique_ptr<DefinitionRecord> flush = makeDefinition(DefinitionKind::kStaticText, kEdges, kEdges);
  BareList f;
  DisplayNode* node = f.place(nullptr, *text, 1, identity());
  DisplayNode* same = f.place(nullptr, *flush, 2, identity());
  ASSERT_NE(node, nullptr);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(node->contentBoundsUnder(identity()), strokes);
  // Within the identity's tolerance the shape rectangle stands as it is.
  const Matrix2D almost = Matrix2D::makeFloat(1.0f + 8.0f / 65536.0f, 0, 0, 1.0f, 300, 0);
  EXPECT_EQ(node->contentBoundsUnder(almost), Matrix2D::transformBounds(almost, strokes));
  // Beyond it, strokes of both kinds are assumed: the larger outset wins.
  const Matrix2D uneven = scaled(3, 1);
  expectNear(node->contentBoundsUnder(uneven), grown(Matrix2D::transformBounds(uneven, kEdges), 120), 1);
  EXPECT_EQ(same->contentBoundsUnder(uneven), Matrix2D::transformBounds(uneven, kEdges));
}

TEST(NodeBounds, MorphShapeRectanglesFollowTheNodesRatio) {
  struct Case {
    uint16_t ratio;
    IntRect expected;
  } cases[] = {
      {0, {0, 1000, 0, 1000}},
      {32768, {500, 2000, 0, 1500}},
      {65535, {1000, 3000, 0, 2000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ratio);
    std::unique_ptr<DefinitionRecord> morph =
        makeDefinition(DefinitionKind::kMorphShape, IntRect{0, 1000, 0, 1000}, IntRect{0, 1000, 0, 1000});
    morph->morph.endBounds = IntRect{1000, 3000, 0, 2000};
    morph->morph.endEdgeBounds = IntRect{1000, 3000, 0, 2000};
    for (int version : {7, 8}) {
      SCOPED_TRACE(version);
      MovieStage s(version);
      DisplayNode* node = s.place(nullptr, *morph, 1, identity());
      ASSERT_NE(node, nullptr);
      node->setRatio(c.ratio);
      EXPECT_EQ(node->localBounds(StrokeMode::kOn), c.expected);
      EXPECT_EQ(node->contentBoundsUnder(scaled(2, 2)), Matrix2D::transformBounds(scaled(2, 2), c.expected));
      EXPECT_EQ(node->boundsInSpace(DisplayNode::BoundsSpace::kParent, DisplayNode::BoundsPrecision::kDefinition),
                c.expected);
    }
  }
}

// ---------------------------------------------------------------------------
// Subtree bounds

// root -> outer (moved 1000 right) -> middle (scaled 2) -> shape (moved 50 right)
struct NestedTree {
  std::unique_ptr<DefinitionRecord> sprite = makeDefinition(DefinitionKind::kSprite, IntRect{}, IntRect{});
  std::unique_ptr<DefinitionRecord> shape =
      makeDefinition(DefinitionKind::kShape, IntRect{0, 100, 0, 200}, IntRect{10, 90, 10, 190});
  BareList f;
  DisplayNode* outer = f.place(nullptr, *sprite, 1, scaled(1, 1, 1000, 0));
  DisplayNode* middle = f.place(outer, *sprite, 1, scaled(2, 2));
  DisplayNode* leaf = f.place(middle, *shape, 1, scaled(1, 1, 50, 0));
};

TEST(NodeBounds, SubtreeBoundsInTheParentsAndTheWindowsSpace) {
  NestedTree t;
  ASSERT_NE(t.leaf, nullptr);
  using Space = DisplayNode::BoundsSpace;
  using Precision = DisplayNode::BoundsPrecision;
  EXPECT_EQ(t.middle->boundsInSpace(Space::kParent, Precision::kDefinition), (IntRect{100, 300, 0, 400}));
  EXPECT_EQ(t.middle->boundsInSpace(Space::kWindow, Precision::kDefinition), (IntRect{1100, 1300, 0, 400}));
  // Exact bounds leave the strokes out.
  EXPECT_EQ(t.middle->boundsInSpace(Space::kParent, Precision::kExact), (IntRect{120, 280, 20, 380}));
  // With the identity in place of its own matrix the node measures in its own space.
  EXPECT_EQ(t.middle->subtreeBounds(scaled(5, 5), DisplayNode::BoundsMatrix::kIdentity, Precision::kDefinition),
            (IntRect{50, 150, 0, 200}));
  EXPECT_EQ(t.outer->boundsInSpace(Space::kWindow, Precision::kDefinition), (IntRect{1100, 1300, 0, 400}));
}

TEST(NodeBounds, PixelBoundsOfAnEmptyNodeAreZeroByZeroAtItsOrigin) {
  NestedTree t;
  ASSERT_NE(t.leaf, nullptr);
  // The shape has no drawing and no children: its own definition does not count.
  EXPECT_EQ(t.leaf->pixelBounds(), (IntRect{1100, 1100, 0, 0}));
  DisplayNode* empty = t.f.place(t.outer, *t.sprite, 2, scaled(1, 1, 200, 300));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->pixelBounds(), (IntRect{1200, 1200, 300, 300}));
  // Children count under the node's global matrix.
  EXPECT_EQ(t.middle->pixelBounds(), (IntRect{1100, 1300, 0, 400}));
}

// ---------------------------------------------------------------------------
// Width and height

TEST(NodeBounds, WidthAndHeightScaleTheNodeAndKeepTheOtherSide) {
  using Space = DisplayNode::BoundsSpace;
  using Precision = DisplayNode::BoundsPrecision;
  for (int version : {7, 8}) {
    SCOPED_TRACE(version);
    std::unique_ptr<DefinitionRecord> shape =
        makeDefinition(DefinitionKind::kShape, IntRect{0, 2000, 0, 1000}, IntRect{0, 2000, 0, 1000});
    std::unique_ptr<DefinitionRecord> line =
        makeDefinition(DefinitionKind::kShape, IntRect{500, 500, 0, 1000}, IntRect{500, 500, 0, 1000});
    MovieStage s(version);
    DisplayNode* node = s.place(nullptr, *shape, 1, scaled(2, 1, 40, 60));
    ASSERT_NE(node, nullptr);
    node->decomposeMatrix();
    ASSERT_TRUE(node->setTransformProperty(TransformProperty::kWidth, 300.0));  // pixels
    EXPECT_EQ(node->matrix.isFloat(), version >= 8);
    IntRect b = node->boundsInSpace(Space::kParent, Precision::kDefinition);
    EXPECT_NEAR(b.xmax - b.xmin, 6000, 1);
    EXPECT_NEAR(b.ymax - b.ymin, 1000, 1);
    EXPECT_NEAR(node->xScale, 300.0, 0.01);
    EXPECT_NEAR(node->yScale, 100.0, 0.01);
    EXPECT_EQ(node->matrix.tx, 40);
    ASSERT_TRUE(node->setTransformProperty(TransformProperty::kHeight, 25.0));
    b = node->boundsInSpace(Space::kParent, Precision::kDefinition);
    EXPECT_NEAR(b.xmax - b.xmin, 6000, 1);
    EXPECT_NEAR(b.ymax - b.ymin, 500, 1);

    // Content without width: the x scale becomes 0, the height stays.
    DisplayNode* thin = s.place(nullptr, *line, 2, identity());
    ASSERT_NE(thin, nullptr);
    thin->decomposeMatrix();
    ASSERT_TRUE(thin->setTransformProperty(TransformProperty::kWidth, 100.0));
    EXPECT_EQ(thin->xScale, 0.0);
    EXPECT_NEAR(thin->yScale, 100.0, 0.01);
    b = thin->boundsInSpace(Space::kParent, Precision::kDefinition);
    EXPECT_NEAR(b.ymax - b.ymin, 1000, 1);
  }
}

TEST(NodeBounds, AnEditTextNodeRefusesWidthAndKeepsItsMatrix) {
  std::unique_ptr<DefinitionRecord> field =
      makeDefinition(DefinitionKind::kEditText, IntRect{0, 2000, 0, 400}, IntRect{0, 2000, 0, 400});
  BareList f;
  DisplayNode* node = f.place(nullptr, *field, 1, scaled(1, 1, 10, 20));
  ASSERT_NE(node, nullptr);
  const Matrix2D before = node->matrix;
  EXPECT_FALSE(node->setTransformProperty(TransformProperty::kWidth, 50.0));
  EXPECT_FALSE(node->setTransformProperty(TransformProperty::kHeight, 50.0));
  EXPECT_EQ(node->matrix, before);
}

}  // namespace
