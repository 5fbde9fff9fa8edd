// Dirty regions of the stage: a frame step redraws only what changed, and
// redrawing only that gives the same pixels as redrawing everything.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/tests/StageRenderSupport.h"
#include "tests/support/StageScene.h"

using namespace stage_scene;
using stage_render::PlayedStage;

namespace {

constexpr int32_t kWidth = 200;
constexpr int32_t kHeight = 150;
// A colour no scene here draws: the pixels still holding it were not
// written by the redraw.
constexpr uint8_t kMarker[3] = {1, 254, 3};

void fillWithMarker(PixelBuffer& buffer) {
  ASSERT_TRUE(buffer.lockBits());
  for (int y = 0; y < buffer.height; ++y) {
    for (int x = 0; x < buffer.width; ++x) {
      auto* p = const_cast<uint8_t*>(stage_render::enginePixel(buffer, x, y));
      p[0] = kMarker[0], p[1] = kMarker[1], p[2] = kMarker[2];
    }
  }
  buffer.unlockBits();
}

bool written(const PixelBuffer& buffer, int x, int y) {
  const uint8_t* p = stage_render::enginePixel(buffer, x, y);
  return p[0] != kMarker[0] || p[1] != kMarker[1] || p[2] != kMarker[2];
}

bool inside(const IntRect& r, int x, int y) { return x >= r.xmin && x < r.xmax && y >= r.ymin && y < r.ymax; }
IntRect grown(const IntRect& r, int by) { return IntRect{r.xmin - by, r.xmax + by, r.ymin - by, r.ymax + by}; }

// One 10 x 10 pixel clip (a sprite holding a square) over a large shape
// moves from (40, 40) to (120, 80) in the second frame.
TEST(StageDirtyRegions, MovingOneSmallClipRedrawsOnlyItsOldAndNewBounds) {
  Scene scene;
  scene.width = kWidth;
  scene.height = kHeight;
  scene.shapes.push_back(solidShape(1, Rgba{60, 90, 200, 255}, {rectangle(0, 0, 160 * kTwips, 110 * kTwips)}));
  scene.shapes.push_back(solidShape(2, Rgba{230, 60, 30, 255}, {rectangle(0, 0, 10 * kTwips, 10 * kTwips)}));
  Sprite clip;
  clip.id = 10;
  clip.items = {place(2, 1, translation(0, 0))};
  scene.sprites = {clip};
  scene.items = {place(1, 1, translation(20 * kTwips, 20 * kTwips)), place(10, 2, translation(40 * kTwips, 40 * kTwips))};
  Scene moved = scene;
  moved.items[1].matrix = translation(120 * kTwips, 80 * kTwips);
  PlayedStage stage(movieOf({scene, moved, moved}), kWidth, kHeight);
  PixelBuffer* frame = stage.draw();
  ASSERT_NE(frame, nullptr);
  fillWithMarker(*frame);
  ASSERT_EQ(stage.step(), frame);
  // The bounds may be rounded out to whole pixels and grown by the two
  // pixels of anti-aliasing margin every invalidation adds.
  constexpr int kSlack = 3;
  const IntRect before{40, 50, 40, 50}, after{120, 130, 80, 90};
  ASSERT_TRUE(frame->lockBits());
  int count = 0, outside = 0, missedBefore = 0, missedAfter = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool w = written(*frame, x, y);
      count += w ? 1 : 0;
      if (w && !inside(grown(before, kSlack), x, y) && !inside(grown(after, kSlack), x, y)) ++outside;
      if (!w && inside(before, x, y)) ++missedBefore;
      if (!w && inside(after, x, y)) ++missedAfter;
    }
  }
  frame->unlockBits();
  EXPECT_EQ(outside, 0) << count << " pixels written";
  EXPECT_EQ(missedBefore, 0);
  EXPECT_EQ(missedAfter, 0);
  const int largest = 2 * (10 + 2 * kSlack) * (10 + 2 * kSlack);
  EXPECT_LE(count, largest);
  std::printf("[ dirty    ] %d pixels written of %d, at most %d allowed\n", count, kWidth * kHeight, largest);
  // A step that changes nothing writes nothing.
  fillWithMarker(*frame);
  ASSERT_EQ(stage.step(), frame);
  ASSERT_TRUE(frame->lockBits());
  int again = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) again += written(*frame, x, y) ? 1 : 0;
  }
  frame->unlockBits();
  EXPECT_EQ(again, 0);
}

// Frames of a 100-frame animation of moving, turning, overlapping and
// translucent shapes, a moving clip layer and a sprite: each frame's
// incremental redraw equals a redraw of the whole stage.
std::vector<Scene> animation() {
  Scene scene;
  scene.width = kWidth;
  scene.height = kHeight;
  scene.background = Rgba{250, 246, 236, 255};
  scene.shapes.push_back(solidShape(1, Rgba{200, 40, 40, 255}, {rectangle(-300, -200, 300, 200)}));
  scene.shapes.push_back(solidShape(2, Rgba{40, 90, 210, 150}, {circle(0, 0, 350)}));
  scene.shapes.push_back(solidShape(3, Rgba{30, 170, 80, 200}, {polygon({{-400, 300}, {0, -400}, {400, 300}})}));
  scene.shapes.push_back(solidShape(4, Rgba{0, 0, 0, 255}, {circle(0, 0, 900)}));
  Shape line;
  line.id = 5;
  line.line = Line{};
  line.line->width = 60;
  line.line->colour = Rgba{80, 20, 120, 255};
  line.contours = {polygon({{-500, 0}, {0, -300}, {500, 0}}, false)};
  scene.shapes.push_back(line);
  Sprite pair;
  pair.id = 10;
  pair.items = {place(1, 1, translation(0, 0)), place(2, 2, translation(250, 150))};
  scene.sprites = {pair};
  Item clip = place(4, 1, translation(2000, 1500));
  clip.clipDepth = 3;
  scene.items = {clip, place(1, 2, translation(0, 0)), place(3, 3, translation(0, 0)), place(2, 4, translation(0, 0)),
                 place(10, 5, translation(0, 0)), place(5, 6, translation(0, 0)), place(3, 7, translation(0, 0))};
  std::vector<Scene> frames;
  for (int f = 0; f < 100; ++f) {
    Scene s = scene;
    const double t = 2 * M_PI * f / 100;
    for (size_t i = 0; i < s.items.size(); ++i) {
      const double speed = 1 + static_cast<double>(i % 3);
      const double x = 2000 + (600 + 150 * i) * std::cos(speed * t + i);
      const double y = 1500 + (400 + 100 * i) * std::sin(speed * t + 2 * i);
      s.items[i].matrix = rotationScale(f * 3.6 * (i % 2 == 0 ? 1 : -2), 1, 1, x, y);
    }
    // One item rests for a while, so some frames change only part of the stage.
    if (f >= 40 && f < 60) s.items[6].matrix = frames.back().items[6].matrix;
    frames.push_back(s);
  }
  return frames;
}

TEST(StageDirtyRegions, IncrementalRedrawsEqualFullRedrawsOverAHundredFrames) {
  const std::vector<Scene> frames = animation();
  const ByteVector movie = movieOf(frames);
  PlayedStage incremental(movie, kWidth, kHeight);
  PlayedStage full(movie, kWidth, kHeight);
  int differingFrames = 0, changedFrames = 0;
  std::vector<uint8_t> previous;
  for (int f = 0; f < 100; ++f) {
    SCOPED_TRACE(f);
    PixelBuffer* a = f == 0 ? incremental.draw() : incremental.step();
    if (f > 0) ASSERT_TRUE(full.player->playFrame());
    // Without its buffer the player makes a new one and draws all of it.
    full.player->discardDisplayBuffer();
    PixelBuffer* b = full.draw();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(a->lockBits());
    ASSERT_TRUE(b->lockBits());
    int differing = 0;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = stage_render::enginePixel(*a, x, y);
        const uint8_t* q = stage_render::enginePixel(*b, x, y);
        if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
          if (++differing <= 4) {
            ADD_FAILURE() << "pixel (" << x << ", " << y << "): incremental " << int(p[2]) << " " << int(p[1]) << " "
                          << int(p[0]) << ", full " << int(q[2]) << " " << int(q[1]) << " " << int(q[0]);
          }
        }
        pixels.insert(pixels.end(), p, p + 3);
      }
    }
    a->unlockBits();
    b->unlockBits();
    EXPECT_EQ(differing, 0);
    differingFrames += differing != 0 ? 1 : 0;
    if (pixels != previous) ++changedFrames;
    previous = std::move(pixels);
  }
  EXPECT_EQ(differingFrames, 0);
  // The animation shows: every frame moves something.
  EXPECT_EQ(changedFrames, 100);
}

}  // namespace
