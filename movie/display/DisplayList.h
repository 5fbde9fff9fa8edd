// DisplayList: the stage's tree of display nodes and the operations that
// change it: placing, moving and removing nodes, deferred removal at
// negative depths, depth swapping, and the rebuild merge of backward seeks.
#pragma once

#include <cstdint>

#include "movie/display/ChildList.h"
#include "movie/display/DisplayNode.h"
#include "base/Matrix2D.h"
#include "movie/timeline/MovieInstanceList.h"
#include "movie/display/PlacementRecord.h"
#include "runtime/memory/GcRoot.h"
#include "runtime/memory/Memory.h"

class Collector;
class MovieOwner;
class StageView;

// What the display list asks of the clip events, action queues and input
// state that sit above it. The defaults do nothing: no unload handler runs,
// nothing is queued, no construction step exists (ClipEventClient below
// gives the first three their real behaviour).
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
  // Text layout's seam: an edit-text node gets its editable text, made and
  // attached to the node's extras.
  virtual void attachEditableText(DisplayNode& node);
  // Text layout's seam: the field's text is laid out (from its variable or
  // its initial text).
  virtual void initialiseEditText(DisplayNode& node);
  // Text layout's seam: after a rename above it, the field resolves its
  // variable path again from its new place.
  virtual void rebindEditText(DisplayNode& node);
  // Video decoding's seam: a video node gets its decoder and the bitmap
  // record its frames are decoded into.
  virtual void attachVideoDecoder(DisplayNode& node);
};

class DisplayList;

// The client a display list starts with: a removed sprite's unload
// handlers are dispatched and a placed clip's construction starts
// (DisplayListClipEvents.cpp); the node, text and video seams keep their
// defaults.
class ClipEventClient final : public DisplayListClient {
 public:
  explicit ClipEventClient(DisplayList& list) : m_list(list) {}
  bool dispatchUnload(DisplayNode& node) override;
  // Version 6 and later: buttons, edit texts, videos and clips that a
  // running script placed are constructed at once; other sprites get a
  // construction request on the init queue. While a rebuild runs, the
  // node's children are visited too.
  void constructNode(DisplayNode& node) override;

 private:
  void constructClip(DisplayNode& node);
  DisplayList& m_list;
};

class DisplayList : public EngineObject {
 public:
  // The prefix of generated instance names; the counter follows in decimal.
  static constexpr const char* kInstanceNamePrefix = "instance";
  // Sprites nest at most this deep below the stage root. A sprite lays out
  // its first frame inside its own placement, so one whose frame places
  // itself would otherwise recurse until the stack runs out; authored
  // movies nest far less deeply.
  static constexpr int32_t kMaxSpriteNesting = 128;
  // A stage holds at most this many timelines. A sprite that places
  // itself at more than one depth multiplies at every level, so the
  // nesting bound alone leaves its first frame exponential.
  static constexpr int32_t kMaxSpriteTimelines = 1 << 14;

  // Nodes come from collector; player (may be null) interns generated names
  // and picks the matrix form; stage (may be null) is told of aborts.
  DisplayList(Collector& collector, MovieOwner* player, StageView* stage);
  ~DisplayList();
  DisplayList(const DisplayList&) = delete;
  DisplayList& operator=(const DisplayList&) = delete;
  // Makes the stage root; false when no node can be had.
  [[nodiscard]] bool initialise();

  DisplayNode* root() const { return m_roots.root; }
  // Null restores the list's own ClipEventClient.
  void setClient(DisplayListClient* client);
  MovieOwner* player() const { return m_player; }
  StageView* stage() const { return m_stage; }
  // The stage's view matrix (twips to the rasterizer grid); identity for a
  // list without a stage.
  const Matrix2D& viewMatrix() const;
  // Matrices are float in a version-8 context: code of version 8 or later
  // runs, or the root movie is of version 8 or later.
  bool isVersion8Context() const;

  // Depth lookups of the tags go through a cursor (see ChildCursor); the
  // walk from the front is the reference it is checked against.
  enum class DepthLookup : uint8_t { kCursor, kFromFront };
  void setDepthLookup(DepthLookup lookup);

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
  // Whether a node of the tree, or one parked by a rebuild, shows the
  // definition: such a definition must outlive the node.
  bool showsDefinition(const DefinitionRecord* definition) const;
  // The first child of parent at exactly that depth, or null (the lookup
  // that moves use).
  DisplayNode* childAtDepth(DisplayNode& parent, int32_t depth);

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
  // The node that shows a timeline (the timeline's own display node), or null.
  static DisplayNode* displayNodeOf(const MovieInstance* timeline);
  MovieInstanceList& timelines() { return m_timelines; }
  // The timelines registered on this stage.
  int32_t timelineCount() const { return m_timelineCount; }
  // The stage's timeline bound: kMaxSpriteTimelines, or less for a host
  // that must bound the work of each movie it plays (each timeline runs
  // its frames at every tick). Values above kMaxSpriteTimelines are held
  // to it.
  void setMostSpriteTimelines(int32_t most) {
    m_mostSpriteTimelines = most < kMaxSpriteTimelines ? most : kMaxSpriteTimelines;
  }
  int32_t mostSpriteTimelines() const { return m_mostSpriteTimelines; }
  // The node now shows the timeline: it becomes the timeline's display node
  // and the timeline is registered.
  void bindTimeline(MovieInstance* timeline, DisplayNode* node);
  // Called by a node whose timeline goes.
  void forgetTimeline(MovieInstance* timeline, DisplayNode* node);

  // ---- Control tags ----
  // The place tags 4, 26 and 70 and the remove tags 5 and 28 of a timeline
  // whose node is parent; the body lies at [start, end) of the timeline's
  // data. Tags that name absent definitions or are cut short do nothing.
  void applyPlaceTag(MovieInstance& timeline, DisplayNode& parent, int32_t code, int32_t start, int32_t end);
  void applyRemoveTag(DisplayNode& parent, int32_t code, int32_t start, int32_t end, const MovieInstance& timeline);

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
  // ---- Button tracking's record (movie/display/StageButtons*.cpp) ----
  // The tracking state (a StageView::ButtonState) while a button is
  // tracked or a rebuild may still bring it back; 0 once forgotten.
  uint32_t trackedState() const { return m_tracked.state; }
  // The node becomes the tracked button, which is also the stage's focus
  // node, in state; its identity is remembered so that a rebuild that
  // re-creates it resumes the state.
  void rememberTrackedButton(DisplayNode& node, uint32_t state);
  // Nothing is tracked and no identity is remembered.
  void forgetTrackedButton();
  // The node a tracking step was asked about; disposing of it clears it.
  DisplayNode* eventNode() const { return m_eventNode; }
  void setEventNode(DisplayNode* node) { m_eventNode = node; }
  bool cacheSurfacesInUse() const { return m_cacheSurfacesInUse; }
  bool dispatchUnload(DisplayNode& node) { return m_client->dispatchUnload(node); }
  void rebindEditText(DisplayNode& node) { m_client->rebindEditText(node); }
  // The pending work of a removed sprite's timeline: its records in the
  // stage's normal queue (and, for the removed node itself, the late queue)
  // are purged, keeping its load and unload handlers when one ran.
  enum class PendingQueues : uint8_t { kNormal, kNormalAndLate };
  void clearPendingWork(MovieInstance& timeline, bool keep, PendingQueues queues = PendingQueues::kNormal);
  // A timeline is about to be deleted: the stage purges its records.
  void purgeMovie(const MovieInstance* timeline);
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
  void setAborted();
  // More than kMaxSpriteNesting nodes from parent up to the stage root.
  static bool isNestedTooDeeply(const DisplayNode& parent);
  void nameNode(DisplayNode& node, const PlacementRecord& record);
  void setUpKind(DisplayNode& node, const PlacementRecord& record);
  void setUpSprite(DisplayNode& node, const PlacementRecord& record);
  // A sprite's handler blocks come from its placement's clip actions; the
  // initialise event is sent at once and the load event when the sprite
  // has a body. The placement's init object passes to the timeline when
  // the running code may reach it, and below version 7 is applied at once
  // (DisplayListClipEvents.cpp).
  void takeClipScript(DisplayNode& node, MovieInstance& timeline, const PlacementRecord& record);
  void setUpEditText(DisplayNode& node);
  void setUpSpriteCopy(DisplayNode& node, const PlacementRecord& record);
  // A timeline without frames of its own for a button, edit-text or video
  // node; without one (no owner, no memory) the node stays with the
  // enclosing timeline.
  void makeClipTimeline(DisplayNode& node);
  // The construction step and the first frame of a sprite-like node's own
  // timeline.
  void startOwnTimeline(DisplayNode& node, MovieInstance& timeline);
  // Every edit-text field in node's subtree has its text laid out again.
  void reinitialiseEditTexts(DisplayNode& node);
  // The slot of the first child not below depth, through the cursor unless
  // it is off or a merge is moving nodes between lists.
  ChildSlot* slotForDepth(DisplayNode& parent, int32_t depth);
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
  void readScalingGrid(DisplayNode& node);

  Collector& m_collector;
  MovieOwner* m_player;
  StageView* m_stage;
  ClipEventClient m_clipEventClient{*this};
  DisplayListClient* m_client;
  Roots m_roots;
  GcRoot m_rootRange;
  Matrix2D m_viewMatrix;  //!< identity: the view of a list without a stage
  TrackedIdentity m_tracked;
  MovieInstanceList m_timelines;
  int32_t m_timelineCount = 0;
  int32_t m_mostSpriteTimelines = kMaxSpriteTimelines;
  // Not a root: it names only nodes that are in the tree, and forgetNode
  // drops them before they go.
  ChildCursor m_cursor;
  // Not a root either, for the same reason.
  DisplayNode* m_eventNode = nullptr;
  DepthLookup m_depthLookup = DepthLookup::kCursor;
  bool m_merging = false;  //!< the merge moves nodes between lists; lookups walk from the front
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
