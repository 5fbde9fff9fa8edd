// DisplayList: the stage root, placing, moving and removing nodes, deferred
// removal at negative depths and depth swapping.
#include "movie/display/DisplayList.h"

#include <cstdio>

#include "movie/definitions/DefinitionTable.h"
#include "movie/timeline/MovieInstance.h"
#include "movie/format/MovieReader.h"
#include "movie/host/MovieOwner.h"
#include "movie/display/StageView.h"
#include "movie/display/ButtonStates.h"
#include "runtime/interpreter/ActionQueue.h"
#include "runtime/memory/Collector.h"
#include "runtime/memory/EngineArray.h"
#include "runtime/interpreter/InterpreterState.h"

namespace {

// A button shows this state after placement unless it resumes a tracked one.
constexpr uint32_t kButtonStateIdle = 1;
// The last video frame of a video node that has shown none.
constexpr uint32_t kNoVideoFrame = 0xFFFF;
// Room for the prefix and a 32-bit counter in decimal.
constexpr size_t kGeneratedNameRoom = 48;

}  // namespace

bool DisplayListClient::dispatchUnload(DisplayNode&) { return false; }
void DisplayListClient::clearPendingWork(MovieInstance&, bool) {}
void DisplayListClient::constructNode(DisplayNode&) {}
void DisplayListClient::forgetNode(DisplayNode&) {}
void DisplayListClient::attachEditableText(DisplayNode&) {}
void DisplayListClient::initialiseEditText(DisplayNode&) {}
void DisplayListClient::rebindEditText(DisplayNode&) {}
void DisplayListClient::attachVideoDecoder(DisplayNode&) {}

DisplayList::DisplayList(Collector& collector, MovieOwner* player, StageView* stage)
    : m_collector(collector), m_player(player), m_stage(stage), m_client(&m_clipEventClient) {
  m_viewMatrix.setIdentity(MatrixForm::kFixed);
  m_rootRange.setRange(&m_roots, sizeof m_roots);
}

DisplayList::~DisplayList() {
  if (isRebuilding()) mergeRebuiltChildren();
  if (m_roots.root != nullptr) {
    m_roots.root->removeAllChildren();
    deleteNode(m_roots.root);
    m_roots.root = nullptr;
  }
  m_rootRange.unregister();
}

bool DisplayList::initialise() {
  DisplayNode* root = new (m_collector) DisplayNode();
  if (root == nullptr) return false;
  root->matrix.setIdentity(MatrixForm::kFixed);
  root->flags = DisplayNodeFlag::kVisible;
  root->stage = this;
  m_roots.root = root;
  return true;
}

void DisplayList::setClient(DisplayListClient* client) { m_client = client != nullptr ? client : &m_clipEventClient; }

const Matrix2D& DisplayList::viewMatrix() const {
  return m_stage != nullptr ? m_stage->viewMatrix() : m_viewMatrix;
}

bool DisplayList::isVersion8Context() const {
  if (m_player == nullptr) return false;
  if (m_player->hasCallFrame() && m_player->runningVersion() > 7) return true;
  // Older code, or none, still works in the root movie's context: a
  // version-8 root keeps its float matrices whoever runs.
  const MovieInstance* root = m_stage != nullptr ? m_stage->rootMovie() : nullptr;
  return (root != nullptr ? root->version() : m_player->rootMovieVersion()) > 7;
}

void DisplayList::setAborted() {
  m_aborted = true;
  if (m_stage != nullptr) m_stage->setAborted();
}

void DisplayList::clearFocusNodeIf(const DisplayNode* node) {
  if (m_roots.focusNode == node) m_roots.focusNode = nullptr;
}

void DisplayList::rememberTrackedButton(DisplayNode& node, uint32_t state) {
  m_roots.trackedButton = &node;
  m_roots.focusNode = &node;
  m_tracked.parent = node.parent;
  m_tracked.definition = node.definition;
  m_tracked.depth = node.depth;
  m_tracked.ratio = node.ratio();
  m_tracked.state = state;
}

void DisplayList::forgetTrackedButton() {
  if (m_roots.focusNode == m_roots.trackedButton) m_roots.focusNode = nullptr;
  m_roots.trackedButton = nullptr;
  m_tracked = TrackedIdentity();
}

void DisplayList::forgetNode(DisplayNode& node) {
  m_cursor.forget(&node);
  clearFocusNodeIf(&node);
  if (m_roots.trackedButton == &node) m_roots.trackedButton = nullptr;
  if (m_eventNode == &node) m_eventNode = nullptr;
  if (m_player != nullptr) m_player->forgetDisplayNode(node);
  m_client->forgetNode(node);
}

void DisplayList::deleteNode(DisplayNode* node) { delete node; }

void DisplayList::clearPendingWork(MovieInstance& timeline, bool keep, PendingQueues queues) {
  if (m_stage != nullptr) {
    const KeepHandlers keepHandlers = keep ? KeepHandlers::kYes : KeepHandlers::kNo;
    if (ActionQueue* normal = m_stage->actionQueue(StageQueue::kNormal)) {
      (void)normal->clearMovie(&timeline, keepHandlers, &ClipEventList::isClipLoadOrUnloadRecord);
    }
    ActionQueue* late = m_stage->actionQueue(StageQueue::kLate);
    if (queues == PendingQueues::kNormalAndLate && late != nullptr) {
      (void)late->clearMovie(&timeline, keepHandlers, &ClipEventList::isClipLoadOrUnloadRecord);
    }
  }
  m_client->clearPendingWork(timeline, keep);
}

void DisplayList::purgeMovie(const MovieInstance* timeline) {
  if (m_stage != nullptr) m_stage->purgeMovie(timeline);
}

// ---------------------------------------------------------------------------
// Timelines

void DisplayList::bindTimeline(MovieInstance* timeline, DisplayNode* node) {
  timeline->setDisplayNode(node);
  // A timeline that cannot be registered is still shown; only the deferred
  // removal pass, which walks the registered timelines, misses it.
  if (m_timelines.push(timeline)) ++m_timelineCount;
}

void DisplayList::forgetTimeline(MovieInstance* timeline, DisplayNode* node) {
  // Nodes that merely show their parent's timeline hold it too; only the
  // node that is the timeline's display node unregisters it.
  if (timeline == nullptr || timeline->displayNode() != node) return;
  timeline->setDisplayNode(nullptr);
  if (m_timelines.remove(timeline)) --m_timelineCount;
}

DisplayNode* DisplayList::displayNodeOf(const MovieInstance* timeline) {
  return timeline != nullptr ? timeline->displayNode() : nullptr;
}

// ---------------------------------------------------------------------------
// Depth lookups

void DisplayList::setDepthLookup(DepthLookup lookup) {
  m_depthLookup = lookup;
  m_cursor.clear();
}

ChildSlot* DisplayList::slotForDepth(DisplayNode& parent, int32_t depth) {
  if (m_depthLookup == DepthLookup::kFromFront || m_merging) return ChildList::slotForDepth(parent, depth);
  return m_cursor.slotForDepth(parent, depth);
}

DisplayNode* DisplayList::childAtDepth(DisplayNode& parent, int32_t depth) {
  DisplayNode* child = *slotForDepth(parent, depth);
  return child != nullptr && child->depth == depth ? child : nullptr;
}

// ---------------------------------------------------------------------------
// Placing

DisplayNode* DisplayList::placeObject(DisplayNode* parent, const PlacementRecord& record) {
  if (parent == nullptr) return nullptr;
  ChildSlot* slot = slotForDepth(*parent, record.depth);
  DisplayNode* occupant = *slot;
  // From version 6 a depth holds one node; older movies stack the new node
  // in front of the old one.
  if (occupant != nullptr && occupant->depth == record.depth && occupant->definitionVersion() >= 6) return nullptr;
  if (record.definition == nullptr) {
    setAborted();
    return nullptr;
  }
  if (record.definition->kind == DefinitionKind::kSprite &&
      (isNestedTooDeeply(*parent) || m_timelineCount >= m_mostSpriteTimelines)) {
    return nullptr;
  }
  DisplayNode* node = new (m_collector) DisplayNode();
  if (node == nullptr) return nullptr;
  node->stage = this;
  node->parent = parent;
  // The new node keeps the rest of the list behind it, also in the slot of
  // the parent's first surviving child: the children kept there for their
  // unload handlers must stay reachable until their removal finishes.
  node->nextSibling = occupant;
  *slot = node;
  node->surface = parent->surface;
  node->drawnBounds.setEmpty();
  node->definition = record.definition;
  node->matrix = record.matrix;
  node->depth = record.depth;
  node->setRatio(record.ratio);
  node->flags = DisplayNodeFlag::kVisible;
  if ((record.flags & PlacementFlag::kPlacedByScript) != 0) node->flags |= DisplayNodeFlag::kPlacedByScript;
  if (record.scriptTransform != 0) node->flags |= DisplayNodeFlag::kScriptTransform;
  if (record.scriptOption != 0) node->flags |= DisplayNodeFlag::kScriptOption;
  node->rotation = 0.0;
  node->xScale = 100.0;
  node->yScale = 100.0;
  node->xAxisAngle = 0;
  node->yAxisAngle = 0;
  readScalingGrid(*node);
  node->setBlendMode(record.blendMode);
  // Cache surfaces come with the surface cache; the stage still records
  // that one was asked for.
  if ((record.flags & PlacementFlag::kHasCacheFlag) != 0) m_cacheSurfacesInUse = true;
  if ((record.flags & PlacementFlag::kHasFilters) != 0 && record.filters != nullptr) m_cacheSurfacesInUse = true;
  node->setColourTransform(record.colourTransform);
  nameNode(*node, record);
  node->timeline = parent->timeline;
  node->timelineOwnership = TimelineOwnership::kOthers;
  if ((record.flags & PlacementFlag::kHasClipDepth) != 0) node->setClipDepth(record.clipDepth);
  node->invalidate();
  setUpKind(*node, record);
  return node;
}

bool DisplayList::isNestedTooDeeply(const DisplayNode& parent) {
  int32_t depth = 0;
  for (const DisplayNode* node = &parent; node != nullptr; node = node->parent) {
    if (++depth > kMaxSpriteNesting) return true;
  }
  return false;
}

// The scaling-grid rectangle that a definition tag attached, read with the
// defining movie's version.
void DisplayList::readScalingGrid(DisplayNode& node) {
  const DefinitionRecord& definition = *node.definition;
  const MovieInstance* owner = definition.owner;
  if (definition.scalingGrid == nullptr || owner == nullptr || owner->data() == nullptr) return;
  const int32_t offset = static_cast<int32_t>(definition.scalingGrid - owner->data());
  MovieReader reader(owner->data(), owner->dataLength(), offset, owner->version(), owner->dataLength());
  const IntRect grid = reader.readRect();
  if (!reader.hasError()) node.setExtrasRect(grid);
}

void DisplayList::nameNode(DisplayNode& node, const PlacementRecord& record) {
  if (!record.name.isUndefined()) {
    node.name.store(record.name);
    return;
  }
  const DefinitionKind kind = node.definition->kind;
  const bool named = kind == DefinitionKind::kSprite || kind == DefinitionKind::kSpriteCopy ||
                     kind == DefinitionKind::kButton ||
                     (kind == DefinitionKind::kEditText && node.definitionVersion() >= 6);
  if (!named) return;
  ++m_instanceCounter;
  if (m_player == nullptr) return;
  char text[kGeneratedNameRoom];
  std::snprintf(text, sizeof text, "%s%d", kInstanceNamePrefix, m_instanceCounter);
  node.name.store(m_player->intern(text));
  node.flags |= DisplayNodeFlag::kGeneratedName;
}

void DisplayList::setUpKind(DisplayNode& node, const PlacementRecord& record) {
  switch (node.definition->kind) {
    case DefinitionKind::kButton: {
      uint32_t state = kButtonStateIdle;
      if (m_tracked.parent == node.parent && m_tracked.definition == node.definition &&
          m_tracked.depth == node.depth && m_tracked.ratio == node.ratio() && m_tracked.parent != nullptr &&
          m_tracked.state != 0) {
        state = m_tracked.state;
        rememberTrackedButton(node, state);
      }
      // The node shows nothing yet; the state's records are placed from
      // there, once its own timeline exists so that they belong to it.
      button_states::setShownState(node, 0);
      if (node.definitionVersion() >= 6) makeClipTimeline(node);
      if (m_stage != nullptr) {
        m_stage->setButtonState(node, state, false);
      } else {
        button_states::setShownState(node, state);
      }
      if (node.definitionVersion() >= 6 && !isRebuilding()) m_client->constructNode(node);
      return;
    }
    case DefinitionKind::kSprite:
      setUpSprite(node, record);
      return;
    case DefinitionKind::kEditText:
      setUpEditText(node);
      return;
    case DefinitionKind::kVideoStream:
      // No frame shown yet: the first video frame tag always counts as new.
      node.setExtrasLastFrame(kNoVideoFrame);
      m_client->attachVideoDecoder(node);
      makeClipTimeline(node);
      if (!isRebuilding()) m_client->constructNode(node);
      return;
    case DefinitionKind::kSpriteCopy:
      setUpSpriteCopy(node, record);
      return;
    default:
      return;
  }
}

void DisplayList::makeClipTimeline(DisplayNode& node) {
  MovieInstance* owner = node.definition->owner;
  MovieInstance* timeline = owner != nullptr ? MovieInstance::createClipTimeline(*owner, node.depth) : nullptr;
  if (timeline == nullptr) return;
  node.timeline = timeline;
  node.timelineOwnership = TimelineOwnership::kNodes;
  bindTimeline(timeline, &node);
  node.decomposeMatrix();
}

void DisplayList::setUpEditText(DisplayNode& node) {
  m_client->attachEditableText(node);
  // A field placed again by a backward seek's replay keeps its text for the
  // merge, which lays out every recreated field once the old nodes are back.
  const bool recreated = isRebuilding() && node.isInSubtreeOf(m_roots.rebuildParent);
  if (recreated) m_editTextRecreated = true;
  if (node.definitionVersion() >= 6) makeClipTimeline(node);
  if (!recreated) m_client->initialiseEditText(node);
  if (node.definitionVersion() >= 6 && !isRebuilding()) m_client->constructNode(node);
}

void DisplayList::reinitialiseEditTexts(DisplayNode& node) {
  for (DisplayNode* child = node.firstChild.get(); child != nullptr; child = child->nextSibling.get()) {
    if (child->definition != nullptr && child->definition->kind == DefinitionKind::kEditText) {
      m_client->initialiseEditText(*child);
    }
    reinitialiseEditTexts(*child);
  }
}

void DisplayList::setUpSprite(DisplayNode& node, const PlacementRecord& record) {
  MovieInstance* owner = node.definition->owner;
  MovieInstance* timeline =
      owner != nullptr ? MovieInstance::createSprite(*owner, *node.definition, node.depth) : nullptr;
  // Without its own timeline the node stays with the enclosing one.
  if (timeline == nullptr) return;
  node.timeline = timeline;
  node.timelineOwnership = TimelineOwnership::kNodes;
  bindTimeline(timeline, &node);
  takeClipScript(node, *timeline, record);
  startOwnTimeline(node, *timeline);
}

// A loaded movie's clip (kind 97). The movie that owns the definition is
// the loaded movie: the node shows it, or, for a duplicate that shares its
// data, a movie of the node's own that plays the same bytes.
void DisplayList::setUpSpriteCopy(DisplayNode& node, const PlacementRecord& record) {
  MovieInstance* source = node.definition->owner;
  if (source == nullptr) return;
  MovieInstance* timeline = source;
  if ((record.flags & PlacementFlag::kShareLoadedMovie) != 0) {
    // A source still loading has no complete data to share: the node stays
    // without a timeline of its own.
    timeline = MovieInstance::createSharedMovie(*source, node.depth);
    if (timeline == nullptr) return;
  } else if (timeline->displayNode() != nullptr) {
    // The loaded movie is shown by another node already; one movie has one
    // display node.
    return;
  }
  node.timeline = timeline;
  // A copy that shares the loaded movie's data is the node's; the loaded
  // movie itself is not.
  if (timeline != source) node.timelineOwnership = TimelineOwnership::kNodes;
  bindTimeline(timeline, &node);
  takeClipScript(node, *timeline, record);
  startOwnTimeline(node, *timeline);
}

void DisplayList::startOwnTimeline(DisplayNode& node, MovieInstance& timeline) {
  if (!isRebuilding()) m_client->constructNode(node);
  // The first frame may already have been shown out of turn; the flag that
  // says so also keeps the next advance from moving on past it.
  if (!timeline.hasFlag(TimelineFlag::kSkipAdvance)) {
    node.decomposeMatrix();
    // The first frame is laid out now, inside this placement.
    (void)timeline.seekFrame(0, SeekMode::kRunOn);
  }
  timeline.clearFlags(TimelineFlag::kSkipAdvance);
}

// ---------------------------------------------------------------------------
// Moving

DisplayNode* DisplayList::modifyObjectAt(DisplayNode* parent, const PlacementRecord& record) {
  if (parent == nullptr) return nullptr;
  DisplayNode* child = childAtDepth(*parent, record.depth);
  if (child == nullptr || child->hasFlag(DisplayNodeFlag::kScriptTransform)) return nullptr;
  child->invalidate();
  if ((record.flags & PlacementFlag::kHasDefinition) != 0 && record.definition != nullptr &&
      child->definition != nullptr) {
    const DefinitionKind from = child->definition->kind;
    const DefinitionKind to = record.definition->kind;
    const auto structured = [](DefinitionKind k) {
      return k == DefinitionKind::kSprite || k == DefinitionKind::kButton;
    };
    if (from == to || (!structured(from) && !structured(to))) child->definition = record.definition;
  }
  if ((record.flags & PlacementFlag::kHasMatrix) != 0) {
    child->matrix = record.matrix;
    child->decomposeMatrix();
  }
  if ((record.flags & PlacementFlag::kHasColourTransform) != 0) child->setColourTransform(record.colourTransform);
  if ((record.flags & PlacementFlag::kHasRatio) != 0) child->setRatio(record.ratio);
  if ((record.flags & PlacementFlag::kHasBlendMode) != 0) child->setBlendMode(record.blendMode);
  if ((record.flags & (PlacementFlag::kHasCacheFlag | PlacementFlag::kHasFilters)) != 0) m_cacheSurfacesInUse = true;
  return child;
}

// ---------------------------------------------------------------------------
// Removing

DisplayNode* DisplayList::removeObjectAtDepth(DisplayNode* parent, int32_t depth) {
  if (parent == nullptr) return nullptr;
  ChildSlot* slot = slotForDepth(*parent, depth);
  DisplayNode* node = *slot;
  if (node == nullptr || node->depth != depth || node->hasFlag(DisplayNodeFlag::kRemoving)) return nullptr;
  node->flags |= DisplayNodeFlag::kRemoving;
  if (removeNodeAt(slot)) return node;
  node->flags &= ~DisplayNodeFlag::kRemoving;
  return nullptr;
}

bool DisplayList::removeNodeAt(ChildSlot* slot) {
  DisplayNode* node = *slot;
  if (node == nullptr) return false;
  if (node->isSpriteLike() && !m_mergeInProgress) {
    MovieInstance* timeline = node->ownTimeline();
    if (timeline != nullptr && timeline->hasFlag(TimelineFlag::kRemoved)) return false;
    const bool childRan = node->removeChildrenWithUnload();
    const bool ownRan = m_client->dispatchUnload(*node);
    const bool ran = childRan || ownRan;
    if (timeline != nullptr) {
      timeline->setFlags(TimelineFlag::kRemoved);
      clearPendingWork(*timeline, ran, PendingQueues::kNormalAndLate);
    }
    if (ran) {
      DisplayNode* parent = node->parent;
      *slot = node->nextSibling.get();
      node->nextSibling = nullptr;
      moveToRemovedDepth(parent, node);
      m_deferredRemovalPending = true;
      return false;
    }
  }
  node->invalidateOldArea();
  node->markAncestorsChanged();
  if (m_roots.trackedButton == node) m_roots.trackedButton = nullptr;
  *slot = node->nextSibling.get();
  node->nextSibling = nullptr;
  node->removeAllChildren();
  deleteNode(node);
  return true;
}

namespace {

// Whether the node, a later sibling or a node below them shows the definition.
bool siblingsShow(const DisplayNode* node, const DefinitionRecord* definition) {
  for (; node != nullptr; node = node->nextSibling) {
    if (node->definition == definition || siblingsShow(node->firstChild, definition)) return true;
  }
  return false;
}

}  // namespace

bool DisplayList::showsDefinition(const DefinitionRecord* definition) const {
  if (definition == nullptr) return false;
  if (m_roots.root != nullptr && (m_roots.root->definition == definition || siblingsShow(m_roots.root->firstChild, definition)))
    return true;
  return siblingsShow(m_roots.parkedChildren, definition);
}

// ---------------------------------------------------------------------------
// Child order

void DisplayList::moveToRemovedDepth(DisplayNode* parent, DisplayNode* node) {
  if (parent == nullptr || node == nullptr) return;
  // The node left its place and changes depth: a remembered position may
  // name it.
  m_cursor.clear();
  node->depth = DisplayDepth::removedDepth(node->depth);
  ChildList::insertSorted(*parent, node);
}

void DisplayList::swapChildDepths(DisplayNode* parentA, int32_t depthA, DisplayNode* parentB, int32_t depthB) {
  if (parentA == nullptr || parentB == nullptr || depthA == depthB) return;
  DisplayNode* a = ChildList::childAtDepth(*parentA, depthA);
  if (a == nullptr) return;
  DisplayNode* b = ChildList::childAtDepth(*parentB, depthB);
  // A node moved below itself would make the tree a loop.
  if (parentB->isInSubtreeOf(a) || (b != nullptr && parentA->isInSubtreeOf(b))) return;
  // Both nodes change place and depth.
  m_cursor.clear();
  constexpr uint32_t kSwapFlags = DisplayNodeFlag::kScriptTransform | DisplayNodeFlag::kCompositeChanged;
  a->invalidate();
  a->flags |= kSwapFlags;
  (void)ChildList::unlink(*parentA, a);
  if (b != nullptr) {
    b->invalidate();
    b->flags |= kSwapFlags;
    (void)ChildList::unlink(*parentB, b);
    b->depth = depthA;
    if (MovieInstance* own = b->ownTimeline()) own->setLevel(depthA);
    ChildList::insertSorted(*parentA, b);
  }
  a->depth = depthB;
  if (MovieInstance* own = a->ownTimeline()) own->setLevel(depthB);
  ChildList::insertSorted(*parentB, a);
  // A node may change parent, and a level its number: the paths of both
  // subtrees are built again when next asked for.
  DisplayNode::forgetPathsInSubtree(*a);
  if (b != nullptr) DisplayNode::forgetPathsInSubtree(*b);
}

void DisplayList::processDeferredRemovals() {
  if (!m_deferredRemovalPending) return;
  m_mergeInProgress = true;
  // Each removal may dispose of other registered timelines, so the walk
  // starts again from the head after every one; a timeline whose node could
  // not be removed is not tried twice.
  EngineArray<const MovieInstance*> tried;
  bool finished = true;
  for (;;) {
    MovieInstance* found = nullptr;
    MovieInstanceList::Node* cursor = m_timelines.head();
    while (MovieInstance* timeline = MovieInstanceList::step(&cursor)) {
      if (!timeline->hasFlag(TimelineFlag::kRemoved)) continue;
      bool seen = false;
      for (const MovieInstance* t : tried) seen = seen || t == timeline;
      if (!seen) {
        found = timeline;
        break;
      }
    }
    if (found == nullptr) break;
    // Without room to remember the timeline it could be found again and
    // again: the rest of the removals wait for the next pass.
    if (!tried.append(found)) {
      finished = false;
      break;
    }
    DisplayNode* node = displayNodeOf(found);
    if (node == nullptr || node->parent == nullptr) continue;
    ChildSlot* slot = ChildList::slotForDepth(*node->parent, node->depth);
    DisplayNode* child = *slot;
    if (child == nullptr || child->depth != node->depth || child->hasFlag(DisplayNodeFlag::kRemoving)) continue;
    child->flags |= DisplayNodeFlag::kRemoving;
    if (!removeNodeAt(slot)) child->flags &= ~DisplayNodeFlag::kRemoving;
  }
  m_mergeInProgress = false;
  m_deferredRemovalPending = !finished;
}
