// The per-kind builders behind DisplayNode::buildRenderObjects, shared by
// its files.
#pragma once

#include <cstdint>

class DisplayNode;
struct FillNode;
struct NineGrid;
struct RenderState;
struct ShapeTarget;
enum class StrokeMode : uint8_t;

namespace render_objects {

enum class ShapeKind : uint8_t { kShape, kMorph };

// The rasterizer, edge pool and context the node's objects are built for;
// false when the node has no stage or rasterizer to draw with.
[[nodiscard]] bool targetFor(const DisplayNode& node, ShapeTarget& target);
// Links a list of fills (newest first) in front of head.
void appendFills(FillNode*& head, FillNode* taken);

// A shape or morph shape definition read under the state.
void buildShape(DisplayNode& node, const RenderState& state, const NineGrid* grid, StrokeMode strokes, ShapeKind kind);
// A static text definition, glyph by glyph from its fonts' outlines.
void buildStaticText(DisplayNode& node, const RenderState& state, StrokeMode strokes);

}  // namespace render_objects
