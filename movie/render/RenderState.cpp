// RenderState: copies that own their layer entries, and the step from a
// parent's state to a child's.
#include "movie/render/RenderState.h"

RenderState::RenderState(const RenderState& other) : matrix(other.matrix), colourTransform(other.colourTransform) {
  layer_stack::assign(layers, other.layers);
}

RenderState& RenderState::operator=(const RenderState& other) {
  if (this == &other) return *this;
  matrix = other.matrix;
  colourTransform = other.colourTransform;
  layer_stack::assign(layers, other.layers);
  return *this;
}

RenderState::~RenderState() { layer_stack::releaseEntries(layers); }

void RenderState::descend(const Matrix2D& nodeMatrix, const ColourTransform& nodeTransform) {
  // The product may turn its operands into float form; the node's own
  // matrix keeps its form.
  Matrix2D own = nodeMatrix;
  matrix = Matrix2D::concat(&own, &matrix);
  ColourTransform::concat(&colourTransform, nodeTransform);
}
