// ChildList: walking, inserting and unlinking in depth order.
#include "movie/ChildList.h"

// Walks the links rather than the nodes, so that linking or unlinking at the head needs no special
// case. The early stop relies on depths never decreasing. Depths may repeat, and the slot then
// names the first of the equals: in 1, 3, 3, 7, depth 3 gives the link inside node 1.
ChildSlot* ChildList::slotForDepth(DisplayNode& parent, int32_t depth) {
  ChildSlot* slot = &parent.firstChild;
  while (DisplayNode* child = *slot) {
    if (child->depth >= depth) break;
    slot = &child->nextSibling;
  }
  return slot;
}

DisplayNode* ChildList::childAtDepth(const DisplayNode& parent, int32_t depth) {
  for (DisplayNode* child = parent.firstChild; child != nullptr; child = child->nextSibling) {
    if (child->depth == depth) return child;
    if (child->depth > depth) break;
  }
  return nullptr;
}

ChildSlot* ChildList::slotOf(DisplayNode& parent, const DisplayNode* child) {
  ChildSlot* slot = &parent.firstChild;
  while (DisplayNode* node = *slot) {
    if (node == child) return slot;
    slot = &node->nextSibling;
  }
  return nullptr;
}

// A node goes in front of siblings of equal depth. Its own link is taken from the slot before the
// slot is overwritten, or the rest of the list would be lost.
void ChildList::insertSorted(DisplayNode& parent, DisplayNode* node) {
  ChildSlot* slot = slotForDepth(parent, node->depth);
  node->nextSibling = slot->get();
  node->parent = &parent;
  *slot = node;
}

bool ChildList::unlink(DisplayNode& parent, DisplayNode* child) {
  ChildSlot* slot = slotOf(parent, child);
  if (slot == nullptr) return false;
  *slot = child->nextSibling.get();
  // The parent link stays set, so the cursor's parent check cannot notice an unlinked child;
  // forget() or clear() has to drop it.
  child->nextSibling = nullptr;
  return true;
}

bool ChildList::isConsistent(const DisplayNode& parent) {
  const DisplayNode* previous = nullptr;
  for (const DisplayNode* child = parent.firstChild; child != nullptr; child = child->nextSibling) {
    if (child->parent != &parent) return false;
    if (previous != nullptr && previous->depth > child->depth) return false;
    previous = child;
  }
  return true;
}

int32_t ChildList::count(const DisplayNode& parent) {
  int32_t n = 0;
  for (const DisplayNode* child = parent.firstChild; child != nullptr; child = child->nextSibling) ++n;
  return n;
}

// ---------------------------------------------------------------------------
// The cursor

ChildCursor::Entry& ChildCursor::entryFor(DisplayNode& parent) {
  // Without a match the last entry, the least recently used, is the one replaced.
  int32_t found = kEntries - 1;
  for (int32_t i = 0; i < kEntries; ++i) {
    if (m_entries[i].parent == &parent) {
      found = i;
      break;
    }
  }
  // Copied first, because the shift overwrites this place: with found at 2, entries 0 and 1 move
  // to 1 and 2, and entry 3 stays.
  Entry entry = m_entries[found];
  if (entry.parent != &parent) entry = Entry{&parent, nullptr};
  // Most recent first; the least recent entry falls off the end.
  for (int32_t i = found; i > 0; --i) m_entries[i] = m_entries[i - 1];
  m_entries[0] = entry;
  return m_entries[0];
}

ChildSlot* ChildCursor::slotForDepth(DisplayNode& parent, int32_t depth) {
  Entry& entry = entryFor(parent);
  DisplayNode* before = entry.before;
  // The parent check is cheap insurance; the owner's clear() keeps the
  // remembered child in its list.
  if (before == nullptr || before->parent != &parent || before->depth >= depth) before = nullptr;
  // The start must be strictly shallower than depth, since from a child of equal depth the walk
  // would miss the slot that names it.
  ChildSlot* slot = before != nullptr ? &before->nextSibling : &parent.firstChild;
  while (DisplayNode* child = *slot) {
    if (child->depth >= depth) break;
    before = child;
    slot = &child->nextSibling;
  }
  // The child in front of the slot, not the one the slot names: that one is
  // the one most likely to be removed next.
  entry.before = before;
  return slot;
}

DisplayNode* ChildCursor::childAtDepth(DisplayNode& parent, int32_t depth) {
  DisplayNode* child = *slotForDepth(parent, depth);
  return child != nullptr && child->depth == depth ? child : nullptr;
}

void ChildCursor::forget(const DisplayNode* node) {
  for (Entry& entry : m_entries) {
    if (entry.parent == node) entry = Entry{};
    // A node can be the parent in one entry and the remembered child in another, so both are
    // tested.
    if (entry.before == node) entry.before = nullptr;
  }
}

void ChildCursor::clear() {
  for (Entry& entry : m_entries) entry = Entry{};
}
