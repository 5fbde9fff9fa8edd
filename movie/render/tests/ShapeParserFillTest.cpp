// Tests of the shape parser's fills: solid colours under colour transforms, gradients of every type, bitmap fills by movie version and factor, and bitmaps that are missing.
#include "movie/render/ShapeParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/StageView.h"
#include "movie/render/tests/ShapeParserTestSupport.h"
#include "movie/timeline/MovieInstance.h"
#include "render/BitmapRecord.h"
#include "tests/support/TestPlayer.h"

namespace {

using shape_test::kBackground;
using shape_test::kBlue;
using shape_test::kGreen;
using shape_test::kRed;
using shape_test::kRedPixel;
using shape_test::ParseOptions;
using shape_test::Parsed;
using shape_test::scale;
using shape_test::ShapeCanvas;

// Pixels are 0xAARRGGBB words, so shift 16 gives red, 8 green and 0 blue: 0xFF7F4000 yields 127,
// 64 and 0. The result is a signed int, which lets callers subtract two channels without wrapping.
int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }
int redOf(uint32_t pixel) { return channel(pixel, 16); }
int greenOf(uint32_t pixel) { return channel(pixel, 8); }
int blueOf(uint32_t pixel) { return channel(pixel, 0); }

// Every channel of a within tolerance of b's.
::testing::AssertionResult near(uint32_t a, uint32_t b, int tolerance) {
  // Shifts run 0, 8, 16 and 24, so alpha is held to the same tolerance as the colours, and the
  // first channel too far off ends the comparison.
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(channel(a, shift) - channel(b, shift)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << a << " is not near " << b;
  return ::testing::AssertionSuccess();
}

// A 32 x 32 twip square of one fill style, drawn at one pixel per twip.
ShapeBuilder squareOf(const std::function<int(ShapeBuilder&)>& addFill, int32_t side = 64) {
  ShapeBuilder shape;
  // The style has to be added to this same shape before it can be selected, which is why the
  // callback receives the builder and returns the style's index.
  shape.setFill1(addFill(shape));
  // Bounds are given as xmin, xmax, ymin, ymax. Callers that leave side out get 64 twips, enough
  // to cover a 64 x 64 canvas.
  shape.rectangle({0, side, 0, side});
  return shape;
}

// One pixel per twip at the canvas's factor.
ParseOptions atFactor(int32_t factor, int32_t version = 8) {
  ParseOptions options;
  // Scaling by the factor cancels the canvas's own reduction: at factor 4, twip 10 lands on raster
  // column 40, which is still canvas pixel 10. The tests can therefore probe the same coordinates
  // at both factors.
  options.matrix = scale(factor, factor);
  options.version = version;
  return options;
}

TEST(ShapeParserFills, SolidColoursTakeTheColourTransformAndPremultiplyTheirAlpha) {
  ShapeCanvas canvas;
  ParseOptions options;
  // Multipliers count in 256ths: red becomes 255 * 128 / 256 = 127 (0x7F), while green becomes 0 +
  // 64 (0x40).
  options.colour.red.multiplier = 128;
  options.colour.green.add = 64;
  canvas.draw(canvas.parseShape(squareOf([](ShapeBuilder& s) { return s.addSolidFill(kRed); }, 20), 2, options));
  EXPECT_TRUE(near(canvas.pixel(10, 10), 0xFF7F4000, 1));

  // Half-transparent red over the background: red 128 + 16 / 2, green
  // 32 / 2, blue 48 / 2, and an opaque result.
  ShapeCanvas translucent;
  // Style colours keep red in the low byte, unlike canvas pixels, so 0x800000FF is red with alpha
  // 128. Tag 32 is used because its colours carry an alpha; those of tag 2 are three bytes.
  const Parsed& parsed =
      translucent.parseShape(squareOf([](ShapeBuilder& s) { return s.addSolidFill(0x800000FF); }, 20), 32);
  ASSERT_TRUE(parsed.ok);
  // Alpha below 255 has to put the fill into blend mode 1, or the background would not show
  // through in the pixel checked next.
  EXPECT_EQ(parsed.fills->blendMode, 1);
  translucent.draw(parsed);
  EXPECT_TRUE(near(translucent.pixel(10, 10), 0xFF881018, 1));
}

TEST(ShapeParserFills, GradientsOfEveryTypeSpanTheirSquareAtEveryFactor) {
  // The gradient square (-16384..16384) onto the 64-twip square.
  const Matrix2D square = Matrix2D::makeFixed(128, 0, 0, 128, 32, 32);
  // Both factors must satisfy the same limits, since atFactor keeps one canvas pixel per twip.
  for (int32_t factor : {1, 4}) {
    SCOPED_TRACE(factor);
    {
      SCOPED_TRACE("linear");
      ShapeCanvas canvas(64, 64, factor);
      canvas.draw(canvas.parseShape(squareOf([&](ShapeBuilder& s) {
                                      return s.addGradientFill(0x10, square, {{0, kRed}, {255, kBlue}});
                                    }),
                                    2, atFactor(factor)));
      // Pixel 1 has its centre at 1.5 of 64, about ratio 6 of 255, so red is still near 249; pixel
      // 62 mirrors this for blue.
      EXPECT_GT(redOf(canvas.pixel(1, 32)), 240);
      EXPECT_GT(blueOf(canvas.pixel(62, 32)), 240);
      EXPECT_NEAR(redOf(canvas.pixel(32, 32)), 128, 12);
      EXPECT_NEAR(blueOf(canvas.pixel(32, 32)), 128, 12);
      // Linear along x only.
      EXPECT_TRUE(near(canvas.pixel(16, 2), canvas.pixel(16, 60), 1));
    }
    {
      SCOPED_TRACE("radial");
      ShapeCanvas canvas(64, 64, factor);
      canvas.draw(canvas.parseShape(squareOf([&](ShapeBuilder& s) {
                                      return s.addGradientFill(0x12, square, {{0, kGreen}, {255, kRed}});
                                    }),
                                    2, atFactor(factor)));
      EXPECT_GT(greenOf(canvas.pixel(32, 32)), 240);
      // The corner is about 43 pixels from the centre, past the radius of 32, so it takes the last
      // stop's colour.
      EXPECT_GT(redOf(canvas.pixel(1, 1)), 250);
      // Both points lie the same distance from the centre, one left and one above, so a radial
      // gradient must colour them alike.
      EXPECT_TRUE(near(canvas.pixel(10, 32), canvas.pixel(32, 10), 4));
    }
    {
      SCOPED_TRACE("focal");
      ShapeCanvas canvas(64, 64, factor);
      // A focal point three quarters of the radius to the right.
      canvas.draw(canvas.parseShape(squareOf([&](ShapeBuilder& s) {
                                      // The last argument is the focal position in 256ths of the
                                      // radius: 192 / 256 * 32 = 24, which puts the focus at x 32
                                      // + 24 = 56.
                                      return s.addGradientFill(0x13, square, {{0, kGreen}, {255, kRed}}, 0, 192);
                                    }),
                                    2, atFactor(factor)));
      // Pixel 55 touches the focus and stays close to the first stop, while pixel 9 is most of the
      // way to the left rim and has turned largely red.
      EXPECT_GT(greenOf(canvas.pixel(55, 32)), 200);
      EXPECT_GT(redOf(canvas.pixel(9, 32)), redOf(canvas.pixel(55, 32)) + 60);
    }
  }
}

TEST(ShapeParserFills, GradientStopsTakeTheColourTransform) {
  // The matrix terms are 16.16 fixed point: 16384 * 128 / 65536 = 32, and the translation of 32
  // moves -32..32 to 0..64.
  const Matrix2D square = Matrix2D::makeFixed(128, 0, 0, 128, 32, 32);
  ShapeCanvas canvas;
  ParseOptions options;
  // Red is multiplied away and blue raised to 255, so both stops turn pure blue and the result
  // does not depend on where along the gradient the pixel lies.
  options.colour.red.multiplier = 0;
  options.colour.blue.add = 255;
  const Parsed& parsed = canvas.parseShape(
      squareOf([&](ShapeBuilder& s) { return s.addGradientFill(0x10, square, {{0, kRed}, {255, kRed}}); }), 2,
      options);
  ASSERT_TRUE(parsed.ok);
  canvas.draw(parsed);
  EXPECT_TRUE(near(canvas.pixel(32, 32), 0xFF0000FF, 1));
}

// Hands out one bitmap for every bitmap definition.
class OneBitmap : public ShapeBitmapSource {
 public:
  // The definition is ignored, so a test decides what the parser receives by changing the bitmap
  // pointer alone.
  BitmapRecord* bitmapOf(DefinitionRecord&) override {
    ++asked;
    return bitmap;
  }
  // Borrowed, not owned. Null plays the part of a source that has no image.
  BitmapRecord* bitmap = nullptr;
  int asked = 0;
};

// A movie with a bitmap definition (id 5) and a shape definition (id 6).
struct BitmapMovie {
  Player* player = Player::create(8);
  std::unique_ptr<StageView> stage{new StageView()};
  MovieInstance* movie = nullptr;
  BitmapRecord bitmap;
  OneBitmap source;

  BitmapMovie() {
    // The player and the stage come from member initialisers, which run before this body, so both
    // exist when the movie is created on them.
    movie = MovieInstance::createMovie(stage.get(), player, 0);
    EXPECT_NE(movie, nullptr);
    DefinitionRecord* image = movie->createDefinition(5);
    image->setKind(DefinitionKind::kBitmap);
    DefinitionRecord* shape = movie->createDefinition(6);
    // Id 6 exists but is no bitmap, which lets a bitmap fill name a definition of the wrong kind.
    shape->setKind(DefinitionKind::kShape);
    // Red, green / blue, white; premultiplied native words.
    EXPECT_TRUE(bitmap.allocate(static_cast<int32_t>(BitmapFormat::kArgb32), 2, 2, nullptr, RowAlignment::kNatural));
    const uint32_t pixels[4] = {shape_test::kRedPixel, shape_test::kGreenPixel, shape_test::kBluePixel, 0xFFFFFFFF};
    // Each row is two 4-byte pixels, 8 bytes. The target advances by rowBytes, the source by two
    // words.
    for (int y = 0; y < 2; ++y) std::memcpy(bitmap.ownedPixels + bitmap.rowBytes * y, pixels + 2 * y, 8);
    source.bitmap = &bitmap;
  }
  ~BitmapMovie() {
    bitmap.release();
    delete movie;
    // The stage is reset by hand because member destructors run after this body, which would be
    // after the player is deleted. The movie goes before both.
    stage.reset();
    delete player;
  }
};

TEST(ShapeParserFills, BitmapFillsMapTheirPixelsAtEveryVersionAndFactor) {
  BitmapMovie movie;
  // 16 twips per bitmap pixel, clipped and never smoothed.
  const Matrix2D cells = scale(16, 16);
  for (int32_t version : {6, 7, 8}) {
    for (int32_t factor : {1, 4}) {
      SCOPED_TRACE(testing::Message() << "version " << version << ", factor " << factor);
      ShapeCanvas canvas(64, 64, factor);
      ParseOptions options = atFactor(factor, version);
      options.movie = movie.movie;
      options.bitmaps = &movie.source;
      const Parsed& parsed =
          canvas.parseShape(squareOf([&](ShapeBuilder& s) { return s.addBitmapFill(0x43, 5, cells); }, 32), 2,
                            options);
      ASSERT_TRUE(parsed.ok);
      canvas.draw(parsed);
      // The 2 x 2 bitmap at 16 twips a pixel covers 32 twips, so 8 and 24 are cell centres.
      // Without smoothing the colours must match exactly.
      EXPECT_EQ(canvas.pixel(8, 8), shape_test::kRedPixel);
      EXPECT_EQ(canvas.pixel(24, 8), shape_test::kGreenPixel);
      EXPECT_EQ(canvas.pixel(8, 24), shape_test::kBluePixel);
      EXPECT_EQ(canvas.pixel(24, 24), 0xFFFFFFFFu);
      // This point is beyond the 32-twip square, so the fill must not reach it.
      EXPECT_EQ(canvas.pixel(40, 40), kBackground);
    }
  }
}

TEST(ShapeParserFills, ABitmapFillWithoutItsBitmapIsDrawnRed) {
  BitmapMovie movie;
  // Never allocated, so it is a record that exists but holds no pixels.
  BitmapRecord empty;
  struct Case {
    const char* what;
    uint16_t id;
    bool withSource;
    BitmapRecord* record;
  };
  // Each case breaks one link of the lookup. The first three keep a usable bitmap in the source,
  // so their failure has to come from the definition or from the absent source.
  const Case cases[] = {
      {"no definition of the id", 9, true, &movie.bitmap},
      {"the id names a shape", 6, true, &movie.bitmap},
      {"no bitmap source", 5, false, &movie.bitmap},
      {"the source has no image", 5, true, nullptr},
      {"the image has no pixels", 5, true, &empty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    movie.source.bitmap = c.record;
    ShapeCanvas canvas;
    ParseOptions options;
    options.movie = movie.movie;
    options.bitmaps = c.withSource ? &movie.source : nullptr;
    const Parsed& parsed = canvas.parseShape(
        squareOf([&](ShapeBuilder& s) { return s.addBitmapFill(0x40, c.id, scale(16, 16)); }, 32), 2, options);
    // A bitmap that cannot be found does not make the shape data malformed: parsing still
    // succeeds.
    ASSERT_TRUE(parsed.ok);
    canvas.draw(parsed);
    EXPECT_EQ(canvas.pixel(8, 8), kRedPixel);
    // This is the telling probe. The real bitmap is red around (8, 8) too, but white around (24,
    // 24), so red here can only be the substitute colour.
    EXPECT_EQ(canvas.pixel(24, 24), kRedPixel);
  }
}

}  // namespace
