// Hit tests against the engine's own drawing: generated movies are played
// and drawn, then every pixel is hit-tested. A pixel of the background
// finds no node, a pixel wholly in one node's colour finds that node; the
// anti-aliased pixels along edges, partly covered, are not compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "player/tests/StageRenderSupport.h"
#include "tests/support/StageScene.h"

using namespace stage_scene;
using stage_render::PlayedStage;

namespace {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 150;
const Rgba kBackground{240, 236, 224, 255};

uint32_t rgbOf(Rgba c) { return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b; }

Scene baseScene() {
  Scene scene;
  scene.width = kWidth;
  scene.height = kHeight;
  scene.background = kBackground;
  return scene;
}

// The colours (0xRRGGBB) each shape or morph of the scene paints.
std::map<uint16_t, std::set<uint32_t>> paintedColours(const Scene& scene) {
  std::map<uint16_t, std::set<uint32_t>> out;
  for (const Shape& shape : scene.shapes) {
    if (shape.fill) out[shape.id].insert(rgbOf(shape.fill->colour));
    if (shape.line) out[shape.id].insert(rgbOf(shape.line->colour));
  }
  for (const Morph& morph : scene.morphs) out[morph.id].insert(rgbOf(morph.startColour));
  return out;
}

struct Tally {
  int32_t hits = 0;        // pixels of a node's colour, found as that node
  int32_t misses = 0;      // background pixels, where nothing was found
  int32_t skipped = 0;     // edge pixels
  int32_t mismatches = 0;
};

// Hit-tests every pixel of the drawn frame against its colour.
Tally compareWithFrame(PlayedStage& stage, PixelBuffer& frame, const Scene& scene) {
  const std::map<uint16_t, std::set<uint32_t>> colours = paintedColours(scene);
  std::set<uint32_t> anyColour;
  for (const auto& entry : colours) anyColour.insert(entry.second.begin(), entry.second.end());
  StageView& view = *stage.player->stage();
  Tally tally;
  EXPECT_TRUE(frame.lockBits());
  for (int32_t y = 0; y < frame.height; ++y) {
    for (int32_t x = 0; x < frame.width; ++x) {
      const uint8_t* p = stage_render::enginePixel(frame, x, y);
      const uint32_t rgb = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
      const bool background = rgb == rgbOf(kBackground);
      if (!background && anyColour.count(rgb) == 0) {
        ++tally.skipped;
        continue;
      }
      const DisplayNode* found = view.hitTest({x, y});
      bool agrees = found == nullptr;
      if (!background) {
        const auto it = found != nullptr && found->definition != nullptr ? colours.find(found->definition->id)
                                                                          : colours.end();
        agrees = it != colours.end() && it->second.count(rgb) != 0;
      }
      if (!agrees) {
        if (++tally.mismatches <= 5) ADD_FAILURE() << "pixel " << x << "," << y << " colour " << std::hex << rgb;
      } else {
        ++(background ? tally.misses : tally.hits);
      }
    }
  }
  frame.unlockBits();
  return tally;
}

struct CoverageCase {
  const char* name;
  std::function<Scene()> scene;
  // Changes the played stage before it is drawn (links masks).
  std::function<void(PlayedStage&)> prepare;
};

Scene curvesAndHoles() {
  Scene scene = baseScene();
  scene.shapes.push_back(solidShape(1, {200, 30, 40, 255}, {circle(0, 0, 600)}));
  // A frame and a ring: the inner contours cut holes.
  scene.shapes.push_back(solidShape(2, {90, 60, 140, 255}, {rectangle(0, 0, 1000, 1000), rectangle(250, 250, 750, 750)}));
  scene.shapes.push_back(solidShape(3, {20, 120, 220, 255}, {circle(0, 0, 700), circle(100, 0, 350)}));
  Contour leaf;
  leaf.start = {0, 0};
  leaf.segments = {{true, {900, -500}, {1400, 400}}, {true, {300, 900}, {0, 0}}};
  scene.shapes.push_back(solidShape(4, {40, 160, 60, 255}, {leaf}));
  scene.shapes.push_back(solidShape(5, {250, 200, 0, 255}, {polygon({{0, 0}, {1400, 300}, {300, 1100}})}));
  scene.items = {place(1, 1, translation(700, 700)), place(2, 2, rotationScale(-15, 1, 1, 1600, 300)),
                 place(3, 3, rotationScale(30, 1.3, 0.7, 3100, 900)), place(4, 4, rotationScale(10, 1.2, 1.2, 300, 1500)),
                 place(5, 5, rotationScale(20, 1.2, 0.8, 2200, 1700))};
  return scene;
}

Scene strokes() {
  Scene scene = baseScene();
  const std::vector<Point> zigzag = {{0, 600}, {350, 0}, {650, 700}, {950, 100}};
  const StrokeJoin joins[] = {StrokeJoin::kRound, StrokeJoin::kBevel, StrokeJoin::kMiter};
  const StrokeCap caps[] = {StrokeCap::kRound, StrokeCap::kNone, StrokeCap::kSquare};
  uint16_t id = 1;
  for (int j = 0; j < 3; ++j, ++id) {
    const Rgba colour{static_cast<uint8_t>(60 + 70 * j), 40, 160, 255};
    scene.shapes.push_back(strokedShape(id, polygon(zigzag, false), 140, joins[j], caps[j], colour));
    scene.items.push_back(place(id, id, rotationScale(8 * j, 1, 1, 150 + 1250 * j, 200)));
  }
  // A filled outline: the fill inside, its stroke over the edges.
  Shape closed = strokedShape(id, rectangle(0, 0, 900, 600), 120, StrokeJoin::kMiter, StrokeCap::kNone, {0, 0, 0, 255});
  closed.fill = Fill{};
  closed.fill->colour = Rgba{255, 255, 255, 255};
  scene.shapes.push_back(closed);
  scene.items.push_back(place(id, id, rotationScale(25, 1, 1, 900, 1400)));
  ++id;
  scene.shapes.push_back(strokedShape(id, circle(0, 0, 500), 160, StrokeJoin::kRound, StrokeCap::kRound, {200, 0, 120, 255}));
  scene.items.push_back(place(id, id, rotationScale(0, 1.5, 0.8, 3000, 2100)));
  return scene;
}

Scene rotatedAndScaledSprites() {
  Scene scene = baseScene();
  scene.shapes.push_back(solidShape(1, {220, 80, 40, 255}, {rectangle(-300, -200, 300, 200)}));
  scene.shapes.push_back(solidShape(2, {30, 90, 200, 255}, {circle(0, 0, 250)}));
  Sprite inner;
  inner.id = 10;
  inner.items = {place(1, 1, rotationScale(15, 1, 1, 0, 0)), place(2, 2, translation(350, 150))};
  Sprite outer;
  outer.id = 11;
  outer.items = {place(10, 1, translation(-500, 0)), place(10, 2, rotationScale(-30, 0.7, 1.1, 600, 300)),
                 place(10, 3, affine(1, 0.4, 0.3, 1, 200, -600))};
  scene.sprites = {inner, outer};
  scene.items = {place(11, 1, rotationScale(10, 1.3, 1.3, 1900, 1500)), place(10, 2, rotationScale(-70, 0.6, 2, 3400, 800))};
  return scene;
}

Scene clipLayers() {
  Scene scene = baseScene();
  scene.shapes.push_back(solidShape(1, {0, 0, 0, 255}, {circle(0, 0, 1100)}));
  scene.shapes.push_back(solidShape(2, {200, 40, 40, 255}, {rectangle(0, 0, 2400, 700)}));
  scene.shapes.push_back(solidShape(3, {40, 40, 200, 255}, {rectangle(0, 0, 700, 2400)}));
  scene.shapes.push_back(solidShape(4, {30, 170, 90, 255}, {rectangle(0, 0, 1600, 1600)}));
  // A sprite clips by its whole subtree: two bars.
  Sprite bars;
  bars.id = 10;
  bars.items = {place(2, 1, rotationScale(30, 0.5, 1, 0, 0)), place(3, 2, translation(400, 0))};
  scene.sprites = {bars};
  Item circleLayer = place(1, 1, rotationScale(0, 1, 0.7, 1700, 1300));
  circleLayer.clipDepth = 3;
  Item spriteLayer = place(10, 5, translation(2800, 200));
  spriteLayer.clipDepth = 6;
  scene.items = {circleLayer, place(2, 2, rotationScale(-20, 1, 1, 500, 900)), place(3, 3, translation(1500, 200)),
                 place(2, 4, rotationScale(0, 0.5, 0.5, 2600, 2400)), spriteLayer,
                 place(4, 6, rotationScale(10, 1, 1, 2700, 300))};
  return scene;
}

// The first two root items: the second is masked by the first.
Scene maskedSprite() {
  Scene scene = baseScene();
  scene.shapes.push_back(solidShape(1, {0, 0, 0, 255}, {circle(0, 0, 900), rectangle(-1800, -200, 1800, 200)}));
  scene.shapes.push_back(solidShape(2, {30, 160, 90, 255}, {rectangle(0, 0, 3000, 2200)}));
  scene.shapes.push_back(solidShape(3, {230, 120, 0, 255}, {polygon({{0, 0}, {2000, 400}, {600, 1800}})}));
  Sprite masked;
  masked.id = 10;
  masked.items = {place(2, 1, translation(0, 0)), place(3, 2, translation(500, 200))};
  scene.sprites = {masked};
  scene.items = {place(1, 1, rotationScale(20, 1, 1, 2000, 1500)), place(10, 2, translation(500, 400)),
                 place(3, 3, rotationScale(0, 0.4, 0.4, 3200, 2200))};
  return scene;
}

void linkFirstAsMask(PlayedStage& stage) { ASSERT_TRUE(stage.linkFirstChildAsMask()); }

Scene morphs() {
  Scene scene = baseScene();
  scene.morphs = {curvedSquareToDiamond(1, Rgba{220, 40, 40, 255}, Rgba{220, 40, 40, 255})};
  const uint16_t ratios[] = {0, 21845, 43690, 65535};
  for (int i = 0; i < 4; ++i) {
    Item item = place(1, static_cast<uint16_t>(i + 1), rotationScale(15 * i, 1.5, 1.5, 300 + 950 * i, 1000));
    item.ratio = ratios[i];
    scene.items.push_back(item);
  }
  return scene;
}

// A panel under a nine-region grid: the margins keep their size, the
// centre stretches, so parts lie beyond where the matrix alone takes them.
Scene nineGrid() {
  Scene scene = baseScene();
  scene.shapes.push_back(solidShape(1, {40, 60, 160, 255}, {rectangle(0, 0, 1000, 800), rectangle(100, 100, 900, 700)}));
  scene.shapes.push_back(solidShape(2, {220, 120, 30, 255},
                                    {polygon({{0, 0}, {200, 0}, {0, 200}}), polygon({{1000, 800}, {800, 800}, {1000, 600}}),
                                     rectangle(300, 300, 700, 500)}));
  Sprite panel;
  panel.id = 10;
  panel.items = {place(1, 1, translation(0, 0)), place(2, 2, translation(0, 0))};
  panel.grid = IntRect{200, 800, 200, 600};
  scene.sprites = {panel};
  scene.items = {place(10, 1, affine(3.2, 0, 0, 1.6, 200, 300)), place(10, 2, affine(0.6, 0, 0, 2.4, 3400, 400))};
  return scene;
}

// At quality 0 a pixel is covered or not, so every pixel is compared; at
// quality 2 the 16 samples of a pixel make partly covered edge pixels.
TEST(HitTestCoverage, EveryPixelFindsTheNodeThatCoversIt) {
  const CoverageCase cases[] = {
      {"curves and holes", curvesAndHoles, {}},
      {"strokes", strokes, {}},
      {"rotated and scaled sprites", rotatedAndScaledSprites, {}},
      {"clip layers", clipLayers, {}},
      {"masked sprite", maskedSprite, linkFirstAsMask},
      {"morph shapes", morphs, {}},
      {"nine-region grid", nineGrid, {}},
  };
  for (const CoverageCase& c : cases) {
    for (int quality : {0, 2}) {
      SCOPED_TRACE(std::string(c.name) + " at quality " + std::to_string(quality));
      const Scene scene = c.scene();
      PlayedStage stage(movieOf(scene), kWidth, kHeight, quality);
      ASSERT_NE(stage.root, nullptr);
      if (c.prepare) c.prepare(stage);
      PixelBuffer* frame = stage.draw();
      ASSERT_NE(frame, nullptr);
      const Tally tally = compareWithFrame(stage, *frame, scene);
      EXPECT_EQ(tally.mismatches, 0);
      // Enough of both kinds were compared: a few percent of the frame
      // at least is covered, and most of it is not.
      EXPECT_GT(tally.hits, kWidth * kHeight / 50);
      EXPECT_GT(tally.misses, kWidth * kHeight / 4);
      if (quality == 0) {
        EXPECT_EQ(tally.skipped, 0);
      }
      std::printf("[ coverage ] %-28s quality %d: %d hits, %d misses, %d edge pixels\n", c.name, quality, tally.hits,
                  tally.misses, tally.skipped);
    }
  }
}

// Inside a hole the crossings to one side pair up: the frame and the ring
// are missed there and hit on their material, as drawn.
TEST(HitTestCoverage, APointInAHoleMissesTheShape) {
  const Scene scene = curvesAndHoles();
  PlayedStage stage(movieOf(scene), kWidth, kHeight, 2);
  ASSERT_NE(stage.root, nullptr);
  PixelBuffer* frame = stage.draw();
  ASSERT_NE(frame, nullptr);
  const struct {
    const char* where;
    IntPoint pixel;
    uint16_t id;  // 0: nothing
  } rows[] = {
      {"frame's hole", {110, 33}, 0},
      {"frame's side", {92, 37}, 2},
      {"ring's hole", {160, 48}, 0},
      {"ring's side", {127, 29}, 3},
  };
  StageView& view = *stage.player->stage();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.where);
    ASSERT_TRUE(frame->lockBits());
    const uint8_t* p = stage_render::enginePixel(*frame, row.pixel.x, row.pixel.y);
    const uint32_t rgb = static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
    frame->unlockBits();
    const DisplayNode* found = view.hitTest(row.pixel);
    if (row.id == 0) {
      EXPECT_EQ(rgb, rgbOf(kBackground));
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(rgb, rgbOf(scene.shape(row.id)->fill->colour));
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(found->definition->id, row.id);
    }
  }
}

// A movie of the version: a clipping layer at depth 1 (a square shape, or
// a sprite holding that square) clips a wide bar at depth 2.
ByteVector clippedBarMovie(int version, bool spriteLayer) {
  MovieBuilder movie(version, IntRect{0, 200 * kTwips, 0, 150 * kTwips});
  ShapeBuilder square;
  square.setFill1(square.addSolidFill(0xFF000000));
  square.rectangle({0, 1000, 0, 1000});
  movie.defineShape(22, 1, square);
  ShapeBuilder bar;
  bar.setFill1(bar.addSolidFill(0xFF2020C0));
  bar.rectangle({0, 3000, 0, 600});
  movie.defineShape(22, 2, bar);
  TimelineBuilder holder;
  holder.placeObject2(Placement::of(1, 1, nullptr));
  holder.showFrame();
  holder.end();
  movie.defineSprite(3, holder);
  Placement layer = Placement::of(spriteLayer ? 3 : 1, 1, nullptr);
  layer.matrix = translation(400, 200);
  layer.clipDepth = 2;
  movie.placeObject2(layer);
  Placement clipped = Placement::of(2, 2, nullptr);
  clipped.matrix = translation(0, 400);
  movie.placeObject2(clipped);
  movie.showFrame();
  return movie.build();
}

// Below version 6 a clipping layer is tested by its own shape only: a
// sprite layer, whose subtree clips the drawing, lets nothing through to
// the hit test.
TEST(HitTestCoverage, VersionFiveClipLayersTestOnlyTheirOwnShape) {
  const struct {
    int version;
    bool spriteLayer;
    bool barHitInsideLayer;
  } rows[] = {{5, false, true}, {5, true, false}, {6, false, true}, {6, true, true}, {8, true, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.version) + (row.spriteLayer ? " sprite layer" : " shape layer"));
    PlayedStage stage(clippedBarMovie(row.version, row.spriteLayer), kWidth, kHeight, 2);
    ASSERT_NE(stage.root, nullptr);
    ASSERT_NE(stage.draw(), nullptr);
    StageView& view = *stage.player->stage();
    // Inside the layer (pixels 20..70, 10..60) and on the bar (y 20..50).
    const DisplayNode* inside = view.hitTest({40, 30});
    EXPECT_EQ(inside != nullptr, row.barHitInsideLayer);
    if (inside != nullptr) {
      EXPECT_EQ(inside->definition->id, 2);
    }
    // On the bar outside the layer, and inside the layer off the bar.
    EXPECT_EQ(view.hitTest({120, 30}), nullptr);
    EXPECT_EQ(view.hitTest({40, 55}), nullptr);
  }
}

}  // namespace
