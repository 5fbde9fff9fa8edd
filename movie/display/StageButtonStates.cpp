// The records a button node shows: a change of state removes the children
// of the records that leave and places those of the records that come.
#include "movie/display/StageView.h"

#include "movie/definitions/DefinitionRecord.h"
#include "movie/display/ButtonRecords.h"
#include "movie/display/ButtonStates.h"
#include "movie/display/DisplayNode.h"
#include "movie/display/PlacementRecord.h"
#include "movie/timeline/MovieInstance.h"

namespace {

bool isButton(const DisplayNode& node) {
  return node.definition != nullptr && node.definition->kind == DefinitionKind::kButton;
}

// Whether the node or one of its ancestors shows the definition: a record
// naming it would place the button inside itself without end.
bool showsAtOrAbove(const DisplayNode& node, const DefinitionRecord* definition) {
  // The walk starts at the node itself, so a button whose record names its own definition is
  // caught at the first step. A loop that runs through another button or a sprite in between is
  // caught further up the parents.
  for (const DisplayNode* at = &node; at != nullptr; at = at->parent) {
    if (at->definition == definition) return true;
  }
  return false;
}

}  // namespace

void StageView::setButtonState(DisplayNode& node, uint32_t state, bool force) {
  if (!hasDisplayList() || !isButton(node) || node.actsAsButton()) return;
  const uint32_t current = button_states::shownState(node);
  if (current == state && !force) return;
  const uint8_t shownNow = button_states::recordBits(current);
  const uint8_t shownNext = button_states::recordBits(state);
  // Only the outermost change refills the budget of 16384. A change that begins while another is
  // under way finds the depth above zero and spends what is left.
  if (m_buttonStateDepth == 0) m_buttonPlacementsLeft = kMaxButtonRecordPlacements;
  ++m_buttonStateDepth;
  ButtonRecord record;
  // Leaving records go before coming ones: two records may share a depth, and a removal names its
  // child by depth alone, so the other order could take out a child just placed. A record shown in
  // both states fails both tests, and its child stays as it is.
  ButtonRecordReader leaving(*node.definition);
  while (leaving.next(&record)) {
    if ((record.flags & shownNow) != 0 && (record.flags & shownNext) == 0) removeButtonRecord(node, record);
  }
  ButtonRecordReader coming(*node.definition);
  while (coming.next(&record)) {
    if ((record.flags & shownNext) != 0 && (record.flags & shownNow) == 0) placeButtonRecord(node, record);
  }
  --m_buttonStateDepth;
  button_states::setShownState(node, state);
}

// The depth must be the same sum that placeButtonRecord uses: with the button at depth 100, a
// record of depth 3 is placed and removed at 103.
void StageView::removeButtonRecord(DisplayNode& node, const ButtonRecord& record) {
  (void)removeObjectAtDepth(&node, node.depth + record.depth);
}

void StageView::placeButtonRecord(DisplayNode& node, const ButtonRecord& record) {
  MovieInstance* owner = node.definition->owner;
  if (owner == nullptr || m_buttonPlacementsLeft <= 0) return;
  DefinitionRecord* definition = owner->findDefinition(record.definitionId);
  if (definition == nullptr) return;
  if (definition->kind == DefinitionKind::kButton && showsAtOrAbove(node, definition)) return;
  // Charged before placeObject, so a nested state change started by the placement already sees the
  // lower count. A placement that fails is not refunded.
  --m_buttonPlacementsLeft;
  PlacementRecord placement;
  placement.flags = PlacementFlag::kHasDefinition | PlacementFlag::kHasMatrix | PlacementFlag::kHasColourTransform;
  placement.definition = definition;
  placement.sourceMovie = owner;
  placement.depth = node.depth + record.depth;
  placement.matrix = record.matrix;
  placement.colourTransform = record.colourTransform;
  placement.blendMode = record.blendMode;
  placement.version = owner->definingMovie() != nullptr ? owner->definingMovie()->formatVersion() : 0;
  (void)placeObject(&node, placement);
}
