// The interactive search: the topmost button, sprite acting as a button or
// text field under a point, with buttons hit by their hit-area records and
// such sprites by their hit-area clip; and pointer events for text fields.
#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/ButtonRecords.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/TextFieldInput.h"
#include "movie/host/HostContext.h"
#include "movie/host/MovieOwner.h"
#include "movie/render/NineGrid.h"
#include "movie/render/NodeHitTestSteps.h"
#include "movie/render/RenderState.h"
#include "movie/timeline/MovieInstance.h"
#include "render/Rasterizer.h"

namespace {

MovieOwner* ownerOf(const DisplayNode& node) { return node.stage != nullptr ? node.stage->player() : nullptr; }

bool isKind(const DisplayNode& node, DefinitionKind kind) { return node.kindCode() == static_cast<uint8_t>(kind); }

// Searches the children in drawing order, each overwriting the slot:
// clipped siblings only where their clipping layer covers the point, then
// the clipping layers themselves by what they mask.
void searchChildren(DisplayNode& node, DisplayNode** slot, const RenderState& state, const NineGrid* grid,
                    const IntPoint& point, bool maskMode, bool spriteMode) {
  for (DisplayNode* child = node.firstChild; child != nullptr;) {
    if (child->clipDepth() != 0) {
      child = child->subtreeContainsPoint(state, grid, point, DisplayNode::SubtreeHitMode::kClipStep, nullptr);
    } else {
      child->findInteractiveTarget(slot, state, grid, point, maskMode, spriteMode);
      child = child->nextSibling;
    }
  }
  for (DisplayNode* child = node.firstChild; child != nullptr;) {
    if (child->clipDepth() == 0) {
      child = child->nextSibling;
      continue;
    }
    child->findInteractiveTarget(slot, state, grid, point, true, spriteMode);
    child = hit_test::firstUnclippedSibling(*child);
  }
}

// A text field is the target over one of its links when only links take
// the pointer, else anywhere in its bounds; the objects inline in it are
// searched only then. What a mask covers is no field.
void searchTextField(DisplayNode& node, DisplayNode** slot, const RenderState& state, const NineGrid* grid,
                     const IntPoint& point, bool spriteMode) {
  MovieOwner* owner = ownerOf(node);
  if (owner == nullptr) return;
  TextFieldInput& input = owner->textFieldInput();
  if (!input.hasField(node)) return;
  if ((input.fieldFlags(node) & TextFieldFlag::kNotSelectable) != 0) {
    const Rasterizer* drawing = node.rasterizer();
    const int32_t factor = drawing != nullptr && drawing->aaFactor > 0 ? drawing->aaFactor : 1;
    if (input.linkAt(node, IntPoint{point.x / factor, point.y / factor})) *slot = &node;
    return;
  }
  if (!node.shapeContainsPoint(state, grid, point, false)) return;
  *slot = &node;
  if (input.hasInlineObjects(node)) searchChildren(node, slot, state, grid, point, false, spriteMode);
}

// A sprite acting as a button is hit over its hit-area clip when its
// script object names one (hidden or not), else over its own subtree.
bool buttonSpriteIsHit(DisplayNode& node, const RenderState& parentState, const NineGrid* grid,
                       const IntPoint& point, bool maskMode) {
  DisplayNode* area = nullptr;
  if (MovieOwner* owner = ownerOf(node)) {
    ScriptValue value = ScriptValue::undefined();
    if (owner->readNodeMember(node, owner->inputMemberName(MovieOwner::InputMember::kHitArea), &value))
      area = owner->nodeOfClipValue(value);
  }
  DisplayNode* found = nullptr;
  if (area == nullptr) {
    node.findHitNode(&found, parentState, grid, point, false, maskMode);
    return found != nullptr;
  }
  RenderState areaState;
  IntPoint areaPoint = point;
  if (!area->parentRenderState(areaState, &areaPoint)) return false;
  area->findHitNode(&found, areaState, nullptr, areaPoint, true, maskMode);
  return found != nullptr;
}

// One hit-area record shown as a node of its own, made for the test and
// deleted after it, so that it is built and tested as the placed record
// would be.
bool hitRecordContains(DisplayNode& button, const ButtonRecord& record, DefinitionRecord& definition,
                       const RenderState& state, const NineGrid* grid, const IntPoint& point, bool maskMode) {
  DisplayNode* shown = newButtonRecordNode(button, record, definition);
  if (shown == nullptr) return false;
  RenderState shownState(state);
  ColourTransform identity;
  identity.setIdentity();
  shownState.descend(record.matrix, identity);
  NineGrid gridBuffer;
  const NineGrid* shownGrid = shown->nineGridFor(state, gridBuffer, grid);
  shown->drawnBounds = shown->contentBoundsUnder(shownState.matrix);
  const bool hit = shown->shapeContainsPoint(shownState, shownGrid, point, maskMode);
  delete shown;
  return hit;
}

bool buttonIsHit(DisplayNode& button, const RenderState& state, const NineGrid* grid, const IntPoint& point,
                 bool maskMode) {
  const MovieInstance* owner = button.definition->owner;
  if (owner == nullptr) return false;
  ButtonRecordReader records(*button.definition);
  ButtonRecord record;
  while (records.next(&record)) {
    if ((record.flags & ButtonRecordBit::kHitArea) == 0) continue;
    DefinitionRecord* shown = owner->findDefinition(record.definitionId);
    if (shown == nullptr) continue;
    if (hitRecordContains(button, record, *shown, state, grid, point, maskMode)) return true;
  }
  return false;
}

}  // namespace

void DisplayNode::findInteractiveTarget(DisplayNode** slot, const RenderState& parentState, const NineGrid* grid,
                                        const IntPoint& point, bool maskMode, bool spriteMode) {
  if (!hasFlag(DisplayNodeFlag::kVisible)) return;
  if (hasFlag(DisplayNodeFlag::kIsMask)) {
    maskMode = true;
  } else if (DisplayNode* mask = extras->maskLink; mask != nullptr && hit_test::isOutsideMask(*this, *mask, point)) {
    return;
  }
  RenderState state(parentState);
  state.descend(matrix, colourTransform());
  NineGrid gridBuffer;
  const NineGrid* nodeGrid = nineGridFor(parentState, gridBuffer, grid);

  if (isKind(*this, DefinitionKind::kEditText)) {
    if (!maskMode) searchTextField(*this, slot, state, nodeGrid, point, spriteMode);
    return;
  }
  if (spriteMode && isSpriteLike() && ownTimeline() != nullptr) {
    // Anything but a sprite found inside is the target; otherwise the
    // sprite is, wherever its subtree is hit.
    DisplayNode* inner = nullptr;
    searchChildren(*this, &inner, state, nodeGrid, point, maskMode, spriteMode);
    if (inner != nullptr && !inner->isSpriteLike()) {
      *slot = inner;
      return;
    }
    DisplayNode* any = nullptr;
    findHitNode(&any, parentState, grid, point, false, maskMode);
    if (any != nullptr) *slot = this;
    return;
  }
  // A button takes the pointer for all it shows: its children are its
  // face, not targets of their own. So does a sprite acting as a button
  // where it is hit; elsewhere the targets inside it can still be found.
  if (isSpriteLike() && actsAsButton()) {
    if (buttonSpriteIsHit(*this, parentState, grid, point, maskMode)) {
      *slot = this;
      return;
    }
  } else if (isKind(*this, DefinitionKind::kButton)) {
    if (definition != nullptr && buttonIsHit(*this, state, nodeGrid, point, maskMode)) *slot = this;
    return;
  }
  searchChildren(*this, slot, state, nodeGrid, point, maskMode, spriteMode);
}

void DisplayNode::sendPointerToText(const IntPoint& point, bool buttonEvent) {
  MovieOwner* owner = ownerOf(*this);
  if (owner == nullptr) return;
  TextFieldInput& input = owner->textFieldInput();
  if (!input.hasField(*this)) return;
  const bool down = owner->host().mouseButtonDown();
  TextPointerCode code;
  if (buttonEvent) {
    code = down ? TextPointerCode::kButtonDown : TextPointerCode::kButtonUp;
  } else {
    code = down ? TextPointerCode::kMoveWithButton : TextPointerCode::kMove;
  }
  input.handlePointer(*this, point, code);
  invalidate();
}
