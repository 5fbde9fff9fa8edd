// Tests of the built-in control painter: fills, frames and glyphs of the
// layer's font, clipped to the target and the clip rectangle.
#include "winplatform/os/UiPainter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winplatform/os/UiFont.h"
#include "winplatform/os/Window.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kInk = 0x102030;

// A canvas wider in memory than it is drawn, so stride mistakes show.
struct Canvas {
  Canvas(int32_t width, int32_t height) : memory(static_cast<size_t>(width + 3) * height, kWhite) {
    pixels = {memory.data(), width, height, width + 3};
  }
  uint32_t at(int32_t x, int32_t y) const { return memory[static_cast<size_t>(y) * pixels.stride + x]; }
  // The canvas as rows of '#' (ink) and '.' (anything else).
  std::vector<std::string> rows(const WinRect& area) const {
    std::vector<std::string> out;
    for (int32_t y = area.top; y < area.bottom; ++y) {
      std::string row;
      for (int32_t x = area.left; x < area.right; ++x) row += at(x, y) == kInk ? '#' : '.';
      out.push_back(row);
    }
    return out;
  }
  std::vector<uint32_t> memory;
  WindowPixels pixels;
};

TEST(UiPainterTest, BuiltInPainterIsTheDefaultAndAnInstalledOneReplacesIt) {
  UiPainter* builtin = uiPainter();
  ASSERT_NE(builtin, nullptr);
  EXPECT_EQ(builtin->lineHeight(), kUiLineHeight);
  EXPECT_EQ(builtin->textWidth("Open"), 4 * kUiCellWidth);
  // A character outside ASCII is one cell like any other.
  EXPECT_EQ(builtin->textWidth("caf\xC3\xA9"), 4 * kUiCellWidth);
  struct Other : UiPainter {
    void fillRect(WindowPixels&, const WinRect&, uint32_t) override {}
    void frameRect(WindowPixels&, const WinRect&, uint32_t) override {}
    void drawText(WindowPixels&, WinPoint, const char*, uint32_t, const WinRect&) override {}
    int32_t textWidth(const char*) override { return 1; }
    int32_t lineHeight() override { return 2; }
  } other;
  setUiPainter(&other);
  EXPECT_EQ(uiPainter(), &other);
  setUiPainter(nullptr);
  EXPECT_EQ(uiPainter(), builtin);
}

TEST(UiPainterTest, FillsAndFramesStayInsideTheTarget) {
  Canvas canvas(8, 6);
  uiPainter()->fillRect(canvas.pixels, {-2, -2, 3, 2}, kInk);
  uiPainter()->frameRect(canvas.pixels, {4, 1, 12, 5}, kInk);
  const std::vector<std::string> expected = {
      "###.....",  //
      "###.####",  //
      "....#...",  //
      "....#...",  //
      "....####",  //
      "........",  //
  };
  EXPECT_EQ(canvas.rows({0, 0, 8, 6}), expected);
  // Nothing was written into the padding past each row's width.
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 8; x < 11; ++x) EXPECT_EQ(canvas.at(x, y), kWhite);
  }
}

TEST(UiPainterTest, GlyphsDrawTheirRowsBelowTheLineTop) {
  Canvas canvas(2 * kUiCellWidth, kUiLineHeight);
  WinRect all{0, 0, canvas.pixels.width, canvas.pixels.height};
  uiPainter()->drawText(canvas.pixels, {0, 0}, "Hg", kInk, all);
  const std::vector<std::string> expected = {
      "............",  // the blank row above the glyphs
      "#...#.......",  //
      "#...#.......",  //
      "#...#..####.",  //
      "#####.#...#.",  //
      "#...#.#...#.",  //
      "#...#..####.",  //
      "#...#.....#.",  // the last row of H on the baseline; g descends below it
      "......#...#.",  //
      ".......###..",  //
      "............",  //
  };
  EXPECT_EQ(canvas.rows(all), expected);
}

TEST(UiPainterTest, TextIsClippedAndUnknownCharactersDrawABox) {
  Canvas canvas(3 * kUiCellWidth, kUiLineHeight);
  WinRect all{0, 0, canvas.pixels.width, canvas.pixels.height};
  // U+00E9 has no glyph; the clip cuts the second character after 2 columns.
  uiPainter()->drawText(canvas.pixels, {0, 0}, "\xC3\xA9II", kInk, {0, 0, kUiCellWidth + 2, kUiLineHeight});
  std::vector<std::string> rows = canvas.rows(all);
  EXPECT_EQ(rows[1], "#####..#..........");
  EXPECT_EQ(rows[2], "#...#.............");
  EXPECT_EQ(rows[7], "#####..#..........");
  // Text starting outside the target draws only its visible part.
  Canvas shifted(kUiCellWidth, kUiLineHeight);
  uiPainter()->drawText(shifted.pixels, {-2, -3}, "H", kInk, all);
  EXPECT_EQ(shifted.rows({0, 0, kUiCellWidth, 3}), (std::vector<std::string>{"..#...", "###...", "..#..."}));
}

TEST(UiFontTest, Utf8DecodingStepsOverMalformedBytesOneAtATime) {
  const struct {
    const char* text;
    std::vector<uint32_t> codePoints;
  } cases[] = {
      {"A\xC3\xA9", {0x41, 0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC3", {0xFFFD}},                        // cut short at the terminator
      {"\xC0\xAF", {0xFFFD, 0xFFFD}},            // overlong
      {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},  // a surrogate
      {"\x80Z", {0xFFFD, 0x5A}},
  };
  for (const auto& c : cases) {
    std::vector<uint32_t> decoded;
    const char* cursor = c.text;
    while (uint32_t codePoint = nextUtf8CodePoint(&cursor)) decoded.push_back(codePoint);
    EXPECT_EQ(decoded, c.codePoints) << c.text;
  }
}

}  // namespace
