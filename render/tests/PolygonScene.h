// Random straight-edged polygon scenes drawn by the rasterizer and by cairo, for the differential test and the bench.
#pragma once

#if ENGINE_HAVE_CAIRO
#include <cairo.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "render/BlendModes.h"
#include "render/FillNode.h"
#include "render/PixelBuffer.h"
#include "render/RasterEdge.h"
#include "render/Rasterizer.h"
#include "render/RendererRecords.h"

namespace polygon_scene {

struct Point {
  int32_t x;  // sub-pixels
  int32_t y;
};

// One polygon: its outline in sub-pixels of the scene's factor, its
// premultiplied colour and its fill rule.
struct Polygon {
  std::vector<Point> points;
  Pixel64 colour;
  EdgeRule rule = EdgeRule::kEvenOdd;
};

enum class Opacity : uint8_t { kOpaque, kTranslucent, kMixed };
// Simple outlines take their corners in angle order around the box's
// centre; outlines in any order cross themselves about one time in three.
enum class Outline : uint8_t { kSimple, kAnyOrder };

struct SceneShape {
  int32_t width;   // pixels
  int32_t height;
  int32_t factor;  // sub-pixels per pixel
  int32_t minSize;  // polygon box sides, pixels
  int32_t maxSize;
};

// count polygons of 3 to 8 vertices, each inside a random box that may
// reach a little beyond the target.
inline std::vector<Polygon> randomPolygons(std::mt19937& random, int count, const SceneShape& shape, Opacity opacity,
                                           Outline outline) {
  std::vector<Polygon> polygons(count);
  auto uniform = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<uint32_t>(hi - lo + 1)); };
  const int margin = shape.maxSize / 4;
  for (Polygon& polygon : polygons) {
    const int boxWidth = uniform(shape.minSize, shape.maxSize) * shape.factor;
    const int boxHeight = uniform(shape.minSize, shape.maxSize) * shape.factor;
    const int left = uniform(-margin, shape.width + margin - boxWidth / shape.factor) * shape.factor;
    const int top = uniform(-margin, shape.height + margin - boxHeight / shape.factor) * shape.factor;
    const int corners = uniform(3, 8);
    for (int i = 0; i < corners; ++i) {
      polygon.points.push_back(Point{left + uniform(0, boxWidth), top + uniform(0, boxHeight)});
    }
    if (outline == Outline::kSimple) {
      const double cx = left + boxWidth / 2.0, cy = top + boxHeight / 2.0;
      std::sort(polygon.points.begin(), polygon.points.end(), [&](const Point& a, const Point& b) {
        return std::atan2(a.y - cy, a.x - cx) < std::atan2(b.y - cy, b.x - cx);
      });
    }
    const bool opaque = opacity == Opacity::kOpaque || (opacity == Opacity::kMixed && random() % 2 == 0);
    const int alpha = opaque ? 255 : uniform(48, 224);
    auto lane = [&] { return static_cast<uint16_t>(uniform(0, alpha)); };
    polygon.colour = Pixel64{lane(), lane(), lane(), static_cast<uint16_t>(alpha)};
    polygon.rule = random() % 2 == 0 ? EdgeRule::kEvenOdd : EdgeRule::kWinding;
  }
  return polygons;
}

// Makes a fill solid in the premultiplied colour the first time and unlinks
// it from the previous frame's list.
inline void prepareSolidFill(FillNode& fill, Rasterizer& rasterizer, const Pixel64& colour) {
  if (fill.rasterizer == nullptr) {
    fill_node::init(fill, &rasterizer);
    fill_node::setKind(fill, FillKind::kSolid);
    fill.colour = colour;
    fill.blendMode = colour.alpha == 255 ? 0 : 1;
    fill_node::prepareSpans(fill);
  }
  fill.next = nullptr;
}

// Starts a frame of a scene: the target, the clip and the factor, fill lists
// of 24 entries, and the target taken as holding valid pixels, so translucent
// shapes compose over what is there.
inline void beginFrame(Rasterizer& rasterizer, PixelBuffer* target, const IntRect* clip, int32_t factor) {
  rasterizer.setTarget(target, clip, factor);
  rasterizer.movieVersion = 8;  // fill lists of 24 entries
  rasterizer.targetValid = 1;
  rasterizer.resetRows();
}

// The rasterizer's side: fills and edges for every polygon, added one shape
// per polygon above the ones before, then rendered in one flush.
class EngineScene {
 public:
  EngineScene(const std::vector<Polygon>& polygons, int32_t factor)
      : m_rasterizer(m_records, nullptr), m_factor(factor), m_polygons(polygons) {
    m_fills.resize(polygons.size());
    size_t edgeCount = 0;
    for (const Polygon& polygon : polygons) edgeCount += polygon.points.size();
    m_edges.resize(edgeCount);
  }
  ~EngineScene() {
    for (FillNode& fill : m_fills) fill_node::dispose(fill);
  }

  Rasterizer& rasterizer() { return m_rasterizer; }

  // Draws the scene into a format-8 buffer whose rows hold the background,
  // inside the clip when one is given. The target counts as holding valid
  // pixels, so translucent shapes compose over what is there.
  void render(PixelBuffer* target, const IntRect* clip = nullptr) {
    beginFrame(m_rasterizer, target, clip, m_factor);
    size_t edgeIndex = 0;
    for (size_t i = 0; i < m_polygons.size(); ++i) {
      const Polygon& polygon = m_polygons[i];
      FillNode& fill = m_fills[i];
      prepareSolidFill(fill, m_rasterizer, polygon.colour);
      RasterEdge* first = nullptr;
      RasterEdge** link = &first;
      const size_t n = polygon.points.size();
      for (size_t k = 0; k < n; ++k) {
        const Point a = polygon.points[k];
        const Point b = polygon.points[(k + 1) % n];
        if (a.y == b.y) continue;  // builders hand over no horizontal edges
        RasterEdge& edge = m_edges[edgeIndex++];
        edge = RasterEdge{};
        const bool down = a.y < b.y;
        const Point top = down ? a : b;
        const Point bottom = down ? b : a;
        edge.x0 = static_cast<int16_t>(top.x);
        edge.y0 = static_cast<int16_t>(top.y);
        edge.x1 = static_cast<int16_t>(bottom.x);
        edge.y1 = static_cast<int16_t>(bottom.y);
        edge.cx = edge.x0;
        edge.cy = edge.y0;
        edge.straight = 1;
        edge.rule = static_cast<uint8_t>(polygon.rule);
        edge.direction = down ? 1 : -1;
        edge.fill0 = &fill;
        *link = &edge;
        link = &edge.next;
      }
      (void)m_rasterizer.addShape(first, &fill, nullptr, nullptr);
    }
    m_rasterizer.flush();
  }

 private:
  RendererRecords m_records;
  Rasterizer m_rasterizer;
  int32_t m_factor;
  const std::vector<Polygon>& m_polygons;
  std::vector<FillNode> m_fills;
  std::vector<RasterEdge> m_edges;
};

// A format-8 buffer of the given background, rows top-down.
inline PixelBuffer* makeTarget(int32_t width, int32_t height, uint32_t background) {
  PixelBuffer* buffer = PixelBuffer::create(nullptr, width, height, PixelFormat::kArgb32, nullptr, 0);
  if (buffer == nullptr || buffer->bits == nullptr) return buffer;
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(buffer->bits + static_cast<ptrdiff_t>(y) * buffer->rowBytes);
    std::fill(row, row + width, background);
  }
  return buffer;
}

// Per-channel differences of two format-8 images of `count` pixels.
struct FrameDifference {
  double mean[4] = {};  // blue, green, red, alpha
  int largest = 0;
  int64_t pixelsDiffering = 0;

  double largestMean() const { return std::max({mean[0], mean[1], mean[2], mean[3]}); }
};

inline FrameDifference compareFrames(const uint32_t* a, const uint32_t* b, size_t count) {
  FrameDifference d;
  int64_t sums[4] = {};
  for (size_t i = 0; i < count; ++i) {
    int worst = 0;
    for (int lane = 0; lane < 4; ++lane) {
      const int delta =
          std::abs(static_cast<int>((a[i] >> (8 * lane)) & 0xFF) - static_cast<int>((b[i] >> (8 * lane)) & 0xFF));
      sums[lane] += delta;
      worst = std::max(worst, delta);
    }
    d.largest = std::max(d.largest, worst);
    d.pixelsDiffering += worst > 0;
  }
  for (int lane = 0; lane < 4; ++lane) d.mean[lane] = static_cast<double>(sums[lane]) / static_cast<double>(count);
  return d;
}

inline std::string describe(const FrameDifference& d) {
  char text[200];
  std::snprintf(text, sizeof text, "mean |d| b %.4f g %.4f r %.4f a %.4f, largest %d, %lld pixels differ", d.mean[0],
                d.mean[1], d.mean[2], d.mean[3], d.largest, static_cast<long long>(d.pixelsDiffering));
  return text;
}

// ---- cairo's side ----------------------------------------------------------
#if ENGINE_HAVE_CAIRO
// How far a frame may stay from cairo's at each of its anti-aliasing modes:
// the mean absolute difference per channel, over every pixel, and the
// largest (the straight-edged differential test gives the reasoning).
struct CairoBound {
  cairo_antialias_t antialias;
  const char* name;
  double mean;
  int largest;
};
inline constexpr CairoBound kCairoBounds[] = {{CAIRO_ANTIALIAS_DEFAULT, "default", 2.0, 128},
                                              {CAIRO_ANTIALIAS_FAST, "fast", 3.0, 160}};


// The polygon's outline as a cairo path, scaled from sub-pixels by `scale`
// and moved by (dx, dy) in the path's units.
inline void tracePolygon(cairo_t* cr, const Polygon& polygon, double scale, double dx, double dy) {
  cairo_new_path(cr);
  for (size_t k = 0; k < polygon.points.size(); ++k) {
    const double x = polygon.points[k].x * scale + dx;
    const double y = polygon.points[k].y * scale + dy;
    if (k == 0) {
      cairo_move_to(cr, x, y);
    } else {
      cairo_line_to(cr, x, y);
    }
  }
  cairo_close_path(cr);
  cairo_set_fill_rule(cr, polygon.rule == EdgeRule::kWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

// Sets the premultiplied colour exactly: cairo keeps 16 bits a channel
// (the product times 65,535) and its 32-bit surfaces take the high byte,
// which gives back each 8-bit lane.
inline void setSourceColour(cairo_t* cr, const Pixel64& colour) {
  const double alpha = colour.alpha / 255.0;
  auto straight = [&](uint16_t lane) { return colour.alpha == 0 ? 0.0 : static_cast<double>(lane) / colour.alpha; };
  cairo_set_source_rgba(cr, straight(colour.red), straight(colour.green), straight(colour.blue), alpha);
}

// Draws the shapes onto a cairo surface over its content, in order, with
// the given anti-aliasing, each traced by trace(cr, shape, scale, dx, dy);
// coordinates are pixels (sub-pixels / factor) and (dx, dy) moves every
// shape, in pixels.
template <typename Shape, typename Trace>
inline void drawShapesWithCairo(cairo_surface_t* surface, const std::vector<Shape>& shapes, int32_t factor,
                                cairo_antialias_t antialias, double dx, double dy, Trace trace) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, antialias);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (const Shape& shape : shapes) {
    trace(cr, shape, 1.0 / factor, dx, dy);
    setSourceColour(cr, shape.colour);
    cairo_fill(cr);
  }
  cairo_destroy(cr);
}

inline void drawWithCairo(cairo_surface_t* surface, const std::vector<Polygon>& polygons, int32_t factor,
                          cairo_antialias_t antialias, double dx = 0, double dy = 0) {
  drawShapesWithCairo(surface, polygons, factor, antialias, dx, dy, tracePolygon);
}
#endif

}  // namespace polygon_scene
