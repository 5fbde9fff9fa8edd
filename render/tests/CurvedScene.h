// Random shapes with quadratic sides drawn through the edge builder and the rasterizer and by cairo, for the curved differential test and the bench.
#pragma once

#if ENGINE_HAVE_CAIRO
#include <cairo.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "base/QuadCurve.h"
#include "render/EdgeBuilder.h"
#include "render/FillNode.h"
#include "render/PixelBuffer.h"
#include "render/RasterEdge.h"
#include "render/Rasterizer.h"
#include "render/RendererRecords.h"
#include "render/tests/PolygonScene.h"
#include "runtime/memory/SmallBlockAllocator.h"

namespace polygon_scene {

// A closed outline in sub-pixels: each side starts where the one before
// ended and the last ends at the first one's start.
struct CurvedShape {
  std::vector<QuadCurve> sides;
  Pixel64 colour;
  EdgeRule rule = EdgeRule::kEvenOdd;
};

// The polygons with their sides bent: each side, with a chance of
// curvedPercent in a hundred, becomes a quadratic whose control point lies
// off the side's middle along its normal by up to `bend` times the side's
// length, either way (the curve's bulge is half of that). Colours and rules
// are the polygons'.
inline std::vector<CurvedShape> bentPolygons(const std::vector<Polygon>& polygons, std::mt19937& random, double bend,
                                             int curvedPercent) {
  std::uniform_real_distribution<double> offset(-bend, bend);
  std::vector<CurvedShape> shapes(polygons.size());
  for (size_t i = 0; i < polygons.size(); ++i) {
    const Polygon& polygon = polygons[i];
    CurvedShape& shape = shapes[i];
    shape.colour = polygon.colour;
    shape.rule = polygon.rule;
    const size_t n = polygon.points.size();
    for (size_t k = 0; k < n; ++k) {
      const Point a = polygon.points[k];
      const Point b = polygon.points[(k + 1) % n];
      const IntPoint start{a.x, a.y}, end{b.x, b.y};
      QuadCurve side;
      const bool curved = static_cast<int>(random() % 100) < curvedPercent;
      const double u = offset(random);
      if (curved && !(start == end)) {
        // The normal times the length is (-dy, dx).
        const double mx = (a.x + b.x) / 2.0, my = (a.y + b.y) / 2.0;
        const IntPoint control{static_cast<int32_t>(std::lround(mx - u * (b.y - a.y))),
                               static_cast<int32_t>(std::lround(my + u * (b.x - a.x)))};
        side.set(start, control, end);
      } else {
        side.setLine(start, end);
      }
      shape.sides.push_back(side);
    }
  }
  return shapes;
}

// What the edge builder made of a scene: edge records, and those of them
// that the rasterizer steps as curves.
struct EdgeCounts {
  int64_t edges = 0;
  int64_t curved = 0;
};

// The rasterizer's side: each shape's sides go through the edge builder as
// a shape's outline does, one fill, the shape's rule, one shape per outline
// above the ones before, then one flush. The edges come from a private pool
// and go back to it after every frame, so a frame costs the building too.
class EngineCurvedScene {
 public:
  EngineCurvedScene(const std::vector<CurvedShape>& shapes, int32_t factor)
      : m_rasterizer(m_records, nullptr), m_factor(factor), m_shapes(shapes), m_fills(shapes.size()),
        m_lists(shapes.size(), nullptr) {}
  ~EngineCurvedScene() {
    for (FillNode& fill : m_fills)
      if (fill.rasterizer != nullptr) fill_node::dispose(fill);
  }

  Rasterizer& rasterizer() { return m_rasterizer; }

  // Draws the scene into a format-8 buffer over what it holds, inside the
  // clip when one is given.
  void render(PixelBuffer* target, const IntRect* clip = nullptr) {
    beginFrame(m_rasterizer, target, clip, m_factor);
    for (size_t i = 0; i < m_shapes.size(); ++i) {
      FillNode& fill = m_fills[i];
      prepareSolidFill(fill, m_rasterizer, m_shapes[i].colour);
      m_lists[i] = nullptr;
      build(m_shapes[i], &fill, &m_lists[i]);
      (void)m_rasterizer.addShape(m_lists[i], &fill, nullptr, nullptr);
    }
    m_rasterizer.flush();
    for (RasterEdge*& list : m_lists) {
      edge_builder::returnEdges(m_pool, nullptr, list);
      list = nullptr;
    }
  }

  // Builds every outline once, outside any frame, and counts the edges.
  EdgeCounts countEdges() {
    EdgeCounts counts;
    for (const CurvedShape& shape : m_shapes) {
      RasterEdge* list = nullptr;
      build(shape, nullptr, &list);
      for (const RasterEdge* e = list; e != nullptr; e = e->next) {
        ++counts.edges;
        counts.curved += e->straight == 0;
      }
      edge_builder::returnEdges(m_pool, nullptr, list);
    }
    return counts;
  }

 private:
  void build(const CurvedShape& shape, FillNode* fill, RasterEdge** list) {
    EdgeBuilder builder;
    builder.init(EdgeTarget{&m_pool, 8, m_factor}, list);
    builder.fill0 = fill;
    builder.rule = static_cast<uint8_t>(shape.rule);
    for (const QuadCurve& side : shape.sides) builder.addCurve(side);
  }

  RendererRecords m_records;
  Rasterizer m_rasterizer;
  SizeClass m_pool{sizeof(RasterEdge)};
  int32_t m_factor;
  const std::vector<CurvedShape>& m_shapes;
  std::vector<FillNode> m_fills;
  std::vector<RasterEdge*> m_lists;
};

// ---- cairo's side ----------------------------------------------------------
#if ENGINE_HAVE_CAIRO

// The outline as a cairo path, scaled from sub-pixels by `scale` and moved
// by (dx, dy) in the path's units; a quadratic side becomes the cubic that
// draws the same curve.
inline void traceCurvedShape(cairo_t* cr, const CurvedShape& shape, double scale, double dx, double dy) {
  cairo_new_path(cr);
  for (size_t k = 0; k < shape.sides.size(); ++k) {
    const QuadCurve& c = shape.sides[k];
    const double x0 = c.start.x * scale + dx, y0 = c.start.y * scale + dy;
    const double x1 = c.end.x * scale + dx, y1 = c.end.y * scale + dy;
    if (k == 0) cairo_move_to(cr, x0, y0);
    if (c.isLine) {
      cairo_line_to(cr, x1, y1);
    } else {
      const double cx = c.control.x * scale + dx, cy = c.control.y * scale + dy;
      cairo_curve_to(cr, x0 + 2.0 / 3 * (cx - x0), y0 + 2.0 / 3 * (cy - y0), x1 + 2.0 / 3 * (cx - x1),
                     y1 + 2.0 / 3 * (cy - y1), x1, y1);
    }
  }
  cairo_close_path(cr);
  cairo_set_fill_rule(cr, shape.rule == EdgeRule::kWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
}

// Draws the shapes onto a cairo surface over its content, in order, with the
// given anti-aliasing; coordinates are pixels (sub-pixels / factor) and
// (dx, dy) moves every shape, in pixels.
inline void drawCurvedWithCairo(cairo_surface_t* surface, const std::vector<CurvedShape>& shapes, int32_t factor,
                                cairo_antialias_t antialias, double dx = 0, double dy = 0) {
  drawShapesWithCairo(surface, shapes, factor, antialias, dx, dy, traceCurvedShape);
}
#endif

}  // namespace polygon_scene
