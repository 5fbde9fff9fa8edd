// The rasterizer against cairo: frames of 500 and 2,000 random translucent polygons, straight-edged and with quadratic sides, anti-aliased.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "render/RenderSimd.h"
#include "render/tests/CurvedScene.h"
#include "render/tests/PolygonScene.h"

namespace {

using polygon_scene::CurvedShape;
using polygon_scene::EngineCurvedScene;
using polygon_scene::EngineScene;
using polygon_scene::Polygon;

constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int32_t kFactor = 4;
constexpr uint32_t kBackground = 0xFFFFFFFF;
// Polygons of 3 to 8 corners in boxes of 10 to 100 pixels a side, in any
// order (about a third cross themselves), half even-odd and half winding.
constexpr polygon_scene::SceneShape kShape{kWidth, kHeight, kFactor, 10, 100};

const std::vector<Polygon>& sceneOf(int count) {
  static std::vector<Polygon> scenes[2];
  std::vector<Polygon>& scene = scenes[count > 500 ? 1 : 0];
  if (scene.empty()) {
    std::mt19937 random(static_cast<uint32_t>(count));
    scene = polygon_scene::randomPolygons(random, count, kShape, polygon_scene::Opacity::kTranslucent,
                                          polygon_scene::Outline::kAnyOrder);
  }
  return scene;
}

// The same polygons with three sides in four bent into quadratics whose
// control points lie up to half the side's length off its middle.
constexpr double kBend = 0.5;
constexpr int kCurvedPercent = 75;

const std::vector<CurvedShape>& curvedSceneOf(int count) {
  static std::vector<CurvedShape> scenes[2];
  std::vector<CurvedShape>& scene = scenes[count > 500 ? 1 : 0];
  if (scene.empty()) {
    std::mt19937 random(static_cast<uint32_t>(count) + 1);
    scene = polygon_scene::bentPolygons(sceneOf(count), random, kBend, kCurvedPercent);
  }
  return scene;
}

void clearTo(uint8_t* bits, ptrdiff_t rowBytes, uint32_t background) {
  for (int32_t y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bits + y * rowBytes);
    std::fill(row, row + kWidth, background);
  }
}

struct Frame {
  std::unique_ptr<PixelBuffer> target{polygon_scene::makeTarget(kWidth, kHeight, kBackground)};
  const uint32_t* pixels() const { return reinterpret_cast<const uint32_t*>(target->bits); }
};

template <typename Scene>
void renderOurs(Scene& scene, Frame& frame) {
  clearTo(frame.target->bits, frame.target->rowBytes, kBackground);
  scene.render(frame.target.get());
}

// Times the scene's frames on the path the caller chose, then gives the
// path choice back to the processor's features.
template <typename Scene>
void timeOurFrames(benchmark::State& state, Scene& scene, Frame& frame, size_t count, const char* rate) {
  for (auto _ : state) {
    renderOurs(scene, frame);
    benchmark::DoNotOptimize(frame.target->bits);
    benchmark::ClobberMemory();
  }
  setSimdPathOverride(SimdPath::kAuto);
  state.counters[rate] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

#if ENGINE_HAVE_CAIRO
struct CairoFrame {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  ~CairoFrame() { cairo_surface_destroy(surface); }
};

// The renderer samples half a sub-row above pixel-centre sampling; cairo is
// given that as a shift so that both draw the same geometry.
template <typename Shape, typename Trace>
void renderCairoShapes(const std::vector<Shape>& shapes, CairoFrame& frame, cairo_antialias_t antialias, Trace trace) {
  cairo_surface_flush(frame.surface);
  clearTo(reinterpret_cast<uint8_t*>(frame.pixels.data()), kWidth * 4, kBackground);
  cairo_surface_mark_dirty(frame.surface);
  polygon_scene::drawShapesWithCairo(frame.surface, shapes, kFactor, antialias, 0, 0.5 / kFactor, trace);
  cairo_surface_flush(frame.surface);
}

void renderCairo(const std::vector<Polygon>& polygons, CairoFrame& frame, cairo_antialias_t antialias) {
  renderCairoShapes(polygons, frame, antialias, polygon_scene::tracePolygon);
}

void renderCairoCurves(const std::vector<CurvedShape>& shapes, CairoFrame& frame, cairo_antialias_t antialias) {
  renderCairoShapes(shapes, frame, antialias, polygon_scene::traceCurvedShape);
}

// The two frames agree as the differential test bounds them: a small mean
// difference per channel, the differences being at edges.
bool framesAgree(const uint32_t* ours, const uint32_t* theirs, double* meanDifference) {
  int64_t sum = 0;
  const size_t count = static_cast<size_t>(kWidth) * kHeight;
  for (size_t i = 0; i < count; ++i) {
    for (int lane = 0; lane < 4; ++lane) {
      sum += std::abs(static_cast<int>((ours[i] >> (8 * lane)) & 0xFF) - static_cast<int>((theirs[i] >> (8 * lane)) & 0xFF));
    }
  }
  *meanDifference = static_cast<double>(sum) / (4.0 * count);
  return *meanDifference <= 2.0;
}

// Mean absolute difference per channel, the largest of the four, that a
// curved frame may keep from cairo's default anti-aliasing.
constexpr double kCurvedMeanBound = 2.0;
#endif

// Arguments: polygon count; 1 for the vector path, 0 for the scalar one.
void BM_RasterizerPolygons(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  setSimdPathOverride(state.range(1) != 0 ? SimdPath::kVector : SimdPath::kScalar);
  const std::vector<Polygon>& polygons = sceneOf(count);
  EngineScene scene(polygons, kFactor);
  Frame frame;
#if ENGINE_HAVE_CAIRO
  CairoFrame reference;
  renderCairo(polygons, reference, CAIRO_ANTIALIAS_FAST);
  renderOurs(scene, frame);
  double mean = 0;
  if (!framesAgree(frame.pixels(), reference.pixels.data(), &mean)) {
    state.SkipWithError("the frame differs from cairo's beyond the differential test's bounds");
  }
  state.counters["mean_diff"] = mean;
#endif
  timeOurFrames(state, scene, frame, polygons.size(), "polygons/s");
}
BENCHMARK(BM_RasterizerPolygons)->Args({500, 1})->Args({2000, 1})->Args({500, 0})->Args({2000, 0})
    ->Unit(benchmark::kMillisecond);

// Arguments: shape count; 1 for the vector path, 0 for the scalar one. The
// frame includes building the edges from the outlines.
void BM_RasterizerCurves(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  setSimdPathOverride(state.range(1) != 0 ? SimdPath::kVector : SimdPath::kScalar);
  const std::vector<CurvedShape>& shapes = curvedSceneOf(count);
  EngineCurvedScene scene(shapes, kFactor);
  Frame frame;
  const polygon_scene::EdgeCounts edges = scene.countEdges();
  state.counters["edges"] = static_cast<double>(edges.edges);
  state.counters["curved_edges"] = static_cast<double>(edges.curved);
#if ENGINE_HAVE_CAIRO
  // The differential test's bound against cairo's default anti-aliasing:
  // the frames differ at edge pixels, as the straight ones do, and the
  // flattening of either side moves a curve by well under a sub-pixel.
  CairoFrame reference;
  renderCairoCurves(shapes, reference, CAIRO_ANTIALIAS_DEFAULT);
  renderOurs(scene, frame);
  const polygon_scene::FrameDifference d =
      polygon_scene::compareFrames(frame.pixels(), reference.pixels.data(), static_cast<size_t>(kWidth) * kHeight);
  if (d.largestMean() > kCurvedMeanBound) {
    state.SkipWithError("the frame differs from cairo's beyond the curved differential test's bound");
  }
  state.counters["mean_diff"] = d.largestMean();
#endif
  timeOurFrames(state, scene, frame, shapes.size(), "shapes/s");
}
BENCHMARK(BM_RasterizerCurves)->Args({500, 1})->Args({2000, 1})->Args({500, 0})->Args({2000, 0})
    ->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_CAIRO
// Times cairo drawing the shapes with render(shapes, frame, antialias); the
// second argument is 0 for cairo's fast (4 x 4) anti-aliasing, 1 its default.
template <typename Shape, typename Render>
void timeCairoFrames(benchmark::State& state, const std::vector<Shape>& shapes, Render render, const char* rate) {
  const cairo_antialias_t antialias = state.range(1) == 0 ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_DEFAULT;
  CairoFrame frame;
  for (auto _ : state) {
    render(shapes, frame, antialias);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters[rate] = benchmark::Counter(static_cast<double>(shapes.size()), benchmark::Counter::kIsIterationInvariantRate);
}

// Argument: polygon count; second: the anti-aliasing as above.
void BM_CairoPolygons(benchmark::State& state) {
  timeCairoFrames(state, sceneOf(static_cast<int>(state.range(0))), renderCairo, "polygons/s");
}
BENCHMARK(BM_CairoPolygons)->Args({500, 0})->Args({2000, 0})->Args({500, 1})->Args({2000, 1})
    ->Unit(benchmark::kMillisecond);

// Argument: shape count; second: the anti-aliasing as above.
void BM_CairoCurves(benchmark::State& state) {
  timeCairoFrames(state, curvedSceneOf(static_cast<int>(state.range(0))), renderCairoCurves, "shapes/s");
}
BENCHMARK(BM_CairoCurves)->Args({500, 0})->Args({2000, 0})->Args({500, 1})->Args({2000, 1})
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
