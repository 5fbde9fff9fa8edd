// DisplayNode: one placed instance on the display list: its links, depth,
// transform, flags, change marking, matrix decomposition and disposal.
#pragma once

#include <cstdint>

#include "base/IntPoint.h"
#include "base/IntRect.h"
#include "base/ColourTransform.h"
#include "movie/display/DisplayNodeExtras.h"
#include "base/Matrix2D.h"
#include "runtime/memory/GcField.h"
#include "runtime/memory/GcObject.h"
#include "runtime/values/ScriptValue.h"
#include "runtime/values/ValueSlot.h"

struct BitmapRecord;
class DisplayList;
class DrawingCommandList;
class EditableText;
class MovieInstance;
class Rasterizer;
class RenderSurface;
class StageView;
class TextRenderSettings;
class TextSelection;
class VideoDecoder;
struct DefinitionRecord;
struct FillNode;
struct NineGrid;
struct RasterEdge;
struct RenderState;
enum class FillKind : uint8_t;
enum class StrokeMode : uint8_t;

// Bits of DisplayNode::flags.
namespace DisplayNodeFlag {
inline constexpr uint32_t kChanged = 0x1;            //!< own render objects must be rebuilt
inline constexpr uint32_t kDescendantChanged = 0x2;  //!< some descendant is changed
inline constexpr uint32_t kScriptTransform = 0x4;    //!< moves and the rebuild merge leave the transform alone
inline constexpr uint32_t kDrawn = 0x8;              //!< drawnBounds is valid
inline constexpr uint32_t kVisible = 0x10;
inline constexpr uint32_t kConstructed = 0x20;       //!< script initialisation has run
inline constexpr uint32_t kRemoving = 0x40;          //!< re-entry guard of removal and construction
inline constexpr uint32_t kScriptOption = 0x80;
inline constexpr uint32_t kDragLockCentre = 0x100;
inline constexpr uint32_t kIsMask = 0x200;
inline constexpr uint32_t kPlacedByScript = 0x400;
inline constexpr uint32_t kButtonStateBits = 0xE000;  //!< bits 13-15: the state a button shows
inline constexpr uint32_t kCompositeChanged = 0x40000;
inline constexpr uint32_t kGeneratedName = 0x80000;
}  // namespace DisplayNodeFlag

// Depth ranges of children.
namespace DisplayDepth {
inline constexpr int32_t kTimelineMax = 0x3FFF;  //!< timeline placements use 0..0x3FFF
inline constexpr int32_t kScriptBase = 0x4000;   //!< script-made nodes use n + 0x4000
// Where a node waits while its unload handlers run: 5 becomes -6.
inline constexpr int32_t removedDepth(int32_t depth) { return -1 - depth; }
}  // namespace DisplayDepth

// Whether a node's timeline was made for it by its placement, and so goes
// with it whatever definition a later move swaps in, or is another's (the
// enclosing timeline, a loaded movie shown at the node).
enum class TimelineOwnership : uint8_t { kOthers, kNodes };

// Indices of the transform properties (the display-property table's).
enum class TransformProperty : int32_t {
  kXScale = 2,
  kYScale = 3,
  kWidth = 8,
  kHeight = 9,
  kRotation = 10,
};

// A collected object. The record is plain: the display list, the update
// pass and the natives all read and write it, the links through the barrier.
class DisplayNode : public GcObject {
 public:
  DisplayNode();
  ~DisplayNode() override;

  // ---- Record ----
  GcField<DisplayNodeExtras> extras;   //!< the shared default until the first write
  GcField<DisplayNode> parent;         //!< null for the stage root and detached nodes
  GcField<DisplayNode> nextSibling;
  GcField<DisplayNode> firstChild;     //!< children in ascending depth
  ValueSlot name;                      //!< an atom, or undefined
  DefinitionRecord* definition = nullptr;
  int32_t depth = 0;
  MovieInstance* timeline = nullptr;   //!< a sprite's own; otherwise the enclosing one
  RenderSurface* surface = nullptr;
  Matrix2D matrix;                     //!< relative to the parent, twips
  RasterEdge* edges = nullptr;         //!< built outline of the node's own content
  FillNode* fills = nullptr;           //!< built fills of the node's own content
  uint32_t flags = 0;
  TimelineOwnership timelineOwnership = TimelineOwnership::kOthers;
  double rotation = 0.0;               //!< degrees
  int32_t xAxisAngle = 0;              //!< 16.16 degrees
  int32_t yAxisAngle = 0;              //!< 16.16 degrees
  double xScale = 0.0;                 //!< percent
  double yScale = 0.0;                 //!< percent
  IntRect drawnBounds;                 //!< valid while kDrawn
  // The display list that holds the node. It stands in for the stage that
  // the node's render surface names until render surfaces exist.
  DisplayList* stage = nullptr;

  // ---- Flags and queries ----
  void setFlagBits(uint32_t bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
  bool hasFlag(uint32_t bit) const { return (flags & bit) != 0; }
  // The format version of the movie that defined the node's timeline; 8
  // when the node has no timeline.
  int32_t movieVersion() const;
  // The version of the movie that owns the node's definition (8 without one).
  int32_t definitionVersion() const;
  // True when other is this node or one of its ancestors.
  bool isInSubtreeOf(const DisplayNode* other) const;
  // The timeline this node shows as its own (a sprite's), or null when it
  // has none and `timeline` is its parent's.
  MovieInstance* ownTimeline() const;
  // After a rename or a move: every timeline in the node's subtree forgets
  // its cached target paths, and its script object's variables bound to
  // text fields lose their binding tags (their paths named the old place).
  static void forgetPathsInSubtree(DisplayNode& node);
  // After a rename: every edit-text field in the node's subtree, the node
  // included, binds its variable again (its path named the old place).
  static void rebindTextFieldsInSubtree(DisplayNode& node);
  // Sprites (6) and the nodes of loaded movies (97).
  bool isSpriteLike() const;
  uint8_t kindCode() const;

  // ---- Extras: copy-on-write setters (they do not invalidate) ----
  void setFirstSurvivingChild(DisplayNode* node);
  void setMaskLink(DisplayNode* node);
  void setTabPosition(int32_t index);
  void resetTabIndex() { setTabPosition(-1); }
  void setColourTransform(const ColourTransform& transform);
  void setExtrasRect(const IntRect& grid);
  void setExtrasLastFrame(uint32_t frame);
  void setClipDepth(uint32_t depth);
  void setBlendMode(uint32_t mode);
  void setFocusHighlight(int32_t value);
  void setRatio(uint32_t ratio);
  void setDropTargetPath(char* path);
  void setBitmapRecord(BitmapRecord* record);
  void setTextRenderSettings(TextRenderSettings* settings);
  void setEditableText(EditableText* text);
  void setTextSelection(TextSelection* selection);
  void setCacheSurface(RenderSurface* surface);
  void setDrawing(DrawingCommandList* drawing);
  void setVideoDecoder(VideoDecoder* decoder);
  const ColourTransform& colourTransform() const { return extras->colourTransform; }
  uint16_t ratio() const { return extras->ratio; }
  uint16_t clipDepth() const { return extras->clipDepth; }
  uint8_t blendMode() const { return extras->blendMode; }

  // ---- Change marking ----
  void invalidate();
  void markAncestorsChanged();
  // A node leaving the tree: its drawn area on its surface becomes dirty
  // and it is no longer drawn.
  void invalidateOldArea();

  // ---- Transforms ----
  // Scales, axis angles and rotation from the matrix; float path in a
  // version-8 context, fixed otherwise (the matrix is converted in place).
  void decomposeMatrix();
  // Sets x scale, y scale or rotation and rebuilds the matrix keeping the
  // skew. Width and height (pixels) set the scales that give the node's
  // bounds in its parent's space that size, the other side kept; an
  // edit-text node refuses them (false), having no field to resize.
  [[nodiscard]] bool setTransformProperty(TransformProperty index, double value);
  // The product of the ancestors' matrices from the parent up to the
  // stage root, the stage view matrix last.
  static Matrix2D ancestorMatrixToStage(const DisplayNode& node);
  // The colour transforms of the node and its ancestors, concatenated.
  ColourTransform globalColourTransform() const;

  // ---- Transforms to pixels (DisplayNodeTransforms.cpp) ----
  // The stage of the node's display list, or null.
  StageView* stageView() const;
  // The rasterizer the node draws with: on the stage's surface the stage's
  // current one (which printing may swap), else its surface's; null
  // without a surface.
  Rasterizer* rasterizer() const;
  // The state from the stage root down to and including this node (the
  // view matrix at the root, colour transforms concatenated); false when a
  // point is given and lies outside a scrolling cache surface.
  [[nodiscard]] bool accumulateGlobalTransform(RenderState& state, IntPoint* point) const;
  // Identity state, then accumulateGlobalTransform of the parent.
  [[nodiscard]] bool parentRenderState(RenderState& state, IntPoint* point) const;
  // The global matrix with the anti-aliasing factor divided out, in twips
  // per window pixel (elements times 20 / factor).
  Matrix2D pixelConcatenatedMatrix() const;
  // The summed scroll offsets of the ancestors' scrolling cache surfaces.
  IntPoint ancestorScrollOffset() const;
  void subtractScrollOffsets(IntPoint& point) const;

  // ---- Render cache (DisplayNodeRenderCache.cpp) ----
  // Edges go back to the edge pool, fills are freed through the stage.
  void releaseRenderCache();
  void releaseRenderCacheTree();
  // Hands the built edges of the node and its descendants to a rasterizer.
  void addSubtreeEdges(Rasterizer& rasterizer);

  // ---- Render objects (movie/render/RenderObjects*.cpp) ----
  // Builds edges and fills once per change under the state.
  void buildRenderObjects(const RenderState& state, const NineGrid* grid, StrokeMode strokes);
  // A fill for the node's rasterizer at the head of fills, numbered by
  // fillIndex (then incremented); rgba: red in bits 0-7, alpha in 24-31.
  // Null when memory fails.
  FillNode* addSolidFillNode(uint32_t rgba, const RenderState* state, int32_t& fillIndex);
  FillNode* addGlyphFillNode(int32_t& fillIndex, FillKind firstKind);
  // The union of the built edges' hulls of the node and its descendants.
  IntRect edgeBounds() const;

  // ---- Bounds (movie/render/NodeBounds*.cpp) ----
  enum class BoundsMatrix : uint8_t { kNodeMatrix, kIdentity };
  enum class BoundsPrecision : uint8_t { kDefinition, kExact };
  enum class BoundsSpace : uint8_t { kParent, kWindow };
  IntRect localBounds(StrokeMode strokes) const;
  IntRect contentBoundsUnder(const Matrix2D& matrix) const;
  IntRect exactContentBounds(const Matrix2D& matrix) const;
  IntRect strokeOutsetBounds(const IntRect& edgeRect, const IntRect& shapeRect, const Matrix2D& matrix,
                             uint8_t strokeFlags) const;
  IntRect subtreeBounds(const Matrix2D& parentMatrix, BoundsMatrix which, BoundsPrecision precision) const;
  IntRect boundsInSpace(BoundsSpace space, BoundsPrecision precision) const;
  // Window pixels: xmax - xmin and ymax - ymin are the width and height.
  IntRect pixelBounds() const;
  // The grid the node is built under: its own (built into buffer), the
  // inherited one carried into buffer, or null. buffer is not parentGrid.
  const NineGrid* nineGridFor(const RenderState& parentState, NineGrid& buffer, const NineGrid* parentGrid) const;

  // ---- Update pass and render traversal (movie/render/UpdatePass.cpp, RenderTraversal.cpp) ----
  // force: bit 0 rebuilds the subtree; Changed and CompositeChanged join it.
  void updatePass(const RenderState& parentState, uint32_t force);
  // dirty: the rectangle (rasterizer grid) that limits what is drawn, or null.
  void render(Rasterizer& rasterizer, const RenderState& parentState, FillNode* clipFill, const IntRect* dirty,
              const NineGrid* grid);
  void renderContentAndChildren(Rasterizer& rasterizer, RenderState& state, FillNode* clipFill, const IntRect* dirty,
                                const NineGrid* grid);
  // Draws the clipping layer and the siblings it clips; the first sibling
  // beyond its clip depth.
  DisplayNode* renderClipLayer(Rasterizer& rasterizer, const RenderState& parentState, FillNode* clipFill);
  // Draws maskRoot's subtree as a mask; clipFill becomes the new mask fill.
  void renderMask(Rasterizer& rasterizer, DisplayNode& maskRoot, FillNode*& clipFill, const RenderState* parentState);
  void buildRenderObjectsTree(Rasterizer& rasterizer, const RenderState& state, FillNode* maskFill);

  // ---- Hit testing (movie/render/NodeHitTest*.cpp) ----
  // Points are on the device grid (window pixels times the anti-aliasing
  // factor). The slot receives the last node drawn under the point, so the
  // topmost wins.
  void findHitNode(DisplayNode** slot, const RenderState& parentState, const NineGrid* grid, const IntPoint& point,
                   bool includeInvisible, bool maskMode);
  // The topmost interactive node under the point: a button, a sprite that
  // acts as one, a text field, or with sprite mode a sprite with a timeline.
  void findInteractiveTarget(DisplayNode** slot, const RenderState& parentState, const NineGrid* grid,
                             const IntPoint& point, bool maskMode, bool spriteMode);
  // Whether the node's own fills cover the point under state.
  [[nodiscard]] bool shapeContainsPoint(const RenderState& state, const NineGrid* grid, const IntPoint& point,
                                        bool maskMode);
  // The mask test of a subtree (mode 1: the node or null) and the clip-layer
  // step (mode 0: the sibling to continue with). counter: null at the top
  // of a query.
  enum class SubtreeHitMode : uint8_t { kClipStep = 0, kMask = 1 };
  DisplayNode* subtreeContainsPoint(const RenderState& parentState, const NineGrid* grid, const IntPoint& point,
                                    SubtreeHitMode mode, int32_t* counter);
  // A pointer event for the node's text field (buttonEvent: a press or
  // release rather than a move); the node is invalidated.
  void sendPointerToText(const IntPoint& point, bool buttonEvent);

  // ---- Buttons (movie/display/ButtonNode*.cpp) ----
  // A member of the node's script object read under its movie's security
  // scope: its truth when present and not undefined, else fallback.
  [[nodiscard]] bool booleanMember(ScriptValue name, bool fallback);
  // The track-as-menu member, by default the button definition's byte.
  [[nodiscard]] bool tracksAsMenu();
  // The enabled member, true by default.
  [[nodiscard]] bool isEnabledForInput();
  // A sprite with a timeline whose clip events or script handlers take any
  // button event.
  [[nodiscard]] bool actsAsButton() const;
  // Window-space bounds for focus rectangles and tracked areas; with local
  // set, content bounds under the node's own matrix (sprites) or the
  // records' local bounds (buttons).
  void interactiveStageBounds(IntRect* out, bool local) const;

  // ---- Life cycle ----
  // Detaches the child list and disposes of every node in it, depth first.
  void removeAllChildren();
  // Removes the children, dispatching the unload event to sprite children;
  // a sprite child stays once any unload handler ran. True when one ran.
  bool removeChildrenWithUnload();
  // Releases what the node holds, in order; safe to run more than once.
  void dispose();

 private:
  enum class Disposal { kByCaller, kFromDestructor };
  void release(Disposal disposal);
  // The node's own extras record, made on first write; null when none can be had.
  DisplayNodeExtras* writableExtras();
  void disposeTimeline();
  void releaseMaskLink();
};
