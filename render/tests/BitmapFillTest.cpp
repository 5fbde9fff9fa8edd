// Tests of bitmap fills: preparation choices, repeat and clamp, smoothing, version-8 positions, colour tables and the span, direct and per-pixel operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "render/BitmapFill.h"
#include "render/BitmapFrameSource.h"
#include "render/BitmapRecord.h"
#include "render/FillNode.h"
#include "render/Compositing.h"
#include "render/FillSpans.h"
#include "render/RenderLayerStack.h"
#include "render/RenderSimd.h"
#include "render/tests/RasterizerTestSupport.h"

namespace {

using raster_test::EdgeList;
using raster_test::RasterFixture;

// One in 16.16 fixed point, the scale of matrix entries and bitmap positions below: kOne / 2 is
// half a bitmap pixel.
constexpr int32_t kOne = 0x10000;

// Holds a render path for the length of a scope, also when a failed ASSERT leaves the test early.
// The destructor sets kAuto rather than the value before it, so an inner scope would end an outer
// one's choice.
struct SimdPathScope {
  explicit SimdPathScope(SimdPath path) { setSimdPathOverride(path); }
  ~SimdPathScope() { setSimdPathOverride(SimdPath::kAuto); }
};

// Makes a valid premultiplied pixel by limiting each colour channel to the alpha, not by
// multiplying: 0x80FF4020 becomes 0x80804020, since 0xFF exceeds 0x80 and the other two channels
// do not.
uint32_t premultiplied(uint32_t v) {
  const uint32_t a = v >> 24;
  auto channel = [&](int shift) { return std::min(v >> shift & 255, a) << shift; };
  return a << 24 | channel(16) | channel(8) | channel(0);
}

// A bitmap record of format 3, 4 or 5 with random pixels (opaque unless
// asked otherwise); released with the holder.
struct Bitmap {
  BitmapRecord record;
  ColourList palette;

  // The seed fixes both palette and pixels. The palette is filled for every format, though
  // allocate gets it for format 3 alone, so the pixel bytes start at the same place in the random
  // sequence whatever the format.
  Bitmap(int32_t format, int32_t width, int32_t height, uint32_t seed, bool translucent = false) {
    std::mt19937 random(seed);
    palette.count = 256;
    for (auto& entry : palette.entries) {
      uint32_t v = static_cast<uint32_t>(random());
      entry = translucent ? premultiplied(v) : (v | 0xFF000000u);
    }
    record.clear();
    // EXPECT rather than ASSERT, because ASSERT returns from the function and a constructor cannot
    // do that.
    EXPECT_TRUE(record.allocate(format, width, height, format == 3 ? &palette : nullptr, RowAlignment::kNatural));
    const size_t bytes = static_cast<size_t>(record.rowBytes) * height;
    // Random bytes go into the row padding too. Format 3 needs nothing more, as any byte is an
    // index into the 256 colours.
    for (size_t i = 0; i < bytes; ++i) record.ownedPixels[i] = static_cast<uint8_t>(random());
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = record.ownedPixels + static_cast<size_t>(y) * record.rowBytes;
      for (int32_t x = 0; x < width; ++x) {
        // Clears bit 15 of the little-endian 16-bit pixel, so 0xFFFF is stored as 0x7FFF.
        if (format == 4) row[2 * x + 1] &= 0x7F;
        if (format != 5) continue;
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        v = translucent ? premultiplied(v) : (v | 0xFF000000u);
        std::memcpy(row + 4 * x, &v, 4);
      }
    }
  }
  // The destructor's body runs before the members are destroyed, so the palette still exists while
  // the record is released.
  ~Bitmap() { record.release(); }
  // A copy would release the same pixels a second time.
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
};

// A bitmap fill of a record on the fixture's rasterizer.
struct Fill {
  FillNode node;
  // The inverse maps device pixels to bitmap positions. The node keeps a pointer to the
  // rasterizer, so a Fill is declared after its fixture and goes first. Version, quality flags and
  // render path must be set before construction, since preparation chooses the operations from
  // them.
  Fill(Rasterizer& rasterizer, BitmapRecord* record, uint8_t fillType, const Matrix2D& inverse, uint8_t blendMode = 0,
       const ColourTransform* transform = nullptr) {
    fill_node::init(node, &rasterizer);
    fill_node::setKind(node, FillKind::kBitmap);
    // A recognisable colour: a fill whose bitmap cannot be used draws this field, which
    // UnusableBitmapsAndLocks checks.
    node.colour = Pixel64{1, 2, 3, 255};
    node.blendMode = blendMode;
    node.depthKey = 1;
    // The bitmap data is there to fill in only once setKind has made the node a bitmap fill.
    BitmapFill& data = *bitmap_fill::dataOf(node);
    data.fillType = fillType;
    data.bitmap = record;
    data.inverse = inverse;
    if (transform != nullptr) data.colourTransform = *transform;
    // Has to come last: it reads the fields set above, picks drawSpan and drawDirect, and locks
    // the bitmap.
    fill_node::prepareSpans(node);
  }
  ~Fill() { fill_node::dispose(node); }
  Fill(const Fill&) = delete;
  Fill& operator=(const Fill&) = delete;
  BitmapFill& data() { return *bitmap_fill::dataOf(node); }
};

// ---- The scalar reference: each pixel mapped on its own ---------------------

struct Reference {
  // Held by reference, so the record must outlive the Reference.
  const BitmapRecord& record;
  bool clamped, smoothed, version8, opaqueGroup;
  int32_t fractionBits;  // of the version-8 bilinear sample
  // The inverse matrix in 16.16, kept in 64 bits so that products with pixel coordinates cannot
  // overflow. The offsets stay 0 below version 8.
  int64_t a, b, c, d, tx, ty, offsetX = 0, offsetY = 0;
  BilinearWeights weights;

  Reference(const BitmapRecord& r, bool clampedFill, bool smooth, bool v8, bool opaque, int32_t bits, const Matrix2D& m)
      : record(r), clamped(clampedFill), smoothed(smooth), version8(v8), opaqueGroup(opaque), fractionBits(bits),
        a(Matrix2D::asFixed(m.a)), b(Matrix2D::asFixed(m.b)), c(Matrix2D::asFixed(m.c)), d(Matrix2D::asFixed(m.d)),
        tx(m.tx), ty(m.ty) {
    BilinearWeights::build(weights);
    if (v8) {
      // The smaller of the two steps or 0, less half of what the axis length falls short of one
      // bitmap pixel. With a = 2 * 65536 and c = 0 this is 0 - (65536 - 131072) / 2 = 32768, half
      // a pixel to the right; a length of exactly one gives no offset.
      offsetX = std::min({a, c, int64_t{0}}) - std::llround((65536.0 - std::hypot(double(a), double(c))) * 0.5);
      offsetY = std::min({b, d, int64_t{0}}) - std::llround((65536.0 - std::hypot(double(b), double(d))) * 0.5);
    }
  }

  // The bitmap pixel at a position inside the bitmap, as a 32-bit word. Format 4 goes through the
  // record's own sampler, so its channel expansion is taken as given here, not tested.
  uint32_t word(int32_t x, int32_t y) const {
    const uint8_t* row = record.ownedPixels + static_cast<ptrdiff_t>(record.rowBytes) * y;
    switch (record.format) {
      case 3: return record.palette->entries[row[x]];
      case 4: {
        Pixel64 p;
        record.sampleNearest(x, y, &p);
        return packPixel32(p);
      }
      default: {
        uint32_t v;
        std::memcpy(&v, row + 4 * x, 4);
        return v;
      }
    }
  }
  // Lanes count up from the lowest byte: 0 blue, 1 green, 2 red, 3 alpha. Lane 0 of 0x80402010 is
  // 0x10.
  static uint32_t lane(uint32_t w, int k) { return w >> (8 * k) & 255; }

  // Takes a 16.16 position already inside the bitmap: at() wraps repeated positions first and
  // sends clamped ones near the border elsewhere.
  Pixel64 bilinear(int64_t u, int64_t v) const {
    const int32_t x = int32_t(u >> 16), y = int32_t(v >> 16);
    // The right and lower neighbours wrap to column or row 0, so a repeated fill blends its last
    // column with its first. Clamped positions that get here stop short of the last column and
    // row, so they do not wrap.
    const int32_t x1 = x + 1 >= record.width ? 0 : x + 1, y1 = y + 1 >= record.height ? 0 : y + 1;
    const uint32_t w4[4] = {word(x, y), word(x1, y), word(x, y1), word(x1, y1)};
    uint32_t sums[4] = {};
    if (version8) {
      const uint32_t full = 1u << fractionBits;
      // The top fractionBits bits of each 16-bit fraction; the lower ones are dropped, not
      // rounded.
      const uint32_t fx = uint32_t(u >> (16 - fractionBits)) & (full - 1), fy = uint32_t(v >> (16 - fractionBits)) & (full - 1);
      const uint32_t tl = (full - fx) * (full - fy) >> fractionBits, bl = (full - fx) * fy >> fractionBits;
      // Three weights are truncated products and the fourth takes the remainder, so they add up to
      // full. With 8 bits and fx = fy = 85 they are 114, 56, 56 and 30, where a truncated product
      // would have made the last 28 and darkened the pixel.
      const uint32_t tr = (full - fy) * fx >> fractionBits, weight[4] = {tl, tr, bl, full - tl - bl - tr};
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) sums[k] += weight[i] * lane(w4[i], k);
      return Pixel64{uint16_t(sums[0] >> fractionBits), uint16_t(sums[1] >> fractionBits), uint16_t(sums[2] >> fractionBits),
                     uint16_t(sums[3] >> fractionBits)};
    }
    // Below version 8 the position counts in eighths of a pixel, the top three fraction bits. A u
    // fraction of 0x8000 gives 4, so the entry is 4 * 8 plus the eighths of v. The four weights
    // follow the order of w4.
    const uint8_t* w = weights.entries[((u >> 13) & 7) * 8 + ((v >> 13) & 7)];
    if (opaqueGroup) {
      // Blue loses its lowest bit in the packed sum.
      for (int i = 0; i < 4; ++i) {
        // Halved before weighting, then shifted by 2 instead of 3 below. With weights totalling 8,
        // a blue of 255 everywhere gives 127 * 8 >> 2 = 254, while green and red keep 255.
        sums[0] += w[i] * (lane(w4[i], 0) >> 1);
        sums[1] += w[i] * lane(w4[i], 1);
        sums[2] += w[i] * lane(w4[i], 2);
      }
      // Alpha is not sampled in this group; the result is opaque whatever the source words hold.
      return Pixel64{uint16_t(sums[0] >> 2), uint16_t(sums[1] >> 3), uint16_t(sums[2] >> 3), 255};
    }
    for (int k = 0; k < 4; ++k)
      for (int i = 0; i < 4; ++i) sums[k] += w[i] * lane(w4[i], k);
    return Pixel64{uint16_t(sums[0] >> 3), uint16_t(sums[1] >> 3), uint16_t(sums[2] >> 3), uint16_t(sums[3] >> 3)};
  }

  // The expected pixel for device column x of a row: maps it through the inverse matrix, then
  // takes the border, nearest or bilinear route.
  Pixel64 at(int32_t x, int32_t row) const {
    int64_t u = a * x + c * row + tx + offsetX, v = b * x + d * row + ty + offsetY;
    const int64_t w = record.width, h = record.height;
    if (clamped) {
      // Positions whose samples may touch the border go to the record's samplers, which do the
      // clamping. Version 8 counts the whole first column and row as border too. The bool smoothed
      // subtracts 1 when set: at width 13 a bilinear sample is on the border from column 12, a
      // nearest one only from column 13.
      const bool edge = version8 ? (u < kOne || v < kOne || (u >> 16) >= w - 1 || (v >> 16) >= h - 1)
                                 : (u < 0 || v < 0 || (u >> 16) >= w - smoothed || (v >> 16) >= h - smoothed);
      if (edge) {
        Pixel64 p;
        // Both calls limit the 64-bit position before narrowing it, as a plain cast could turn a
        // far position into one inside the bitmap. Nearest positions need only stay recognisably
        // outside, at -1 or the size.
        if (smoothed)
          record.sampleBilinear(int32_t(std::clamp<int64_t>(u, INT32_MIN, INT32_MAX)),
                                int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)), &p, weights);
        else
          record.sampleNearest(int32_t(std::clamp<int64_t>(u >> 16, -1, w)), int32_t(std::clamp<int64_t>(v >> 16, -1, h)), &p);
        return p;
      }
    } else {
      // The remainder of a negative number is negative in C++, hence the added width and second
      // remainder. At width 13, u = -65536 becomes 786432, which is column 12.
      u = ((u % (w << 16)) + (w << 16)) % (w << 16);
      v = ((v % (h << 16)) + (h << 16)) % (h << 16);
    }
    if (!smoothed) {
      const uint32_t p = word(int32_t(u >> 16), int32_t(v >> 16));
      return Pixel64{uint16_t(lane(p, 0)), uint16_t(lane(p, 1)), uint16_t(lane(p, 2)), uint16_t(lane(p, 3))};
    }
    return bilinear(u, v);
  }
};

// A rotation times a scale, rounded to 16.16. Zero degrees at scale 1 / 1.5 gives a = d = 43691
// and b = c = 0.
Matrix2D rotatedScaled(double degrees, double scale, double tx, double ty) {
  const double r = degrees * M_PI / 180.0;
  return Matrix2D::makeFixed(int32_t(std::lround(std::cos(r) * scale * kOne)), int32_t(std::lround(std::sin(r) * scale * kOne)),
                             int32_t(std::lround(-std::sin(r) * scale * kOne)), int32_t(std::lround(std::cos(r) * scale * kOne)),
                             int32_t(std::lround(tx * kOne)), int32_t(std::lround(ty * kOne)));
}

struct MappingCase {
  const char* name;
  // The translation is in bitmap pixels: 3.3 becomes 216269 in 16.16.
  double degrees, scale, tx, ty;
};
// Scale is bitmap pixels per device pixel: above 1 shrinks the bitmap.
constexpr MappingCase kMappings[] = {
    {"unit, whole pixels", 0, 1, 3, 2},     {"unit, fractional", 0, 1, 3.3, -2.6},
    {"magnified 1.5x", 0, 1 / 1.5, -4, 5},  {"rotated 30 degrees", 30, 1, 7, -3},
    {"rotated and magnified", 200, 0.37, 1, 1}, {"shrunk 0.3x", 0, 1 / 0.3, -20, 11},
    {"mirrored", 180, 1.25, 40.5, 30},
};

// Every mapping, under both fill types, smoothing on and off, versions 7
// and 8, for each bitmap format: the span operation, the direct operation
// and the per-pixel evaluator all give the reference's pixels on every row.
TEST(BitmapFillTest, SpansMatchThePerPixelReference) {
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kVector}) {
    SimdPathScope scope(path);
    for (int32_t format : {3, 4, 5}) {
      // Neither 13 nor 9 is a power of two, so a repeat that merely masked bits would fail. The
      // 48-pixel rows cross the width several times at unit scale.
      Bitmap bitmap(format, 13, 9, 7 + format);
      for (const MappingCase& mapping : kMappings) {
        for (uint8_t fillType : {uint8_t{0}, kFillTypeClamped}) {
          for (bool smoothing : {false, true}) {
            for (int32_t version : {7, 8}) {
              SCOPED_TRACE(::testing::Message() << mapping.name << " format " << format << " type " << int(fillType)
                                                << " smoothing " << smoothing << " version " << version << " path "
                                                << int(path));
              RasterFixture f(48, 6);
              f.rasterizer.movieVersion = version;
              f.rasterizer.qualityFlags = smoothing ? Rasterizer::kQualitySmoothing | Rasterizer::kQualityAreaAveraging : 0;
              const Matrix2D m = rotatedScaled(mapping.degrees, mapping.scale, mapping.tx, mapping.ty);
              Fill fill(f.rasterizer, &bitmap.record, fillType, m);
              BitmapFill& data = fill.data();
              ASSERT_EQ(data.ready, 1);
              // Taken from the prepared fill, so this test checks the samples for whichever
              // decision was made. The decision itself is checked in SmoothingAndSamplerChoice.
              const bool smoothed = (data.sampleFlags & kSampleSmoothing) != 0;
              // For 32-bit bitmaps the vector path's version-8 bilinear sample works with 7
              // fraction bits, otherwise 8. The truncated weights differ between the two, so the
              // reference has to follow.
              const bool vector32 = path == SimdPath::kVector && format == 5;
              Reference reference(bitmap.record, fillType != 0, smoothed, version >= 8,
                                  path == SimdPath::kScalar, vector32 ? 7 : 8, m);
              // Holds for the 0.3x and mirrored mappings, whose scale is above 1. Their spans are
              // not compared with the bilinear reference, but the other two operations must still
              // equal the span.
              const bool areaAveraged = smoothed && version >= 8 && mapping.scale > 1;
              for (int32_t y = 0; y < 6; ++y) {
                // drawSpan and drawDirect take no row argument; they work on the row set here.
                f.rasterizer.setRow(y);
                Pixel64 span[48];
                // The span is given no contents first, which relies on blend mode 0 replacing all
                // 48 pixels instead of composing over them.
                fill.node.drawSpan(fill.node, 0, 48, span);
                fill.node.drawDirect(fill.node, 0, 48);
                for (int32_t x = 0; x < 48; ++x) {
                  Pixel64 expected = reference.at(x, y);
                  // Takes the row before the column, unlike reference.at, and leaves its result in
                  // node.colour.
                  fill_node::evaluatePixel(fill.node, y, x);
                  // The area average has its own tests with the samplers;
                  // here it must agree with the span's pixel.
                  if (!areaAveraged) ASSERT_EQ(span[x], expected) << "x " << x << " y " << y;
                  ASSERT_EQ(fill.node.colour, span[x]) << "x " << x << " y " << y;
                  ASSERT_EQ(f.pixel(x, y), packPixel32(span[x])) << "x " << x << " y " << y;
                }
              }
            }
          }
        }
      }
    }
  }
}

// The Part's cases at the bitmap's borders, on a 4 x 1 bitmap of four
// distinct colours.
TEST(BitmapFillTest, BordersOfClampedAndRepeatedFills) {
  Bitmap bitmap(5, 4, 1, 1);
  const uint32_t colours[4] = {0xFF0000F0, 0xFF00F000, 0xFFF00000, 0xFF101010};
  std::memcpy(bitmap.record.ownedPixels, colours, sizeof colours);
  struct Case {
    const char* name;
    uint8_t fillType;
    bool smoothing;
    // With the unit matrix, device pixel x samples bitmap position x + tx / 65536.
    int32_t tx;                    // 16.16
    int32_t x;                     // device pixel
    uint32_t expected;
  };
  // The blended case samples position 3.5, halfway between colours[3] and colours[0]: blue is
  // (0x10 + 0xF0) / 2 = 0x80, green and red are 0x10 / 2 = 0x08. In the plain repeat, pixel 6 is
  // column 6 - 4 = 2.
  const Case cases[] = {
      // A clamped nearest fill repeats the last column beyond its right edge.
      {"clamped nearest beyond the right", kFillTypeClamped, false, 0, 9, colours[3]},
      {"clamped nearest left of the bitmap", kFillTypeClamped, false, -5 * kOne, 0, colours[0]},
      // A repeated fill starts over.
      {"repeated nearest one width on", 0, false, 0, 6, colours[2]},
      // A repeated bilinear sample on the last column blends with the first.
      {"repeated bilinear on the last column", 0, true, kOne / 2, 3, 0xFF080880},
      // Clamped and smoothed, the last column folds its weights onto itself.
      {"clamped bilinear beyond the right", kFillTypeClamped, true, kOne / 2, 3, colours[3]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterFixture f(16, 1);
    f.rasterizer.movieVersion = 8;
    f.rasterizer.qualityFlags = c.smoothing ? Rasterizer::kQualitySmoothing : 0;
    Fill fill(f.rasterizer, &bitmap.record, c.fillType, Matrix2D::makeFixed(kOne, 0, 0, kOne, c.tx, 0));
    f.rasterizer.setRow(0);
    Pixel64 span[16];
    fill.node.drawSpan(fill.node, 0, 16, span);
    EXPECT_EQ(packPixel32(span[c.x]), c.expected);
  }
}

// The smoothing decision and the sampler it leads to, by version, quality
// flags and mapping; the version-8 flags and offsets.
TEST(BitmapFillTest, SmoothingAndSamplerChoice) {
  Bitmap bitmap(5, 8, 8, 2);
  struct Case {
    const char* name;
    int32_t version;
    uint8_t quality;
    uint8_t fillType;
    Matrix2D matrix;
    bool smoothed;
    uint8_t flags;
  };
  const uint8_t both = Rasterizer::kQualitySmoothing | Rasterizer::kQualityAreaAveraging;
  // In version 7 neither a fractional translation nor a scaled d alone turns smoothing on, and a
  // step 16 units above one still does not, while 17 does. Version 8 smooths for a fractional
  // translation. The area-averaging flag appears only in the version-8 cases whose quality allows
  // it, smoothed or not.
  const Case cases[] = {
      {"v8 whole pixels", 8, both, 0, Matrix2D::makeFixed(kOne, 0, 0, kOne, 3 * kOne, kOne), false,
       kSampleVersion8Positions | kSampleAreaAveraging},
      {"v8 fractional", 8, both, 0, Matrix2D::makeFixed(kOne, 0, 0, kOne, kOne / 3, 0), true,
       kSampleVersion8Positions | kSampleAreaAveraging | kSampleSmoothing},
      {"v7 fractional", 7, both, 0, Matrix2D::makeFixed(kOne, 0, 0, kOne, kOne / 3, 0), false, 0},
      {"step within 1/2048 of one", 7, both, 0, Matrix2D::makeFixed(kOne + 16, 0, 0, kOne, 0, 0), false, 0},
      {"step beyond it", 7, both, 0, Matrix2D::makeFixed(kOne + 17, 0, 0, kOne, 0, 0), true, kSampleSmoothing},
      {"d alone scaled", 7, both, 0, Matrix2D::makeFixed(kOne, 0, 0, 2 * kOne, 0, 0), false, 0},
      {"rotated, smoothing not allowed", 8, Rasterizer::kQualityAreaAveraging, 0,
       Matrix2D::makeFixed(0, kOne, -kOne, 0, 0, 0), false, kSampleVersion8Positions | kSampleAreaAveraging},
      {"rotated, never smoothed", 8, both, kFillTypeNeverSmoothed, Matrix2D::makeFixed(0, kOne, -kOne, 0, 0, 0), false,
       kSampleVersion8Positions | kSampleAreaAveraging},
      {"rotated, v8 without area averaging", 8, Rasterizer::kQualitySmoothing, 0,
       Matrix2D::makeFixed(0, kOne, -kOne, 0, 0, 0), true, kSampleVersion8Positions | kSampleSmoothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterFixture f(8, 8);
    f.rasterizer.movieVersion = c.version;
    f.rasterizer.qualityFlags = c.quality;
    Fill fill(f.rasterizer, &bitmap.record, c.fillType, c.matrix);
    const BitmapFill& data = fill.data();
    EXPECT_EQ((data.sampleFlags & kSampleSmoothing) != 0, c.smoothed);
    // Compares the whole byte, so a stray extra flag fails even where the smoothing bit is right.
    EXPECT_EQ(data.sampleFlags, c.flags);
    const RowFunctionTable& table = *f.rasterizer.rowFunctions;
    // Without smoothing the nearest group applies in both versions. The render path matters only
    // for smoothed fills below version 8.
    SamplerGroup group = !c.smoothed              ? SamplerGroup::kNearest
                         : c.version >= 8         ? SamplerGroup::kVersion8
                         : renderUsesVectorPath() ? SamplerGroup::kVectorBilinear
                                                  : SamplerGroup::kBilinearOpaque;
    EXPECT_EQ(data.sampler, table.samplerFor(group, 5));
  }
  // Version-8 offsets: the smaller step (or 0), less half of what the axis
  // length falls short of a bitmap pixel.
  RasterFixture f(8, 8);
  f.rasterizer.movieVersion = 8;
  // For a = 2 the offset is 0 - (1 - 2) / 2 = 1/2 pixel, and for d = 3 it is 0 - (1 - 3) / 2 = 1.
  Fill shrunk(f.rasterizer, &bitmap.record, 0, Matrix2D::makeFixed(2 * kOne, 0, 0, 3 * kOne, 0, 0));
  EXPECT_EQ(shrunk.data().offsetX, kOne / 2);
  EXPECT_EQ(shrunk.data().offsetY, kOne);
  // A negative step counts itself: a = -1/2 gives -1/2 - (1 - 1/2) / 2 = -3/4, while d = 1/4 gives
  // 0 - (1 - 1/4) / 2 = -3/8.
  Fill mirrored(f.rasterizer, &bitmap.record, 0, Matrix2D::makeFixed(-kOne / 2, 0, 0, kOne / 4, 0, 0));
  EXPECT_EQ(mirrored.data().offsetX, -kOne / 2 - kOne / 4);
  EXPECT_EQ(mirrored.data().offsetY, -3 * kOne / 8);
}

// The direct operation blits straight into 32-bit targets, opaque and
// premultiplied, when nothing changes the colours, and gives the same row
// either way.
TEST(BitmapFillTest, DirectBlitOnlyWithoutColourTablesOrSmoothing) {
  ColourTransform tint;
  tint.red.add = 40;
  tint.updateFlags();
  // Opaque targets keep the colour channels only; premultiplied ones the
  // whole word the writer would store.
  const struct {
    PixelFormat format;
    uint32_t compared;
  } targets[] = {{PixelFormat::kRgb32, 0xFFFFFF}, {PixelFormat::kArgb32, 0xFFFFFFFF}};
  for (const auto& target : targets) {
    for (int32_t format : {3, 4, 5}) {
      for (bool withTint : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "target " << static_cast<int>(target.format) << " format " << format
                                          << " tint " << withTint);
        Bitmap bitmap(format, 10, 10, 3);
        RasterFixture f(40, 4, 1, target.format);
        f.rasterizer.movieVersion = 7;
        // With c at one half, each row starts half a bitmap pixel further right: device pixel 3
        // reads position 5 on row 0 and 6.5, so column 6, on row 3. The 34 pixels also run past
        // the width of 10, so the blit has to wrap.
        Fill fill(f.rasterizer, &bitmap.record, 0, Matrix2D::makeFixed(kOne, 0, kOne / 2, kOne, 2 * kOne, 0), 0,
                  withTint ? &tint : nullptr);
        EXPECT_EQ(fill.data().directBlit != nullptr, !withTint);
        for (int32_t y = 0; y < 4; ++y) {
          f.rasterizer.setRow(y);
          fill.node.drawDirect(fill.node, 3, 37);
          Pixel64 span[34];
          fill.node.drawSpan(fill.node, 3, 37, span);
          for (int32_t x = 3; x < 37; ++x)
            ASSERT_EQ(f.pixel(x, y) & target.compared, packPixel32(span[x - 3]) & target.compared) << x;
          // The range is half open, so pixels 2 and 37 are the neighbours on either side and must
          // keep the background.
          EXPECT_EQ(f.pixel(2, y), RasterFixture::kBackground);
          EXPECT_EQ(f.pixel(37, y), RasterFixture::kBackground);
        }
      }
    }
  }
}

// The colour tables a transform turns into, by version, alpha and blend mode.
TEST(BitmapFillTest, ColourTransformModes) {
  Bitmap bitmap(5, 4, 4, 4);
  // A multiplier of 256 stands for one, so (256, 0, 0) changes nothing and 128 halves the alpha.
  auto transform = [](int16_t alphaMultiplier, int16_t alphaAdd, int16_t redAdd) {
    ColourTransform t;
    t.alpha.multiplier = alphaMultiplier;
    t.alpha.add = alphaAdd;
    t.red.add = redAdd;
    t.updateFlags();
    return t;
  };
  // Marks the case where no tables are prepared at all and the pointer stays null.
  constexpr int kNone = -1;
  struct Case {
    const char* name;
    int32_t version;
    uint8_t blendMode;
    ColourTransform t;
    int mode;
  };
  const Case cases[] = {
      {"identity", 8, 0, transform(256, 0, 0), kNone},
      {"v7 alpha multiplier", 7, 1, transform(128, 0, 0), PreparedTransform::kAlphaOnly},
      {"v6 alpha multiplier", 6, 1, transform(128, 0, 0), PreparedTransform::kTables},
      {"alpha multiplier above 256 keeps to the tables", 8, 0, transform(512, 0, 0), PreparedTransform::kAllLanes},
      {"colour add, opaque", 8, 0, transform(256, 0, 30), PreparedTransform::kAllLanes},
      {"colour add, translucent", 8, 1, transform(256, 0, 30), PreparedTransform::kTables},
      {"negative alpha add", 8, 0, transform(256, -20, 30), PreparedTransform::kTables},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterFixture f(4, 4);
    f.rasterizer.movieVersion = c.version;
    Fill fill(f.rasterizer, &bitmap.record, kFillTypeClamped, Matrix2D::makeFixed(kOne, 0, 0, kOne, 0, 0), c.blendMode, &c.t);
    const PreparedTransform* prepared = fill.data().prepared;
    ASSERT_EQ(prepared != nullptr, c.mode != kNone);
    if (prepared == nullptr) continue;
    EXPECT_EQ(prepared->mode, c.mode);
    // Source alpha 0 must map to 0 in each prepared case, the additive ones included.
    EXPECT_EQ(prepared->alpha[0], 0);
    // The span's pixels went through the tables.
    f.rasterizer.setRow(1);
    Pixel64 span[4] = {};
    fill.node.drawSpan(fill.node, 0, 4, span);
    for (int32_t x = 0; x < 4; ++x) {
      Pixel64 expected;
      // The test samples the record directly, so it takes a lock of its own beside the one the
      // fill holds.
      bitmap.record.lock();
      bitmap.record.sampleNearest(x, 1, &expected);
      applyPreparedTransformScalar(*prepared, &expected, 1);
      bitmap.record.unlock();
      // Blend mode 1 composes over the span rather than replacing it, so for those cases the mode
      // and the alpha table are what is checked.
      if (c.blendMode == 0) ASSERT_EQ(span[x], expected) << x;
    }
  }
}

// The straight copy of a translucent 32-bit bitmap: transparent pixels
// leave the span, opaque ones replace it, others are composed over it. A
// span reaching past the bitmap goes through the sampler instead.
TEST(BitmapFillTest, TranslucentStraightCopy) {
  Bitmap bitmap(5, 3, 1, 5, true);
  const uint32_t words[3] = {0x00000000, 0xFF102030, 0x80402010};
  std::memcpy(bitmap.record.ownedPixels, words, sizeof words);
  RasterFixture f(8, 1);
  f.rasterizer.movieVersion = 8;
  // The translation of -2 puts bitmap column 0 at device pixel 2, so the span from 2 to 5 covers
  // exactly the three columns.
  Fill fill(f.rasterizer, &bitmap.record, kFillTypeClamped, Matrix2D::makeFixed(kOne, 0, 0, kOne, -2 * kOne, 0), 1);
  ASSERT_EQ(fill.node.drawSpan, bitmap_fill::translucentSpan);
  f.rasterizer.setRow(0);
  const Pixel64 below{100, 100, 100, 255};
  Pixel64 span[3] = {below, below, below};
  fill.node.drawSpan(fill.node, 2, 5, span);
  EXPECT_EQ(span[0], below);
  EXPECT_EQ(packPixel32(span[1]), words[1]);
  Pixel64 composed = below;
  const Pixel64 source = unpackPixel32(words[2]);
  composeOverScalar(&source, &composed, 1);
  EXPECT_EQ(span[2], composed);
  // Past the right edge the clamped fill repeats its last column.
  Pixel64 wide[4] = {below, below, below, below};
  // Device pixels 3 to 6 map to columns 1 to 4. Column 2 is the last one, so wide[2] and wide[3]
  // repeat it and match the pixel composed above.
  fill.node.drawSpan(fill.node, 3, 7, wide);
  EXPECT_EQ(wide[2], composed);
  EXPECT_EQ(wide[3], composed);
}

class CountingFrames : public BitmapFrameSource {
 public:
  // Encodes the position asked for in the pixel, so a drawn value shows which one was sampled: (1,
  // 2) gives 18 in the low byte.
  uint32_t nearestPixel(int32_t x, int32_t y) override { return 0xFF000000u | static_cast<uint32_t>(x * 16 + y); }
};

// Fills whose bitmap cannot be sampled draw their colour field; the lock
// a prepared fill holds is given back by release, by a change of kind and
// by disposal.
TEST(BitmapFillTest, UnusableBitmapsAndLocks) {
  RasterFixture f(8, 2);
  BitmapRecord none;
  none.clear();
  BitmapRecord frameWithoutSource;
  frameWithoutSource.clear();
  frameWithoutSource.format = 6;
  frameWithoutSource.width = frameWithoutSource.height = 4;
  BitmapRecord huge;
  huge.clear();
  huge.format = 5;
  // One beyond the largest side a fill accepts. The pixels point at a single word, far less than
  // the claimed width, so the record must be turned down before anything is sampled.
  huge.width = kMaxBitmapFillSide + 1;
  huge.height = 1;
  huge.external = 1;
  uint32_t word = 0xFFFFFFFF;
  huge.pixels = reinterpret_cast<uint8_t*>(&word);
  Bitmap oneBit(0, 8, 8, 6);
  BitmapRecord* records[] = {nullptr, &none, &frameWithoutSource, &huge, &oneBit.record};
  for (BitmapRecord* record : records) {
    Fill fill(f.rasterizer, record, 0, Matrix2D::makeFixed(kOne, 0, 0, kOne, 0, 0));
    EXPECT_EQ(fill.node.drawDirect, writeSolidChunked);
    EXPECT_EQ(fill.node.drawSpan, composeSolidSpan);
    f.rasterizer.setRow(0);
    fill.node.drawDirect(fill.node, 0, 8);
    EXPECT_EQ(f.pixel(7, 0), packPixel32(fill.node.colour));
  }
  // Frame-backed bitmaps sample their source.
  BitmapRecord frames;
  frames.clear();
  frames.format = 6;
  frames.width = frames.height = 4;
  frames.source = new CountingFrames;
  {
    // The translation of one row makes device row 1 read bitmap row 2. Pixel 1 is then 1 * 16 + 2,
    // and pixel 7 clamps to column 3, giving 48 + 2. The enclosing block disposes of the fill
    // before the record is released.
    Fill fill(f.rasterizer, &frames, kFillTypeClamped, Matrix2D::makeFixed(kOne, 0, 0, kOne, 0, kOne));
    f.rasterizer.setRow(1);
    fill.node.drawDirect(fill.node, 0, 8);
    EXPECT_EQ(f.pixel(1, 1), 0xFF000000u | (16 + 2));
    EXPECT_EQ(f.pixel(7, 1), 0xFF000000u | (48 + 2));
  }
  frames.release();

  Bitmap bitmap(5, 4, 4, 7);
  {
    Fill fill(f.rasterizer, &bitmap.record, 0, Matrix2D::makeFixed(kOne, 0, 0, kOne, 0, 0));
    EXPECT_EQ(bitmap.record.lockCount, 1);
    fill_node::releaseKindData(fill.node);
    EXPECT_EQ(bitmap.record.lockCount, 0);
    // Preparing the same node again takes the lock once more, without the bitmap being set anew.
    fill_node::prepareSpans(fill.node);
    EXPECT_EQ(bitmap.record.lockCount, 1);
    fill_node::setKind(fill.node, FillKind::kSolid);
    EXPECT_EQ(bitmap.record.lockCount, 0);
  }
  {
    Fill fill(f.rasterizer, &bitmap.record, 0, Matrix2D::makeFixed(kOne, 0, 0, kOne, 0, 0));
  }
  EXPECT_EQ(bitmap.record.lockCount, 0);
}

// Hostile matrices sample within the bitmap and write only the span.
TEST(BitmapFillTest, ExtremeMatricesStayInside) {
  Bitmap bitmap(5, 5, 3, 8);
  std::mt19937 random(9);
  const int32_t extremes[] = {INT32_MIN, INT32_MAX, 0, 1, -1, kOne, -kOne, 0x7FFF0000, 3};
  for (int i = 0; i < 300; ++i) {
    // About half the draws come from the extremes, the rest are any 32-bit value. C++ leaves the
    // evaluation order of the arguments below open, so the same seed can give other matrices under
    // another compiler.
    auto pick = [&] {
      return (random() & 1) != 0 ? extremes[random() % std::size(extremes)] : static_cast<int32_t>(random());
    };
    Matrix2D m = Matrix2D::makeFixed(pick(), pick(), pick(), pick(), pick(), pick());
    RasterFixture f(20, 3);
    // Versions 6 to 9, which cover positions with and without the version-8 offsets.
    f.rasterizer.movieVersion = 6 + static_cast<int32_t>(random() % 4);
    f.rasterizer.qualityFlags = static_cast<uint8_t>(random() & 1);
    Fill fill(f.rasterizer, &bitmap.record, static_cast<uint8_t>(random() & 3), m, static_cast<uint8_t>(random() & 1));
    f.rasterizer.setRow(1);
    fill.node.drawDirect(fill.node, 4, 16);
    Pixel64 span[12];
    fill.node.drawSpan(fill.node, 4, 16, span);
    // Evaluating a pixel must change only the node's colour; the check below that row 2 is still
    // background would catch a write to the target.
    fill_node::evaluatePixel(fill.node, 2, 9);
    for (int32_t y : {0, 2})
      for (int32_t x = 0; x < 20; ++x) ASSERT_EQ(f.pixel(x, y), RasterFixture::kBackground);
    EXPECT_EQ(f.pixel(3, 1), RasterFixture::kBackground);
    EXPECT_EQ(f.pixel(16, 1), RasterFixture::kBackground);
  }
}

// Through the rasterizer: an anti-aliased rotated square of a repeated
// smoothed bitmap fill. Interior pixels are the span's samples; pixels on
// the outline lie between the background and the fill's pixel there.
TEST(BitmapFillTest, RenderedShapeUsesSpansInsideAndPixelsOnTheOutline) {
  Bitmap bitmap(5, 7, 5, 10);
  RasterFixture f(40, 40, 4);
  f.rasterizer.qualityFlags = Rasterizer::kQualitySmoothing;
  const Matrix2D m = rotatedScaled(20, 0.8, 1.5, 2.25);
  Fill fill(f.rasterizer, &bitmap.record, 0, m);
  f.rasterizer.targetValid = 1;  // composed over the background, not over a fresh target's white
  EdgeList edges;
  // The fixture's third argument is 4, so corners are in quarter pixels: (80, 10) is pixel (20,
  // 2.5). The square's diagonal is 35 pixels.
  edges.polygon({{80, 10}, {150, 80}, {80, 150}, {10, 80}}, EdgeRule::kEvenOdd, &fill.node);
  ASSERT_GT(f.rasterizer.addShape(edges.head(), &fill.node, nullptr, nullptr), 0);
  f.rasterizer.flush();
  int32_t inside = 0, outline = 0;
  for (int32_t y = 0; y < 40; ++y) {
    f.rasterizer.setRow(y);
    for (int32_t x = 0; x < 40; ++x) {
      const uint32_t got = f.pixel(x, y);
      // Skips what lies outside the square.
      if (got == RasterFixture::kBackground) continue;
      fill_node::evaluatePixel(fill.node, y, x);
      const uint32_t sample = packPixel32(fill.node.colour);
      if (got == sample) {
        ++inside;
        continue;
      }
      ++outline;
      for (int k = 0; k < 24; k += 8) {
        const int32_t g = got >> k & 255, s = sample >> k & 255, bg = RasterFixture::kBackground >> k & 255;
        // The allowance of 1 on either side is for rounding when coverage mixes the two colours.
        // Alpha is left out, as k stops at 24.
        ASSERT_GE(g, std::min(s, bg) - 1) << x << "," << y << " " << std::hex << got << " " << sample;
        ASSERT_LE(g, std::max(s, bg) + 1) << x << "," << y << " " << std::hex << got << " " << sample;
      }
    }
  }
  // The square covers 35 * 35 / 2, about 612 pixels, so these loose minimums mainly make sure
  // something was drawn and both kinds of pixel were compared.
  EXPECT_GT(inside, 300);
  EXPECT_GT(outline, 40);
}

}  // namespace

namespace {

// A bitmap of one colour is a solid fill of that colour: inside a layer
// with a colour transform, under every blend mode, the translucent span
// operation gives the solid span operation's pixels.
TEST(BitmapFillTest, UniformBitmapInsideLayersMatchesSolidColour) {
  const uint32_t word = 0xC0806040;  // premultiplied
  BitmapRecord record;
  record.clear();
  ASSERT_TRUE(record.allocate(5, 2, 2, nullptr, RowAlignment::kNatural));
  // Writes the four words back to back, which fits because a row of two 32-bit pixels takes 8
  // bytes.
  for (int i = 0; i < 4; ++i) std::memcpy(record.ownedPixels + 4 * i, &word, 4);
  ColourTransform layerTransform;
  layerTransform.red.multiplier = 200;
  layerTransform.blue.add = 30;
  layerTransform.alpha.multiplier = 220;
  layerTransform.updateFlags();
  RenderLayerStack stack;
  stack.count = 1;
  stack.ids[0] = 1;
  layer_stack::setEntry(stack, 0, &layerTransform);
  std::mt19937 random(11);
  for (uint8_t mode = 1; mode <= 14; ++mode) {
    SCOPED_TRACE(int(mode));
    RasterFixture f(16, 1);
    // The uneven steps make the samples fall at changing fractions, yet every sample must come out
    // as exactly the one colour. Any loss in the weights would show against the solid fill.
    Fill fill(f.rasterizer, &record, 0, Matrix2D::makeFixed(kOne / 3, kOne / 5, 0, kOne, 0, 0), 1);
    FillNode solid;
    fill_node::init(solid, &f.rasterizer);
    fill_node::setKind(solid, FillKind::kSolid);
    solid.colour = unpackPixel32(word);
    solid.blendMode = 1;
    fill_node::prepareSpans(solid);
    stack.kinds[0] = mode;
    stack.current = RenderLayerStack::kFromCurrentUp;
    // Both nodes get the same stack and go through the same order: prepared with blend mode 1,
    // stack assigned, layered operations chosen, and only then the mode under test set.
    ASSERT_TRUE(fill_node::assignLayerStack(fill.node, stack));
    ASSERT_TRUE(fill_node::assignLayerStack(solid, stack));
    fill_node::chooseLayeredOperations(fill.node);
    fill_node::chooseLayeredOperations(solid);
    fill.node.blendMode = solid.blendMode = mode;
    Pixel64 bitmapSpan[16], solidSpan[16];
    for (int32_t x = 0; x < 16; ++x) {
      // Both spans start from the same random premultiplied backdrop, so a difference afterwards
      // comes from the operations alone.
      const uint32_t below = premultiplied(static_cast<uint32_t>(random()));
      bitmapSpan[x] = solidSpan[x] = unpackPixel32(below);
    }
    f.rasterizer.setRow(0);
    fill.node.drawSpan(fill.node, 0, 16, bitmapSpan);
    solid.drawSpan(solid, 0, 16, solidSpan);
    for (int32_t x = 0; x < 16; ++x) ASSERT_EQ(bitmapSpan[x], solidSpan[x]) << x;
    fill_node::dispose(solid);
  }
  // Comes after the loop, when the fills that were given the stack have been disposed of.
  layer_stack::releaseEntries(stack);
  record.release();
}

}  // namespace
