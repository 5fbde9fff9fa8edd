// The node's render objects by the kind of its definition: shapes and morph
// shapes through the shape parser; static text is in RenderObjectsText.cpp.
#include "movie/render/RenderObjects.h"

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/StageView.h"
#include "movie/render/DrawingCommandList.h"
#include "movie/render/FillNodeStore.h"
#include "movie/render/RenderObjectBuilders.h"
#include "movie/render/RenderState.h"
#include "movie/render/ShapeParser.h"
#include "movie/timeline/MovieInstance.h"
#include "render/FillNode.h"
#include "render/RasterEdge.h"
#include "render/Rasterizer.h"

namespace {

// From this version a matrix that flattens a whole axis draws nothing.
constexpr int32_t kFlatMatrixVersion = 8;

bool hasZeroColumn(const Matrix2D& m) {
  return (m.getA() == 0.0 && m.getB() == 0.0) || (m.getC() == 0.0 && m.getD() == 0.0);
}

// Bitmap fills take the pixels of the bitmap definition, decoded by its
// movie the first time a fill needs them. It holds nothing, so one object
// serves every shape.
class DefinitionBitmaps final : public ShapeBitmapSource {
 public:
  BitmapRecord* bitmapOf(DefinitionRecord& bitmapDefinition) override {
    if (bitmapDefinition.kind != DefinitionKind::kBitmap || bitmapDefinition.owner == nullptr) return nullptr;
    bitmapDefinition.owner->decodeBitmap(bitmapDefinition);
    return &bitmapDefinition.bitmap;
  }
};

ShapeBitmapSource& definitionBitmaps() {
  static DefinitionBitmaps bitmaps;
  return bitmaps;
}

// The fills of the list that some edge draws with; the rest are freed. A
// clipping layer's style fills all give way to its mask, and a node keeps
// only the fills it draws.
FillNode* dropUnusedFills(FillNode* fills, const RasterEdge* edges) {
  FillNode* kept = nullptr;
  FillNode** tail = &kept;
  while (fills != nullptr) {
    FillNode* fill = fills;
    fills = fill->next;
    fill->next = nullptr;
    bool used = false;
    for (const RasterEdge* edge = edges; edge != nullptr && !used; edge = edge->next)
      used = edge->fill0 == fill || edge->fill1 == fill;
    if (used) {
      *tail = fill;
      tail = &fill->next;
    } else {
      freeFillList(fill);
    }
  }
  return kept;
}

}  // namespace

namespace render_objects {

bool targetFor(const DisplayNode& node, ShapeTarget& target) {
  StageView* view = node.stageView();
  Rasterizer* drawing = node.rasterizer();
  if (view == nullptr || drawing == nullptr) return false;
  target.rasterizer = drawing;
  target.edges = view->edgeTarget();
  target.edges.aaFactor = drawing->aaFactor;
  target.version8Context = node.stage != nullptr && node.stage->isVersion8Context();
  target.bitmaps = &definitionBitmaps();
  return true;
}

void appendFills(FillNode*& head, FillNode* taken) {
  if (taken == nullptr) return;
  FillNode* last = taken;
  while (last->next != nullptr) last = last->next;
  last->next = head;
  head = taken;
}

}  // namespace render_objects

void DisplayNode::buildRenderObjects(const RenderState& state, const NineGrid* grid, StrokeMode strokes) {
  Rasterizer* drawing = rasterizer();
  // Fills made while the node had no rasterizer cannot be drawn by the one
  // it has now.
  if (fills != nullptr && fills->rasterizer == nullptr && drawing != nullptr) releaseRenderCache();
  if (edges != nullptr || fills != nullptr || definition == nullptr) return;
  const MovieInstance* owner = definition->owner;
  if (owner != nullptr && owner->loadState() < 0) return;
  if (movieVersion() >= kFlatMatrixVersion && hasZeroColumn(state.matrix)) return;
  switch (definition->kind) {
    case DefinitionKind::kShape:
      render_objects::buildShape(*this, state, grid, strokes, render_objects::ShapeKind::kShape);
      break;
    case DefinitionKind::kMorphShape:
      render_objects::buildShape(*this, state, grid, strokes, render_objects::ShapeKind::kMorph);
      break;
    case DefinitionKind::kStaticText:
      render_objects::buildStaticText(*this, state, strokes);
      break;
    // Sprites, copies and loaded movies draw only their drawing command list.
    case DefinitionKind::kSprite:
    case DefinitionKind::kSpriteCopy:
    case DefinitionKind::kMovieRoot:
      if (DrawingCommandList* drawing = extras->drawing) drawing->buildRenderObjects(state, strokes, grid);
      break;
    // Edit texts, videos and run-time bitmaps draw themselves; none of text
    // fields, video decoding and run-time bitmaps is built in this engine,
    // so these kinds build nothing.
    default:
      break;
  }
}

namespace render_objects {

void buildShape(DisplayNode& node, const RenderState& state, const NineGrid* grid, StrokeMode strokes, ShapeKind kind) {
  ShapeTarget target;
  if (!targetFor(node, target)) return;
  const DefinitionRecord& definition = *node.definition;
  ShapeParser parser(definition.owner, definition.data, definition.dataLength, node.definitionVersion(), state.matrix,
                     target);
  parser.setStyleVariant(definition.tagCode);
  parser.colourTransform = state.colourTransform;
  parser.morphRatio = node.ratio();
  parser.grid = grid;
  parser.boundsOut = &node.drawnBounds;
  parser.node = &node;
  // A clipping layer draws no colour: every fill style becomes its mask.
  if (node.clipDepth() != 0) {
    parser.maskFill = addMaskFill(*target.rasterizer, &node.fills);
    if (parser.maskFill == nullptr) return;
  }
  const bool readable =
      kind == ShapeKind::kMorph ? parser.buildMorphEdges(&node.edges, strokes) : parser.buildEdges(&node.edges, true, strokes);
  FillNode* made = parser.takeFills();
  if (parser.maskFill != nullptr) {
    made = dropUnusedFills(made, node.edges);
    // A clipping layer whose shape fills nothing clips nothing: without its
    // mask fill the layer's siblings draw as they are, instead of under a
    // mask that covers no pixel.
    if (node.fills == parser.maskFill && dropUnusedFills(node.fills, node.edges) == nullptr) node.fills = nullptr;
  }
  appendFills(node.fills, made);
  // A morph whose two outlines do not match stops the movie; the node keeps
  // what was built.
  if (!readable && kind == ShapeKind::kMorph) {
    if (StageView* view = node.stageView()) view->setAborted();
  }
}

}  // namespace render_objects
