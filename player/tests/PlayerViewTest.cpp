// The player's view of the stage: layouts and their redraws, the stage
// size, zooming in and out inside the root frame, actual size, the
// quality and its names.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "movie/display/StageView.h"
#include "movie/host/HostContext.h"
#include "movie/render/RenderTarget.h"
#include "movie/render/ViewTransform.h"
#include "movie/timeline/MovieInstance.h"
#include "player/Player.h"
#include "player/tests/PlayerCoreFixture.h"
#include "render/PixelBuffer.h"
#include "render/Rasterizer.h"
#include "render/WindowTarget.h"
#include "tests/support/MovieBuilder.h"

namespace {

// 550 x 400 pixels.
const IntRect kFrame{0, 11000, 0, 8000};

// A host with a window of a size the test sets, counting the redraws it
// is asked for.
class ViewHost final : public Player {
 public:
  explicit ViewHost(HostContext& host) : Player(host) {}
  IntRect clientRect() override { return client; }
  // Overridden to count only, so in these tests a layout draws nothing; what it asked for is read
  // from the two counters.
  void requestRedraw() override { ++requests; }
  void updateNow() override { ++paintsNow; }

  // Rectangles list xmin, xmax, ymin, ymax. At 20 twips a pixel this window is exactly the size of
  // kFrame, so the default view has a scale of 1/20.
  IntRect client{0, 550, 0, 400};
  int32_t requests = 0;
  int32_t paintsNow = 0;
};

// Each test calls load() before anything else, since player() and stage() dereference m_player.
// The fixture owns the player through that raw pointer and deletes it in TearDown, so a second
// load() in one test needs the first player deleted beforehand.
class PlayerView : public testing::Test {
 protected:
  // A root movie of the version with the 550 x 400 frame and frames frames.
  void load(int version, uint16_t frames) {
    m_player = Player::createHosted<ViewHost>(HostContext::process(), version);
    ASSERT_NE(m_player, nullptr);
    MovieBuilder builder(version, kFrame);
    for (uint16_t i = 0; i < frames; ++i) builder.showFrame();
    feed(*m_player, *m_player->rootMovie(), builder.build(), 4096);
    ASSERT_EQ(m_player->rootMovie()->frameRect(), kFrame);
    // Laid out only now because the view depends on the frame, which is known once the movie's
    // header has been fed.
    m_player->updateLayout(Player::LayoutRedraw::kNone);
  }
  void TearDown() override { delete m_player; }
  ViewHost& player() { return *m_player; }
  const StageView& stage() { return *m_player->stage(); }
  // Window pixels per twip along x.
  double pixelsPerTwip() { return stage().getViewMatrix().getA(); }
  // containsRect takes the outer rectangle first, the reverse of this helper's order.
  static bool inside(const IntRect& r, const IntRect& frame) { return IntRect::containsRect(frame, r); }

  ViewHost* m_player = nullptr;
};

TEST_F(PlayerView, ALayoutShowsTheFrameInTheWindowAndAsksForTheRedrawItNames) {
  load(8, 1);
  // 550 pixels over 11000 twips is 0.05.
  EXPECT_NEAR(pixelsPerTwip(), 0.05, 1e-4);
  EXPECT_EQ(stage().viewFactor(), 4);  // the player starts at the finest quality
  // Baselines are taken because loading may already have raised the counters; only the differences
  // matter below.
  const int32_t requests = player().requests;
  const int32_t paints = player().paintsNow;
  player().client = IntRect{0, 1100, 0, 800};
  player().updateLayout(Player::LayoutRedraw::kNone);
  EXPECT_NEAR(pixelsPerTwip(), 0.1, 1e-4);
  // Three layouts run in all, and each counter rises by just one, which also proves that kNone
  // neither requests nor paints.
  player().updateLayout(Player::LayoutRedraw::kRequest);
  player().updateLayout(Player::LayoutRedraw::kNow);
  EXPECT_EQ(player().requests, requests + 1);
  EXPECT_EQ(player().paintsNow, paints + 1);
}

TEST_F(PlayerView, TheStageSizeIsTheWindowsWithNoScaleAndTheFramesOtherwise) {
  load(8, 1);
  player().client = IntRect{0, 640, 0, 480};
  player().checkStageResize();
  // The larger window does not change the size reported here: in the scaling mode the stage keeps
  // the frame's 11000 / 20 by 8000 / 20 pixels.
  EXPECT_EQ(player().stageWidth(), 550);
  EXPECT_EQ(player().stageHeight(), 400);
  player().setScaleWord(ScaleWord::kNoScale);
  player().updateLayout(Player::LayoutRedraw::kNone);
  EXPECT_EQ(player().stageWidth(), 640);
  EXPECT_EQ(player().stageHeight(), 480);
  // Without scaling a pixel stays 20 twips, although the window is now wider than the frame.
  EXPECT_NEAR(pixelsPerTwip(), 0.05, 1e-4);
}

TEST_F(PlayerView, AZoomInNearACornerStaysInsideTheFrame) {
  load(8, 1);
  // Points are in window pixels, each 5 pixels from two sides. Centred on x = 5, which is 100
  // twips, a view 5500 wide would start at -2650, so it has to be moved back to 0.
  const IntPoint corners[] = {{5, 5}, {545, 5}, {5, 395}, {545, 395}};
  for (const IntPoint& corner : corners) {
    SCOPED_TRACE(testing::Message() << corner.x << "," << corner.y);
    // Drops the zoom of the previous corner; otherwise the zooms would add up and the sizes below
    // would hold for the first corner only.
    player().showAll();
    player().zoom(Player::kZoomIn, &corner);
    const IntRect shown = player().viewRect();
    // An empty view rectangle means that no zoom is in force.
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(inside(shown, kFrame));
    // One step in halves both sides of the view: 11000 to 5500 and 8000 to 4000 twips.
    EXPECT_NEAR(shown.xmax - shown.xmin, 5500, 2);
    EXPECT_NEAR(shown.ymax - shown.ymin, 4000, 2);
    // It touches the frame's sides at that corner.
    EXPECT_EQ(corner.x < 100 ? shown.xmin : shown.xmax, corner.x < 100 ? kFrame.xmin : kFrame.xmax);
    EXPECT_EQ(corner.y < 100 ? shown.ymin : shown.ymax, corner.y < 100 ? kFrame.ymin : kFrame.ymax);
    EXPECT_NEAR(pixelsPerTwip(), 0.1, 1e-3);
  }
  // About the window's centre when no point is given.
  player().showAll();
  player().zoom(Player::kZoomIn, nullptr);
  // A centred half view starts a quarter of the way in: (11000 - 5500) / 2 = 2750 and (8000 -
  // 4000) / 2 = 2000. The tolerance of 40 twips is two unzoomed pixels.
  EXPECT_NEAR(player().viewRect().xmin, 2750, 40);
  EXPECT_NEAR(player().viewRect().ymin, 2000, 40);
}

TEST_F(PlayerView, ZoomingOutPastTheFrameReturnsToTheUnzoomedView) {
  load(8, 1);
  // Held by value, since stage() refers to the live view, which the zooms below change.
  const Matrix2D unzoomed = stage().viewMatrix();
  const IntPoint point{100, 300};
  player().zoom(Player::kZoomIn, &point);
  player().zoom(Player::kZoomIn, &point);
  // Two steps in double the scale twice: 0.05, 0.1, 0.2.
  EXPECT_NEAR(pixelsPerTwip(), 0.2, 2e-3);
  player().zoom(Player::kZoomOut, nullptr);
  EXPECT_FALSE(player().viewRect().isEmpty());
  EXPECT_TRUE(inside(player().viewRect(), kFrame));
  // The first of these two steps would show the full 11000 twips, which ends the zoom. The second
  // starts from the unzoomed view and must leave it as it is.
  player().zoom(Player::kZoomOut, nullptr);
  player().zoom(Player::kZoomOut, nullptr);
  EXPECT_TRUE(player().viewRect().isEmpty());
  // Compared exactly, not within a tolerance: the zoom must leave no rounding residue in the
  // matrix.
  EXPECT_EQ(stage().viewMatrix(), unzoomed);
}

TEST_F(PlayerView, AZoomNeverShowsMoreThanOnePixelATwipAndLeavesNoScale) {
  load(8, 1);
  player().setScaleWord(ScaleWord::kNoScale | ScaleWord::kAlignLeft);
  player().updateLayout(Player::LayoutRedraw::kNone);
  // Twelve free doublings would reach 0.05 * 4096 = 204.8 pixels a twip. The limit already bites
  // at the fifth, where 0.8 would become 1.6.
  for (int i = 0; i < 12; ++i) player().zoom(Player::kZoomIn, nullptr);
  // Zooming swaps the no-scale mode for show-all but keeps the alignment bits of the same word.
  EXPECT_EQ(player().scaleWord(), ScaleWord::kShowAll | ScaleWord::kAlignLeft);
  const IntRect shown = player().viewRect();
  // At one pixel a twip, a window of 550 pixels shows 550 twips, so the view can't get narrower
  // than that.
  EXPECT_GE(shown.xmax - shown.xmin, 550);
  EXPECT_GE(shown.ymax - shown.ymin, 400);
  EXPECT_LE(pixelsPerTwip(), 1.0 + 1e-6);
  EXPECT_TRUE(inside(shown, kFrame));
  // A rectangle far off the frame is moved onto it; one bigger than the
  // frame shows it all.
  player().setZoomRect(2000, 2000, -50000, 90000);
  // The size of 2000 is kept and only the position gives way: x is raised to 0, and y is lowered
  // until the bottom meets 8000, giving 6000 to 8000.
  EXPECT_EQ(player().viewRect(), (IntRect{0, 2000, 6000, 8000}));
  player().setZoomRect(20000, 20000, 5500, 4000);
  EXPECT_TRUE(player().viewRect().isEmpty());
  // Extreme values, whose sums don't fit in 32 bits, must still count as bigger than the frame and
  // not wrap round to a small rectangle.
  player().setZoomRect(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX);
  EXPECT_TRUE(player().viewRect().isEmpty());
}

TEST_F(PlayerView, ActualSizeIsTheNoScaleModeOrTheWindowInTwips) {
  load(8, 1);
  player().client = IntRect{0, 300, 0, 200};
  const IntPoint point{10, 10};
  player().zoom(Player::kZoomIn, &point);
  player().setScaleWord(ScaleWord::kExactFit | ScaleWord::kAlignTop | 0x4);
  player().viewActualSize();
  EXPECT_TRUE(player().viewRect().isEmpty());
  // The whole word is compared: the mode changes to no-scale, the alignment stays, and a stray bit
  // would fail here.
  EXPECT_EQ(player().scaleWord(), ScaleWord::kNoScale | ScaleWord::kAlignTop);
  EXPECT_NEAR(pixelsPerTwip(), 0.05, 1e-4);

  // With this flag the mode may not change, so the same scale has to come from a zoom rectangle
  // instead: 300 * 20 by 200 * 20 twips, shown in 300 by 200 pixels.
  player().setScaleWord(ScaleWord::kShowAll | ScaleWord::kActualSizeKeepsMode);
  player().viewActualSize();
  EXPECT_EQ(player().viewRect(), (IntRect{0, 6000, 0, 4000}));
  EXPECT_EQ(player().scaleWord(), ScaleWord::kShowAll | ScaleWord::kActualSizeKeepsMode);
  EXPECT_NEAR(pixelsPerTwip(), 0.05, 1e-4);
}

TEST_F(PlayerView, QualityNamesRoundTrip) {
  load(8, 1);
  struct Case {
    const char* name;
    int32_t quality;
    // "best" and "high" share quality 2, so only this flag tells them apart.
    bool best, automatic;
    // May differ from the name set: it is in lower case and drops the "auto-" prefix.
    const char* shownAs;
    int32_t factor;
  } cases[] = {
      {"low", 0, false, false, "low", 1},        {"Medium", 1, false, false, "medium", 2},
      {"HIGH", 2, false, false, "high", 4},      {"best", 2, true, false, "best", 4},
      {"Auto-Low", 0, false, true, "low", 1},    {"auto-high", 2, false, true, "high", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t paints = player().paintsNow;
    ASSERT_TRUE(player().setQualityByName(c.name));
    EXPECT_EQ(player().quality(), c.quality);
    EXPECT_EQ(player().bestQuality(), c.best);
    EXPECT_EQ(player().autoQuality(), c.automatic);
    EXPECT_STREQ(player().qualityName(), c.shownAs);
    EXPECT_EQ(stage().viewFactor(), c.factor);
    // Every name set paints once at once, which is why the count is read before the call and
    // compared before the second one below.
    EXPECT_EQ(player().paintsNow, paints + 1);
    // The name it shows sets the same quality again.
    ASSERT_TRUE(player().setQualityByName(player().qualityName()));
    // The automatic flag is left out of this round trip, because the shown name "low" no longer
    // says that "auto-low" was set.
    EXPECT_EQ(player().quality(), c.quality);
    EXPECT_EQ(player().bestQuality(), c.best);
  }
  // Names must match in full: a prefix such as "lo" or a trailing space as in "best " is refused.
  for (const char* unknown : {"", "highest", "lo", "best "}) {
    SCOPED_TRACE(unknown);
    EXPECT_FALSE(player().setQualityByName(unknown));
    // The last case ended by setting "high" again, so a refused name must leave quality 2 without
    // the best flag.
    EXPECT_EQ(player().quality(), 2);
    EXPECT_FALSE(player().bestQuality());
  }
  EXPECT_FALSE(player().setQualityByName(nullptr));
}

TEST_F(PlayerView, SetQualityTurnsAutomaticQualityOffAndNamesOnlyItsOwnValues) {
  load(8, 1);
  ASSERT_TRUE(player().setQualityByName("auto-low"));
  // Starts from an automatic quality, so that the flag has something to lose.
  player().setQuality(1);
  EXPECT_FALSE(player().autoQuality());
  EXPECT_EQ(stage().viewFactor(), 2);
  EXPECT_STREQ(player().qualityName(), "medium");
  player().setQuality(3);
  // A value outside 0 to 2 is stored without a name, while the sampling factor is held to the
  // nearest end: 3 draws with factor 4, and -1 with factor 1.
  EXPECT_EQ(player().qualityName(), nullptr);
  EXPECT_EQ(stage().viewFactor(), 4);
  player().setQuality(-1);
  EXPECT_EQ(player().qualityName(), nullptr);
  EXPECT_EQ(stage().viewFactor(), 1);
}

TEST_F(PlayerView, SmoothingAndAreaAveragingFollowTheMovie) {
  struct Case {
    int version;
    uint16_t frames;
    const char* quality;
    uint8_t flags;
  } cases[] = {
      // Below version 8 an animation is drawn without bitmap smoothing.
      {6, 1, "high", Rasterizer::kQualitySmoothing},
      {6, 3, "high", 0},
      {6, 3, "best", 0},
      // From version 8 the player's quality decides.
      {8, 3, "high", Rasterizer::kQualitySmoothing},
      {8, 3, "best", Rasterizer::kQualitySmoothing | Rasterizer::kQualityAreaAveraging},
      {8, 1, "low", 0},
      {8, 1, "medium", Rasterizer::kQualitySmoothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.version << " " << c.frames << " " << c.quality);
    load(c.version, c.frames);
    // Set after load(), since each load() makes a new player with its own quality.
    ASSERT_TRUE(player().setQualityByName(c.quality));
    EXPECT_EQ(stage().viewSettings().qualityFlags, c.flags);
    // Freed before the next load() overwrites the pointer, and set to null so that TearDown does
    // not delete the last player twice.
    delete m_player;
    m_player = nullptr;
  }
}


// ---- The offscreen buffer and painting ----

// The window's pixels, as the platform layer would hold them.
class TestWindow final : public WindowTarget {
 public:
  TestWindow(int32_t w, int32_t h, uint32_t fill) : m_width(w), m_height(h), m_pixels(size_t(w) * h, fill) {}
  int32_t width() const override { return m_width; }
  int32_t height() const override { return m_height; }
  // Rows lie one after another without padding. The pointers stay valid because the vector is not
  // resized after construction.
  uint32_t* row(int32_t y) override { return m_pixels.data() + size_t(y) * m_width; }
  void copyFinished() override { ++copies; }
  uint32_t pixel(int32_t x, int32_t y) const { return m_pixels[size_t(y) * m_width + x]; }
  // Pixels no longer holding the marker.
  int32_t changed(uint32_t marker) const {
    int32_t n = 0;
    for (uint32_t p : m_pixels) n += p != marker;
    return n;
  }
  int32_t copies = 0;

 private:
  int32_t m_width, m_height;
  std::vector<uint32_t> m_pixels;
};

// Its colour is neither white nor red, so pixels that were not copied to are counted as neither.
constexpr uint32_t kMarker = 0xFF123456;

// A host whose window can be drawn into.
class PaintHost final : public Player {
 public:
  explicit PaintHost(HostContext& host) : Player(host) {}
  // Fixed, while bufferRect() can be changed by a test, so the buffer's size varies without the
  // window's.
  IntRect clientRect() override { return IntRect{0, 550, 0, 400}; }
  IntRect bufferRect() override { return buffer; }
  bool canDraw() override { return drawable; }
  bool presentBuffer() override { return presents; }
  // The display buffer keeps this pointer, so the target is a member of the host and not a
  // temporary.
  WindowTarget* windowTarget() override { return &window; }
  void paintBackground(uint32_t colour) override { backgrounds.push_back(colour); }
  void invalidateWindowRect(const IntRect& rect) override { invalidated.push_back(rect); }

  IntRect buffer{0, 550, 0, 400};
  bool drawable = true;
  // False stands for a window that can't show the buffer; painting then falls back to
  // paintBackground().
  bool presents = true;
  TestWindow window{550, 400, kMarker};
  std::vector<uint32_t> backgrounds;
  std::vector<IntRect> invalidated;
};

// Window pixels are bytes blue, green, red, ignored.
uint32_t rgbOf(uint32_t pixel) { return pixel & 0xFFFFFF; }
constexpr uint32_t kWhite = 0xFFFFFF;
// Red sits in bits 16-23 here but in bits 0-7 of the background word, so the two constants for red
// can't be exchanged.
constexpr uint32_t kRed = 0xFF0000;
// The background word: red in bits 0-7.
constexpr uint32_t kRedBackground = 0xFF0000FF;

class PlayerPaint : public testing::Test {
 protected:
  void SetUp() override {
    m_player = Player::createHosted<PaintHost>(HostContext::process(), 8);
    ASSERT_NE(m_player, nullptr);
    MovieBuilder builder(8, kFrame);
    builder.showFrame();
    feed(*m_player, *m_player->rootMovie(), builder.build(), 4096);
  }
  void TearDown() override { delete m_player; }
  PaintHost& player() { return *m_player; }
  StageView& stage() { return *m_player->stage(); }
  // Goes over the whole window and ignores the top byte, so a count also shows that no pixel
  // outside the expected area changed.
  int32_t windowPixels(uint32_t rgb) {
    int32_t n = 0;
    for (int32_t y = 0; y < 400; ++y)
      for (int32_t x = 0; x < 550; ++x) n += rgbOf(player().window.pixel(x, y)) == rgb;
    return n;
  }
  // The stage drawn and shown in white, then red as its background with
  // nothing marked dirty: only what is drawn again turns red.
  void paintWhiteThenTurnRedUnseen() {
    // A null rectangle paints the whole window, which also makes the buffer on first use.
    player().paintRect(nullptr);
    ASSERT_EQ(windowPixels(kWhite), 550 * 400);
    // The priority is one above that of a background tag, so the colour takes effect whatever the
    // movie has set.
    stage().setBackground(kRedBackground, StageView::kBackgroundTagPriority + 1);
    // Changing the background may itself mark areas. The dirty list, its bounds and the presented
    // region are emptied together, or a later paint would turn more red than the test marked.
    stage().surface()->dirty.clear();
    stage().surface()->dirtyBounds.setEmpty();
    stage().clearPresented();
    player().invalidated.clear();
  }

  PaintHost* m_player = nullptr;
};

TEST_F(PlayerPaint, ABufferIsMadeForTheWindowOnlyWhenTheHostCanDrawAndHasASize) {
  player().drawable = false;
  EXPECT_FALSE(player().prepareDisplayBuffer(Player::BufferRedraw::kYes));
  EXPECT_EQ(player().displayBuffer(), nullptr);
  player().drawable = true;
  player().buffer = IntRect{0, 0, 0, 400};
  // An empty window counts as success with nothing to do, unlike the refusal above, yet neither
  // makes a buffer.
  EXPECT_TRUE(player().prepareDisplayBuffer(Player::BufferRedraw::kYes));
  EXPECT_EQ(player().displayBuffer(), nullptr);
  player().buffer = IntRect{0, 550, 0, 400};
  player().presents = false;
  // The result tells whether the buffer can be shown, not whether it exists: it is made here
  // although the call returns false.
  EXPECT_FALSE(player().prepareDisplayBuffer(Player::BufferRedraw::kNo));
  PixelBuffer* buffer = player().displayBuffer();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->width, 550);
  EXPECT_EQ(buffer->height, 400);
  EXPECT_EQ(buffer->window, &player().window);
  EXPECT_EQ(stage().surface()->buffer, buffer);
  // The surface covers the buffer on the grid of the finest quality.
  EXPECT_EQ(stage().surface()->bounds, (IntRect{0, 2200, 0, 1600}));
  // With kNo the new surface stays marked as not yet drawn. The kYes call below draws it, in the
  // same buffer, and so empties the list.
  EXPECT_GT(stage().surface()->dirty.count, 0);
  player().presents = true;
  EXPECT_TRUE(player().prepareDisplayBuffer(Player::BufferRedraw::kYes));
  EXPECT_EQ(player().displayBuffer(), buffer);
  EXPECT_EQ(stage().surface()->dirty.count, 0);
}

TEST_F(PlayerPaint, PaintingCopiesOnlyTheRectangleOfTheDrawnBuffer) {
  paintWhiteThenTurnRedUnseen();
  // This one copy is the helper's white paint.
  EXPECT_EQ(player().window.copies, 1);
  // Everything is drawn again in red; only the rectangle reaches the window.
  stage().invalidateAll();
  const IntRect part{100, 110, 20, 50};
  player().paintRect(&part);
  // x runs from 100 to 110 and y from 20 to 50, with the upper ends excluded, so the pixel at x =
  // 110 stays white.
  EXPECT_EQ(windowPixels(kRed), 10 * 30);
  EXPECT_EQ(rgbOf(player().window.pixel(100, 20)), kRed);
  EXPECT_EQ(rgbOf(player().window.pixel(110, 20)), kWhite);
  EXPECT_TRUE(player().backgrounds.empty());
}

TEST_F(PlayerPaint, PaintingTheDirtyRegionDrawsAndCopiesOnlyItsRectangles) {
  paintWhiteThenTurnRedUnseen();
  // A 10 x 10 pixel rectangle on the grid (factor 4), inflated by two pixels.
  stage().invalidateRect(IntRect{40, 80, 40, 80});
  // This host does not override updateNow(), so the player's own painting runs, where ViewHost
  // would only count.
  player().updateNow();
  // 40 to 80 on the grid is pixel 10 to 20; two more on each side give 8 to 22, which is 14
  // pixels.
  EXPECT_EQ(windowPixels(kRed), 14 * 14);
  EXPECT_EQ(rgbOf(player().window.pixel(8, 8)), kRed);
  EXPECT_EQ(rgbOf(player().window.pixel(22, 22)), kWhite);
  // Both regions must end empty, or the next update would draw and copy the same area again.
  EXPECT_EQ(stage().presented().count, 0);
  EXPECT_EQ(stage().surface()->dirty.count, 0);
}

TEST_F(PlayerPaint, InvalidatingTheDirtyRegionHandsItsRectanglesToTheWindow) {
  paintWhiteThenTurnRedUnseen();
  stage().invalidateRect(IntRect{40, 80, 40, 80});
  stage().invalidateRect(IntRect{2000, 2040, 1200, 1240});
  // Only tells the window what to repaint; no pixel is copied, as the count of red below confirms.
  player().requestRedraw();
  ASSERT_EQ(player().invalidated.size(), 2u);
  EXPECT_EQ(player().invalidated[0], (IntRect{8, 22, 8, 22}));
  // 2000 / 4 - 2 = 498 and 2040 / 4 + 2 = 512; likewise 1200 and 1240 give 298 and 312. Areas this
  // far apart stay two rectangles and are not joined into one.
  EXPECT_EQ(player().invalidated[1], (IntRect{498, 512, 298, 312}));
  EXPECT_EQ(windowPixels(kRed), 0);
  EXPECT_EQ(stage().presented().count, 0);
}

TEST_F(PlayerPaint, WithoutABufferToShowTheWindowGetsTheBackgroundColour) {
  stage().setBackground(kRedBackground, StageView::kBackgroundTagPriority + 1);
  player().drawable = false;
  player().paintRect(nullptr);
  ASSERT_EQ(player().backgrounds.size(), 1u);
  // The host receives the background word unchanged, with red in the low byte, not in the window's
  // pixel order.
  EXPECT_EQ(player().backgrounds[0], kRedBackground);
  EXPECT_EQ(windowPixels(kRed), 0);
  player().drawable = true;
  player().presents = false;
  player().paintRect(nullptr);
  EXPECT_EQ(player().backgrounds.size(), 2u);
  // Here drawing is possible but showing is not, so the window gets its colour a second time and
  // still no copy.
  EXPECT_EQ(player().window.copies, 0);
}

TEST_F(PlayerPaint, ADiscardedBufferLeavesTheStageAndANewOneIsMadeOnTheNextPaint) {
  player().paintRect(nullptr);
  PixelBuffer* first = player().displayBuffer();
  ASSERT_NE(first, nullptr);
  // The new size is set before the discard, so the width of the next buffer proves that it was
  // made afresh; its address would not, as memory can be reused.
  player().buffer = IntRect{0, 300, 0, 200};
  player().discardDisplayBuffer();
  EXPECT_EQ(player().displayBuffer(), nullptr);
  // The surface must let go of its pointer together with the player, or it would draw into a freed
  // buffer.
  EXPECT_EQ(stage().surface()->buffer, nullptr);
  EXPECT_EQ(stage().surface()->bounds, (IntRect{0, 8000, 0, 8000}));
  player().paintRect(nullptr);
  ASSERT_NE(player().displayBuffer(), nullptr);
  EXPECT_EQ(stage().surface()->buffer, player().displayBuffer());
  EXPECT_EQ(player().displayBuffer()->width, 300);
}

}  // namespace
