// Bitmap fills against cairo: a full-frame rectangle of a repeated 512 x 512 bitmap at 1:1, magnified, rotated and shrunk.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "render/BitmapFill.h"
#include "render/BitmapRecord.h"
#include "render/tests/PolygonScene.h"

namespace {

// Times the engine's rasterizer and cairo on the same filled frame, so that the two rates can be
// set side by side. A row of kMappings gives both sides their geometry, target format and filter;
// inverseOf turns it into one matrix, which the engine takes as fixed point and cairo as doubles.
// Both read one shared bitmap. The engine side keeps its fill node between frames, so its setup
// falls in the first timed render, while cairo's surfaces and pattern are made before its loop
// starts.
constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kSide = 512;
constexpr double kOne = 65536.0;

// The mappings, as bitmap pixels per device pixel (the inverse matrix),
// onto a premultiplied target, or an opaque one (cairo's RGB24), where the
// 1:1 case blits straight from the bitmap into the row.
enum class Target : uint8_t { kPremultiplied, kOpaque };
// The values index the filters table in BM_CairoBitmapFill, so the two orders must match.
enum class PeerFilter : uint8_t { kNearest, kBilinear, kBox };
struct Mapping {
  const char* name;
  double degrees, scale, tx, ty;
  Target target;
  PeerFilter filter;  // cairo's filter of the same sampling
};
const Mapping kMappings[] = {
    {"1:1 whole pixels, nearest", 0, 1, 7, 3, Target::kPremultiplied, PeerFilter::kNearest},
    {"1.5x magnified, bilinear", 0, 1 / 1.5, 0.25, 0.5, Target::kPremultiplied, PeerFilter::kBilinear},
    {"30 degrees rotated, bilinear", 30, 1, 0.5, 0.5, Target::kPremultiplied, PeerFilter::kBilinear},
    {"0.3x shrunk, area averaged", 0, 1 / 0.3, 0, 0, Target::kPremultiplied, PeerFilter::kBox},
    {"1:1 whole pixels onto an opaque target", 0, 1, 7, 3, Target::kOpaque, PeerFilter::kNearest},
};

struct Inverse {
  double a, b, c, d, tx, ty;
};
// At 30 degrees and scale 1 this gives a = 0.866, b = 0.5, c = -0.5, d = 0.866. The offsets are
// already in bitmap pixels and stay unscaled.
Inverse inverseOf(const Mapping& m) {
  const double r = m.degrees * M_PI / 180.0;
  return Inverse{std::cos(r) * m.scale, std::sin(r) * m.scale, -std::sin(r) * m.scale, std::cos(r) * m.scale, m.tx, m.ty};
}

// Opaque pixels of smooth stripes and noise, premultiplied bytes.
std::vector<uint32_t> bitmapPixels() {
  std::vector<uint32_t> pixels(static_cast<size_t>(kSide) * kSide);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      // Unsigned arithmetic wraps, so the sequence repeats from run to run. The top four bits
      // become noise of 0 to 15, which is added to red.
      seed = seed * 1103515245u + 12345u;
      const uint32_t noise = seed >> 28;
      pixels[static_cast<size_t>(y) * kSide + x] =
          0xFF000000u | ((x + noise) & 255) << 16 | ((y * 3) & 255) << 8 | ((x ^ y) & 255);
    }
  }
  return pixels;
}

// Built on first use and kept until exit, so records and surfaces may hold the raw pointer.
const std::vector<uint32_t>& sharedPixels() {
  static const std::vector<uint32_t> pixels = bitmapPixels();
  return pixels;
}

// One bitmap-filled rectangle over the whole frame, drawn by the rasterizer.
class EngineFrame {
 public:
  explicit EngineFrame(const Mapping& mapping) : m_rasterizer(m_records, nullptr) {
    m_record.clear();
    m_record.format = static_cast<int32_t>(BitmapFormat::kArgb32);
    m_record.width = m_record.height = kSide;
    m_record.rowBytes = 4 * kSide;
    m_record.external = 1;
    // The const is cast away to suit the field's type. Cairo reads the same pixels, so nothing may
    // write through this pointer.
    m_record.pixels = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(sharedPixels().data()));
    const Inverse inverse = inverseOf(mapping);
    // Rounds to 16.16 fixed point: 1 / 1.5 becomes 43691 and an offset of 0.25 becomes 16384.
    auto word = [](double v) { return static_cast<int32_t>(std::lround(v * kOne)); };
    m_matrix = Matrix2D::makeFixed(word(inverse.a), word(inverse.b), word(inverse.c), word(inverse.d), word(inverse.tx),
                                   word(inverse.ty));
    m_edges[0] = edge(0);
    m_edges[1] = edge(kWidth);
    m_edges[0].next = &m_edges[1];
  }
  ~EngineFrame() {
    // Without a render there is no initialised node to dispose. The body runs before the members
    // are destroyed, so the node goes while its rasterizer still exists.
    if (m_fill.rasterizer != nullptr) fill_node::dispose(m_fill);
  }

  void render(PixelBuffer* target) {
    m_rasterizer.setTarget(target, nullptr, 1);
    m_rasterizer.movieVersion = 8;
    m_rasterizer.qualityFlags = Rasterizer::kQualitySmoothing | Rasterizer::kQualityAreaAveraging;
    m_rasterizer.targetValid = 1;
    m_rasterizer.resetRows();
    // A null rasterizer marks a node that is not set up yet. The bitmap and matrix go in once
    // setKind has made it a bitmap fill, and before prepareSpans.
    if (m_fill.rasterizer == nullptr) {
      fill_node::init(m_fill, &m_rasterizer);
      fill_node::setKind(m_fill, FillKind::kBitmap);
      BitmapFill& data = *bitmap_fill::dataOf(m_fill);
      data.bitmap = &m_record;
      data.inverse = m_matrix;
      m_fill.depthKey = 1;
      fill_node::prepareSpans(m_fill);
    }
    // Written again for each frame, so that a frame does not depend on what the last one left in
    // these links.
    m_fill.next = nullptr;
    m_edges[0].fill0 = m_edges[1].fill0 = &m_fill;
    (void)m_rasterizer.addShape(&m_edges[0], &m_fill, nullptr, nullptr);
    m_rasterizer.flush();
  }

 private:
  // A vertical line over the full height, with its control point on its start. Coordinates are
  // whole pixels, matching the factor of 1 given to setTarget.
  static RasterEdge edge(int32_t x) {
    RasterEdge e{};
    e.x0 = e.x1 = e.cx = static_cast<int16_t>(x);
    e.y0 = e.cy = 0;
    e.y1 = static_cast<int16_t>(kHeight);
    e.straight = 1;
    e.rule = static_cast<uint8_t>(EdgeRule::kEvenOdd);
    e.direction = 1;
    return e;
  }

  // Stays ahead of m_rasterizer, whose constructor is handed this object.
  RendererRecords m_records;
  Rasterizer m_rasterizer;
  BitmapRecord m_record;
  Matrix2D m_matrix;
  FillNode m_fill{};
  RasterEdge m_edges[2];
};

void BM_EngineBitmapFill(benchmark::State& state) {
  const Mapping& mapping = kMappings[state.range(0)];
  std::unique_ptr<PixelBuffer> target(
      mapping.target == Target::kOpaque
          ? PixelBuffer::create(nullptr, kWidth, kHeight, PixelFormat::kRgb32, nullptr, 0)
          : polygon_scene::makeTarget(kWidth, kHeight, 0xFFFFFFFF));
  EngineFrame frame(mapping);
  for (auto _ : state) {
    frame.render(target.get());
    benchmark::DoNotOptimize(target->bits[0]);
  }
  state.SetLabel(mapping.name);
  // An item is a pixel, 2,073,600 to a frame, so the reported rate is pixels per second.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_EngineBitmapFill)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

#if ENGINE_HAVE_CAIRO
void BM_CairoBitmapFill(benchmark::State& state) {
  const Mapping& mapping = kMappings[state.range(0)];
  // Cairo draws straight into this memory, so it has to outlive the surface made over it.
  std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight, 0xFFFFFFFF);
  const cairo_format_t format = mapping.target == Target::kOpaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(frame.data()),
                                                                 format, kWidth, kHeight, kWidth * 4);
  cairo_surface_t* image = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(sharedPixels().data())), CAIRO_FORMAT_ARGB32, kSide, kSide,
      kSide * 4);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  const cairo_filter_t filters[] = {CAIRO_FILTER_NEAREST, CAIRO_FILTER_BILINEAR, CAIRO_FILTER_GOOD};
  cairo_pattern_set_filter(pattern, filters[static_cast<int>(mapping.filter)]);
  const Inverse inverse = inverseOf(mapping);
  cairo_matrix_t matrix;
  // cairo's pattern matrix maps user space into the pattern, as the fill's
  // inverse matrix does.
  cairo_matrix_init(&matrix, inverse.a, inverse.b, inverse.c, inverse.d, inverse.tx, inverse.ty);
  cairo_pattern_set_matrix(pattern, &matrix);
  cairo_t* cr = cairo_create(surface);
  // Replaces the target instead of blending with it, so an iteration does not depend on the one
  // before.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  for (auto _ : state) {
    cairo_set_source(cr, pattern);
    // cairo_fill clears the path, hence a new rectangle for each frame.
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    cairo_fill(cr);
    // Finishes pending drawing before the pixels are read directly.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(frame[0]);
  }
  cairo_destroy(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(image);
  cairo_surface_destroy(surface);
  state.SetLabel(mapping.name);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_CairoBitmapFill)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
