// ChildList: walking, inserting and unlinking in depth order.
#include "movie/display/ChildList.h"

#include <climits>

namespace {

// The depth just above depth, without overflow.
int32_t depthAfter(int32_t depth) { return depth == INT32_MAX ? INT32_MAX : depth + 1; }

}  // namespace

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

// ---------------------------------------------------------------------------
// The cursor

ChildCursor::Entry& ChildCursor::entryFor(DisplayNode& parent) {
  // Entries are large, so the recency order is kept in a separate index
  // list and the entries themselves stay in place.
  int32_t found = kEntries - 1;
  for (int32_t i = 0; i < kEntries; ++i) {
    if (m_entries[m_order[i]].parent == &parent) {
      found = i;
      break;
    }
  }
  const int32_t index = m_order[found];
  Entry& entry = m_entries[index];
  if (entry.parent != &parent) {
    entry.parent = &parent;
    entry.before = nullptr;
    entry.checkpointCount = 0;
    entry.spacing = kInitialSpacing;
  }
  // Most recent first; the least recent entry is the one reused.
  for (int32_t i = found; i > 0; --i) m_order[i] = m_order[i - 1];
  m_order[0] = index;
  return entry;
}

DisplayNode* ChildCursor::checkpointBelow(const Entry& entry, const DisplayNode& parent, int32_t depth) {
  // The recorded depths rise strictly: the last one below depth is found
  // by bisection, then forgotten checkpoints are passed over backwards.
  for (int32_t i = firstCheckpointFrom(entry, depth) - 1; i >= 0; --i) {
    DisplayNode* node = entry.checkpoints[i].node;
    if (node != nullptr && node->parent == &parent) return node;
  }
  return nullptr;
}

void ChildCursor::thinCheckpoints(Entry& entry) {
  int32_t kept = 0;
  for (int32_t i = 1; i < entry.checkpointCount; i += 2) entry.checkpoints[kept++] = entry.checkpoints[i];
  entry.checkpointCount = kept;
  entry.spacing *= 2;
}

int32_t ChildCursor::firstCheckpointFrom(const Entry& entry, int32_t depth) {
  int32_t low = 0;
  int32_t high = entry.checkpointCount;
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (entry.checkpoints[middle].depth < depth) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low;
}

void ChildCursor::dropForgottenCheckpoints(Entry& entry) {
  int32_t kept = 0;
  for (int32_t i = 0; i < entry.checkpointCount; ++i) {
    if (entry.checkpoints[i].node != nullptr) entry.checkpoints[kept++] = entry.checkpoints[i];
  }
  entry.checkpointCount = kept;
}

void ChildCursor::addCheckpoint(Entry& entry, DisplayNode* child) {
  // The recorded depths rise strictly, so their order is the list's; a
  // depth already recorded (a stacked placement could lie on either side
  // of it) is taken only in place of a forgotten checkpoint.
  int32_t at = firstCheckpointFrom(entry, child->depth);
  if (at < entry.checkpointCount && entry.checkpoints[at].depth == child->depth) {
    if (entry.checkpoints[at].node == nullptr) entry.checkpoints[at].node = child;
    return;
  }
  if (entry.checkpointCount == kCheckpoints) {
    dropForgottenCheckpoints(entry);
    if (entry.checkpointCount == kCheckpoints) thinCheckpoints(entry);
    at = firstCheckpointFrom(entry, child->depth);
  }
  for (int32_t i = entry.checkpointCount; i > at; --i) entry.checkpoints[i] = entry.checkpoints[i - 1];
  entry.checkpoints[at] = Checkpoint{child, child->depth};
  entry.checkpointCount += 1;
}

ChildSlot* ChildCursor::slotForDepth(DisplayNode& parent, int32_t depth) {
  Entry& entry = entryFor(parent);
  DisplayNode* before = entry.before;
  // The parent check is cheap insurance; the owner's clear() keeps the
  // remembered child in its list.
  if (before == nullptr || before->parent != &parent || before->depth >= depth) {
    before = checkpointBelow(entry, parent, depth);
  }
  ChildSlot* slot = before != nullptr ? &before->nextSibling : &parent.firstChild;
  // Children walked since the start or the last checkpoint passed: a new
  // checkpoint goes in every spacing children, between the ones there.
  int32_t walked = 0;
  int32_t next = firstCheckpointFrom(entry, before != nullptr ? depthAfter(before->depth) : INT32_MIN);
  while (DisplayNode* child = *slot) {
    if (child->depth >= depth) break;
    before = child;
    slot = &child->nextSibling;
    while (next < entry.checkpointCount && entry.checkpoints[next].depth < child->depth) ++next;
    if (next < entry.checkpointCount && entry.checkpoints[next].node == child) {
      walked = 0;
      ++next;
    } else if (++walked == entry.spacing) {
      addCheckpoint(entry, child);
      next = firstCheckpointFrom(entry, depthAfter(child->depth));
      walked = 0;
    }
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
    if (entry.parent == nullptr) continue;
    if (entry.parent == node) {
      entry.parent = nullptr;
      entry.before = nullptr;
      entry.checkpointCount = 0;
      entry.spacing = kInitialSpacing;
      continue;
    }
    if (entry.before == node) entry.before = nullptr;
    if (node->parent != entry.parent) continue;
    // Bisection by the recorded depth, which is still the node's.
    int32_t low = 0;
    int32_t high = entry.checkpointCount;
    while (low < high) {
      const int32_t middle = low + (high - low) / 2;
      if (entry.checkpoints[middle].depth < node->depth) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low < entry.checkpointCount && entry.checkpoints[low].node == node) entry.checkpoints[low].node = nullptr;
  }
}

void ChildCursor::clear() {
  for (Entry& entry : m_entries) {
    entry.parent = nullptr;
    entry.before = nullptr;
    entry.checkpointCount = 0;
    entry.spacing = kInitialSpacing;
  }
}
