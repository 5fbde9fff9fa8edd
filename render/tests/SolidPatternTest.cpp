// Tests of the solid patterns: packed colours and the two-colour dither, read back through the solid span writers.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "render/ColourTable.h"
#include "render/FillNode.h"
#include "render/RowFunctions.h"
#include "render/SolidPattern.h"
#include "render/SolidSpanWriters.h"

namespace {

// Checks solid patterns against a second, plain implementation of the dither rule kept here, whose
// thresholds are this 4 x 4 table holding 0 to 15 once each. A colour goes through
// buildSolidPattern into a byte buffer; indexed patterns are then drawn by a span writer through a
// FillNode and RowContext and decoded pixel by pixel, while other tests read the buffer directly.
// The horizontal origin is applied when the pattern is built and the vertical one when a row is
// drawn, so both must be set at their own stage.
constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A palette with its inverse map.
struct TestPalette {
  ColourList colours;
  uint8_t map[ColourTable::kInverseMapCells] = {};
  explicit TestPalette(const ColourList& list) : colours(list) { ColourTable::buildInverseMap(colours, map); }
  // The view points into this object, so the palette must outlive each use of the view.
  SolidPalette view() const { return SolidPalette{&colours, map}; }
  int32_t channel(uint8_t index, int shift) const { return colours.entries[index] >> shift & 255; }
};

// Spreads the levels evenly from 0 to 255: a count of 4 gives 0, 85, 170, 255 and 16 gives steps
// of 17. The count must be at least 2, since the step divides by count - 1.
ColourList greys(int count) {
  ColourList list;
  for (int i = 0; i < count; ++i) {
    uint32_t level = static_cast<uint32_t>(255 * i / (count - 1));
    list.entries[i] = colourEntry(level, level, level, 0);
  }
  list.count = count;
  return list;
}

ColourList cube() {
  ColourList list;
  return ColourTable::buildCube(list);
}

// The two indexes and the level the rule gives a colour, worked out from
// the palette and the inverse map directly.
struct Choice {
  uint8_t first;
  uint8_t second;
  // How many of the 16 Bayer cells take the second index. At 0 the first index fills the tile; 16
  // occurs only for white on one bit and fills it with the second.
  int level;
};

Choice expectedChoice(const TestPalette& p, int32_t format, int r, int g, int b, bool dither) {
  // The inverse map is addressed by the top four bits of each channel, red highest: (153, 102, 51)
  // becomes cell 0x963.
  auto nearest = [&](int rr, int gg, int bb) { return p.map[(rr >> 4) << 8 | (gg >> 4) << 4 | (bb >> 4)]; };
  auto distance = [&](uint8_t i) {
    return std::abs(r - p.channel(i, 16)) + std::abs(g - p.channel(i, 8)) + std::abs(b - p.channel(i, 0));
  };
  if (format == 0) {
    if (!dither) return {nearest(0, 0, 0), nearest(0, 0, 0), 0};
    // Adding 3 lets white reach the full level, (765 + 3) / 48 = 16, while black stays at 3 / 48 =
    // 0.
    return {nearest(0, 0, 0), nearest(255, 255, 255), (r + g + b + 3) / 48};
  }
  uint8_t first = nearest(r, g, b);
  int e1 = distance(first);
  // A colour within a summed distance of 7 of its nearest entry counts as matched and is drawn
  // flat. This also keeps e1 above 0 in the division below.
  if (!dither || e1 <= 7) return {first, first, 0};
  // Mirrors the palette value across the wanted one, so the second entry tends to err the opposite
  // way: wanting 70 with 51 found looks for 89. Wanting 10 with 51 found gives -31, clamped to 0.
  auto reflect = [](int c, int pc) { return std::min(std::max(2 * c - pc, 0), 255); };
  uint8_t second = nearest(reflect(r, p.channel(first, 16)), reflect(g, p.channel(first, 8)),
                           reflect(b, p.channel(first, 0)));
  int e2 = distance(second);
  // The nearer the second entry is, the more cells it gets: e1 = 20 and e2 = 60 give 320 / 80 = 4
  // of 16. An exact second entry would give 16, which is capped so the first keeps one cell.
  return {first, second, std::min(16 * e1 / (e1 + e2), 15)};
}

// The index of the pattern at pixel (column, row) of the target: the pattern
// row follows the row and the vertical origin, the columns are turned by the
// horizontal origin, and Bayer cells at or above the level take the first.
uint8_t expectedIndex(const Choice& c, int32_t column, int32_t row, int32_t originX, int32_t originY) {
  int cell = kBayer4[(row + originY) & 3][((column & 3) + originX) & 3];
  return cell >= c.level ? c.first : c.second;
}

// Reads a pixel from a row packed from the top bit down. For 2 bits and x = 5 the bit position is
// 10, so byte 1 is shifted right by 8 - 2 - 2 = 4 and masked with 3. Bits must divide 8, as a
// pixel split across bytes is not handled.
uint8_t indexAt(const std::vector<uint8_t>& row, int bits, int32_t x) {
  int32_t bit = x * bits;
  return static_cast<uint8_t>(row[bit / 8] >> (8 - bits - bit % 8) & ((1 << bits) - 1));
}

struct IndexedTarget {
  int32_t format;
  int bits;
  SolidSpanWriter writer;
  ColourList palette;
};

TEST(SolidPattern, IndexedPatternsDrawTheRulesIndexesThroughTheWriters) {
  ColourList blackWhite;
  const IndexedTarget targets[] = {{0, 1, writeSolid1, buildBlackAndWhite(blackWhite)},
                                   {1, 2, writeSolid2, greys(4)},
                                   {2, 4, writeSolid4, greys(16)},
                                   {3, 8, writeSolid8, cube()}};
  std::mt19937 random(18);
  // An odd width makes the 1, 2 and 4-bit spans end inside a byte, so the writers' partial last
  // byte is tested too.
  constexpr int32_t kWidth = 41;
  for (const IndexedTarget& target : targets) {
    TestPalette palette(target.palette);
    for (int trial = 0; trial < 300; ++trial) {
      int r = static_cast<int>(random() % 256), g = static_cast<int>(random() % 256), b = static_cast<int>(random() % 256);
      if (trial < 8) r = g = b = trial * 36;  // greys land on or between the grey palettes' entries
      for (SolidDither dither : {SolidDither::kNearestOnly, SolidDither::kTwoColour}) {
        // Origins run to 6, past the tile size of 4, so wrapping is covered on both axes.
        int32_t originX = static_cast<int32_t>(random() % 7), originY = static_cast<int32_t>(random() % 7);
        uint8_t pattern[kSolidPatternBytes];
        buildSolidPattern(Pixel64{static_cast<uint16_t>(b), static_cast<uint16_t>(g), static_cast<uint16_t>(r), 255},
                          target.format, palette.view(), dither, originX, pattern);
        Choice choice = expectedChoice(palette, target.format, r, g, b, dither == SolidDither::kTwoColour);
        RowContext context;
        FillNode fill;
        fill.rasterizer = &context;
        fill.kindData = pattern;
        context.format = target.format;
        context.ditherOriginY = originY;
        // Eight rows pass through the four pattern rows twice, which shows that the row choice
        // wraps.
        for (int32_t y = 0; y < 8; ++y) {
          // Rounds the row up to whole 32-bit words: 41 one-bit pixels take 8 bytes.
          std::vector<uint8_t> row((kWidth * target.bits + 31) / 32 * 4, 0);
          context.rowPointer = row.data();
          context.rowY = y;
          target.writer(fill, 0, kWidth);
          for (int32_t x = 0; x < kWidth; ++x)
            ASSERT_EQ(indexAt(row, target.bits, x), expectedIndex(choice, x, y, originX, originY) & ((1 << target.bits) - 1))
                << "format " << target.format << " colour " << r << "," << g << "," << b << " dither "
                << (dither == SolidDither::kTwoColour) << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(SolidPattern, WorkedIndexedCases) {
  ColourList blackWhite;
  TestPalette mono(buildBlackAndWhite(blackWhite));
  TestPalette colourCube(cube());
  struct Case {
    const char* what;
    // Held by reference, so both palettes are built before the table of cases and live until the
    // loop ends.
    const TestPalette& palette;
    int32_t format;
    Pixel64 colour;
    SolidDither dither;
    uint8_t row0[4];
    uint8_t row1[4];
  };
  const Case cases[] = {
      // (128 x 3 + 3) / 48 = 8: the Bayer cells 8..15 stay black (bit 0),
      // columns 1 and 3 of row 0 and columns 0 and 2 of row 1.
      {"mid grey on one bit", mono, 0, {128, 128, 128, 255}, SolidDither::kTwoColour, {0xAA, 0xAA, 0xAA, 0xAA},
       {0x55, 0x55, 0x55, 0x55}},
      {"one bit without dither is black", mono, 0, {255, 255, 255, 255}, SolidDither::kNearestOnly, {0, 0, 0, 0},
       {0, 0, 0, 0}},
      {"white on one bit is white", mono, 0, {255, 255, 255, 255}, SolidDither::kTwoColour, {0xFF, 0xFF, 0xFF, 0xFF},
       {0xFF, 0xFF, 0xFF, 0xFF}},
      // blue 153, green 102, red 51 is a cube colour: index 3 x 36 + 2 x 6 + 1.
      {"a palette colour is not dithered", colourCube, 3, {153, 102, 51, 255}, SolidDither::kTwoColour,
       {121, 121, 121, 121}, {121, 121, 121, 121}},
  };
  for (const Case& c : cases) {
    uint8_t pattern[kSolidPatternBytes];
    buildSolidPattern(c.colour, c.format, c.palette.view(), c.dither, 0, pattern);
    EXPECT_EQ(std::memcmp(pattern, c.row0, 4), 0) << c.what;
    EXPECT_EQ(std::memcmp(pattern + kSolidPatternRowBytes, c.row1, 4), 0) << c.what;
  }
}

TEST(SolidPattern, PackedFormatsHoldTheColourInTheTargetLayout) {
  const Pixel64 colour{0x12, 0x34, 0x56, 0xFF};  // blue, green, red, alpha
  struct Case {
    int32_t format;
    uint32_t packed;
  };
  const Case cases[] = {{4, 10u << 10 | 6u << 5 | 2u},  // 555: red 0x56 >> 3, green 0x34 >> 3, blue 0x12 >> 3
                        {5, 10u << 11 | 13u << 5 | 2u},  // 565: green keeps 6 bits
                        {6, 0xFF563412u},
                        {7, 0xFF563412u},
                        {8, 0xFF563412u}};
  for (const Case& c : cases) {
    uint8_t pattern[kSolidPatternBytes];
    // Direct-colour formats get an empty palette, and the expected values show that neither the
    // dither request nor the origin of 3 alters them.
    buildSolidPattern(colour, c.format, SolidPalette{}, SolidDither::kTwoColour, 3, pattern);
    uint32_t packed;
    // Reads a full word even for the 16-bit formats, so their upper half must be zero rather than
    // a second copy of the colour.
    std::memcpy(&packed, pattern, 4);
    EXPECT_EQ(packed, c.packed) << "format " << c.format;
  }
}

TEST(SolidPattern, DitheredTilesComeCloserToTheColourThanTheNearestEntry) {
  TestPalette palette(cube());
  std::mt19937 random(5);
  double nearestError = 0, tileError = 0;
  for (int trial = 0; trial < 2000; ++trial) {
    int channels[3] = {static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                       static_cast<int>(random() % 256)};  // red, green, blue
    Pixel64 colour{static_cast<uint16_t>(channels[2]), static_cast<uint16_t>(channels[1]),
                   static_cast<uint16_t>(channels[0]), 255};
    uint8_t pattern[kSolidPatternBytes];
    buildSolidPattern(colour, 3, palette.view(), SolidDither::kNearestOnly, 0, pattern);
    // One byte stands for the whole tile, since a pattern without dither has the same index in
    // each cell. It is taken now because the next build overwrites the buffer.
    uint8_t nearest = pattern[0];
    buildSolidPattern(colour, 3, palette.view(), SolidDither::kTwoColour, 0, pattern);
    for (int c = 0; c < 3; ++c) {
      int shift = 16 - 8 * c;
      int sum = 0;
      for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
          sum += palette.channel(pattern[kSolidPatternRowBytes * row + column], shift);
      // The eye's view of the tile is modelled as the mean of its 16 cells: eight cells of 51 and
      // eight of 102 count as 76.5.
      tileError += std::abs(sum / 16.0 - channels[c]);
      nearestError += std::abs(palette.channel(nearest, shift) - channels[c]);
    }
  }
  // The bound applies to the error summed over the 2000 colours, not to each one; a single colour
  // may gain less or nothing from dithering.
  EXPECT_LT(tileError, 0.5 * nearestError);
}

TEST(SolidPattern, DitherMasksAreNestedThresholds) {
  for (int level = 0; level < kSolidDitherLevels; ++level) {
    // The bit count equals the number of Bayer cells at or above the level, the ones that keep the
    // first index: 16 at level 0 and 12 at level 4.
    EXPECT_EQ(std::popcount(kSolidDitherMasks[level]), 16 - level) << level;
    // Each mask must lie within the one before it, so raising the level only moves cells from the
    // first index to the second and none back. Level 0 has no predecessor to compare with.
    if (level > 0) EXPECT_EQ(kSolidDitherMasks[level] & ~kSolidDitherMasks[level - 1], 0) << level;
  }
}

}  // namespace
