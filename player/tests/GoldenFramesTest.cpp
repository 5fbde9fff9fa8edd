// Golden frames: generated movies played on a headless player and drawn by
// the engine, each compared with cairo's drawing of the same scene
// description (never with an earlier engine image).
//
// Bounds. The stage draws with 4 x 4 sub-pixel coverage (16 levels) where
// cairo computes exact coverage, and its strokes are its own offset curves;
// cairo's drawing is moved as the engine samples (half a sub-row up, and
// gradients read at each pixel's corner), so the insides of areas agree to
// a level or two and only edge pixels differ, by up to about a quarter of
// the colour contrast (more under the non-linear blend modes, which
// magnify a partly covered pixel's difference). Each scene is held to three
// figures over the whole frame, red, green and blue:
//   - the mean absolute difference per channel, at most kMeanBound (the
//     scenes measure 0.1 to 0.9; a missing, misplaced or wrongly coloured
//     area of 1% of the frame adds about 1 to 2);
//   - the share of pixels with a channel off by more than kOverLevels, at
//     most kOverShare (measured at most 0.55%, in the blend modes; other
//     scenes stay below 0.15%);
//   - the largest channel difference, at most kLargestBound (measured at
//     most 92, at stroke corners and blended edges): a pixel drawn in the
//     wrong colour altogether is caught even where the area is too small
//     to move the other two.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "movie/display/DisplayNode.h"
#include "movie/render/DrawingCommandList.h"
#include "player/tests/StageRenderSupport.h"
#include "tests/support/StageScene.h"

using namespace stage_scene;
using stage_render::Difference;
using stage_render::PlayedStage;

namespace {

constexpr double kMeanBound = 1.5;
constexpr int kOverLevels = 48;
constexpr double kOverShare = 0.01;
constexpr int kLargestBound = 160;

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 150;

Scene baseScene() {
  Scene scene;
  scene.width = kWidth;
  scene.height = kHeight;
  scene.background = Rgba{240, 236, 224, 255};
  return scene;
}

#if ENGINE_HAVE_CAIRO
// Writes the two images beside each other as PNG files when GOLDEN_FRAMES_OUT
// names a directory, for a look at a failing scene.
void keepImages(const char* name, PixelBuffer* frame, cairo_surface_t* cairo) {
  const char* directory = std::getenv("GOLDEN_FRAMES_OUT");
  if (directory == nullptr) return;
  const std::string base = std::string(directory) + "/" + name;
  cairo_surface_write_to_png(cairo, (base + "-cairo.png").c_str());
  if (frame == nullptr) return;
  PixelBuffer& engine = *frame;
  const int w = cairo_image_surface_get_width(cairo), h = cairo_image_surface_get_height(cairo);
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(copy);
  if (engine.lockBits()) {
    uint8_t* data = cairo_image_surface_get_data(copy);
    const int stride = cairo_image_surface_get_stride(copy);
    for (int y = 0; y < h && y < engine.height; ++y) {
      for (int x = 0; x < w && x < engine.width; ++x) {
        const uint8_t* e = stage_render::enginePixel(engine, x, y);
        uint8_t* c = data + static_cast<ptrdiff_t>(y) * stride + 4 * x;
        c[0] = e[0], c[1] = e[1], c[2] = e[2], c[3] = 255;
      }
    }
  }
  engine.unlockBits();
  cairo_surface_mark_dirty(copy);
  cairo_surface_write_to_png(copy, (base + "-engine.png").c_str());
  cairo_surface_destroy(copy);
}

// Plays the scene's movie, draws its first frame (after prepare, when
// given, changed the stage) and compares it with cairo's drawing of
// reference (the scene itself unless given).
void expectLikeCairo(const char* name, const Scene& scene, double scale,
                     const std::function<void(PlayedStage&)>& prepare = {}, const Scene* reference = nullptr) {
  SCOPED_TRACE(name);
  const int32_t w = static_cast<int32_t>(std::lround(scene.width * scale));
  const int32_t h = static_cast<int32_t>(std::lround(scene.height * scale));
  PlayedStage stage(movieOf(scene), w, h);
  ASSERT_NE(stage.root, nullptr);
  if (prepare) prepare(stage);
  PixelBuffer* frame = stage.draw();
  cairo_surface_t* cairo = drawWithCairo(reference != nullptr ? *reference : scene, scale);
  keepImages(name, frame, cairo);
  if (frame == nullptr) cairo_surface_destroy(cairo);
  ASSERT_NE(frame, nullptr);
  const Difference d = stage_render::compare(*frame, cairo, kOverLevels);
  cairo_surface_destroy(cairo);
  EXPECT_EQ(d.width, w);
  EXPECT_EQ(d.height, h);
  EXPECT_LE(d.mean, kMeanBound) << d.describe();
  EXPECT_LE(d.overShare, kOverShare) << d.describe();
  EXPECT_LE(d.largest, kLargestBound) << d.describe();
  std::printf("[ golden   ] %-16s %s\n", name, d.describe().c_str());
}
#define GOLDEN_TEST(name) TEST(GoldenFrames, name)
#else
#define GOLDEN_TEST(name) TEST(GoldenFrames, DISABLED_##name)
void expectLikeCairo(const char*, const Scene&, double, const std::function<void(PlayedStage&)>& = {},
                     const Scene* = nullptr) {}
#endif

// ---------------------------------------------------------------------------
// Fills

GOLDEN_TEST(SolidFillsOfLinesCurvesAndHoles) {
  Scene scene = baseScene();
  scene.shapes.push_back(solidShape(1, Rgba{200, 30, 40, 255}, {rectangle(0, 0, 1200, 800)}));
  scene.shapes.push_back(solidShape(2, Rgba{20, 120, 220, 255}, {polygon({{0, 0}, {1400, 300}, {300, 1100}})}));
  scene.shapes.push_back(solidShape(3, Rgba{40, 160, 60, 255}, {circle(0, 0, 600)}));
  // A frame: the inner contour cuts a hole.
  scene.shapes.push_back(
      solidShape(4, Rgba{90, 60, 140, 255}, {rectangle(0, 0, 1000, 1000), rectangle(250, 250, 750, 750)}));
  scene.shapes.push_back(solidShape(5, Rgba{250, 200, 0, 128}, {rectangle(0, 0, 1600, 600)}));
  scene.items = {place(1, 1, translation(200, 200)), place(2, 2, rotationScale(20, 1.2, 0.8, 1700, 300)),
                 place(3, 3, translation(3400, 900)), place(4, 4, rotationScale(-15, 1, 1, 400, 1600)),
                 place(5, 5, rotationScale(10, 1, 1, 1200, 1200))};
  expectLikeCairo("solid", scene, 1);
  expectLikeCairo("solid-scale-2", scene, 2);
}

Shape gradientShape(uint16_t id, PaintKind kind, Contour contour, const Matrix2D& matrix, std::vector<Stop> stops,
                    int16_t focal = 0) {
  Shape s;
  s.id = id;
  Fill f;
  f.kind = kind;
  f.matrix = matrix;
  f.stops = std::move(stops);
  f.focal = focal;
  s.fill = f;
  s.contours = {std::move(contour)};
  return s;
}

GOLDEN_TEST(LinearRadialAndFocalGradients) {
  Scene scene = baseScene();
  const std::vector<Stop> three = {{0, {255, 0, 0, 255}}, {128, {255, 255, 0, 255}}, {255, {0, 0, 255, 255}}};
  const std::vector<Stop> two = {{30, {20, 20, 20, 255}}, {220, {250, 250, 250, 255}}};
  // The gradient square (32768 twips a side) onto a 1400-twip box, turned.
  const double s = 1400.0 / 32768;
  scene.shapes.push_back(
      gradientShape(1, PaintKind::kLinear, rectangle(0, 0, 1400, 1400), rotationScale(30, s, s, 700, 700), three));
  scene.shapes.push_back(gradientShape(2, PaintKind::kRadial, circle(700, 700, 700), affine(s, 0, 0, s, 700, 700), two));
  scene.shapes.push_back(
      gradientShape(3, PaintKind::kFocal, circle(700, 700, 700), rotationScale(-40, s, s * 0.8, 700, 700), three, -160));
  scene.items = {place(1, 1, translation(100, 200)), place(2, 2, translation(1600, 200)),
                 place(3, 3, translation(2200, 1400))};
  expectLikeCairo("gradients", scene, 1);
}

// A bitmap fill naming no bitmap definition draws solid red.
GOLDEN_TEST(ABitmapFillWithoutItsBitmapIsRed) {
  Scene scene = baseScene();
  Shape s;
  s.id = 1;
  Fill f;
  f.kind = PaintKind::kMissingBitmap;
  f.bitmapId = 77;
  f.matrix = affine(20, 0, 0, 20, 0, 0);
  s.fill = f;
  s.contours = {rectangle(0, 0, 1600, 1000)};
  scene.shapes.push_back(s);
  scene.items = {place(1, 1, rotationScale(12, 1, 1, 800, 600))};
  expectLikeCairo("missing-bitmap", scene, 1);
}

// ---------------------------------------------------------------------------
// Strokes

GOLDEN_TEST(StrokesOfEveryCapAndJoin) {
  Scene scene = baseScene();
  const std::vector<Point> zigzag = {{0, 600}, {350, 0}, {650, 700}, {950, 100}};
  const StrokeCap caps[] = {StrokeCap::kRound, StrokeCap::kNone, StrokeCap::kSquare};
  const StrokeJoin joins[] = {StrokeJoin::kRound, StrokeJoin::kBevel, StrokeJoin::kMiter};
  uint16_t id = 1;
  for (int c = 0; c < 3; ++c) {
    for (int j = 0; j < 3; ++j, ++id) {
      const Rgba colour{static_cast<uint8_t>(60 * c + 40), static_cast<uint8_t>(70 * j + 30), 160, 255};
      scene.shapes.push_back(strokedShape(id, polygon(zigzag, false), 120, joins[j], caps[c], colour));
      scene.items.push_back(place(id, id, translation(150 + 1150 * j, 200 + 950 * c)));
    }
  }
  // A closed outline joins at its start; a curved one strokes the curve.
  Shape closed = strokedShape(id, rectangle(0, 0, 400, 300), 100, StrokeJoin::kMiter, StrokeCap::kNone, {0, 0, 0, 255});
  closed.fill = Fill{};
  closed.fill->colour = Rgba{255, 255, 255, 255};
  scene.shapes.push_back(closed);
  scene.items.push_back(place(id, id, rotationScale(25, 1, 1, 3450, 350)));
  ++id;
  scene.shapes.push_back(strokedShape(id, circle(0, 0, 220), 60, StrokeJoin::kRound, StrokeCap::kRound, {200, 0, 120, 160}));
  scene.items.push_back(place(id, id, translation(3700, 2200)));
  expectLikeCairo("strokes", scene, 1);
}

// ---------------------------------------------------------------------------
// Sprites, clip layers, masks and blend modes

GOLDEN_TEST(NestedSpritesWithMatricesAndColourTransforms) {
  Scene scene = baseScene();
  scene.shapes.push_back(solidShape(1, Rgba{220, 80, 40, 255}, {rectangle(-300, -200, 300, 200)}));
  scene.shapes.push_back(solidShape(2, Rgba{30, 90, 200, 200}, {circle(0, 0, 250)}));
  Sprite inner;
  inner.id = 10;
  inner.items = {place(1, 1, rotationScale(15, 1, 1, 0, 0)), place(2, 2, translation(350, 150))};
  Sprite outer;
  outer.id = 11;
  Item a = place(10, 1, translation(-500, 0));
  Item b = place(10, 2, rotationScale(-30, 0.7, 1.1, 600, 300));
  b.colour = colourTransform(128, 256, 256, 256, 100, -40, 0, 0);
  outer.items = {a, b};
  scene.sprites = {inner, outer};
  Item top = place(11, 1, rotationScale(10, 1.3, 1.3, 1900, 1300));
  top.colour = colourTransform(256, 200, 256, 200, 0, 30, 20, 0);
  scene.items = {top, place(10, 2, rotationScale(-70, 0.6, 0.6, 3300, 600))};
  expectLikeCairo("nested-sprites", scene, 1);
}

GOLDEN_TEST(AClipLayerClipsTheDepthsUpToItsClipDepth) {
  Scene scene = baseScene();
  scene.shapes.push_back(solidShape(1, Rgba{0, 0, 0, 255}, {circle(0, 0, 1100)}));
  scene.shapes.push_back(solidShape(2, Rgba{200, 40, 40, 255}, {rectangle(0, 0, 2400, 700)}));
  scene.shapes.push_back(solidShape(3, Rgba{40, 40, 200, 180}, {rectangle(0, 0, 700, 2400)}));
  Item clip = place(1, 1, translation(2000, 1500));
  clip.clipDepth = 3;
  scene.items = {clip, place(2, 2, translation(600, 900)), place(3, 3, translation(1500, 200)),
                 place(2, 4, rotationScale(0, 0.5, 0.5, 2600, 2400))};
  expectLikeCairo("clip-layer", scene, 1);
}

// The mask link is set on the nodes directly (the script call that links
// them is not built): the masked sprite shows only where the mask shape is.
GOLDEN_TEST(AMaskLinkedNodeShowsOnlyInsideItsMask) {
  Scene scene = baseScene();
  scene.shapes.push_back(solidShape(1, Rgba{0, 0, 0, 255}, {circle(0, 0, 900), rectangle(-1800, -200, 1800, 200)}));
  scene.shapes.push_back(solidShape(2, Rgba{30, 160, 90, 255}, {rectangle(0, 0, 3000, 2200)}));
  scene.shapes.push_back(solidShape(3, Rgba{230, 120, 0, 255}, {polygon({{0, 0}, {2000, 400}, {600, 1800}})}));
  Sprite masked;
  masked.id = 10;
  masked.items = {place(2, 1, translation(0, 0)), place(3, 2, translation(500, 200))};
  scene.sprites = {masked};
  scene.items = {place(1, 1, rotationScale(20, 1, 1, 2000, 1500)), place(10, 2, translation(500, 400))};
  // cairo draws the same as a clip layer.
  Scene reference = scene;
  reference.items[0].clipDepth = 2;
  expectLikeCairo(
      "mask-link", scene, 1,
      [](PlayedStage& stage) { ASSERT_TRUE(stage.linkFirstChildAsMask()); },
      &reference);
}

GOLDEN_TEST(BlendModesOverAStripedBackground) {
  Scene scene = baseScene();
  // Stripes of four colours under every blended shape.
  const Rgba stripes[] = {{250, 250, 250, 255}, {200, 40, 40, 255}, {40, 160, 60, 255}, {30, 30, 120, 255}};
  for (int i = 0; i < 4; ++i) {
    scene.shapes.push_back(solidShape(static_cast<uint16_t>(1 + i), stripes[i], {rectangle(0, 0, kWidth * 20, 750)}));
    scene.items.push_back(place(static_cast<uint16_t>(1 + i), static_cast<uint16_t>(1 + i), translation(0, 750 * i)));
  }
  scene.shapes.push_back(solidShape(10, Rgba{180, 120, 220, 255}, {rectangle(0, 0, 450, 2800)}));
  scene.shapes.push_back(solidShape(11, Rgba{250, 210, 60, 255}, {circle(225, 1400, 220)}));
  Sprite pair;
  pair.id = 12;
  pair.items = {place(10, 1, translation(0, 0)), place(11, 2, translation(0, 0))};
  scene.sprites = {pair};
  const uint8_t modes[] = {2, 3, 4, 5, 6, 7, 8, 13, 14};
  uint16_t depth = 10;
  for (uint8_t mode : modes) {
    Item item = place(12, depth, translation(100 + 430 * (depth - 10), 100));
    item.blend = mode;
    scene.items.push_back(item);
    ++depth;
  }
  expectLikeCairo("blend-modes", scene, 1);
}

// ---------------------------------------------------------------------------
// Morph shapes

GOLDEN_TEST(MorphShapesAtSeveralRatios) {
  Scene scene = baseScene();
  scene.morphs = {curvedSquareToDiamond(1, Rgba{220, 40, 40, 255}, Rgba{40, 80, 230, 160})};
  const uint16_t ratios[] = {0, 16384, 32768, 49152, 65535};
  for (int i = 0; i < 5; ++i) {
    Item item = place(1, static_cast<uint16_t>(i + 1), translation(200 + 760 * i, 1000));
    item.ratio = ratios[i];
    scene.items.push_back(item);
  }
  expectLikeCairo("morphs", scene, 1);
}

// ---------------------------------------------------------------------------
// The nine-region grid

// cairo's side maps each point as the grid does: the margins keep their
// size in the parent's space, the centre stretches.
Contour gridMapped(const Contour& c, const IntRect& bounds, const IntRect& grid, const Matrix2D& placement) {
  const double sx = placement.getA(), sy = placement.getD();
  auto map = [&](double v, int32_t bmin, int32_t gmin, int32_t gmax, int32_t bmax, double scale, double shift) {
    const double t0 = bmin * scale + shift, t3 = bmax * scale + shift;
    const double t1 = t0 + (gmin - bmin), t2 = t3 - (bmax - gmax);
    if (v <= gmin) return t0 + (v - bmin);
    if (v >= gmax) return t2 + (v - gmax);
    return t1 + (v - gmin) * (t2 - t1) / (gmax - gmin);
  };
  auto point = [&](Point p) {
    return Point{static_cast<int32_t>(std::lround(map(p.x, bounds.xmin, grid.xmin, grid.xmax, bounds.xmax, sx, placement.tx))),
                 static_cast<int32_t>(std::lround(map(p.y, bounds.ymin, grid.ymin, grid.ymax, bounds.ymax, sy, placement.ty)))};
  };
  Contour out;
  out.start = point(c.start);
  for (const Segment& s : c.segments) out.segments.push_back({s.curve, point(s.control), point(s.to)});
  return out;
}

GOLDEN_TEST(TheNineRegionGridKeepsTheCornersAndStretchesTheMiddle) {
  Scene scene = baseScene();
  // A panel with a border and corner marks, 1000 x 800 twips.
  const IntRect bounds{0, 1000, 0, 800};
  const IntRect grid{200, 800, 200, 600};
  std::vector<Contour> border = {rectangle(0, 0, 1000, 800), rectangle(100, 100, 900, 700)};
  std::vector<Contour> marks = {polygon({{0, 0}, {200, 0}, {0, 200}}), polygon({{1000, 800}, {800, 800}, {1000, 600}}),
                                rectangle(300, 300, 700, 500)};
  scene.shapes.push_back(solidShape(1, Rgba{40, 60, 160, 255}, border));
  scene.shapes.push_back(solidShape(2, Rgba{220, 120, 30, 255}, marks));
  Sprite panel;
  panel.id = 10;
  panel.items = {place(1, 1, translation(0, 0)), place(2, 2, translation(0, 0))};
  panel.grid = grid;
  scene.sprites = {panel};
  const Matrix2D stretched = affine(3.2, 0, 0, 1.6, 200, 300);
  scene.items = {place(10, 1, stretched), place(10, 2, affine(1, 0, 0, 1, 3000, 1700))};
  // cairo draws the stretched panel's shapes with their points mapped.
  Scene reference = scene;
  reference.sprites.clear();
  reference.shapes.clear();
  std::vector<Contour> mappedBorder, mappedMarks;
  for (const Contour& c : border) mappedBorder.push_back(gridMapped(c, bounds, grid, stretched));
  for (const Contour& c : marks) mappedMarks.push_back(gridMapped(c, bounds, grid, stretched));
  reference.shapes.push_back(solidShape(1, Rgba{40, 60, 160, 255}, border));
  reference.shapes.push_back(solidShape(2, Rgba{220, 120, 30, 255}, marks));
  reference.shapes.push_back(solidShape(3, Rgba{40, 60, 160, 255}, mappedBorder));
  reference.shapes.push_back(solidShape(4, Rgba{220, 120, 30, 255}, mappedMarks));
  reference.items = {place(3, 1, translation(0, 0)), place(4, 2, translation(0, 0)),
                     place(1, 3, affine(1, 0, 0, 1, 3000, 1700)), place(2, 4, affine(1, 0, 0, 1, 3000, 1700))};
  expectLikeCairo("nine-grid", scene, 1, {}, &reference);
}

// ---------------------------------------------------------------------------
// Drawing lists

// The shape's contours as drawing commands: its fill (solid or gradient),
// its line, then each contour from a move.
void drawShape(DrawingCommandList& list, const Shape& shape) {
  if (shape.line) {
    const Line& l = *shape.line;
    const uint32_t rgb = uint32_t{l.colour.r} << 16 | uint32_t{l.colour.g} << 8 | l.colour.b;
    list.appendStrokeStyle(l.width / 20.0, rgb, l.colour.a * 100.0 / 255, false, strokeFlags(l.join, l.cap, l.cap),
                           l.miter);
  } else {
    // A line style lasts until the next: a shape without a line ends it.
    list.appendStrokeStyle(0, 0, 0, true, 0, 0);
  }
  if (shape.fill) {
    const Fill& f = *shape.fill;
    if (f.kind == PaintKind::kSolid) {
      const uint32_t rgb = uint32_t{f.colour.r} << 16 | uint32_t{f.colour.g} << 8 | f.colour.b;
      list.appendSolidFill(rgb, f.colour.a * 100.0 / 255, false);
    } else {
      std::vector<uint32_t> colours;
      std::vector<double> alphas, ratios;
      for (const Stop& stop : f.stops) {
        colours.push_back(uint32_t{stop.colour.r} << 16 | uint32_t{stop.colour.g} << 8 | stop.colour.b);
        alphas.push_back(stop.colour.a * 100.0 / 255);
        ratios.push_back(stop.ratio);
      }
      const DrawingGradientStops stops{static_cast<int32_t>(colours.size()), colours.data(), alphas.data(),
                                       ratios.data()};
      const int32_t focal = f.kind == PaintKind::kFocal ? (f.focal & 0x1FF) : 0;
      ASSERT_TRUE(list.appendGradientFill(f.kind == PaintKind::kLinear, stops, f.matrix, false, focal, false));
    }
  }
  for (const Contour& contour : shape.contours) {
    list.appendMove(contour.start.x, contour.start.y);
    for (const Segment& segment : contour.segments) {
      if (segment.curve)
        list.appendCurve(segment.control.x, segment.control.y, segment.to.x, segment.to.y);
      else
        list.appendLine(segment.to.x, segment.to.y);
    }
  }
  if (shape.fill) list.appendFillEnd();
}

// Shapes drawn by drawing lists into an empty sprite, against cairo's
// drawing of the same shapes placed in the sprite.
GOLDEN_TEST(DrawingListsDrawFillsLinesCurvesAndGradients) {
  Scene reference = baseScene();
  reference.shapes.push_back(solidShape(1, Rgba{200, 30, 40, 255}, {rectangle(0, 0, 1200, 800)}));
  Shape outlined = solidShape(2, Rgba{20, 120, 220, 255}, {circle(700, 700, 600), rectangle(500, 500, 900, 900)});
  Line line;
  line.width = 60;
  line.colour = Rgba{20, 20, 20, 255};
  outlined.line = line;
  reference.shapes.push_back(outlined);
  const double s = 1400.0 / 32768;
  reference.shapes.push_back(gradientShape(3, PaintKind::kLinear, rectangle(0, 0, 1400, 1400),
                                           rotationScale(30, s, s, 700, 700),
                                           {{0, {255, 0, 0, 255}}, {128, {255, 255, 0, 255}}, {255, {0, 0, 255, 255}}}));
  Shape stroke;
  stroke.id = 4;
  Line thick;
  thick.width = 100;
  thick.colour = Rgba{40, 160, 60, 255};
  thick.join = StrokeJoin::kMiter;
  thick.cap = StrokeCap::kSquare;
  stroke.line = thick;
  Contour zigzag = polygon({{0, 0}, {600, 500}, {1200, 0}, {1800, 500}}, false);
  zigzag.segments.push_back(Segment{true, {2400, 1200}, {1200, 1400}});
  stroke.contours = {zigzag};
  reference.shapes.push_back(stroke);

  Sprite holder;
  holder.id = 10;
  holder.items = {place(1, 1, translation(200, 200)), place(2, 2, translation(1600, 150)),
                  place(3, 3, translation(2200, 1400)), place(4, 4, translation(300, 1500))};
  reference.sprites = {holder};
  reference.items = {place(10, 1, translation(100, 100))};

  Scene scene = baseScene();
  Sprite empty;
  empty.id = 10;
  scene.sprites = {empty};
  scene.items = reference.items;
  expectLikeCairo(
      "drawing", scene, 1,
      [&reference, &holder](PlayedStage& stage) {
        DisplayNode* root = stage.root->displayNode();
        ASSERT_NE(root, nullptr);
        DisplayNode* sprite = root->firstChild.get();
        ASSERT_NE(sprite, nullptr);
        DrawingCommandList* list = new DrawingCommandList(sprite);
        sprite->setDrawing(list);
        ASSERT_EQ(sprite->extras->drawing, list);
        // Each shape at its placement: the translations are whole twips.
        for (const Item& item : holder.items) {
          const Shape& shape = *reference.shape(item.id);
          Shape moved = shape;
          for (Contour& contour : moved.contours) {
            auto shift = [&item](Point& p) {
              p.x += item.matrix.tx;
              p.y += item.matrix.ty;
            };
            shift(contour.start);
            for (Segment& segment : contour.segments) {
              shift(segment.to);
              shift(segment.control);
            }
          }
          if (moved.fill && moved.fill->kind != PaintKind::kSolid) {
            moved.fill->matrix.tx += item.matrix.tx;
            moved.fill->matrix.ty += item.matrix.ty;
          }
          drawShape(*list, moved);
        }
      },
      &reference);
  expectLikeCairo(
      "drawing-cleared", scene, 1,
      [](PlayedStage& stage) {
        DisplayNode* sprite = stage.root->displayNode()->firstChild.get();
        ASSERT_NE(sprite, nullptr);
        DrawingCommandList* list = new DrawingCommandList(sprite);
        sprite->setDrawing(list);
        list->appendSolidFill(0xFF0000, 100, false);
        list->appendMove(0, 0);
        list->appendLine(2000, 0);
        list->appendLine(2000, 2000);
        list->appendFillEnd();
        ASSERT_NE(stage.draw(), nullptr);
        list->clear();
      });
}

}  // namespace
