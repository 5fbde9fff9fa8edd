// Random stroked paths drawn by the stroker and rasterizer and by cairo, for the stroke differential test and the stroke bench.
#pragma once

#if ENGINE_HAVE_CAIRO
#include <cairo.h>
#endif

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "render/EdgeBuilder.h"
#include "render/FillNode.h"
#include "render/PixelBuffer.h"
#include "render/Rasterizer.h"
#include "render/RendererRecords.h"
#include "render/Stroker.h"
#include "runtime/memory/SmallBlockAllocator.h"

namespace stroke_scene {

// One stroked path in sub-pixels: straight or quadratic segments, chained.
struct StrokePath {
  std::vector<QuadCurve> segments;
  int32_t width = 0;  // sub-pixels
  StrokeJoin join = StrokeJoin::kRound;
  StrokeCap cap = StrokeCap::kRound;
  uint16_t miterLimit = 10 << 8;
  Pixel64 colour{255, 255, 255, 255};
};

// The smallest angle between consecutive legs of a polyline, in degrees
// (180 for a straight continuation).
inline double sharpestTurn(const std::vector<IntPoint>& points) {
  double sharpest = 180;
  for (size_t i = 1; i + 1 < points.size(); ++i) {
    const double ax = points[i - 1].x - points[i].x, ay = points[i - 1].y - points[i].y;
    const double bx = points[i + 1].x - points[i].x, by = points[i + 1].y - points[i].y;
    const double c = (ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by));
    sharpest = std::min(sharpest, std::acos(std::clamp(c, -1.0, 1.0)) * 180 / 3.14159265358979323846);
  }
  return sharpest;
}

// Random polylines of 2 to 6 points inside a side x side pixel square at
// the factor, legs at least `minLeg` pixels, corners no sharper than
// `minAngle` degrees (so that a miter stays within its limit of 10 widths),
// widths from 2 to 12 pixels, random joins and caps.
inline std::vector<StrokePath> randomPolylines(std::mt19937& random, int count, int32_t side, int32_t factor,
                                               double minAngle) {
  std::uniform_real_distribution<double> coordinate(side * 0.1, side * 0.9);
  std::uniform_int_distribution<int> points(2, 6), widths(2 * factor, 12 * factor), join(0, 2), cap(0, 2);
  std::vector<StrokePath> paths;
  while (static_cast<int>(paths.size()) < count) {
    std::vector<IntPoint> p;
    const int n = points(random);
    for (int i = 0; i < n; ++i) {
      p.push_back({static_cast<int32_t>(std::lround(coordinate(random) * factor)),
                   static_cast<int32_t>(std::lround(coordinate(random) * factor))});
    }
    bool ok = sharpestTurn(p) >= minAngle;
    for (size_t i = 0; i + 1 < p.size(); ++i)
      if (std::hypot(p[i + 1].x - p[i].x, p[i + 1].y - p[i].y) < 10.0 * factor) ok = false;
    if (!ok) continue;
    StrokePath path;
    for (size_t i = 0; i + 1 < p.size(); ++i) {
      QuadCurve c;
      c.setLine(p[i], p[i + 1]);
      path.segments.push_back(c);
    }
    path.width = widths(random);
    path.join = static_cast<StrokeJoin>(join(random));
    path.cap = static_cast<StrokeCap>(cap(random));
    paths.push_back(path);
  }
  return paths;
}

// Random quadratic curves of about `size` pixels, for the bench.
inline std::vector<StrokePath> randomCurves(std::mt19937& random, int count, int32_t width, int32_t height,
                                            int32_t factor, double size, int32_t strokeWidth) {
  std::uniform_real_distribution<double> x(0, width), y(0, height), offset(-size, size), unit(0, 1);
  std::vector<StrokePath> paths;
  for (int i = 0; i < count; ++i) {
    const double sx = x(random), sy = y(random);
    auto at = [&](double px, double py) {
      return IntPoint{static_cast<int32_t>(std::lround(px * factor)), static_cast<int32_t>(std::lround(py * factor))};
    };
    QuadCurve c;
    c.set(at(sx, sy), at(sx + offset(random), sy + offset(random)), at(sx + offset(random), sy + offset(random)));
    StrokePath path;
    path.segments.push_back(c);
    path.width = strokeWidth * factor;
    path.colour = Pixel64{static_cast<uint16_t>(unit(random) * 255), 80, 160, 255};
    paths.push_back(path);
  }
  return paths;
}

// The engine's side: a rasterizer drawing the paths with solid fills, the
// edges from a private pool handed back after every frame.
class EngineStrokes {
 public:
  EngineStrokes(const std::vector<StrokePath>& paths, int32_t factor)
      : m_rasterizer(m_records, nullptr), m_factor(factor), m_paths(paths), m_fills(paths.size()) {}
  ~EngineStrokes() {
    for (FillNode& fill : m_fills)
      if (fill.rasterizer != nullptr) fill_node::dispose(fill);
  }

  void render(PixelBuffer* target) {
    m_rasterizer.setTarget(target, nullptr, m_factor);
    m_rasterizer.movieVersion = 8;
    m_rasterizer.targetValid = 1;
    m_rasterizer.resetRows();
    std::vector<RasterEdge*> lists(m_paths.size(), nullptr);
    const EdgeTarget edgeTarget{&m_pool, 8, m_factor};
    for (size_t i = 0; i < m_paths.size(); ++i) {
      const StrokePath& path = m_paths[i];
      FillNode& fill = m_fills[i];
      if (fill.rasterizer == nullptr) {
        fill_node::init(fill, &m_rasterizer);
        fill_node::setKind(fill, FillKind::kSolid);
        fill.colour = path.colour;
        fill.blendMode = path.colour.alpha == 255 ? 0 : 1;
        fill_node::prepareSpans(fill);
      }
      fill.next = nullptr;
      Stroker stroker(edgeTarget, &lists[i], strokeFlags(path.join, path.cap, path.cap), path.miterLimit);
      stroker.beginPath(path.width, &fill);
      for (const QuadCurve& segment : path.segments) stroker.addSegment(segment);
      stroker.endPath();
      (void)m_rasterizer.addShape(lists[i], &fill, nullptr, nullptr);
    }
    m_rasterizer.flush();
    for (RasterEdge* list : lists) edge_builder::returnEdges(m_pool, nullptr, list);
  }

 private:
  RendererRecords m_records;
  Rasterizer m_rasterizer;
  SizeClass m_pool{sizeof(RasterEdge)};
  int32_t m_factor;
  const std::vector<StrokePath>& m_paths;
  std::vector<FillNode> m_fills;
};

#if ENGINE_HAVE_CAIRO
// cairo's side: the same paths stroked in pixels, moved down by `dy`, with
// the width the stroker draws (its sides lie a whole half width, rounded
// down, from the path).
inline void strokeWithCairo(cairo_t* cr, const std::vector<StrokePath>& paths, int32_t factor, double dy) {
  const double scale = 1.0 / factor;
  for (const StrokePath& path : paths) {
    cairo_new_path(cr);
    for (size_t k = 0; k < path.segments.size(); ++k) {
      const QuadCurve& c = path.segments[k];
      if (k == 0) cairo_move_to(cr, c.start.x * scale, c.start.y * scale + dy);
      if (c.isLine) {
        cairo_line_to(cr, c.end.x * scale, c.end.y * scale + dy);
      } else {
        const double x0 = c.start.x * scale, y0 = c.start.y * scale + dy;
        const double cx = c.control.x * scale, cy = c.control.y * scale + dy;
        const double x1 = c.end.x * scale, y1 = c.end.y * scale + dy;
        cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x1 + 2.0 / 3 * (cx - x1),
                       y1 + 2.0 / 3 * (cy - y1), x1, y1);
      }
    }
    cairo_set_line_width(cr, (path.width / 2) * 2 * scale);
    static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_MITER};
    static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE};
    cairo_set_line_join(cr, kJoins[static_cast<int>(path.join) % 3]);
    cairo_set_line_cap(cr, kCaps[static_cast<int>(path.cap) % 3]);
    cairo_set_miter_limit(cr, path.miterLimit / 256.0);
    const Pixel64& p = path.colour;
    cairo_set_source_rgba(cr, p.red / 255.0, p.green / 255.0, p.blue / 255.0, p.alpha / 255.0);
    cairo_stroke(cr);
  }
}
#endif

}  // namespace stroke_scene
