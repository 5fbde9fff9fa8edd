// The node's way to pixels: its stage and rasterizer, the global render
// state from the stage root down, and the matrix with the anti-aliasing
// factor divided out.
#include <cstdint>

#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/RenderState.h"
#include "movie/render/RenderTarget.h"
#include "render/RenderLayerStack.h"

namespace {

// Twips per window pixel.
constexpr int32_t kTwipsPerPixel = 20;

MatrixForm matrixFormOf(const DisplayNode& node) {
  return node.stage != nullptr && node.stage->isVersion8Context() ? MatrixForm::kFloat : MatrixForm::kFixed;
}

// The matrix (and colour transform, when asked) from the stage root down
// to the node: the view matrix at the root, each node's own matrix acting
// before its parent's. The root, and a node without a parent, stand for the
// stage. Cache surfaces would add their matrices and scroll rectangles
// here; no node renders through one, so the point is never refused.
void accumulate(const DisplayNode& node, Matrix2D& matrix, ColourTransform* colour) {
  if (node.parent == nullptr) {
    if (node.stage != nullptr) {
      Matrix2D view = node.stage->viewMatrix();
      matrix = Matrix2D::concat(&matrix, &view);
    }
    return;
  }
  accumulate(*node.parent, matrix, colour);
  Matrix2D own = node.matrix;
  matrix = Matrix2D::concat(&own, &matrix);
  if (colour != nullptr) ColourTransform::concat(colour, node.extras->colourTransform);
}

}  // namespace

StageView* DisplayNode::stageView() const { return stage != nullptr ? stage->stage() : nullptr; }

Rasterizer* DisplayNode::rasterizer() const {
  // No node renders through a cache surface, so every node draws with its
  // surface's rasterizer.
  return surface != nullptr ? &surface->rasterizer : nullptr;
}

bool DisplayNode::accumulateGlobalTransform(RenderState& state, IntPoint* point) const {
  (void)point;
  accumulate(*this, state.matrix, &state.colourTransform);
  return true;
}

bool DisplayNode::parentRenderState(RenderState& state, IntPoint* point) const {
  state.matrix.setIdentity(matrixFormOf(*this));
  state.colourTransform.setIdentity();
  layer_stack::releaseEntries(state.layers);
  state.layers.count = 0;
  state.layers.current = 0;
  if (parent == nullptr) return true;
  return parent->accumulateGlobalTransform(state, point);
}

Matrix2D DisplayNode::pixelConcatenatedMatrix() const {
  Matrix2D global;
  global.setIdentity(matrixFormOf(*this));
  if (parent != nullptr) accumulate(*parent, global, nullptr);
  Matrix2D own = matrix;
  global = Matrix2D::concat(&own, &global);
  const Rasterizer* drawing = rasterizer();
  const int32_t factor = drawing != nullptr && drawing->aaFactor > 0 ? drawing->aaFactor : 1;
  const double scale = static_cast<double>(kTwipsPerPixel) / factor;
  const int64_t tx = int64_t{global.tx} * kTwipsPerPixel / factor;
  const int64_t ty = int64_t{global.ty} * kTwipsPerPixel / factor;
  Matrix2D out;
  out.setIdentity(matrixFormOf(*this));
  out.setElements(global.getA() * scale, global.getB() * scale, global.getC() * scale, global.getD() * scale,
                  static_cast<double>(tx), static_cast<double>(ty));
  return out;
}

// Scroll offsets belong to scrolling cache surfaces; no node renders
// through one, so there is nothing to sum or subtract.
IntPoint DisplayNode::ancestorScrollOffset() const { return IntPoint{}; }

void DisplayNode::subtractScrollOffsets(IntPoint& point) const { (void)point; }
