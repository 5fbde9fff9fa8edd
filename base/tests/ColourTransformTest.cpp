// Colour transforms: flags, composition, application with clamping, spans
// and gradients, the matrix-and-colour pair, premultiplication and colour
// interpolation.
#include "base/ColourTransform.h"

#include <numbers>

#include <gtest/gtest.h>

namespace {

// Takes alpha first, unlike the lane order of Pixel64. The flags are derived from the four pairs,
// so updateFlags has to follow the assignments.
ColourTransform transform(ColourPair alpha, ColourPair red, ColourPair green, ColourPair blue) {
  ColourTransform t;
  t.alpha = alpha;
  t.red = red;
  t.green = green;
  t.blue = blue;
  t.updateFlags();
  return t;
}

// Leaves a channel as it is: multipliers are in 1/256 steps, so (256 * c) >> 8 is c.
constexpr ColourPair kSame{256, 0};

TEST(ColourTransformTest, FlagsTellMultipliersFromAdds) {
  EXPECT_EQ(transform(kSame, kSame, kSame, kSame).flags, 0u);
  EXPECT_EQ(transform({128, 0}, kSame, kSame, kSame).flags, ColourTransform::kHasMultipliers);
  EXPECT_EQ(transform(kSame, {256, -1}, kSame, kSame).flags, ColourTransform::kHasAdds);
  // One channel that both scales and adds raises both flags, hence 3.
  EXPECT_EQ(transform(kSame, {0, 5}, kSame, kSame).flags, 3u);
}

TEST(ColourTransformTest, ApplyToColourMultipliesAddsAndClamps) {
  struct Case {
    const char* what;
    ColourTransform t;
    // Colour words hold alpha in the top byte, then blue, green and red in the lowest. The
    // inverted blue row thus turns 0x30 into -48 + 255 = 207, or 0xCF, in bits 16-23.
    uint32_t in;
    uint32_t out;
  };
  const Case cases[] = {
      {"alpha halved", transform({128, 0}, kSame, kSame, kSame), 0xFFFFFFFF, 0x7FFFFFFF},
      {"red add 300 clamps high", transform(kSame, {256, 300}, kSame, kSame), 0xFF000010, 0xFF0000FF},
      {"red add -300 clamps low", transform(kSame, {256, -300}, kSame, kSame), 0xFF0000F0, 0xFF000000},
      {"blue inverted", transform(kSame, kSame, kSame, {-256, 255}), 0xFF300000, 0xFFCF0000},
      {"identity returns the colour", ColourTransform{}, 0x12345678, 0x12345678},
      // The widest negative pair must not wrap into a mid value.
      {"extreme negative", transform(kSame, {-32768, -32768}, kSame, kSame), 0xFF0000FF, 0xFF000000},
  };
  for (const Case& c : cases) EXPECT_EQ(ColourTransform::applyToColour(c.t, c.in), c.out) << c.what;
}

// Every sum below 0 gives 0 and every sum above 255 gives 255, also the
// lowest sums whose bits 8-15 are clear (-65408 to -65281): a clamp that
// tested only those bits would give them 0x80 to 0xFF. Colours, spans and
// gradient stops clamp alike.
TEST(ColourTransformTest, EverySumOutsideTheChannelRangeSaturatesBySign) {
  struct Case {
    ColourPair pair;
    uint8_t channel;
    int32_t sum;  // ((multiplier * channel) >> 8) + add
    uint8_t out;
  } cases[] = {
      {{-32768, -32768}, 255, -65408, 0},  // bits 8-15 clear
      {{-32768, -32641}, 255, -65281, 0},  // bits 8-15 clear
      {{-32768, -32640}, 255, -65280, 0},
      {{-32768, -32768}, 0, -32768, 0},
      {{256, -256}, 0, -256, 0},
      {{256, -1}, 0, -1, 0},
      {{256, 0}, 0, 0, 0},
      {{256, 255}, 0, 255, 255},
      {{256, 256}, 0, 256, 255},
      {{32767, 32767}, 255, 65406, 255},
      {{128, 0}, 200, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sum);
    // Checks the table's own arithmetic first, so a mistyped sum is not mistaken for a clamping
    // failure. The first row is (-32768 * 255) >> 8 = -32640, plus -32768, which is -65408.
    ASSERT_EQ(((c.pair.multiplier * c.channel) >> 8) + c.pair.add, c.sum);
    const ColourTransform t = transform(kSame, c.pair, kSame, kSame);
    // Red is the lowest byte, and the opaque alpha must come through unchanged beside it.
    EXPECT_EQ(ColourTransform::applyToColour(t, 0xFF000000u | c.channel), 0xFF000000u | c.out);
    Pixel64 pixel{};
    pixel.red = c.channel;
    pixel.alpha = 255;
    ColourTransform::applyToSpan(t, &pixel, 1);
    EXPECT_EQ(pixel.red, c.out);
    GradientStops stops{};
    stops.count = 1;
    // Stop colours are byte arrays with red at index 0 and alpha at index 3.
    stops.colours[0][0] = c.channel;
    stops.colours[0][3] = 255;
    ColourTransform::applyToGradient(t, &stops);
    EXPECT_EQ(stops.colours[0][0], c.out);
  }
}

// The combined red add is the old add plus the second operand's add scaled by the first
// multiplier: 10 + ((128 * 100) >> 8) = 60. Red 0x40 becomes 164 and then 92 in two steps, and 32
// + 60 = 92 in one.
TEST(ColourTransformTest, ConcatAppliesTheSecondOperandFirst) {
  ColourTransform t = transform(kSame, {128, 10}, kSame, kSame);
  const ColourTransform u = transform(kSame, {256, 100}, kSame, kSame);
  const uint32_t colour = 0xFF000040;
  // Must be computed before concat, which overwrites t with the product.
  const uint32_t expected = ColourTransform::applyToColour(t, ColourTransform::applyToColour(u, colour));
  ColourTransform::concat(&t, u);
  EXPECT_EQ(t.red, (ColourPair{128, 60}));
  EXPECT_EQ(ColourTransform::applyToColour(t, colour), expected);
  // An identity operand changes nothing; an identity target takes the other.
  const ColourTransform before = t;
  ColourTransform::concat(&t, ColourTransform{});
  EXPECT_TRUE(ColourTransform::equals(t, before));
  ColourTransform identity;
  ColourTransform::concat(&identity, u);
  EXPECT_TRUE(ColourTransform::equals(identity, u));
}

TEST(ColourTransformTest, SpansUseTheMultiplyFormulaOnlyWhenMultipliersArePresent) {
  Pixel64 pixels[2] = {{10, 20, 30, 255}, {200, 200, 200, 100}};
  // Blue 10 - 50 stops at 0 and red 200 + 100 stops at 255. The second pixel's red ends above its
  // alpha of 100, so lanes are clamped to 255 and not to alpha.
  ColourTransform::applyToSpan(transform(kSame, {256, 100}, kSame, {256, -50}), pixels, 2);
  EXPECT_EQ(pixels[0], (Pixel64{0, 20, 130, 255}));
  EXPECT_EQ(pixels[1], (Pixel64{150, 200, 255, 100}));
  // A count of 1 touches the first pixel only. Its alpha falls to (255 * 128) >> 8 = 127 while the
  // colour lanes stay, so an alpha multiplier does not scale them.
  ColourTransform::applyToSpan(transform({128, 0}, kSame, kSame, kSame), pixels, 1);
  EXPECT_EQ(pixels[0], (Pixel64{0, 20, 130, 127}));
}

TEST(ColourTransformTest, GradientCountIsLimitedToSixteenStops) {
  GradientStops stops;
  stops.count = 20;
  for (auto& colour : stops.colours) colour[0] = 100;
  ColourTransform::applyToGradient(transform(kSame, {256, 1}, kSame, kSame), &stops);
  // The limit is written back into the record, and the last stop, index 15, is still transformed.
  EXPECT_EQ(stops.count, 16);
  EXPECT_EQ(stops.colours[15][0], 101);
  GradientStops untouched;
  untouched.count = 20;
  ColourTransform::applyToGradient(ColourTransform{}, &untouched);
  EXPECT_EQ(untouched.count, 20) << "an identity transform leaves the record alone";
}

// mayReduceAlpha looks at the alpha pair alone: a multiplier under 256 or a negative add is
// enough, and a red multiplier of 0 is not. isAlphaMultiplyOnly accepts multiplier 0, rejects 257,
// and fails as soon as a colour channel has an add.
TEST(ColourTransformTest, AlphaPredicates) {
  EXPECT_FALSE(ColourTransform::mayReduceAlpha(ColourTransform{}));
  EXPECT_TRUE(ColourTransform::mayReduceAlpha(transform({200, 0}, kSame, kSame, kSame)));
  EXPECT_TRUE(ColourTransform::mayReduceAlpha(transform({256, -1}, kSame, kSame, kSame)));
  EXPECT_FALSE(ColourTransform::mayReduceAlpha(transform(kSame, {0, 0}, kSame, kSame)));
  EXPECT_TRUE(ColourTransform::isAlphaMultiplyOnly(transform({0, 0}, kSame, kSame, kSame)));
  EXPECT_FALSE(ColourTransform::isAlphaMultiplyOnly(transform({257, 0}, kSame, kSame, kSame)));
  EXPECT_FALSE(ColourTransform::isAlphaMultiplyOnly(transform({128, 0}, {256, 1}, kSame, kSame)));
}

TEST(TransformPairTest, PrependAppliesTheNewMatrixFirst) {
  TransformPair pair;
  pair.matrix = Matrix2D::makeFloat(2, 0, 0, 2, 0, 0);
  Matrix2D move = Matrix2D::makeFixed(0x10000, 0, 0, 0x10000, 10, 0);
  const ColourTransform t = transform(kSame, {256, 5}, kSame, kSame);
  TransformPair::prepend(&pair, &move, &t);
  EXPECT_TRUE(move.isFloat());
  // Moving first takes (1, 1) to (11, 1) and doubling gives (22, 2); the opposite order would give
  // (12, 2).
  EXPECT_EQ(Matrix2D::transformPoint(pair.matrix, {1, 1}), (IntPoint{22, 2}));
  EXPECT_TRUE(ColourTransform::equals(pair.colour, t));
  // A null colour transform leaves the pair's colour as it was.
  TransformPair::prepend(&pair, &move, nullptr);
  EXPECT_TRUE(ColourTransform::equals(pair.colour, t));
}

TEST(ColourHelpersTest, PremultiplyAndUnpremultiply) {
  // Full white at alpha 128 has to give 128, where a plain (255 * 128) >> 8 would give 127.
  EXPECT_EQ(scaleColourByAlpha(0xFFFFFFFF, 128), 0x80808080u);
  EXPECT_EQ(scaleColourByAlpha(0x12345678, 255), 0x12345678u);
  EXPECT_EQ(scaleColourByAlpha(0x12345678, 0), 0u);
  // The exact quotient 64 * 255 / 128 is 127.5 and is expected as 0x7F, so the result is cut off,
  // not rounded up.
  EXPECT_EQ(unpremultiplyColour(0x80408040u), 0x807FFF7Fu);
  EXPECT_EQ(unpremultiplyColour(0x00102030u), 0x00000000u);
  EXPECT_EQ(unpremultiplyColour(0xFF102030u), 0xFF102030u);
  EXPECT_EQ(alphaReciprocal(0), 0);
  // The reciprocal is scaled by 256: 255 * 256 / 3 = 21760. Alpha 0 has none and yields 0.
  EXPECT_EQ(alphaReciprocal(3), 21760);
}

TEST(ColourHelpersTest, InterpolationAtTheEndsAndTheMiddle) {
  // The weight is 16.16 and belongs to the second colour, the reverse of IntPoint::lerp. Halfway
  // between 0 and 255 is 127.5, which gives 0x80 whether the channel rises or falls; weights below
  // 0 hold at the first colour.
  EXPECT_EQ(interpolateColour32(0xFF000000, 0xFFFFFFFF, 32768), 0xFF808080u);
  EXPECT_EQ(interpolateColour32(0x11223344, 0xAABBCCDD, 0), 0x11223344u);
  EXPECT_EQ(interpolateColour32(0x11223344, 0xAABBCCDD, -5), 0x11223344u);
  EXPECT_EQ(interpolateColour32(0x11223344, 0xAABBCCDD, 0x10000), 0xAABBCCDDu);
  EXPECT_EQ(interpolateColour32(0x000000FF, 0x00000000, 32768), 0x00000080u);  // negative diff
  const Pixel64 a{0, 100, 255, 255};
  const Pixel64 b{255, 0, 255, 0};
  EXPECT_EQ(interpolateColour16(a, b, 0), a);
  EXPECT_EQ(interpolateColour16(a, b, 0x10000), b);
  EXPECT_EQ(interpolateColour16(a, b, 0x8000), (Pixel64{128, 50, 255, 128}));
}

TEST(ColourHelpersTest, DegreesToRadiansKeepsTheSign) {
  // Whole turns drop out and the sign stays: 450 becomes 90 degrees, and -450 becomes -90 rather
  // than 270.
  EXPECT_NEAR(degreesToRadians(450), std::numbers::pi / 2, 1e-12);
  EXPECT_NEAR(degreesToRadians(-450), -std::numbers::pi / 2, 1e-12);
}

}  // namespace
