// A test-only stand-in for the render objects that the traversal builds:
// each node draws the rectangle of its recipe, so trees can be checked
// pixel by pixel.
// Included by one file of each test program.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <vector>

#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/NineGrid.h"
#include "movie/render/RenderObjectBuilders.h"
#include "movie/render/RenderState.h"
#include "movie/render/ShapeParser.h"
#include "render/FillNode.h"
#include "render/RasterEdge.h"
#include "render/Rasterizer.h"
#include "runtime/memory/SmallBlockAllocator.h"

namespace traversal_test {

// What a node's content is: a rectangle in its own space filled with a
// colour (a clipping layer's mask instead), or not filled, and a ring of
// stroke around it (drawn only with strokes).
struct Recipe {
  IntRect rect;
  uint32_t rgba = 0xFF0000FF;  //!< red in bits 0-7, alpha in 24-31
  int32_t strokeWidth = 0;     //!< node units outside rect; 0 for none
  uint32_t strokeRgba = 0xFF000000;
  enum class Fill : uint8_t { kColour, kNone } fill = Fill::kColour;
};

struct Doubles {
  std::map<const DisplayNode*, Recipe> recipes;
  int32_t builds = 0;
};

inline Doubles& doubles() {
  static Doubles instance;
  return instance;
}

inline void orient(RasterEdge& e, IntPoint a, IntPoint b) {
  const bool swap = b.y < a.y;
  e.x0 = static_cast<int16_t>(swap ? b.x : a.x);
  e.y0 = static_cast<int16_t>(swap ? b.y : a.y);
  e.x1 = static_cast<int16_t>(swap ? a.x : b.x);
  e.y1 = static_cast<int16_t>(swap ? a.y : b.y);
  e.cx = static_cast<int16_t>((e.x0 + e.x1) / 2);
  e.cy = static_cast<int16_t>((e.y0 + e.y1) / 2);
  e.direction = swap ? -1 : 1;
}

// The rectangle's corners through the matrix, as single-fill edges from the
// stage's pool.
inline void addRect(SizeClass& pool, RasterEdge** edges, const IntRect& rect, const Matrix2D& matrix,
                    FillNode* fill) {
  const IntPoint corners[4] = {{rect.xmin, rect.ymin}, {rect.xmax, rect.ymin}, {rect.xmax, rect.ymax},
                               {rect.xmin, rect.ymax}};
  for (int i = 0; i < 4; ++i) {
    const IntPoint a = Matrix2D::transformPoint(matrix, corners[i]);
    const IntPoint b = Matrix2D::transformPoint(matrix, corners[(i + 1) % 4]);
    if (a.y == b.y) continue;
    void* block = pool.allocateBlock();
    ASSERT_NE(block, nullptr);
    auto* edge = new (block) RasterEdge();
    edge->straight = 1;
    edge->rule = static_cast<uint8_t>(EdgeRule::kEvenOdd);
    edge->fill0 = fill;
    orient(*edge, a, b);
    edge->next = *edges;
    *edges = edge;
  }
}

inline FillNode* solidFill(Rasterizer& rasterizer, uint32_t rgba, const ColourTransform& transform,
                           uint32_t depth) {
  FillNode* fill = newFillNode(&rasterizer);
  fill_node::setKind(*fill, FillKind::kSolid);
  const uint32_t c = transform.flags != 0 ? ColourTransform::applyToColour(transform, rgba) : rgba;
  const uint16_t alpha = static_cast<uint16_t>(c >> 24);
  auto channel = [&](int shift) {
    const uint32_t v = (c >> shift) & 0xFF;
    return static_cast<uint16_t>(alpha == 255 ? v : (v * (alpha + 1u)) >> 8);
  };
  fill->colour = Pixel64{channel(16), channel(8), channel(0), alpha};
  fill->blendMode = alpha == 255 ? 0 : 1;
  fill->depthKey = depth;
  fill_node::prepareSpans(*fill);
  return fill;
}

}  // namespace traversal_test

// ---- The stand-ins -------------------------------------------------------

void DisplayNode::buildRenderObjects(const RenderState& state, const NineGrid*, StrokeMode strokes) {
  auto& d = traversal_test::doubles();
  if (edges != nullptr || fills != nullptr) return;
  auto found = d.recipes.find(this);
  Rasterizer* drawing = rasterizer();
  if (found == d.recipes.end() || drawing == nullptr || stageView() == nullptr) return;
  SizeClass& pool = stageView()->edgePool();
  ++d.builds;
  const traversal_test::Recipe& recipe = found->second;
  // A clipping layer's fill styles all become one mask.
  if (clipDepth() != 0 && recipe.fill == traversal_test::Recipe::Fill::kColour) {
    FillNode* mask = addMaskFill(*drawing, &fills);
    traversal_test::addRect(pool, &edges, recipe.rect, state.matrix, mask);
    return;
  }
  if (recipe.fill == traversal_test::Recipe::Fill::kColour) {
    FillNode* fill = traversal_test::solidFill(*drawing, recipe.rgba, state.colourTransform, 1);
    fill->next = fills;
    fills = fill;
    traversal_test::addRect(pool, &edges, recipe.rect, state.matrix, fill);
  }
  if (recipe.strokeWidth > 0 && strokes == StrokeMode::kOn) {
    FillNode* ring = traversal_test::solidFill(*drawing, recipe.strokeRgba, state.colourTransform, 2);
    ring->next = fills;
    fills = ring;
    IntRect outer = recipe.rect;
    outer.outset(recipe.strokeWidth);
    traversal_test::addRect(pool, &edges, outer, state.matrix, ring);
    traversal_test::addRect(pool, &edges, recipe.rect, state.matrix, ring);
  }
}
