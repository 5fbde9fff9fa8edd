// DisplayNode: construction, queries, change marking, matrix decomposition,
// the transform-property setter, child removal and disposal.
#include "movie/display/DisplayNode.h"

#include <cmath>

#include "base/IntPoint.h"
#include "movie/script/ClipScriptObject.h"
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/render/DrawingCommandList.h"
#include "movie/render/RenderTarget.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/host/MovieOwner.h"
#include "runtime/text/AtomMap.h"
#include "movie/script/ClipScriptObject.h"
#include "runtime/objects/PropertySlot.h"
#include "runtime/values/FixedTrig.h"
#include "runtime/values/Numeric.h"
#include "runtime/objects/PropertySlot.h"

namespace {

constexpr int32_t kFixedOne = 0x10000;
// Angles carry 16 fraction bits in and out of the trigonometry helpers.
constexpr int32_t kAngleBits = 16;

}  // namespace

DisplayNode::DisplayNode() {
  name.store(ScriptValue::undefined());
  matrix = Matrix2D{0, 0, 0, 0, 0, 0, MatrixForm::kFixed};
  extras = &DisplayNodeExtras::sharedDefault();
}

DisplayNode::~DisplayNode() { release(Disposal::kFromDestructor); }

// ---------------------------------------------------------------------------
// Queries

uint8_t DisplayNode::kindCode() const {
  return definition != nullptr ? static_cast<uint8_t>(definition->kind) : 0xFF;
}

bool DisplayNode::isSpriteLike() const {
  const uint8_t kind = kindCode();
  return kind == static_cast<uint8_t>(DefinitionKind::kSprite) ||
         kind == static_cast<uint8_t>(DefinitionKind::kSpriteCopy);
}

MovieInstance* DisplayNode::ownTimeline() const {
  return timeline != nullptr && timeline->displayNode() == this ? timeline : nullptr;
}

int32_t DisplayNode::movieVersion() const {
  if (timeline == nullptr) return 8;
  return timeline->definingMovie()->version();
}

int32_t DisplayNode::definitionVersion() const {
  if (definition == nullptr || definition->owner == nullptr) return 8;
  return definition->owner->version();
}

bool DisplayNode::isInSubtreeOf(const DisplayNode* other) const {
  for (const DisplayNode* node = this; node != nullptr; node = node->parent) {
    if (node == other) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Extras

DisplayNodeExtras* DisplayNode::writableExtras() {
  if (!extras->isSharedDefault()) return extras;
  // A fresh record starts from the defaults, which the shared record holds
  // too, so nothing written before is lost.
  DisplayNodeExtras* own = new (static_cast<const GcObject&>(*this)) DisplayNodeExtras();
  if (own == nullptr) return nullptr;
  extras = own;
  return own;
}

void DisplayNode::setFirstSurvivingChild(DisplayNode* node) {
  if (extras->firstSurvivingChild == node) return;
  if (DisplayNodeExtras* own = writableExtras()) own->firstSurvivingChild = node;
}

void DisplayNode::setMaskLink(DisplayNode* node) {
  if (extras->maskLink == node) return;
  if (DisplayNodeExtras* own = writableExtras()) own->maskLink = node;
}

void DisplayNode::setTabPosition(int32_t index) {
  if (extras->tabIndex == index) return;
  if (DisplayNodeExtras* own = writableExtras()) own->tabIndex = index;
}

void DisplayNode::setColourTransform(const ColourTransform& transform) {
  if (ColourTransform::equals(extras->colourTransform, transform)) return;
  if (DisplayNodeExtras* own = writableExtras()) own->colourTransform = transform;
}

void DisplayNode::setExtrasRect(const IntRect& grid) {
  if (extras->scalingGrid == grid) return;
  if (DisplayNodeExtras* own = writableExtras()) own->scalingGrid = grid;
}

void DisplayNode::setExtrasLastFrame(uint32_t frame) {
  const uint16_t value = static_cast<uint16_t>(frame);
  if (extras->lastVideoFrame == value) return;
  if (DisplayNodeExtras* own = writableExtras()) own->lastVideoFrame = value;
}

void DisplayNode::setClipDepth(uint32_t depthValue) {
  const uint16_t value = static_cast<uint16_t>(depthValue);
  if (extras->clipDepth == value) return;
  if (DisplayNodeExtras* own = writableExtras()) own->clipDepth = value;
}

void DisplayNode::setBlendMode(uint32_t mode) {
  const uint8_t value = static_cast<uint8_t>(mode);
  if (extras->blendMode == value) return;
  if (DisplayNodeExtras* own = writableExtras()) own->blendMode = value;
}

void DisplayNode::setFocusHighlight(int32_t value) {
  const int8_t stored = static_cast<int8_t>(static_cast<uint8_t>(value));
  if (extras->focusHighlight == stored) return;
  if (DisplayNodeExtras* own = writableExtras()) own->focusHighlight = stored;
}

void DisplayNode::setRatio(uint32_t ratioValue) {
  const uint16_t value = static_cast<uint16_t>(ratioValue);
  if (extras->ratio == value) return;
  if (DisplayNodeExtras* own = writableExtras()) own->ratio = value;
}

void DisplayNode::setDropTargetPath(char* path) {
  if (extras->dropTargetPath == path) return;
  if (DisplayNodeExtras* own = writableExtras()) own->dropTargetPath = path;
}

void DisplayNode::setBitmapRecord(BitmapRecord* record) {
  if (extras->bitmapRecord == record) return;
  if (DisplayNodeExtras* own = writableExtras()) own->bitmapRecord = record;
}

void DisplayNode::setTextRenderSettings(TextRenderSettings* settings) {
  if (extras->textRenderSettings == settings) return;
  if (DisplayNodeExtras* own = writableExtras()) own->textRenderSettings = settings;
}

void DisplayNode::setEditableText(EditableText* text) {
  if (extras->editableText == text) return;
  if (DisplayNodeExtras* own = writableExtras()) own->editableText = text;
}

void DisplayNode::setTextSelection(TextSelection* selection) {
  if (extras->textSelection == selection) return;
  if (DisplayNodeExtras* own = writableExtras()) own->textSelection = selection;
}

void DisplayNode::setCacheSurface(RenderSurface* cacheSurface) {
  if (extras->cacheSurface == cacheSurface) return;
  if (DisplayNodeExtras* own = writableExtras()) own->cacheSurface = cacheSurface;
}

void DisplayNode::setDrawing(DrawingCommandList* drawing) {
  if (extras->drawing == drawing) return;
  if (DisplayNodeExtras* own = writableExtras()) own->drawing = drawing;
}

void DisplayNode::setVideoDecoder(VideoDecoder* decoder) {
  if (extras->videoDecoder == decoder) return;
  if (DisplayNodeExtras* own = writableExtras()) own->videoDecoder = decoder;
}

// ---------------------------------------------------------------------------
// Change marking

void DisplayNode::invalidate() {
  // Edit-text fields refresh their glyphs here once text fields exist.
  if (surface != nullptr) surface->redrawNeeded = 1;
  if (stage != nullptr) stage->setUpdatePending();
  flags |= DisplayNodeFlag::kChanged;
  markAncestorsChanged();
}

void DisplayNode::markAncestorsChanged() {
  DisplayNode* start = this;
  // Each restart moves to a masked node whose cache must be redrawn; the
  // bound only guards a mask cycle that a damaged link could make.
  constexpr int32_t kMaxRestarts = 64;
  for (int32_t restart = 0; start != nullptr && restart < kMaxRestarts; ++restart) {
    DisplayNode* next = nullptr;
    for (DisplayNode* node = start; node != nullptr; node = node->parent) {
      if (node->hasFlag(DisplayNodeFlag::kDescendantChanged)) break;
      if (node != start) node->flags |= DisplayNodeFlag::kDescendantChanged;
      DisplayNode* masked = node->extras->maskLink;
      // Only a masked node that renders through a cache surface needs its
      // own change; without cache surfaces there is none yet.
      if (node->hasFlag(DisplayNodeFlag::kIsMask) && masked != nullptr && masked->extras->cacheSurface != nullptr) {
        masked->flags |= DisplayNodeFlag::kChanged;
        next = masked;
        break;
      }
    }
    start = next;
  }
}

// ---------------------------------------------------------------------------
// Transforms

void DisplayNode::decomposeMatrix() {
  const bool floatPath = stage != nullptr ? stage->isVersion8Context() : matrix.isFloat();
  if (floatPath) {
    if (!matrix.isFloat()) matrix.toFloat();
    const double a = Matrix2D::asFloat(matrix.a);
    const double b = Matrix2D::asFloat(matrix.b);
    const double c = Matrix2D::asFloat(matrix.c);
    const double d = Matrix2D::asFloat(matrix.d);
    xScale = std::sqrt(a * a + b * b) * 100.0;
    yScale = std::sqrt(c * c + d * d) * 100.0;
    xAxisAngle = fixedAtan2(roundToInt(b * 65536.0), roundToInt(a * 65536.0), kAngleBits, kAngleBits);
    yAxisAngle = fixedAtan2(roundToInt(-c * 65536.0), roundToInt(d * 65536.0), kAngleBits, kAngleBits);
  } else {
    if (matrix.isFloat()) matrix.toFixed();
    const int32_t a = Matrix2D::asFixed(matrix.a);
    const int32_t b = Matrix2D::asFixed(matrix.b);
    const int32_t c = Matrix2D::asFixed(matrix.c);
    const int32_t d = Matrix2D::asFixed(matrix.d);
    // The product with 100 wraps in 32 bits, as the original's did, before
    // the division turns it into percent.
    xScale = wrappingMul32(IntPoint::length(IntPoint{a, b}), 100) / 65536.0;
    yScale = wrappingMul32(IntPoint::length(IntPoint{c, d}), 100) / 65536.0;
    xAxisAngle = fixedAtan2(b, a, kAngleBits, kAngleBits);
    yAxisAngle = fixedAtan2(wrappingNeg32(c), d, kAngleBits, kAngleBits);
  }
  rotation = xAxisAngle / 65536.0;
}

namespace {

// The linear terms from the scales and the rotation; the skew between the
// axes is kept, the translation untouched.
void rebuildLinearTerms(DisplayNode& node) {
  const int32_t sx = truncToInt32(node.xScale * 0.01 * kFixedOne);
  const int32_t sy = truncToInt32(node.yScale * 0.01 * kFixedOne);
  const int32_t r = truncToInt32(node.rotation * kFixedOne);
  const int32_t s = wrappingAdd32(r, wrappingSub32(node.yAxisAngle, node.xAxisAngle));
  const int32_t a = fixMul(fixedCos(r, kAngleBits, kAngleBits), sx);
  const int32_t b = fixMul(fixedSin(r, kAngleBits, kAngleBits), sx);
  const int32_t c = wrappingNeg32(fixMul(fixedSin(s, kAngleBits, kAngleBits), sy));
  const int32_t d = fixMul(fixedCos(s, kAngleBits, kAngleBits), sy);
  Matrix2D& matrix = node.matrix;
  const bool version8 = node.stage != nullptr ? node.stage->isVersion8Context() : matrix.isFloat();
  if (version8) {
    matrix.a = Matrix2D::floatWord(static_cast<float>(a / 65536.0));
    matrix.b = Matrix2D::floatWord(static_cast<float>(b / 65536.0));
    matrix.c = Matrix2D::floatWord(static_cast<float>(c / 65536.0));
    matrix.d = Matrix2D::floatWord(static_cast<float>(d / 65536.0));
    matrix.representation = MatrixForm::kFloat;
  } else {
    matrix.a = Matrix2D::fixedWord(a);
    matrix.b = Matrix2D::fixedWord(b);
    matrix.c = Matrix2D::fixedWord(c);
    matrix.d = Matrix2D::fixedWord(d);
    matrix.representation = MatrixForm::kFixed;
  }
}

struct PixelSize {
  double width;
  double height;
};

PixelSize sizeInParent(const DisplayNode& node) {
  const IntRect bounds =
      node.boundsInSpace(DisplayNode::BoundsSpace::kParent, DisplayNode::BoundsPrecision::kDefinition);
  return {static_cast<double>(static_cast<int64_t>(bounds.xmax) - bounds.xmin) / 20.0,
          static_cast<double>(static_cast<int64_t>(bounds.ymax) - bounds.ymin) / 20.0};
}

// The scales that give the node's bounds in its parent's space the asked
// width or height, the other side keeping its size. The size at unit scale
// (same rotation and skew) divides; a zero extent gives a zero scale.
void scalesForSize(DisplayNode& node, TransformProperty index, double value) {
  const PixelSize current = sizeInParent(node);
  node.xScale = 100.0;
  node.yScale = 100.0;
  rebuildLinearTerms(node);
  const PixelSize unit = sizeInParent(node);
  const double width = index == TransformProperty::kWidth ? value : current.width;
  const double height = index == TransformProperty::kHeight ? value : current.height;
  node.xScale = unit.width != 0.0 ? 100.0 * width / unit.width : 0.0;
  node.yScale = unit.height != 0.0 ? 100.0 * height / unit.height : 0.0;
}

}  // namespace

bool DisplayNode::setTransformProperty(TransformProperty index, double value) {
  switch (index) {
    case TransformProperty::kXScale:
      xScale = value;
      break;
    case TransformProperty::kYScale:
      yScale = value;
      break;
    case TransformProperty::kRotation:
      rotation = value;
      break;
    case TransformProperty::kWidth:
    case TransformProperty::kHeight:
      // An edit-text node sizes its text field's rectangle instead of its
      // matrix; a node without a field object has nothing to size.
      if (kindCode() == static_cast<uint8_t>(DefinitionKind::kEditText)) return false;
      scalesForSize(*this, index, value);
      break;
  }
  rebuildLinearTerms(*this);
  return true;
}

Matrix2D DisplayNode::ancestorMatrixToStage(const DisplayNode& node) {
  Matrix2D gathered;
  gathered.setIdentity(MatrixForm::kFixed);
  const DisplayNode* stageRoot = node.stage != nullptr ? node.stage->root() : nullptr;
  for (const DisplayNode* a = node.parent; a != nullptr && a != stageRoot; a = a->parent) {
    Matrix2D own = a->matrix;
    gathered = Matrix2D::concat(&gathered, &own);
  }
  if (node.stage != nullptr) {
    Matrix2D view = node.stage->viewMatrix();
    gathered = Matrix2D::concat(&gathered, &view);
  }
  return gathered;
}

ColourTransform DisplayNode::globalColourTransform() const {
  ColourTransform result;
  result.setIdentity();
  // Outermost first, so that each inner transform acts before its parents'.
  for (const DisplayNode* node = this; node != nullptr; node = node->parent) {
    ColourTransform outer = node->extras->colourTransform;
    ColourTransform::concat(&outer, result);
    result = outer;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Removing children and disposal

void DisplayNode::invalidateOldArea() {
  // A node drawn through a cache surface would dirty the cache's area on
  // its target as well; cache surfaces are not made.
  if (surface != nullptr) {
    if (hasFlag(DisplayNodeFlag::kDrawn)) surface->invalidateRect(drawnBounds, RenderTarget::Inflate::kYes);
    surface->redrawNeeded = 1;
  }
  if (stage != nullptr) stage->setUpdatePending();
  flags &= ~DisplayNodeFlag::kDrawn;
}

void DisplayNode::removeAllChildren() {
  DisplayNode* child = firstChild;
  firstChild = nullptr;
  while (child != nullptr) {
    DisplayNode* next = child->nextSibling;
    child->removeAllChildren();
    child->invalidateOldArea();
    if (stage != nullptr) stage->clearFocusNodeIf(child);
    child->dispose();
    child = next;
  }
}

bool DisplayNode::removeChildrenWithUnload() {
  bool anyRan = false;
  GcField<DisplayNode>* slot = &firstChild;
  while (DisplayNode* child = *slot) {
    // A handler that ran further down keeps this child's subtree in place too.
    bool ran = child->removeChildrenWithUnload();
    child->invalidateOldArea();
    if (stage != nullptr) stage->clearFocusNodeIf(child);
    if (child->isSpriteLike()) {
      // Only the child's own timeline is marked: one without a timeline of
      // its own must not mark its parent's.
      MovieInstance* own = child->ownTimeline();
      if (own != nullptr && own->hasFlag(TimelineFlag::kRemoved)) {
        ran = true;
      } else {
        ran = (stage != nullptr && stage->dispatchUnload(*child)) || ran;
        if (own != nullptr) {
          stage->clearPendingWork(*own, ran);
          own->setFlags(TimelineFlag::kRemoved);
        }
      }
    }
    anyRan = anyRan || ran;
    // Once one sprite had to stay, every later sprite stays too, so the
    // handlers find their siblings in place.
    if (anyRan && child->isSpriteLike()) {
      slot = &child->nextSibling;
      continue;
    }
    *slot = child->nextSibling.get();
    setFirstSurvivingChild(firstChild);
    child->dispose();
  }
  return anyRan;
}

void DisplayNode::releaseMaskLink() {
  DisplayNode* linked = extras->maskLink;
  if (linked == nullptr) return;
  if (linked->extras->maskLink == this) linked->setMaskLink(nullptr);
  linked->flags &= ~DisplayNodeFlag::kIsMask;
  if (linked->stage != nullptr) linked->invalidate();
  setMaskLink(nullptr);
}

void DisplayNode::disposeTimeline() {
  if (timeline == nullptr) return;
  MovieInstance* own = timeline;
  timeline = nullptr;
  // A sprite that could not get a timeline of its own shows its parent's,
  // which is not this node's to delete.
  const bool bound = own->displayNode() == this;
  // Ownership is what the placement made, not what the definition says
  // now: a move may swap a video or text field for a shape, and the clip
  // timeline made for the first would outlive the node and its stage.
  const bool owned = bound && timelineOwnership == TimelineOwnership::kNodes;
  timelineOwnership = TimelineOwnership::kOthers;
  if (stage != nullptr) {
    stage->forgetTimeline(own, this);
  } else if (bound) {
    own->setDisplayNode(nullptr);
  }
  // The enclosing timeline and a loaded movie shown here are not this node's.
  if (!owned) return;
  // Queued records and frames name the timeline; they forget it first.
  if (stage != nullptr) stage->purgeMovie(own);
  delete own;
}

void DisplayNode::dispose() { release(Disposal::kByCaller); }

void DisplayNode::release(Disposal disposal) {
  releaseMaskLink();
  releaseRenderCache();
  if (stage != nullptr) stage->forgetNode(*this);
  disposeTimeline();
  definition = nullptr;
  if (disposal == Disposal::kFromDestructor) {
    name.clearSlot();
  } else {
    name.clear();
  }
  // An own record is referenced by this node alone: dropping the link hands
  // it to the collector, which may already be finalising it with the node.
  // The drop-target text a drag gave the node is the node's own.
  if (!extras->isSharedDefault()) {
    freeMemory(extras->dropTargetPath);
    extras->dropTargetPath = nullptr;
    // The drawing list is the node's own; nothing it drew is left to mark.
    if (DrawingCommandList* drawing = extras->drawing) {
      extras->drawing = nullptr;
      drawing->clear(DrawingClear::kQuiet);
      delete drawing;
    }
    extras = &DisplayNodeExtras::sharedDefault();
  }
  // A disposed node is off the list for good; the collector may finalise it
  // after the list and the stage's surface have gone.
  stage = nullptr;
  surface = nullptr;
}

namespace {

void forgetTimelinePaths(MovieInstance& timeline) {
  if (ClipScriptObject* face = timeline.scriptObject()) {
    MovieOwner* player = timeline.player();
    AtomMap* pending = player != nullptr ? player->pendingVariables() : nullptr;
    PropertySlot* slots = face->slots();
    for (uint32_t index = 0; slots != nullptr && index < face->slotCount(); ++index) {
      PropertySlot& slot = slots[index];
      if (slot.isEmpty()) continue;
      const ScriptValue tag = slot.value().cellTag();
      if (!tag.isAtom()) continue;
      if (pending != nullptr) (void)pending->remove(tag, NameComparison::kExact);
      (void)face->setBindingTag(slot, ScriptValue::undefined());
    }
  }
  timeline.forgetTargetPaths();
}

// Visits node and every node below it, children before their parent,
// depth first without recursion: the tree may be deep.
template <class Visit>
void visitSubtreeChildrenFirst(DisplayNode& node, Visit visit) {
  DisplayNode* current = &node;
  for (;;) {
    if (DisplayNode* child = current->firstChild.get()) {
      current = child;
      continue;
    }
    for (;;) {
      visit(*current);
      if (current == &node) return;
      if (DisplayNode* next = current->nextSibling.get()) {
        current = next;
        break;
      }
      current = current->parent.get();
      if (current == nullptr) return;
    }
  }
}

}  // namespace

void DisplayNode::forgetPathsInSubtree(DisplayNode& node) {
  visitSubtreeChildrenFirst(node, [](DisplayNode& visited) {
    if (MovieInstance* timeline = visited.ownTimeline()) forgetTimelinePaths(*timeline);
  });
}

void DisplayNode::rebindTextFieldsInSubtree(DisplayNode& node) {
  // In the order the paths were forgotten.
  visitSubtreeChildrenFirst(node, [](DisplayNode& visited) {
    if (visited.kindCode() == static_cast<uint8_t>(DefinitionKind::kEditText) && visited.stage != nullptr) {
      visited.stage->rebindEditText(visited);
    }
  });
}
