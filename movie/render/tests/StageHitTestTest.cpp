// The stage's hit tests by what nodes paint: the topmost node whose fills
// or strokes cover a point, with invisible nodes, masks and clipping layers
// taking no part where they draw nothing; and the interactive test of text
// fields through the text-field seam.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "movie/display/TextFieldInput.h"
#include "movie/host/HostContext.h"
#include "movie/render/ViewTransform.h"
#include "movie/render/tests/TraversalScene.h"
#include "runtime/memory/Memory.h"

using namespace traversal_test;

namespace {

constexpr int32_t kSide = 64;
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The pixel colours each node paints, so that a drawn pixel names the
// nodes that may be found there.
struct Painted {
  std::map<const DisplayNode*, std::set<uint32_t>> colours;
  void add(const DisplayNode& node, uint32_t rgba) { colours[&node].insert(argbOf(rgba)); }
};

// Draws the tree at one sub-pixel a pixel, where a pixel is either covered
// or not, and hit-tests every pixel: a pixel of the background finds no
// node, a pixel of a node's colour finds a node that paints it.
void expectHitsWherePainted(Scene& scene, const Painted& painted) {
  scene.render();
  int32_t mismatches = 0;
  int32_t hits = 0;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      const uint32_t pixel = scene.pixel(x, y);
      const DisplayNode* found = scene.stage().hitTest({x, y});
      bool agrees = false;
      if (pixel == Scene::kBackground) {
        agrees = found == nullptr;
      } else if (found != nullptr) {
        auto it = painted.colours.find(found);
        agrees = it != painted.colours.end() && it->second.count(pixel) != 0;
        ++hits;
      }
      if (!agrees && ++mismatches <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << pixel;
    }
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(hits, 0);
}

TEST(StageHitTest, TheViewIsTheIdentityWithoutAViewTransform) {
  Scene scene;
  EXPECT_TRUE(scene.stage().viewMatrix().isNearlyIdentity());
  EXPECT_EQ(scene.stage().viewFactor(), 1);
}

// Overlapping squares, a stroked one, and a sprite moved right that holds
// one more: every pixel finds the node drawn on top there.
TEST(StageHitTest, EveryPixelFindsTheTopmostNodePaintedThere) {
  Scene scene;
  Painted painted;
  DisplayNode& lower = scene.shape(scene.root(), 1, {4, 30, 4, 30}, kRed);
  DisplayNode& upper = scene.shape(scene.root(), 2, {20, 44, 16, 40}, kGreen, 3);
  DisplayNode& holder = scene.sprite(scene.root(), 3);
  Scene::setTranslation(holder, 30, 20);
  DisplayNode& held = scene.shape(holder, 1, {0, 20, 0, 30}, kBlue);
  // A stroke without a fill is hit on the stroke only.
  DisplayNode& outline = scene.shape(scene.root(), 4, {6, 14, 44, 60}, kRed, 2, Scene::Filled::kNo);
  painted.add(lower, kRed);
  painted.add(upper, kGreen);
  painted.add(upper, kBlack);
  painted.add(held, kBlue);
  painted.add(outline, kBlack);
  expectHitsWherePainted(scene, painted);
  EXPECT_EQ(scene.stage().hitTest({10, 52}), nullptr);
  EXPECT_EQ(scene.stage().hitTest({6, 52}), &outline);
}

// Invisible nodes, masks and clipping layers draw nothing of their own,
// and clipped nodes draw only inside their layer: each variant of one tree
// is compared pixel by pixel with its drawing.
TEST(StageHitTest, HiddenNodesMasksAndClipLayersAreHitOnlyWhereTheyPaint) {
  struct Variant {
    const char* name;
    void (*change)(DisplayNode& lower, DisplayNode& upper, DisplayNode& holder);
  };
  const Variant variants[] = {
      {"all shown", [](DisplayNode&, DisplayNode&, DisplayNode&) {}},
      {"upper hidden", [](DisplayNode&, DisplayNode& upper, DisplayNode&) {
         upper.setFlagBits(DisplayNodeFlag::kVisible, false);
       }},
      {"holder hidden", [](DisplayNode&, DisplayNode&, DisplayNode& holder) {
         holder.setFlagBits(DisplayNodeFlag::kVisible, false);
       }},
      // The upper square clips the holder (depth 3) and not the lower one.
      {"upper clips", [](DisplayNode&, DisplayNode& upper, DisplayNode&) { upper.setClipDepth(3); }},
      // A hidden clipping layer still clips.
      {"hidden upper clips", [](DisplayNode&, DisplayNode& upper, DisplayNode&) {
         upper.setClipDepth(3);
         upper.setFlagBits(DisplayNodeFlag::kVisible, false);
       }},
      {"upper clips nothing above it", [](DisplayNode&, DisplayNode& upper, DisplayNode&) { upper.setClipDepth(2); }},
      {"holder masked by lower", [](DisplayNode& lower, DisplayNode&, DisplayNode& holder) {
         Scene::linkMask(holder, lower);
       }},
      {"holder is a mask without its masked node", [](DisplayNode&, DisplayNode&, DisplayNode& holder) {
         holder.flags |= DisplayNodeFlag::kIsMask;
       }},
  };
  for (const Variant& variant : variants) {
    SCOPED_TRACE(variant.name);
    Scene scene;
    Painted painted;
    DisplayNode& lower = scene.shape(scene.root(), 1, {4, 36, 4, 36}, kRed);
    DisplayNode& upper = scene.shape(scene.root(), 2, {20, 44, 16, 40}, kGreen, 2);
    DisplayNode& holder = scene.sprite(scene.root(), 3);
    Scene::setTranslation(holder, 10, 10);
    DisplayNode& first = scene.shape(holder, 1, {0, 40, 20, 30}, kBlue);
    DisplayNode& second = scene.shape(holder, 2, {25, 50, 0, 50}, kRed);
    painted.add(lower, kRed);
    painted.add(upper, kGreen);
    painted.add(upper, kBlack);
    painted.add(first, kBlue);
    painted.add(second, kRed);
    variant.change(lower, upper, holder);
    expectHitsWherePainted(scene, painted);
  }
}

// What a clipping layer clips with: a shape's fill, a sprite's subtree,
// and layers nested in the range of another.
TEST(StageHitTest, ClippedNodesAreHitOnlyInsideTheirLayer) {
  // A layer whose outline fills nothing draws no mask and clips nothing.
  enum class Layer { kShape, kSprite, kNested, kStrokeOnly, kUnfilled };
  for (Layer kind : {Layer::kShape, Layer::kSprite, Layer::kNested, Layer::kStrokeOnly, Layer::kUnfilled}) {
    SCOPED_TRACE(static_cast<int>(kind));
    Scene scene;
    Painted painted;
    DisplayNode* layer = nullptr;
    if (kind == Layer::kSprite) {
      layer = &scene.sprite(scene.root(), 1);
      (void)scene.shape(*layer, 1, {8, 24, 8, 56}, kGreen);
      (void)scene.shape(*layer, 2, {8, 56, 40, 56}, kGreen);
    } else if (kind == Layer::kStrokeOnly) {
      layer = &scene.shape(scene.root(), 1, {12, 52, 12, 52}, kGreen, 3, Scene::Filled::kNo);
    } else if (kind == Layer::kUnfilled) {
      layer = &scene.shape(scene.root(), 1, {12, 52, 12, 52}, kGreen, 0, Scene::Filled::kNo);
    } else {
      layer = &scene.shape(scene.root(), 1, {8, 40, 8, 40}, kGreen);
    }
    layer->setClipDepth(kind == Layer::kNested ? 4 : 3);
    DisplayNode& wide = scene.shape(scene.root(), 2, {0, 64, 0, 30}, kRed);
    if (kind == Layer::kNested) {
      DisplayNode& inner = scene.shape(scene.root(), 3, {20, 60, 20, 60}, kGreen);
      inner.setClipDepth(4);
    }
    DisplayNode& tall = scene.shape(scene.root(), 4, {30, 50, 0, 64}, kBlue);
    DisplayNode& free = scene.shape(scene.root(), 5, {0, 10, 50, 64}, kBlack);
    painted.add(wide, kRed);
    painted.add(tall, kBlue);
    painted.add(free, kBlack);
    expectHitsWherePainted(scene, painted);
  }
}

// A masked node outside its mask is not hit, inside it is; the mask itself
// never is.
TEST(StageHitTest, AMaskedNodeIsHitOnlyInsideItsMask) {
  Scene scene;
  DisplayNode& mask = scene.sprite(scene.root(), 1);
  (void)scene.shape(mask, 1, {0, 20, 0, 20}, kGreen);
  (void)scene.shape(mask, 2, {40, 60, 40, 60}, kGreen);
  DisplayNode& content = scene.shape(scene.root(), 2, {10, 50, 10, 50}, kRed);
  Scene::linkMask(content, mask);
  const struct {
    IntPoint point;
    const DisplayNode* found;
  } rows[] = {
      {{15, 15}, &content}, {{45, 45}, &content}, {{30, 30}, nullptr}, {{5, 5}, nullptr}, {{55, 55}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.point.x) + "," + std::to_string(row.point.y));
    EXPECT_EQ(scene.stage().hitTest(row.point), row.found);
  }
  Painted painted;
  painted.add(content, kRed);
  expectHitsWherePainted(scene, painted);
}

// The parts of a mask draw with one mask fill, so where two of them
// overlap their crossings cancel and the mask lets nothing through; a hit
// follows the same rule.
TEST(StageHitTest, OverlappingPartsOfAMaskMaskAsTheyDraw) {
  Scene scene;
  DisplayNode& mask = scene.sprite(scene.root(), 1);
  (void)scene.shape(mask, 1, {0, 40, 0, 40}, kGreen);
  (void)scene.shape(mask, 2, {20, 60, 20, 60}, kGreen);
  DisplayNode& content = scene.shape(scene.root(), 2, {5, 64, 5, 64}, kRed);
  Scene::linkMask(content, mask);
  Painted painted;
  painted.add(content, kRed);
  expectHitsWherePainted(scene, painted);
  EXPECT_EQ(scene.stage().hitTest({10, 10}), &content);
  EXPECT_EQ(scene.stage().hitTest({30, 30}), nullptr);
  EXPECT_EQ(scene.stage().hitTest({50, 50}), &content);
}

// Window points go to the anti-aliasing grid first, at any quality, and
// points far outside saturate on the way instead of wrapping onto the stage.
TEST(StageHitTest, WindowPointsAreScaledToTheGridAndSaturate) {
  for (int32_t quality : {0, 1, 2}) {
    SCOPED_TRACE(quality);
    Scene scene;
    DisplayNode& lower = scene.shape(scene.root(), 1, {0, 2000, 0, 2000}, kRed);
    DisplayNode& upper = scene.shape(scene.root(), 2, {1000, 3000, 1000, 3000}, kGreen);
    DisplayNode& holder = scene.sprite(scene.root(), 3);
    Scene::setTranslation(holder, 20000, 0);
    DisplayNode& held = scene.shape(holder, 1, {0, 2000, 0, 2000}, kBlue);
    (void)scene.stage().setViewTransform({0, 2000, 0, 2000}, {0, 100, 0, 100}, quality, ScaleWord::kNoScale);
    ASSERT_EQ(scene.stage().viewFactor(), 1 << quality);
    const struct {
      IntPoint point;
      const DisplayNode* found;
    } rows[] = {
        {{25, 25}, &lower},    {{75, 75}, &upper},  {{100, 100}, &upper},   {{120, 140}, &upper},
        {{151, 10}, nullptr},  {{1050, 50}, &held}, {{950, 50}, nullptr},   {{-1, -1}, nullptr},
        {{kMax, kMin}, nullptr}, {{kMin, kMax}, nullptr}, {{kMax, kMax}, nullptr}, {{kMin, 50}, nullptr},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(std::to_string(row.point.x) + "," + std::to_string(row.point.y));
      EXPECT_EQ(scene.stage().hitTest(row.point), row.found);
    }
  }
}

// A test before the first draw builds render objects while the rasterizer
// has no target; the nodes still draw as they would have without it.
TEST(StageHitTest, ATestBeforeTheFirstDrawLeavesTheDrawingAsItWas) {
  auto build = [](Scene& scene) {
    DisplayNode& mask = scene.shape(scene.root(), 1, {0, 30, 0, 30}, kGreen);
    DisplayNode& content = scene.shape(scene.root(), 2, {10, 50, 10, 50}, kRed, 2);
    Scene::linkMask(content, mask);
    (void)scene.shape(scene.root(), 3, {40, 60, 0, 20}, kBlue);
  };
  Scene untouched;
  build(untouched);
  untouched.render();
  Scene tested;
  build(tested);
  for (int32_t y = 0; y < kSide; y += 3)
    for (int32_t x = 0; x < kSide; x += 3) (void)tested.stage().hitTest({x, y});
  tested.render();
  int32_t differing = 0;
  for (int32_t y = 0; y < kSide; ++y)
    for (int32_t x = 0; x < kSide; ++x) differing += untouched.pixel(x, y) != tested.pixel(x, y);
  EXPECT_EQ(differing, 0);
}

// When the render objects cannot be built the node is not hit; nothing
// breaks, and the next test with memory finds it.
TEST(StageHitTest, ANodeWhoseRenderObjectsCannotBeBuiltIsNotHit) {
  Scene scene;
  DisplayNode& square = scene.shape(scene.root(), 1, {10, 50, 10, 50}, kRed);
  for (size_t failing = 1; failing <= 40; ++failing) {
    SCOPED_TRACE(failing);
    square.releaseRenderCache();
    setAllocationFailureCountdown(failing);
    const DisplayNode* found = scene.stage().hitTest({30, 30});
    const bool failed = allocationFailureCountdown() == 0;
    setAllocationFailureCountdown(0);
    if (failing == 1) {
      EXPECT_EQ(found, nullptr);
    }
    if (!failed) {
      EXPECT_EQ(found, &square);
    }
    EXPECT_TRUE(found == nullptr || found == &square);
  }
  square.releaseRenderCache();
  EXPECT_EQ(scene.stage().hitTest({30, 30}), &square);
}

// Text fields as the text layer shows them: bounds in the node's space,
// flags, links in window pixels and inline objects.
class FieldsForTest final : public TextFieldInput {
 public:
  struct Field {
    IntRect bounds;
    uint32_t flags = 0;
    IntRect linkPixels;  //!< empty: no link
    bool inlineObjects = false;
  };
  std::map<const DisplayNode*, Field> fields;

  bool hasField(const DisplayNode& node) const override { return fields.count(&node) != 0; }
  uint32_t fieldFlags(const DisplayNode& node) const override { return find(node).flags; }
  IntRect fieldBounds(const DisplayNode& node) const override { return find(node).bounds; }
  bool linkAt(const DisplayNode& node, const IntPoint& point) const override {
    const IntRect& link = find(node).linkPixels;
    return !link.isEmpty() && IntRect::containsPoint(link, point);
  }
  bool hasInlineObjects(const DisplayNode& node) const override { return find(node).inlineObjects; }
  struct PointerCall {
    const DisplayNode* node;
    IntPoint point;
    TextPointerCode code;
  };
  std::vector<PointerCall> pointerCalls;
  void handlePointer(DisplayNode& node, const IntPoint& point, TextPointerCode code) override {
    pointerCalls.push_back({&node, point, code});
  }

 private:
  const Field& find(const DisplayNode& node) const {
    static const Field none;
    auto it = fields.find(&node);
    return it != fields.end() ? it->second : none;
  }
};

// An edit-text node is found in its field's bounds, taken back through its
// matrix (here turned a quarter and doubled); with only links selectable
// it is an interactive target only over a link; a node without a field is
// never found. Inline objects are searched inside a field that has them.
TEST(StageHitTest, TextFieldsAreFoundByTheirFieldsBoundsAndLinks) {
  Scene scene;
  FieldsForTest fields;
  scene.player().setTextFieldInput(&fields);
  DisplayNode& turned = scene.sprite(scene.root(), 1);
  turned.definition->kind = DefinitionKind::kEditText;
  // (x, y) -> (-2y, 2x) + (40, 4): the field {0..10, 0..12} covers x 16..40, y 4..24.
  turned.matrix = Matrix2D::makeFixed(0, 0x20000, -0x20000, 0, 40, 4);
  fields.fields[&turned] = {{0, 10, 0, 12}, 0, {}, false};
  DisplayNode& links = scene.sprite(scene.root(), 2);
  links.definition->kind = DefinitionKind::kEditText;
  Scene::setTranslation(links, 0, 40);
  fields.fields[&links] = {{0, 30, 0, 20}, TextFieldFlag::kNotSelectable, {5, 10, 45, 50}, false};
  DisplayNode& bare = scene.sprite(scene.root(), 3);
  bare.definition->kind = DefinitionKind::kEditText;
  Scene::setTranslation(bare, 50, 50);
  DisplayNode& host = scene.sprite(scene.root(), 4);
  host.definition->kind = DefinitionKind::kEditText;
  Scene::setTranslation(host, 44, 0);
  fields.fields[&host] = {{0, 20, 0, 30}, 0, {}, true};
  DisplayNode& inlined = scene.sprite(host, 1);
  inlined.definition->kind = DefinitionKind::kEditText;
  Scene::setTranslation(inlined, 4, 4);
  fields.fields[&inlined] = {{0, 6, 0, 6}, 0, {}, false};
  const struct {
    IntPoint point;
    const DisplayNode* topmost;
    const DisplayNode* interactive;
  } rows[] = {
      {{20, 10}, &turned, &turned},  {{38, 22}, &turned, &turned}, {{10, 10}, nullptr, nullptr},
      {{20, 26}, nullptr, nullptr},  {{7, 47}, &links, &links},    {{20, 50}, &links, nullptr},
      {{52, 52}, nullptr, nullptr},  {{46, 20}, &host, &host},     {{50, 8}, &inlined, &inlined},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.point.x) + "," + std::to_string(row.point.y));
    EXPECT_EQ(scene.stage().hitTest(row.point), row.topmost);
    EXPECT_EQ(scene.stage().interactiveHitTest(row.point, false), row.interactive);
  }
  fields.fields[&host].inlineObjects = false;
  EXPECT_EQ(scene.stage().interactiveHitTest({50, 8}, false), &host);
  scene.player().setTextFieldInput(nullptr);
}

// The interactive test finds nothing outside the stage surface, however far.
TEST(StageHitTest, TheInteractiveTestFindsNothingOutsideTheSurface) {
  Scene scene;
  FieldsForTest fields;
  scene.player().setTextFieldInput(&fields);
  DisplayNode& field = scene.sprite(scene.root(), 1);
  field.definition->kind = DefinitionKind::kEditText;
  fields.fields[&field] = {{-100000, 100000, -100000, 100000}, 0, {}, false};
  EXPECT_EQ(scene.stage().interactiveHitTest({30, 30}, false), &field);
  EXPECT_EQ(scene.stage().hitTest({-30, 30}), &field);
  for (IntPoint far : {IntPoint{-30, 30}, IntPoint{30, 65}, IntPoint{kMax, kMax}, IntPoint{kMin, kMin},
                       IntPoint{kMax, 0}, IntPoint{0, kMin}}) {
    SCOPED_TRACE(std::to_string(far.x) + "," + std::to_string(far.y));
    EXPECT_EQ(scene.stage().interactiveHitTest(far, false), nullptr);
  }
  scene.player().setTextFieldInput(nullptr);
}

// A pointer event reaches the node's field with the code of the event and
// of the process's button state, and the node is marked for drawing; a
// node without a field receives nothing.
TEST(StageHitTest, PointerEventsReachTheTextFieldWithTheButtonState) {
  Scene scene;
  FieldsForTest fields;
  scene.player().setTextFieldInput(&fields);
  DisplayNode& field = scene.sprite(scene.root(), 1);
  field.definition->kind = DefinitionKind::kEditText;
  fields.fields[&field] = {{0, 20, 0, 20}, 0, {}, false};
  DisplayNode& bare = scene.sprite(scene.root(), 2);
  bare.definition->kind = DefinitionKind::kEditText;
  HostContext& host = scene.player().host();
  const struct {
    bool buttonEvent;
    bool down;
    TextPointerCode code;
  } rows[] = {
      {true, true, TextPointerCode::kButtonDown},
      {true, false, TextPointerCode::kButtonUp},
      {false, true, TextPointerCode::kMoveWithButton},
      {false, false, TextPointerCode::kMove},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.buttonEvent) + " " + std::to_string(row.down));
    fields.pointerCalls.clear();
    field.flags &= ~DisplayNodeFlag::kChanged;
    host.setMouseButtonDown(row.down);
    field.sendPointerToText({7, 9}, row.buttonEvent);
    bare.sendPointerToText({7, 9}, row.buttonEvent);
    ASSERT_EQ(fields.pointerCalls.size(), 1u);
    EXPECT_EQ(fields.pointerCalls[0].node, &field);
    EXPECT_EQ(fields.pointerCalls[0].point, (IntPoint{7, 9}));
    EXPECT_EQ(fields.pointerCalls[0].code, row.code);
    EXPECT_TRUE(field.hasFlag(DisplayNodeFlag::kChanged));
  }
  host.setMouseButtonDown(false);
  scene.player().setTextFieldInput(nullptr);
}

}  // namespace
