// The interactive hit test on played movies: buttons are hit by their
// hit-area records, wherever their visible records are, for both button
// forms, and sprites acting as buttons by their hit-area clip or their own
// subtree; sprite mode finds the outermost sprite under the point.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/timeline/ClipEventList.h"
#include "movie/timeline/MovieInstance.h"
#include "player/tests/ClipEventTestSupport.h"
#include "player/tests/StageRenderSupport.h"
#include "tests/support/StageScene.h"

using namespace stage_scene;
using stage_render::PlayedStage;

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr uint32_t kBackgroundRgb = 0xF0ECE0;
constexpr uint32_t kHitShapeRgb = 0x2060C0;
constexpr uint32_t kUpShapeRgb = 0xC03020;

uint32_t colourWord(uint32_t rgb) { return 0xFF000000u | (rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16; }

uint32_t pixelRgb(PixelBuffer& frame, int32_t x, int32_t y) {
  const uint8_t* p = stage_render::enginePixel(frame, x, y);
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

enum class ButtonForm { kFirst, kSecond };

struct ButtonRecordSpec {
  uint8_t flags;
  uint16_t id;
  uint16_t depth;
  Matrix2D matrix;
};

// A button definition of either form: its records, then for the first
// form an empty action block. cutAfter > 0 ends the tag that many bytes
// into the record list, inside a record.
void defineButton(TimelineBuilder& out, ButtonForm form, uint16_t id, const std::vector<ButtonRecordSpec>& records,
                  int32_t cutAfter = 0) {
  RecordWriter list;
  ColourTransform identity;
  identity.setIdentity();
  for (const ButtonRecordSpec& record : records) {
    list.u8(record.flags);
    list.u16(record.id);
    list.u16(record.depth);
    list.matrix(record.matrix);
    if (form == ButtonForm::kSecond) list.colourTransform(identity, AlphaForm::kWithAlpha);
  }
  ByteVector bytes = list.bytes();
  if (cutAfter > 0) {
    bytes.resize(static_cast<size_t>(cutAfter));
  } else {
    bytes.push_back(0);
    if (form == ButtonForm::kFirst) bytes.push_back(0);
  }
  RecordWriter body;
  body.u16(id);
  if (form == ButtonForm::kSecond) {
    body.u8(0);   // not tracked as a menu
    body.u16(0);  // no condition records
  }
  body.bytes(bytes);
  out.tag(form == ButtonForm::kFirst ? 7 : 34, body);
}

void defineSolid(TimelineBuilder& out, uint16_t id, uint32_t rgb, const Contour& contour) {
  Shape shape;
  shape.id = id;
  shape.fill = Fill{};
  shape.fill->colour = Rgba{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), 255};
  shape.contours = {contour};
  defineShape(out, shape);
}

const Matrix2D kHitRecordMatrix = rotationScale(25, 1.2, 0.8, 900, 800);
const Matrix2D kButtonMatrix = rotationScale(-10, 1, 1, 200, 400);

// A button whose up record (a square, left) and hit-area record (a leaf
// of two curves, right, turned and scaled) lie apart, placed turned and
// scaled. Beneath it a sprite shows the hit-area shape under the same
// matrices, so the drawn sprite is where the button must be hit.
ByteVector buttonMovie(ButtonForm form, bool withHitRecord, int32_t cutAfter = 0) {
  MovieBuilder movie(8, IntRect{0, kWidth * kTwips, 0, kHeight * kTwips});
  movie.backgroundColour(colourWord(kBackgroundRgb));
  Contour leaf;
  leaf.start = {0, 0};
  leaf.segments = {{true, {700, -500}, {1200, 300}}, {true, {300, 800}, {0, 0}}};
  defineSolid(movie, 1, kHitShapeRgb, leaf);
  defineSolid(movie, 2, kUpShapeRgb, rectangle(0, 0, 600, 600));
  std::vector<ButtonRecordSpec> records = {{0x01, 2, 1, translation(0, 0)}};
  if (withHitRecord) records.push_back({0x08, 1, 2, kHitRecordMatrix});
  defineButton(movie, form, 3, records, cutAfter);
  TimelineBuilder reference;
  Placement inner = Placement::of(1, 1, nullptr);
  inner.matrix = kHitRecordMatrix;
  reference.placeObject2(inner);
  reference.showFrame();
  reference.end();
  movie.defineSprite(4, reference);
  Placement shown = Placement::of(4, 1, nullptr);
  shown.matrix = kButtonMatrix;
  movie.placeObject2(shown);
  Placement button = Placement::of(3, 2, nullptr);
  button.matrix = kButtonMatrix;
  movie.placeObject2(button);
  movie.showFrame();
  return movie.build();
}

const DisplayNode* buttonNodeOf(PlayedStage& stage) {
  for (DisplayNode* node = stage.root->displayNode()->firstChild; node != nullptr; node = node->nextSibling)
    if (node->kindCode() == static_cast<uint8_t>(DefinitionKind::kButton)) return node;
  return nullptr;
}

// Every pixel wholly of the hit-area shape's colour finds the button, and
// no other pixel does: not the background, not the visible up record.
TEST(InteractiveHitTest, AButtonIsHitByItsHitAreaRecordsOnly) {
  for (ButtonForm form : {ButtonForm::kFirst, ButtonForm::kSecond}) {
    for (int quality : {0, 2}) {
      SCOPED_TRACE(std::string(form == ButtonForm::kFirst ? "first form" : "second form") + " at quality " +
                   std::to_string(quality));
      PlayedStage stage(buttonMovie(form, true), kWidth, kHeight, quality);
      ASSERT_NE(stage.root, nullptr);
      PixelBuffer* frame = stage.draw();
      ASSERT_NE(frame, nullptr);
      const DisplayNode* button = buttonNodeOf(stage);
      ASSERT_NE(button, nullptr);
      StageView& view = *stage.player->stage();
      int32_t hits = 0, misses = 0, mismatches = 0;
      ASSERT_TRUE(frame->lockBits());
      for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
          const uint32_t rgb = pixelRgb(*frame, x, y);
          if (rgb != kBackgroundRgb && rgb != kHitShapeRgb && rgb != kUpShapeRgb) continue;
          const DisplayNode* found = view.interactiveHitTest({x, y}, false);
          const DisplayNode* expected = rgb == kHitShapeRgb ? button : nullptr;
          if (found != expected) {
            if (++mismatches <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " colour " << std::hex << rgb;
          } else {
            ++(expected != nullptr ? hits : misses);
          }
        }
      }
      frame->unlockBits();
      EXPECT_EQ(mismatches, 0);
      EXPECT_GT(hits, 400);
      EXPECT_GT(misses, 4000);
    }
  }
}

// A button without hit-area records, or whose record list is cut short
// inside its hit record, is never hit; nothing else goes wrong.
TEST(InteractiveHitTest, AButtonWithoutAWholeHitRecordIsNeverHit) {
  const struct {
    const char* name;
    ButtonForm form;
    bool withHitRecord;
    int32_t cutAfter;
  } rows[] = {
      {"first form, no hit record", ButtonForm::kFirst, false, 0},
      {"second form, no hit record", ButtonForm::kSecond, false, 0},
      {"first form, hit record cut", ButtonForm::kFirst, true, 12},
      {"second form, hit record cut", ButtonForm::kSecond, true, 14},
      {"second form, cut after the flags", ButtonForm::kSecond, true, 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    PlayedStage stage(buttonMovie(row.form, row.withHitRecord, row.cutAfter), kWidth, kHeight, 2);
    ASSERT_NE(stage.root, nullptr);
    ASSERT_NE(stage.draw(), nullptr);
    StageView& view = *stage.player->stage();
    for (int32_t y = 0; y < kHeight; y += 2)
      for (int32_t x = 0; x < kWidth; x += 2) ASSERT_EQ(view.interactiveHitTest({x, y}, false), nullptr);
  }
}

// The outermost sprite below the movie's own node that holds the node.
const DisplayNode* outermostSprite(const DisplayNode* node, const DisplayNode* movieNode) {
  const DisplayNode* outer = nullptr;
  for (; node != nullptr && node != movieNode; node = node->parent)
    if (node->isSpriteLike()) outer = node;
  return outer;
}

// In sprite mode a sprite is found wherever its subtree is hit, the
// outermost one wins; without it plain sprites are no targets.
TEST(InteractiveHitTest, SpriteModeFindsTheOutermostSpriteUnderThePoint) {
  Scene scene;
  scene.width = kWidth;
  scene.height = kHeight;
  Shape square;
  square.id = 1;
  square.fill = Fill{};
  square.fill->colour = Rgba{200, 40, 40, 255};
  square.contours = {rectangle(-300, -300, 300, 300), circle(0, 0, 150)};
  scene.shapes = {square};
  Sprite inner;
  inner.id = 10;
  inner.items = {place(1, 1, rotationScale(20, 1, 1, 0, 0))};
  Sprite outer;
  outer.id = 11;
  outer.items = {place(10, 1, translation(-400, 0)), place(10, 2, rotationScale(-30, 0.8, 1.2, 500, 300))};
  scene.sprites = {inner, outer};
  scene.items = {place(11, 1, rotationScale(10, 1.3, 1.3, 1400, 1100)), place(1, 2, translation(2600, 600)),
                 place(10, 3, translation(2600, 1900))};
  PlayedStage stage(movieOf(scene), kWidth, kHeight, 2);
  ASSERT_NE(stage.root, nullptr);
  ASSERT_NE(stage.draw(), nullptr);
  StageView& view = *stage.player->stage();
  const DisplayNode* movieNode = stage.root->displayNode();
  int32_t spritesFound = 0, shapesOnly = 0;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      const DisplayNode* leaf = view.hitTest({x, y});
      const DisplayNode* expected = outermostSprite(leaf, movieNode);
      ASSERT_EQ(view.interactiveHitTest({x, y}, true), expected) << x << "," << y;
      ASSERT_EQ(view.interactiveHitTest({x, y}, false), nullptr) << x << "," << y;
      if (expected != nullptr) ++spritesFound;
      if (leaf != nullptr && expected == nullptr) ++shapesOnly;
    }
  }
  EXPECT_GT(spritesFound, 500);
  EXPECT_GT(shapesOnly, 100);
}

// A sprite with a button handler is hit where its own subtree is painted;
// once its script object names a hit-area clip, only over that clip, even
// while the clip is hidden. A sprite without such handlers is no target.
TEST(InteractiveHitTest, ASpriteActingAsAButtonIsHitOverItsHitAreaClip) {
  MovieBuilder movie(8, IntRect{0, kWidth * kTwips, 0, kHeight * kTwips});
  movie.backgroundColour(colourWord(kBackgroundRgb));
  defineSolid(movie, 1, kUpShapeRgb, rectangle(0, 0, 1200, 1000));
  defineSolid(movie, 2, kHitShapeRgb, circle(0, 0, 500));
  for (uint16_t shape : {1, 2}) {
    TimelineBuilder sprite;
    sprite.placeObject2(Placement::of(shape, 1, nullptr));
    sprite.showFrame();
    sprite.end();
    movie.defineSprite(static_cast<uint16_t>(9 + shape), sprite);
  }
  Placement face = Placement::of(10, 1, "face");
  face.matrix = rotationScale(-15, 1, 1, 300, 400);
  face.clipActions = clipevents::clipActions({{ClipEvent::kPress, ByteVector{0}}}, 8);
  movie.placeObject2(face);
  Placement area = Placement::of(11, 2, "area");
  area.matrix = rotationScale(20, 1.2, 1, 2600, 1500);
  movie.placeObject2(area);
  Placement plain = Placement::of(10, 3, "plain");
  plain.matrix = translation(100, 1900);
  plain.clipActions = clipevents::clipActions({{ClipEvent::kPointerDown, ByteVector{0}}}, 8);
  movie.placeObject2(plain);
  movie.showFrame();
  PlayedStage stage(movie.build(), kWidth, kHeight, 2);
  ASSERT_NE(stage.root, nullptr);
  PixelBuffer* frame = stage.draw();
  ASSERT_NE(frame, nullptr);
  DisplayNode* movieNode = stage.root->displayNode();
  DisplayNode* button = movieNode->firstChild.get();
  ASSERT_NE(button, nullptr);
  DisplayNode* areaNode = button->nextSibling.get();
  ASSERT_NE(areaNode, nullptr);
  ASSERT_NE(areaNode->nextSibling.get(), nullptr);
  ASSERT_TRUE(button->actsAsButton());
  ASSERT_FALSE(areaNode->nextSibling->actsAsButton());
  StageView& view = *stage.player->stage();
  // Pixels of the face and of the plain sprite share the face's colour;
  // only the button's own are hits before the hit area is named.
  auto expectHits = [&](const char* phase, uint32_t hitColour, bool faceOnly) {
    SCOPED_TRACE(phase);
    int32_t hits = 0, mismatches = 0;
    ASSERT_TRUE(frame->lockBits());
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const uint32_t rgb = pixelRgb(*frame, x, y);
        if (rgb != kBackgroundRgb && rgb != kHitShapeRgb && rgb != kUpShapeRgb) continue;
        const DisplayNode* under = faceOnly ? view.hitTest({x, y}) : nullptr;
        const bool onButton = rgb == hitColour && (!faceOnly || (under != nullptr && under->parent == button));
        const DisplayNode* found = view.interactiveHitTest({x, y}, false);
        if (found != (onButton ? button : nullptr)) {
          if (++mismatches <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " colour " << std::hex << rgb;
        } else if (onButton) {
          ++hits;
        }
      }
    }
    frame->unlockBits();
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(hits, 500);
  };
  expectHits("own subtree", kUpShapeRgb, true);
  ScriptObject* areaFace = StageView::clipScriptObject(*areaNode->ownTimeline());
  ASSERT_NE(areaFace, nullptr);
  stage.player->setVariable(button->ownTimeline(),
                            stage.player->inputMemberName(MovieOwner::InputMember::kHitArea),
                            stage.player->clipReferenceValue(*areaFace));
  areaNode->setFlagBits(DisplayNodeFlag::kVisible, false);
  expectHits("hidden hit-area clip", kHitShapeRgb, false);
}

// A sprite acting as a button takes the pointer wherever it is hit, also
// from a button inside it; where it is not hit, that button still is.
TEST(InteractiveHitTest, ASpriteActingAsAButtonCoversTheButtonsInsideItWhereItIsHit) {
  MovieBuilder movie(8, IntRect{0, kWidth * kTwips, 0, kHeight * kTwips});
  Contour leaf;
  leaf.start = {0, 0};
  leaf.segments = {{true, {700, -500}, {1200, 300}}, {true, {300, 800}, {0, 0}}};
  defineSolid(movie, 1, kHitShapeRgb, leaf);
  defineSolid(movie, 2, kUpShapeRgb, rectangle(0, 0, 600, 600));
  defineButton(movie, ButtonForm::kSecond, 3, {{0x01, 2, 1, translation(0, 0)}, {0x08, 1, 2, kHitRecordMatrix}});
  // The outer sprite holds the button and, over the left part of its hit
  // area, a square of its own.
  TimelineBuilder outer;
  Placement inner = Placement::of(3, 1, nullptr);
  inner.matrix = kButtonMatrix;
  outer.placeObject2(inner);
  Placement cover = Placement::of(2, 2, nullptr);
  cover.matrix = translation(1000, 1000);
  outer.placeObject2(cover);
  outer.showFrame();
  outer.end();
  movie.defineSprite(5, outer);
  Placement outerPlaced = Placement::of(5, 1, "outer");
  outerPlaced.clipActions = clipevents::clipActions({{ClipEvent::kPress, ByteVector{0}}}, 8);
  movie.placeObject2(outerPlaced);
  movie.showFrame();
  PlayedStage stage(movie.build(), kWidth, kHeight, 2);
  ASSERT_NE(stage.root, nullptr);
  ASSERT_NE(stage.draw(), nullptr);
  DisplayNode* outerNode = stage.root->displayNode()->firstChild.get();
  ASSERT_NE(outerNode, nullptr);
  ASSERT_TRUE(outerNode->actsAsButton());
  DisplayNode* button = outerNode->firstChild.get();
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->kindCode(), static_cast<uint8_t>(DefinitionKind::kButton));
  // Points of the hit area (leaf space to pixels), under the square and not.
  auto pixelOf = [](IntPoint leafPoint) {
    Matrix2D record = kHitRecordMatrix, placed = kButtonMatrix;
    const IntPoint twips = Matrix2D::transformPoint(Matrix2D::concat(&record, &placed), leafPoint);
    return IntPoint{twips.x / kTwips, twips.y / kTwips};
  };
  StageView& view = *stage.player->stage();
  const IntPoint covered = pixelOf({250, 150});
  const IntPoint open = pixelOf({1000, 250});
  ASSERT_NE(view.hitTest(covered), nullptr);
  ASSERT_EQ(view.hitTest(open), nullptr);
  EXPECT_EQ(view.interactiveHitTest(covered, false), outerNode);
  EXPECT_EQ(view.interactiveHitTest(open, false), button);
  EXPECT_EQ(view.interactiveHitTest({150, 110}, false), nullptr);
}

}  // namespace
