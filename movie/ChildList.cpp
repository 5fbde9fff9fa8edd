// ChildList: walking, inserting and unlinking in depth order.
#include "movie/ChildList.h"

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
