// The render traversal drawn into pixels: nested matrices and colour
// transforms, the dirty area, masks by link and by clip depth (their
// strokes left out), nested clips, blend groups composited once and
// partial redraws that match a full one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "movie/render/tests/TraversalScene.h"

namespace {

using traversal_test::argbOf;
using traversal_test::kBlue;
using traversal_test::kGreen;
using traversal_test::kRed;
using traversal_test::Scene;

constexpr uint32_t kBackground = Scene::kBackground;

int32_t channel(uint32_t argb, int shift) { return static_cast<int32_t>(argb >> shift & 0xFF); }

// Each of red, green and blue within tolerance of the expected value.
::testing::AssertionResult near(uint32_t actual, int32_t red, int32_t green, int32_t blue, int32_t tolerance = 2) {
  if (std::abs(channel(actual, 16) - red) <= tolerance && std::abs(channel(actual, 8) - green) <= tolerance &&
      std::abs(channel(actual, 0) - blue) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel (" << channel(actual, 16) << ", " << channel(actual, 8) << ", "
                                       << channel(actual, 0) << ") is not near (" << red << ", " << green << ", "
                                       << blue << ")";
}

ColourTransform alphaHalf() {
  ColourTransform t;
  t.setIdentity();
  t.alpha.multiplier = 128;
  t.updateFlags();
  return t;
}

TEST(RenderTraversal, NestedMatricesAndColourTransformsApplyInnerFirst) {
  Scene scene;
  DisplayNode& outer = scene.sprite(scene.root(), 1);
  DisplayNode& inner = scene.sprite(outer, 1);
  scene.shape(inner, 1, {0, 4, 0, 2}, kRed);
  outer.matrix = Matrix2D::makeFixed(2 << 16, 0, 0, 2 << 16, 10, 0);
  inner.matrix = Matrix2D::makeFixed(1 << 16, 0, 0, 3 << 16, 0, 5);
  // Inner halves red, outer adds 100: 255 / 2 + 100, not (255 + 100) / 2.
  ColourTransform halve;
  halve.setIdentity();
  halve.red.multiplier = 128;
  halve.updateFlags();
  ColourTransform add;
  add.setIdentity();
  add.red.add = 100;
  add.updateFlags();
  inner.setColourTransform(halve);
  outer.setColourTransform(add);
  scene.updatePass();
  scene.render();
  // x in [0, 4] * 2 + 10 = [10, 18], y in ([0, 2] * 3 + 5) * 2 = [10, 22].
  EXPECT_TRUE(near(scene.pixel(10, 10), 227, 0, 0));
  EXPECT_TRUE(near(scene.pixel(17, 21), 227, 0, 0));
  EXPECT_EQ(scene.pixel(9, 10), kBackground);
  EXPECT_EQ(scene.pixel(18, 10), kBackground);
  EXPECT_EQ(scene.pixel(10, 9), kBackground);
  EXPECT_EQ(scene.pixel(10, 22), kBackground);
}

TEST(RenderTraversal, InvisibleNodesAndMasksDrawNothing) {
  Scene scene;
  DisplayNode& hidden = scene.shape(scene.root(), 1, {0, 64, 0, 64}, kRed);
  DisplayNode& mask = scene.shape(scene.root(), 2, {0, 64, 0, 64}, kGreen);
  hidden.flags &= ~DisplayNodeFlag::kVisible;
  mask.flags |= DisplayNodeFlag::kIsMask;  // a mask whose masked node went
  scene.updatePass();
  scene.render();
  EXPECT_EQ(scene.pixel(32, 32), kBackground);
  EXPECT_FALSE(hidden.hasFlag(DisplayNodeFlag::kDrawn));
  EXPECT_FALSE(mask.hasFlag(DisplayNodeFlag::kDrawn));
}

TEST(RenderTraversal, OnlyNodesOverTheDirtyAreaAreBuiltAndDrawn) {
  Scene scene;
  DisplayNode& left = scene.shape(scene.root(), 1, {0, 20, 0, 20}, kRed);
  DisplayNode& right = scene.shape(scene.root(), 2, {40, 60, 0, 20}, kGreen);
  scene.updatePass();
  const IntRect dirty{32, 64, 0, 64};
  scene.render(&dirty);
  EXPECT_FALSE(left.hasFlag(DisplayNodeFlag::kDrawn));
  EXPECT_EQ(left.edges, nullptr);
  EXPECT_TRUE(right.hasFlag(DisplayNodeFlag::kDrawn));
  EXPECT_EQ(scene.pixel(50, 10), argbOf(kGreen));
}

TEST(RenderTraversal, AMaskLinkShowsTheNodeOnlyInsideTheMasksFilledArea) {
  Scene scene;
  DisplayNode& masked = scene.shape(scene.root(), 1, {0, 40, 0, 40}, kRed);
  // The mask sits in a moved sprite: it is drawn under its own ancestors'
  // matrices, [0, 10] moved to [10, 20]. Its stroke would reach 5 further.
  DisplayNode& holder = scene.sprite(scene.root(), 2);
  Scene::setTranslation(holder, 10, 10);
  DisplayNode& mask = scene.shape(holder, 1, {0, 10, 0, 10}, kGreen, 5);
  Scene::linkMask(masked, mask);
  scene.updatePass();
  scene.render();
  EXPECT_EQ(scene.pixel(10, 10), argbOf(kRed));
  EXPECT_EQ(scene.pixel(19, 19), argbOf(kRed));
  EXPECT_EQ(scene.pixel(9, 15), kBackground);
  EXPECT_EQ(scene.pixel(20, 15), kBackground);   // the stroke's ring
  EXPECT_EQ(scene.pixel(23, 23), kBackground);   // the stroke's ring
  EXPECT_EQ(scene.pixel(30, 30), kBackground);
  EXPECT_TRUE(mask.hasFlag(DisplayNodeFlag::kDrawn));
  ASSERT_NE(mask.fills, nullptr);
  EXPECT_EQ(mask.fills->kind, static_cast<uint8_t>(FillKind::kMask));

  // The next frame draws the same through the mask fill it kept.
  scene.render();
  EXPECT_EQ(scene.pixel(15, 15), argbOf(kRed));
  EXPECT_EQ(scene.pixel(30, 30), kBackground);
}

TEST(RenderTraversal, AClippingLayerClipsTheSiblingsUpToItsClipDepth) {
  Scene scene;
  DisplayNode& layer = scene.shape(scene.root(), 1, {0, 20, 0, 64}, kGreen);
  layer.setClipDepth(3);
  scene.shape(scene.root(), 2, {0, 64, 0, 10}, kRed);
  scene.shape(scene.root(), 3, {0, 64, 10, 20}, kBlue);
  scene.shape(scene.root(), 4, {0, 64, 20, 30}, kRed);
  scene.updatePass();
  scene.render();
  EXPECT_EQ(scene.pixel(10, 5), argbOf(kRed));
  EXPECT_EQ(scene.pixel(30, 5), kBackground);
  EXPECT_EQ(scene.pixel(10, 15), argbOf(kBlue));
  EXPECT_EQ(scene.pixel(30, 15), kBackground);
  // Depth 4 lies beyond the clip depth.
  EXPECT_EQ(scene.pixel(30, 25), argbOf(kRed));
  // The layer itself is never seen.
  EXPECT_EQ(scene.pixel(10, 40), kBackground);
}

// A clipping layer that builds no mask fill (a sprite with nothing in it)
// clips nothing: the siblings in its range draw as if it were not there.
TEST(RenderTraversal, AClippingLayerWithoutAMaskFillClipsNothing) {
  Scene scene;
  DisplayNode& layer = scene.sprite(scene.root(), 1);
  layer.setClipDepth(2);
  scene.shape(scene.root(), 2, {0, 64, 0, 10}, kRed);
  scene.updatePass();
  scene.render();
  EXPECT_EQ(scene.pixel(10, 5), argbOf(kRed));
  EXPECT_EQ(scene.pixel(30, 5), argbOf(kRed));
  EXPECT_EQ(scene.pixel(10, 40), kBackground);
  EXPECT_FALSE(layer.hasFlag(DisplayNodeFlag::kDrawn));
}

TEST(RenderTraversal, AClippingSpriteClipsByItsWholeSubtreeWithoutStrokes) {
  Scene scene;
  DisplayNode& layer = scene.sprite(scene.root(), 1);
  layer.setClipDepth(2);
  Scene::setTranslation(layer, 4, 0);
  scene.shape(layer, 1, {0, 10, 0, 64}, kGreen, 6);
  scene.shape(layer, 2, {30, 40, 0, 64}, kGreen);
  scene.shape(scene.root(), 2, {0, 64, 0, 64}, kRed);
  scene.updatePass();
  scene.render();
  EXPECT_EQ(scene.pixel(2, 5), kBackground);
  EXPECT_EQ(scene.pixel(4, 5), argbOf(kRed));
  EXPECT_EQ(scene.pixel(13, 5), argbOf(kRed));
  EXPECT_EQ(scene.pixel(16, 5), kBackground);  // a's stroke would cover it
  EXPECT_EQ(scene.pixel(25, 5), kBackground);
  EXPECT_EQ(scene.pixel(34, 5), argbOf(kRed));
  EXPECT_EQ(scene.pixel(43, 5), argbOf(kRed));
  EXPECT_EQ(scene.pixel(44, 5), kBackground);
}

TEST(RenderTraversal, AClipInsideAMaskedNodeShowsOnlyWhereBothAreIn) {
  Scene scene;
  DisplayNode& masked = scene.sprite(scene.root(), 1);
  DisplayNode& layer = scene.shape(masked, 1, {0, 64, 0, 32}, kGreen);
  layer.setClipDepth(2);
  scene.shape(masked, 2, {0, 64, 0, 64}, kRed);
  DisplayNode& mask = scene.shape(scene.root(), 2, {0, 32, 0, 64}, kGreen);
  Scene::linkMask(masked, mask);
  scene.updatePass();
  scene.render();
  EXPECT_EQ(scene.pixel(10, 10), argbOf(kRed));
  EXPECT_EQ(scene.pixel(40, 10), kBackground);
  EXPECT_EQ(scene.pixel(10, 40), kBackground);
  EXPECT_EQ(scene.pixel(40, 40), kBackground);
}

// A red square [0, 30) and a blue one [20, 50) over it, inside a node whose
// blend mode composites its content apart and whose alpha is halved.
TEST(RenderTraversal, ABlendedGroupIsTransformedOnceAsAWhole) {
  Scene scene;
  DisplayNode& group = scene.sprite(scene.root(), 1);
  group.setBlendMode(2);
  group.setColourTransform(alphaHalf());
  scene.shape(group, 1, {0, 30, 0, 10}, kRed);
  scene.shape(group, 2, {20, 50, 0, 10}, kBlue);
  // A leaf in a layer keeps the transform on its own colour.
  DisplayNode& leaf = scene.shape(scene.root(), 2, {0, 30, 20, 30}, kRed);
  leaf.setBlendMode(2);
  leaf.setColourTransform(alphaHalf());
  scene.updatePass();
  scene.render();
  // Half red over the background (0x10, 0x20, 0x30).
  EXPECT_TRUE(near(scene.pixel(5, 5), 136, 16, 24));
  EXPECT_TRUE(near(scene.pixel(5, 25), 136, 16, 24));
  // The overlap shows the group's top colour at half: no red below it.
  EXPECT_TRUE(near(scene.pixel(25, 5), 8, 16, 152));
  EXPECT_TRUE(near(scene.pixel(45, 5), 8, 16, 152));
}

// The shape serial of every built fill, in tree order.
void collectSerials(const DisplayNode& node, std::vector<uint32_t>& out) {
  for (const FillNode* fill = node.fills; fill != nullptr; fill = fill->next) out.push_back(fill->depthKey >> 16);
  for (const DisplayNode* child = node.firstChild; child != nullptr; child = child->nextSibling)
    collectSerials(*child, out);
}

// The serials counted from the first: the root, outside every layer, takes
// one only when it is drawn as a shape.
std::vector<uint32_t> serialsOf(const DisplayNode& root) {
  std::vector<uint32_t> serials;
  collectSerials(root, serials);
  for (size_t i = serials.size(); i-- > 0;) serials[i] -= serials[0];
  return serials;
}

// Groups with blend modes, their fills partly outside the dirty area: the
// area drawn alone equals the same area of a full redraw. A group is drawn
// as a shape only without a dirty area; either way it takes one serial, so
// the fills after it are numbered alike.
TEST(RenderTraversal, APartialRedrawMatchesTheFullOneInsideTheDirtyArea) {
  Scene scene;
  DisplayNode& multiply = scene.sprite(scene.root(), 1);
  multiply.setBlendMode(3);
  scene.shape(multiply, 1, {0, 30, 0, 64}, 0xFF40C0FF);
  DisplayNode& inner = scene.sprite(multiply, 2);
  inner.setBlendMode(8);  // add
  inner.setColourTransform(alphaHalf());
  scene.shape(inner, 1, {0, 28, 10, 40}, 0xFF3080FF);
  scene.shape(inner, 2, {36, 60, 20, 50}, 0xC0FF4020);
  scene.shape(multiply, 3, {34, 64, 0, 64}, 0xFFFFFF80);
  DisplayNode& layer = scene.sprite(scene.root(), 2);
  layer.setBlendMode(2);
  layer.setColourTransform(alphaHalf());
  scene.shape(layer, 1, {10, 54, 30, 60}, kBlue);
  scene.shape(layer, 2, {20, 44, 0, 40}, 0x80FF00FF);
  scene.updatePass();
  // Without a dirty area even the empty groups are drawn as shapes; the
  // whole buffer as the dirty area leaves them out. Both must agree.
  const IntRect whole{0, 64, 0, 64};
  const IntRect right{32, 64, 0, 64};
  scene.render();
  std::vector<uint32_t> full;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) full.push_back(scene.pixel(x, y));
  const std::vector<uint32_t> drawnSerials = serialsOf(scene.root());
  for (const IntRect* dirty : {&whole, &right}) {
    scene.render(dirty);
    if (dirty == &whole) EXPECT_EQ(serialsOf(scene.root()), drawnSerials);
    int32_t differing = 0;
    for (int32_t y = dirty->ymin; y < dirty->ymax; ++y)
      for (int32_t x = dirty->xmin; x < dirty->xmax; ++x)
        differing += scene.pixel(x, y) != full[static_cast<size_t>(y * 64 + x)];
    EXPECT_EQ(differing, 0) << dirty->xmin;
  }
}

}  // namespace

namespace {

std::vector<uint32_t> pixelsOf(const Scene& scene) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) out.push_back(scene.pixel(x, y));
  return out;
}

// Through the stage's own redraw: after each change, drawing only the
// rectangles the update pass made dirty leaves the buffer as a full
// redraw does, for masks, clipping layers and blended groups.
TEST(RenderTraversal, TheStagesDirtyRedrawEqualsAFullRedrawAfterEachChange) {
  Scene scene;
  DisplayNode& masked = scene.shape(scene.root(), 1, {0, 40, 0, 40}, kRed);
  DisplayNode& holder = scene.sprite(scene.root(), 2);
  DisplayNode& mask = scene.shape(holder, 1, {0, 12, 0, 12}, kGreen);
  Scene::setTranslation(holder, 8, 8);
  Scene::linkMask(masked, mask);
  DisplayNode& layer = scene.shape(scene.root(), 3, {40, 56, 0, 64}, kGreen);
  layer.setClipDepth(4);
  DisplayNode& clipped = scene.shape(scene.root(), 4, {30, 64, 10, 30}, kBlue);
  DisplayNode& group = scene.sprite(scene.root(), 5);
  group.setBlendMode(2);
  group.setColourTransform(alphaHalf());
  DisplayNode& a = scene.shape(group, 1, {4, 24, 44, 60}, kRed);
  scene.shape(group, 2, {16, 36, 48, 64}, kBlue);
  scene.redrawAll();

  struct Change {
    const char* what;
    std::function<void()> apply;
  } changes[] = {
      {"the mask moves", [&] { Scene::setTranslation(holder, 20, 14); holder.invalidate(); }},
      {"the masked node moves", [&] { Scene::setTranslation(masked, 3, 5); masked.invalidate(); }},
      {"the clipping layer moves", [&] { Scene::setTranslation(layer, -12, 20); layer.invalidate(); }},
      {"a clipped node moves", [&] { Scene::setTranslation(clipped, 0, 20); clipped.invalidate(); }},
      {"a group's child moves", [&] { Scene::setTranslation(a, 30, -20); a.invalidate(); }},
      {"a group hides", [&] { group.flags &= ~DisplayNodeFlag::kVisible; group.invalidate(); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    scene.redrawDirty();
    const std::vector<uint32_t> incremental = pixelsOf(scene);
    scene.redrawAll();
    EXPECT_EQ(incremental, pixelsOf(scene));
  }
}

}  // namespace
