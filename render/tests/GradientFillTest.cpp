// Tests of gradient fills: positions and spreads of every type, the incremental generators against exact positions, SSE2 against scalar, the fill operations and bad input.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/BlendModes.h"
#include "render/ColourRampCache.h"
#include "render/Compositing.h"
#include "render/FillSpans.h"
#include "render/GradientFill.h"
#include "render/RowFunctions.h"
#include "render/tests/FillTestSupport.h"
#include "render/tests/GradientScene.h"

namespace {

using fill_test::Canvas;
using fill_test::SimdPathScope;

// A ramp whose entry i tells its index: blue the low byte, green the high.
const ColourRamp& indexRamp() {
  static const ColourRamp ramp = [] {
    ColourRamp r;
    for (int i = 0; i < ColourRamp::kEntries; ++i) {
      r.entries[i][0] = static_cast<uint8_t>(i & 0xFF);
      r.entries[i][1] = static_cast<uint8_t>(i >> 8);
      r.entries[i][2] = 0x40;
      r.entries[i][3] = 255;
    }
    return r;
  }();
  return ramp;
}

int indexOf(const Pixel64& p) { return p.blue | p.green << 8; }

uint8_t spreadByte(GradientSpread spread) { return static_cast<uint8_t>(static_cast<uint8_t>(spread) << 2); }

// A gradient whose inverse maps device pixel (x, y) to gradient units
// (x * scale, y * scale) x 256, turned by `angle` radians, moved by (tx, ty).
GradientFill gradientOf(GradientType type, double scale, uint8_t spread, int16_t focalRatio = 0, double angle = 0,
                        int32_t tx = 0, int32_t ty = 0) {
  GradientFill g;
  g.fillType = static_cast<uint32_t>(type);
  const double c = std::cos(angle) * scale * 65536.0;
  const double s = std::sin(angle) * scale * 65536.0;
  g.inverse = Matrix2D::makeFixed(static_cast<int32_t>(c), static_cast<int32_t>(s), static_cast<int32_t>(-s),
                                  static_cast<int32_t>(c), tx, ty);
  g.stops.spread = spread;
  g.focalRatio = focalRatio;
  g.ramp = &indexRamp();
  return g;
}

std::vector<int> spanIndexes(const GradientFill& g, int32_t row, int32_t x0, int32_t x1, SimdPath path) {
  std::vector<Pixel64> out(static_cast<size_t>(x1 - x0));
  if (path == SimdPath::kVector) {
    gradientSpanVector(g, row, x0, x1, out.data());
  } else {
    gradientSpan(g, row, x0, x1, out.data());
  }
  std::vector<int> indexes;
  for (const Pixel64& p : out) indexes.push_back(indexOf(p));
  return indexes;
}

// One ramp unit per pixel along x: u = x << 15, so p = x + 128.
TEST(GradientFill, LinearPositionsUnderEverySpread) {
  struct Case {
    int32_t x;
    GradientSpread spread;
    uint8_t spreadBits;
    int index;
  };
  const auto pad = GradientSpread::kPad;
  const auto reflect = GradientSpread::kReflect;
  const auto repeat = GradientSpread::kRepeat;
  const Case cases[] = {
      {0, pad, 0, 128},        {0, reflect, 0, 128},     {0, repeat, 0, 128},   // u = 0
      {128, pad, 0, 256},      {128, repeat, 0, 0},      {128, reflect, 0, 255},  // u = 0x400000
      {127, pad, 0, 255},      {127, reflect, 0, 255},   {127, repeat, 0, 255},
      {129, pad, 0, 256},      {129, reflect, 0, 254},   {129, repeat, 0, 1},
      {383, pad, 0, 256},      {383, reflect, 0, 0},     {383, repeat, 0, 255},   // p = 511
      {384, reflect, 0, 0},    {385, reflect, 0, 1},                              // p = 512, 513
      {-128, pad, 0, 0},       {-128, reflect, 0, 0},    {-128, repeat, 0, 0},    // u = -0x400000
      {-129, pad, 0, 0},       {-129, reflect, 0, 0},    {-129, repeat, 0, 255},  // p = -1
      {-130, reflect, 0, 1},   {-200, pad, 0, 0},
      // The fourth spread value pads, in both forms.
      {129, pad, 3 << 2, 256}, {300, pad, 3 << 2, 256}, {-200, pad, 3 << 2, 0},
  };
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
    for (const Case& c : cases) {
      const uint8_t spread = c.spreadBits != 0 ? c.spreadBits : spreadByte(c.spread);
      const GradientFill g = gradientOf(GradientType::kLinear, 128, spread);
      const int32_t x0 = -260;
      const std::vector<int> indexes = spanIndexes(g, 0, x0, 400, path);
      EXPECT_EQ(indexes[static_cast<size_t>(c.x - x0)], c.index)
          << "x " << c.x << " spread " << int{spread} << (path == SimdPath::kVector ? " vector" : " scalar");
      // A span starting at the pixel agrees with the long one.
      EXPECT_EQ(spanIndexes(g, 0, c.x, c.x + 1, path)[0], c.index) << "x " << c.x;
    }
  }
  EXPECT_EQ(gradientPosition(gradientOf(GradientType::kLinear, 128, 0), 0, 0), 128);
  // Types other than radial and focal draw as linear.
  GradientFill other = gradientOf(GradientType::kLinear, 128, 0);
  other.fillType = 0x11;
  EXPECT_EQ(spanIndexes(other, 5, 10, 11, SimdPath::kScalar)[0], 138);
}

// Pixel (x, y) at gradient (x, y) x 0x4000: the radius in ramp units is
// the pixel distance from the origin.
TEST(GradientFill, RadialAndFocalWorkedPositions) {
  struct Case {
    const char* name;
    GradientType type;
    uint8_t spread;
    int16_t focal;
    int32_t x;
    int32_t row;
    int index;
  };
  const uint8_t pad = spreadByte(GradientSpread::kPad);
  const uint8_t reflect = spreadByte(GradientSpread::kReflect);
  const uint8_t repeat = spreadByte(GradientSpread::kRepeat);
  const Case cases[] = {
      {"radial centre", GradientType::kRadial, pad, 0, 0, 0, 0},
      {"radial 3-4-5", GradientType::kRadial, pad, 0, 96, 128, 160},
      {"radial edge", GradientType::kRadial, pad, 0, 256, 0, 256},
      {"radial beyond, pad", GradientType::kRadial, pad, 0, 300, 200, 256},
      // Reflect repeats the rings beyond the square: 384 and 576.
      {"radial beyond, reflect", GradientType::kRadial, reflect, 0, 384, 0, 127},
      {"radial far, reflect", GradientType::kRadial, reflect, 0, 0, 576, 64},
      {"radial beyond, repeat", GradientType::kRadial, repeat, 0, 0, -300, 44},
      // Focal point half way to the right: t = 1 on the circle either side,
      // 0 at the focal point, 1/3 at the centre.
      {"focal, right edge", GradientType::kFocal, pad, 128, 256, 0, 256},
      {"focal, left edge", GradientType::kFocal, pad, 128, -256, 0, 256},
      {"focal point", GradientType::kFocal, pad, 128, 128, 0, 0},
      {"focal, centre", GradientType::kFocal, pad, 128, 0, 0, 85},
      {"focal, top", GradientType::kFocal, pad, 128, 0, 256, 256},
      // g = -2.5: t = -5/3 + 10/3, p = 427.
      {"focal beyond, repeat", GradientType::kFocal, repeat, 128, -512, 0, 171},
  };
  for (const Case& c : cases) {
    const GradientFill g = gradientOf(c.type, 64, c.spread, c.focal);
    for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
      const int got = spanIndexes(g, c.row, c.x, c.x + 1, path)[0];
      // The single-precision forms may be one entry off where the exact
      // position sits on an entry boundary.
      if (path == SimdPath::kScalar) {
        EXPECT_EQ(got, c.index) << c.name;
      } else {
        EXPECT_NEAR(got, c.index, 1) << c.name << " (vector)";
      }
    }
  }
}

TEST(GradientFill, FocalRatiosBeyond250DrawLike250) {
  for (int16_t ratio : {251, 255, 256, 1000}) {
    for (int16_t sign : {1, -1}) {
      const GradientFill near = gradientOf(GradientType::kFocal, 37, spreadByte(GradientSpread::kPad), static_cast<int16_t>(sign * 250), 0.3);
      const GradientFill far = gradientOf(GradientType::kFocal, 37, spreadByte(GradientSpread::kPad), static_cast<int16_t>(sign * ratio), 0.3);
      for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
        for (int32_t row = -300; row < 300; row += 37) {
          EXPECT_EQ(spanIndexes(near, row, -400, 400, path), spanIndexes(far, row, -400, 400, path))
              << "ratio " << sign * ratio << " row " << row;
        }
      }
    }
  }
}

// The incremental generators stay near each pixel's exact position over
// long spans and through the focal point itself. The radial table search
// steps squares of coordinates cut to whole ramp units and so may sit two
// entries from the table-based length; the focal Newton steps lag by at
// most the change between neighbouring pixels where the root moves fast.
int circularDifference(int a, int b, GradientSpread spread) {
  const int difference = std::abs(a - b);
  return spread == GradientSpread::kRepeat ? std::min(difference, 256 - difference) : difference;
}

TEST(GradientFill, IncrementalGeneratorsFollowTheExactPositions) {
  struct Case {
    const char* name;
    GradientType type;
    GradientSpread spread;
    int16_t focal;
    double scale;
    double angle;
  };
  const Case cases[] = {
      {"radial, unscaled", GradientType::kRadial, GradientSpread::kPad, 0, 64, 0},
      {"radial, turned", GradientType::kRadial, GradientSpread::kPad, 0, 41.5, 0.7},
      {"radial, shrunk", GradientType::kRadial, GradientSpread::kPad, 0, 300, 2.1},
      {"radial reflect", GradientType::kRadial, GradientSpread::kReflect, 0, 90, 0.2},
      {"focal", GradientType::kFocal, GradientSpread::kPad, 128, 64, 0},
      {"focal, turned", GradientType::kFocal, GradientSpread::kReflect, -200, 30, 1.1},
      {"focal, steep", GradientType::kFocal, GradientSpread::kRepeat, 250, 120, -0.4},
      {"focal, gentle", GradientType::kFocal, GradientSpread::kPad, 250, 2, 0.4},
  };
  for (const Case& c : cases) {
    const GradientFill g = gradientOf(c.type, c.scale, spreadByte(c.spread), c.focal, c.angle);
    const int allowed = c.type == GradientType::kRadial && c.spread == GradientSpread::kPad ? 2 : 1;
    for (int32_t row = -260; row <= 260; row += 13) {
      const int32_t x0 = -700;
      const std::vector<int> span = spanIndexes(g, row, x0, 700, SimdPath::kScalar);
      int previous = spreadRampIndex(gradientPosition(g, row, x0), c.spread);
      for (int32_t x = x0; x < 700; ++x) {
        const int exact = spreadRampIndex(gradientPosition(g, row, x), c.spread);
        const int slope = circularDifference(exact, previous, c.spread);
        previous = exact;
        ASSERT_LE(circularDifference(span[static_cast<size_t>(x - x0)], exact, c.spread), std::max(allowed, slope))
            << c.name << " at " << x << "," << row;
      }
    }
  }
  // Row 0 of the focal case passes through the focal point at x = 128.
  const GradientFill focal = gradientOf(GradientType::kFocal, 64, 0, 128);
  EXPECT_EQ(spanIndexes(focal, 0, 100, 140, SimdPath::kScalar)[28], 0);
}

// The SSE2 linear generator gives the scalar pixels; the single-precision
// radial and focal ones stay within one entry (on the circle of 256
// entries for repeat).
TEST(GradientFill, VectorGeneratorsAgainstScalar) {
  std::mt19937 random(1919);
  const GradientType types[] = {GradientType::kLinear, GradientType::kRadial, GradientType::kFocal};
  for (int trial = 0; trial < 300; ++trial) {
    const GradientType type = types[trial % 3];
    const auto spread = static_cast<GradientSpread>(random() % 3);
    const double scale = 4.0 + (random() % 2000) / 10.0;
    const double angle = (random() % 6283) / 1000.0;
    const auto focal = static_cast<int16_t>(static_cast<int>(random() % 501) - 250);
    const int32_t tx = static_cast<int32_t>(random() % 0x1000000) - 0x800000;
    const int32_t ty = static_cast<int32_t>(random() % 0x1000000) - 0x800000;
    const GradientFill g = gradientOf(type, scale, spreadByte(spread), focal, angle, tx, ty);
    const int32_t row = static_cast<int32_t>(random() % 600) - 300;
    const int32_t x0 = static_cast<int32_t>(random() % 600) - 300;
    const int32_t x1 = x0 + 1 + static_cast<int32_t>(random() % 224);
    const std::vector<int> scalar = spanIndexes(g, row, x0, x1, SimdPath::kScalar);
    const std::vector<int> vector = spanIndexes(g, row, x0, x1, SimdPath::kVector);
    for (size_t i = 0; i < scalar.size(); ++i) {
      if (type == GradientType::kLinear) {
        ASSERT_EQ(vector[i], scalar[i]) << "trial " << trial << " pixel " << i;
        continue;
      }
      // The scalar forms' own distance from the exact positions, plus one.
      const int exact = spreadRampIndex(gradientPosition(g, row, x0 + static_cast<int32_t>(i)), spread);
      const int before =
          i == 0 ? exact : spreadRampIndex(gradientPosition(g, row, x0 + static_cast<int32_t>(i) - 1), spread);
      const int allowed = std::max(type == GradientType::kRadial ? 3 : 2, circularDifference(exact, before, spread) + 1);
      ASSERT_LE(circularDifference(vector[i], scalar[i], spread), allowed) << "trial " << trial << " pixel " << i;
    }
  }
}

int32_t wrappingNegate(int32_t x) { return static_cast<int32_t>(0u - static_cast<uint32_t>(x)); }

// Matrices and positions at the ends of the integer range: every pixel is
// a ramp entry, no arithmetic leaves its range (the sanitizer build checks).
TEST(GradientFill, ExtremeMatricesStayOnTheRamp) {
  const int32_t words[] = {INT32_MIN, -0x7FFFFF00, -1, 0, 1, 0x10000, 0x7FFFFFFF};
  for (GradientType type : {GradientType::kLinear, GradientType::kRadial, GradientType::kFocal}) {
    for (uint8_t spread = 0; spread < 16; spread = static_cast<uint8_t>(spread + 4)) {
      for (int32_t a : words) {
        for (int32_t t : words) {
          GradientFill g = gradientOf(type, 1, spread, 256);
          g.inverse = Matrix2D::makeFixed(a, wrappingNegate(a), a, a, t, wrappingNegate(t));
          for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
            for (int32_t row : {-32768, 0, 32767}) {
              for (int index : spanIndexes(g, row, 32700, 32767 + 40, path)) ASSERT_LE(index, 256);
            }
          }
        }
      }
    }
  }
}

// ---- The fill operations -------------------------------------------------

struct Stops {
  static GradientStops opaque() {
    GradientStops s;
    s.count = 3;
    const uint8_t ratios[] = {0, 120, 255};
    const uint8_t colours[][4] = {{255, 0, 0, 255}, {0, 200, 40, 255}, {20, 30, 250, 255}};
    for (int i = 0; i < 3; ++i) {
      s.ratios[i] = ratios[i];
      std::memcpy(s.colours[i], colours[i], 4);
    }
    return s;
  }
  static GradientStops translucent() {
    GradientStops s = opaque();
    s.colours[1][3] = 100;
    s.colours[2][3] = 0;
    return s;
  }
};

GradientFill recordOf(GradientType type, const GradientStops& stops, uint8_t spreadMode) {
  GradientFill g = gradientOf(type, 20, 0, 64, 0.5, 0x10000, -0x30000);
  g.ramp = nullptr;
  g.stops = stops;
  g.stops.spread = static_cast<uint8_t>(g.stops.spread | spreadMode);
  return g;
}

// A gradient fill of a canvas's rasterizer, given the canvas's cache.
struct GradientFillNode {
  FillNode fill;
  GradientFillNode(Rasterizer& rasterizer, const GradientFill& record, uint8_t blendMode) {
    fill_node::init(fill, &rasterizer);
    fill_node::setKind(fill, FillKind::kGradient);
    gradientFillOf(fill) = record;
    fill.blendMode = blendMode;
    fill.colour = Pixel64{1, 2, 3, 255};
    fill_node::prepareSpans(fill);
  }
  ~GradientFillNode() { fill_node::dispose(fill); }
  GradientFillNode(const GradientFillNode&) = delete;
  GradientFillNode& operator=(const GradientFillNode&) = delete;
};

constexpr int32_t kWidth = 300;

// The span as the operations generate it: from x0 in chunks of 224.
std::vector<Pixel64> generated(const FillNode& fill, int32_t row, int32_t x0, int32_t x1) {
  std::vector<Pixel64> out(static_cast<size_t>(x1 - x0));
  for (int32_t start = x0; start < x1; start += kMaxSpanPixels) {
    gradientSpan(*static_cast<const GradientFill*>(fill.kindData), row, start, std::min(x1, start + kMaxSpanPixels),
                 out.data() + (start - x0));
  }
  return out;
}

TEST(GradientFillOperations, OpaqueFillsWriteTheirSpansDirectlyAndOnBuffers) {
  for (GradientType type : {GradientType::kLinear, GradientType::kRadial, GradientType::kFocal}) {
    Canvas canvas(PixelFormat::kArgb32, kWidth, 4);
    ColourRampCache cache;
    canvas.rasterizer.rampCache = &cache;
    SimdPathScope scalar(SimdPath::kScalar);
    GradientFillNode node(canvas.rasterizer, recordOf(type, Stops::opaque(), 1 << 2), 0);
    FillNode& fill = node.fill;
    ASSERT_EQ(fill.drawDirect, &gradient_fill::direct);
    ASSERT_EQ(fill.drawSpan, &gradient_fill::opaqueSpan);
    // The direct operation writes chunks of 224 through the row writer.
    canvas.rasterizer.setRow(2);
    fill.drawDirect(fill, 3, kWidth - 1);
    const std::vector<Pixel64> expected = generated(fill, 2, 3, kWidth - 1);
    const auto* row = reinterpret_cast<const uint32_t*>(canvas.row(2));
    EXPECT_EQ(row[2], 0u);
    EXPECT_EQ(row[kWidth - 1], 0u);
    for (int32_t x = 3; x < kWidth - 1; ++x) ASSERT_EQ(row[x], packPixel32(expected[static_cast<size_t>(x - 3)])) << x;
    // The opaque span operation replaces the buffer.
    std::vector<Pixel64> buffer(200, Pixel64{9, 9, 9, 9});
    fill.drawSpan(fill, 50, 250, buffer.data());
    EXPECT_EQ(buffer, generated(fill, 2, 50, 250));
    // The per-pixel evaluation is the pixel's exact colour.
    fill_node::evaluatePixel(fill, 2, 77);
    EXPECT_EQ(fill.colour, generated(fill, 2, 77, 78)[0]);
  }
}

TEST(GradientFillOperations, TranslucentAndLayeredFillsComposeTheirSpans) {
  Canvas canvas(PixelFormat::kArgb32, kWidth, 4);
  ColourRampCache cache;
  canvas.rasterizer.rampCache = &cache;
  GradientFillNode node(canvas.rasterizer, recordOf(GradientType::kLinear, Stops::translucent(), 0), 1);
  FillNode& fill = node.fill;
  EXPECT_EQ(fill.drawSpan, &gradient_fill::translucentSpan);
  canvas.rasterizer.setRow(1);
  std::vector<Pixel64> below(kWidth);
  for (int32_t x = 0; x < kWidth; ++x) below[static_cast<size_t>(x)] = Pixel64{static_cast<uint16_t>(x % 200), 40, 90, 255};
  const std::vector<Pixel64> samples = generated(fill, 1, 0, kWidth);
  // A span of more than 224 pixels is composed chunk by chunk.
  std::vector<Pixel64> over = below;
  fill.drawSpan(fill, 0, kWidth, over.data());
  std::vector<Pixel64> expected = below;
  composeOverScalar(samples.data(), expected.data(), kWidth);
  EXPECT_EQ(over, expected);

  // Inside a layer the span is blended with the fill's blend mode.
  fill_node::chooseLayeredOperations(fill);
  EXPECT_EQ(fill.drawSpan, &gradient_fill::translucentSpan);
  EXPECT_EQ(fill.drawDirect, &gradient_fill::direct);
  fill.blendMode = 3;
  std::vector<Pixel64> multiplied = below;
  fill.drawSpan(fill, 0, kWidth, multiplied.data());
  std::vector<Pixel64> multipliedExpected = below;
  blendSpan(samples.data(), multipliedExpected.data(), kWidth, 3, BlendSource::kSpan);
  EXPECT_EQ(multiplied, multipliedExpected);
}

TEST(GradientFillOperations, FillsShareRampsAndGiveThemBack) {
  Canvas canvas(PixelFormat::kArgb32, 16, 2);
  ColourRampCache cache;
  canvas.rasterizer.rampCache = &cache;
  {
    GradientFillNode pad(canvas.rasterizer, recordOf(GradientType::kLinear, Stops::opaque(), 0), 0);
    GradientFillNode reflect(canvas.rasterizer, recordOf(GradientType::kRadial, Stops::opaque(), 1 << 2), 0);
    GradientFillNode other(canvas.rasterizer, recordOf(GradientType::kLinear, Stops::translucent(), 0), 1);
    EXPECT_EQ(cache.count(), 2);
    const GradientFill& a = gradientFillOf(pad.fill);
    EXPECT_EQ(a.rampEntry, gradientFillOf(reflect.fill).rampEntry);
    ASSERT_NE(a.rampEntry, nullptr);
    EXPECT_EQ(a.rampEntry->references, 2);
    // Releasing undoes the preparation; preparing again takes the ramp again.
    fill_node::releaseKindData(reflect.fill);
    EXPECT_EQ(a.rampEntry->references, 1);
    EXPECT_EQ(gradientFillOf(reflect.fill).ramp, nullptr);
    fill_node::prepareSpans(reflect.fill);
    EXPECT_EQ(a.rampEntry->references, 2);
    // A fill given another kind gives its ramp back with its record.
    fill_node::setKind(other.fill, FillKind::kSolid);
    EXPECT_EQ(cache.count(), 1);
  }
  EXPECT_EQ(cache.count(), 0);
}

// Without a cache, or when the ramp cannot be had, the fill draws its colour
// field as a solid fill does.
TEST(GradientFillOperations, FillsWithoutRampDrawTheirColour) {
  for (int failing = 0; failing < 2; ++failing) {
    Canvas canvas(PixelFormat::kArgb32, 8, 2);
    ColourRampCache cache;
    if (failing == 1) canvas.rasterizer.rampCache = &cache;
    FillNode fill;
    fill_node::init(fill, &canvas.rasterizer);
    fill_node::setKind(fill, FillKind::kGradient);
    gradientFillOf(fill) = recordOf(GradientType::kLinear, Stops::opaque(), 0);
    fill.colour = Pixel64{10, 20, 30, 255};
    if (failing == 1) setAllocationFailureCountdown(1);
    fill_node::prepareSpans(fill);
    setAllocationFailureCountdown(0);
    EXPECT_EQ(fill.drawDirect, &writeSolidChunked) << failing;
    EXPECT_EQ(fill.drawSpan, &composeSolidSpan) << failing;
    fill_node::evaluatePixel(fill, 0, 3);
    EXPECT_EQ(fill.colour, (Pixel64{10, 20, 30, 255}));
    fill_node::chooseLayeredOperations(fill);
    EXPECT_EQ(fill.drawSpan, &composeSolidSpan);
    fill_node::dispose(fill);
    EXPECT_EQ(cache.count(), 0);
  }
}

// Drawn through the rasterizer at factor 4: inside pixels are the direct
// operation's, pixels on a fractional edge are the per-pixel colour at
// the coverage, whichever processor path draws.
TEST(GradientFillOperations, RectanglesThroughTheRasterizer) {
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
    SimdPathScope scope(path);
    const GradientFill record = recordOf(GradientType::kFocal, Stops::opaque(), 1 << 2);
    gradient_scene::GradientRectangle scene(record, 0);
    PixelBuffer* target = PixelBuffer::create(nullptr, 64, 16, PixelFormat::kArgb32, nullptr, 0);
    ASSERT_NE(target, nullptr);
    std::memset(target->bits, 0, static_cast<size_t>(target->rowBytes) * 16);
    // Columns 2..49 whole, column 50 half covered; rows 1..14.
    scene.render(target, 4, gradient_scene::SubPixelRect{8, 4, 202, 60});
    const GradientFill& g = gradientFillOf(scene.fill());
    ASSERT_NE(g.ramp, nullptr);
    for (int32_t y = 1; y < 15; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(target->bits + static_cast<ptrdiff_t>(y) * target->rowBytes);
      // The inside is one span from column 2; the edge pixel is evaluated alone.
      std::vector<Pixel64> expected(64);
      if (path == SimdPath::kVector) {
        gradientSpanVector(g, y, 2, 50, expected.data() + 2);
        gradientSpanVector(g, y, 50, 51, expected.data() + 50);
      } else {
        gradientSpan(g, y, 2, 50, expected.data() + 2);
        gradientSpan(g, y, 50, 51, expected.data() + 50);
      }
      EXPECT_EQ(row[1], 0u);
      for (int32_t x = 2; x < 50; ++x) ASSERT_EQ(row[x], packPixel32(expected[static_cast<size_t>(x)])) << x << "," << y;
      const Pixel64 edge = unpackPixel32(row[50]);
      EXPECT_EQ(edge.alpha, 127) << y;
      EXPECT_NEAR(edge.green, expected[50].green / 2, 1) << y;
      EXPECT_EQ(row[51], 0u);
    }
    delete target;
  }
}

}  // namespace
