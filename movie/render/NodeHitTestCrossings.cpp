// Crossings of built edges with a point's sub-row, and the fill states
// they leave at the point.
#include "movie/render/NodeHitTestCrossings.h"

#include <algorithm>

#include "render/FillNode.h"

namespace {

// How far the rasterizer's stepped x of a curve may lie outside the
// curve's hull: its last forward-difference step can overshoot the end by
// a little, and rounding adds one.
constexpr int32_t kSteppingSlack = 2;

int32_t signOf(int32_t value) { return (value > 0) - (value < 0); }

// The row fill's toggle: a fill that is in goes out, one that is out comes in.
int32_t toggled(int32_t state) { return state != 0 ? 0 : 1; }

void toggle(FillNode* fill) {
  if (fill != nullptr) fill->hitCount = static_cast<int8_t>(toggled(fill->hitCount));
}

// The winding count keeps the rasterizer's 8 bits, so that a count that
// wraps to 0 there reads 0 here too.
void wind(FillNode* fill, int32_t direction) {
  if (fill == nullptr || direction == 0) return;
  fill->hitCount = static_cast<int8_t>(fill->hitCount + direction);
}

}  // namespace

namespace hit_crossings {

bool crossesAtOrLeft(const RasterEdge& edge, IntPoint point, CurveStepping stepping) {
  // The rasterizer takes no edge without height and none whose rule has no
  // crossing handler.
  if (edge.y1 <= edge.y0 || edge.rule > static_cast<uint8_t>(EdgeRule::kWinding)) return false;
  if (point.y < edge.y0 || point.y >= edge.y1) return false;
  int32_t hullLeft = std::min(edge.x0, edge.x1);
  int32_t hullRight = std::max(edge.x0, edge.x1);
  if (edge.straight == 0) {
    hullLeft = std::min<int32_t>(hullLeft, edge.cx);
    hullRight = std::max<int32_t>(hullRight, edge.cx);
  }
  if (hullRight + kSteppingSlack <= point.x) return true;
  if (hullLeft - kSteppingSlack > point.x) return false;
  ActiveEdge active;
  setupActiveEdge(active, edge, point.y, stepping);
  return active.x <= point.x;
}

bool fillsCover(RasterEdge* edges, IntPoint point, CurveStepping stepping) {
  bool crossed = false;
  for (RasterEdge* edge = edges; edge != nullptr; edge = edge->next) {
    if (!crossesAtOrLeft(*edge, point, stepping)) continue;
    crossed = true;
    switch (static_cast<EdgeRule>(edge->rule)) {
      case EdgeRule::kTwoFill:
        toggle(edge->fill0);
        toggle(edge->fill1);
        break;
      case EdgeRule::kEvenOdd:
        toggle(edge->fill0);
        break;
      case EdgeRule::kWinding:
        wind(edge->fill0, signOf(edge->direction));
        break;
    }
  }
  if (!crossed) return false;
  bool covered = false;
  for (RasterEdge* edge = edges; edge != nullptr; edge = edge->next) {
    for (FillNode* fill : {edge->fill0, edge->fill1}) {
      if (fill == nullptr) continue;
      covered = covered || fill->hitCount != 0;
      fill->hitCount = 0;
    }
  }
  return covered;
}

void addMaskCrossings(const RasterEdge* edges, IntPoint point, CurveStepping stepping, int32_t& counter) {
  for (const RasterEdge* edge = edges; edge != nullptr; edge = edge->next) {
    if (!crossesAtOrLeft(*edge, point, stepping)) continue;
    switch (static_cast<EdgeRule>(edge->rule)) {
      case EdgeRule::kTwoFill:
        if (edge->fill0 != nullptr) counter = toggled(counter);
        if (edge->fill1 != nullptr) counter = toggled(counter);
        break;
      case EdgeRule::kEvenOdd:
        if (edge->fill0 != nullptr) counter = toggled(counter);
        break;
      case EdgeRule::kWinding:
        if (edge->fill0 != nullptr) counter = static_cast<int8_t>(counter + signOf(edge->direction));
        break;
    }
  }
}

}  // namespace hit_crossings
