// The stroker against cairo's stroker on random polylines: coverage of every pixel and in total, within the bounds written below.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "render/tests/StrokeScene.h"

namespace {

#if ENGINE_HAVE_CAIRO

constexpr int32_t kSide = 256;
constexpr int32_t kFactor = 4;
constexpr int kPolylines = 100;
constexpr uint32_t kBlack = 0xFF000000;

// The bounds. cairo strokes with the stroker's width (twice the half
// width, rounded down); its path is moved down by half a sub-row because
// the engine samples each sub-row at its top. What remains:
// - the side offsets are whole sub-pixel vectors, so each side lies up to
//   0.71 sub-pixels off (the stroke up to 0.36 pixels too wide or narrow
//   along its length): the totals differ by at most 1% plus that band
//   (measured: at most 0.83 of the band);
// - the engine samples a 4x4 grid where cairo computes areas and its round
//   pieces are quadratics: a pixel differs by at most 64 of 255 (a quarter
//   pixel) but at 1% of the pixels either draws touches (measured: 0.42%),
//   and by at most 128 anywhere (measured: 108).
constexpr double kTotalShare = 0.01;
constexpr double kSideBandPixels = 0.36;
constexpr int kPixelBound = 64;
constexpr double kOutlierShare = 0.01;
constexpr int kWorstPixelBound = 128;

TEST(StrokerCairo, RandomPolylinesMatchCairosStrokes) {
  std::mt19937 random(2026);
  const std::vector<stroke_scene::StrokePath> paths = stroke_scene::randomPolylines(random, kPolylines, kSide, kFactor, 25);
  double worstTotal = 0, worstShare = 0;
  int worstPixel = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::vector<stroke_scene::StrokePath> one{paths[i]};
    std::unique_ptr<PixelBuffer> target(PixelBuffer::create(nullptr, kSide, kSide, PixelFormat::kArgb32, nullptr, 0));
    ASSERT_NE(target, nullptr);
    for (int32_t y = 0; y < kSide; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(target->bits + static_cast<ptrdiff_t>(y) * target->rowBytes);
      std::fill(row, row + kSide, kBlack);
    }
    stroke_scene::EngineStrokes engine(one, kFactor);
    engine.render(target.get());

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, kSide, kSide);
    cairo_t* cr = cairo_create(surface);
    stroke_scene::strokeWithCairo(cr, one, kFactor, 0.5 / kFactor);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const unsigned char* theirs = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);

    double ourTotal = 0, theirTotal = 0;
    int touched = 0, outliers = 0, worst = 0;
    for (int32_t y = 0; y < kSide; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(target->bits + static_cast<ptrdiff_t>(y) * target->rowBytes);
      for (int32_t x = 0; x < kSide; ++x) {
        const int ours = static_cast<int>((row[x] >> 16) & 0xFF);
        const int cairo = theirs[y * stride + x];
        ourTotal += ours;
        theirTotal += cairo;
        if (ours != 0 || cairo != 0) ++touched;
        const int delta = std::abs(ours - cairo);
        if (delta > kPixelBound) ++outliers;
        worst = std::max(worst, delta);
      }
    }
    cairo_surface_destroy(surface);
    ASSERT_GT(theirTotal, 0) << "polyline " << i;
    const double total = std::abs(ourTotal - theirTotal) / theirTotal;
    double length = 0;
    for (const QuadCurve& c : paths[i].segments) length += std::hypot(c.end.x - c.start.x, c.end.y - c.start.y) / kFactor;
    const double totalBound = kTotalShare + length * kSideBandPixels * 255 / theirTotal;
    const double share = static_cast<double>(outliers) / touched;
    worstTotal = std::max(worstTotal, total / totalBound);
    worstShare = std::max(worstShare, share);
    worstPixel = std::max(worstPixel, worst);
    EXPECT_LE(total, totalBound) << "polyline " << i;
    EXPECT_LE(share, kOutlierShare) << "polyline " << i;
    EXPECT_LE(worst, kWorstPixelBound) << "polyline " << i;
  }
  std::printf("worst total difference %.2f of its bound, worst outlier share %.4f, worst pixel %d\n", worstTotal, worstShare,
              worstPixel);
}

#else

TEST(StrokerCairo, RandomPolylinesMatchCairosStrokes) { GTEST_SKIP() << "built without cairo"; }

#endif

}  // namespace
