// Tests of the rasterizer's row readers, row writers and index converters.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "render/BitmapRecord.h"
#include "render/ColourTable.h"
#include "render/RenderSimd.h"
#include "render/RendererRecords.h"
#include "render/RowFunctions.h"
#include "tests/support/LeakCheck.h"

namespace {

// Calls row readers and writers on small local buffers and compares the resulting pixels or bytes.
// A RowContext carries the row pointer, format and offset into a call, plus the palette and
// inverse map for indexed formats, so these are set first. Edge values have fixed expectations,
// while random spans go through a scalar function and its vector twin, which must agree. Error
// diffusion and the host's table also depend on the order of calls, because the context is reused
// from row to row and the table is refilled after a path change.
TEST(RowFunctions, ReadSixBitGreenAndOpaqueFormats) {
  uint16_t row565[2] = {0 << 5, 1 << 5};
  RowContext context;
  context.rowPointer = reinterpret_cast<uint8_t*>(row565);
  context.format = 5;
  Pixel64 out[2];
  readRow565(context, 0, 2, out);
  EXPECT_EQ(out[0].green, 0);
  EXPECT_EQ(out[1].green, 7);
  EXPECT_EQ(out[1].alpha, 255);
  uint32_t row32 = 0x00102030;
  context.rowPointer = reinterpret_cast<uint8_t*>(&row32);
  context.format = 7;
  readRow32(context, 0, 1, out);
  EXPECT_EQ(out[0], (Pixel64{0x30, 0x20, 0x10, 255}));
  // Format 7 reported alpha 255 for this same word, whereas format 8 passes on the stored top
  // byte, here 0.
  context.format = 8;
  readRow32(context, 0, 1, out);
  EXPECT_EQ(out[0].alpha, 0);
}

TEST(RowFunctions, DitheredSixteenBitWritersSaturateFullChannels) {
  Pixel64 white[16];
  for (auto& p : white) p = Pixel64{255, 255, 255, 255};
  // Four rows by sixteen columns visit each position of a 4 x 4 dither tile, so an offset that
  // carried a full channel past its field would show at some pixel.
  for (int32_t y = 0; y < 4; ++y) {
    uint16_t row[16] = {};
    RowContext context;
    context.rowPointer = reinterpret_cast<uint8_t*>(row);
    context.rowY = y;
    context.indexedMode = 1;
    context.format = 4;
    writeRow555(context, 0, 16, white);
    for (uint16_t v : row) ASSERT_EQ(v, 0x7FFF);
    context.format = 5;
    writeRow565(context, 0, 16, white);
    for (uint16_t v : row) ASSERT_EQ(v, 0xFFFF);
  }
}

TEST(RowFunctions, OneBitWriterKeepsTheBitsOutsideTheSpan) {
  ColourList blackWhite;
  buildBlackAndWhite(blackWhite);
  uint8_t map[ColourTable::kInverseMapCells];
  ColourTable::buildInverseMap(blackWhite, map);
  uint8_t row[8];
  std::memset(row, 0xA5, sizeof row);
  std::vector<Pixel64> white(32, Pixel64{255, 255, 255, 255});
  RowContext context;
  context.rowPointer = row;
  context.format = 0;
  context.inverseMap = map;
  context.palette = &blackWhite;
  // The span covers bits 3 to 34, counted from the top bit of byte 0. Byte 0 keeps its top three
  // bits (0xA0 | 0x1F = 0xBF), bytes 1 to 3 are filled, and byte 4 changes only its top three bits
  // (0x05 | 0xE0 = 0xE5).
  writeRowIndexed(context, 3, 35, white.data());
  EXPECT_EQ(row[0], (0xA5 & 0xE0) | 0x1F);
  EXPECT_EQ(row[1], 0xFF);
  EXPECT_EQ(row[3], 0xFF);
  EXPECT_EQ(row[4], (0xA5 & 0x1F) | 0xE0);
  EXPECT_EQ(row[5], 0xA5);
}

TEST(RowFunctions, ErrorDiffusionOnAOnePixelTargetStaysInsideItsRows) {
  ColourList cube;
  ColourTable::buildCube(cube);
  uint8_t map[ColourTable::kInverseMapCells];
  ColourTable::buildInverseMap(cube, map);
  RowContext context;
  context.format = 3;
  // With a width of one the pixel has no neighbour on either side, so error passed sideways has no
  // target pixel to land on.
  context.targetWidth = 1;
  context.palette = &cube;
  context.inverseMap = map;
  context.indexedMode = 2;
  uint8_t pixel = 0;
  Pixel64 grey{100, 100, 100, 255};
  for (int32_t y = 0; y < 4; ++y) {
    // The same context serves the four rows in ascending order, so error state it holds can pass
    // from one row to the next; a fresh context per row would not exercise that.
    context.setRow(&pixel, y);
    writeRowIndexed(context, 0, 1, &grey);
    Pixel64 chosen = unpackPixel32(cube.entries[pixel]);
    // The cube's levels are 51 apart, so the bound admits 51 (49 away) and 102 (2 away) but
    // rejects 0 and 153 (53 away). Diffused error may pick either neighbour of 100 but no farther
    // level.
    EXPECT_LE(std::abs(chosen.red - 100), 51);
  }
  EXPECT_EQ(context.errorEntries, 3);
}

// Draws the colours independently of alpha, so a colour may exceed its alpha. The writers must
// therefore agree on pixels that are not premultiplied as well.
Pixel64 randomLanes(std::mt19937& random) {
  uint16_t a = static_cast<uint16_t>(random() % 256);
  return Pixel64{static_cast<uint16_t>(random() % 256), static_cast<uint16_t>(random() % 256),
                 static_cast<uint16_t>(random() % 256), a};
}

TEST(RowFunctions, VectorWritersEqualTheScalarWritersOnRandomSpans) {
  struct Case {
    int32_t format;
    int32_t indexedMode;
    RowWriter scalar;
    RowWriter vector;
    int bytes;
  };
  // One vector writer serves both 16-bit formats and has to tell 555 from 565 by the context's
  // format, while the scalar side has a function for each. The 16-bit formats run with mode 0 and
  // with a nonzero mode.
  const Case cases[] = {{4, 0, writeRow555, writeRow16Vector, 2}, {4, 1, writeRow555, writeRow16Vector, 2},
                        {5, 0, writeRow565, writeRow16Vector, 2}, {5, 2, writeRow565, writeRow16Vector, 2},
                        {6, 0, writeRow24, writeRow24Vector, 3},  {7, 0, writeRow32, writeRow32Vector, 4},
                        {8, 0, writeRow32, writeRow32Vector, 4}};
  std::mt19937 random(99);
  for (const Case& c : cases) {
    for (int32_t length = 0; length <= 300; ++length) {
      std::vector<Pixel64> pixels(length + 1);
      for (auto& p : pixels) p = randomLanes(random);
      // The row has eight pixels more than the span and starts as noise, so a stray write before
      // or after the span makes the two copies differ.
      std::vector<uint8_t> a((length + 8) * c.bytes), b;
      for (auto& v : a) v = static_cast<uint8_t>(random());
      b = a;
      int32_t x0 = static_cast<int32_t>(random() % 11) - 3;
      // Makes x0 + xOffset equal 3 or 4 whatever x0 is. With x0 = -3 the offset is 6 or 7, so the
      // span starts at pixel 3 or 4 and leaves at least four spare pixels behind it.
      int32_t offset = 3 - x0 + static_cast<int32_t>(random() % 2);
      RowContext first, second;
      for (RowContext* context : {&first, &second}) {
        context->format = c.format;
        context->indexedMode = c.indexedMode;
        context->xOffset = offset;
        context->rowY = static_cast<int32_t>(random() % 4);
      }
      // The loop drew a separate row number for each context. Both writers need the same one, or
      // dithering could differ between them for a reason unrelated to vector code.
      second.rowY = first.rowY;
      first.rowPointer = a.data();
      second.rowPointer = b.data();
      c.scalar(first, x0, x0 + length, pixels.data());
      c.vector(second, x0, x0 + length, pixels.data());
      ASSERT_EQ(a, b) << "format " << c.format << " mode " << c.indexedMode << " length " << length;
    }
  }
}

// The rows are exactly as long as the spans, so a read past either end
// shows under the address sanitizer; entries after the span stay untouched.
TEST(RowFunctions, VectorReaderEqualsTheScalarReaderOnRandomSpans) {
  std::mt19937 random(7);
  for (int32_t format : {7, 8}) {
    for (int32_t length = 0; length <= 40; ++length) {
      const int32_t offset = static_cast<int32_t>(random() % 3);
      std::vector<uint32_t> row(static_cast<size_t>(offset + length));
      for (uint32_t& v : row) v = static_cast<uint32_t>(random());
      const int32_t x0 = static_cast<int32_t>(random() % 5) - 2;
      RowContext context;
      context.format = format;
      context.rowPointer = reinterpret_cast<uint8_t*>(row.data());
      // Cancels x0, so the first pixel read is row[offset] even for a negative x0: with offset 2
      // and x0 -2, xOffset is 4.
      context.xOffset = offset - x0;
      const Pixel64 unset{1, 2, 3, 4};
      std::vector<Pixel64> expected(length + 1, unset), actual(length + 1, unset);
      readRow32(context, x0, x0 + length, expected.data());
      readRow32Vector(context, x0, x0 + length, actual.data());
      ASSERT_EQ(actual, expected) << "format " << format << " length " << length;
      // The comparison above would pass if both readers overwrote the extra entry alike, so it is
      // checked against its initial value too.
      ASSERT_EQ(actual[length], unset);
    }
  }
}

// Lanes of 256..0x7FFF clamp to 255 in the four-pixel steps and in the
// pixels after them.
TEST(RowFunctions, VectorThirtyTwoBitWriterClampsEveryPixelOfTheSpan) {
  // Lengths 1 to 3 have only leftover pixels, 4 is one full step, and 5 to 7 are a step followed
  // by one to three leftovers.
  for (int32_t length = 1; length <= 7; ++length) {
    // Keeping just the low byte would turn 300 into 44 and 256 into 0, so these lanes tell
    // clamping from truncation.
    std::vector<Pixel64> pixels(length, Pixel64{300, 256, 0x1FF, 0x7FFF});
    std::vector<uint32_t> row(length, 0);
    RowContext context;
    context.format = 8;
    context.rowPointer = reinterpret_cast<uint8_t*>(row.data());
    writeRow32Vector(context, 0, length, pixels.data());
    for (int32_t x = 0; x < length; ++x) ASSERT_EQ(row[x], 0xFFFFFFFFu) << "length " << length << " x " << x;
  }
}

TEST(RowFunctions, TableChoosesTheWritersOfEachFormat) {
  RowFunctionTable table;
  initRowFunctionTable(table);
  EXPECT_EQ(table.ready, 1);
  EXPECT_EQ(table.writers[5], writeRow565);
  EXPECT_EQ(table.vectorWriters[4], writeRow16Vector);
  EXPECT_EQ(table.vectorWriters[5], writeRow16Vector);
  // The reader slot depends on the active processor path, whereas the writers checked above have
  // separate scalar and vector arrays with fixed members.
  EXPECT_EQ(table.readers[7], renderUsesVectorPath() ? readRow32Vector : readRow32);
  EXPECT_EQ(table.indexConverters[2], indexDiffused);
}

// The host's renderer records keep one table, filled on first use and
// refilled when the processor path changed since, and free it with the records.
TEST(RowFunctions, HostRecordsKeepOneTableForTheirPath) {
  // Opened outside the inner block so that the records are destroyed before the leak check is
  // read.
  LeakCheckScope scope;
  {
    RendererRecords host;
    setSimdPathOverride(SimdPath::kScalar);
    const RowFunctionTable* table = host.rowFunctionTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->ready, 1);
    EXPECT_EQ(table->solidWriters[8], writeSolid32);
    EXPECT_EQ(table->readers[8], readRow32);
    setSimdPathOverride(SimdPath::kVector);
    // The refill happens in place: the pointer taken earlier stays valid and shows the new
    // members, which the next two checks read through it.
    EXPECT_EQ(host.rowFunctionTable(), table);
    EXPECT_EQ(table->solidWriters[8], writeSolid32Vector);
    EXPECT_EQ(table->readers[8], readRow32Vector);
    // The host's slot points at its weights again after the refill; the
    // words after it stay zero.
    BilinearWeights expected;
    BilinearWeights::build(expected);
    ASSERT_NE(table->hostWeights, nullptr);
    EXPECT_EQ(std::memcmp(table->hostWeights->entries, expected.entries, sizeof expected.entries), 0);
    for (int32_t word : table->reservedWords) EXPECT_EQ(word, 0);
    // The override outlives the host records, so it is reset here for the tests that run later.
    setSimdPathOverride(SimdPath::kAuto);
  }
  EXPECT_TRUE(scope.leftNothing());
}

}  // namespace
