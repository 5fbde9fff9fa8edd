// The view from movie twips to the rasterizer grid: every scale mode and
// alignment on a window of another aspect, the no-scale grid, degenerate
// windows and frames, the factor's rounding and quality flags, and the
// stage that stores the view only when it changes.
#include "movie/render/ViewTransform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/render/RenderTarget.h"
#include "render/Rasterizer.h"
#include "tests/support/TestPlayer.h"

namespace {

// 550 x 400 pixels.
const IntRect kFrame{0, 11000, 0, 8000};
// 800 x 300 pixels: wider than the frame.
const IntRect kClient{0, 800, 0, 300};

struct Expected {
  double xmin, xmax, ymin, ymax;  // the frame on the window, pixels
};

// Where the frame lands on the window (pixels) under the view.
Expected frameOnWindow(const ViewSettings& view, const IntRect& frame) {
  auto map = [&](int32_t x, int32_t y, double* px, double* py) {
    const double a = view.matrix.getA(), d = view.matrix.getD();
    *px = (a * x + view.matrix.tx) / view.factor;
    *py = (d * y + view.matrix.ty) / view.factor;
  };
  Expected e{};
  map(frame.xmin, frame.ymin, &e.xmin, &e.ymin);
  map(frame.xmax, frame.ymax, &e.xmax, &e.ymax);
  return e;
}

ViewSettings layout(uint32_t scaleWord, int32_t quality, MatrixForm form, const IntRect& client = kClient,
                    const IntRect& frame = kFrame) {
  ViewRequest request;
  request.frameRect = frame;
  request.clientRect = client;
  request.quality = quality;
  request.scaleWord = scaleWord;
  request.form = form;
  return computeViewTransform(request);
}

TEST(ViewTransform, EveryScaleModeAndAlignmentPlacesTheFrameOnAWiderWindow) {
  using namespace ScaleWord;
  // Show all: 0.0375 px per twip (the height fits), 412.5 x 300.
  // No border: 800 / 11000 px per twip (the width fits), 800 x 581.8.
  // No scale: 550 x 400 whatever the window.
  struct Case {
    const char* name;
    uint32_t word;
    Expected where;
  } cases[] = {
      {"show all, centred", kShowAll, {193.75, 606.25, 0, 300}},
      {"show all, left", kShowAll | kAlignLeft, {0, 412.5, 0, 300}},
      {"show all, right", kShowAll | kAlignRight, {387.5, 800, 0, 300}},
      {"show all, top right", kShowAll | kAlignTop | kAlignRight, {387.5, 800, 0, 300}},
      {"no border, centred", kNoBorder, {0, 800, -140.9, 440.9}},
      {"no border, top", kNoBorder | kAlignTop, {0, 800, 0, 581.8}},
      {"no border, bottom", kNoBorder | kAlignBottom, {0, 800, -281.8, 300}},
      {"no border, bottom left", kNoBorder | kAlignBottom | kAlignLeft, {0, 800, -281.8, 300}},
      {"exact fit", kExactFit, {0, 800, 0, 300}},
      {"exact fit, aligned", kExactFit | kAlignRight | kAlignBottom, {0, 800, 0, 300}},
      {"no scale, centred", kNoScale, {125, 675, -50, 350}},
      {"no scale, left top", kNoScale | kAlignLeft | kAlignTop, {0, 550, 0, 400}},
      {"no scale, right bottom", kNoScale | kAlignRight | kAlignBottom, {250, 800, -100, 300}},
      // A mode number without a mode shows all.
      {"mode 9", 9, {193.75, 606.25, 0, 300}},
  };
  for (const MatrixForm form : {MatrixForm::kFixed, MatrixForm::kFloat}) {
    for (const int32_t quality : {0, 1, 2}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", quality " << quality << ", float "
                                        << (form == MatrixForm::kFloat));
        const ViewSettings view = layout(c.word, quality, form);
        EXPECT_EQ(view.matrix.representation, form);
        EXPECT_EQ(view.factor, 1 << quality);
        EXPECT_EQ(view.matrix.tx % view.factor, 0);
        EXPECT_EQ(view.matrix.ty % view.factor, 0);
        const Expected got = frameOnWindow(view, kFrame);
        // The translation is rounded down to a whole pixel.
        EXPECT_NEAR(got.xmin, c.where.xmin, 1.0);
        EXPECT_NEAR(got.xmax, c.where.xmax, 1.0);
        EXPECT_NEAR(got.ymin, c.where.ymin, 1.0);
        EXPECT_NEAR(got.ymax, c.where.ymax, 1.0);
      }
    }
  }
}

TEST(ViewTransform, TheFrameOffTheOriginIsAnchoredByItsOwnSides) {
  // A frame from (2000, 1000) to (13000, 9000) twips, no scale at factor
  // 1: left/top alignment puts its own corner at the window's.
  const IntRect frame{2000, 13000, 1000, 9000};
  const ViewSettings left = layout(ScaleWord::kNoScale | ScaleWord::kAlignLeft | ScaleWord::kAlignTop, 0,
                                   MatrixForm::kFixed, kClient, frame);
  const Expected got = frameOnWindow(left, frame);
  EXPECT_NEAR(got.xmin, 0, 1.0);
  EXPECT_NEAR(got.ymin, 0, 1.0);
  const ViewSettings centred = layout(ScaleWord::kShowAll, 0, MatrixForm::kFloat, kClient, frame);
  const Expected mid = frameOnWindow(centred, frame);
  EXPECT_NEAR((mid.xmin + mid.xmax) / 2, 400, 1.0);
  EXPECT_NEAR((mid.ymin + mid.ymax) / 2, 150, 1.0);
}

TEST(ViewTransform, NoScaleAtFactorFourGivesAFifthOfASubPixelPerTwip) {
  const ViewSettings fixed = layout(ScaleWord::kNoScale, 2, MatrixForm::kFixed);
  EXPECT_EQ(fixed.factor, 4);
  EXPECT_EQ(Matrix2D::asFixed(fixed.matrix.a), 13107);  // 0.2 in 16.16
  EXPECT_EQ(Matrix2D::asFixed(fixed.matrix.d), 13107);
  EXPECT_EQ(fixed.matrix.b, 0u);
  EXPECT_EQ(fixed.matrix.c, 0u);
  const ViewSettings single = layout(ScaleWord::kNoScale, 2, MatrixForm::kFloat);
  EXPECT_FLOAT_EQ(Matrix2D::asFloat(single.matrix.a), 0.2f);
  EXPECT_FLOAT_EQ(Matrix2D::asFloat(single.matrix.d), 0.2f);
  // 100 twips are 20 sub-pixels, 5 window pixels.
  const IntPoint a = Matrix2D::transformPoint(single.matrix, IntPoint{0, 0});
  const IntPoint b = Matrix2D::transformPoint(single.matrix, IntPoint{100, 100});
  EXPECT_EQ(b.x - a.x, 20);
  EXPECT_EQ(b.y - a.y, 20);
  const Matrix2D window = viewToWindowMatrix(single);
  EXPECT_FLOAT_EQ(static_cast<float>(window.getA()), 0.05f);
}

TEST(ViewTransform, ADegenerateWindowStandsForTheFrameAtOnePixelPerTwentyTwips) {
  const ViewSettings frameSized = layout(ScaleWord::kShowAll, 1, MatrixForm::kFixed, IntRect{0, 550, 0, 400});
  const IntRect degenerate[] = {IntRect{}, IntRect{0, 0, 0, 300}, IntRect{0, 800, 0, 0},
                                IntRect{800, 0, 0, 300}, IntRect{0, 800, 300, -5}};
  for (const IntRect& client : degenerate) {
    SCOPED_TRACE(testing::Message() << client.xmin << " " << client.xmax << " " << client.ymin << " " << client.ymax);
    EXPECT_EQ(layout(ScaleWord::kShowAll, 1, MatrixForm::kFixed, client), frameSized);
  }
}

TEST(ViewTransform, DegenerateFramesGiveAFiniteView) {
  // Sides below 16 count as 16; an empty frame is a point at the origin.
  const IntRect frames[] = {IntRect{}, IntRect{0, 0, 0, 0}, IntRect{100, 100, 50, 50}, IntRect{0, 5, 0, 5},
                            IntRect{500, 0, 300, 0}};
  for (const MatrixForm form : {MatrixForm::kFixed, MatrixForm::kFloat}) {
    for (const IntRect& frame : frames) {
      for (uint32_t mode = 0; mode < 4; ++mode) {
        const ViewSettings view = layout(mode, 2, form, kClient, frame);
        EXPECT_TRUE(std::isfinite(view.matrix.getA()));
        EXPECT_TRUE(std::isfinite(view.matrix.getD()));
        EXPECT_GT(view.matrix.getA(), 0.0);
        EXPECT_GT(view.matrix.getD(), 0.0);
      }
    }
  }
  // A 1x1 window on a 16-twip frame: the scale is 4 / 16 sub-pixels a twip.
  const ViewSettings tiny = layout(ScaleWord::kExactFit, 2, MatrixForm::kFixed, IntRect{0, 1, 0, 1},
                                   IntRect{0, 16, 0, 16});
  EXPECT_EQ(Matrix2D::asFixed(tiny.matrix.a), 0x10000);  // max(4, 16) / 16
}

TEST(ViewTransform, TheTranslationIsRoundedDownToTheFactor) {
  // Odd window sizes put the centre between pixels; the grid origin stays
  // on a whole pixel, below or left of the exact position.
  for (int32_t width = 301; width < 309; ++width) {
    const ViewSettings exact = layout(ScaleWord::kNoScale, 0, MatrixForm::kFixed, IntRect{0, width, 0, 201});
    const ViewSettings fine = layout(ScaleWord::kNoScale, 2, MatrixForm::kFixed, IntRect{0, width, 0, 201});
    EXPECT_EQ(fine.matrix.tx % 4, 0);
    EXPECT_EQ(fine.matrix.ty % 4, 0);
    // Exact sub-pixel position: width * 4 / 2 - 5500 * 0.2.
    const int32_t precise = width * 2 - 1100;
    EXPECT_LE(fine.matrix.tx, precise);
    EXPECT_GT(fine.matrix.tx, precise - 4);
    EXPECT_EQ(exact.matrix.tx, width / 2 - 275);
  }
  // Negative positions round toward minus infinity too.
  const ViewSettings left = layout(ScaleWord::kNoScale, 2, MatrixForm::kFixed, IntRect{0, 101, 0, 101});
  EXPECT_LE(left.matrix.tx, 202 - 1100);
  EXPECT_GT(left.matrix.tx, 202 - 1100 - 4);
}

TEST(ViewTransform, QualityGivesTheFactorTheFlagsAndTheDitherMode) {
  struct Case {
    int32_t quality;
    bool noSmoothing, best;
    int32_t factor;
    uint8_t flags;
    int32_t indexedMode;
  } cases[] = {
      {0, false, false, 1, 0, 1},
      {0, false, true, 1, Rasterizer::kQualityAreaAveraging, 1},
      {1, false, false, 2, Rasterizer::kQualitySmoothing, 2},
      {1, true, false, 2, 0, 2},
      {2, false, true, 4, Rasterizer::kQualitySmoothing | Rasterizer::kQualityAreaAveraging, 2},
      {2, true, true, 4, Rasterizer::kQualityAreaAveraging, 2},
      // Out of range: the nearest factor the rasterizer draws at.
      {3, false, false, 4, Rasterizer::kQualitySmoothing, 2},
      {-1, false, false, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quality);
    ViewRequest request;
    request.frameRect = kFrame;
    request.clientRect = kClient;
    request.quality = c.quality;
    request.noSmoothing = c.noSmoothing;
    request.bestQuality = c.best;
    const ViewSettings view = computeViewTransform(request);
    EXPECT_EQ(view.factor, c.factor);
    EXPECT_EQ(view.qualityFlags, c.flags);
    EXPECT_EQ(view.indexedMode, c.indexedMode);
  }
}

TEST(ViewTransform, FitToPagePutsTheRectangleOnThePageUniformly) {
  // A node at (1000, 2000) scaled by 2; its rectangle (0..400, 0..100) is
  // 800 x 200 stage twips and goes onto a 100 x 100 page at factor 1:
  // 0.25 page pixels per node twip, limited by the width.
  const Matrix2D node = Matrix2D::makeFixed(0x20000, 0, 0, 0x20000, 1000, 2000);
  const ViewSettings view = computeFitToPage(node, IntRect{0, 400, 0, 100}, IntRect{0, 100, 0, 100}, 0,
                                             MatrixForm::kFloat, false, false);
  const IntPoint corner = Matrix2D::transformPoint(view.matrix, IntPoint{1000, 2000});
  const IntPoint far = Matrix2D::transformPoint(view.matrix, IntPoint{1800, 2200});
  EXPECT_EQ(corner.x, 0);
  EXPECT_EQ(corner.y, 0);
  EXPECT_EQ(far.x, 100);
  EXPECT_EQ(far.y, 25);
  EXPECT_EQ(view.factor, 1);
}

// ---- The stage's view ----

class StageViewTransform : public testing::Test {
 protected:
  void TearDown() override { delete m_player; }
  StageView& stage() { return *m_player->stage(); }
  DisplayNode& root() { return *stage().rootNode(); }
  void clearChanges() {
    root().flags &= ~(DisplayNodeFlag::kChanged | DisplayNodeFlag::kDescendantChanged);
  }
  Player* m_player = Player::create(HostContext::process(), 6, PlayerStage::kOwn);
};

TEST_F(StageViewTransform, TheDisplayListAnswersTheStagesViewMatrix) {
  ASSERT_NE(m_player, nullptr);
  EXPECT_TRUE(stage().setViewTransform(kFrame, kClient, 2, ScaleWord::kNoScale));
  EXPECT_EQ(stage().displayList().viewMatrix(), stage().viewMatrix());
  EXPECT_NEAR(stage().viewMatrix().getA(), 0.2, 1e-4);
  EXPECT_EQ(stage().viewFactor(), 4);
  // Window pixels: a twentieth of a pixel per twip.
  EXPECT_NEAR(stage().getViewMatrix().getA(), 0.05, 1e-4);
  EXPECT_NEAR(stage().getViewMatrix().getD(), 0.05, 1e-4);
  const StageView::FilterScale scale = stage().getViewScale();
  EXPECT_NEAR(scale.x, 1.0, 0.001);
  EXPECT_NEAR(scale.y, 1.0, 0.001);
}

TEST_F(StageViewTransform, AChangedViewGivesTheRasterizerItsFactorAndRedrawsEverything) {
  ASSERT_NE(m_player, nullptr);
  RenderSurface& surface = *stage().surface();
  stage().setBestQuality(true);
  EXPECT_TRUE(stage().setViewTransform(kFrame, kClient, 1, ScaleWord::kShowAll));
  Rasterizer& rasterizer = *stage().rasterizer();
  EXPECT_EQ(rasterizer.aaFactor, 2);
  EXPECT_EQ(rasterizer.qualityFlags, Rasterizer::kQualitySmoothing | Rasterizer::kQualityAreaAveraging);
  EXPECT_EQ(rasterizer.indexedMode, 2);
  // Without a buffer the surface is 2000 x 2000 pixels, on the grid now.
  EXPECT_EQ(surface.bounds, (IntRect{0, 4000, 0, 4000}));
  EXPECT_EQ(surface.dirty.count, 1);
  EXPECT_TRUE(root().hasFlag(DisplayNodeFlag::kChanged));
  EXPECT_TRUE(stage().setViewTransform(kFrame, kClient, 0, ScaleWord::kShowAll));
  EXPECT_EQ(rasterizer.aaFactor, 1);
  EXPECT_EQ(rasterizer.indexedMode, 1);
  EXPECT_EQ(surface.bounds, (IntRect{0, 2000, 0, 2000}));
}

TEST_F(StageViewTransform, AnUnchangedViewInvalidatesNothing) {
  ASSERT_NE(m_player, nullptr);
  RenderSurface& surface = *stage().surface();
  EXPECT_TRUE(stage().setViewTransform(kFrame, kClient, 1, ScaleWord::kShowAll));
  surface.dirty.clear();
  surface.dirtyBounds.setEmpty();
  clearChanges();
  EXPECT_FALSE(stage().setViewTransform(kFrame, kClient, 1, ScaleWord::kShowAll));
  EXPECT_EQ(surface.dirty.count, 0);
  EXPECT_TRUE(surface.dirtyBounds.isEmpty());
  EXPECT_FALSE(root().hasFlag(DisplayNodeFlag::kChanged));
  // The flags alone are a change.
  stage().setNoSmoothing(true);
  EXPECT_TRUE(stage().setViewTransform(kFrame, kClient, 1, ScaleWord::kShowAll));
  EXPECT_EQ(stage().rasterizer()->qualityFlags, 0);
  EXPECT_EQ(surface.dirty.count, 1);
  EXPECT_TRUE(root().hasFlag(DisplayNodeFlag::kChanged));
  // So is a rasterizer that was given other settings behind the view.
  surface.dirty.clear();
  stage().rasterizer()->qualityFlags = Rasterizer::kQualitySmoothing;
  EXPECT_TRUE(stage().setViewTransform(kFrame, kClient, 1, ScaleWord::kShowAll));
  EXPECT_EQ(stage().rasterizer()->qualityFlags, 0);
  EXPECT_EQ(surface.dirty.count, 1);
}

TEST_F(StageViewTransform, AFrozenSurfaceFiltersAtUnitScaleWhenTheViewIsExtreme) {
  ASSERT_NE(m_player, nullptr);
  RenderSurface& surface = *stage().surface();
  struct Case {
    IntRect frame, client;
    double scale;  // window pixels per movie pixel
    bool extreme;
  } cases[] = {
      {kFrame, IntRect{0, 550, 0, 400}, 1.0, false},
      {kFrame, IntRect{0, 5500, 0, 4000}, 10.0, false},
      {kFrame, IntRect{0, 55000, 0, 40000}, 100.0, true},
      {IntRect{0, 64000, 0, 64000}, IntRect{0, 32, 0, 32}, 0.01, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    (void)stage().setViewTransform(c.frame, c.client, 0, ScaleWord::kExactFit);
    surface.frozen = 0;
    StageView::FilterScale scale = stage().getViewScale();
    EXPECT_NEAR(scale.x, c.scale, c.scale * 0.01);
    EXPECT_NEAR(scale.y, c.scale, c.scale * 0.01);
    surface.frozen = 1;
    scale = stage().getViewScale();
    EXPECT_NEAR(scale.x, c.extreme ? 1.0 : c.scale, c.scale * 0.01);
    EXPECT_NEAR(scale.y, c.extreme ? 1.0 : c.scale, c.scale * 0.01);
  }
  surface.frozen = 0;
}

TEST_F(StageViewTransform, AHeldViewKeepsItsFactor) {
  ASSERT_NE(m_player, nullptr);
  ASSERT_TRUE(stage().setViewTransform(kFrame, kClient, 2, ScaleWord::kShowAll));
  const Matrix2D held = stage().viewMatrix();
  int job = 0;
  stage().setViewLock(&job);
  EXPECT_FALSE(stage().setViewTransform(kFrame, IntRect{0, 100, 0, 100}, 2, ScaleWord::kShowAll));
  EXPECT_EQ(stage().viewMatrix(), held);
  // Another factor is laid out even while held.
  EXPECT_TRUE(stage().setViewTransform(kFrame, kClient, 0, ScaleWord::kShowAll));
  stage().setViewLock(nullptr);
  EXPECT_TRUE(stage().setViewTransform(kFrame, IntRect{0, 100, 0, 100}, 2, ScaleWord::kShowAll));
}

TEST_F(StageViewTransform, FitToPageTakesTheNodesMatricesUpToTheStage) {
  ASSERT_NE(m_player, nullptr);
  DefinitionRecord shape;
  PlacementRecord outer;
  outer.definition = &shape;
  outer.depth = 1;
  outer.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix;
  outer.matrix = Matrix2D::makeFixed(0x20000, 0, 0, 0x20000, 1000, 2000);
  DisplayNode* parent = stage().placeObject(&root(), outer);
  ASSERT_NE(parent, nullptr);
  PlacementRecord inner = outer;
  inner.matrix = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 100, 50);
  DisplayNode* child = stage().placeObject(parent, inner);
  ASSERT_NE(child, nullptr);
  // The child's (0, 0) is stage (1200, 2100); its 400 x 100 rectangle is
  // 800 x 200 stage twips, onto a 100 x 100 page.
  clearChanges();
  EXPECT_TRUE(stage().fitToPage(*child, IntRect{0, 400, 0, 100}, IntRect{0, 100, 0, 100}, 0));
  EXPECT_TRUE(root().hasFlag(DisplayNodeFlag::kChanged));
  const IntPoint corner = Matrix2D::transformPoint(stage().viewMatrix(), IntPoint{1200, 2100});
  const IntPoint far = Matrix2D::transformPoint(stage().viewMatrix(), IntPoint{2000, 2300});
  EXPECT_NEAR(corner.x, 0, 1);
  EXPECT_NEAR(corner.y, 0, 1);
  EXPECT_NEAR(far.x, 100, 1);
  EXPECT_NEAR(far.y, 25, 1);
}

}  // namespace
