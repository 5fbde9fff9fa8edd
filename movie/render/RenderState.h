// RenderState: the matrix, colour transform and blend layers from the stage
// down to a node, as the update pass and the render traversal hand them on.
#pragma once

#include "base/ColourTransform.h"
#include "base/Matrix2D.h"
#include "render/RenderLayerStack.h"

// Copies take their own layer entries (layer_stack::assign), so a state
// handed down by value never shares an entry with its parent's.
struct RenderState {
  Matrix2D matrix;  //!< node space to device sub-pixels
  ColourTransform colourTransform;
  RenderLayerStack layers;

  RenderState() = default;
  RenderState(const RenderState& other);
  RenderState& operator=(const RenderState& other);
  ~RenderState();

  // The state of a node under this one: the node's matrix followed by this
  // state's matrix, the node's colour transform acting before this
  // state's. The layers stay.
  void descend(const Matrix2D& nodeMatrix, const ColourTransform& nodeTransform);
};
