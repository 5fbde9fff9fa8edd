// Tests of the converters into window rows: each vector form against its scalar reference, and the pixels each format gives.
#include "render/WindowRowConverters.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "render/RenderSimd.h"

namespace {

struct VectorTwin {
  const char* name;
  int32_t sourceBytes;  // per pixel
  WindowRowConverter scalar;
  WindowRowConverter vector;
};

// Seeded random rows of every length up to a few vector steps and at odd
// start offsets, so that the tails and unaligned loads are covered; each row
// ends where its block ends, so that a read past it shows under the
// address sanitizer.
TEST(WindowRowConverters, VectorFormsEqualTheirScalarReferences) {
  const VectorTwin twins[] = {{"555", 2, windowRowFrom555, windowRowFrom555Sse2},
                              {"565", 2, windowRowFrom565, windowRowFrom565Sse2},
                              {"24", 3, windowRowFrom24, windowRowFrom24Sse2},
                              {"32", 4, windowRowCopy32, windowRowCopy32Sse2}};
  std::mt19937 random(24);
  for (const VectorTwin& twin : twins) {
    for (int32_t count = 0; count <= 70; ++count) {
      for (int32_t offset : {0, 1}) {
        std::vector<uint8_t> source(offset + twin.sourceBytes * count);
        for (uint8_t& byte : source) byte = static_cast<uint8_t>(random());
        std::vector<uint32_t> expected(count + 1, 0x12345678), actual(count + 1, 0x12345678);
        WindowRow row;
        row.source = source.data() + offset;
        row.count = count;
        row.destination = expected.data();
        twin.scalar(row);
        row.destination = actual.data();
        twin.vector(row);
        EXPECT_EQ(actual, expected) << twin.name << " count " << count << " offset " << offset;
      }
    }
  }
}

TEST(WindowRowConverters, EachFormatGivesOpaqueWindowPixels) {
  // 16-bit extremes: 0 stays black, full channels become 255; 565's green
  // of 1 becomes 7 while 0 stays 0.
  const uint16_t words555[] = {0x0000, 0x7FFF, 0x7C00, 0x03E0, 0x001F, 0x8001};
  const uint32_t expected555[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000008};
  const uint16_t words565[] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0020};
  const uint32_t expected565[] = {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000700};
  for (SimdPath path : {SimdPath::kScalar, SimdPath::kSse2}) {
    setSimdPathOverride(path);
    uint32_t out[6] = {};
    windowRowConverter(4)(WindowRow{out, reinterpret_cast<const uint8_t*>(words555), 6, 0, nullptr});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected555[i]) << "555 pixel " << i;
    windowRowConverter(5)(WindowRow{out, reinterpret_cast<const uint8_t*>(words565), 6, 0, nullptr});
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected565[i]) << "565 pixel " << i;
  }
  setSimdPathOverride(SimdPath::kAuto);

  // 24-bit rows of five pixels: the four-at-a-time body and a tail.
  const uint8_t bytes24[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  uint32_t out24[5] = {};
  windowRowFrom24(WindowRow{out24, bytes24, 5, 0, nullptr});
  EXPECT_EQ(out24[0], 0xFF030201u);
  EXPECT_EQ(out24[1], 0xFF060504u);
  EXPECT_EQ(out24[2], 0xFF090807u);
  EXPECT_EQ(out24[3], 0xFF0C0B0Au);
  EXPECT_EQ(out24[4], 0xFF0F0E0Du);
}

// Indexed rows read the leftmost pixel from the high bits and may start
// inside a byte.
TEST(WindowRowConverters, IndexedRowsGoThroughTheColoursFromAnyBit) {
  uint32_t colours[256];
  for (uint32_t i = 0; i < 256; ++i) colours[i] = 0xFF000000u | i * 0x010101u;
  struct Case {
    WindowRowConverter converter;
    uint8_t bytes[2];
    int32_t firstBit;
    int32_t count;
    uint32_t indices[9];
  };
  const Case cases[] = {
      {windowRowFromIndexed1, {0xA5, 0x80}, 0, 9, {1, 0, 1, 0, 0, 1, 0, 1, 1}},
      {windowRowFromIndexed1, {0x40, 0x00}, 1, 2, {1, 0}},
      {windowRowFromIndexed2, {0x1B, 0xC0}, 0, 5, {0, 1, 2, 3, 3}},
      {windowRowFromIndexed2, {0x1B, 0x00}, 6, 1, {3}},
      {windowRowFromIndexed4, {0x9F, 0x30}, 4, 2, {15, 3}},
      {windowRowFromIndexed8, {200, 7}, 0, 2, {200, 7}},
  };
  for (const Case& c : cases) {
    uint32_t out[9] = {};
    c.converter(WindowRow{out, c.bytes, c.count, c.firstBit, colours});
    for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(out[i], colours[c.indices[i]]) << "pixel " << i;
  }
}

}  // namespace
