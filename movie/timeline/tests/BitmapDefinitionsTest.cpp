// Bitmap definitions: the tags filed undecoded, decoded on demand into their
// records, compared with the reference libraries' decoding, released and
// decoded again; damaged tags leave bitmaps without pixels.
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "movie/definitions/DefinitionTable.h"
#include "movie/display/StageView.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/timeline/StreamLoader.h"
#include "render/tests/TestImageWriters.h"
#include "tests/support/ImageOracles.h"
#include "tests/support/LeakCheck.h"
#include "movie/timeline/tests/LoadedMovieFixture.h"
#include "tests/support/MovieBuilder.h"

namespace {

using test_images::Bytes;
using image_oracles::gifOracle;
using image_oracles::jpegOracle;
using image_oracles::pngOracle;

constexpr int32_t kLossless = 20;
constexpr int32_t kLosslessAlpha = 36;
constexpr int32_t kImage = 21;
constexpr int32_t kImageAlpha = 35;
constexpr int32_t kJpegWithTables = 6;
constexpr int32_t kJpegTables = 8;

// The movie with the bitmaps its tags define.
struct BitmapMovie : LoadedMovie {
  using LoadedMovie::LoadedMovie;
  // Decodes the bitmap and returns its record.
  BitmapRecord& decoded(uint16_t id) {
    DefinitionRecord& record = definition(id);
    movie->decodeBitmap(record);
    return record.bitmap;
  }
};

// The bytes of rows [0, height) of an unlocked record, row by row,
// without the padding past width x bytes per pixel.
Bytes rowBytesOf(BitmapRecord& bitmap, int32_t usedBytesPerRow) {
  Bytes out;
  bitmap.lock();
  for (int32_t y = 0; y < bitmap.height; ++y) out.insert(out.end(), bitmap.row(y), bitmap.row(y) + usedBytesPerRow);
  bitmap.unlock();
  return out;
}

std::vector<uint32_t> wordsOf(BitmapRecord& bitmap) {
  std::vector<uint32_t> out(static_cast<size_t>(bitmap.width) * bitmap.height);
  bitmap.lock();
  for (int32_t y = 0; y < bitmap.height; ++y) {
    std::memcpy(out.data() + static_cast<size_t>(y) * bitmap.width, bitmap.row(y), 4 * static_cast<size_t>(bitmap.width));
  }
  bitmap.unlock();
  return out;
}

// A lossless tag body: id, format, size, colour count byte when indexed,
// then the palette and rows deflated together.
ByteVector losslessBody(uint16_t id, uint8_t format, uint16_t width, uint16_t height, int32_t colourCountByte,
                        const Bytes& paletteAndRows) {
  RecordWriter body;
  body.u16(id);
  body.u8(format);
  body.u16(width);
  body.u16(height);
  if (colourCountByte >= 0) body.u8(static_cast<uint32_t>(colourCountByte));
  body.bytes(deflateBytes(paletteAndRows.data(), static_cast<int32_t>(paletteAndRows.size())));
  return body.bytes();
}

ByteVector imageBody(uint16_t id, const Bytes& image) {
  RecordWriter body;
  body.u16(id);
  body.bytes(image);
  return body.bytes();
}

ByteVector alphaImageBody(uint16_t id, const Bytes& image, uint32_t declaredLength, const Bytes& alpha) {
  RecordWriter body;
  body.u16(id);
  body.u32(declaredLength);
  body.bytes(image);
  body.bytes(deflateBytes(alpha.data(), static_cast<int32_t>(alpha.size())));
  return body.bytes();
}

// The largest difference of any channel between two images of one size.
int largestChannelDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int largest = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      const int d = std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
      largest = std::max(largest, d);
    }
  }
  return largest;
}

Bytes rgbaPng(int width, int height, uint32_t seed) {
  test_images::ImageLayout layout;
  layout.width = width;
  layout.height = height;
  layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  layout.seed = seed;
  return test_images::writePng(layout);
}

Bytes colourJpeg(int width, int height) {
  return test_images::compressImage(width, height, test_images::JpegLayout::kColour420).image;
}

TEST(BitmapDefinitions, TagsAreFiledUndecoded) {
  MovieBuilder builder;
  builder.tag(kLossless, losslessBody(1, 3, 2, 1, 0, {1, 2, 3, 0, 0, 0, 0}), TagHeaderForm::kLong);
  builder.tag(kImage, imageBody(2, rgbaPng(3, 3, 1)), TagHeaderForm::kLong);
  BitmapMovie load(builder);
  for (uint16_t id : {1, 2}) {
    DefinitionRecord& record = load.definition(id);
    EXPECT_EQ(record.kind, DefinitionKind::kBitmap);
    EXPECT_FALSE(record.bitmap.hasPixels()) << "id " << id;
  }
  EXPECT_TRUE(load.decoded(1).hasPixels());
  EXPECT_FALSE(load.definition(2).bitmap.hasPixels()) << "only the bitmap asked for is decoded";
}

// Palettes arrive as R, G, B (A) and are kept as B, G, R, A words; pixels
// of 16 and 32 bits arrive in movie byte order and are kept in native order.
TEST(BitmapDefinitions, LosslessTagsDecodeTheirPalettesAndRows) {
  struct Case {
    const char* name;
    int32_t tag;
    uint8_t format;
    uint16_t width;
    int32_t colourCountByte;
    Bytes paletteAndRows;
    std::vector<uint32_t> palette;  // expected entries
    int32_t hasAlpha;
    Bytes rows;  // expected used bytes of the one row
  };
  const Case cases[] = {
      {"8-bit, count byte 1: two opaque colours", kLossless, 3, 3, 1,
       {10, 20, 30, 40, 50, 60, /*row*/ 1, 0, 1, 0}, {0xFF0A141E, 0xFF28323C}, 0, {1, 0, 1}},
      {"8-bit with alpha: 10 20 30 80 kept as 30 20 10 80", kLosslessAlpha, 3, 1, 0,
       {10, 20, 30, 80, /*row*/ 0, 0, 0, 0}, {0x500A141E}, 1, {0}},
      {"16-bit pixels are byte-swapped", kLossless, 4, 2, -1, {0x7C, 0x00, 0x03, 0xE0}, {}, 0, {0x00, 0x7C, 0xE0, 0x03}},
      {"32-bit A R G B becomes B G R A", kLossless, 5, 1, -1, {0xFF, 0x11, 0x22, 0x33}, {}, 0, {0x33, 0x22, 0x11, 0xFF}},
      {"32-bit with alpha keeps the premultiplied values", kLosslessAlpha, 5, 1, -1, {0x80, 0x40, 0x20, 0x10}, {}, 1,
       {0x10, 0x20, 0x40, 0x80}},
      {"32-bit with alpha: colours above the alpha are clamped to it", kLosslessAlpha, 5, 2, -1,
       {0x40, 0x80, 0x20, 0xFF, 0x00, 0x01, 0x00, 0x00}, {}, 1, {0x40, 0x20, 0x40, 0x40, 0, 0, 0, 0}},
      {"32-bit without alpha is left as it is", kLossless, 5, 1, -1, {0x40, 0x80, 0x20, 0xFF}, {}, 0,
       {0xFF, 0x20, 0x80, 0x40}},
      {"8-bit with alpha: palette colours above the alpha are clamped", kLosslessAlpha, 3, 1, 0,
       {200, 20, 90, 80, /*row*/ 0, 0, 0, 0}, {0x50501450}, 1, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieBuilder builder;
    builder.tag(c.tag, losslessBody(7, c.format, c.width, 1, c.colourCountByte, c.paletteAndRows), TagHeaderForm::kLong);
    BitmapMovie load(builder);
    BitmapRecord& bitmap = load.decoded(7);
    ASSERT_TRUE(bitmap.hasPixels());
    EXPECT_EQ(bitmap.format, c.format);
    EXPECT_EQ(bitmap.width, c.width);
    EXPECT_EQ(bitmap.height, 1);
    EXPECT_EQ(bitmap.hasAlpha, c.hasAlpha);
    if (!c.palette.empty()) {
      ASSERT_NE(bitmap.palette, nullptr);
      ASSERT_EQ(bitmap.palette->count, static_cast<int32_t>(c.palette.size()));
      for (size_t i = 0; i < c.palette.size(); ++i) EXPECT_EQ(bitmap.palette->entries[i], c.palette[i]) << "colour " << i;
    }
    EXPECT_EQ(rowBytesOf(bitmap, static_cast<int32_t>(c.rows.size())), c.rows);
  }
}

// Palette rows of 1, 2 and 4 bits a pixel, the leftmost pixel in the high
// bits and each row padded to its own stride, are kept at a byte a pixel.
TEST(BitmapDefinitions, PackedPaletteRowsAreWidenedToAByteAPixel) {
  struct Case {
    const char* name;
    uint8_t format;
    uint16_t width, height;
    int32_t colourCountByte;
    Bytes palette;
    Bytes rows;  // as the tag stores them
    Bytes indexes;  // expected, row by row
  };
  const Case cases[] = {
      {"1-bit", 0, 9, 1, 1, {0, 0, 0, 255, 255, 255}, {0xA5, 0x80, 0, 0}, {1, 0, 1, 0, 0, 1, 0, 1, 1}},
      {"1-bit rows of two stride words", 0, 33, 2, 1, {0, 0, 0, 9, 9, 9},
       {0x80, 0, 0, 0, 0x80, 0, 0, 0, /*row 1*/ 0x40, 0, 0, 1, 0, 0, 0, 0},
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
        0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
      {"2-bit", 1, 5, 1, 3, Bytes(12, 7), {0x1B, 0xC0, 0, 0}, {0, 1, 2, 3, 3}},
      {"4-bit, an index past the palette kept", 2, 3, 1, 2, Bytes(9, 7), {0x21, 0xF0, 0, 0}, {2, 1, 15}},
      {"2-bit, the stream ends after the first row", 1, 4, 2, 3, Bytes(12, 7), {0xE4, 0, 0, 0}, {3, 2, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes data = c.palette;
    data.insert(data.end(), c.rows.begin(), c.rows.end());
    MovieBuilder builder;
    builder.tag(kLossless, losslessBody(7, c.format, c.width, c.height, c.colourCountByte, data), TagHeaderForm::kLong);
    BitmapMovie load(builder);
    BitmapRecord& bitmap = load.decoded(7);
    ASSERT_TRUE(bitmap.hasPixels());
    EXPECT_EQ(bitmap.format, static_cast<int32_t>(BitmapFormat::kIndexed8));
    EXPECT_EQ(bitmap.width, c.width);
    EXPECT_EQ(bitmap.height, c.height);
    ASSERT_NE(bitmap.palette, nullptr);
    EXPECT_EQ(bitmap.palette->count, c.colourCountByte + 1);
    EXPECT_EQ(bitmap.palette->entries[1], colourEntry(c.palette[3], c.palette[4], c.palette[5], 255));
    EXPECT_EQ(rowBytesOf(bitmap, c.width), c.indexes);
  }
}

// The re-read header may be in either form: the definition keeps the tag
// from its first byte.
TEST(BitmapDefinitions, ShortHeaderTagsDecodeLikeLongOnes) {
  const Bytes data = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  for (TagHeaderForm form : {TagHeaderForm::kShort, TagHeaderForm::kLong}) {
    MovieBuilder builder;
    builder.tag(kLossless, losslessBody(3, 5, 2, 1, -1, data), form);
    BitmapMovie load(builder);
    BitmapRecord& bitmap = load.decoded(3);
    ASSERT_TRUE(bitmap.hasPixels());
    EXPECT_EQ(rowBytesOf(bitmap, 8), (Bytes{0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}));
  }
}

TEST(BitmapDefinitions, ImageTagsDecodeLikeTheReferenceLibraries) {
  test_images::GifLayout gifLayout;
  gifLayout.transparent = 1;
  gifLayout.seed = 5;
  const Bytes jpeg = colourJpeg(19, 13);
  Bytes prefixedJpeg = {0xFF, 0xD9, 0xFF, 0xD8};
  prefixedJpeg.insert(prefixedJpeg.end(), jpeg.begin(), jpeg.end());
  struct Case {
    const char* name;
    Bytes image;
    std::vector<uint32_t> (*oracle)(const Bytes&, int*, int*);
    int tolerance;  // the JPEG library's own output up to rounding of its settings
    int32_t hasAlpha;
  };
  const Case cases[] = {
      {"PNG with alpha", rgbaPng(11, 7, 3), pngOracle, 0, 1},
      {"GIF with a transparent index", test_images::writeGif(gifLayout), gifOracle, 0, 1},
      {"JPEG", jpeg, jpegOracle, 2, 0},
      {"JPEG after an empty image", prefixedJpeg, nullptr, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieBuilder builder;
    builder.tag(kImage, imageBody(4, c.image), TagHeaderForm::kLong);
    BitmapMovie load(builder);
    BitmapRecord& bitmap = load.decoded(4);
    ASSERT_TRUE(bitmap.hasPixels());
    int width = 0, height = 0;
    const std::vector<uint32_t> expected = c.oracle != nullptr ? c.oracle(c.image, &width, &height)
                                                               : jpegOracle(jpeg, &width, &height);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(bitmap.format, static_cast<int32_t>(BitmapFormat::kArgb32));
    ASSERT_EQ(bitmap.width, width);
    ASSERT_EQ(bitmap.height, height);
    if (c.hasAlpha == 0) EXPECT_EQ(bitmap.hasAlpha, 0);
    EXPECT_LE(largestChannelDifference(wordsOf(bitmap), expected), c.tolerance);
  }
}

// The alpha plane after a JPEG: colour bytes are clamped to the pixel's
// alpha; pixels the plane does not reach keep alpha 255.
TEST(BitmapDefinitions, AlphaPlaneMasksTheJpeg) {
  const Bytes jpeg = colourJpeg(4, 2);
  int width = 0, height = 0;
  const std::vector<uint32_t> plain = jpegOracle(jpeg, &width, &height);
  ASSERT_EQ(plain.size(), 8u);
  const Bytes alpha = {0, 255, 0x40, 0x10, 0x80, 0, 255, 255};
  struct Case {
    const char* name;
    uint32_t declaredLength;
    Bytes alpha;
  };
  const Case cases[] = {
      {"whole plane", static_cast<uint32_t>(jpeg.size()), alpha},
      {"short plane", static_cast<uint32_t>(jpeg.size()), {0, 0x40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieBuilder builder;
    builder.tag(kImageAlpha, alphaImageBody(5, jpeg, c.declaredLength, c.alpha), TagHeaderForm::kLong);
    BitmapMovie load(builder);
    BitmapRecord& bitmap = load.decoded(5);
    ASSERT_TRUE(bitmap.hasPixels());
    EXPECT_EQ(bitmap.hasAlpha, 1);
    const std::vector<uint32_t> words = wordsOf(bitmap);
    for (size_t i = 0; i < words.size(); ++i) {
      const uint32_t a = i < c.alpha.size() ? c.alpha[i] : 255;
      EXPECT_EQ(words[i] >> 24, a) << "pixel " << i;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t original = (plain[i] >> shift) & 0xFF;
        const uint32_t got = (words[i] >> shift) & 0xFF;
        EXPECT_LE(got, a) << "pixel " << i;
        if (a == 0) EXPECT_EQ(got, 0u) << "pixel " << i;
        if (a == 255) EXPECT_NEAR(static_cast<int>(got), static_cast<int>(original), 2) << "pixel " << i;
      }
    }
  }
}

TEST(BitmapDefinitions, JpegTablesServeTheOldestTag) {
  const test_images::Compressed split = test_images::compressImage(16, 8, test_images::JpegLayout::kColour444, true);
  int width = 0, height = 0;
  Bytes whole = split.tables;
  // The whole stream: the tables' stream without its end marker, then the
  // image's without its start marker.
  whole.resize(whole.size() - 2);
  whole.insert(whole.end(), split.image.begin() + 2, split.image.end());
  const std::vector<uint32_t> expected = jpegOracle(whole, &width, &height);
  ASSERT_EQ(expected.size(), 16u * 8u);
  const Bytes garbage = {0x12, 0x34, 0x56};

  struct Case {
    const char* name;
    std::vector<Bytes> tables;  // tag 8 bodies, in order
    bool decodes;
  };
  const Case cases[] = {
      {"no tables: nothing decoded", {}, false},
      {"tables", {split.tables}, true},
      {"tables the decoder refuses, then good ones", {garbage, split.tables}, true},
      {"good tables, then a second set that is ignored", {split.tables, garbage}, true},
      // The same tables, made for a complete image: the images still read
      // their own headers.
      {"tables in a stream that holds an image too", {colourJpeg(24, 24)}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieBuilder builder;
    for (const Bytes& tables : c.tables) builder.tag(kJpegTables, tables);
    builder.tag(kJpegWithTables, imageBody(6, split.image), TagHeaderForm::kLong);
    builder.tag(kJpegWithTables, imageBody(8, split.image), TagHeaderForm::kLong);
    BitmapMovie load(builder);
    for (uint16_t id : {6, 8}) {
      BitmapRecord& bitmap = load.decoded(id);
      ASSERT_EQ(bitmap.hasPixels(), c.decodes) << "id " << id;
      if (!c.decodes) continue;
      EXPECT_EQ(bitmap.hasAlpha, 0);
      EXPECT_LE(largestChannelDifference(wordsOf(bitmap), expected), 2) << "id " << id;
    }
  }
}

// A complete JPEG whose quantisation tables are doubled: it decodes with
// its own tables, and a decoder that kept them would spoil the images that
// rely on the movie's.
Bytes jpegWithCoarserTables(Bytes jpeg) {
  for (size_t i = 0; i + 4 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xDB) continue;
    const size_t end = i + 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
    for (size_t table = i + 4; table + 65 <= end && table + 65 <= jpeg.size(); table += 65) {
      for (size_t k = table + 1; k < table + 65; ++k) jpeg[k] = static_cast<uint8_t>(std::min(255, jpeg[k] * 2));
    }
  }
  return jpeg;
}

// Every tag-6 image starts from the tables as tag 8 gave them, whatever the
// images decoded before it brought along, and decodes to the same pixels
// again after a release.
TEST(BitmapDefinitions, SharedTablesStayAsTheTablesTagGaveThem) {
  const test_images::Compressed split = test_images::compressImage(16, 8, test_images::JpegLayout::kColour444, true);
  Bytes whole = split.tables;
  whole.resize(whole.size() - 2);
  whole.insert(whole.end(), split.image.begin() + 2, split.image.end());
  int width = 0, height = 0;
  const std::vector<uint32_t> expected = jpegOracle(whole, &width, &height);
  ASSERT_EQ(expected.size(), 16u * 8u);
  const Bytes ownTables = jpegWithCoarserTables(colourJpeg(16, 8));
  const std::vector<uint32_t> ownExpected = jpegOracle(ownTables, &width, &height);
  ASSERT_GT(largestChannelDifference(ownExpected, jpegOracle(colourJpeg(16, 8), &width, &height)), 2)
      << "the doubled tables change the picture";
  Bytes prefixed = {0xFF, 0xD9, 0xFF, 0xD8};
  prefixed.insert(prefixed.end(), split.image.begin(), split.image.end());

  MovieBuilder builder;
  builder.tag(kJpegTables, split.tables);
  builder.tag(kJpegWithTables, imageBody(1, ownTables), TagHeaderForm::kLong);
  builder.tag(kJpegWithTables, imageBody(2, split.image), TagHeaderForm::kLong);
  builder.tag(kJpegWithTables, imageBody(3, prefixed), TagHeaderForm::kLong);
  BitmapMovie load(builder);
  struct Case {
    uint16_t id;
    const std::vector<uint32_t>* expected;
  };
  const Case cases[] = {{1, &ownExpected}, {2, &expected}, {3, &expected}};
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "round " << round << ", id " << c.id);
      BitmapRecord& bitmap = load.decoded(c.id);
      ASSERT_TRUE(bitmap.hasPixels());
      EXPECT_LE(largestChannelDifference(wordsOf(bitmap), *c.expected), 2);
    }
    load.movie->freeUnusedBitmaps();
  }
}

TEST(BitmapDefinitions, ReleasedBitmapsDecodeAgainAlike) {
  MovieBuilder builder;
  builder.tag(kImage, imageBody(1, rgbaPng(5, 4, 9)), TagHeaderForm::kLong);
  builder.tag(kLossless, losslessBody(2, 5, 1, 1, -1, {0xFF, 1, 2, 3}), TagHeaderForm::kLong);
  BitmapMovie load(builder);
  const std::vector<uint32_t> first = wordsOf(load.decoded(1));
  BitmapRecord& locked = load.decoded(2);
  locked.lock();
  load.movie->freeUnusedBitmaps();
  EXPECT_FALSE(load.definition(1).bitmap.hasPixels());
  EXPECT_TRUE(locked.hasPixels()) << "a locked bitmap keeps its pixels";
  locked.unlock();
  EXPECT_EQ(wordsOf(load.decoded(1)), first);
  // Decoding a bitmap that has its pixels changes nothing.
  const uint8_t* pixels = load.definition(1).bitmap.ownedPixels;
  EXPECT_EQ(load.decoded(1).ownedPixels, pixels);
}

// Damaged tags: each leaves the bitmap without pixels or with what it
// could read, never reads outside the tag and leaves nothing behind.
TEST(BitmapDefinitions, DamagedTagsDecodeSafely) {
  const Bytes png = rgbaPng(6, 6, 2);
  // Large enough that half of it ends inside the image data, past the tables.
  const Bytes jpeg = colourJpeg(64, 64);
  Bytes corruptPng = png;
  for (size_t i = 33; i < corruptPng.size(); i += 3) corruptPng[i] ^= 0x5A;
  Bytes garbageAfterPngSignature(png.begin(), png.begin() + 8);
  garbageAfterPngSignature.insert(garbageAfterPngSignature.end(), {1, 2, 3, 4, 5});
  RecordWriter hugeLossless;
  hugeLossless.u16(1);
  hugeLossless.u8(5);
  hugeLossless.u16(65535);
  hugeLossless.u16(65535);
  const Bytes someRows(64, 0xAB);
  hugeLossless.bytes(deflateBytes(someRows.data(), 64));
  RecordWriter notZlib;
  notZlib.u16(1);
  notZlib.u8(3);
  notZlib.u16(4);
  notZlib.u16(4);
  notZlib.u8(0);
  notZlib.bytes(Bytes{9, 9, 9, 9, 9});

  struct Case {
    const char* name;
    int32_t tag;
    ByteVector body;
    bool pixels;
  };
  const Case cases[] = {
      {"lossless cut after the id", kLossless, {1, 0}, false},
      {"lossless cut in its size", kLossless, {1, 0, 5, 4}, false},
      {"frame-backed format named by a tag", kLossless, losslessBody(1, 6, 2, 2, -1, Bytes(16, 1)), false},
      {"unknown format", kLosslessAlpha, losslessBody(1, 9, 2, 2, -1, Bytes(16, 1)), false},
      {"zero width", kLossless, losslessBody(1, 5, 0, 2, -1, Bytes(16, 1)), false},
      {"huge dimensions", kLossless, hugeLossless.bytes(), false},
      {"not a zlib stream", kLossless, notZlib.bytes(), true},
      {"corrupt PNG", kImage, imageBody(1, corruptPng), false},
      {"PNG signature then garbage", kImage, imageBody(1, garbageAfterPngSignature), false},
      {"GIF signature alone", kImage, imageBody(1, {'G', 'I', 'F', '8', '9', 'a'}), false},
      {"not an image", kImage, imageBody(1, {1, 2, 3, 4, 5, 6, 7, 8, 9}), false},
      {"empty image", kImage, {1, 0}, false},
      {"JPEG cut in half", kImage, imageBody(1, Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2)), true},
      {"JPEG cut in its header", kImage, imageBody(1, Bytes(jpeg.begin(), jpeg.begin() + 20)), false},
      {"alpha JPEG without its length", kImageAlpha, {1, 0, 5}, false},
      {"alpha JPEG whose length runs past the tag", kImageAlpha, alphaImageBody(1, jpeg, 0xFFFFFFF0u, {}), true},
      {"alpha JPEG of length 0", kImageAlpha, alphaImageBody(1, jpeg, 0, {}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LeakCheckScope scope;
    {
      MovieBuilder builder;
      builder.tag(c.tag, c.body, TagHeaderForm::kLong);
      BitmapMovie load(builder);
      BitmapRecord& bitmap = load.decoded(1);
      EXPECT_EQ(bitmap.hasPixels(), c.pixels);
      if (bitmap.hasPixels()) (void)rowBytesOf(bitmap, bitmap.rowBytes);
    }
    EXPECT_TRUE(scope.leftNothing());
  }
}

// The lossless rows a short stream never reached are cleared, not left as
// the allocator's leftovers.
TEST(BitmapDefinitions, RowsPastACutStreamAreCleared) {
  // Noise, so that a few bytes of the stream cannot hold all the rows.
  Bytes rows(4 * 4 * 4);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>((i * 151 + 7) ^ (i >> 1) * 29) | 1;
  ByteVector body = losslessBody(1, 5, 4, 4, -1, rows);
  // Keep the zlib header and a little of the stream.
  body.resize(7 + 12);
  MovieBuilder builder;
  builder.tag(kLossless, body, TagHeaderForm::kLong);
  BitmapMovie load(builder);
  BitmapRecord& bitmap = load.decoded(1);
  ASSERT_TRUE(bitmap.hasPixels());
  const Bytes got = rowBytesOf(bitmap, 16);
  EXPECT_EQ(got[0], rows[3]) << "the part the stream holds is there";
  EXPECT_EQ(got.back(), 0);
  EXPECT_EQ(got[got.size() / 2], 0);
}

// A JPEG that memory fails frees the movie's unlocked bitmaps and tries
// again: the JPEG decodes, the other bitmap lets go of its pixels.
TEST(BitmapDefinitions, AJpegShortOfMemoryFreesUnusedBitmapsAndRetries) {
  MovieBuilder builder;
  builder.tag(kLossless, losslessBody(1, 5, 2, 2, -1, Bytes(16, 0x20)), TagHeaderForm::kLong);
  builder.tag(kImage, imageBody(2, colourJpeg(8, 8)), TagHeaderForm::kLong);
  BitmapMovie load(builder);
  ASSERT_TRUE(load.decoded(1).hasPixels());
  DefinitionRecord& jpeg = load.definition(2);
  setAllocationFailureCountdown(1);
  load.movie->decodeBitmap(jpeg);
  const size_t left = allocationFailureCountdown();
  setAllocationFailureCountdown(0);
  EXPECT_EQ(left, 0u) << "the first allocation of the decoding failed";
  EXPECT_TRUE(jpeg.bitmap.hasPixels());
  EXPECT_FALSE(load.definition(1).bitmap.hasPixels());
}

// Every allocation of a decoding may fail: the bitmap then has its pixels
// (a JPEG retries after freeing the movie's unused bitmaps) or none, and
// nothing is left behind.
TEST(BitmapDefinitions, DecodingSurvivesAllocationFailures) {
  const Bytes jpeg = colourJpeg(8, 8);
  const test_images::Compressed split = test_images::compressImage(8, 8, test_images::JpegLayout::kColour444, true);
  struct Case {
    const char* name;
    int32_t tag;
    ByteVector body;
    Bytes tables = {};  // a tables tag first, when not empty
  };
  const Case cases[] = {
      {"lossless", kLosslessAlpha, losslessBody(1, 3, 3, 3, 1, Bytes(8 + 12, 1))},
      {"lossless 4-bit", kLossless, losslessBody(1, 2, 3, 3, 1, Bytes(6 + 12, 0x10))},
      {"PNG", kImage, imageBody(1, rgbaPng(4, 4, 1))},
      {"alpha JPEG", kImageAlpha, alphaImageBody(1, jpeg, static_cast<uint32_t>(jpeg.size()), Bytes(64, 0x80))},
      {"JPEG with the movie's tables", kJpegWithTables, imageBody(1, split.image), split.tables},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MovieBuilder builder;
    if (!c.tables.empty()) builder.tag(kJpegTables, c.tables);
    builder.tag(c.tag, c.body, TagHeaderForm::kLong);
    BitmapMovie load(builder);
    DefinitionRecord& record = load.definition(1);
    EXPECT_TRUE(failsCleanlyAtEveryAllocation(
        [&](size_t) {
          load.movie->decodeBitmap(record);
          if (record.bitmap.hasPixels()) return true;
          record.bitmap.release();
          return false;
        },
        [&] {
          record.bitmap.release();
          record.bitmap.clear();
        }));
  }
}

}  // namespace
