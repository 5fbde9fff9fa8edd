// Tests of the engine-drawn control painter against the layer's built-in one.
#include "winplatform/host/EngineUiPainter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "winplatform/os/UiFont.h"
#include "winplatform/os/Window.h"

namespace {

// Draws the same shapes and text through the layer's current painter and through EngineUiPainter
// on two equal canvases, then compares the memory. Fills and frames must agree exactly, while text
// must ink the same pixels within a small colour tolerance. The installed painter is shared state:
// the first two tests need uiPainter() to return the built-in one, so the last test undoes its own
// installation.
constexpr uint32_t kBackground = 0xF0F0F0;

// Rows are five pixels longer than the width, so stepping by width instead of stride shows up in
// the compared memory. The pixels member points into memory, so a copied Canvas would still refer
// to the original's buffer.
struct Canvas {
  Canvas(int32_t width, int32_t height) : memory(static_cast<size_t>(width + 5) * height, kBackground) {
    pixels = {memory.data(), width, height, width + 5};
  }
  std::vector<uint32_t> memory;
  WindowPixels pixels;
};

int32_t channelDistance(uint32_t a, uint32_t b) {
  int32_t most = 0;
  // Stops before bit 24, so the top byte never counts.
  for (int32_t shift = 0; shift < 24; shift += 8) {
    most = std::max(most, std::abs(static_cast<int32_t>((a >> shift) & 0xFF) - static_cast<int32_t>((b >> shift) & 0xFF)));
  }
  return most;
}

TEST(EngineUiPainterTest, FillsAndFramesMatchTheBuiltInPainterExactly) {
  UiPainter* builtin = uiPainter();
  EngineUiPainter engine;
  Canvas expected(20, 12);
  Canvas actual(20, 12);
  // These overhang the top left, right and bottom edges, and the last has no width. Its frame
  // becomes {9, 9, 10, 13}, one pixel wide and past the bottom.
  const WinRect rects[] = {{-3, -3, 5, 4}, {6, 2, 30, 9}, {2, 10, 4, 20}, {8, 8, 8, 11}};
  for (const WinRect& rect : rects) {
    builtin->fillRect(expected.pixels, rect, 0x3A6EA5);
    engine.fillRect(actual.pixels, rect, 0x3A6EA5);
    builtin->frameRect(expected.pixels, {rect.left + 1, rect.top + 1, rect.right + 2, rect.bottom + 2}, 0x102030);
    engine.frameRect(actual.pixels, {rect.left + 1, rect.top + 1, rect.right + 2, rect.bottom + 2}, 0x102030);
  }
  EXPECT_EQ(actual.memory, expected.memory);
}

TEST(EngineUiPainterTest, TextInksTheSameGlyphPixelsInNearlyTheColour) {
  UiPainter* builtin = uiPainter();
  EngineUiPainter engine;
  Canvas expected(60, kUiLineHeight + 4);
  Canvas actual(60, kUiLineHeight + 4);
  const WinRect clip{3, 0, 50, kUiLineHeight + 2};
  // White is nearest to the background, yet 0xFF - 0xF0 = 15 per channel, so a pixel left
  // unpainted still exceeds the limit of 3.
  for (uint32_t colour : {0x000000u, 0xFFFFFFu, 0x8C8C8Cu}) {
    std::fill(expected.memory.begin(), expected.memory.end(), kBackground);
    std::fill(actual.memory.begin(), actual.memory.end(), kBackground);
    builtin->drawText(expected.pixels, {1, 2}, "Ag,~\xE2\x82\xAC" "xyz", colour, clip);
    engine.drawText(actual.pixels, {1, 2}, "Ag,~\xE2\x82\xAC" "xyz", colour, clip);
    for (size_t i = 0; i < expected.memory.size(); ++i) {
      bool inked = expected.memory[i] != kBackground;
      if (!inked) {
        EXPECT_EQ(actual.memory[i], kBackground) << i;
      } else {
        // Full coverage of the engine's rule lands within a few steps of
        // the colour.
        EXPECT_LE(channelDistance(actual.memory[i], colour), 3) << i;
      }
    }
  }
  EXPECT_EQ(engine.textWidth("Ag,~"), builtin->textWidth("Ag,~"));
  EXPECT_EQ(engine.lineHeight(), builtin->lineHeight());
}

TEST(EngineUiPainterTest, InstallingMakesItThePainterOfTheLayer) {
  installEngineUiPainter();
  EXPECT_NE(dynamic_cast<EngineUiPainter*>(uiPainter()), nullptr);
  setUiPainter(nullptr);
  EXPECT_EQ(dynamic_cast<EngineUiPainter*>(uiPainter()), nullptr);
}

}  // namespace
