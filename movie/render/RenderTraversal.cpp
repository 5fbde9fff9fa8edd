// The render traversal: every visible node's edges and fills go to the
// rasterizer back to front, inside the blend layers of their groups.
#include "movie/display/DisplayNode.h"
#include "movie/display/DisplayNodeExtras.h"
#include "movie/render/NineGrid.h"
#include "movie/render/RenderState.h"
#include "movie/render/ShapeParser.h"
#include "render/BlendModes.h"
#include "render/FillNode.h"
#include "render/Rasterizer.h"

namespace {

// A node draws inside a level of its own when it blends or when a group
// above it does, so that its fills are composed apart from its siblings'.
bool takesLayer(uint8_t blendMode, const RenderLayerStack& layers) { return blendMode > 1 || layers.count != 0; }

// Pushes the node's level onto the state's stack, unless the stack is full.
// A blended group takes the colour transform into its level, so the
// composited group is transformed once instead of each child apart. The
// level is named by the serial the node's own shape will get, so the fills
// of its subtree share that id and are composed together.
void pushNodeLayer(const Rasterizer& rasterizer, RenderState& state, const DisplayNode& node) {
  RenderLayerStack& layers = state.layers;
  const uint8_t mode = node.blendMode();
  if (!takesLayer(mode, layers) || layers.count >= kMaxRenderLayers) return;
  const int level = layers.count;
  layer_stack::freeEntry(layers, level);
  if (state.colourTransform.flags != 0 && node.firstChild != nullptr && mode > 1) {
    layer_stack::setEntry(layers, level, &state.colourTransform);
    // Without memory for the entry the children keep the transform.
    if (layers.entries[level] != nullptr) state.colourTransform.setIdentity();
  }
  // Mode 0 blends as normal; as a level kind it would read as opaque.
  layers.kinds[level] = mode > 1 ? mode : static_cast<uint8_t>(BlendMode::kNormal);
  layers.ids[level] = static_cast<int16_t>(rasterizer.shapeSerial >> 16);
  ++layers.count;
}

}  // namespace

void DisplayNode::render(Rasterizer& rasterizer, const RenderState& parentState, FillNode* clipFill,
                         const IntRect* dirty, const NineGrid* grid) {
  // A mask is drawn only as the mask of the node it clips.
  if (!hasFlag(DisplayNodeFlag::kVisible) || hasFlag(DisplayNodeFlag::kIsMask)) return;
  if (DisplayNode* mask = extras->maskLink) renderMask(rasterizer, *mask, clipFill, nullptr);
  RenderState state(parentState);
  state.descend(matrix, colourTransform());
  NineGrid gridBuffer;
  const NineGrid* nodeGrid = nineGridFor(parentState, gridBuffer, grid);
  // The renderer keeps no cache surfaces: a node that asked for one draws
  // here like any other.
  pushNodeLayer(rasterizer, state, *this);
  renderContentAndChildren(rasterizer, state, clipFill, dirty, nodeGrid);
}

void DisplayNode::renderContentAndChildren(Rasterizer& rasterizer, RenderState& state, FillNode* clipFill,
                                           const IntRect* dirty, const NineGrid* grid) {
  if (dirty == nullptr || IntRect::overlaps(drawnBounds, *dirty)) {
    // Every node takes the general path, edit text, static text in device
    // fonts and run-time bitmaps too: edit text builds nothing there and
    // static text draws its glyph outlines.
    buildRenderObjects(state, grid, StrokeMode::kOn);
    rasterizer.addShape(edges, fills, clipFill, state.layers.count != 0 ? &state.layers : nullptr);
    flags |= DisplayNodeFlag::kDrawn;
  } else if (firstChild != nullptr && takesLayer(blendMode(), state.layers)) {
    // The serial the shape would have used, so the layer ids below and
    // after this node are the same whether or not it was drawn.
    rasterizer.nextLayerId(state.layers);
  }
  for (DisplayNode* child = firstChild; child != nullptr;) {
    if (child->clipDepth() != 0) {
      child = child->renderClipLayer(rasterizer, state, clipFill);
    } else {
      child->render(rasterizer, state, clipFill, dirty, grid);
      child = child->nextSibling;
    }
  }
}
