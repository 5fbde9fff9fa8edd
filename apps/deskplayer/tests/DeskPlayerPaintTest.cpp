// Paint and the window-side host operations of the desktop player on a
// headless window: the display buffer copied into the window's pixels and
// presented, the shared drawing context, invalidation, the rectangles, the
// time-limit question and the alert, resource texts and the caption test.
#include <cstring>
#include <string>

#include "apps/deskplayer/tests/DeskPlayerHarness.h"
#include "render/PixelBuffer.h"
#include "runtime/memory/Memory.h"
#include "winplatform/host/DisplayPalette.h"
#include "winplatform/host/PlatformPalette.h"
#include "winplatform/os/Dialog.h"
#include "winplatform/os/SystemPalette.h"
#include "winplatform/os/StringResources.h"

using namespace deskplayertest;

namespace {

// Pure colours come through every screen format unchanged.
constexpr uint32_t kBackground = 0x0000FF;
constexpr uint32_t kSquare = 0xFFFF00;
constexpr uint32_t kMarker = 0x123456;

class DeskPlayerPaint : public DeskPlayerHarness {
 protected:
  SquareMovie squareMovie() const {
    SquareMovie spec;
    spec.background = kBackground;
    spec.square = kSquare;
    return spec;
  }
  bool inSquare(const SquareMovie& spec, int32_t x, int32_t y) const {
    return x >= spec.squareLeft && x < spec.squareLeft + spec.squareSide && y >= spec.squareLeft &&
           y < spec.squareLeft + spec.squareSide;
  }
  // Pixels of the client area that are not the colour the movie shows
  // there, counted over the rectangle.
  int32_t wrongPixels(const SquareMovie& spec, const WinRect& area) {
    int32_t wrong = 0;
    for (int32_t y = area.top; y < area.bottom; ++y) {
      for (int32_t x = area.left; x < area.right; ++x) {
        if (clientPixel(x, y) != (inSquare(spec, x, y) ? kSquare : kBackground)) ++wrong;
      }
    }
    return wrong;
  }
  void fillClient(uint32_t rgb) {
    const WindowPixels pixels = windowPixels(window);
    ASSERT_NE(pixels.pixels, nullptr);
    for (int32_t y = 0; y < pixels.height; ++y) {
      for (int32_t x = 0; x < pixels.width; ++x) pixels.pixels[static_cast<ptrdiff_t>(y) * pixels.stride + x] = rgb;
    }
  }
  static constexpr WinRect kWholeClient{0, 0, kClientWidth, kClientHeight};
};

// The attached window is invalid; its paint draws the stage into the
// display buffer and copies the buffer into the window's pixels, which the
// backend then shows.
TEST_F(DeskPlayerPaint, PaintCopiesTheDisplayBufferIntoTheWindow) {
  const SquareMovie spec = squareMovie();
  play(squareMovieBytes(spec));
  const int32_t presentsBefore = backend->presentCount();
  invalidateRect(window, nullptr, false);
  pump();
  EXPECT_GT(backend->presentCount(), presentsBefore);
  EXPECT_EQ(wrongPixels(spec, kWholeClient), 0);
  // The window shows what the player's own buffer holds.
  PixelBuffer* buffer = app->displayBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->width, kClientWidth);
  EXPECT_EQ(buffer->height, kClientHeight);
  if (buffer->bitsPerPixel == 32) {
    ASSERT_TRUE(buffer->lockBits());
    int32_t differing = 0;
    for (int32_t y = 0; y < buffer->height; ++y) {
      const uint8_t* row = buffer->pixelAddress(IntRect{0, buffer->width, y, y + 1}, nullptr);
      for (int32_t x = 0; x < buffer->width; ++x) {
        uint32_t word = 0;
        std::memcpy(&word, row + 4 * x, 4);
        if ((word & 0xFFFFFF) != clientPixel(x, y)) ++differing;
      }
    }
    buffer->unlockBits();
    EXPECT_EQ(differing, 0);
  }
  // Paint leaves the shared context free.
  EXPECT_EQ(app->m_paintDc, nullptr);
  EXPECT_EQ(app->m_paintDcUses, 0);
}

// Only the invalid part is painted again.
TEST_F(DeskPlayerPaint, APaintCopiesOnlyTheInvalidRectangle) {
  const SquareMovie spec = squareMovie();
  play(squareMovieBytes(spec));
  pump();
  fillClient(kMarker);
  const WinRect part{90, 95, 180, 130};
  invalidateRect(window, &part, false);
  pump();
  EXPECT_EQ(wrongPixels(spec, part), 0);
  EXPECT_EQ(clientPixel(part.left - 1, part.top), kMarker);
  EXPECT_EQ(clientPixel(part.right, part.bottom - 1), kMarker);
  EXPECT_EQ(clientPixel(part.left, part.bottom), kMarker);
  // The player's own requests name its rectangles in window pixels.
  fillClient(kMarker);
  app->invalidateRect(IntRect{10, 20, 30, 40});
  pump();
  EXPECT_EQ(clientPixel(10, 30), kBackground);
  EXPECT_EQ(clientPixel(19, 39), kBackground);
  EXPECT_EQ(clientPixel(20, 39), kMarker);
  EXPECT_EQ(clientPixel(10, 40), kMarker);
  // An empty rectangle invalidates nothing.
  app->invalidateRect(IntRect{});
  WinRect bounds;
  EXPECT_FALSE(invalidBounds(window, &bounds));
}

// While a window's context is taken, further users share it; the last
// release gives it back.
TEST_F(DeskPlayerPaint, NestedUsersShareOneWindowContext) {
  WindowDc* first = app->acquireWindowDc();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(app->acquireWindowDc(), first);
  EXPECT_EQ(app->m_paintDcUses, 2);
  app->releaseWindowDc();
  EXPECT_EQ(app->m_paintDc, first);
  EXPECT_EQ(app->m_paintDcUses, 1);
  app->releaseWindowDc();
  EXPECT_EQ(app->m_paintDc, nullptr);
  EXPECT_EQ(app->m_paintDcUses, 0);
  // A release too many does nothing.
  app->releaseWindowDc();
  EXPECT_EQ(app->m_paintDcUses, 0);
  app->attachWindow(nullptr);
  EXPECT_EQ(app->acquireWindowDc(), nullptr);
}

TEST_F(DeskPlayerPaint, TheClientAndBufferRectanglesAreTheWindowsClientArea) {
  const IntRect client{0, kClientWidth, 0, kClientHeight};
  EXPECT_EQ(app->clientRect(), client);
  EXPECT_EQ(app->bufferRect(), client);
  EXPECT_TRUE(app->canDraw());
  app->attachWindow(nullptr);
  EXPECT_TRUE(app->clientRect().isEmpty());
  EXPECT_TRUE(app->bufferRect().isEmpty());
  EXPECT_FALSE(app->canDraw());
}

// Without a buffer to show, the background request fills what is painted
// with the colour whose first three bytes are red, green and blue.
TEST_F(DeskPlayerPaint, TheBackgroundFillsTheWindowInTheStagesColour) {
  fillClient(kMarker);
  app->paintBackground(0x00302010);
  EXPECT_EQ(clientPixel(0, 0), 0x102030u);
  EXPECT_EQ(clientPixel(kClientWidth - 1, kClientHeight - 1), 0x102030u);
}

// The question is a yes/no box over the window with strings 104 and 105;
// yes stops the script. Afterwards the whole buffer is shown again, for the
// box covered part of it while the script held the window's thread.
TEST_F(DeskPlayerPaint, TheTimeLimitQuestionAsksAndShowsTheStageAgain) {
  registerStringResource(104, "Stop the script?");
  registerStringResource(105, "Slow movie");
  const SquareMovie spec = squareMovie();
  play(squareMovieBytes(spec));
  pump();
  for (const int32_t answer : {kIdYes, kIdNo}) {
    SCOPED_TRACE(answer);
    fillClient(kMarker);
    answers.messageBoxAnswer = answer;
    EXPECT_EQ(app->askStopScript(), answer == kIdYes ? 1 : 0);
    ASSERT_FALSE(answers.messageBoxes.empty());
    EXPECT_EQ(answers.messageBoxes.back().text, "Stop the script?");
    EXPECT_EQ(answers.messageBoxes.back().caption, "Slow movie");
    EXPECT_EQ(answers.messageBoxes.back().style, 52u);
    EXPECT_EQ(wrongPixels(spec, kWholeClient), 0);
  }
  registerStringResource(106, "Cannot do that");
  registerStringResource(107, "Alert");
  app->showAlert();
  EXPECT_EQ(answers.messageBoxes.back().text, "Cannot do that");
  EXPECT_EQ(answers.messageBoxes.back().caption, "Alert");
  EXPECT_EQ(answers.messageBoxes.back().style, 48u);
}

// Resource texts come as the player's own copies, cut to 511 characters;
// a missing one is empty.
TEST_F(DeskPlayerPaint, LocalizedTextsComeFromTheStringResources) {
  registerStringResource(9105, "Allow");
  const std::string longText(600, 'x');
  registerStringResource(9106, longText.c_str());
  const struct {
    int32_t id;
    std::string expected;
  } rows[] = {{9105, "Allow"}, {9106, std::string(511, 'x')}, {9199, ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    char* text = app->localizedText(row.id);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), row.expected);
    freeMemory(text);
  }
}

// A movie's own item may not take the caption of an item of the player's
// context menus.
TEST_F(DeskPlayerPaint, CaptionsOfThePlayersMenusAreRefused) {
  const struct {
    const char* caption;
    bool refused;
  } rows[] = {{"Zoom In", true}, {"Show All", true}, {"Select All", true}, {"Copy", true},
              {"Open Link", false}, {"My own item", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.caption);
    EXPECT_EQ(app->rejectMenuCaption(row.caption), row.refused);
  }
}

// The player's handles for dialogs and its construction state.
TEST_F(DeskPlayerPaint, TheApplicationStartsAsTheShellNeedsIt) {
  EXPECT_EQ(app->ownerWindow(), window);
  EXPECT_EQ(app->m_hostApp, app);
  ASSERT_NE(app->baseUrlSetting(), nullptr);
  EXPECT_STREQ(app->baseUrlSetting(), ".");
  EXPECT_EQ(app->quality(), 2);
  EXPECT_FALSE(app->autoQuality());
  EXPECT_EQ(app->m_menuShownBeforeFullScreen, 1);
  EXPECT_TRUE(app->presentBuffer());
  EXPECT_EQ(DeskPlayerApp::instance(), app);
}

}  // namespace

namespace {

class DeskPlayerPaletteScreen : public DeskPlayerHarness {
 protected:
  DeskPlayerPaletteScreen() {
    screen.bitsPerPixel = 8;
    screen.paletteDevice = true;
  }
  void SetUp() override {
    resetSystemPalette();
    DeskPlayerHarness::SetUp();
  }
  void TearDown() override {
    DeskPlayerHarness::TearDown();
    resetSystemPalette();
  }
};

// Becoming the active window realises the display palette; when another
// window changes the display's colours, the view drops its palette and
// buffer, repaints with a palette made from the colours now there, and
// leaves the other window's colours in place.
TEST_F(DeskPlayerPaletteScreen, ThePaletteFollowsTheDisplaysColours) {
  play(squareMovieBytes(SquareMovie{}));
  EXPECT_EQ(sendMessage(window, kMsgQueryNewPalette, 0, 0), 1);
  ASSERT_NE(app->m_displayColourTable, nullptr);
  EXPECT_EQ(passedCount(kMsgQueryNewPalette), 0);
  // The display palette went to the display.
  SystemPaletteEntry before[kSystemPaletteSize];
  readSystemPalette(before);
  EXPECT_EQ(realizePalette(*app->selectPalette(), PaletteRealization::kForeground), 0);
  pump();
  ASSERT_NE(app->displayBuffer(), nullptr);

  // A message about this window's own change does nothing.
  EXPECT_EQ(sendMessage(window, kMsgPaletteChanged, reinterpret_cast<uintptr_t>(window), 0), 0);
  EXPECT_NE(app->displayBuffer(), nullptr);

  SystemPaletteEntry other[10];
  for (SystemPaletteEntry& entry : other) entry = SystemPaletteEntry{1, 2, 3, 0};
  writeSystemPalette(60, 10, other);
  Window* otherWindow = createWindow(classAtom, "other", kStyleOverlapped, nullptr, nullptr);
  ASSERT_NE(otherWindow, nullptr);
  EXPECT_EQ(sendMessage(window, kMsgPaletteChanged, reinterpret_cast<uintptr_t>(otherWindow), 0), 0);
  EXPECT_EQ(passedCount(kMsgPaletteChanged), 0);
  EXPECT_EQ(app->displayBuffer(), nullptr);
  WinRect invalid;
  EXPECT_TRUE(invalidBounds(window, &invalid));
  SystemPaletteEntry after[kSystemPaletteSize];
  readSystemPalette(after);
  EXPECT_EQ(after[65].red, 1);
  EXPECT_EQ(after[65].blue, 3);
  // The palette now made is the display's: nothing differs from it.
  ASSERT_NE(app->m_displayColourTable, nullptr);
  EXPECT_FALSE(systemPaletteDiffers(*app->m_displayColourTable));
  destroyWindow(otherWindow);
}

// A true-colour screen has no palette to realise.
TEST_F(DeskPlayerPaint, ATrueColourScreenHasNoPalette) {
  EXPECT_EQ(sendMessage(window, kMsgQueryNewPalette, 0, 0), 0);
  EXPECT_EQ(app->m_displayColourTable, nullptr);
}

}  // namespace
