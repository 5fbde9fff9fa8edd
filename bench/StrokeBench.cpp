// 2,000 stroked quadratic curves on a 1024 x 768 frame: the stroker and rasterizer against cairo's stroke, and the stroker alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "render/tests/StrokeScene.h"

namespace {

// Both renderers draw into frames of this size and start from the same background, so their curve
// rates can be compared.
constexpr int32_t kWidth = 1024;
constexpr int32_t kHeight = 768;
constexpr int32_t kFactor = 4;
constexpr int kCurves = 2000;
constexpr uint32_t kBackground = 0xFFFFFFFF;

using stroke_scene::StrokePath;

// Curves of up to 60 pixels each way, stroked 1 or 4 pixels wide with
// round joins and caps.
const std::vector<StrokePath>& sceneOf(int32_t strokePixels) {
  // One slot for each registered width: 1 uses slot 0, and everything above 1 uses slot 1. A third
  // width would need its own slot, since 2 and 4 would otherwise share whichever set was built
  // first.
  static std::vector<StrokePath> scenes[2];
  std::vector<StrokePath>& scene = scenes[strokePixels > 1 ? 1 : 0];
  if (scene.empty()) {
    // The seed depends only on the width (7919 for 1, 31676 for 4), so the engine and cairo stroke
    // the same curves.
    std::mt19937 random(static_cast<uint32_t>(strokePixels) * 7919u);
    scene = stroke_scene::randomCurves(random, kCurves, kWidth, kHeight, kFactor, 60, strokePixels);
  }
  return scene;
}

// rowBytes counts bytes, so the row address is computed on the byte pointer before the cast to
// pixels. Only kWidth pixels a row are written, and any padding is left alone.
void clearTo(uint8_t* bits, ptrdiff_t rowBytes, uint32_t background) {
  for (int32_t y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(bits + y * rowBytes);
    std::fill(row, row + kWidth, background);
  }
}

struct Frame {
  std::unique_ptr<PixelBuffer> target{PixelBuffer::create(nullptr, kWidth, kHeight, PixelFormat::kArgb32, nullptr, 0)};
};

// Argument: stroke width in pixels. The whole frame: clear, stroke every
// curve, rasterize.
void BM_StrokeCurves(benchmark::State& state) {
  const std::vector<StrokePath>& paths = sceneOf(static_cast<int32_t>(state.range(0)));
  // Built before the loop, so its construction is not part of the measured time.
  stroke_scene::EngineStrokes scene(paths, kFactor);
  Frame frame;
  for (auto _ : state) {
    // Without the clear, each iteration would draw over the strokes of the one before.
    clearTo(frame.target->bits, frame.target->rowBytes, kBackground);
    scene.render(frame.target.get());
    benchmark::DoNotOptimize(frame.target->bits);
    benchmark::ClobberMemory();
  }
  // The counter is multiplied by the iterations and divided by the time: 2,000 curves at 10 ms an
  // iteration give 200,000 curves/s.
  state.counters["curves/s"] = benchmark::Counter(static_cast<double>(kCurves), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StrokeCurves)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

// Argument: stroke width in pixels. Only the outlines: every curve stroked
// into edges, which go back to the pool.
void BM_StrokeOutlinesOnly(benchmark::State& state) {
  const std::vector<StrokePath>& paths = sceneOf(static_cast<int32_t>(state.range(0)));
  // The pool outlives the loop, so edges returned after one curve can serve the next.
  SizeClass pool(sizeof(RasterEdge));
  const EdgeTarget target{&pool, 8, kFactor};
  int64_t edges = 0;
  for (auto _ : state) {
    for (const StrokePath& path : paths) {
      // Each curve starts with an empty list. The stroker gets the address of this head, and the
      // same head is handed to returnEdges once the path has ended.
      RasterEdge* list = nullptr;
      Stroker stroker(target, &list, strokeFlags(path.join, path.cap, path.cap), path.miterLimit);
      stroker.beginPath(path.width, nullptr);
      for (const QuadCurve& segment : path.segments) stroker.addSegment(segment);
      stroker.endPath();
      edges += stroker.edgesMade;
      edge_builder::returnEdges(pool, nullptr, list);
    }
  }
  // edges adds up over all iterations, hence the division by both counts: 100,000 edges in 5
  // iterations are 10 a curve.
  state.counters["edges/curve"] = static_cast<double>(edges) / (static_cast<double>(state.iterations()) * kCurves);
  state.counters["curves/s"] = benchmark::Counter(static_cast<double>(kCurves), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StrokeOutlinesOnly)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_CAIRO
// The surface draws straight into the vector's memory, so pixels must be declared before surface
// and never resized. The destructor body runs before the members go, so the surface is destroyed
// while its pixels still exist.
struct CairoFrame {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  ~CairoFrame() { cairo_surface_destroy(surface); }
};

// Arguments: stroke width in pixels; 0 cairo's fast (4 x 4) anti-aliasing,
// 1 its default.
void BM_CairoStrokeCurves(benchmark::State& state) {
  const std::vector<StrokePath>& paths = sceneOf(static_cast<int32_t>(state.range(0)));
  const cairo_antialias_t antialias = state.range(1) == 0 ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_DEFAULT;
  CairoFrame frame;
  for (auto _ : state) {
    // cairo requires a flush before its pixels are written directly and mark_dirty afterwards, or
    // it may work from stale contents.
    cairo_surface_flush(frame.surface);
    clearTo(reinterpret_cast<uint8_t*>(frame.pixels.data()), kWidth * 4, kBackground);
    cairo_surface_mark_dirty(frame.surface);
    cairo_t* cr = cairo_create(frame.surface);
    // The context is new in each iteration and starts with cairo's defaults, so the mode has to be
    // set again.
    cairo_set_antialias(cr, antialias);
    stroke_scene::strokeWithCairo(cr, paths, kFactor, 0.5 / kFactor);
    cairo_destroy(cr);
    // Completes any pending drawing, so that its cost falls inside the iteration.
    cairo_surface_flush(frame.surface);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["curves/s"] = benchmark::Counter(static_cast<double>(kCurves), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CairoStrokeCurves)->Args({1, 0})->Args({4, 0})->Args({1, 1})->Args({4, 1})->Unit(benchmark::kMillisecond);
#endif

}  // namespace
