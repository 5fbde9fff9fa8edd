// Gradient fills against cairo: opaque full-frame rectangles of linear, radial and focal gradients, each spread, both processor paths.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if ENGINE_HAVE_CAIRO
#include <cairo.h>
#endif

#include "render/RenderSimd.h"
#include "render/tests/GradientScene.h"

namespace {

// Renders one turned gradient with the engine and with cairo, times both, and records how far
// apart the pictures are. The stops, angle, centre and radius are shared constants; gradientOf
// turns them into the engine's fixed-point inverse matrix and stop table, and cairoPatternOf into
// a cairo pattern. The engine benchmark draws once before timing and compares that frame with
// cairo's, so the difference is a reported counter and not a pass or fail test. The processor path
// is a global override, set before the scene is built and returned to automatic after the loop.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
// The focal point sits at this fraction of the radius to the right.
constexpr double kFocalFraction = 0.5;

// The ratio places the stop on a scale of 0 to 255 along the gradient.
struct Stop {
  uint8_t ratio;
  uint8_t rgb[3];
};
// Kept in rising ratio order. gradientOf writes the count 4 out by hand, so adding a stop means
// changing it there too.
constexpr Stop kStops[] = {{0, {230, 40, 20}}, {90, {250, 220, 40}}, {170, {30, 170, 90}}, {255, {20, 40, 200}}};

// The values are the benchmarks' first argument, so they must agree with the registered lists.
enum class Shape : int64_t { kLinear = 0, kRadial = 1, kFocal = 2 };

// A plain cast with no range check; the registrations pass 0 and 1.
GradientSpread spreadOf(int64_t code) { return static_cast<GradientSpread>(code); }

// The gradient's axis is turned by this angle, so that no row or column of
// a frame repeats another and neither side can copy one.
constexpr double kAngle = 30.0 * 3.14159265358979323846 / 180.0;
constexpr double kCentreX = kWidth / 2.0;
constexpr double kCentreY = kHeight / 2.0;
constexpr double kHalf = kWidth / 2.0;  // the gradient square's half size in pixels

// The gradient square centred on the frame, turned by kAngle.
GradientFill gradientOf(Shape shape, GradientSpread spread) {
  GradientFill g;
  g.fillType = static_cast<uint32_t>(shape == Shape::kLinear   ? GradientType::kLinear
                                     : shape == Shape::kRadial ? GradientType::kRadial
                                                               : GradientType::kFocal);
  // The square's half size spans 960 pixels, so this is how many gradient units one pixel covers.
  const double unitsPerPixel = kGradientHalfSize / kHalf;
  const double c = std::cos(kAngle);
  const double s = std::sin(kAngle);
  // Works out to 256 times unitsPerPixel. The offsets below lack that factor, so the linear terms
  // carry eight more fraction bits than they do.
  const double fixedScale = unitsPerPixel / 256.0 * 65536.0;
  // The offsets are minus the turned centre, which puts the middle of the frame at the gradient's
  // origin. In pixels, x is 0.866 * 960 + 0.5 * 540, about 1101.4. The casts drop fractions toward
  // zero.
  g.inverse = Matrix2D::makeFixed(static_cast<int32_t>(fixedScale * c), static_cast<int32_t>(-fixedScale * s),
                                  static_cast<int32_t>(fixedScale * s), static_cast<int32_t>(fixedScale * c),
                                  static_cast<int32_t>(-unitsPerPixel * (c * kCentreX + s * kCentreY)),
                                  static_cast<int32_t>(-unitsPerPixel * (-s * kCentreX + c * kCentreY)));
  // Fixed point with eight fraction bits: 0.5 becomes 128.
  g.focalRatio = static_cast<int16_t>(kFocalFraction * 256);
  g.stops.count = 4;
  for (int i = 0; i < 4; ++i) {
    g.stops.ratios[i] = kStops[i].ratio;
    std::memcpy(g.stops.colours[i], kStops[i].rgb, 3);
    // Alpha follows the three colour bytes; 255 keeps the whole gradient opaque.
    g.stops.colours[i][3] = 255;
  }
  // The spread code sits from bit 2 upwards, so code 1 is stored as 4.
  g.stops.spread = static_cast<uint8_t>(static_cast<uint8_t>(spread) << 2);
  return g;
}

// Owns its target and frees it on destruction.
struct Frame {
  PixelBuffer* target = PixelBuffer::create(nullptr, kWidth, kHeight, PixelFormat::kArgb32, nullptr, 0);
  ~Frame() { delete target; }
  const uint32_t* pixels() const { return reinterpret_cast<const uint32_t*>(target->bits); }
};

// The rectangle is in sub-pixels: factor 4 gives 7680 by 4320. The casts to int16_t hold up to
// factor 17, where the width is 32640.
void renderOurs(gradient_scene::GradientRectangle& scene, Frame& frame, int32_t factor) {
  const auto right = static_cast<int16_t>(kWidth * factor);
  const auto bottom = static_cast<int16_t>(kHeight * factor);
  scene.render(frame.target, factor, gradient_scene::SubPixelRect{0, 0, right, bottom});
}

#if ENGINE_HAVE_CAIRO
struct CairoFrame {
  // Precedes surface, which is created over this memory and is destroyed before the vector is
  // freed.
  std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(kWidth) * kHeight);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                 CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
  // Null until the caller assigns a pattern; the frame then owns it and releases it.
  cairo_pattern_t* pattern = nullptr;
  ~CairoFrame() {
    if (pattern != nullptr) cairo_pattern_destroy(pattern);
    cairo_surface_destroy(surface);
  }
};

// The same gradient as a cairo pattern. The renderer evaluates at pixel
// corners and cairo at centres, so cairo's geometry moves half a pixel.
cairo_pattern_t* cairoPatternOf(Shape shape, GradientSpread spread) {
  // Pixel 10 is sampled by cairo at 10.5, and 10.5 - 960.5 equals the renderer's 10 - 960, so both
  // sides evaluate the same point.
  const double cx = kCentreX + 0.5;
  const double cy = kCentreY + 0.5;
  const double ax = kHalf * std::cos(kAngle);
  const double ay = kHalf * std::sin(kAngle);
  // The linear axis runs from one side of the centre to the other, 960 pixels each way. The focal
  // form starts from a zero circle half a radius along that axis, about 415.7 right and 240 down.
  cairo_pattern_t* pattern =
      shape == Shape::kLinear   ? cairo_pattern_create_linear(cx - ax, cy - ay, cx + ax, cy + ay)
      : shape == Shape::kRadial ? cairo_pattern_create_radial(cx, cy, 0, cx, cy, kHalf)
                                : cairo_pattern_create_radial(cx + kFocalFraction * ax, cy + kFocalFraction * ay, 0, cx,
                                                              cy, kHalf);
  for (const Stop& stop : kStops) {
    // Dividing by 256 puts the last stop at 255 / 256, just short of the end.
    cairo_pattern_add_color_stop_rgb(pattern, stop.ratio / 256.0, stop.rgb[0] / 255.0, stop.rgb[1] / 255.0,
                                     stop.rgb[2] / 255.0);
  }
  cairo_pattern_set_extend(pattern, spread == GradientSpread::kReflect  ? CAIRO_EXTEND_REFLECT
                                    : spread == GradientSpread::kRepeat ? CAIRO_EXTEND_REPEAT
                                                                        : CAIRO_EXTEND_PAD);
  return pattern;
}

void renderCairo(CairoFrame& frame) {
  cairo_t* cr = cairo_create(frame.surface);
  cairo_set_source(cr, frame.pattern);
  cairo_rectangle(cr, 0, 0, kWidth, kHeight);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Completes the drawing before meanDifference or the benchmark looks at the pixels.
  cairo_surface_flush(frame.surface);
}

// Averages the absolute difference over four channels. Alpha counts too, so with equal alpha a
// difference of 4 in each colour channel reports 3.
double meanDifference(const uint32_t* ours, const uint32_t* theirs) {
  int64_t sum = 0;
  const size_t count = static_cast<size_t>(kWidth) * kHeight;
  for (size_t i = 0; i < count; ++i) {
    for (int lane = 0; lane < 4; ++lane) {
      // The casts to int come before the subtraction, which would otherwise wrap for unsigned
      // values.
      sum += std::abs(static_cast<int>((ours[i] >> (8 * lane)) & 0xFF) - static_cast<int>((theirs[i] >> (8 * lane)) & 0xFF));
    }
  }
  return static_cast<double>(sum) / (4.0 * static_cast<double>(count));
}
#endif

void setPixelCounter(benchmark::State& state) {
  // The library multiplies this by the iteration count and divides by time: 2.0736 megapixels a
  // frame at 2 ms gives 1036.8.
  state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: shape, spread, anti-aliasing factor, 1 for the vector path.
void BM_OurGradientFrame(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  const GradientSpread spread = spreadOf(state.range(1));
  const auto factor = static_cast<int32_t>(state.range(2));
  setSimdPathOverride(state.range(3) != 0 ? SimdPath::kVector : SimdPath::kScalar);
  gradient_scene::GradientRectangle scene(gradientOf(shape, spread), 0);
  Frame frame;
  // An untimed frame that supplies the pixels for the comparison.
  renderOurs(scene, frame, factor);
#if ENGINE_HAVE_CAIRO
  // How far cairo's frame of the same gradient is, for the record.
  CairoFrame reference;
  reference.pattern = cairoPatternOf(shape, spread);
  renderCairo(reference);
  state.counters["mean_diff"] = meanDifference(frame.pixels(), reference.pixels.data());
#endif
  for (auto _ : state) {
    renderOurs(scene, frame, factor);
    benchmark::DoNotOptimize(frame.target->bits);
    // Together with DoNotOptimize this makes the compiler treat the pixel writes as observed, so
    // the drawing cannot be dropped.
    benchmark::ClobberMemory();
  }
  setSimdPathOverride(SimdPath::kAuto);
  setPixelCounter(state);
}
// Twelve combinations at factor 1, plus linear and radial at factor 4 on the vector path.
BENCHMARK(BM_OurGradientFrame)
    ->ArgNames({"shape", "spread", "factor", "vector"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {1}, {0, 1}})
    ->Args({0, 0, 4, 1})
    ->Args({1, 0, 4, 1})
    ->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_CAIRO
// Arguments: shape, spread.
void BM_CairoGradientFrame(benchmark::State& state) {
  const auto shape = static_cast<Shape>(state.range(0));
  CairoFrame frame;
  // The pattern is built once outside the loop, while renderCairo creates a new context for each
  // timed frame.
  frame.pattern = cairoPatternOf(shape, spreadOf(state.range(1)));
  for (auto _ : state) {
    renderCairo(frame);
    benchmark::DoNotOptimize(frame.pixels.data());
    benchmark::ClobberMemory();
  }
  setPixelCounter(state);
}
// Covers the same shapes and spreads as the engine's factor 1 runs, so results pair up by their
// first two arguments.
BENCHMARK(BM_CairoGradientFrame)
    ->ArgNames({"shape", "spread"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
#endif

}  // namespace
