// ChildList: the children of a display node as one list sorted by depth,
// the slot-based operations that keep it sorted, and the cursor that makes
// lookups at ascending depths cheap.
#pragma once

#include <cstdint>

#include "movie/display/DisplayNode.h"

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
// Lookups at falling depths (tags written front to back) cannot start at
// that child, and the list has no back links. For them each entry also
// keeps checkpoints: children met on earlier walks, at most kCheckpoints of
// them, in list order with strictly rising depths, roughly every spacing-th
// child. A lookup starts at the last checkpoint below its depth, so it walks
// about spacing children instead of the whole list. When the checkpoints
// fill up, the forgotten ones go; if none were, every other one is dropped
// and the spacing doubles, so they cover any list length.
//
// Every remembered child must be in its parent's list. Since any child with
// a smaller depth is a correct place to start, inserting children, moving
// them within the list or changing their depths in a sorted relink never
// breaks that (and a child that moved to another parent is noticed by its
// parent link). What does break it is a child that left the list but still
// names the parent (the parked list of a rebuild) or one that is disposed
// of: the owner calls forget() for every node that goes, and clear() for
// rebuilds, merges, depth changes and, to be safe, every other unlink. A
// checkpoint's depth is recorded with it; depths change only on paths that
// clear the cursor, so forget() finds a node's checkpoint by its depth.
class ChildCursor {
 public:
  // Parents remembered: the timeline being read and the sprites whose
  // first frames its placements lay out, a few levels deep.
  static constexpr int32_t kEntries = 4;
  // Checkpoints per parent: with the doubling spacing, 128 of them keep a
  // falling-depth lookup in a list of 10,000 children to about 128 steps,
  // while an entry stays at 2 KB.
  static constexpr int32_t kCheckpoints = 128;
  // The spacing a fresh entry starts with: short lists get checkpoints
  // close together, and thinning doubles it as lists grow.
  static constexpr int32_t kInitialSpacing = 16;

  // As ChildList::slotForDepth.
  ChildSlot* slotForDepth(DisplayNode& parent, int32_t depth);
  // As ChildList::childAtDepth.
  DisplayNode* childAtDepth(DisplayNode& parent, int32_t depth);
  // Drops every entry that names the node as parent, and the node as
  // remembered child or checkpoint.
  void forget(const DisplayNode* node);
  void clear();

 private:
  struct Checkpoint {
    DisplayNode* node = nullptr;  //!< a child of the entry's parent, or null once forgotten
    int32_t depth = 0;            //!< the child's depth when it was recorded
  };
  struct Entry {
    DisplayNode* parent = nullptr;
    DisplayNode* before = nullptr;  //!< a child of parent, or null: start at the front
    int32_t checkpointCount = 0;
    int32_t spacing = kInitialSpacing;  //!< children walked between two checkpoints
    Checkpoint checkpoints[kCheckpoints];
  };
  // The entry of parent moved to the front (made there when missing).
  Entry& entryFor(DisplayNode& parent);
  // The last checkpoint of parent below depth, or null.
  static DisplayNode* checkpointBelow(const Entry& entry, const DisplayNode& parent, int32_t depth);
  // The index of the first checkpoint whose recorded depth is not below depth.
  static int32_t firstCheckpointFrom(const Entry& entry, int32_t depth);
  // Records child as a checkpoint in its place among the others.
  static void addCheckpoint(Entry& entry, DisplayNode* child);
  static void dropForgottenCheckpoints(Entry& entry);
  // Every other checkpoint goes and the spacing doubles.
  static void thinCheckpoints(Entry& entry);

  Entry m_entries[kEntries];
  int32_t m_order[kEntries] = {0, 1, 2, 3};  //!< entry indices, most recent first
};
