// A movie's stage drawn into the display buffer of each screen depth and painted into a headless window.
#include <gtest/gtest.h>

#include "movie/host/HostContext.h"
#include "movie/timeline/StreamLoader.h"
#include "player/Player.h"
#include "render/ColourTable.h"
#include "render/PixelBuffer.h"
#include "render/RendererRecords.h"
#include "tests/support/MovieBuilder.h"
#include "winplatform/host/BlitBenchmark.h"
#include "winplatform/host/DisplayPalette.h"
#include "winplatform/host/ScreenPixelFormat.h"
#include "winplatform/host/WindowDcTarget.h"
#include "winplatform/host/tests/HeadlessWindowFixture.h"
#include "winplatform/os/MessageQueue.h"
#include "winplatform/os/SystemPalette.h"

namespace {

// Loads a small three-colour movie into a hosted player once per screen depth, paints it and reads
// pixels back from a headless window. The movie bytes go in through the host stream calls,
// painting makes the display buffer in the layout chosen for the screen, and the player's window
// target carries the pixels to the window. Timing and palette source must be set on that target
// before the first paint, since the buffer's layout and palette depend on them.
constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 30;
// Movie coordinates count 20 to a pixel, so the 40 by 30 stage is 800 by 600 in the movie.
constexpr int32_t kTwips = 20;

// The player of a headless window whose display buffer copies go through
// the window's context.
class WindowPlayer : public Player {
 public:
  WindowPlayer(HostContext& host, Window* window) : Player(host), m_target(window) {}
  // Both rectangles equal the movie's size in pixels, so a probe at (x, y) reads stage pixel (x,
  // y) with no scaling.
  IntRect clientRect() override { return IntRect{0, kWidth, 0, kHeight}; }
  IntRect bufferRect() override { return IntRect{0, kWidth, 0, kHeight}; }
  bool canDraw() override { return true; }
  bool presentBuffer() override { return true; }
  WindowTarget* windowTarget() override { return &m_target; }
  WindowDcTarget& target() { return m_target; }

 private:
  WindowDcTarget m_target;
};

// Blue stage, a red bar along the top and a green block at the bottom
// left: every colour exact in each layout, and a flipped image shows.
ByteVector barsMovie() {
  MovieBuilder movie(8, IntRect{0, kWidth * kTwips, 0, kHeight * kTwips});
  // Movie colours hold blue above green above red, so 0xFFFF0000 is blue here, while the probes
  // below write red as 0xFF0000.
  movie.backgroundColour(0xFFFF0000);
  ShapeBuilder bar;
  bar.setFill1(bar.addSolidFill(0xFF0000FF));
  // Edges run left, right, top, bottom: the bar ends at 6 * 20 = 120, which covers pixel rows 0 to
  // 5.
  bar.rectangle({0, kWidth * kTwips, 0, 6 * kTwips});
  movie.defineShape(2, 1, bar);
  ShapeBuilder block;
  block.setFill1(block.addSolidFill(0xFF00FF00));
  block.rectangle({0, 10 * kTwips, 20 * kTwips, kHeight * kTwips});
  movie.defineShape(2, 2, block);
  movie.placeObject2(Placement::of(1, 1, nullptr));
  movie.placeObject2(Placement::of(2, 2, nullptr));
  movie.showFrame();
  return movie.build();
}

// Each 16-bit layout costs the same, so the first measured wins.
struct FlatTiming final : BlitTiming {
  int64_t now = 0;
  bool readCounter(int64_t* out) override {
    *out = now;
    return true;
  }
  uint32_t readMilliseconds() override { return 0; }
  void beginFineResolution() override {}
  void endFineResolution() override {}
  bool copy(PixelBuffer& sample, WindowTarget& scratch) override {
    // The clock moves only here, which makes the measurement repeatable: a copy in format 5 costs
    // 10 ticks and one in another format 20, so format 5 is the cheapest.
    now += sample.format == 5 ? 10 : 20;
    return copyPixelsToWindow(sample, scratch, sample.bounds());
  }
};

struct DepthCase {
  const char* what;
  ScreenInfo screen;
  int32_t expectedFormat;
};

TEST(ScreenDisplayBuffer, TheStageLandsTheRightWayUpOnEveryScreenDepth) {
  const ByteVector movie = barsMovie();
  const DepthCase cases[] = {
      {"32-bit", ScreenInfo{1024, 768, 32, false}, 7},
      {"24-bit", ScreenInfo{1024, 768, 24, false}, 6},
      {"16-bit", ScreenInfo{1024, 768, 16, false}, 5},
      {"8-bit palette", ScreenInfo{1024, 768, 8, true}, 3},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The chosen format outlives a window, so without this a later depth could reuse the layout
    // picked for the one before.
    forgetPreferredScreenFormat();
    resetSystemPalette();
    HeadlessWindowFixture fixture(kWidth, kHeight, c.screen);
    ASSERT_NE(fixture.window, nullptr);
    (void)pumpPendingMessages();
    auto* player = Player::createHosted<WindowPlayer>(HostContext::process(), 8, fixture.window);
    ASSERT_NE(player, nullptr);
    FlatTiming timing;
    player->target().setBlitTiming(&timing);
    // The display palette as the application keeps it: built at first use.
    ColourTable* displayTable = nullptr;
    ColourTableCache* cache = HostContext::process().renderer().colourTableCache();
    struct PaletteUser {
      ColourTable** table;
      ColourTableCache* cache;
    } user{&displayTable, cache};
    // The lambda captures nothing and gets its state through the user pointer; the first call
    // builds the table and later calls return the same one.
    player->target().setPaletteSource(
        [](void* data) {
          auto* palette = static_cast<PaletteUser*>(data);
          if (*palette->table == nullptr) *palette->table = buildDisplayColourTable(palette->cache);
          return *palette->table;
        },
        &user);
    MovieInstance* root = player->rootMovie();
    HostStream stream{root, 0, false, 0};
    // The length is announced before the data, which arrives whole in one call.
    onHostStreamLength(stream, static_cast<int32_t>(movie.size()));
    onHostStreamData(stream, movie.data(), static_cast<int32_t>(movie.size()));
    onStreamDone(player, stream);
    player->paintRect(nullptr);
    ASSERT_NE(player->displayBuffer(), nullptr);
    EXPECT_EQ(player->displayBuffer()->format, c.expectedFormat);
    EXPECT_EQ(player->displayBuffer()->bottomUp, 1);
    if (c.expectedFormat == 3) EXPECT_EQ(player->displayBuffer()->palette, displayTable);

    // The points sit on both sides of each edge: (39, 5) is the bar's last row and (20, 6) the
    // first blue one, (9, 20) is inside the block and (10, 25) just right of it. Upside down, (0,
    // 0) would show the green of row 29.
    const struct {
      int32_t x, y;
      uint32_t rgb;
    } probes[] = {{0, 0, 0xFF0000}, {39, 5, 0xFF0000}, {20, 6, 0x0000FF}, {20, 29, 0x0000FF},
                  {0, 29, 0x00FF00}, {9, 20, 0x00FF00}, {10, 25, 0x0000FF}, {5, 19, 0x0000FF}};
    for (const auto& probe : probes) {
      EXPECT_EQ(fixture.pixel(probe.x, probe.y), probe.rgb) << probe.x << "," << probe.y;
    }
    // The player goes first: its buffer may still use the display table, and its target points at
    // the timing and palette locals of this pass.
    delete player;
    releaseDisplayColourTable(cache, &displayTable);
  }
  // Leaves no chosen format or palette state behind for tests that run later in the same process.
  forgetPreferredScreenFormat();
  resetSystemPalette();
}

}  // namespace
