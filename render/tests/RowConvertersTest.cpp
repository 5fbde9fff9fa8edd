// Tests of the row converter table, the scalar converters and their packed twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "render/PixelTables.h"
#include "render/RenderSimd.h"
#include "render/RowConverters.h"

namespace {

using F = PixelFormat;

struct SimdPathScope {
  explicit SimdPathScope(SimdPath path) { setSimdPathOverride(path); }
  ~SimdPathScope() { setSimdPathOverride(SimdPath::kAuto); }
};

struct Cell {
  F source;
  F destination;
  RowConverter scalar;
  RowConverter vector;
  RowConverter wide = nullptr;  // the AVX2 member where it differs from the SSE2 one
};

const Cell kCells[] = {
    {F::kRgb555, F::kRgb555, copyRow16, copyRow16},
    {F::kRgb555, F::kRgb32, convertRow555To32, convertRow555To32},
    {F::kRgb555, F::kArgb32, convertRow555To32, convertRow555To32},
    {F::kRgb565, F::kRgb565, copyRow16, copyRow16},
    {F::kRgb565, F::kRgb32, convertRow565To32, convertRow565To32},
    {F::kRgb565, F::kArgb32, convertRow565To32, convertRow565To32},
    {F::kRgb32, F::kRgb555, convertRow32To555Dithered, convertRow32To555Dithered},
    {F::kRgb32, F::kRgb565, convertRow32To565Dithered, convertRow32To565Dithered},
    {F::kRgb32, F::kRgb24, convertRow32To24, convertRow32To24},
    {F::kRgb32, F::kRgb32, copyRow32, copyRow32},
    {F::kRgb32, F::kArgb32, convertRowSetOpaque, convertRowSetOpaque},
    {F::kArgb32, F::kRgb555, convertRowOver555Dithered, convertRowOver555DitheredPacked},
    {F::kArgb32, F::kRgb565, convertRowOver565Dithered, convertRowOver565DitheredPacked},
    {F::kArgb32, F::kRgb24, convertRowOver24, convertRowOver24},
    {F::kArgb32, F::kRgb32, convertRowOver32, convertRowOver32Packed, convertRowOver32Wide},
    {F::kArgb32, F::kArgb32, convertRowOver32, convertRowOver32Packed, convertRowOver32Wide},
};

// The wide path holds the AVX2 members only where the processor runs them.
TEST(RowConverterTable, HoldsExactlyTheSupportedPairsOnEveryPath) {
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kSse2, SimdPath::kVector}) {
    SimdPathScope scope(path);
    const RowConverter* table = rowConverterTable();
    int nonNull = 0;
    for (int i = 0; i < kRowConverterCount; ++i) nonNull += table[i] != nullptr;
    EXPECT_EQ(nonNull, 16);
    for (const Cell& cell : kCells) {
      RowConverter expected = path == SimdPath::kScalar ? cell.scalar : cell.vector;
      if (renderUsesWidePath() && cell.wide != nullptr) expected = cell.wide;
      EXPECT_EQ(table[rowConverterIndex(cell.source, cell.destination)], expected)
          << formatIndex(cell.source) << " -> " << formatIndex(cell.destination);
    }
  }
}

uint32_t convertOne(RowConverter converter, uint32_t source, uint32_t destination, int32_t x, int32_t y) {
  uint32_t out = destination;
  converter(RowConversion{reinterpret_cast<uint8_t*>(&out), reinterpret_cast<const uint8_t*>(&source), 1, y, x, 0});
  return out;
}

TEST(RowConverters, ExpandSixBitGreenAndFiveBitChannels) {
  // Green 1 of 565 reads as 7, 0 as 0; red and blue use bit replication.
  EXPECT_EQ(convertOne(convertRow565To32, 1 << 5, 0, 0, 0), 0xFF000700u);
  EXPECT_EQ(convertOne(convertRow565To32, 0, 0, 0, 0), 0xFF000000u);
  EXPECT_EQ(convertOne(convertRow565To32, 0xFFFF, 0, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(convertOne(convertRow555To32, 0x7FFF, 0, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(convertOne(convertRow555To32, 1 << 10 | 1, 0, 0, 0), 0xFF080008u);
}

TEST(RowConverters, DitheredPackingSaturatesAtFullChannels) {
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(convertOne(convertRow32To555Dithered, 0xFFFFFFFF, 0, x, y) & 0xFFFF, 0x7FFFu);
      EXPECT_EQ(convertOne(convertRow32To565Dithered, 0xFFFFFFFF, 0, x, y) & 0xFFFF, 0xFFFFu);
      EXPECT_EQ(convertOne(convertRow32To555Dithered, 0xFF000000, 0, x, y) & 0xFFFF, 0u);
    }
  }
}

TEST(RowConverters, DitherPhaseMovesAlongTheRow) {
  // A mid-level colour lands on both sides of a 565 step across one 4 x 4
  // tile, adjacent pixels differing by at most one step.
  uint32_t source[4] = {0xFF444444, 0xFF444444, 0xFF444444, 0xFF444444};
  uint16_t out[4] = {};
  convertRow32To565Dithered(RowConversion{reinterpret_cast<uint8_t*>(out), reinterpret_cast<uint8_t*>(source), 4, 0, 0, 0});
  EXPECT_NE(out[0], out[1]);
  for (int i = 0; i + 1 < 4; ++i) EXPECT_LE(std::abs((out[i] >> 11) - (out[i + 1] >> 11)), 1);
}

TEST(RowConverters, OverBlendFollowsThePremultipliedRule) {
  // Half-transparent red over opaque white: 128 + (255 x 128 >> 8) = 255 for
  // red, 127 for the others, alpha blended too.
  uint32_t out = convertOne(convertRowOver32, 0x80800000, 0xFFFFFFFF, 0, 0);
  EXPECT_EQ(out, 0xFFFF7F7Fu);
  EXPECT_EQ(convertOne(convertRowOver32, 0x00000000, 0x12345678, 0, 0), 0x12345678u);
  EXPECT_EQ(convertOne(convertRowOver32, 0xFF102030, 0x12345678, 0, 0), 0xFF102030u);
  EXPECT_EQ(convertOne(convertRowSetOpaque, 0x00102030, 0, 0, 0), 0xFF102030u);
}

TEST(RowConverters, PremultiplyRowByMaskAlpha) {
  uint32_t row[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0x80402010};
  uint32_t mask[3] = {0x00FFFFFF, 0x80000000, 0xFF000000};
  premultiplyRowByAlpha(row, mask, 3);
  EXPECT_EQ(row[0], 0u);
  EXPECT_EQ(row[1], 0x7F7F7F7Fu);
  EXPECT_EQ(row[2], 0x80402010u);
}

TEST(RowConverters, StreamingCopyEqualsPlainCopy) {
  std::vector<uint8_t> source(4096 + 64), a(4096 + 64), b(4096 + 64);
  std::mt19937 random(7);
  for (auto& v : source) v = static_cast<uint8_t>(random());
  for (size_t length : {0u, 1u, 7u, 63u, 64u, 65u, 200u, 1000u, 4096u}) {
    for (size_t offset = 0; offset < 9; ++offset) {
      std::fill(a.begin(), a.end(), 0);
      std::fill(b.begin(), b.end(), 0);
      copyRowStreaming(a.data() + offset, source.data() + 3, length);
      std::memcpy(b.data() + offset, source.data() + 3, length);
      ASSERT_EQ(a, b) << length << " at " << offset;
    }
  }
}

// True when this processor runs the AVX2 members.
bool wideFormRuns() {
  SimdPathScope scope(SimdPath::kVector);
  return renderUsesWidePath();
}

// The vector forms of the 32-bit over-blend that this processor runs; each
// must give the scalar form's pixels.
struct OverForm {
  const char* name;
  RowConverter convert;
};
std::vector<OverForm> overBlendForms() {
  std::vector<OverForm> forms{{"SSE2", convertRowOver32Packed}};
  if (wideFormRuns()) forms.push_back({"AVX2", convertRowOver32Wide});
  return forms;
}

// Random premultiplied pixels with many fully opaque and fully transparent ones.
uint32_t randomPremultiplied(std::mt19937& random) {
  uint32_t kind = random() % 4;
  if (kind == 0) return 0;
  uint32_t a = kind == 1 ? 255 : random() % 256;
  auto channel = [&] { return a == 0 ? 0u : static_cast<uint32_t>(random() % (a + 1)); };
  return a << 24 | channel() << 16 | channel() << 8 | channel();
}

TEST(RowConverters, PackedFormsEqualTheirScalarTwinsOnRandomSpans) {
  struct Pair {
    RowConverter scalar;
    RowConverter packed;
    int destinationBytes;
  };
  std::vector<Pair> pairs = {{convertRow32To555DitheredScalar, convertRow32To555DitheredVector, 2},
                             {convertRow32To565DitheredScalar, convertRow32To565DitheredVector, 2},
                             {convertRowOver32, convertRowOver32Packed, 4},
                             {convertRowOver555Dithered, convertRowOver555DitheredPacked, 2},
                             {convertRowOver565Dithered, convertRowOver565DitheredPacked, 2}};
  if (wideFormRuns()) pairs.push_back({convertRowOver32, convertRowOver32Wide, 4});
  std::mt19937 random(1234);
  for (const Pair& pair : pairs) {
    for (int32_t length = 0; length <= 300; ++length) {
      int32_t start = static_cast<int32_t>(random() % 4);
      std::vector<uint32_t> source(length + 4);
      for (auto& p : source) p = randomPremultiplied(random);
      std::vector<uint8_t> destination((length + 4) * pair.destinationBytes);
      for (auto& b : destination) b = static_cast<uint8_t>(random());
      std::vector<uint8_t> expected = destination;
      int32_t x = static_cast<int32_t>(random() % 7), y = static_cast<int32_t>(random() % 7);
      const uint8_t* src = reinterpret_cast<const uint8_t*>(source.data()) + 4 * start;
      pair.scalar(RowConversion{expected.data() + pair.destinationBytes * start, src, length, y, x, 0});
      pair.packed(RowConversion{destination.data() + pair.destinationBytes * start, src, length, y, x, 0});
      ASSERT_EQ(destination, expected) << "length " << length;
    }
  }
}

// Cached surfaces hold long runs of opaque and of transparent pixels, which
// the packed over-blend stores or skips eight at a time; runs of every
// length, starting anywhere in a group of eight, must blend as the scalar
// form does pixel by pixel.
TEST(RowConverters, PackedOverBlendEqualsItsScalarTwinOnRunsOfOneKind) {
  enum class Kind { kOpaque, kTransparent, kTranslucent };
  std::mt19937 random(99);
  auto pixelOf = [&](Kind kind) -> uint32_t {
    if (kind == Kind::kTransparent) return 0;
    uint32_t a = kind == Kind::kOpaque ? 255 : 1 + random() % 254;
    auto channel = [&] { return static_cast<uint32_t>(random() % (a + 1)); };
    return a << 24 | channel() << 16 | channel() << 8 | channel();
  };
  for (const OverForm& form : overBlendForms()) {
    SCOPED_TRACE(form.name);
    for (int32_t trial = 0; trial < 400; ++trial) {
      std::vector<uint32_t> source;
      const int32_t length = 1 + static_cast<int32_t>(random() % 200);
      while (static_cast<int32_t>(source.size()) < length) {
        Kind kind = static_cast<Kind>(random() % 3);
        int32_t run = 1 + static_cast<int32_t>(random() % 24);
        for (int32_t i = 0; i < run; ++i) source.push_back(pixelOf(kind));
      }
      source.resize(length);
      std::vector<uint32_t> destination(length);
      for (uint32_t& pixel : destination) pixel = static_cast<uint32_t>(random());
      std::vector<uint32_t> expected = destination;
      const uint8_t* src = reinterpret_cast<const uint8_t*>(source.data());
      convertRowOver32(RowConversion{reinterpret_cast<uint8_t*>(expected.data()), src, length, 0, 0, 0});
      form.convert(RowConversion{reinterpret_cast<uint8_t*>(destination.data()), src, length, 0, 0, 0});
      ASSERT_EQ(destination, expected) << "trial " << trial;
    }
  }
}

// Whole lines of one kind take the group tests' other branches (every group
// stored or skipped) and the blend of every group; the mixed line changes
// kind in runs of up to four groups, which start anywhere in a group. Every
// length that ends a group, a half group or neither is tried, at source and
// destination offsets that move the groups across cache lines.
TEST(RowConverters, OverBlendFormsEqualTheScalarFormOnWholeLines) {
  enum class Line { kOpaque, kTransparent, kTranslucent, kMixed };
  const Line lines[] = {Line::kOpaque, Line::kTransparent, Line::kTranslucent, Line::kMixed};
  const int32_t lengths[] = {1, 7, 8, 9, 15, 16, 17, 23, 24, 31, 32, 33, 47, 63, 64, 65, 100, 257, 1920};
  std::mt19937 random(2024);
  auto pixelOf = [&](Line kind) -> uint32_t {
    if (kind == Line::kTransparent) return 0;
    uint32_t a = kind == Line::kOpaque ? 255 : 1 + random() % 254;
    auto channel = [&] { return static_cast<uint32_t>(random() % (a + 1)); };
    return a << 24 | channel() << 16 | channel() << 8 | channel();
  };
  for (const OverForm& form : overBlendForms()) {
    for (Line line : lines) {
      for (int32_t length : lengths) {
        for (int32_t offset = 0; offset < 4; ++offset) {
          std::vector<uint32_t> source(length + offset);
          for (int32_t i = offset; i < length + offset;) {
            Line kind = line != Line::kMixed ? line : static_cast<Line>(random() % 3);
            int32_t run = line != Line::kMixed ? length : 1 + static_cast<int32_t>(random() % 64);
            for (int32_t end = std::min(i + run, length + offset); i < end; ++i) source[i] = pixelOf(kind);
          }
          std::vector<uint32_t> destination(length + 3);
          for (uint32_t& pixel : destination) pixel = static_cast<uint32_t>(random());
          std::vector<uint32_t> expected = destination;
          const int32_t at = 3 - offset;
          const uint8_t* src = reinterpret_cast<const uint8_t*>(source.data() + offset);
          convertRowOver32(RowConversion{reinterpret_cast<uint8_t*>(expected.data() + at), src, length, 0, 0, 0});
          form.convert(RowConversion{reinterpret_cast<uint8_t*>(destination.data() + at), src, length, 0, 0, 0});
          ASSERT_EQ(destination, expected) << form.name << ", line " << static_cast<int>(line) << ", length "
                                           << length << ", offset " << offset;
        }
      }
    }
  }
}

}  // namespace

// A pixel of alpha 0 leaves the destination as it was on the scalar path,
// even when it carries colour bits (a source that is not premultiplied);
// the packed blend of a mixed group must keep it too rather than add them.
TEST(RowConverters, PackedOverBlendKeepsTheDestinationUnderTransparentPixelsWithColour) {
  const uint32_t transparentWithColour[] = {0x00FFFFFFu, 0x00010203u, 0x00800000u};
  for (const OverForm& form : overBlendForms()) {
    SCOPED_TRACE(form.name);
    for (uint32_t clear : transparentWithColour) {
      for (int32_t at = 0; at < 16; ++at) {
        std::vector<uint32_t> source(16, 0x80402010u);  // translucent, so the group blends
        source[at] = clear;
        std::vector<uint32_t> destination(16, 0x11223344u);
        std::vector<uint32_t> expected = destination;
        const uint8_t* src = reinterpret_cast<const uint8_t*>(source.data());
        convertRowOver32(RowConversion{reinterpret_cast<uint8_t*>(expected.data()), src, 16, 0, 0, 0});
        form.convert(RowConversion{reinterpret_cast<uint8_t*>(destination.data()), src, 16, 0, 0, 0});
        EXPECT_EQ(destination[at], 0x11223344u) << std::hex << clear << " at " << at;
        ASSERT_EQ(destination, expected) << std::hex << clear << " at " << at;
      }
    }
  }
}
