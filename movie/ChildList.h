// ChildList: the children of a display node as one list sorted by depth,
// the slot-based operations that keep it sorted, and the cursor that makes
// lookups at ascending depths cheap.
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

// A timeline's tags usually name ascending depths within a frame, and a
// walk from the front of the list for each of them is quadratic in the
// number of children. The cursor remembers, for the few parents looked up
// last, the child just before where the previous lookup ended; a lookup at
// a greater depth starts there. Because the list is sorted, every child in
// front of that child has a depth not above its own, so the walk gives
// exactly the slot that a walk from the front gives.
//
// The remembered child must be in its parent's list. Since any child with a
// smaller depth is a correct place to start, inserting children, moving
// them within the list or changing their depths in a sorted relink never
// breaks that (and a child that moved to another parent is noticed by its
// parent link). What does break it is a child that left the list but still
// names the parent (the parked list of a rebuild) or one that is disposed
// of: the owner calls forget() for every node that goes, and clear() for
// rebuilds, merges and, to be safe, every other unlink.
class ChildCursor {
 public:
  // Parents remembered: the timeline being read and the sprites whose
  // first frames its placements lay out, a few levels deep.
  static constexpr int32_t kEntries = 4;

  // As ChildList::slotForDepth.
  ChildSlot* slotForDepth(DisplayNode& parent, int32_t depth);
  // As ChildList::childAtDepth.
  DisplayNode* childAtDepth(DisplayNode& parent, int32_t depth);
  // Drops every entry that names the node as parent or as remembered child.
  void forget(const DisplayNode* node);
  void clear();

 private:
  struct Entry {
    DisplayNode* parent = nullptr;
    DisplayNode* before = nullptr;  //!< a child of parent, or null: start at the front
  };
  // The entry of parent moved to the front (made there when missing).
  Entry& entryFor(DisplayNode& parent);

  Entry m_entries[kEntries];
};
