// DisplayList: the rebuild of a node's children for a backward seek: the
// old children are parked, the replay places new ones, and the merge keeps
// every old node that the replay placed again.
#include "movie/definitions/DefinitionTable.h"
#include "movie/display/DisplayList.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/display/PlacementMatch.h"

void DisplayList::beginChildRebuild(DisplayNode* node) {
  if (node == nullptr) return;
  // A second rebuild before the first merged would drop the first parked
  // list; the first one is finished instead.
  if (isRebuilding()) mergeRebuiltChildren();
  // The children leave the list but keep naming the node as their parent.
  m_cursor.clear();
  m_roots.rebuildParent = node;
  m_roots.parkedChildren = node->firstChild.get();
  node->firstChild = nullptr;
  m_editTextRecreated = false;
}

bool DisplayList::isSamePlacement(const DisplayNode& d, const DisplayNode& e) const {
  constexpr uint32_t kScriptPlaced = DisplayNodeFlag::kPlacedByScript;
  return d.definition == e.definition && d.ratio() == e.ratio() &&
         (d.flags & kScriptPlaced) == (e.flags & kScriptPlaced) && d.clipDepth() == e.clipDepth();
}

bool DisplayList::isKeeper(const DisplayNode& d) const {
  const DefinitionKind kind = d.definition != nullptr ? d.definition->kind : DefinitionKind::kShape;
  if (kind == DefinitionKind::kSprite) return true;
  const bool scriptCarrier =
      kind == DefinitionKind::kButton || kind == DefinitionKind::kEditText || kind == DefinitionKind::kVideoStream;
  return scriptCarrier && d.definitionVersion() >= 6;
}

void DisplayList::takeTransforms(DisplayNode& d, const DisplayNode& e) {
  if (placementMatches(d.matrix, e.matrix, d.colourTransform(), e.colourTransform())) return;
  if (d.hasFlag(DisplayNodeFlag::kScriptTransform)) return;
  d.invalidate();
  d.matrix = e.matrix;
  d.setColourTransform(e.colourTransform());
  d.decomposeMatrix();
}

ChildSlot* DisplayList::resync(ChildSlot* slot, const DisplayNode* e) {
  // Removals may park nodes in front of e; the slot moves on until it
  // names e again (or the end when e is null).
  while (slot->get() != e && slot->get() != nullptr) slot = &slot->get()->nextSibling;
  return slot;
}

void DisplayList::removeParkedHead(ChildSlot* slot) {
  DisplayNode* d = m_roots.parkedChildren;
  (void)removeNodeAt(&m_roots.parkedChildren);
  if (m_roots.parkedChildren.get() != d) return;
  // The removal did nothing (a sprite already waiting for its unload): it
  // goes into the new list unchanged.
  m_roots.parkedChildren = d->nextSibling.get();
  d->nextSibling = slot->get();
  *slot = d;
}

void DisplayList::keepInPlaceOf(DisplayNode* d, ChildSlot* slot) {
  DisplayNode* e = *slot;
  if (d->blendMode() != e->blendMode()) {
    d->setBlendMode(e->blendMode());
    d->invalidate();
  }
  m_mergeInProgress = true;
  (void)removeNodeAt(slot);
  m_roots.parkedChildren = d->nextSibling.get();
  d->nextSibling = slot->get();
  *slot = d;
  m_mergeInProgress = false;
}

void DisplayList::mergeRebuiltChildren() {
  DisplayNode* parent = m_roots.rebuildParent;
  if (parent == nullptr) return;
  // Nodes move between the parked and the new list below; no remembered
  // position survives that, and lookups made meanwhile (by construction
  // steps) walk from the front.
  m_cursor.clear();
  m_merging = true;
  ChildSlot* slot = &parent->firstChild;
  const DisplayNode* lastKept = nullptr;
  while (DisplayNode* d = m_roots.parkedChildren) {
    DisplayNode* e = *slot;
    if (e != nullptr && e == lastKept) {
      // A node just kept is done with: an older node stacked at the same
      // depth (before version 6) is merged against the next new node, not
      // against the kept one.
      m_client->constructNode(*e);
      slot = &e->nextSibling;
      continue;
    }
    if (e == nullptr || d->depth < e->depth) {
      if (d->depth >= 0 && d->depth <= DisplayDepth::kTimelineMax) {
        removeParkedHead(slot);
      } else {
        // Script depths and parked removals survive the seek unchanged.
        m_roots.parkedChildren = d->nextSibling.get();
        d->nextSibling = e;
        *slot = d;
      }
      slot = resync(slot, e);
      if (slot->get() == d) slot = &d->nextSibling;
      continue;
    }
    if (d->depth > e->depth) {
      m_client->constructNode(*e);
      slot = &e->nextSibling;
      continue;
    }
    bool keep = false;
    if (isSamePlacement(*d, *e)) {
      const bool same = placementMatches(d->matrix, e->matrix, d->colourTransform(), e->colourTransform());
      keep = same || isKeeper(*d);
      if (keep) takeTransforms(*d, *e);
      if (keep && m_roots.trackedButton == e) rememberTrackedButton(*d, m_tracked.state);
    } else if (d->ratio() == e->ratio() && d->isSpriteLike() && e->isSpriteLike() &&
               d->hasFlag(DisplayNodeFlag::kPlacedByScript) == e->hasFlag(DisplayNodeFlag::kPlacedByScript)) {
      keep = true;
      takeTransforms(*d, *e);
    }
    if (keep) {
      keepInPlaceOf(d, slot);
      lastKept = d;
      continue;
    }
    m_client->constructNode(*e);
    removeParkedHead(slot);
    slot = resync(slot, e);
    if (slot->get() == e) slot = &e->nextSibling;
  }
  for (DisplayNode* n = *slot; n != nullptr; n = n->nextSibling) m_client->constructNode(*n);
  // Edit-text fields recreated inside the rebuild get their text again, now
  // that the old nodes are back in place.
  if (m_editTextRecreated && m_roots.rebuildParent != nullptr) reinitialiseEditTexts(*m_roots.rebuildParent);
  m_editTextRecreated = false;
  m_roots.rebuildParent = nullptr;
  m_merging = false;
  m_cursor.clear();
}
