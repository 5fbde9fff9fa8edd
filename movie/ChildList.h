// ChildList: the children of a display node as one list sorted by depth,
// and the slot-based operations that keep it sorted.
#pragma once

#include <cstdint>

#include "movie/DisplayNode.h"

// A slot is the link that names a child: the parent's firstChild or the
// previous sibling's nextSibling. Every store into a slot runs the barrier.
using ChildSlot = GcField<DisplayNode>;

class ChildList {
 public:
  // The slot that names the first child whose depth is not below depth (or
  // the null link at the end).
  static ChildSlot* slotForDepth(DisplayNode& parent, int32_t depth);
  // The first child at exactly that depth, or null.
  static DisplayNode* childAtDepth(const DisplayNode& parent, int32_t depth);
  // The slot that names the child, or null when it is not a child of parent.
  static ChildSlot* slotOf(DisplayNode& parent, const DisplayNode* child);
  // Links a detached node in front of the first child whose depth is not smaller.
  static void insertSorted(DisplayNode& parent, DisplayNode* node);
  // Unlinks the child; false when it is not in the list.
  [[nodiscard]] static bool unlink(DisplayNode& parent, DisplayNode* child);
  // Depths never decrease along the list and every child names the parent.
  static bool isConsistent(const DisplayNode& parent);
  static int32_t count(const DisplayNode& parent);
};
