// Tests of the window-dump reader: pixel sizes, byte orders and channel
// masks, and dumps that are damaged or of a kind it does not read.
#include "tools/tests/XwdImage.h"

#include <gtest/gtest.h>

namespace {

struct DumpForm {
  uint32_t bitsPerPixel;
  uint32_t byteOrder;  // 0 least significant byte first
  uint32_t red, green, blue;
};

void putWord(std::vector<uint8_t>& out, uint32_t word) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(word >> shift));
}

// A dump of width x height pixels, each made by pixel(x, y), with one
// colour record and rows padded to 32 bits.
template <typename PixelOf>
std::vector<uint8_t> dump(const DumpForm& form, uint32_t width, uint32_t height, PixelOf pixel) {
  const uint32_t bytes = form.bitsPerPixel / 8;
  const uint32_t bytesPerLine = (width * bytes + 3) / 4 * 4;
  const char name[] = "window";
  const uint32_t headerSize = 100 + sizeof name;
  std::vector<uint8_t> out;
  const uint32_t header[25] = {headerSize, 7, 2, 24, width, height, 0, form.byteOrder, 32, form.byteOrder, 32,
                               form.bitsPerPixel, bytesPerLine, 4, form.red, form.green, form.blue, 8, 1, 1,
                               width, height, 0, 0, 0};
  for (uint32_t word : header) putWord(out, word);
  out.insert(out.end(), name, name + sizeof name);
  out.insert(out.end(), 12, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t value = pixel(x, y);
      for (uint32_t i = 0; i < bytes; ++i) {
        const uint32_t shift = form.byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i);
        out.push_back(static_cast<uint8_t>(value >> shift));
      }
    }
    out.insert(out.end(), bytesPerLine - width * bytes, 0);
  }
  return out;
}

TEST(XwdImageTest, ReadsTrueColourDumps) {
  struct Case {
    const char* name;
    DumpForm form;
    uint32_t pixel;     // as the dump stores it
    uint32_t expected;  // 0x00RRGGBB
  };
  const Case cases[] = {
      {"32 bits, least first", {32, 0, 0xFF0000, 0xFF00, 0xFF}, 0x00123456, 0x123456},
      {"32 bits, most first", {32, 1, 0xFF0000, 0xFF00, 0xFF}, 0x00ABCDEF, 0xABCDEF},
      {"24 bits, least first", {24, 0, 0xFF0000, 0xFF00, 0xFF}, 0x654321, 0x654321},
      {"blue and red swapped", {32, 0, 0xFF, 0xFF00, 0xFF0000}, 0x00112233, 0x332211},
      // 5-6-5 fields stretch to the full range.
      {"16 bits, full", {16, 0, 0xF800, 0x07E0, 0x001F}, 0xFFFF, 0xFFFFFF},
      {"16 bits, red only", {16, 1, 0xF800, 0x07E0, 0x001F}, 0xF800, 0xFF0000},
      {"16 bits, middle", {16, 0, 0xF800, 0x07E0, 0x001F}, 0x8410, 0x838183},
  };
  for (const Case& c : cases) {
    // Three columns, so that 24- and 16-bit rows need padding.
    const std::vector<uint8_t> file =
        dump(c.form, 3, 2, [&](uint32_t x, uint32_t y) { return x == 2 && y == 1 ? c.pixel : 0u; });
    XwdImage image;
    std::string error;
    ASSERT_TRUE(decodeXwd(file, &image, &error)) << c.name << ": " << error;
    EXPECT_EQ(image.width, 3) << c.name;
    EXPECT_EQ(image.height, 2) << c.name;
    EXPECT_EQ(image.at(2, 1), c.expected) << c.name;
    EXPECT_EQ(image.at(0, 0), 0u) << c.name;
    EXPECT_EQ(image.at(1, 1), 0u) << c.name;
  }
}

TEST(XwdImageTest, RefusesDumpsItCannotRead) {
  const DumpForm plain{32, 0, 0xFF0000, 0xFF00, 0xFF};
  const std::vector<uint8_t> good = dump(plain, 4, 4, [](uint32_t, uint32_t) { return 0x00FFFFFFu; });
  struct Case {
    const char* name;
    size_t word;       // header word to change, or 99 to cut the file
    uint32_t value;    // the new word, or the length to cut to
    const char* reason;
  };
  const Case cases[] = {
      {"cut in the header", 99, 40, "shorter than its header"},
      {"cut in the rows", 99, 150, "ends early"},
      {"other version", 1, 6, "version 7"},
      {"XY pixmap", 2, 1, "Z pixmap"},
      {"no width", 4, 0, "size"},
      {"huge height", 5, 0x40000000, "size"},
      {"8 bits a pixel", 11, 8, "16, 24 or 32"},
      {"short rows", 12, 8, "shorter than its width"},
      {"palette", 14, 0, "true colour"},
      {"header size past the end", 0, 0x7FFFFFF0, "ends early"},
      {"header size below the words", 0, 8, "ends early"},
      {"colour count past the end", 19, 0x10000000, "ends early"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = good;
    if (c.word == 99) {
      file.resize(c.value);
    } else {
      for (int i = 0; i < 4; ++i) file[c.word * 4 + i] = static_cast<uint8_t>(c.value >> (24 - 8 * i));
    }
    XwdImage image;
    std::string error;
    EXPECT_FALSE(decodeXwd(file, &image, &error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

}  // namespace
