// Tests of the solid span writers of the row-function table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "render/FillNode.h"
#include "render/RowFunctions.h"
#include "render/SolidSpanWriters.h"

namespace {

// A solid fill over one row, with its 64-byte pattern.
struct SolidFixture {
  RowContext row;
  FillNode fill;
  uint8_t pattern[kSolidPatternBytes] = {};
  // The fill points at the row and pattern inside this same object, so a copied fixture would
  // still refer to the original's members. Each test builds its own in place.
  SolidFixture() {
    fill.rasterizer = &row;
    fill.kindData = pattern;
  }
};

// What the writers must produce, pixel by pixel: every pixel of the span
// takes the pattern's pixel at its place in a 32-bit word (indexed), or the
// packed colour; all other bits stay.
void referenceSolid(const SolidFixture& f, int bitsPerPixel, int32_t x0, int32_t x1, std::vector<uint8_t>& row) {
  for (int32_t x = x0; x < x1; ++x) {
    // Span coordinates exclude the row's offset; adding it gives the pixel's place in row memory.
    int32_t column = x + f.row.xOffset;
    if (bitsPerPixel <= 8) {
      const uint8_t* word = f.pattern + kSolidPatternRowBytes * ((f.row.rowY + f.row.ditherOriginY) & 3);
      // The pattern repeats every 32 bits. With 2 bits per pixel, column 21 starts at bit 42 % 32
      // = 10: byte 1 of the word, shift 8 - 2 - 2 = 4, mask 0x30, written to row byte 42 / 8 = 5.
      int32_t bit = (column * bitsPerPixel) % 32;  // from the start of the word, leftmost first
      int shift = 8 - bitsPerPixel - bit % 8;
      uint8_t mask = static_cast<uint8_t>(((1u << bitsPerPixel) - 1) << shift);
      uint8_t& target = row[column * bitsPerPixel / 8];
      target = static_cast<uint8_t>((target & ~mask) | (word[bit / 8] & mask));
    } else {
      int bytes = bitsPerPixel / 8;
      // Packed colours come from the first bytes of the pattern, whatever the row or column.
      std::memcpy(row.data() + column * bytes, f.pattern, bytes);
    }
  }
}

TEST(SolidSpanWriters, ScalarAndVectorFormsWriteExactlyTheSpanOnRandomRows) {
  struct Case {
    int bitsPerPixel;
    int32_t format;
    SolidSpanWriter scalar;
    SolidSpanWriter vector;
  };
  const Case cases[] = {{1, 0, writeSolid1, writeSolid1Vector},      {2, 1, writeSolid2, writeSolid2Vector},
                        {4, 2, writeSolid4, writeSolid4Vector},      {8, 3, writeSolid8, writeSolid8Vector},
                        {16, 4, writeSolid16, writeSolid16Vector},   {16, 5, writeSolid16, writeSolid16Vector},
                        {24, 6, writeSolid24, writeSolid24Vector},   {32, 7, writeSolid32, writeSolid32Vector},
                        {32, 8, writeSolid32, writeSolid32Vector}};
  std::mt19937 random(7);
  for (const Case& c : cases) {
    // Length 0 checks that an empty span leaves the row unchanged.
    for (int32_t length = 0; length <= 300; ++length) {
      SolidFixture f;
      for (auto& b : f.pattern) b = static_cast<uint8_t>(random());
      f.row.format = c.format;
      f.row.rowY = static_cast<int32_t>(random() % 8);
      f.row.ditherOriginY = static_cast<int32_t>(random() % 5);
      f.row.xOffset = static_cast<int32_t>(random() % 40);
      // x0 may be negative, but x0 + xOffset stays within 0 to 39, so no pixel falls before the
      // row's start.
      int32_t x0 = static_cast<int32_t>(random() % 40) - f.row.xOffset;
      // Rounds up to whole 32-bit words and adds a spare one, so that a write past the span shows.
      // A 1-bit span ending at column 33 gets 2 + 1 words, 12 bytes.
      size_t rowBytes = ((static_cast<size_t>(x0 + f.row.xOffset + length) * c.bitsPerPixel + 31) / 32 + 1) * 4;
      std::vector<uint8_t> expected(rowBytes);
      for (auto& b : expected) b = static_cast<uint8_t>(random());
      // Copied before the reference draws, so all three rows start from the same noise and the
      // comparison covers the untouched bits too.
      std::vector<uint8_t> scalarRow = expected, vectorRow = expected;
      referenceSolid(f, c.bitsPerPixel, x0, x0 + length, expected);
      f.row.rowPointer = scalarRow.data();
      c.scalar(f.fill, x0, x0 + length);
      f.row.rowPointer = vectorRow.data();
      c.vector(f.fill, x0, x0 + length);
      ASSERT_EQ(scalarRow, expected) << "format " << c.format << " x0 " << x0 << " length " << length;
      ASSERT_EQ(vectorRow, expected) << "format " << c.format << " x0 " << x0 << " length " << length;
    }
  }
}

TEST(SolidSpanWriters, OneBitSpanKeepsTheOtherBitsOfItsEndWords) {
  for (SolidSpanWriter writer : {writeSolid1, writeSolid1Vector}) {
    SolidFixture f;
    // With all pattern rows alike, the result doesn't depend on which one is chosen.
    std::memset(f.pattern, 0xFF, sizeof f.pattern);
    uint8_t row[12];
    std::memset(row, 0xA5, sizeof row);
    std::memset(row + 4, 0x00, 4);
    f.row.rowPointer = row;
    // Covers the last 29 pixels of the first word and the first 3 of the second; the third word
    // must stay as it was.
    writer(f.fill, 3, 35);
    EXPECT_EQ(row[0], (0xA5 & 0xE0) | 0x1F);
    EXPECT_EQ(row[1], 0xFF);
    EXPECT_EQ(row[3], 0xFF);
    EXPECT_EQ(row[4], 0xE0);  // pixels 32..34
    EXPECT_EQ(row[5], 0x00);
    EXPECT_EQ(row[8], 0xA5);
  }
}

TEST(SolidSpanWriters, PatternRowFollowsTheDitherOrigin) {
  SolidFixture f;
  for (int r = 0; r < 4; ++r) std::memset(f.pattern + kSolidPatternRowBytes * r, 0x10 * (r + 1), 4);
  uint8_t row[8] = {};
  f.row.rowPointer = row;
  f.row.rowY = 5;
  f.row.ditherOriginY = 2;  // (5 + 2) & 3 = 3
  writeSolid8(f.fill, 0, 8);
  for (uint8_t b : row) EXPECT_EQ(b, 0x40);
}

}  // namespace
