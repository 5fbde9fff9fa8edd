// Truncated and corrupt PNG, GIF and JPEG images through the decoders leave
// no engine block behind once the decoder and its bitmap record are gone.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include <jpeglib.h>

#include "render/BitmapRecord.h"
#include "render/ByteSource.h"
#include "render/ChunkedImageDecoder.h"
#include "render/DctImageDecoder.h"
#include "render/DictionaryImageDecoder.h"
#include "render/tests/DecoderTestSupport.h"
#include "tests/support/LeakCheck.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Decodes the file into a record that is released afterwards; true when
// the image decoded with pixels.
using Decode = bool (*)(const Bytes&);

// The shifts run from 24 down to 0 and the cast keeps the low eight bits, so the most significant
// byte goes out first: 13 becomes 00 00 00 0D.
void putBig32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The low byte goes first, so 300 becomes 44, 1. Two bytes hold values from 0 to 65535 only.
void putLittle16(Bytes& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 255));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// A PNG chunk is length, type, data and CRC. The length counts the data alone, while the CRC
// covers type and data but not the length. The type must have at least four characters, as exactly
// four are copied.
void appendChunk(Bytes& out, const char* type, const Bytes& data) {
  putBig32(out, static_cast<uint32_t>(data.size()));
  // An index is kept rather than an iterator, because the inserts below may reallocate the vector.
  const size_t typeAt = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBig32(out, static_cast<uint32_t>(crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt))));
}

// An RGBA PNG, Adam7-interlaced when asked, its rows under every filter
// type and its compressed data split over several IDAT chunks.
Bytes makePng(int width, int height, bool interlaced) {
  // Each Adam7 pass is first column, first row, column step, row step.
  static const int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                    {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  // Seeding from the size gives the same file on every run, so a failing cut or round can be
  // repeated.
  std::mt19937 random(static_cast<uint32_t>(width * 131 + height));
  Bytes raw;
  int filter = 0;
  for (int pass = 0; pass < (interlaced ? 7 : 1); ++pass) {
    const int* p = interlaced ? kPasses[pass] : nullptr;
    // The division rounds up to count the columns from the pass's start. At width 9 the first pass
    // has (9 - 0 + 7) / 8 = 2 columns, 0 and 8, and the second (9 - 4 + 7) / 8 = 1, column 4.
    const int columns = interlaced ? (width - p[0] + p[2] - 1) / p[2] : width;
    const int rows = interlaced ? (height - p[1] + p[3] - 1) / p[3] : height;
    // A pass without pixels adds nothing to the stream, not even filter bytes.
    if (columns <= 0 || rows <= 0) continue;
    for (int row = 0; row < rows; ++row) {
      // The counter runs on across passes. Early passes of a small image have a single row, so
      // restarting it would give them filter 0 each time.
      raw.push_back(static_cast<uint8_t>(filter++ % 5));
      // The random bytes stand for already filtered data. Filters are undone modulo 256, so every
      // byte value is valid under each type.
      for (int i = 0; i < columns * 4; ++i) raw.push_back(static_cast<uint8_t>(random()));
    }
  }
  // On input packedLength is the room available, on output the length used, hence the resize after
  // the call.
  uLongf packedLength = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(packedLength);
  EXPECT_EQ(compress2(packed.data(), &packedLength, raw.data(), static_cast<uLong>(raw.size()), 9), Z_OK);
  packed.resize(packedLength);
  Bytes file = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  putBig32(header, static_cast<uint32_t>(width));
  putBig32(header, static_cast<uint32_t>(height));
  // Bit depth 8 and colour type 6 mean four bytes a pixel, matching the columns * 4 above.
  // Compression and filter method are 0, and the last byte selects interlacing.
  header.insert(header.end(), {8, 6, 0, 0, static_cast<uint8_t>(interlaced ? 1 : 0)});
  appendChunk(file, "IHDR", header);
  appendChunk(file, "gAMA", {0, 0, 0xB1, 0x8F});
  for (size_t at = 0; at < packed.size(); at += 50) {
    appendChunk(file, "IDAT", Bytes(packed.begin() + static_cast<ptrdiff_t>(at),
                                    packed.begin() + static_cast<ptrdiff_t>(std::min(at + 50, packed.size()))));
  }
  appendChunk(file, "IEND", {});
  return file;
}

// A GIF of a 4-colour global table and one image whose 3-bit codes restart
// the table every two pixels, so the code width never changes; with a
// graphic control block for transparency.
Bytes makeGif(int width, int height, bool interlaced) {
  Bytes file = {'G', 'I', 'F', '8', '9', 'a'};
  putLittle16(file, width);
  putLittle16(file, height);
  // The flags 0x81 announce a global table of 2^(1 + 1) = 4 entries, which must match the loop
  // below.
  file.insert(file.end(), {0x81, 0, 0});
  for (int i = 0; i < 4; ++i) file.insert(file.end(), {static_cast<uint8_t>(i * 60), 0x20, static_cast<uint8_t>(255 - i * 60)});
  file.insert(file.end(), {0x21, 0xF9, 4, 1, 0, 0, 2, 0});
  file.push_back(0x2C);
  putLittle16(file, 0);
  putLittle16(file, 0);
  putLittle16(file, width);
  putLittle16(file, height);
  // Bit 0x40 marks interlaced rows; no local colour table is announced. The minimum code size of 2
  // that follows makes 4 the clear code, 5 the end code and 3 bits the first width.
  file.push_back(interlaced ? 0x40 : 0);
  file.push_back(2);
  Bytes codes;
  uint32_t bits = 0;
  int bitCount = 0;
  // Codes are packed from the lowest bit up. The first three codes, 4, 0 and 2, make 4 + (2 << 6)
  // = 132, so the byte 0x84 is emitted and one bit waits for the next code.
  auto put = [&](int code) {
    bits |= static_cast<uint32_t>(code) << bitCount;
    bitCount += 3;
    while (bitCount >= 8) {
      codes.push_back(static_cast<uint8_t>(bits));
      bits >>= 8;
      bitCount -= 8;
    }
  };
  const int pixels = width * height;
  for (int i = 0; i < pixels; ++i) {
    // The first code after a clear adds no table entry and the second adds entry 6. Clearing again
    // here keeps the table from filling the eight codes that 3 bits can hold.
    if (i % 2 == 0) put(4);  // clear
    put((i * 7 / 3) % 4);
  }
  put(5);  // end of information
  if (bitCount > 0) codes.push_back(static_cast<uint8_t>(bits));
  // A sub-block's length is one byte, so 255 is its limit. The zero length written after the loop
  // ends the image data.
  for (size_t at = 0; at < codes.size(); at += 255) {
    const size_t length = std::min<size_t>(255, codes.size() - at);
    file.push_back(static_cast<uint8_t>(length));
    file.insert(file.end(), codes.begin() + static_cast<ptrdiff_t>(at), codes.begin() + static_cast<ptrdiff_t>(at + length));
  }
  file.push_back(0);
  file.push_back(0x3B);
  return file;
}

// A progressive colour JPEG from the JPEG library.
Bytes makeJpeg(int width, int height) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space set above, and the progressive script must come
  // after them.
  jpeg_set_defaults(&info);
  jpeg_simple_progression(&info);
  // A null buffer and zero size make the library allocate the output itself. Destroying the
  // compressor does not free it, so it is copied and then freed here.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (info.next_scanline < info.image_height) {
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 5 + info.next_scanline * 3);
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&info, &pointer, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// Each decoder as its callers drive it.
bool decodePng(const Bytes& file) {
  // The guard is declared first and so destroyed last: the decoder is gone before the record it
  // was given is released.
  decoder_test::RecordGuard guard;
  ChunkedImageDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &guard.record);
  return decoder.readHeader() && decoder.decode() && guard.record.hasPixels();
}

bool decodeGif(const Bytes& file) {
  decoder_test::RecordGuard guard;
  DictionaryImageDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &guard.record);
  return decoder.readHeader() && decoder.decodeFirstImage() && guard.record.hasPixels();
}

bool decodeJpeg(const Bytes& file) {
  decoder_test::RecordGuard guard;
  // The source is declared before the decoder so that it outlives it.
  ByteSource reader(file.data(), static_cast<int32_t>(file.size()));
  DctImageDecoder decoder;
  return decoder.begin(&reader) && decoder.decode(&guard.record) && guard.record.hasPixels();
}

// The same decoder kept on the heap and deleted, as the loaders hold it.
bool decodeGifOnTheHeap(const Bytes& file) {
  decoder_test::RecordGuard guard;
  auto* decoder = new DictionaryImageDecoder(file.data(), static_cast<int32_t>(file.size()), &guard.record);
  if (decoder == nullptr) return false;
  // The result is read before the delete, and the guard releases the record only on return.
  const bool decoded = decoder->readHeader() && decoder->decodeFirstImage() && guard.record.hasPixels();
  delete decoder;
  return decoded;
}

struct DecoderCase {
  const char* name;
  Bytes file;
  size_t signatureBytes;  // left alone by the corruption rounds
  Decode decode;
};

std::vector<DecoderCase> decoderCases() {
  return {
      {"PNG", makePng(13, 11, false), 8, decodePng},
      {"interlaced PNG", makePng(9, 7, true), 8, decodePng},
      {"GIF", makeGif(12, 9, false), 6, decodeGif},
      {"interlaced GIF on the heap", makeGif(7, 10, true), 6, decodeGifOnTheHeap},
      {"JPEG", makeJpeg(40, 24), 2, decodeJpeg},
  };
}

// The whole images decode: the cases do reach the pixels.
TEST(DecoderLeak, TheWholeImagesDecode) {
  // Without this check, a decoder that rejected every file at its header would pass the leak tests
  // untried.
  for (const DecoderCase& c : decoderCases()) EXPECT_TRUE(c.decode(c.file)) << c.name;
}

TEST(DecoderLeak, EveryTruncationLeavesNothingBehind) {
  for (const DecoderCase& c : decoderCases()) {
    EXPECT_TRUE(leavesNothingBehind([&] { (void)c.decode(c.file); })) << c.name;
    // The lengths run from the empty file to one byte short; the whole file is covered by the
    // check above.
    for (size_t length = 0; length < c.file.size(); ++length) {
      const Bytes cut(c.file.begin(), c.file.begin() + static_cast<ptrdiff_t>(length));
      // The cut is made before the scope opens, so the scope spans only the decode. Whether a cut
      // image decodes is of no interest here.
      LeakCheckScope scope;
      (void)c.decode(cut);
      ASSERT_TRUE(scope.leftNothing()) << c.name << " cut at " << length;
    }
  }
}

TEST(DecoderLeak, CorruptImagesLeaveNothingBehind) {
  // One generator serves all the cases in turn, so adding or resizing a case changes the
  // corruption of those after it.
  std::mt19937 random(17);
  for (const DecoderCase& c : decoderCases()) {
    (void)leavesNothingBehind([&] { (void)c.decode(c.file); });
    for (int round = 0; round < 300; ++round) {
      Bytes bad = c.file;
      // Every file must be longer than its signature, or the modulo below would divide by zero.
      const size_t span = bad.size() - c.signatureBytes;
      // Positions may repeat and a new byte may equal the old one, so a round changes at most
      // three bytes.
      for (int flips = 0; flips < 3; ++flips) bad[c.signatureBytes + random() % span] = static_cast<uint8_t>(random());
      LeakCheckScope scope;
      (void)c.decode(bad);
      ASSERT_TRUE(scope.leftNothing()) << c.name << " round " << round;
    }
  }
}

}  // namespace
