// Tests of the dictionary (GIF) decoder against giflib on generated files, and of its own rules.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/DictionaryImageDecoder.h"
#include "render/tests/DecoderTestSupport.h"
#include "render/tests/TestImageWriters.h"

namespace {

using namespace decoder_test;
using namespace test_images;
using Bytes = std::vector<uint8_t>;

// ---- giflib's reading, composed onto the logical screen ------------------------

struct Input {
  const Bytes* data;
  size_t position;
};

int readInput(GifFileType* gif, GifByteType* out, int length) {
  auto* input = static_cast<Input*>(gif->UserData);
  size_t n = std::min<size_t>(static_cast<size_t>(length), input->data->size() - input->position);
  std::memcpy(out, input->data->data() + input->position, n);
  input->position += n;
  return static_cast<int>(n);
}

std::vector<uint32_t> oraclePixels(const Bytes& file) {
  Input input{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&input, readInput, &error);
  EXPECT_NE(gif, nullptr);
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  const SavedImage& image = gif->SavedImages[0];
  GraphicsControlBlock control{};
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &control);
  const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
  int width = gif->SWidth, height = gif->SHeight;
  auto colour = [&](int index) -> uint32_t {
    const GifColorType& c = map->Colors[index];
    // The transparent index is a pixel of alpha 0; every other one is opaque.
    return premultiplied(c.Red, c.Green, c.Blue, index == control.TransparentColor ? 0 : 255);
  };
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, colour(gif->SBackGroundColor));
  const GifImageDesc& d = image.ImageDesc;
  for (int y = 0; y < d.Height; ++y)
    for (int x = 0; x < d.Width; ++x)
      if (d.Left + x < width && d.Top + y < height)
        pixels[(d.Top + y) * width + d.Left + x] = colour(image.RasterBits[y * d.Width + x]);
  DGifCloseFile(gif, &error);
  return pixels;
}

bool decodeGif(const Bytes& file, BitmapRecord& record) {
  DictionaryImageDecoder decoder(file.data(), static_cast<int32_t>(file.size()), &record);
  return decoder.readHeader() && decoder.decodeFirstImage();
}

TEST(DictionaryImageDecoder, DecodesGiflibFilesAsGiflibDoes) {
  std::vector<GifLayout> layouts;
  uint32_t seed = 1;
  for (int colours : {2, 4, 16, 256}) {
    for (bool local : {false, true}) {
      for (bool interlaced : {false, true}) {
        for (int transparent : {-1, 1}) {
          GifLayout s;
          s.globalColours = local ? 2 : colours;
          s.localColours = local ? colours : 0;
          s.screenWidth = 13;
          s.screenHeight = 11;
          s.left = 2;
          s.top = 3;
          s.width = 9;
          s.height = 7;
          s.interlaced = interlaced;
          s.transparent = transparent;
          s.background = seed % 3 == 0 ? 1 : 0;  // sometimes the transparent index
          s.secondFrame = seed % 2 == 0;
          s.seed = seed++;
          layouts.push_back(s);
        }
      }
    }
  }
  GifLayout large;  // long strings and a full code table with clears between
  large.screenWidth = large.width = 200;
  large.screenHeight = large.height = 150;
  large.globalColours = 256;
  layouts.push_back(large);
  GifLayout overhang = large;  // a frame reaching past the logical screen
  overhang.screenWidth = 100;
  overhang.screenHeight = 60;
  overhang.left = 50;
  overhang.globalColours = 16;
  layouts.push_back(overhang);
  for (const GifLayout& s : layouts) {
    Bytes file = writeGif(s);
    RecordGuard guard;
    ASSERT_TRUE(decodeGif(file, guard.record)) << "seed " << s.seed;
    EXPECT_EQ(guard.record.width, s.screenWidth);
    EXPECT_EQ(guard.record.hasAlpha, s.transparent >= 0 ? 1 : 0);
    ASSERT_EQ(pixelsOf(guard.record), oraclePixels(file)) << "seed " << s.seed;
  }
}

// ---- Hand-encoded files for the decoder's own rules ---------------------------

// Codes made the way the decoder reads them: least significant bit first,
// the code size following the decoder's table as it grows.
class CodeWriter {
 public:
  explicit CodeWriter(int minimumCodeSize) : m_minimum(minimumCodeSize) { reset(); }
  void reset() {
    m_codeSize = m_minimum + 1;
    m_nextFree = (1 << m_minimum) + 2;
    m_afterClear = true;
  }
  void put(int code) {
    for (int bit = 0; bit < m_codeSize; ++bit) {
      if (m_bits % 8 == 0) m_bytes.push_back(0);
      m_bytes.back() |= ((code >> bit) & 1) << (m_bits % 8);
      ++m_bits;
    }
    if (code == clear()) {
      reset();
      return;
    }
    if (!m_afterClear && m_nextFree < 4096) {
      ++m_nextFree;
      if (m_nextFree == 1 << m_codeSize && m_codeSize < 12) ++m_codeSize;
    }
    m_afterClear = false;
  }
  int clear() const { return 1 << m_minimum; }
  // The data as sub-blocks of up to blockLength bytes, then the terminator.
  Bytes blocks(size_t blockLength = 255) const {
    Bytes out;
    for (size_t i = 0; i < m_bytes.size(); i += blockLength) {
      size_t n = std::min<size_t>(blockLength, m_bytes.size() - i);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), m_bytes.begin() + static_cast<ptrdiff_t>(i), m_bytes.begin() + static_cast<ptrdiff_t>(i + n));
    }
    out.push_back(0);
    return out;
  }

 private:
  int m_minimum;
  int m_codeSize = 0;
  int m_nextFree = 0;
  bool m_afterClear = true;
  Bytes m_bytes;
  size_t m_bits = 0;
};

void put16(Bytes& out, int v) {
  out.push_back(static_cast<uint8_t>(v & 255));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// A file with a global table of tableColours (entry i = grey i x 16, alpha
// opaque), an optional raw extension, and one image of the given codes.
Bytes handGif(int width, int height, int tableColours, bool interlaced, int minimumCodeSize, const CodeWriter& codes,
              const Bytes& extension = {}, size_t blockLength = 255) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, width);
  put16(out, height);
  int bits = 0;
  while ((2 << bits) < tableColours) ++bits;
  out.push_back(static_cast<uint8_t>(0x80 | bits));
  out.push_back(0);
  out.push_back(0);
  for (int i = 0; i < (2 << bits); ++i) out.insert(out.end(), {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i * 16), static_cast<uint8_t>(i * 16)});
  out.insert(out.end(), extension.begin(), extension.end());
  out.push_back(0x2C);
  put16(out, 0);
  put16(out, 0);
  put16(out, width);
  put16(out, height);
  out.push_back(interlaced ? 0x40 : 0);
  out.push_back(static_cast<uint8_t>(minimumCodeSize));
  Bytes data = codes.blocks(blockLength);
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(0x3B);
  return out;
}

uint32_t grey(int i) { return 0xFF000000u | static_cast<uint32_t>(i * 16) * 0x010101u; }

// Codes are read whole from within a sub-block and bit by bit across the
// end of one; however the data is cut into sub-blocks, the pixels agree.
TEST(DictionaryImageDecoder, CodesReadTheSameWhereverSubBlocksEnd) {
  constexpr int kWidth = 20, kHeight = 9;
  std::mt19937 random(7);
  CodeWriter codes(4);
  codes.put(codes.clear());
  std::vector<uint32_t> expected;
  for (int i = 0; i < kWidth * kHeight; ++i) {
    int index = static_cast<int>(random() % 16);
    codes.put(index);
    expected.push_back(grey(index));
  }
  codes.put(codes.clear() + 1);
  for (size_t blockLength : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, size_t{255}}) {
    Bytes file = handGif(kWidth, kHeight, 16, false, 4, codes, {}, blockLength);
    RecordGuard guard;
    ASSERT_TRUE(decodeGif(file, guard.record)) << blockLength;
    EXPECT_EQ(pixelsOf(guard.record), expected) << blockLength;
  }
}

TEST(DictionaryImageDecoder, InterlacedRowsComeInPassOrder) {
  CodeWriter codes(2);
  codes.put(codes.clear());
  for (int index : {1, 2, 3}) codes.put(index);
  codes.put(codes.clear() + 1);
  RecordGuard guard;
  ASSERT_TRUE(decodeGif(handGif(1, 3, 4, true, 2, codes), guard.record));
  EXPECT_EQ(pixelsOf(guard.record), (std::vector<uint32_t>{grey(1), grey(3), grey(2)}));
}

TEST(DictionaryImageDecoder, MasksIndexesWithTheTableSize) {
  CodeWriter codes(3);  // codes up to 7 for a table of 4 colours
  for (int index : {5, 7, 2}) codes.put(index);
  RecordGuard guard;
  ASSERT_TRUE(decodeGif(handGif(3, 1, 4, false, 3, codes), guard.record));
  EXPECT_EQ(pixelsOf(guard.record), (std::vector<uint32_t>{grey(1), grey(3), grey(2)}));
}

TEST(DictionaryImageDecoder, AFullCodeTableNeedsAClearCode) {
  // From clear + 2 the table takes 4,090 entries; the code after them would
  // add the 4,097th.
  for (bool clearFirst : {false, true}) {
    CodeWriter codes(2);
    codes.put(codes.clear());
    const int pixels = 1 + (4096 - 6);
    for (int i = 0; i < pixels; ++i) codes.put(i % 4);
    if (clearFirst) codes.put(codes.clear());
    codes.put(1);
    RecordGuard guard;
    // giflib accepts both files; this decoder fails the first.
    EXPECT_EQ(decodeGif(handGif(pixels + 1, 1, 4, false, 2, codes), guard.record), clearFirst);
  }
}

TEST(DictionaryImageDecoder, GraphicControlBlocksMustHoldFourBytes) {
  CodeWriter codes(2);
  codes.put(1);
  RecordGuard good, bad;
  Bytes control = {0x21, 0xF9, 4, 1, 0, 0, 1, 0};  // transparent index 1
  ASSERT_TRUE(decodeGif(handGif(1, 1, 4, false, 2, codes, control), good.record));
  EXPECT_EQ(pixelsOf(good.record)[0], 0u);
  Bytes wrongSize = {0x21, 0xF9, 5, 1, 0, 0, 1, 0, 0};
  EXPECT_FALSE(decodeGif(handGif(1, 1, 4, false, 2, codes, wrongSize), bad.record));
}

TEST(DictionaryImageDecoder, SurvivesTruncatedCorruptAndAbsurdFiles) {
  GifLayout layout;
  layout.screenWidth = layout.width = 40;
  layout.screenHeight = layout.height = 30;
  layout.globalColours = 16;
  layout.transparent = 3;
  layout.interlaced = true;
  Bytes file = writeGif(layout);
  // Every cut fails until only the trailer is missing, which the decoder
  // never reads.
  for (size_t length = 0; length + 1 < file.size(); ++length) {
    Bytes cut(file.begin(), file.begin() + static_cast<ptrdiff_t>(length));
    RecordGuard guard;
    EXPECT_FALSE(decodeGif(cut, guard.record)) << length;
  }
  std::mt19937 random(11);
  for (int round = 0; round < 500; ++round) {
    Bytes bad = file;
    for (int flips = 0; flips < 4; ++flips) bad[6 + random() % (bad.size() - 6)] = static_cast<uint8_t>(random());
    RecordGuard guard;
    (void)decodeGif(bad, guard.record);
  }
  // A screen of 65,535 x 65,535 gets no pixels; the codes still decode.
  CodeWriter codes(2);
  codes.put(1);
  Bytes absurd = handGif(1, 1, 4, false, 2, codes);
  absurd[6] = absurd[7] = absurd[8] = absurd[9] = 0xFF;
  RecordGuard guard;
  EXPECT_TRUE(decodeGif(absurd, guard.record));
  EXPECT_FALSE(guard.record.hasPixels());
  // Minimum code sizes above 11 would need codes wider than 12 bits.
  Bytes wide = handGif(1, 1, 4, false, 2, codes);
  wide[wide.size() - codes.blocks().size() - 2] = 12;
  RecordGuard refused;
  EXPECT_FALSE(decodeGif(wide, refused.record));
}

}  // namespace
