// Shapes with quadratic sides through the edge builder and the rasterizer against cairo's anti-aliasing of the same curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "render/tests/CurvedScene.h"
#include "render/tests/PolygonScene.h"

namespace {

using polygon_scene::CurvedShape;
using polygon_scene::EngineCurvedScene;
using polygon_scene::FrameDifference;
using polygon_scene::describe;
using polygon_scene::Opacity;
using polygon_scene::Outline;

constexpr int32_t kSide = 256;

#if ENGINE_HAVE_CAIRO

struct Frames {
  std::unique_ptr<PixelBuffer> ours;
  std::vector<uint32_t> theirs;
  polygon_scene::EdgeCounts edges;
  const uint32_t* oursPixels() const { return reinterpret_cast<const uint32_t*>(ours->bits); }
};

// Both renderings of the shapes at factor 4 over the background; cairo is
// moved half a sub-row down to sample where the rasterizer does.
Frames renderBoth(const std::vector<CurvedShape>& shapes, uint32_t background, cairo_antialias_t antialias) {
  constexpr int32_t kFactor = 4;
  Frames frames;
  frames.ours.reset(polygon_scene::makeTarget(kSide, kSide, background));
  EngineCurvedScene engine(shapes, kFactor);
  frames.edges = engine.countEdges();
  engine.render(frames.ours.get());
  frames.theirs.assign(kSide * kSide, background);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(frames.theirs.data()), CAIRO_FORMAT_ARGB32, kSide, kSide, kSide * 4);
  polygon_scene::drawCurvedWithCairo(surface, shapes, kFactor, antialias, 0, 0.5 / kFactor);
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  return frames;
}

double alphaRatio(const Frames& frames) {
  int64_t ours = 0, theirs = 0;
  for (int i = 0; i < kSide * kSide; ++i) ours += frames.oursPixels()[i] >> 24, theirs += frames.theirs[i] >> 24;
  return static_cast<double>(ours) / static_cast<double>(theirs);
}

// Curved frames keep the straight-edged test's bounds (kCairoBounds): the
// curves add no error of their own worth a bound. The edge builder's curves
// are stepped per sub-row on the exact curve; the builder draws a curve
// whose control point lies under two sub-pixels from its chord's middle as
// the chord, which moves it by under one sub-pixel, and snaps a control
// point within three sub-pixels past an end onto it, a move of under a
// sub-pixel and a half at the curve's middle; cairo flattens to a tenth of a
// pixel. Each moves an edge pixel's coverage by at most a quarter of the
// pixel, as the sampling does.

struct SceneCase {
  const char* name;
  uint32_t seed;
  Opacity opacity;
  Outline outline;
  uint32_t background;
  int32_t maxSize;  // pixels; past 64 most curves are split for their size
};

const SceneCase kScenes[] = {
    {"opaque, simple, clear background", 11, Opacity::kOpaque, Outline::kSimple, 0x00000000, 96},
    {"translucent, any order, grey background", 12, Opacity::kTranslucent, Outline::kAnyOrder, 0xFF808080, 96},
    {"mixed, any order, white background", 13, Opacity::kMixed, Outline::kAnyOrder, 0xFFFFFFFF, 96},
    {"translucent, any order, clear background", 14, Opacity::kTranslucent, Outline::kAnyOrder, 0x00000000, 200},
    {"opaque, any order, small, white background", 15, Opacity::kOpaque, Outline::kAnyOrder, 0xFFFFFFFF, 24},
};

std::vector<CurvedShape> sceneOf(const SceneCase& c, int count, int curvedPercent) {
  std::mt19937 random(c.seed);
  const std::vector<polygon_scene::Polygon> polygons =
      polygon_scene::randomPolygons(random, count, {kSide, kSide, 4, 4, c.maxSize}, c.opacity, c.outline);
  return polygon_scene::bentPolygons(polygons, random, 0.5, curvedPercent);
}

// 200 shapes, three sides in four curved, against both of cairo's modes: the
// images stay as close as straight-edged ones do, and on a clear background
// the covered area agrees within half a percent (a curve drawn as its chord
// or bulging the wrong way loses several percent).
TEST(RasterizerCurvesAgainstCairo, ImagesStayCloseToCairosAntiAliasing) {
  for (const SceneCase& c : kScenes) {
    SCOPED_TRACE(c.name);
    const std::vector<CurvedShape> shapes = sceneOf(c, 200, 75);
    for (const polygon_scene::CairoBound& mode : polygon_scene::kCairoBounds) {
      const Frames frames = renderBoth(shapes, c.background, mode.antialias);
      ASSERT_NE(frames.ours, nullptr);
      ASSERT_NE(frames.ours->bits, nullptr);
      ASSERT_GT(frames.edges.curved, frames.edges.edges / 4) << "the scene should be mostly curves";
      const FrameDifference d = polygon_scene::compareFrames(frames.oursPixels(), frames.theirs.data(), kSide * kSide);
      std::printf("[ cairo %-7s] %-44s %s; %lld edges, %lld curved\n", mode.name, c.name, describe(d).c_str(),
                  static_cast<long long>(frames.edges.edges), static_cast<long long>(frames.edges.curved));
      for (double mean : d.mean) EXPECT_LE(mean, mode.mean) << mode.name << ": " << describe(d);
      EXPECT_LE(d.largest, mode.largest) << mode.name << ": " << describe(d);
      if (c.background == 0) {
        const double ratio = alphaRatio(frames);
        std::printf("[ cairo %-7s] covered area: ours / cairo's = %.5f\n", mode.name, ratio);
        EXPECT_NEAR(ratio, 1.0, 0.005) << mode.name;
      }
    }
  }
}

// The length of the outline, in pixels, with each curve's control polygon
// standing for the curve (a little longer than it).
double outlineLength(const CurvedShape& shape) {
  double length = 0;
  for (const QuadCurve& c : shape.sides) {
    if (c.isLine) {
      length += std::hypot(c.end.x - c.start.x, c.end.y - c.start.y);
    } else {
      length += std::hypot(c.control.x - c.start.x, c.control.y - c.start.y) +
                std::hypot(c.end.x - c.control.x, c.end.y - c.control.y);
    }
  }
  return length / 4;
}

// One opaque shape at a time on a clear background, every side curved, so
// that a fault on one curve is not lost in a crowd: the covered areas differ
// by no more than the outline moved by 0.15 pixels (0.6 sub-pixels) along
// its length. The builder draws a curve within a sub-pixel of itself (a
// chord for a control point under two sub-pixels off its middle); cairo
// flattens to chords within a tenth of a pixel inside each curve. Straight
// outlines stay within 0.05; a curve drawn as its chord misses by a twelfth
// of its length, over a pixel here.
TEST(RasterizerCurvesAgainstCairo, EachShapeCoversCairosArea) {
  const SceneCase sizes[] = {
      {"small", 21, Opacity::kOpaque, Outline::kSimple, 0, 40},
      {"medium", 22, Opacity::kOpaque, Outline::kSimple, 0, 120},
      {"large, split for size", 23, Opacity::kOpaque, Outline::kSimple, 0, 240},
      {"large, crossing itself", 24, Opacity::kOpaque, Outline::kAnyOrder, 0, 240},
  };
  constexpr double kOffsetBound = 0.15;  // pixels
  for (const SceneCase& c : sizes) {
    SCOPED_TRACE(c.name);
    const std::vector<CurvedShape> shapes = sceneOf(c, 40, 100);
    double worstOffset = 0;
    int worstLargest = 0;
    for (size_t i = 0; i < shapes.size(); ++i) {
      SCOPED_TRACE(i);
      const std::vector<CurvedShape> one{shapes[i]};
      const Frames frames = renderBoth(one, 0, CAIRO_ANTIALIAS_DEFAULT);
      int64_t ours = 0, theirs = 0;
      for (int k = 0; k < kSide * kSide; ++k) ours += frames.oursPixels()[k] >> 24, theirs += frames.theirs[k] >> 24;
      const double offset = std::abs(static_cast<double>(ours - theirs)) / 255 / outlineLength(shapes[i]);
      const FrameDifference d = polygon_scene::compareFrames(frames.oursPixels(), frames.theirs.data(), kSide * kSide);
      worstOffset = std::max(worstOffset, offset);
      worstLargest = std::max(worstLargest, d.largest);
      EXPECT_LE(offset, kOffsetBound) << describe(d);
      EXPECT_LE(d.largest, 128) << describe(d);
    }
    std::printf("[ one shape ] %-24s worst area difference over length %.4f px, largest difference %d\n", c.name,
                worstOffset, worstLargest);
  }
}

#else

TEST(RasterizerCurvesAgainstCairo, NeedsCairo) { GTEST_SKIP() << "cairo was not found when the tests were configured"; }

#endif

}  // namespace
