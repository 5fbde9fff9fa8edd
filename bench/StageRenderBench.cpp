// The stage against cairo: a 640 x 480 movie of 200 translucent shapes that
// all move every frame, played headless (frame step and redraw of the
// player's buffer), beside cairo drawing the same scene description.
#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <random>
#include <vector>

#include "player/tests/StageRenderSupport.h"
#include "tests/support/StageScene.h"

namespace {

using namespace stage_scene;

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int kShapes = 200;
constexpr int kFrames = 48;
constexpr double kFramesPerSecond = 24;

// Rectangles, triangles and circles of 20 to 80 pixels in random colours
// of alpha 60 to 200, each on its own circular path.
const std::vector<Scene>& frames() {
  static std::vector<Scene> all;
  if (!all.empty()) return all;
  std::mt19937 random(20);
  auto uniform = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1)); };
  Scene scene;
  scene.width = kWidth;
  scene.height = kHeight;
  for (int i = 0; i < kShapes; ++i) {
    Shape s;
    s.id = static_cast<uint16_t>(i + 1);
    s.fill = Fill{};
    s.fill->colour = Rgba{static_cast<uint8_t>(uniform(0, 255)), static_cast<uint8_t>(uniform(0, 255)),
                          static_cast<uint8_t>(uniform(0, 255)), static_cast<uint8_t>(uniform(60, 200))};
    const int half = uniform(10, 40) * kTwips;
    switch (i % 3) {
      case 0: s.contours = {rectangle(-half, -half * 2 / 3, half, half * 2 / 3)}; break;
      case 1: s.contours = {polygon({{-half, half}, {0, -half}, {half, half}})}; break;
      default: s.contours = {circle(0, 0, half)}; break;
    }
    scene.shapes.push_back(s);
    Item item;
    item.id = s.id;
    item.depth = static_cast<uint16_t>(i + 1);
    scene.items.push_back(item);
  }
  std::vector<double> cx, cy, radius, phase;
  for (int i = 0; i < kShapes; ++i) {
    cx.push_back(uniform(0, kWidth) * kTwips);
    cy.push_back(uniform(0, kHeight) * kTwips);
    radius.push_back(uniform(10, 60) * kTwips);
    phase.push_back(uniform(0, 359) * M_PI / 180);
  }
  for (int f = 0; f < kFrames; ++f) {
    Scene s = scene;
    for (int i = 0; i < kShapes; ++i) {
      const double t = 2 * M_PI * f / kFrames + phase[i];
      s.items[i].matrix = rotationScale(f * 7.5, 1, 1, cx[i] + radius[i] * std::cos(t), cy[i] + radius[i] * std::sin(t));
    }
    all.push_back(s);
  }
  return all;
}

// Frames a second, and the share of one core that playing 24 of them a
// second takes (24 times the mean frame time, of the thread's own time).
void reportRate(benchmark::State& state, std::clock_t started) {
  state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  const double seconds = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC;
  if (state.iterations() > 0) {
    state.counters["core_share_24fps"] = kFramesPerSecond * seconds / static_cast<double>(state.iterations());
  }
}

// Each iteration: the next frame of the movie (the root loops) and the
// redraw of what it changed.
void BM_StageFrames(benchmark::State& state) {
  stage_render::PlayedStage stage(movieOf(frames()), kWidth, kHeight);
  if (stage.draw() == nullptr) {
    state.SkipWithError("the stage could not be drawn");
    return;
  }
  const std::clock_t started = std::clock();
  for (auto _ : state) {
    PixelBuffer* frame = stage.step();
    benchmark::DoNotOptimize(frame);
    benchmark::ClobberMemory();
  }
  reportRate(state, started);
}
BENCHMARK(BM_StageFrames)->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_CAIRO
// Each iteration: cairo draws the next frame's scene whole into a buffer
// it keeps, with its default anti-aliasing.
void BM_CairoFrames(benchmark::State& state) {
  const std::vector<Scene>& all = frames();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  int f = 0;
  const std::clock_t started = std::clock();
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    CairoPainter(all[f]).draw(cr, 1);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    benchmark::ClobberMemory();
    f = (f + 1) % kFrames;
  }
  cairo_surface_destroy(surface);
  reportRate(state, started);
}
BENCHMARK(BM_CairoFrames)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
