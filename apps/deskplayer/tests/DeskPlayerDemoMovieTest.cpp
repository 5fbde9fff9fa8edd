// The demo movie of scripts/play in the player's window under the virtual
// clock: it plays to its last frame, and a click on its button lights its
// lamp, as a person using the program would see.
#include <gtest/gtest.h>

#include "apps/deskplayer/tests/ShellRunFixture.h"
#include "tests/support/DemoMovie.h"

namespace {

using DeskPlayerDemoMovieTest = ShellRunTest;

// The colour word of the movie (red in the low byte) as the window's
// 0x00RRGGBB pixel.
uint32_t windowColour(uint32_t word) {
  return ((word & 0xFF) << 16) | (word & 0xFF00) | ((word >> 16) & 0xFF);
}

// Every channel within a few steps: anti-aliased edges are not looked at.
bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int difference = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (difference > 8 || difference < -8) return false;
  }
  return true;
}

TEST_F(DeskPlayerDemoMovieTest, TheButtonLightsTheLamp) {
  const std::string path = writeFile("demo.pmv", buildDemoMovie());
  ASSERT_TRUE(start("\"" + path + "\""));
  ASSERT_TRUE(movieLoaded());
  // One window pixel per stage pixel.
  setClientSize(mainWindow(), demo_movie::kStageWidth, demo_movie::kStageHeight);
  m_backend.advanceTime(2000);
  (void)pump();
  auto lamp = [&] {
    updateWindow(mainWindow());
    const WindowPixels pixels = windowPixels(mainWindow());
    return pixels.pixels[pixels.stride * demo_movie::kLampCentreY + demo_movie::kLampCentreX] & 0xFFFFFF;
  };
  EXPECT_TRUE(near(lamp(), windowColour(demo_movie::kLampOffColour))) << std::hex << lamp();
  const WinPoint button = clientToScreen(mainWindow(), WinPoint{demo_movie::kButtonCentreX, demo_movie::kButtonCentreY});
  m_backend.movePointer(button.x, button.y);
  m_backend.click(button.x, button.y);
  m_backend.advanceTime(500);
  (void)pump();
  EXPECT_TRUE(near(lamp(), windowColour(demo_movie::kLampOnColour))) << std::hex << lamp();
}

}  // namespace
