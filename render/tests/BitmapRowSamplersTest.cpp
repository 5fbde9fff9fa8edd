// Tests of the bitmap row samplers and the direct blits of the row-function table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "render/BitmapFrameSource.h"
#include "render/BitmapRecord.h"
#include "render/BitmapRowSamplers.h"
#include "render/ColourTable.h"
#include "render/FillNode.h"
#include "render/RenderSimd.h"
#include "render/RowFunctions.h"

namespace {

constexpr int32_t kOne = 0x10000;

// A bitmap of one of formats 3 (8-bit indexed), 4 (555) or 5 (32-bit
// premultiplied) with random pixels, and the view of it.
struct BitmapFixture {
  std::vector<uint8_t> pixels;
  ColourList palette;
  BilinearWeights weights;
  FillNode fill;
  BitmapSamplerView view;

  BitmapFixture(int32_t format, int32_t width, int32_t height, std::mt19937& random) {
    int32_t rowBytes = bitmapRowBytes(format, width);
    pixels.resize(static_cast<size_t>(rowBytes) * height);
    for (auto& b : pixels) b = static_cast<uint8_t>(random());
    if (format == 5) premultiplyAll(width, height, rowBytes);
    // 555 pixels leave bit 15 clear (the 555 copy blit keeps it as it is).
    if (format == 4)
      for (size_t i = 1; i < pixels.size(); i += 2) pixels[i] &= 0x7F;
    palette.count = 256;
    for (auto& entry : palette.entries) entry = premultiplied(static_cast<uint32_t>(random()));
    BilinearWeights::build(weights);
    view.fill = &fill;
    view.pixels = pixels.data();
    view.rowBytes = rowBytes;
    view.palette = palette.entries;
    view.width = width;
    view.height = height;
    view.weights = &weights;
  }

  static uint32_t premultiplied(uint32_t v) {
    uint32_t a = v >> 24;
    auto channel = [&](int shift) { return std::min(v >> shift & 255, a) << shift; };
    return a << 24 | channel(16) | channel(8) | channel(0);
  }
  void premultiplyAll(int32_t width, int32_t height, int32_t rowBytes) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        uint8_t* p = pixels.data() + static_cast<size_t>(y) * rowBytes + 4 * x;
        uint32_t v;
        std::memcpy(&v, p, 4);
        v = premultiplied(v);
        std::memcpy(p, &v, 4);
      }
    }
  }
  void setWord(int32_t x, int32_t y, uint32_t v) { std::memcpy(pixels.data() + y * view.rowBytes + 4 * x, &v, 4); }
};

// A mapping that stays inside the bitmap most of the time and leaves it on
// some runs, so the clamping path is compared as well.
void randomMapping(BitmapSamplerView& view, SamplePoint& point, std::mt19937& random) {
  int32_t steps[] = {kOne, kOne / 2, 3 * kOne / 2, -kOne, 0, static_cast<int32_t>(random() % (3 * kOne)) - kOne};
  view.dudx = steps[random() % 6];
  view.dvdx = random() % 3 == 0 ? static_cast<int32_t>(random() % kOne) - kOne / 2 : 0;
  point.u = static_cast<int32_t>(random() % (static_cast<uint32_t>(view.width) << 16));
  point.v = static_cast<int32_t>(random() % (static_cast<uint32_t>(view.height) << 16));
  if (random() % 8 == 0) point.u -= 3 * kOne;
}

TEST(BitmapRowSamplers, VectorMembersEqualTheirScalarTwinsOnRandomRuns) {
  struct Case {
    const char* name;
    int32_t format;
    BitmapRowSampler scalar;
    BitmapRowSampler vector;
  };
  const Case cases[] = {{"nearest 32", 5, sampleNearest32, sampleNearest32Vector},
                        {"bilinear 8", 3, sampleBilinearAlpha8, sampleBilinearVector8},
                        {"bilinear 16", 4, sampleBilinearAlpha16, sampleBilinearVector16},
                        {"bilinear 32", 5, sampleBilinearAlpha32, sampleBilinearVector32},
                        {"version-8 32", 5, sampleVersion8Rgb32Fraction7, sampleVersion8Rgb32Vector}};
  std::mt19937 random(31);
  for (const Case& c : cases) {
    for (int32_t count = 0; count <= 300; ++count) {
      BitmapFixture f(c.format, 1 + static_cast<int32_t>(random() % 40), 1 + static_cast<int32_t>(random() % 9), random);
      SamplePoint start;
      randomMapping(f.view, start, random);
      // Some runs allow the area average, which shrinking steps then take.
      if (random() % 4 == 0) f.view.sampleFlags = kSampleAreaAveraging;
      std::vector<Pixel64> expected(count), actual(count);
      SamplePoint first = start, second = start;
      c.scalar(f.view, first, count, expected.data());
      c.vector(f.view, second, count, actual.data());
      ASSERT_EQ(expected, actual) << c.name << " count " << count;
      ASSERT_EQ(first.u, second.u);
      ASSERT_EQ(first.v, second.v);
    }
  }
}

TEST(BitmapRowSamplers, PointAdvancesByTheStepPerPixel) {
  std::mt19937 random(2);
  BitmapFixture f(5, 8, 8, random);
  f.view.dudx = 3 * kOne / 2;
  f.view.dvdx = -kOne / 4;
  Pixel64 out[5];
  SamplePoint point{kOne, 7 * kOne};
  sampleBilinearOpaque32(f.view, point, 5, out);
  EXPECT_EQ(point.u, kOne + 5 * 3 * kOne / 2);
  EXPECT_EQ(point.v, 7 * kOne - 5 * kOne / 4);
}

// Two pixels side by side and a point halfway between them.
TEST(BitmapRowSamplers, BilinearGroupsWeighNeighboursAndWrapAtTheLastColumn) {
  std::mt19937 random(3);
  BitmapFixture f(5, 3, 1, random);
  f.setWord(0, 0, 0xFF102030);
  f.setWord(1, 0, 0xFFC8C9CA);
  f.setWord(2, 0, 0xFF000000);
  struct Case {
    BitmapRowSampler sampler;
    int32_t u;
    Pixel64 expected;
  };
  const Case cases[] = {
      // Opaque group: blue is summed from its upper seven bits.
      {sampleBilinearOpaque32, kOne / 2, Pixel64{(0x30 / 2 * 4 + 0xCA / 2 * 4) >> 2, (0x20 + 0xC9) / 2, (0x10 + 0xC8) / 2, 255}},
      {sampleBilinearAlpha32, kOne / 2, Pixel64{(0x30 + 0xCA) / 2, (0x20 + 0xC9) / 2, (0x10 + 0xC8) / 2, 255}},
      {sampleVersion8Rgb32, kOne / 2, Pixel64{(0x30 + 0xCA) / 2, (0x20 + 0xC9) / 2, (0x10 + 0xC8) / 2, 255}},
      // The last column blends with the first one.
      {sampleBilinearAlpha32, 2 * kOne + kOne / 2, Pixel64{0x30 / 2, 0x20 / 2, 0x10 / 2, 255}},
      {sampleVersion8Rgb32, 2 * kOne + kOne / 2, Pixel64{0x30 / 2, 0x20 / 2, 0x10 / 2, 255}},
  };
  for (const Case& c : cases) {
    SamplePoint point{c.u, 0};
    Pixel64 out;
    c.sampler(f.view, point, 1, &out);
    EXPECT_EQ(out, c.expected) << "u " << c.u;
  }
}

// The version-8 group weighs with 8-bit fractions, its vector member and
// that member's scalar twin with 7-bit ones. In a 2 x 2 bitmap of blues 0,
// 128 (top) and 64, 255 (bottom) at fractions (0x6000, 0x2000) the two
// widths agree; in the bottom row a horizontal fraction of 0x4100 between
// blue 64 and 255 gives (191 x 64 + 65 x 255) / 256 = 112 with 8 bits and
// (96 x 64 + 32 x 255) / 128 = 111 with 7.
TEST(BitmapRowSamplers, Version8FractionsByMember) {
  std::mt19937 random(8);
  BitmapFixture f(5, 2, 2, random);
  f.setWord(0, 0, 0xFF000000);
  f.setWord(1, 0, 0xFF000080);
  f.setWord(0, 1, 0xFF000040);
  f.setWord(1, 1, 0xFF0000FF);
  struct Case {
    BitmapRowSampler sampler;
    SamplePoint point;
    uint16_t blue;
  };
  const Case cases[] = {
      {sampleVersion8Rgb32, {0x6000, 0x2000}, 58},          {sampleVersion8Rgb32Fraction7, {0x6000, 0x2000}, 58},
      {sampleVersion8Rgb32Vector, {0x6000, 0x2000}, 58},    {sampleVersion8Rgb32, {0x4100, 0x10000}, 112},
      {sampleVersion8Rgb32Fraction7, {0x4100, 0x10000}, 111}, {sampleVersion8Rgb32Vector, {0x4100, 0x10000}, 111},
  };
  for (const Case& c : cases) {
    SamplePoint point = c.point;
    Pixel64 out;
    c.sampler(f.view, point, 1, &out);
    EXPECT_EQ(out.blue, c.blue) << "u " << c.point.u << " v " << c.point.v;
    EXPECT_EQ(out.alpha, 255);
  }
}

// Long runs inside a bitmap, which the vector version-8 member samples four
// at a time: magnified, shrunk, rotated and mirrored mappings, along fixed
// rows and across them, ending on the last column and row whose neighbours
// wrap to the first.
TEST(BitmapRowSamplers, Version8VectorRunsInsideEqualTheScalarTwin) {
  std::mt19937 random(44);
  BitmapFixture f(5, 64, 48, random);
  struct Case {
    const char* name;
    int32_t dudx, dvdx;
    SamplePoint start;
    int32_t count;
  };
  const Case cases[] = {
      {"magnified along a row", 2 * kOne / 3, 0, {kOne / 4, 5 * kOne + kOne / 2}, 94},
      {"unit step on the last row", kOne, 0, {0x1234, 47 * kOne + 0x8000}, 64},
      {"to the last column", kOne / 3, 0, {50 * kOne, 20 * kOne + 0x100}, 42},
      {"mirrored", -kOne / 2, 0, {63 * kOne + 0xFFFF, 9 * kOne}, 120},
      {"rotated", 56756, 32768, {kOne / 2, kOne / 2}, 60},
      {"rotated upwards", 56756, -32768, {3 * kOne, 47 * kOne + 0x7000}, 70},
      {"down a column", 0, kOne / 5, {63 * kOne + 0x4000, 0}, 200},
  };
  for (const Case& c : cases) {
    for (int32_t count = c.count - 5; count <= c.count; ++count) {
      f.view.dudx = c.dudx;
      f.view.dvdx = c.dvdx;
      std::vector<Pixel64> expected(count), actual(count);
      SamplePoint first = c.start, second = c.start;
      sampleVersion8Rgb32Fraction7(f.view, first, count, expected.data());
      sampleVersion8Rgb32Vector(f.view, second, count, actual.data());
      ASSERT_EQ(expected, actual) << c.name << " count " << count;
      ASSERT_EQ(first.u, second.u) << c.name;
      ASSERT_EQ(first.v, second.v) << c.name;
    }
  }
}

// The four-at-a-time version-8 run reads neighbours without clamping, so it
// runs only when the whole run lies inside the bitmap, and reads them
// without wrapping only when the run stays clear of the last column and
// row. The view here is the top-left 16 x 4 pixels of a larger bitmap, so
// that a run reaching past its right edge reads memory that exists but
// holds other pixels.
TEST(BitmapRowSamplers, Version8VectorRunsAtTheBitmapEdgesClampAndWrap) {
  std::mt19937 random(45);
  BitmapFixture f(5, 32, 8, random);
  f.view.width = 16;
  f.view.height = 4;
  f.view.dvdx = 0;
  using Guard = BitmapSamplerView::DisabledGuard;
  const struct {
    const char* name;
    Guard guard;
    int32_t dudx;
    SamplePoint start;
    bool matchesScalar;
  } cases[] = {
      {"leaving, guarded", Guard::kNone, kOne / 2, {8 * kOne + 0x3000, kOne + 0x5000}, true},
      // Without the guard the run samples columns 16 and beyond.
      {"leaving, guard off", Guard::kVectorBilinearRunInside, kOne / 2, {8 * kOne + 0x3000, kOne + 0x5000}, false},
      // A run inside that ends on the last column, whose right neighbours
      // are the first column's pixels.
      {"last column, guarded", Guard::kNone, kOne / 4, {10 * kOne + 0x1000, 2 * kOne + 0x6000}, true},
      // Without the guard they come from column 16 instead.
      {"last column, guard off", Guard::kVectorBilinearInterior, kOne / 4, {10 * kOne + 0x1000, 2 * kOne + 0x6000},
       false},
  };
  for (const auto& c : cases) {
    f.view.disabledGuard = c.guard;
    f.view.dudx = c.dudx;
    constexpr int32_t kCount = 24;
    std::vector<Pixel64> expected(kCount), actual(kCount);
    SamplePoint first = c.start, second = first;
    sampleVersion8Rgb32Fraction7(f.view, first, kCount, expected.data());
    sampleVersion8Rgb32Vector(f.view, second, kCount, actual.data());
    EXPECT_EQ(expected == actual, c.matchesScalar) << c.name;
  }
  f.view.disabledGuard = BitmapSamplerView::DisabledGuard::kNone;
}

TEST(BitmapRowSamplers, IndexedAndSixteenBitPixelsBecomeLanes) {
  std::mt19937 random(4);
  BitmapFixture indexed(3, 4, 1, random);
  indexed.pixels[2] = 7;
  indexed.palette.entries[7] = 0x80402010;
  BitmapFixture rgb16(4, 4, 1, random);
  uint16_t white = 0x7FFF, green = 1 << 5;
  std::memcpy(rgb16.pixels.data(), &white, 2);
  std::memcpy(rgb16.pixels.data() + 2, &green, 2);
  Pixel64 out[2];
  SamplePoint point{2 * kOne, 0};
  sampleNearest8(indexed.view, point, 1, out);
  EXPECT_EQ(out[0], (Pixel64{0x10, 0x20, 0x40, 0x80}));
  rgb16.view.dudx = kOne;
  point = SamplePoint{0, 0};
  sampleNearest16(rgb16.view, point, 2, out);
  EXPECT_EQ(out[0], (Pixel64{255, 255, 255, 255}));
  EXPECT_EQ(out[1], (Pixel64{0, 8, 0, 255}));
}

// A 4 x 4 bitmap shrunk four times: each device pixel averages its footprint.
TEST(BitmapRowSamplers, AreaAverageOfAShrunkenBitmap) {
  std::mt19937 random(5);
  struct Case {
    const char* name;
    uint32_t left, right;  // the colour of columns 0..1 and 2..3
    uint8_t blendMode;
    Pixel64 expected;
  };
  const Case cases[] = {
      // The reciprocal division rounds 255 down to 254 for these weight sums.
      {"opaque halves", 0xFF000000, 0xFFFFFFFF, 0, Pixel64{127, 127, 127, 254}},
      // Transparent pixels are left out of an opaque fill's average, and
      // count (as transparent) in a blended one.
      {"transparent left out", 0x00000000, 0xFF808080, 0, Pixel64{127, 127, 127, 254}},
      {"transparent counted", 0x00000000, 0xFF808080, 1, Pixel64{64, 64, 64, 127}},
  };
  for (const Case& c : cases) {
    BitmapFixture f(5, 4, 4, random);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) f.setWord(x, y, x < 2 ? c.left : c.right);
    f.fill.blendMode = c.blendMode;
    f.view.sampleFlags = kSampleAreaAveraging;
    f.view.fillType = kFillTypeClamped;
    f.view.dudx = 4 * kOne;
    f.view.dvdy = 4 * kOne;
    SamplePoint point{0, 0};
    Pixel64 out;
    sampleVersion8Rgb32(f.view, point, 1, &out);
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

TEST(BitmapRowSamplers, AreaAverageOfTransparentOnlyFootprint) {
  struct Case {
    uint8_t blendMode;
    Pixel64 expected;
  };
  // An opaque fill returns the nearest pixel unchanged; a blended one
  // returns transparent.
  const Case cases[] = {{0, Pixel64{255, 255, 255, 0}}, {1, Pixel64{0, 0, 0, 0}}};
  std::mt19937 random(6);
  for (const Case& c : cases) {
    BitmapFixture f(5, 4, 4, random);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 4; ++x) f.setWord(x, y, 0x00000000);
    f.setWord(1, 1, 0x00FFFFFF);  // breaks the premultiplied rule: shows which pixel came back
    f.fill.blendMode = c.blendMode;
    f.view.sampleFlags = kSampleAreaAveraging;
    f.view.dudx = 2 * kOne;
    f.view.dvdy = 2 * kOne;
    SamplePoint point{kOne + kOne / 2, kOne + kOne / 2};
    Pixel64 out;
    sampleVersion8Rgb32(f.view, point, 1, &out);
    EXPECT_EQ(out, c.expected) << int{c.blendMode};
  }
}

// A matrix that shrinks a bitmap by a factor near 2^15 must still finish.
TEST(BitmapRowSamplers, HugeFootprintIsWalkedOverABoundedArea) {
  std::mt19937 random(8);
  BitmapFixture f(5, 16, 16, random);
  f.view.sampleFlags = kSampleAreaAveraging;
  f.view.dudx = 0x7FFFFFFF;
  f.view.dvdy = 0x7FFFFFFF;
  std::vector<Pixel64> out(224);
  SamplePoint point{0, 0};
  sampleVersion8Rgb32(f.view, point, 224, out.data());
  for (const Pixel64& p : out) EXPECT_LE(p.blue, p.alpha);
}

// Footprints longer than the sampler reads in full still average the whole
// footprint: a bitmap of grey levels by column, shrunk until one device
// pixel covers all its columns, gives about their mean, not the mean of its
// first columns.
TEST(BitmapRowSamplers, LongFootprintsAverageFromEndToEnd) {
  struct Case {
    const char* name;
    int32_t width;
    int32_t (*level)(int32_t column, int32_t width);
    int expected;  // the mean level over the columns
    int tolerance;
  };
  const Case cases[] = {
      {"black half, white half, 1024 columns", 1024, [](int32_t x, int32_t w) { return x < w / 2 ? 0 : 255; }, 127, 8},
      {"a ramp over 40 columns", 40, [](int32_t x, int32_t) { return x * 6; }, 117, 4},
      {"a ramp over 12 columns, read in full", 12, [](int32_t x, int32_t) { return x * 20; }, 110, 1},
  };
  std::mt19937 random(21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitmapFixture f(5, c.width, 1, random);
    for (int32_t x = 0; x < c.width; ++x) {
      const uint32_t level = static_cast<uint32_t>(c.level(x, c.width));
      f.setWord(x, 0, 0xFF000000u | level << 16 | level << 8 | level);
    }
    f.view.sampleFlags = kSampleAreaAveraging;
    f.view.fillType = kFillTypeClamped;
    // One device pixel covers every column, its last one in full.
    f.view.dudx = c.width * kOne - 1;
    f.view.dvdy = kOne;
    SamplePoint point{0, 0};
    Pixel64 out;
    sampleVersion8Rgb32(f.view, point, 1, &out);
    EXPECT_NEAR(out.red, c.expected, c.tolerance);
    EXPECT_NEAR(out.green, c.expected, c.tolerance);
    EXPECT_NEAR(out.alpha, 255, 1);
  }
}

TEST(BitmapRowSamplers, RunsLeavingTheBitmapAreClampedToItsEdges) {
  std::mt19937 random(9);
  BitmapFixture f(5, 4, 2, random);
  f.view.dudx = kOne;
  Pixel64 out[10];
  SamplePoint point{-3 * kOne - kOne / 2, 5 * kOne};
  sampleNearest32(f.view, point, 10, out);
  Pixel64 first, last;
  SamplePoint corner{0, kOne};
  sampleNearest32(f.view, corner, 1, &first);
  corner = SamplePoint{3 * kOne, kOne};
  sampleNearest32(f.view, corner, 1, &last);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], first) << i;
  for (int i = 7; i < 10; ++i) EXPECT_EQ(out[i], last) << i;
}

// Every sampler and blit of the table stays inside the bitmap and the
// target for any mapping, however extreme its steps and points are.
TEST(BitmapRowSamplers, ExtremeMappingsStayInsideTheBitmap) {
  RowFunctionTable table;
  initRowFunctionTable(table);
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -kOne, -1, 0, 1, kOne - 1, kOne, 0x7FFF0000, INT32_MAX};
  std::mt19937 random(13);
  constexpr int32_t kCount = 16;
  for (int format = 3; format <= 5; ++format) {
    BitmapFixture f(format, 3, 2, random);
    f.view.sampleFlags = kSampleAreaAveraging;
    for (int trial = 0; trial < 60; ++trial) {
      f.view.dudx = values[random() % 10];
      f.view.dvdx = values[random() % 10];
      f.view.dudy = values[random() % 10];
      f.view.fillType = static_cast<uint8_t>(random() % 2);
      SamplePoint start{values[random() % 10], values[random() % 10]};
      for (int group = 0; group < kSamplerGroupCount; ++group) {
        std::vector<Pixel64> out(kCount);
        SamplePoint point = start;
        table.samplers[group][format](f.view, point, kCount, out.data());
        for (const Pixel64& p : out) ASSERT_LE(p.alpha, 255);
      }
      for (int target : {3, 4, 5, 7}) {
        std::vector<uint8_t> row(4 * kCount);
        SamplePoint point = start;
        table.directBlitFor(target, format)(f.view, point, kCount, row.data());
      }
    }
  }
}

// A frame source that counts its calls and can refuse rows.
class CountingFrame : public BitmapFrameSource {
 public:
  uint32_t nearestPixel(int32_t x, int32_t y) override {
    ++pixelCalls;
    return 0xFF000000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x);
  }
  bool fetchRow32(int32_t x, int32_t y, int32_t count, uint32_t* out) override {
    ++rowCalls;
    if (failRows) return false;
    return BitmapFrameSource::fetchRow32(x, y, count, out);
  }
  bool fetchRow16(int32_t x, int32_t y, int32_t count, uint16_t* out, Rgb16Layout layout) override {
    ++rowCalls;
    if (failRows) return false;
    return BitmapFrameSource::fetchRow16(x, y, count, out, layout);
  }
  int32_t pixelCalls = 0;
  int32_t rowCalls = 0;
  bool failRows = false;
};

TEST(BitmapRowSamplers, FrameBackedRunsUseRowFetchesOnlyForUnitSteps) {
  auto* source = new CountingFrame;
  BitmapSamplerView view;
  view.frameSource = source;
  view.width = 64;
  view.height = 4;
  view.dudx = kOne;
  Pixel64 out[16];
  SamplePoint point{10 * kOne, 2 * kOne};
  sampleNearestFrame(view, point, 16, out);
  EXPECT_EQ(source->rowCalls, 1);
  EXPECT_EQ(out[5], (Pixel64{15, 2, 0, 255}));
  view.dudx = 2 * kOne;
  point = SamplePoint{10 * kOne, 2 * kOne};
  uint32_t target[16] = {};
  blitFrameTo32(view, point, 16, reinterpret_cast<uint8_t*>(target));
  EXPECT_EQ(source->rowCalls, 1);
  EXPECT_EQ(target[3], 0xFF000000u | 2 << 8 | 16);
  // A failed row fetch leaves the run unwritten.
  source->failRows = true;
  view.dudx = kOne;
  uint16_t target16[16];
  std::memset(target16, 0xAB, sizeof target16);
  point = SamplePoint{0, 0};
  blitFrameTo565(view, point, 16, reinterpret_cast<uint8_t*>(target16));
  for (uint16_t v : target16) EXPECT_EQ(v, 0xABAB);
  source->dropReference();
}

// Each direct blit gives the target pixels that the nearest sampler and the
// target's row writer give together (ordered dither for 8-bit targets,
// plain packing for 16-bit ones).
TEST(DirectBlits, EqualNearestSamplingThroughTheRowWriter) {
  ColourList cube;
  ColourTable::buildCube(cube);
  uint8_t map[ColourTable::kInverseMapCells];
  ColourTable::buildInverseMap(cube, map);
  struct Case {
    int32_t targetFormat;
    int bytes;
    RowWriter writer;
    DirectBlit blits[3];  // bitmap formats 3, 4, 5
  };
  const Case cases[] = {{3, 1, writeRowIndexed, {blit8To8, blit16To8, blit32To8}},
                        {4, 2, writeRow555, {blit8To555, blit16To555, blit32To555}},
                        {5, 2, writeRow565, {blit8To565, blit16To565, blit32To565}},
                        {7, 4, writeRow32, {blit8To32, blit16To32, blit32To32}}};
  const BitmapRowSampler samplers[3] = {sampleNearest8, sampleNearest16, sampleNearest32};
  std::mt19937 random(11);
  for (const Case& c : cases) {
    for (int format = 3; format <= 5; ++format) {
      for (int32_t count = 1; count <= 230; count += 7) {
        BitmapFixture f(format, 1 + static_cast<int32_t>(random() % 50), 1 + static_cast<int32_t>(random() % 5), random);
        RowContext row;
        row.format = c.targetFormat;
        row.indexedMode = 1;
        if (c.targetFormat != 3) row.indexedMode = 0;
        row.inverseMap = map;
        row.palette = &cube;
        row.rowY = static_cast<int32_t>(random() % 8);
        row.xOffset = static_cast<int32_t>(random() % 3);
        f.fill.rasterizer = &row;
        f.view.inverseMap = map;
        SamplePoint start;
        randomMapping(f.view, start, random);
        int32_t x0 = static_cast<int32_t>(random() % 9);
        std::vector<uint8_t> blitted((x0 + row.xOffset + count) * c.bytes), written;
        for (auto& b : blitted) b = static_cast<uint8_t>(random());
        written = blitted;
        std::vector<Pixel64> sampled(count);
        SamplePoint point = start;
        samplers[format - 3](f.view, point, count, sampled.data());
        row.rowPointer = written.data();
        c.writer(row, x0, x0 + count, sampled.data());
        row.rowPointer = blitted.data();
        point = start;
        c.blits[format - 3](f.view, point, count, blitted.data() + (x0 + row.xOffset) * c.bytes);
        ASSERT_EQ(blitted, written) << "target " << c.targetFormat << " bitmap " << format << " count " << count;
      }
    }
  }
}

TEST(DirectBlits, SixteenBitSourcesCopyInto555AndRemapInto565) {
  std::mt19937 random(12);
  BitmapFixture f(4, 2, 1, random);
  const uint16_t pixels[2] = {0x7FFF, 0x0010 << 5 | 0x01};
  std::memcpy(f.pixels.data(), pixels, 4);
  f.view.dudx = kOne;
  uint16_t target[2];
  SamplePoint point{0, 0};
  blit16To555(f.view, point, 2, reinterpret_cast<uint8_t*>(target));
  EXPECT_EQ(target[0], 0x7FFF);
  EXPECT_EQ(target[1], pixels[1]);
  point = SamplePoint{0, 0};
  blit16To565(f.view, point, 2, reinterpret_cast<uint8_t*>(target));
  EXPECT_EQ(target[0], 0xFFFF);
  EXPECT_EQ(target[1], (0x21 << 5) | 0x01);  // green 16 expands to 132, six bits 33
}

TEST(RowFunctionTableSpans, SlotsHoldTheMembersOfTheChosenPath) {
  struct Case {
    SimdPath path;
    SolidSpanWriter solid32;
    BitmapRowSampler nearest32;
    BitmapRowSampler vectorGroup32;
    BitmapRowSampler version8Group32;
  };
  const Case cases[] = {
      {SimdPath::kScalar, writeSolid32, sampleNearest32, sampleBilinearAlpha32, sampleVersion8Rgb32},
      {SimdPath::kVector, writeSolid32Vector, sampleNearest32Vector, sampleBilinearVector32, sampleVersion8Rgb32Vector}};
  for (const Case& c : cases) {
    setSimdPathOverride(c.path);
    RowFunctionTable table;
    initRowFunctionTable(table);
    EXPECT_EQ(table.solidWriters[7], c.solid32);
    EXPECT_EQ(table.solidWriters[8], c.solid32);
    EXPECT_EQ(table.samplerFor(SamplerGroup::kNearest, 5), c.nearest32);
    EXPECT_EQ(table.samplerFor(SamplerGroup::kVectorBilinear, 5), c.vectorGroup32);
    EXPECT_EQ(table.samplerFor(SamplerGroup::kVersion8, 5), c.version8Group32);
    EXPECT_EQ(table.samplerFor(SamplerGroup::kVersion8, 3), sampleVersion8Indexed);
    EXPECT_EQ(table.samplerFor(SamplerGroup::kNearest, 6), sampleNearestFrame);
    for (int group = 1; group < kSamplerGroupCount; ++group)
      EXPECT_EQ(table.samplerFor(static_cast<SamplerGroup>(group), 6), nullptr);
    for (int format = 0; format < 3; ++format) {
      EXPECT_EQ(table.samplerFor(SamplerGroup::kNearest, format), nullptr);
      EXPECT_EQ(table.directBlitFor(7, format), nullptr);
    }
    EXPECT_EQ(table.directBlitFor(3, 6), blitFrameTo8);
    EXPECT_EQ(table.directBlitFor(5, 4), blit16To565);
    EXPECT_EQ(table.directBlitFor(7, 5), blit32To32);
    EXPECT_EQ(table.directBlitFor(6, 5), nullptr);
    EXPECT_EQ(table.directBlitFor(8, 5), nullptr);
    EXPECT_EQ(table.crossingHandlers[0], nullptr);
  }
  setSimdPathOverride(SimdPath::kAuto);
}

}  // namespace
