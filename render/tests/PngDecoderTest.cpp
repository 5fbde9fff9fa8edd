// Tests of the chunked (PNG) decoder against libpng on a generated corpus, and of its own rules.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/ChunkedImageDecoder.h"
#include "runtime/memory/Memory.h"
#include "render/tests/DecoderTestSupport.h"
#include "render/tests/TestImageWriters.h"

namespace {

using namespace decoder_test;
using namespace test_images;
using Bytes = std::vector<uint8_t>;

// ---- Reading them back with libpng -----------------------------------------

struct Reader {
  // Borrowed, so the file's bytes must outlive the reads; the position below is the next unread
  // byte.
  const Bytes* data;
  size_t position;
};

// libpng calls this for each stretch of the file and takes the whole length as delivered. A short
// file therefore cannot be reported by returning: png_error jumps back to the setjmp in
// oraclePixels, which then returns false.
void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
  if (reader->position + length > reader->data->size()) png_error(png, "short");
  std::memcpy(out, reader->data->data() + reader->position, length);
  reader->position += length;
}

// RGBA through libpng, then premultiplied by the decoders' rule.
bool oraclePixels(const Bytes& file, std::vector<uint32_t>* out, int* width, int* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<Bytes> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  Reader reader{&file, 0};
  png_set_read_fn(png, &reader, readBytes);
  // Raises libpng's own limits on width and height to the largest side PNG permits, so that the
  // oracle does not turn down a file for its size.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(png, info);
  // The transforms from here on bring every colour type and depth to 8-bit RGBA. Expanding turns
  // palette entries into RGB, widens grey samples under 8 bits and turns tRNS into alpha.
  png_set_expand(png);
  // Keeps the high byte of a 16-bit sample without rounding: 0x12FF becomes 0x12.
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_tRNS_to_alpha(png);
  // Adds an opaque fourth byte only where the image has no alpha by now. The loop below relies on
  // four bytes a pixel when it indexes r[4 * x].
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Has to follow the transforms and come before the row size is asked for, since it makes
  // png_get_rowbytes answer for the transformed rows instead of those stored in the file.
  png_read_update_info(png, info);
  *width = static_cast<int>(png_get_image_width(png, info));
  *height = static_cast<int>(png_get_image_height(png, info));
  rows.assign(*height, Bytes(png_get_rowbytes(png, info)));
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  // Reads all the passes of an interlaced image into the same rows, which needs the interlace
  // handling requested above.
  png_read_image(png, pointers.data());
  png_destroy_read_struct(&png, &info, nullptr);
  out->clear();
  for (auto& r : rows)
    for (int x = 0; x < *width; ++x) out->push_back(premultiplied(r[4 * x], r[4 * x + 1], r[4 * x + 2], r[4 * x + 3]));
  return true;
}

// The header has to be read before the pixels are decoded; a refused header ends the call there,
// and the result is left in the record.
bool decodePng(const Bytes& file, BitmapRecord& record) {
  ChunkedImageDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &record);
  return decoder.readHeader() && decoder.decode();
}

std::string describe(const ImageLayout& s) {
  return "type " + std::to_string(s.colourType) + " depth " + std::to_string(s.depth) + " " + std::to_string(s.width) +
         "x" + std::to_string(s.height) + (s.interlace ? " interlaced" : "") + (s.transparency ? " tRNS" : "") +
         " filters " + std::to_string(s.filters);
}

// Writes a file for the layout, decodes it both ways and compares size, alpha flag and every
// pixel. A failed ASSERT returns from this function only, so a caller looping over layouts goes on
// to the next one.
void expectMatchesOracle(const ImageLayout& layout) {
  Bytes file = writePng(layout);
  ASSERT_FALSE(file.empty()) << describe(layout);
  std::vector<uint32_t> expected;
  int width = 0, height = 0;
  ASSERT_TRUE(oraclePixels(file, &expected, &width, &height)) << describe(layout);
  RecordGuard guard;
  ASSERT_TRUE(decodePng(file, guard.record)) << describe(layout);
  EXPECT_EQ(guard.record.width, width);
  EXPECT_EQ(guard.record.height, height);
  // The flag follows the kind of file and not its pixels: an alpha channel or a tRNS chunk sets
  // it, even if every pixel should turn out opaque.
  EXPECT_EQ(guard.record.hasAlpha, layout.transparency || layout.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ||
                                       layout.colourType == PNG_COLOR_TYPE_RGB_ALPHA);
  ASSERT_EQ(pixelsOf(guard.record), expected) << describe(layout);
}

TEST(ChunkedImageDecoder, DecodesTheGeneratedCorpusAsLibpngDoes) {
  // Sides of 1 and 3 leave some interlace passes without columns or rows, and widths such as 7, 9
  // and 17 end rows of sub-byte pixels in the middle of a byte.
  const int sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {3, 3}, {7, 7}, {8, 8}, {17, 13}, {33, 33}};
  (void)test_images::forEachPngLayout(sizes, [](const ImageLayout& layout) { expectMatchesOracle(layout); });
}

TEST(ChunkedImageDecoder, DecodesEveryForcedFilterAndSplitData) {
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH, PNG_ALL_FILTERS};
  uint32_t seed = 500;
  for (int filter : filters) {
    // Colour type and depth. These give 1, 3, 4, 4 and 8 bytes a pixel, the distance back to the
    // left neighbour that Sub, Average and Paeth use.
    const int pairs[][2] = {{0, 4}, {2, 8}, {4, 16}, {6, 8}, {6, 16}};
    for (const auto& pair : pairs) {
      ImageLayout layout;
      layout.colourType = pair[0];
      layout.depth = pair[1];
      layout.width = 19;
      layout.height = 11;
      layout.filters = filter;
      layout.idatBytes = 7;  // many small IDAT chunks
      // There are five pairs to a filter, so a pair's seed changes parity from one filter to the
      // next: the first pair gets 500, 505, 510 and so on, and is plain and interlaced in turn.
      layout.interlace = seed % 2 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE;
      layout.seed = seed++;
      expectMatchesOracle(layout);
    }
  }
}

// Leaves freed engine blocks of every small size full of non-zero bytes, so
// that a decoder reading memory it never wrote gets something other than
// the zeros of a fresh page.
void dirtyFreedBlocks(uint8_t fill = 0xA5) {
  std::vector<void*> blocks;
  for (size_t size = 1; size <= 2048; size += size < 64 ? 1 : 16) {
    for (int i = 0; i < 8; ++i) {
      void* block = allocMemory(size);
      if (block == nullptr) continue;
      std::memset(block, fill, size);
      blocks.push_back(block);
    }
  }
  // Freed only once all are allocated; freeing inside the loop could hand the same block out again
  // and leave fewer dirty ones.
  for (void* block : blocks) freeMemory(block);
}

// ---- Hand-built files for the decoder's own rules --------------------------

void putBig32(Bytes& out, uint32_t v) {
  // Most significant byte first, as PNG stores its integers: 0x12345678 goes out as 12 34 56 78.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void appendChunk(Bytes& out, const char* type, const Bytes& data) {
  putBig32(out, static_cast<uint32_t>(data.size()));
  // Taken after the length field, because a chunk's CRC covers its type and data but not its
  // length.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBig32(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

Bytes header(uint32_t width, uint32_t height, int depth, int type, int interlace = 0) {
  Bytes ihdr;
  putBig32(ihdr, width);
  putBig32(ihdr, height);
  ihdr.push_back(static_cast<uint8_t>(depth));
  ihdr.push_back(static_cast<uint8_t>(type));
  // The compression method and then the filter method, for both of which PNG defines only 0.
  ihdr.push_back(0);
  ihdr.push_back(0);
  ihdr.push_back(static_cast<uint8_t>(interlace));
  return ihdr;
}

Bytes compressed(const Bytes& raw) {
  // compressBound gives the worst case; compress then puts the true size in length, and the resize
  // drops the unused tail so that it does not end up in the IDAT chunk.
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(length);
  compress(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(length);
  return out;
}

const Bytes kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// An 8-bit grey image of the given rows (each without its filter byte),
// with extra chunks before IDAT.
Bytes greyPng(int width, const std::vector<Bytes>& rows, const std::vector<std::pair<const char*, Bytes>>& extra = {}) {
  // Each row gets filter type 0 in front, so its bytes are stored as given. The width is not
  // checked against the rows: each must hold exactly that many samples.
  Bytes raw;
  for (const Bytes& r : rows) {
    raw.push_back(0);
    raw.insert(raw.end(), r.begin(), r.end());
  }
  Bytes file = kSignature;
  appendChunk(file, "IHDR", header(width, static_cast<uint32_t>(rows.size()), 8, 0));
  for (const auto& [type, data] : extra) appendChunk(file, type, data);
  appendChunk(file, "IDAT", compressed(raw));
  appendChunk(file, "IEND", {});
  return file;
}

TEST(ChunkedImageDecoder, TakesSidesUpTo2879AndRefusesLarger) {
  ImageLayout layout;
  layout.colourType = PNG_COLOR_TYPE_GRAY;
  layout.width = 2879;
  layout.height = 1;
  expectMatchesOracle(layout);
  layout.width = 2880;
  Bytes file = writePng(layout);
  RecordGuard guard;
  ChunkedImageDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &guard.record);
  EXPECT_FALSE(decoder.readHeader());  // libpng takes it; this decoder does not
  // Zero, and two values that turn negative when read as signed 32-bit numbers, which a signed
  // check against the upper limit alone would let through.
  for (uint32_t side : {0u, 0x80000000u, 0xFFFFFFFFu}) {
    Bytes bad = kSignature;
    appendChunk(bad, "IHDR", header(side, 1, 8, 0));
    appendChunk(bad, "IEND", {});
    ChunkedImageDecoder refused(bad.data(), static_cast<int32_t>(bad.size()), &guard.record);
    EXPECT_FALSE(refused.readHeader()) << side;
  }
}

TEST(ChunkedImageDecoder, ACrcMismatchEndsTheChunksAndKeepsWhatWasInflated) {
  ImageLayout layout;
  layout.colourType = PNG_COLOR_TYPE_GRAY;
  layout.width = 16;
  layout.height = 64;
  layout.filters = PNG_FILTER_NONE;
  layout.idatBytes = 256;
  Bytes file = writePng(layout);
  std::vector<uint32_t> expected;
  int width = 0, height = 0;
  ASSERT_TRUE(oraclePixels(file, &expected, &width, &height));
  // Find the second IDAT and flip a bit of its CRC.
  size_t position = 8;
  int idats = 0;
  while (position + 8 <= file.size()) {
    uint32_t length = file[position] << 24 | file[position + 1] << 16 | file[position + 2] << 8 | file[position + 3];
    // The count goes up only on IDAT chunks, since the comparison before it short-circuits.
    if (std::memcmp(&file[position + 4], "IDAT", 4) == 0 && ++idats == 2) {
      // The CRC starts after the 8 bytes of length and type and the data, so this changes its
      // first byte and leaves the compressed data intact.
      file[position + 8 + length] ^= 1;
      break;
    }
    // Length, type and CRC take 12 bytes besides the data: the 13-byte IHDR at 8 leads to the next
    // chunk at 33.
    position += 12 + length;
  }
  // Without a second IDAT the file would still be undamaged, and the checks below would prove
  // nothing.
  ASSERT_EQ(idats, 2);
  RecordGuard guard;
  ASSERT_TRUE(decodePng(file, guard.record));  // libpng fails on this file
  std::vector<uint32_t> pixels = pixelsOf(guard.record);
  // The first rows came from the first IDAT; the last rows were never
  // inflated and read as zero samples: opaque black.
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixels[x], expected[x]);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(pixels[63 * 16 + x], 0xFF000000u);
}

TEST(ChunkedImageDecoder, ChunkRulesOfTheDecoder) {
  std::vector<Bytes> rows = {{10, 20, 30}, {40, 50, 60}};
  std::vector<uint32_t> plain = {0xFF0A0A0A, 0xFF141414, 0xFF1E1E1E, 0xFF282828, 0xFF323232, 0xFF3C3C3C};
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, Bytes>> extra;
    bool ok;
    std::vector<uint32_t> pixels;
  };
  std::vector<uint32_t> keyed = plain;
  // The sample 50 in the second row, which the two-byte tRNS key {0, 50} names. A premultiplied
  // transparent pixel is all zeros.
  keyed[4] = 0;
  const Case cases[] = {
      {"unknown critical chunk is skipped", {{"ABCD", {1, 2, 3}}}, true, plain},
      {"empty IDAT chunks are no error", {{"IDAT", {}}}, true, plain},
      {"grey key draws its pixels transparent", {{"tRNS", {0, 50}}}, true, keyed},
      {"grey key of the wrong length", {{"tRNS", {0, 50, 0}}}, false, {}},
      {"PLTE of a length that is no multiple of 3", {{"PLTE", {1, 2, 3, 4}}}, false, {}},
      {"gAMA of the wrong length", {{"gAMA", {0, 0, 1}}}, false, {}},
  };
  for (const Case& c : cases) {
    Bytes file = greyPng(3, rows, c.extra);
    RecordGuard guard;
    ASSERT_EQ(decodePng(file, guard.record), c.ok) << c.what;
    if (c.ok) EXPECT_EQ(pixelsOf(guard.record), c.pixels) << c.what;
  }
}

TEST(ChunkedImageDecoder, AppliesTheGammaTableToColour) {
  Bytes gamma;
  putBig32(gamma, 100000);  // file gamma 1.0
  Bytes file = greyPng(1, {{128}}, {{"gAMA", gamma}});
  RecordGuard guard;
  ASSERT_TRUE(decodePng(file, guard.record));
  // 128 / 255 to the power 1 / 2.2 is about 0.731, and times 255 about 186.4; the cast drops the
  // fraction, so the pixel expected is 0xFFBABABA.
  uint32_t level = static_cast<uint32_t>(255.0 * std::pow(128 / 255.0, 1 / 2.2));
  EXPECT_EQ(pixelsOf(guard.record)[0], 0xFF000000u | level * 0x010101u);
}

// The premultiplication rule itself, with each word worked out by hand: a
// rounding or an alpha + 1 scale would give other words.
TEST(ChunkedImageDecoder, PremultipliesTranslucentColourRoundingDown) {
  // The translucent words are colour * alpha / 256 rounded down: 255 * 128 / 256 is 127.5 and
  // gives 0x7F. Alpha 255 has to be a case of its own, as 200 * 255 / 256 would give 199 and not
  // the 200 (0xC8) expected.
  struct Case {
    uint8_t red, green, blue, alpha;
    uint32_t expected;
  } cases[] = {
      {255, 128, 1, 128, 0x807F4000u},    // 127.5, 64 and 0.5 rounded down
      {255, 255, 255, 254, 0xFEFDFDFDu},  // 253.0, not 254
      {255, 255, 255, 1, 0x01000000u},    // under one step
      {200, 100, 50, 255, 0xFFC86432u},   // opaque: unchanged
      {200, 100, 50, 0, 0u},              // transparent: colour dropped
  };
  Bytes raw = {0};  // no filter
  for (const Case& c : cases) raw.insert(raw.end(), {c.red, c.green, c.blue, c.alpha});
  Bytes file = kSignature;
  appendChunk(file, "IHDR", header(static_cast<uint32_t>(std::size(cases)), 1, 8, 6));
  appendChunk(file, "IDAT", compressed(raw));
  appendChunk(file, "IEND", {});
  RecordGuard guard;
  ASSERT_TRUE(decodePng(file, guard.record));
  const std::vector<uint32_t> pixels = pixelsOf(guard.record);
  ASSERT_EQ(pixels.size(), std::size(cases));
  for (size_t index = 0; index < std::size(cases); ++index) {
    EXPECT_EQ(pixels[index], cases[index].expected) << "pixel " << index;
    // Checks the helper behind oraclePixels against the same words; were it wrong in the same way
    // as the decoder, the comparisons with libpng would still agree.
    EXPECT_EQ(premultiplied(cases[index].red, cases[index].green, cases[index].blue, cases[index].alpha),
              cases[index].expected)
        << "the oracles' rule, pixel " << index;
  }
}

TEST(ChunkedImageDecoder, APaletteImageWithoutPaletteFails) {
  Bytes file = kSignature;
  appendChunk(file, "IHDR", header(2, 1, 8, 3));
  // One row: filter byte 0, then palette indices 0 and 1. Only the PLTE chunk is absent.
  appendChunk(file, "IDAT", compressed({0, 0, 1}));
  appendChunk(file, "IEND", {});
  RecordGuard guard;
  EXPECT_FALSE(decodePng(file, guard.record));
}

// The cut and corrupted files have no expected result, as some may still decode; for them the test
// only asks that decoding returns.
TEST(ChunkedImageDecoder, SurvivesTruncatedAndCorruptFiles) {
  ImageLayout layout;
  layout.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  layout.width = 9;
  layout.height = 7;
  layout.interlace = PNG_INTERLACE_ADAM7;
  layout.idatBytes = 40;
  Bytes file = writePng(layout);
  for (size_t length = 0; length <= file.size(); ++length) {
    // A copy of its own makes the cut the end of the vector, so a read past it does not land in
    // the rest of the file.
    Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
    RecordGuard guard;
    (void)decodePng(cut, guard.record);
  }
  // A fixed seed makes every run damage the same bytes.
  std::mt19937 random(3);
  for (int round = 0; round < 300; ++round) {
    Bytes bad = file;
    // Leaves the 8 signature bytes alone, so that the damage falls on the chunks behind them.
    for (int flips = 0; flips < 3; ++flips) bad[8 + random() % (bad.size() - 8)] = static_cast<uint8_t>(random());
    RecordGuard guard;
    (void)decodePng(bad, guard.record);
  }
  // A chunk length that runs past the data ends the chunks.
  Bytes huge = kSignature;
  appendChunk(huge, "IHDR", header(1, 1, 8, 0));
  // Read as a signed number this length is -16, and adding it to a 32-bit position would wrap
  // around.
  putBig32(huge, 0xFFFFFFF0u);
  huge.insert(huge.end(), {'I', 'D', 'A', 'T', 1, 2, 3});
  RecordGuard guard;
  // Decoding succeeds although no IDAT was taken, so success alone does not mean there are pixels;
  // hasPixels tells.
  EXPECT_TRUE(decodePng(huge, guard.record));
  EXPECT_FALSE(guard.record.hasPixels());
}

// An interlaced image one row high has no row in the last pass; the row
// above the first row of each pass must still read as zeros across the
// widest pass that has rows. libpng never writes Up, Average or Paeth for
// such an image, so the rows are filtered here, with random data.
Bytes oneRowInterlaced(int width, int depth, int type, uint8_t filter, uint32_t seed) {
  std::mt19937 random(seed);
  const int channels = channelsOf(type);
  Bytes raw;
  // The Adam7 passes, counted from 1, that begin on row 0. Passes 3, 5 and 7 begin on rows 4, 2
  // and 1, which an image one row high does not have.
  for (int pass : {1, 2, 4, 6}) {
    const int start[8] = {0, 0, 4, 0, 2, 0, 1, 0}, step[8] = {1, 8, 8, 4, 4, 2, 2, 1};
    // Rounds up the columns from the pass's start at its step. Width 5 gives 1, 1, 1 and 2 columns
    // for passes 1, 2, 4 and 6, which add up to 5.
    const int columns = (width - start[pass] + step[pass] - 1) / step[pass];
    // A pass without columns has no filter byte either: at width 4, pass 2 comes to (4 - 4 + 7) /
    // 8 = 0.
    if (columns <= 0) continue;
    raw.push_back(filter);
    // Rows are padded to whole bytes: 3 columns of 4 bits are 12 bits and take 2 bytes.
    for (int i = 0; i < (columns * depth * channels + 7) / 8; ++i) raw.push_back(static_cast<uint8_t>(random()));
  }
  Bytes file = kSignature;
  appendChunk(file, "IHDR", header(static_cast<uint32_t>(width), 1, depth, type, 1));
  if (type == PNG_COLOR_TYPE_PALETTE) {
    // Three bytes for each of the 2^depth entries, 48 at depth 4, so every random index has a
    // colour.
    Bytes palette(3u << depth);
    for (auto& b : palette) b = static_cast<uint8_t>(random());
    appendChunk(file, "PLTE", palette);
  }
  appendChunk(file, "IDAT", compressed(raw));
  appendChunk(file, "IEND", {});
  return file;
}

TEST(ChunkedImageDecoder, DecodesInterlacedImagesOneRowHighAsLibpngDoes) {
  const int pairs[][2] = {{0, 1}, {0, 8}, {2, 8}, {3, 4}, {4, 16}, {6, 8}, {6, 16}};
  // Widths 1, 2, 3 and 5 are the smallest at which passes 1, 6, 4 and 2 get a column; 2879 is the
  // widest the decoder takes.
  const int widths[] = {1, 2, 3, 5, 8, 9, 17, 64, 2879};
  uint32_t seed = 900;
  // Up, Average and Paeth, the filters that look at the row above.
  for (uint8_t filter : {2, 3, 4}) {
    for (const auto& pair : pairs) {
      for (int width : widths) {
        Bytes file = oneRowInterlaced(width, pair[1], pair[0], filter, seed++);
        std::vector<uint32_t> expected;
        int oracleWidth = 0, oracleHeight = 0;
        ASSERT_TRUE(oraclePixels(file, &expected, &oracleWidth, &oracleHeight));
        // Repeated for each image, right before the decoder runs, so that the blocks it is given
        // are likely to hold the fill and not what earlier work left there.
        dirtyFreedBlocks();
        RecordGuard guard;
        ASSERT_TRUE(decodePng(file, guard.record));
        ASSERT_EQ(pixelsOf(guard.record), expected)
            << "type " << pair[0] << " depth " << pair[1] << " width " << width << " filter " << int{filter};
      }
    }
  }
}

// Found by the fuzzer (its CRCs rewritten, as the fuzz target does): an
// interlaced grey image of 1 x 1 pixel, 4 bits deep, whose data inflates
// far enough for its one row. Its pixel must not depend on what memory held.
TEST(ChunkedImageDecoder, DecodesTheFuzzersOnePixelInterlacedImageFromZeros) {
  const Bytes file = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                      0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00,
                      0x01, 0x88, 0x89, 0x46, 0xC2, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x08,
                      0x99, 0x63, 0x89, 0x50, 0x4E, 0x47, 0xAE, 0x42, 0x38, 0xC2, 0xEF, 0x08, 0xB2, 0x82};
  std::vector<std::vector<uint32_t>> results;
  for (uint8_t fill : {0x00, 0xA5, 0xFF}) {
    dirtyFreedBlocks(fill);
    RecordGuard guard;
    ASSERT_TRUE(decodePng(file, guard.record)) << int{fill};
    results.push_back(pixelsOf(guard.record));
  }
  // A 4-bit grey sample widens to 8 bits by a factor of 17, so 0x55 is the sample 5. The run over
  // zeroed blocks sets the value that the other two fills must reproduce.
  EXPECT_EQ(results[0], (std::vector<uint32_t>{0xFF555555u}));
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[2], results[0]);
}

}  // namespace
