// The nine-region scaling grid: region lookup, region matrices in both
// number forms, margins shrunk below their size, the cases that turn the
// grid off, the grid each node is built under, and the grid a placement
// reads from its definition.
#include <memory>

#include <gtest/gtest.h>

#include "movie/render/NineGrid.h"
#include "movie/render/RenderState.h"
#include "movie/render/tests/BoundsTestFixture.h"

// The render state's layer stack is empty in these tests, so there is
// nothing for its destructor to release. Weak: the library's own takes its
// place wherever it is linked.
__attribute__((weak)) RenderState::~RenderState() {}

namespace {

using bounds_test::BareList;
using bounds_test::makeDefinition;
using bounds_test::MovieStage;
using bounds_test::rotated;
using bounds_test::scaled;

constexpr IntRect kContent{0, 1000, 0, 1000};
constexpr IntRect kGrid{100, 900, 100, 900};

Matrix2D identity() {
  Matrix2D m;
  m.setIdentity(MatrixForm::kFixed);
  return m;
}

void expectNear(IntPoint actual, IntPoint expected) {
  EXPECT_NEAR(actual.x, expected.x, 1);
  EXPECT_NEAR(actual.y, expected.y, 1);
}

// A sprite whose content is one shape child covering kContent.
struct GriddedClip {
  std::unique_ptr<DefinitionRecord> sprite = makeDefinition(DefinitionKind::kSprite, IntRect{}, IntRect{});
  std::unique_ptr<DefinitionRecord> shape = makeDefinition(DefinitionKind::kShape, kContent, kContent);
  BareList f;
  DisplayNode* clip;
  DisplayNode* content;

  explicit GriddedClip(const Matrix2D& matrix)
      : clip(f.place(nullptr, *sprite, 1, matrix)),
        // The child's own matrix does not move the content the grid divides.
        content(f.place(clip, *shape, 1, scaled(1, 1, 5000, 5000))) {
    EXPECT_NE(content, nullptr);
  }
};

TEST(NineGrid, PointsOnTheGridLinesBelongToTheOuterRegions) {
  NineGrid grid;
  grid.init(false, identity());
  grid.gridRect = kGrid;
  struct Case {
    IntPoint point;
    int32_t region;
  } cases[] = {
      {{100, 100}, 0}, {{500, 50}, 1},  {{900, 100}, 2}, {{50, 500}, 3}, {{500, 500}, 4},
      {{900, 500}, 5}, {{100, 900}, 6}, {{500, 950}, 7}, {{950, 950}, 8}, {{101, 899}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
    EXPECT_EQ(grid.regionOf(c.point), c.region);
  }
}

TEST(NineGrid, CornersKeepTheirSizeEdgesStretchOneWayAndTheCentreBoth) {
  for (bool version8 : {false, true}) {
    SCOPED_TRACE(version8 ? "float" : "fixed");
    GriddedClip g(scaled(2, 3, 1000, 500));
    NineGrid grid;
    grid.init(version8, identity());
    ASSERT_TRUE(grid.build(*g.clip, kGrid));
    EXPECT_EQ(grid.regions[4].isFloat(), version8);
    // The content spans 1000..3000 by 500..3500 once placed; the margins
    // stay 100 wide and the middle takes the rest.
    struct Case {
      IntPoint point;
      IntPoint expected;
    } cases[] = {
        {{0, 0}, {1000, 500}},    {{50, 50}, {1050, 550}},     {{100, 100}, {1100, 600}},
        {{500, 50}, {2000, 550}}, {{50, 500}, {1050, 2000}},   {{500, 500}, {2000, 2000}},
        {{950, 950}, {2950, 3450}}, {{1000, 1000}, {3000, 3500}}, {{900, 900}, {2900, 3400}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.point.x << "," << c.point.y);
      expectNear(grid.mapPoint(c.point), c.expected);
    }
  }
}

TEST(NineGrid, ScalingBelowTheMarginsShrinksTheCornersInProportion) {
  // Margins of 100 and 300 twips on content placed 100 twips wide and high.
  const IntRect uneven{100, 700, 100, 700};
  GriddedClip g(scaled(0.1, 0.1));
  NineGrid grid;
  grid.init(true, identity());
  ASSERT_TRUE(grid.build(*g.clip, uneven));
  const IntPoint gridStart = grid.mapPoint({100, 100});
  const IntPoint gridEnd = grid.mapPoint({700, 700});
  // The corners keep their 1 : 3 proportion and meet without overlapping.
  expectNear(grid.mapPoint({0, 0}), {0, 0});
  expectNear(gridStart, {25, 25});
  expectNear(gridEnd, {25, 25});
  expectNear(grid.mapPoint({1000, 1000}), {100, 100});
  EXPECT_LE(gridStart.x, gridEnd.x);
  EXPECT_LE(gridStart.y, gridEnd.y);
  expectNear(grid.mapPoint({850, 850}), {62, 62});
}

TEST(NineGrid, TheGridIsOffWhenItCannotDivideTheContent) {
  struct Case {
    const char* what;
    IntRect grid;
    Matrix2D matrix;
  } cases[] = {
      {"touches the left side", {0, 900, 100, 900}, identity()},
      {"touches the right side", {100, 1000, 100, 900}, identity()},
      {"touches the top", {100, 900, 0, 900}, identity()},
      {"touches the bottom", {100, 900, 100, 1000}, identity()},
      {"lies outside the content", {-500, 2000, 100, 900}, identity()},
      {"is less than a unit wide", {500, 500, 100, 900}, identity()},
      {"is less than a unit high", {100, 900, 500, 500}, identity()},
      {"is empty", IntRect{}, identity()},
      {"the node is rotated", kGrid, rotated(30)},
      {"the node is mirrored", kGrid, scaled(-1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GriddedClip g(c.matrix);
    NineGrid grid;
    grid.init(true, identity());
    EXPECT_FALSE(grid.build(*g.clip, c.grid));
  }
  // A node with nothing to divide.
  std::unique_ptr<DefinitionRecord> sprite = makeDefinition(DefinitionKind::kSprite, IntRect{}, IntRect{});
  BareList f;
  DisplayNode* empty = f.place(nullptr, *sprite, 1, identity());
  NineGrid grid;
  grid.init(true, identity());
  EXPECT_FALSE(grid.build(*empty, kGrid));
  // A button is divided by its hit area, which has no bounds here.
  std::unique_ptr<DefinitionRecord> button = makeDefinition(DefinitionKind::kButton, kContent, kContent);
  std::unique_ptr<DefinitionRecord> shape = makeDefinition(DefinitionKind::kShape, kContent, kContent);
  DisplayNode* pressable = f.place(nullptr, *button, 2, identity());
  ASSERT_NE(f.place(pressable, *shape, 1, identity()), nullptr);
  EXPECT_FALSE(grid.build(*pressable, kGrid));
}

TEST(NineGrid, StrokesTakeTheInnerAndOuterScaleButNotTheRegions) {
  GriddedClip g(scaled(2, 2));
  NineGrid grid;
  grid.init(true, scaled(3, 3));
  ASSERT_TRUE(grid.build(*g.clip, kGrid));
  grid.inner = scaled(2, 2);
  EXPECT_NEAR(grid.strokeWidth(20), 120, 1);
}

// ---------------------------------------------------------------------------
// The grid each node is built under

TEST(NineGrid, AChildShapeIsGridScaledButAChildSpriteIsNot) {
  std::unique_ptr<DefinitionRecord> sprite = makeDefinition(DefinitionKind::kSprite, IntRect{}, IntRect{});
  std::unique_ptr<DefinitionRecord> shape = makeDefinition(DefinitionKind::kShape, kContent, kContent);
  BareList f;
  DisplayNode* clip = f.place(nullptr, *sprite, 1, scaled(2, 2));
  DisplayNode* childShape = f.place(clip, *shape, 1, scaled(1, 1, 10, 0));
  DisplayNode* childSprite = f.place(clip, *sprite, 2, identity());
  DisplayNode* innerShape = f.place(childSprite, *shape, 1, identity());
  ASSERT_NE(innerShape, nullptr);
  clip->setExtrasRect(kGrid);

  RenderState parent;
  parent.matrix = scaled(1, 1, 7, 0);
  NineGrid clipBuffer;
  const NineGrid* clipGrid = clip->nineGridFor(parent, clipBuffer, nullptr);
  ASSERT_EQ(clipGrid, &clipBuffer);
  EXPECT_EQ(clipGrid->gridRect, kGrid);
  EXPECT_EQ(clipGrid->outer, parent.matrix);

  RenderState clipState;
  NineGrid shapeBuffer;
  const NineGrid* shapeGrid = childShape->nineGridFor(clipState, shapeBuffer, clipGrid);
  ASSERT_EQ(shapeGrid, &shapeBuffer);
  // The shape's own matrix goes before the region test.
  EXPECT_EQ(Matrix2D::transformPoint(shapeGrid->inner, {0, 0}), (IntPoint{10, 0}));
  EXPECT_EQ(shapeGrid->mapPoint({40, 50}), clipGrid->mapPoint({50, 50}));

  NineGrid spriteBuffer;
  EXPECT_EQ(childSprite->nineGridFor(clipState, spriteBuffer, clipGrid), nullptr);
  // Nor do the shapes inside that sprite see the grid.
  NineGrid innerBuffer;
  EXPECT_EQ(innerShape->nineGridFor(clipState, innerBuffer, nullptr), nullptr);
}

TEST(NineGrid, AGridThatCannotApplyLeavesTheInheritedOne) {
  std::unique_ptr<DefinitionRecord> sprite = makeDefinition(DefinitionKind::kSprite, IntRect{}, IntRect{});
  std::unique_ptr<DefinitionRecord> shape = makeDefinition(DefinitionKind::kShape, kContent, kContent);
  BareList f;
  DisplayNode* clip = f.place(nullptr, *sprite, 1, identity());
  DisplayNode* child = f.place(clip, *shape, 1, scaled(1, 1, 10, 0));
  DisplayNode* turned = f.place(nullptr, *sprite, 2, rotated(30));
  DisplayNode* turnedChild = f.place(turned, *shape, 1, identity());
  ASSERT_NE(turnedChild, nullptr);
  clip->setExtrasRect(kGrid);
  child->setExtrasRect(IntRect{0, 1000, 0, 1000});  // no margins: cannot apply
  turned->setExtrasRect(kGrid);

  RenderState state;
  NineGrid clipBuffer;
  const NineGrid* clipGrid = clip->nineGridFor(state, clipBuffer, nullptr);
  ASSERT_NE(clipGrid, nullptr);
  NineGrid childBuffer;
  const NineGrid* childGrid = child->nineGridFor(state, childBuffer, clipGrid);
  ASSERT_NE(childGrid, nullptr);
  EXPECT_EQ(childGrid->gridRect, kGrid);
  EXPECT_EQ(Matrix2D::transformPoint(childGrid->inner, {0, 0}), (IntPoint{10, 0}));
  // A rotated clip draws without a grid.
  NineGrid turnedBuffer;
  EXPECT_EQ(turned->nineGridFor(state, turnedBuffer, nullptr), nullptr);
}

TEST(NineGrid, APlacedSpriteTakesTheGridItsDefinitionWasGiven) {
  constexpr uint16_t kSquare = 1;
  constexpr uint16_t kClip = 2;
  MovieBuilder builder(8);
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFF0000FF));
  square.rectangle(kContent);
  builder.defineShape(2, kSquare, square, &kContent);
  TimelineBuilder sprite;
  sprite.placeObject(kSquare, 1, Matrix2D());
  sprite.showFrame();
  sprite.end();
  builder.defineSprite(kClip, sprite);
  RecordWriter gridTag;
  gridTag.u16(kClip);
  gridTag.rect(kGrid);
  builder.tag(78, gridTag);
  builder.placeObject(kClip, 1, Matrix2D::makeFixed(0x20000, 0, 0, 0x20000, 0, 0));
  builder.placeObject(kSquare, 2, Matrix2D());
  builder.showFrame();
  MovieStage s(8, &builder);
  DisplayNode* clip = s.movie->displayNode()->firstChild;
  ASSERT_NE(clip, nullptr);
  ASSERT_EQ(clip->depth, 1);
  EXPECT_EQ(clip->extras->scalingGrid, kGrid);
  DisplayNode* plain = clip->nextSibling;
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->extras->scalingGrid.isEmpty());

  RenderState state;
  NineGrid buffer;
  const NineGrid* grid = clip->nineGridFor(state, buffer, nullptr);
  ASSERT_EQ(grid, &buffer);
  // Doubled, the 1000-twip square spans 2000 with its 100-twip corners kept.
  expectNear(grid->mapPoint({100, 100}), {100, 100});
  expectNear(grid->mapPoint({900, 900}), {1900, 1900});
}

}  // namespace
