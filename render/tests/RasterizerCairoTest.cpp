// The rasterizer against cairo on random straight-edged polygons: exactly against cairo's samples, loosely against its anti-aliasing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "render/tests/PolygonScene.h"

namespace {

using polygon_scene::EngineScene;
using polygon_scene::Opacity;
using polygon_scene::Outline;
using polygon_scene::Polygon;

constexpr int32_t kSide = 256;
constexpr int kPolygons = 200;

#if ENGINE_HAVE_CAIRO

// Format-8 words: blue in the low byte, alpha in the high one.
uint32_t packed(const Pixel64& p) {
  return uint32_t{p.blue} | uint32_t{p.green} << 8 | uint32_t{p.red} << 16 | uint32_t{p.alpha} << 24;
}

Pixel64 unpacked(uint32_t word) {
  return Pixel64{static_cast<uint16_t>(word & 0xFF), static_cast<uint16_t>((word >> 8) & 0xFF),
                 static_cast<uint16_t>((word >> 16) & 0xFF), static_cast<uint16_t>(word >> 24)};
}

// s over d, lane by lane, with the renderer's rule.
Pixel64 over(const Pixel64& s, const Pixel64& d) {
  auto lane = [&](int sl, int dl) { return static_cast<uint16_t>(sl + ((dl * (256 - s.alpha)) >> 8)); };
  return Pixel64{lane(s.blue, d.blue), lane(s.green, d.green), lane(s.red, d.red), lane(s.alpha, d.alpha)};
}

// Which samples a polygon covers, as the renderer defines them: sub-pixel
// column c of sub-row r is sampled at (c + 0.5, r); a crossing exactly at
// the sample counts as right of it, so a sample on a left edge is outside
// and one on a right edge inside; rows run from the top end inclusive to
// the bottom end exclusive.
enum class Samples : uint8_t {
  // Exact rational geometry of the outline.
  kExact,
  // cairo's aliased fill, which samples pixel centres with left and top
  // edges inside (a probe of rectangles and diagonals through sample
  // centres shows it): each polygon is filled on a surface of one pixel per
  // sub-pixel, mirrored left to right so that x ties fall the renderer's
  // way, and moved down by half a sub-row less kRowNudge.
  kCairo,
};

// cairo's aliased fill puts a vertex lying exactly on a sample row on
// either side of it depending on the edges that meet there, so its
// polygons sit this much (a step of its fixed point) above the renderer's
// rows: x is then read that much of a row lower, a slope / 256 difference.
constexpr double kRowNudge = 1.0 / 256;

// Covered samples of the polygon in columns x0..x1 of row r, exactly: the
// winding (or parity) of the crossings strictly left of each sample centre,
// compared in integers.
void coverRowExactly(const Polygon& polygon, int32_t r, int32_t x0, int32_t x1, uint8_t* covered) {
  struct Crossing {
    int64_t twiceNumerator;  // 2 (x0 dy + (r - y0) dx): the crossing is at twiceNumerator / (2 dy)
    int64_t dy;
    int direction;
    double x;
  };
  std::vector<Crossing> crossings;
  const size_t n = polygon.points.size();
  for (size_t k = 0; k < n; ++k) {
    polygon_scene::Point a = polygon.points[k];
    polygon_scene::Point b = polygon.points[(k + 1) % n];
    if (a.y == b.y) continue;
    const int direction = a.y < b.y ? 1 : -1;
    if (a.y > b.y) std::swap(a, b);
    if (r < a.y || r >= b.y) continue;
    const int64_t dy = b.y - a.y;
    const int64_t numerator = int64_t{a.x} * dy + int64_t{r - a.y} * (b.x - a.x);
    crossings.push_back({2 * numerator, dy, direction, static_cast<double>(numerator) / dy});
  }
  std::sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
  size_t next = 0;
  int winding = 0;
  for (int32_t c = x0; c < x1; ++c) {
    while (next < crossings.size() && crossings[next].twiceNumerator < (2 * int64_t{c} + 1) * crossings[next].dy) {
      winding += polygon.rule == EdgeRule::kWinding ? crossings[next].direction : 1;
      ++next;
    }
    covered[c - x0] = polygon.rule == EdgeRule::kWinding ? winding != 0 : (winding & 1) != 0;
  }
}

// The renderer's result predicted from covered samples. Each sample keeps
// its stack of covering fills composed two ways: by itself, as the
// coverage sums of a partly covered pixel use it, and over the background,
// as whole pixels under one stack are composed. A pixel whose samples all
// hold the same stack takes the second; any other pixel the sum of the
// first over its samples, divided by their count and laid over the
// background.
class SampleModel {
 public:
  SampleModel(Samples samples, int32_t factor, uint32_t background)
      : m_samples(samples),
        m_factor(factor),
        m_side(kSide * factor),
        m_background(unpacked(background)),
        m_alone(static_cast<size_t>(m_side) * m_side),
        m_overBackground(static_cast<size_t>(m_side) * m_side, m_background),
        m_stack(static_cast<size_t>(m_side) * m_side, 0) {
    if (samples == Samples::kCairo) m_mask = cairo_image_surface_create(CAIRO_FORMAT_A8, m_side, m_side);
  }
  ~SampleModel() {
    if (m_mask != nullptr) cairo_surface_destroy(m_mask);
  }

  void add(const Polygon& polygon, uint64_t id) {
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (const polygon_scene::Point& p : polygon.points) {
      x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    x0 = std::clamp(x0 - 1, 0, m_side), x1 = std::clamp(x1 + 2, 0, m_side);
    y0 = std::clamp(y0 - 1, 0, m_side), y1 = std::clamp(y1 + 2, 0, m_side);
    if (x0 >= x1 || y0 >= y1) return;
    std::vector<uint8_t> covered(static_cast<size_t>(x1 - x0) * (y1 - y0));
    if (m_samples == Samples::kExact) {
      for (int32_t y = y0; y < y1; ++y) coverRowExactly(polygon, y, x0, x1, &covered[static_cast<size_t>(y - y0) * (x1 - x0)]);
    } else {
      coverWithCairo(polygon, x0, x1, y0, y1, covered.data());
    }
    const bool opaque = polygon.colour.alpha == 255;
    for (int32_t y = y0; y < y1; ++y) {
      for (int32_t x = x0; x < x1; ++x) {
        if (covered[static_cast<size_t>(y - y0) * (x1 - x0) + (x - x0)] == 0) continue;
        const size_t i = static_cast<size_t>(y) * m_side + x;
        // An opaque fill hides every stack below it.
        m_alone[i] = opaque ? polygon.colour : over(polygon.colour, m_alone[i]);
        m_overBackground[i] = over(polygon.colour, m_overBackground[i]);
        m_stack[i] = opaque ? id : m_stack[i] * 0x100000001B3ull + id;
      }
    }
  }

  // The predicted pixel, and whether its samples differ (an edge pixel).
  // A pixel under one stack may also come out of the summed form when a
  // crossing that changes nothing visible splits its run; that value goes
  // to *alternative (else it repeats the prediction).
  uint32_t pixel(int32_t px, int32_t py, bool* partial, uint32_t* alternative) const {
    const size_t first = static_cast<size_t>(py * m_factor) * m_side + px * m_factor;
    bool same = true;
    uint32_t sums[4] = {};
    for (int32_t sy = 0; sy < m_factor; ++sy) {
      for (int32_t sx = 0; sx < m_factor; ++sx) {
        const size_t i = static_cast<size_t>(py * m_factor + sy) * m_side + px * m_factor + sx;
        same = same && m_stack[i] == m_stack[first];
        sums[0] += m_alone[i].blue, sums[1] += m_alone[i].green, sums[2] += m_alone[i].red, sums[3] += m_alone[i].alpha;
      }
    }
    // At factor 1 a pixel counts as an edge pixel where the stack changes
    // from its left neighbour.
    *partial = !same || (m_factor == 1 && px > 0 && m_stack[first] != m_stack[first - 1]);
    const int shift = m_factor == 4 ? 4 : m_factor == 2 ? 2 : 0;
    const Pixel64 sum{static_cast<uint16_t>(sums[0] >> shift), static_cast<uint16_t>(sums[1] >> shift),
                      static_cast<uint16_t>(sums[2] >> shift), static_cast<uint16_t>(sums[3] >> shift)};
    // A pixel with no coverage at all is not written.
    const uint32_t summed = sums[3] == 0 ? packed(m_background) : packed(over(sum, m_background));
    const uint32_t whole = packed(m_overBackground[first]);
    const uint32_t predicted = same ? whole : summed;
    *alternative = same && m_factor > 1 ? summed : predicted;
    return predicted;
  }

 private:
  void coverWithCairo(const Polygon& polygon, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* covered) {
    cairo_surface_flush(m_mask);
    uint8_t* data = cairo_image_surface_get_data(m_mask);
    const int stride = cairo_image_surface_get_stride(m_mask);
    // The mask is mirrored: sample column x lies at m_side - 1 - x.
    for (int32_t y = y0; y < y1; ++y) std::memset(data + static_cast<ptrdiff_t>(y) * stride + m_side - x1, 0, x1 - x0);
    cairo_surface_mark_dirty(m_mask);
    cairo_t* cr = cairo_create(m_mask);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_matrix_t mirror;
    cairo_matrix_init(&mirror, -1, 0, 0, 1, m_side, 0);
    cairo_set_matrix(cr, &mirror);
    polygon_scene::tracePolygon(cr, polygon, 1.0, 0, 0.5 - kRowNudge);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(m_mask);
    for (int32_t y = y0; y < y1; ++y) {
      const uint8_t* row = data + static_cast<ptrdiff_t>(y) * stride;
      for (int32_t x = x0; x < x1; ++x) covered[static_cast<size_t>(y - y0) * (x1 - x0) + (x - x0)] = row[m_side - 1 - x] != 0;
    }
  }

  Samples m_samples;
  int32_t m_factor;
  int32_t m_side;  // samples
  Pixel64 m_background;
  std::vector<Pixel64> m_alone;
  std::vector<Pixel64> m_overBackground;
  std::vector<uint64_t> m_stack;  // a hash of the fills above the last opaque one; 0 for none
  cairo_surface_t* m_mask = nullptr;
};

// Whether some edge passes so close to one of the pixel's samples that the
// renderer's 16.16 slope, short of the true one by under a 65,536th of a
// sub-pixel per row, may put the sample on the other side; with cairo's
// samples also the slope times the nudge.
bool nearTie(const std::vector<Polygon>& polygons, int32_t px, int32_t py, int32_t factor, Samples samples) {
  for (const Polygon& polygon : polygons) {
    const size_t n = polygon.points.size();
    for (size_t k = 0; k < n; ++k) {
      polygon_scene::Point a = polygon.points[k];
      polygon_scene::Point b = polygon.points[(k + 1) % n];
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      const double slope = static_cast<double>(b.x - a.x) / (b.y - a.y);
      for (int32_t r = std::max(py * factor, a.y); r < std::min((py + 1) * factor, b.y); ++r) {
        const double x = a.x + (r - a.y) * slope;
        double tolerance = (r - a.y + 2) / 65536.0;
        if (samples == Samples::kCairo) tolerance += std::abs(slope) * kRowNudge + 1e-9;
        for (int32_t c = px * factor; c < (px + 1) * factor; ++c) {
          if (std::abs(x - (c + 0.5)) <= tolerance) return true;
        }
      }
    }
  }
  return false;
}

struct RenderedScene {
  std::vector<Polygon> polygons;
  std::unique_ptr<PixelBuffer> target;
  const uint32_t* pixels() const { return reinterpret_cast<const uint32_t*>(target->bits); }
};

RenderedScene renderScene(uint32_t seed, Opacity opacity, int32_t factor, uint32_t background, Outline outline) {
  RenderedScene scene;
  std::mt19937 random(seed);
  scene.polygons = polygon_scene::randomPolygons(random, kPolygons, {kSide, kSide, factor, 4, 96}, opacity, outline);
  scene.target.reset(polygon_scene::makeTarget(kSide, kSide, background));
  EngineScene engine(scene.polygons, factor);
  engine.render(scene.target.get());
  return scene;
}

struct SceneCase {
  const char* name;
  uint32_t seed;
  Opacity opacity;
  int32_t factor;
  uint32_t background;
};

const SceneCase kScenes[] = {
    {"opaque, factor 4, clear background", 1, Opacity::kOpaque, 4, 0x00000000},
    {"translucent, factor 4, grey background", 2, Opacity::kTranslucent, 4, 0xFF808080},
    {"mixed, factor 4, white background", 3, Opacity::kMixed, 4, 0xFFFFFFFF},
    {"mixed, factor 2, clear background", 4, Opacity::kMixed, 2, 0x00000000},
    {"opaque, factor 1, white background", 5, Opacity::kOpaque, 1, 0xFFFFFFFF},
    {"translucent, factor 1, clear background", 6, Opacity::kTranslucent, 1, 0x00000000},
};

struct ModelComparison {
  polygon_scene::FrameDifference difference;
  int edgePixels = 0;
  int farFromTies = 0;  // differing pixels with no near tie
};

ModelComparison compareWithModel(const RenderedScene& scene, const SceneCase& c, Samples samples) {
  SampleModel model(samples, c.factor, c.background);
  for (size_t i = 0; i < scene.polygons.size(); ++i) model.add(scene.polygons[i], i + 1);
  std::vector<uint32_t> expected(kSide * kSide);
  std::vector<uint32_t> alternative(kSide * kSide);
  ModelComparison result;
  for (int32_t y = 0; y < kSide; ++y) {
    for (int32_t x = 0; x < kSide; ++x) {
      bool partial = false;
      expected[y * kSide + x] = model.pixel(x, y, &partial, &alternative[y * kSide + x]);
      result.edgePixels += partial;
    }
  }
  // A pixel that took the other legitimate form counts as the prediction.
  for (int32_t i = 0; i < kSide * kSide; ++i) {
    if (scene.pixels()[i] == alternative[i]) expected[i] = alternative[i];
  }
  result.difference = polygon_scene::compareFrames(scene.pixels(), expected.data(), kSide * kSide);
  for (int32_t i = 0; i < kSide * kSide; ++i) {
    if (scene.pixels()[i] != expected[i] && !nearTie(scene.polygons, i % kSide, i / kSide, c.factor, samples)) {
      ++result.farFromTies;
    }
  }
  return result;
}

// What `samples` flipped samples can move a pixel by: each at most
// 255 / (factor x factor), and a flip may turn a whole pixel into a summed
// one, which rounds differently by a few units; at factor 1 one sample is
// the whole pixel.
int samplesWorth(int samples, int32_t factor) { return std::min(255, samples * 255 / (factor * factor) + 4); }

// Against the exact samples every pixel agrees except near ties, in scenes
// of simple outlines and of outlines that cross themselves, under both fill
// rules.
TEST(RasterizerAgainstCairo, EveryPixelMatchesTheExactSamplesExceptNearTies) {
  for (Outline outline : {Outline::kSimple, Outline::kAnyOrder}) {
    for (const SceneCase& c : kScenes) {
      SCOPED_TRACE(c.name);
      const RenderedScene scene = renderScene(c.seed, c.opacity, c.factor, c.background, outline);
      ASSERT_NE(scene.target, nullptr);
      ASSERT_NE(scene.target->bits, nullptr);
      const ModelComparison m = compareWithModel(scene, c, Samples::kExact);
      std::printf("[ exact    ] %-10s %-40s %s of %d edge pixels, %d away from a tie\n",
                  outline == Outline::kSimple ? "simple" : "any order", c.name, describe(m.difference).c_str(),
                  m.edgePixels, m.farFromTies);
      EXPECT_EQ(m.farFromTies, 0) << describe(m.difference);
      EXPECT_LE(m.difference.largest, samplesWorth(1, c.factor)) << describe(m.difference);
      EXPECT_LE(m.difference.pixelsDiffering, std::max(8, m.edgePixels / 50)) << describe(m.difference);
    }
  }
}

// cairo's aliased samples agree with the exact ones except near ties and at
// a few vertices where the outline's edges meet in a spike, which cairo
// resolves its own way (up to a few samples, in under 1% of the edge
// pixels); the outlines here are simple.
TEST(RasterizerAgainstCairo, PixelsMatchCairosAliasedSamplesExceptNearTies) {
  for (const SceneCase& c : kScenes) {
    SCOPED_TRACE(c.name);
    const RenderedScene scene = renderScene(c.seed, c.opacity, c.factor, c.background, Outline::kSimple);
    const ModelComparison m = compareWithModel(scene, c, Samples::kCairo);
    std::printf("[ cairo 1x ] %-51s %s of %d edge pixels, %d away from a tie\n", c.name,
                describe(m.difference).c_str(), m.edgePixels, m.farFromTies);
    EXPECT_LE(m.farFromTies, std::max(4, m.edgePixels / 100)) << describe(m.difference);
    EXPECT_LE(m.difference.largest, samplesWorth(4, c.factor)) << describe(m.difference);
    EXPECT_LE(m.difference.pixelsDiffering, std::max(8, m.edgePixels / 50)) << describe(m.difference);
  }
}

// cairo's own anti-aliasing samples on a finer grid (or another 4 x 4 one
// for the fast mode) and rounds its compositing, so the images differ at
// every edge. The renderer's samples lie half a sub-row above pixel-centre
// sampling, which cairo is given as a shift. At factor 4 a pixel crossed by
// one edge has its coverage within a quarter column on each of four
// sub-rows of the true area, a quarter of the pixel or 64 levels; a pixel
// that two edges or a corner cross, twice that. The fast mode's grid adds
// its own error of the same kind, and every translucent composition rounds
// by a unit. About a fifth of the pixels are edge pixels, each off by a
// sixteenth of a level range on average, so the means stay near 1.5.
TEST(RasterizerAgainstCairo, ImagesStayCloseToCairosAntiAliasing) {
  for (const SceneCase& c : kScenes) {
    if (c.factor != 4) continue;
    SCOPED_TRACE(c.name);
    const RenderedScene scene = renderScene(c.seed, c.opacity, c.factor, c.background, Outline::kAnyOrder);
    for (const polygon_scene::CairoBound& bound : polygon_scene::kCairoBounds) {
      std::vector<uint32_t> cairoPixels(kSide * kSide, c.background);
      cairo_surface_t* surface = cairo_image_surface_create_for_data(
          reinterpret_cast<unsigned char*>(cairoPixels.data()), CAIRO_FORMAT_ARGB32, kSide, kSide, kSide * 4);
      polygon_scene::drawWithCairo(surface, scene.polygons, c.factor, bound.antialias, 0, 0.5 / c.factor);
      cairo_surface_flush(surface);
      cairo_surface_destroy(surface);
      const polygon_scene::FrameDifference d = polygon_scene::compareFrames(scene.pixels(), cairoPixels.data(), kSide * kSide);
      std::printf("[ cairo %-7s] %-44s %s\n", bound.name, c.name, describe(d).c_str());
      for (double mean : d.mean) EXPECT_LE(mean, bound.mean) << bound.name << ": " << describe(d);
      EXPECT_LE(d.largest, bound.largest) << bound.name << ": " << describe(d);
      // The covered area agrees within half a percent on a clear background.
      if (c.background == 0) {
        int64_t ours = 0, theirs = 0;
        for (int i = 0; i < kSide * kSide; ++i) ours += scene.pixels()[i] >> 24, theirs += cairoPixels[i] >> 24;
        std::printf("[ cairo %-7s] covered area: ours / cairo's = %.5f (%lld / %lld)\n", bound.name,
                    static_cast<double>(ours) / theirs, static_cast<long long>(ours), static_cast<long long>(theirs));
        EXPECT_NEAR(static_cast<double>(ours) / theirs, 1.0, 0.005) << bound.name;
      }
    }
  }
}

#else

TEST(RasterizerAgainstCairo, NeedsCairo) { GTEST_SKIP() << "cairo was not found when the tests were configured"; }

#endif

}  // namespace
