// DisplayList: the stage's tree of display nodes and the operations that
// change it: placing, moving and removing nodes, deferred removal at
// negative depths, depth swapping, and the rebuild merge of backward seeks.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "movie/ChildList.h"
#include "movie/DisplayNode.h"
#include "movie/Matrix2D.h"
#include "movie/MovieInstanceList.h"
#include "movie/PlacementRecord.h"
#include "runtime/GcRoot.h"
#include "runtime/Memory.h"

class Collector;
class ControlTagSeam;
class Player;
class StageView;
struct SeamRecord;

// What the display list asks of the clip events, action queues and input
// state that sit above it. The defaults do nothing: no unload handler runs,
// nothing is queued, no construction step exists.
class DisplayListClient {
 public:
  virtual ~DisplayListClient() = default;
  // Dispatches the unload clip event to a sprite node; true when a handler ran.
  virtual bool dispatchUnload(DisplayNode& node);
  // Empties the timeline's records in the normal and late queues, keeping
  // its load and unload handlers when asked.
  virtual void clearPendingWork(MovieInstance& timeline, bool keepLoadAndUnload);
  // The construction step of a newly placed clip (its script initialisation).
  virtual void constructNode(DisplayNode& node);
  // The node goes: every player reference to it (focus, drag, mouse) is dropped.
  virtual void forgetNode(DisplayNode& node);
};

class DisplayList : public EngineObject {
 public:
  // The prefix of generated instance names; the counter follows in decimal.
  static constexpr const char* kInstanceNamePrefix = "instance";

  // Nodes come from collector; player (may be null) interns generated names
  // and picks the matrix form; stage (may be null) is told of aborts and
  // gives the seam that applySeamRecords reads.
  DisplayList(Collector& collector, Player* player, StageView* stage);
  ~DisplayList();
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;
  // Makes the stage root; false when no node can be had.
  [[nodiscard]] bool initialise();

  DisplayNode* root() const { return m_roots.root; }
  void setClient(DisplayListClient* client);
  const Matrix2D& viewMatrix() const { return m_viewMatrix; }
  bool isVersion8Context() const;

  // ---- Placing, moving, removing ----
  [[nodiscard]] DisplayNode* placeObject(DisplayNode* parent, const PlacementRecord& record);
  // The move path of a place tag: changes the child at exactly the depth.
  DisplayNode* modifyObjectAt(DisplayNode* parent, const PlacementRecord& record);
  // The removed node (already deleted: compare, never dereference), or null
  // when nothing was removed now.
  DisplayNode* removeObjectAtDepth(DisplayNode* parent, int32_t depth);
  // True when the node was removed now; false when nothing was done or the
  // removal waits for unload handlers.
  bool removeNodeAt(ChildSlot* slot);

  // ---- Child order and deferred removal ----
  void moveToRemovedDepth(DisplayNode* parent, DisplayNode* node);
  void swapChildDepths(DisplayNode* parentA, int32_t depthA, DisplayNode* parentB, int32_t depthB);
  void processDeferredRemovals();
  bool deferredRemovalPending() const { return m_deferredRemovalPending; }

  // ---- Backward seeks ----
  void beginChildRebuild(DisplayNode* node);
  void mergeRebuiltChildren();
  bool isRebuilding() const { return m_roots.rebuildParent != nullptr; }

  // ---- Timelines ----
  // The node that shows a timeline, or null.
  DisplayNode* displayNodeOf(const MovieInstance* timeline) const;
  MovieInstanceList& timelines() { return m_timelines; }
  // Called by a node whose timeline goes.
  void forgetTimeline(MovieInstance* timeline, DisplayNode* node);

  // ---- The control-tag seam ----
  // Applies, in order, the seam records not yet applied: root placement and
  // removal, place, move and remove tags, and the rebuild pair.
  void applySeamRecords();
  // The place tags 4, 26 and 70 and the remove tags 5 and 28 of a timeline
  // whose node is parent; the body lies at [start, end) of the timeline's
  // data. Tags that name absent definitions or are cut short do nothing.
  void applyPlaceTag(MovieInstance& timeline, DisplayNode& parent, int32_t code, int32_t start, int32_t end);
  void applyRemoveTag(DisplayNode& parent, int32_t code, int32_t start, int32_t end, const MovieInstance& timeline);
  // After the seam was emptied: the next records start from the first.
  void resetSeamCursor() {
    m_seamCursor = 0;
    m_appliedRanges.clear();
  }

  // ---- State the nodes use ----
  void setUpdatePending() { m_updatePending = true; }
  bool updatePending() const { return m_updatePending; }
  void clearUpdatePending() { m_updatePending = false; }
  bool isAborted() const { return m_aborted; }
  int32_t instanceCounter() const { return m_instanceCounter; }
  DisplayNode* focusNode() const { return m_roots.focusNode; }
  void setFocusNode(DisplayNode* node) { m_roots.focusNode = node; }
  void clearFocusNodeIf(const DisplayNode* node);
  DisplayNode* trackedButton() const { return m_roots.trackedButton; }
  bool cacheSurfacesInUse() const { return m_cacheSurfacesInUse; }
  bool dispatchUnload(DisplayNode& node) { return m_client->dispatchUnload(node); }
  void clearPendingWork(MovieInstance& timeline, bool keep) { m_client->clearPendingWork(timeline, keep); }
  void forgetNode(DisplayNode& node);

 private:
  // Collected pointers the list keeps outside the tree; a root range.
  struct Roots {
    DisplayNode* root = nullptr;
    DisplayNode* rebuildParent = nullptr;
    ChildSlot parkedChildren;  //!< the rebuild parent's old list (a plain word here: roots need no barrier)
    DisplayNode* trackedButton = nullptr;
    DisplayNode* focusNode = nullptr;
  };
  struct TrackedIdentity {
    DisplayNode* parent = nullptr;
    const DefinitionRecord* definition = nullptr;
    int32_t depth = 0;
    uint16_t ratio = 0;
    uint32_t state = 0;
  };
  using TimelineNodes = std::vector<std::pair<const MovieInstance*, DisplayNode*>,
                                    EngineAllocator<std::pair<const MovieInstance*, DisplayNode*>>>;
  using SeamRanges = std::vector<std::pair<size_t, size_t>, EngineAllocator<std::pair<size_t, size_t>>>;

  void setAborted();
  void nameNode(DisplayNode& node, const PlacementRecord& record);
  void setUpKind(DisplayNode& node);
  void setUpSprite(DisplayNode& node);
  void bindTimeline(MovieInstance* timeline, DisplayNode* node);
  void deleteNode(DisplayNode* node);
  // The merge's steps.
  bool isSamePlacement(const DisplayNode& d, const DisplayNode& e) const;
  bool isKeeper(const DisplayNode& d) const;
  void takeTransforms(DisplayNode& d, const DisplayNode& e);
  void keepInPlaceOf(DisplayNode* d, ChildSlot* slot);
  // Removes the head of the parked list; when the removal leaves it there,
  // it moves into the new list before the node at slot instead, so no node
  // is ever lost from the tree.
  void removeParkedHead(ChildSlot* slot);
  static ChildSlot* resync(ChildSlot* slot, const DisplayNode* e);
  // The seam.
  void applySeamRecord(const SeamRecord& record);
  void applySeamRange(size_t from);
  void readScalingGrid(DisplayNode& node);

  Collector& m_collector;
  Player* m_player;
  StageView* m_stage;
  DisplayListClient* m_client;
  Roots m_roots;
  GcRoot m_rootRange;
  Matrix2D m_viewMatrix;
  TrackedIdentity m_tracked;
  MovieInstanceList m_timelines;
  TimelineNodes m_timelineNodes;
  SeamRanges m_appliedRanges;  //!< seam records already applied ahead of the cursor
  size_t m_seamCursor = 0;
  int32_t m_instanceCounter = 0;
  bool m_updatePending = false;
  // Set while the merge removes nodes and while the deferred pass runs, so
  // that no removal is deferred again.
  bool m_mergeInProgress = false;
  bool m_deferredRemovalPending = false;
  bool m_cacheSurfacesInUse = false;
  bool m_editTextRecreated = false;
  bool m_aborted = false;
};
