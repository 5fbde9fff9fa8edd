// Shared fixtures of the edge builder and stroker tests: an edge pool, edge lists as vectors, and the winding number of an outline at a point.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/EdgeBuilder.h"
#include "render/RasterEdge.h"
#include "runtime/memory/SmallBlockAllocator.h"

namespace outline_test {

// A private edge pool and the list the builders push onto; the edges go
// back to the pool when the fixture ends.
struct EdgePool {
  SizeClass pool{sizeof(RasterEdge)};
  RasterEdge* head = nullptr;

  EdgeTarget target(int32_t version = 8, int32_t aaFactor = 1) { return EdgeTarget{&pool, version, aaFactor}; }
  ~EdgePool() { edge_builder::returnEdges(pool, nullptr, head); }

  std::vector<RasterEdge> edges() const {
    std::vector<RasterEdge> out;
    for (const RasterEdge* e = head; e != nullptr; e = e->next) out.push_back(*e);
    return out;
  }
};

// x of a y-monotone edge at height y (y0 <= y <= y1).
inline double edgeXAt(const RasterEdge& e, double y) {
  if (e.straight) return e.x0 + (e.x1 - e.x0) * (y - e.y0) / static_cast<double>(e.y1 - e.y0);
  double lo = 0, hi = 1;
  for (int i = 0; i < 50; ++i) {
    const double t = (lo + hi) / 2;
    const double u = 1 - t;
    const double yt = u * u * e.y0 + 2 * t * u * e.cy + t * t * e.y1;
    (yt < y ? lo : hi) = t;
  }
  const double t = (lo + hi) / 2;
  const double u = 1 - t;
  return u * u * e.x0 + 2 * t * u * e.cx + t * t * e.x1;
}

// The signed sum of the directions of the edges crossing the ray from (x, y)
// towards +x; rows are half-open at the bottom as the rasterizer's are.
inline int windingAt(const std::vector<RasterEdge>& edges, double x, double y) {
  int winding = 0;
  for (const RasterEdge& e : edges) {
    if (y < e.y0 || y >= e.y1) continue;
    if (edgeXAt(e, y) > x) winding += e.direction;
  }
  return winding;
}

inline double distanceToSegment(double px, double py, double ax, double ay, double bx, double by, double* along) {
  const double dx = bx - ax, dy = by - ay;
  const double len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
  if (along != nullptr) *along = t;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace outline_test
