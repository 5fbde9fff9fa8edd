// Tests of the DCT (JPEG) decoder glue against the JPEG library's own decoding.
#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "render/ByteSource.h"
#include "render/DctImageDecoder.h"
#include "render/tests/DecoderTestSupport.h"
#include "render/tests/TestImageWriters.h"

namespace {

using namespace decoder_test;
using namespace test_images;
using Layout = JpegLayout;
using Bytes = std::vector<uint8_t>;

struct OracleErrors {
  jpeg_error_mgr base;
  jmp_buf jump;
};

void oracleExit(j_common_ptr info) { longjmp(reinterpret_cast<OracleErrors*>(info->err)->jump, 1); }

// The library's own decoding with default settings, as words the decoder
// writes: grey and colour as they are, CMYK by the decoder's formula.
bool oraclePixels(const Bytes& data, std::vector<uint32_t>* out) {
  jpeg_decompress_struct info;
  OracleErrors errors;
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = oracleExit;
  errors.base.emit_message = [](j_common_ptr, int) {};
  // Made before the jump point, so that an error's jump leaves it to its
  // destructor.
  std::vector<uint8_t> row;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), data.size());
  jpeg_read_header(&info, TRUE);
  jpeg_start_decompress(&info);
  row.resize(static_cast<size_t>(info.output_width) * info.output_components);
  out->clear();
  while (info.output_scanline < info.output_height) {
    JSAMPROW pointer = row.data();
    jpeg_read_scanlines(&info, &pointer, 1);
    for (unsigned x = 0; x < info.output_width; ++x) {
      const uint8_t* p = row.data() + x * info.output_components;
      uint32_t r = p[0], g = p[0], b = p[0];
      if (info.out_color_space == JCS_CMYK) {
        int k = 255 - p[3] / 2;
        r = std::max(0, k - p[0]), g = std::max(0, k - p[1]), b = std::max(0, k - p[2]);
      } else if (info.output_components >= 3) {
        g = p[1], b = p[2];
      }
      out->push_back(premultiplied(r, g, b, 255));
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

ByteSource readerOver(const Bytes& data) {
  return ByteSource(data.data(), static_cast<int32_t>(data.size()));
}

bool decodeJpeg(const Bytes& data, BitmapRecord& record) {
  ByteSource reader = readerOver(data);
  DctImageDecoder decoder;
  return decoder.begin(&reader) && decoder.decode(&record);
}

TEST(DctImageDecoder, DecodesAsTheLibraryDoes) {
  const Layout layouts[] = {Layout::kColour420, Layout::kColour444, Layout::kGrey,
                            Layout::kProgressive, Layout::kCmyk, Layout::kRestarts};
  for (Layout layout : layouts) {
    Bytes file = compressImage(37, 29, layout).image;
    std::vector<uint32_t> expected;
    ASSERT_TRUE(oraclePixels(file, &expected));
    RecordGuard guard;
    ASSERT_TRUE(decodeJpeg(file, guard.record)) << static_cast<int>(layout);
    EXPECT_EQ(guard.record.width, 37);
    EXPECT_EQ(guard.record.height, 29);
    EXPECT_EQ(guard.record.hasAlpha, 0);
    EXPECT_EQ(pixelsOf(guard.record), expected) << static_cast<int>(layout);
  }
}

TEST(DctImageDecoder, TakesTablesFromOneStreamAndTheImageFromAnother) {
  Compressed parts = compressImage(24, 16, Layout::kColour420, true);
  Compressed whole = compressImage(24, 16, Layout::kColour420);
  std::vector<uint32_t> expected;
  ASSERT_TRUE(oraclePixels(whole.image, &expected));
  ByteSource tables = readerOver(parts.tables), image = readerOver(parts.image);
  DctImageDecoder decoder;
  ASSERT_TRUE(decoder.begin(&tables));
  decoder.setSource(&image);
  RecordGuard guard;
  ASSERT_TRUE(decoder.decode(&guard.record));
  EXPECT_EQ(decoder.imageWidth(), 24);
  EXPECT_EQ(pixelsOf(guard.record), expected);
}

TEST(DctImageDecoder, CompletesAStreamThatEndsInsideTheImage) {
  Bytes file = compressImage(64, 64, Layout::kColour420).image;
  Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(file.size() * 2 / 3));
  Bytes completed = cut;
  completed.insert(completed.end(), {0xFF, 0xD9});
  std::vector<uint32_t> expected;
  ASSERT_TRUE(oraclePixels(completed, &expected));
  RecordGuard guard;
  ASSERT_TRUE(decodeJpeg(cut, guard.record));
  EXPECT_EQ(pixelsOf(guard.record), expected);
}

TEST(DctImageDecoder, FailsCleanlyOnBrokenStreams) {
  Bytes file = compressImage(40, 40, Layout::kProgressive).image;
  // Cut inside the headers: no image to decode.
  for (size_t length : {size_t{0}, size_t{1}, size_t{2}, size_t{20}, size_t{150}}) {
    Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
    RecordGuard guard;
    EXPECT_FALSE(decodeJpeg(cut, guard.record)) << length;
    EXPECT_FALSE(guard.record.hasPixels());
  }
  Bytes garbage(300, 0x5A);
  RecordGuard guard;
  EXPECT_FALSE(decodeJpeg(garbage, guard.record));
  // Every truncation and a run of random corruptions end without a fault.
  for (size_t length = 0; length < file.size(); length += 7) {
    Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
    RecordGuard record;
    (void)decodeJpeg(cut, record.record);
  }
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    Bytes bad = file;
    for (int flips = 0; flips < 3; ++flips) bad[2 + random() % (bad.size() - 2)] = static_cast<uint8_t>(random());
    RecordGuard record;
    (void)decodeJpeg(bad, record.record);
  }
}

TEST(DctImageDecoder, RefusesAnImageTooLargeForABitmap) {
  Bytes file = compressImage(16, 16, Layout::kGrey).image;
  // Rewrite the frame header's size to 60,000 x 60,000.
  for (size_t i = 0; i + 9 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = file[i + 7] = 0xEA;
      file[i + 6] = file[i + 8] = 0x60;
      break;
    }
  }
  RecordGuard guard;
  EXPECT_FALSE(decodeJpeg(file, guard.record));
  EXPECT_FALSE(guard.record.hasPixels());
}

// The offset of the n-th (from 1) marker of the given code, or 0.
size_t markerOffset(const Bytes& file, uint8_t code, int n) {
  for (size_t i = 2; i + 1 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == code && --n == 0) return i;
  return 0;
}

TEST(DctImageDecoder, AnErrorInTheStartReleasesTheBitmap) {
  // A progressive image is read whole when decompression starts: a scan
  // header of no components there is an error of the start.
  Bytes progressive = compressImage(40, 40, Layout::kProgressive).image;
  Bytes badStart = progressive;
  const size_t secondScan = markerOffset(badStart, 0xDA, 2);
  ASSERT_NE(secondScan, 0u);
  badStart[secondScan + 4] = 0;
  RecordGuard guard;
  EXPECT_FALSE(decodeJpeg(badStart, guard.record));
  EXPECT_FALSE(guard.record.hasPixels());
}

TEST(DctImageDecoder, AnErrorAfterTheLastRowKeepsTheImage) {
  Bytes file = compressImage(37, 29, Layout::kColour420).image;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(oraclePixels(file, &expected));
  // A table marker too short for its table between the image data and its
  // end: the library fails on it while finishing.
  ASSERT_GE(file.size(), 2u);
  file.erase(file.end() - 2, file.end());
  file.insert(file.end(), {0xFF, 0xC4, 0x00, 0x03, 0x00, 0xFF, 0xD9});
  std::vector<uint32_t> oracle;
  EXPECT_FALSE(oraclePixels(file, &oracle));
  ByteSource reader = readerOver(file);
  DctImageDecoder decoder;
  ASSERT_TRUE(decoder.begin(&reader));
  RecordGuard guard;
  ASSERT_TRUE(decoder.decode(&guard.record));
  EXPECT_EQ(pixelsOf(guard.record), expected);
  // The decoder is left ready for another stream.
  Bytes again = compressImage(24, 16, Layout::kGrey).image;
  ByteSource second = readerOver(again);
  ASSERT_TRUE(decoder.begin(&second));
  RecordGuard other;
  EXPECT_TRUE(decoder.decode(&other.record));
}

}  // namespace
