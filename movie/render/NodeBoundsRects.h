// The rectangles of a display node's own content that its bounds start
// from, and the anti-aliasing factor they are measured against.
#pragma once

#include <cstdint>

#include "base/IntRect.h"
#include "movie/display/DisplayNode.h"
#include "render/Rasterizer.h"

namespace node_bounds {

// The definition's rectangle with strokes (shape) or without (edge); a
// morph shape's lies between its start and end rectangles at the node's
// ratio. A shape, sprite or movie node that holds a drawing list gives the
// list's rectangles instead. Empty without a definition.
IntRect shapeRect(const DisplayNode& node);
IntRect edgeRect(const DisplayNode& node);
// The drawing list that stands for the node's content rectangles, or null.
const DrawingCommandList* contentDrawing(const DisplayNode& node);

// The anti-aliasing factor (1, 2 or 4) of the rasterizer the node draws
// with; 1 when it has none.
inline int32_t rasterizerFactor(const DisplayNode& node) {
  const Rasterizer* rasterizer = node.rasterizer();
  return rasterizer != nullptr ? rasterizer->aaFactor : 1;
}

}  // namespace node_bounds
